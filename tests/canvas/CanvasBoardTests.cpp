/*
 * Exercises a canvas board and its cards through GoogleTest: adding, connecting, grouping,
 * removing, searching, snapping, ordering and comparing them. Each test builds its own board from
 * the small helpers, so no state passes between tests apart from two fixed moments. Boards and
 * cards start out stamped with the earlier moment, and operations are handed a time as an
 * argument, so a changed stamp shows exactly which objects an operation touched. Where a call must
 * have no effect, the test copies the board first and compares the whole of it afterwards. Many
 * tests run a table of named cases through one loop, with the case's name or input added to the
 * failure message.
 */
#include "canvas/CanvasBoard.hpp"
#include "canvas/CanvasCardSearch.hpp"

#include "base/Dates.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using namespace quarn;
using Kind = CanvasCard::Kind;

namespace {

// Dereferences the parse result unchecked, so the text must be a valid ISO 8601 date. The
// milliseconds are added after parsing.
Date at(const char* iso, int milliseconds = 0) {
    return *parseISO8601(iso) + std::chrono::milliseconds(milliseconds);
}

const Date kT0 = at("2026-12-16T10:00:00Z");
// The extra 250 ms give this moment a part below one second, so a stamp that was rounded to whole
// seconds would not compare equal to it.
const Date kT1 = at("2026-12-16T11:00:00Z", 250);

// Every card gets a fresh random id, so two cards at the same place still differ. Kind, group,
// title and the other fields keep their defaults, and both dates are kT0 so that a later kT1 stamp
// stands out.
CanvasCard cardAt(double x, double y, double width = 100, double height = 100) {
    CanvasCard c;
    c.id = Uuid::random();
    c.x = x;
    c.y = y;
    c.width = width;
    c.height = height;
    c.createdAt = kT0;
    c.modifiedAt = kT0;
    return c;
}

CanvasBoard emptyBoard() {
    CanvasBoard b;
    b.id = Uuid::random();
    b.name = "Board";
    b.createdAt = kT0;
    b.modifiedAt = kT0;
    return b;
}

// Keeps board order, so comparing the result also checks the order in which the cards were added.
std::vector<Point> origins(const CanvasBoard& b) {
    std::vector<Point> out;
    for (const auto& c : b.cards) out.push_back({c.x, c.y});
    return out;
}

std::string repeat(std::string_view piece, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

}  // namespace

TEST(CanvasBoardAddCard, AcceptsTheTwoThousandthCardAndRefusesMoreWithoutStamping) {
    auto board = emptyBoard();
    // Filling the list directly skips addCard, so none of these 1999 cards is placed or nudged and
    // the board's stamp stays at kT0 until the call under test.
    for (int i = 0; i < 1999; ++i) board.cards.push_back(cardAt(i * 10, 0));
    ASSERT_TRUE(board.addCard(Kind::text, "last", "", std::nullopt, std::nullopt, Point{0, 5000}, kT1));
    EXPECT_EQ(board.cards.size(), 2000u);
    EXPECT_EQ(board.modifiedAt, kT1);

    // The refused call passes a time one hour later than the board's stamp. Had it stamped the
    // board before checking the limit, the comparison with this copy would fail.
    auto before = board;
    EXPECT_FALSE(board.addCard(Kind::text, "over", "", std::nullopt, std::nullopt, std::nullopt, kT1 + std::chrono::hours(1)));
    EXPECT_EQ(board, before);
}

// Limits are 300 characters for a title and 20000 for a text, counted as a reader sees them. The
// family emoji is 18 bytes and five scalars but one character: 299 letters plus the emoji make
// exactly 300, so only the "b" after it goes. After 300 letters the emoji is character 301 and is
// dropped whole. Counting bytes or scalars would cut inside it and leave a broken sequence.
TEST(CanvasBoardAddCard, CutsTitleAndTextAtWholeCharacters) {
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";  // one character of five scalars
    struct Case {
        const char* name;
        std::string title, text, expectedTitle, expectedText;
    } cases[] = {
        {"301 letters", repeat("a", 301), "", repeat("a", 300), ""},
        {"300 letters", repeat("a", 300), "", repeat("a", 300), ""},
        {"emoji counted once", repeat("a", 299) + family + "b", "", repeat("a", 299) + family, ""},
        {"emoji not split", repeat("a", 300) + family, "", repeat("a", 300), ""},
        {"text of 20000 kept", "", repeat("x", 20000), "", repeat("x", 20000)},
        {"text of 20001 cut", "", repeat("x", 20001), "", repeat("x", 20000)},
        {"text with emoji", "", repeat("x", 19999) + family + "y", "", repeat("x", 19999) + family},
    };
    for (const auto& c : cases) {
        auto board = emptyBoard();
        auto card = board.addCard(Kind::text, c.title, c.text, std::nullopt, std::nullopt, std::nullopt, kT1);
        // Must be an ASSERT: the lines after it dereference the card, which is empty when adding
        // was refused.
        ASSERT_TRUE(card) << c.name;
        EXPECT_EQ(card->title, c.expectedTitle) << c.name;
        EXPECT_EQ(card->text, c.expectedText) << c.name;
        // The returned card is compared with the stored one, so a cut applied to only one of them
        // would be caught.
        EXPECT_EQ(board.cards.back(), *card) << c.name;
    }
}

TEST(CanvasBoardAddCard, StampsCardAndBoardAndTakesTheDefaultSize) {
    auto board = emptyBoard();
    auto card = board.addCard(Kind::image, "t", "x", "https://a.example/", "A.png", std::nullopt, kT1);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->createdAt, kT1);
    EXPECT_EQ(card->modifiedAt, kT1);
    EXPECT_EQ(board.modifiedAt, kT1);
    EXPECT_EQ(card->width, 280);
    EXPECT_EQ(card->height, 200);
    EXPECT_EQ(card->url, "https://a.example/");
    EXPECT_EQ(card->asset, "A.png");
    EXPECT_FALSE(card->groupID);
    EXPECT_FALSE(card->id.isNil());

    // Other tests depend on these sizes: placing by row uses the link's width of 250, and centring
    // on a point subtracts half of the width and height.
    struct Size {
        Kind kind;
        double width, height;
    } sizes[] = {{Kind::link, 250, 112}, {Kind::text, 240, 150},    {Kind::note, 240, 150},
                 {Kind::image, 280, 200}, {Kind::tab, 250, 112},    {Kind::pdf, 250, 112},
                 {Kind::capture, 280, 200}, {Kind::reference, 250, 112}};
    for (const auto& s : sizes) {
        EXPECT_EQ(CanvasBoard::defaultCardSize(s.kind).width, s.width) << enumText(s.kind);
        EXPECT_EQ(CanvasBoard::defaultCardSize(s.kind).height, s.height) << enumText(s.kind);
    }
}

// Without a given point, a card goes to the right of the last row, 24 after its right edge, as
// long as it ends within 1200 of the left edge. The first card of an empty board sits at (80, 80);
// a link is 250 wide, so the second starts at 80 + 250 + 24 = 354.
TEST(CanvasBoardAddCard, PlacesCardsInRowsOfTwelveHundredPoints) {
    // The first two links of an empty board.
    auto board = emptyBoard();
    board.addCard(Kind::link, "", "", std::nullopt, std::nullopt, std::nullopt, kT1);
    board.addCard(Kind::link, "", "", std::nullopt, std::nullopt, std::nullopt, kT1);
    EXPECT_EQ(origins(board), (std::vector<Point>{{80, 80}, {354, 80}}));

    // In the case that fits, y is 100, the top of the higher card, and not the 120 of the card it
    // is placed beside. One point more gives 1007 + 24 + 250 = 1281, past 1280, so the row breaks
    // to y = 300 + 24 = 324.
    struct Case {
        double rightEdge;
        Point expected;
    } cases[] = {
        {1006, {1030, 100}},  // 1006 + 24 + 250 = 1280 = 80 + 1200: still fits
        {1007, {80, 324}},    // a new row at the left edge, 24 below all cards
    };
    for (const auto& c : cases) {
        auto b = emptyBoard();
        b.cards.push_back(cardAt(80, 100, 200, 200));                      // left edge 80, bottom 300
        b.cards.push_back(cardAt(c.rightEdge - 100, 120, 100, 100));       // the row's right edge
        EXPECT_EQ(b.nextCardOrigin(250), c.expected) << c.rightEdge;
    }

    // Every card near the bottom is taller than 260: the last row is empty.
    auto tall = emptyBoard();
    // The new row starts at the cards' own left edge, 50, and not at the 80 used for an empty
    // board. Its y is the bottom edge plus the gap: 400 + 24 = 424.
    tall.cards.push_back(cardAt(50, 0, 100, 400));
    EXPECT_EQ(tall.nextCardOrigin(250), (Point{50, 424}));
}

// A new card moves by 24 on both axes when its corner is less than 12 from another card's corner
// on both axes at once. Being 0 away in x does not matter if y is 12 away. For dx = -11.9 one move
// ends at +12.1, just clear of the limit, so every moved case expects a single shift.
TEST(CanvasBoardAddCard, NudgesOffAnotherCardsCorner) {
    struct Case {
        double dx, dy;
        bool moved;
    } cases[] = {{12, 12, false}, {11.9, 11.9, true}, {0, 12, false}, {-11.9, 11.9, true}, {0, 0, true}};
    for (const auto& c : cases) {
        auto board = emptyBoard();
        board.cards.push_back(cardAt(500, 500));
        // A link is 250 × 112: centring on the point gives the place (500 + dx, 500 + dy).
        auto card = board.addCard(Kind::link, "", "", std::nullopt, std::nullopt,
                                  Point{500 + c.dx + 125, 500 + c.dy + 56}, kT1);
        ASSERT_TRUE(card);
        double shift = c.moved ? 24 : 0;
        EXPECT_DOUBLE_EQ(card->x, 500 + c.dx + shift) << c.dx << "," << c.dy;
        EXPECT_DOUBLE_EQ(card->y, 500 + c.dy + shift) << c.dx << "," << c.dy;
    }
}

// All cards ask for the same centre. A text card is 240 × 150, so the first lands at (1000 - 120,
// 1000 - 75) = (880, 925), and each later one moves once more than the card before it.
TEST(CanvasBoardAddCard, StopsNudgingAfterFortyMoves) {
    auto board = emptyBoard();
    for (int i = 0; i < 42; ++i) board.addCard(Kind::text, "", "", std::nullopt, std::nullopt, Point{1000, 1000}, kT1);
    ASSERT_EQ(board.cards.size(), 42u);
    for (int i = 0; i < 41; ++i) {
        EXPECT_DOUBLE_EQ(board.cards[i].x, 880 + 24.0 * i) << i;
        EXPECT_DOUBLE_EQ(board.cards[i].y, 925 + 24.0 * i) << i;
    }
    // Card 40 used up all forty moves and lies at (1840, 1885). Card 41 would need a forty-first,
    // so it stops on the same spot and overlaps instead of searching on.
    EXPECT_EQ(origins(board)[41], origins(board)[40]);
}

// The colour is the number of notes already on the board, modulo 6. A link is added after each
// note to show that other kinds are not counted: if they were, the second note would get 2 instead
// of 1. The eighth note has seven before it, and 7 % 6 = 1.
TEST(CanvasBoardAddCard, ColoursNotesInTurnAndOtherKindsZero) {
    auto board = emptyBoard();
    for (int i = 0; i < 7; ++i) {
        auto note = board.addCard(Kind::note, "", "", std::nullopt, std::nullopt, Point{i * 400.0, 0}, kT1);
        EXPECT_EQ(note->colorIndex, i % 6);
        board.addCard(Kind::link, "", "", std::nullopt, std::nullopt, Point{i * 400.0, 400}, kT1);
    }
    auto eighth = board.addCard(Kind::note, "", "", std::nullopt, std::nullopt, Point{0, 800}, kT1);
    EXPECT_EQ(eighth->colorIndex, 1);
    for (const auto& c : board.cards)
        if (c.kind != Kind::note) EXPECT_EQ(c.colorIndex, 0);
}

// A connection keeps the direction it was made in, but the lookup ignores direction, so at most
// one connection results between two cards toggled either way.
TEST(CanvasBoardConnections, ToggleAddsRemovesAndIgnoresBadPairs) {
    auto board = emptyBoard();
    auto a = cardAt(0, 0), b = cardAt(200, 0);
    board.cards = {a, b};
    const Uuid unknown = Uuid::random();

    board.toggleConnection(a.id, b.id, kT1);
    ASSERT_EQ(board.connections.size(), 1u);
    EXPECT_EQ(board.connections[0].from, a.id);
    EXPECT_EQ(board.connections[0].to, b.id);
    EXPECT_EQ(board.connections[0].label, "");
    EXPECT_EQ(board.modifiedAt, kT1);

    // Passing the earlier time shows that the board takes the given stamp as it is, even when that
    // moves modifiedAt backwards.
    board.toggleConnection(b.id, a.id, kT0);  // the other direction removes it
    EXPECT_TRUE(board.connections.empty());
    EXPECT_EQ(board.modifiedAt, kT0);

    board.toggleConnection(a.id, b.id, kT1);
    board.toggleConnection(a.id, b.id, kT1);
    EXPECT_TRUE(board.connections.empty());

    // Puts the stamp back to kT0, because the calls above left it at kT1 and a wrongly applied kT1
    // would otherwise go unnoticed.
    board.modifiedAt = kT0;
    auto before = board;
    // Covers a card joined to itself, an unknown end and an unknown start. The first pair is
    // written out because the list's element type is deduced from it; the bare braces after it
    // then convert to that type.
    for (auto [from, to] : {std::pair{a.id, a.id}, {a.id, unknown}, {unknown, b.id}}) {
        board.toggleConnection(from, to, kT1);
        EXPECT_EQ(board, before);
    }
}

TEST(CanvasBoardRemoval, CascadesToConnectionsAndEmptiedGroups) {
    auto board = emptyBoard();
    auto a = cardAt(0, 0), b = cardAt(200, 0), c = cardAt(400, 0), d = cardAt(600, 0);
    board.cards = {a, b, c, d};
    auto g1 = board.group({a.id, b.id}, "G1", kT0);
    auto g2 = board.group({c.id, d.id}, "G2", kT0);
    board.toggleConnection(a.id, c.id, kT0);  // from the removed card
    board.toggleConnection(d.id, c.id, kT0);  // to the removed card
    board.toggleConnection(a.id, d.id, kT0);  // untouched
    // Pushed directly because group() does not leave a group without cards on the board. It shows
    // that a removal sweeps out every empty group, not only those it has just emptied.
    board.groups.push_back({.id = Uuid::random(), .name = "already empty", .colorIndex = 3});

    board.removeCards({c.id}, kT1);
    EXPECT_EQ(board.cards.size(), 3u);
    ASSERT_EQ(board.connections.size(), 1u);
    EXPECT_EQ(board.connections[0].from, a.id);
    EXPECT_EQ(board.connections[0].to, d.id);
    ASSERT_EQ(board.groups.size(), 2u);  // G2 keeps d; the empty group goes
    EXPECT_EQ(board.groups[0].id, g1->id);
    EXPECT_EQ(board.groups[1].id, g2->id);
    EXPECT_EQ(board.modifiedAt, kT1);

    // Removing d does two things at once: G2 loses its last card and goes, and the a–d connection,
    // which survived the first removal, goes with its end.
    board.removeCards({d.id}, kT0);  // the last card of G2
    ASSERT_EQ(board.groups.size(), 1u);
    EXPECT_EQ(board.groups[0].id, g1->id);
    EXPECT_TRUE(board.connections.empty());

    // Unlike updateCard and toggleConnection, which leave the board untouched for an unknown id,
    // removeCards stamps it all the same.
    board.removeCards({Uuid::random()}, kT1);  // nothing matches: still stamped
    EXPECT_EQ(board.modifiedAt, kT1);
    EXPECT_EQ(board.cards.size(), 2u);
}

TEST(CanvasBoardGroups, GroupingMovesCardsAndDropsEmptiedGroups) {
    auto board = emptyBoard();
    auto a = cardAt(0, 0), b = cardAt(200, 0), c = cardAt(400, 0);
    board.cards = {a, b, c};

    // A group needs at least two ids. With fewer, the call returns nothing and changes neither the
    // cards nor the stamp.
    auto before = board;
    EXPECT_FALSE(board.group({a.id}, "one", kT1));
    EXPECT_EQ(board, before);

    auto g1 = board.group({a.id, b.id}, "G1", kT1);
    ASSERT_TRUE(g1);
    EXPECT_EQ(g1->colorIndex, 0);
    // Read from board.cards, since the local a and b are copies that never see the group id or the
    // new stamp. Card c is not a member and keeps kT0.
    EXPECT_EQ(board.cards[0].groupID, g1->id);
    EXPECT_EQ(board.cards[0].modifiedAt, kT1);
    EXPECT_EQ(board.cards[2].modifiedAt, kT0);

    // The order of steps shows in the results: the colour index is taken while G1 is still listed,
    // giving 1, and only then is G1 dropped, leaving one group.
    auto g2 = board.group({a.id, b.id}, "G2", kT1);  // G1 loses every card
    ASSERT_TRUE(g2);
    EXPECT_EQ(g2->colorIndex, 1);  // one group existed before appending
    ASSERT_EQ(board.groups.size(), 1u);
    EXPECT_EQ(board.groups[0], *g2);

    // A set naming no card makes a group that goes at once, but still returns it.
    auto ghost = board.group({Uuid::random(), Uuid::random()}, "ghost", kT1);
    EXPECT_TRUE(ghost);
    EXPECT_EQ(board.groups.size(), 1u);

    // Ungrouping clears the members' group id and stamps them too: card 0 goes from kT1 back to
    // kT0. An unknown group id, tried below, changes no group but still stamps the board.
    board.ungroup(g2->id, kT0);
    EXPECT_TRUE(board.groups.empty());
    EXPECT_FALSE(board.cards[0].groupID);
    EXPECT_EQ(board.cards[0].modifiedAt, kT0);
    EXPECT_EQ(board.modifiedAt, kT0);
    board.ungroup(Uuid::random(), kT1);
    EXPECT_EQ(board.modifiedAt, kT1);
}

// The index is the number of existing groups modulo 6. Each round groups two new cards, so no
// earlier group is emptied and dropped, and the count really rises from 0 to 6.
TEST(CanvasBoardGroups, ColourIndexCountsTheGroupsBefore) {
    auto board = emptyBoard();
    std::vector<int> colours;
    for (int i = 0; i < 7; ++i) {
        auto a = cardAt(i * 300, 0), b = cardAt(i * 300, 200);
        board.cards.push_back(a);
        board.cards.push_back(b);
        colours.push_back(board.group({a.id, b.id}, "G", kT1)->colorIndex);
    }
    EXPECT_EQ(colours, (std::vector<int>{0, 1, 2, 3, 4, 5, 0}));
}

TEST(CanvasBoardGroups, FrameGrowsTheMembersUnion) {
    auto board = emptyBoard();
    auto a = cardAt(100, 100, 50, 50), b = cardAt(300, 400, 100, 20), c = cardAt(0, 0);
    board.cards = {a, b, c};
    auto g = board.group({a.id, b.id}, "G", kT1);
    // The members span x 100 to 400 and y 100 to 420, a union of 300 × 320. The frame adds 16 at
    // the left and right and 30 above and below: 100 - 16 = 84, 100 - 30 = 70, 300 + 32 = 332, 320
    // + 60 = 380. Card c lies outside the group and does not count.
    EXPECT_EQ(board.groupFrame(g->id), (Rect{84, 70, 332, 380}));
    EXPECT_FALSE(board.groupFrame(Uuid::random()));
    // The bounds cover every card, grouped or not, and add no margin. An empty board has none,
    // which differs from an empty rectangle.
    EXPECT_EQ(board.bounds(), (Rect{0, 0, 400, 420}));
    EXPECT_FALSE(emptyBoard().bounds());
}

// All frames at once agree with each group's own frame: several groups, a group whose
// cards are gone, a card naming an unknown group, and a group listed twice.
TEST(CanvasBoardGroups, AllFramesAtOnceMatchEachGroupsFrame) {
    auto board = emptyBoard();
    auto a = cardAt(100, 100, 50, 50), b = cardAt(300, 400, 100, 20), c = cardAt(0, 0), d = cardAt(900, 50, 40, 40);
    board.cards = {a, b, c, d};
    auto first = board.group({a.id, b.id}, "First", kT1);
    ASSERT_TRUE(board.group({c.id, d.id}, "Second", kT1));
    board.groups.push_back({Uuid::random(), "Empty", 2});
    // The same group now stands at positions 0 and 3. The result has one entry per list position,
    // so both must be filled; storing a frame for only one position per id would leave the other
    // empty.
    board.groups.push_back(*first);
    // Takes c out of the second group, whose frame then covers d alone. The unknown id must not
    // add an entry or disturb the others.
    board.cards[2].groupID = Uuid::random();
    const auto frames = board.groupFrames();
    // Stops the test on a wrong size, because the checks below index both lists with the same i.
    ASSERT_EQ(frames.size(), board.groups.size());
    for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i], board.groupFrame(board.groups[i].id)) << i;
    EXPECT_EQ(frames[0], (Rect{84, 70, 332, 380}));
    EXPECT_TRUE(frames[1]);
    EXPECT_FALSE(frames[2]);
    EXPECT_EQ(frames[3], frames[0]);
}

// The query matches anywhere in the title, text or URL, and results come in board order. A query
// of only spaces or tabs finds nothing instead of everything. Case is ignored beyond ASCII as
// well: "ÜBER" finds "über".
TEST(CanvasBoardSearch, MatchesTrimmedQueryWithoutRegardToCase) {
    auto board = emptyBoard();
    auto titled = cardAt(0, 0);
    titled.title = "Weekly Plan";
    auto texted = cardAt(0, 0);
    texted.text = "call the PLANNER";
    auto linked = cardAt(0, 0);
    linked.url = "https://example.com/plans";
    auto other = cardAt(0, 0);
    other.title = "Ärger über Öl";
    board.cards = {titled, texted, linked, other};

    auto ids = [&](std::string_view query) {
        std::vector<Uuid> out;
        for (const auto& c : board.search(query)) out.push_back(c.id);
        return out;
    };
    struct Case {
        const char* query;
        std::vector<Uuid> expected;
    } cases[] = {
        {"  ", {}},
        {"\t \t", {}},
        {"", {}},
        {"plan", {titled.id, texted.id, linked.id}},
        {" \tPLAN\t ", {titled.id, texted.id, linked.id}},
        {"EXAMPLE.COM", {linked.id}},
        {"ärger", {other.id}},
        {"ÜBER", {other.id}},
        {"missing", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(ids(c.query), c.expected) << "query \"" << c.query << "\"";
}

// The index kept for typing must find what a fresh search finds, field by
// field: no match across the end of one field and the start of the next, and
// text whose lower case is longer or shorter than itself.
TEST(CanvasCardSearch, TheIndexFindsWhatTheBoardSearchFinds) {
    auto board = emptyBoard();
    auto card = [&](std::string title, std::string text, std::optional<std::string> url) {
        auto c = cardAt(0, 0);
        c.title = std::move(title);
        c.text = std::move(text);
        c.url = std::move(url);
        board.cards.push_back(c);
    };
    // Short neighbouring fields make joins visible: "bc", "cde" and "de" could match here only if
    // title, text and URL were searched as one string.
    card("ab", "cd", std::string("ef"));
    card("", "", std::nullopt);
    card("Weekly Plan", "", std::string("https://example.com/PLANS"));
    card("İstanbul", "ÅSA", std::nullopt);  // lower case: "i̇stanbul" is a byte longer
    card("Ärger über Öl", "x", std::string(""));
    card("", "call the PLANNER", std::nullopt);

    const CanvasCardSearch index(board.cards);
    ASSERT_EQ(index.size(), board.cards.size());
    for (const char* query : {"ab", "bc", "cde", "de", "f", "plan", " PLAN ", "i̇st", "istanbul", "STAN", "åsa", "über",
                              "ÖL", "x", "", "  ", "ERx", "https", "l", "lanne"}) {
        std::vector<Uuid> fresh, indexed;
        for (const auto& c : board.search(query)) fresh.push_back(c.id);
        // The query is prepared once and then tried against each card. The index is asked by
        // position, so position i must still mean the same card as when the index was built; the
        // board is not changed in between.
        const std::string needle = CanvasCardSearch::needle(query);
        for (size_t i = 0; i < board.cards.size(); ++i)
            if (index.matches(i, needle)) indexed.push_back(board.cards[i].id);
        EXPECT_EQ(indexed, fresh) << "query \"" << query << "\"";
    }
    // Fixed expectations in addition to the comparison, which alone would also pass if both
    // searches were wrong in the same way.
    EXPECT_TRUE(board.search("bc").empty()) << "no match across two fields";
    EXPECT_EQ(board.search("STAN").size(), 1u);
}

// Each axis is settled separately, and the result holds the new origin, then the guide lines for
// x, then those for y. With a threshold of 8, an offset of 8 still snaps and 9 does not. The
// moving right edge, 1100, meets a left edge at 1097, so x becomes 997 with the guide at 1097. An
// offset of zero also yields a guide, as in the bottom-to-top case, where x stays at 1000.
TEST(CanvasBoardSnap, KeepsTheSmallestOffsetPerAxisInCandidateOrder) {
    const Rect moving{1000, 1000, 100, 100};
    struct Case {
        const char* name;
        std::vector<CanvasCard> others;
        // Positions are used because the cards' ids are random; the loop turns them into ids for
        // each case.
        std::set<size_t> ignored;  // indexes into others
        CanvasBoard::Snap expected;
    } cases[] = {
        {"no other cards", {}, {}, {{1000, 1000}, {}, {}}},
        {"left edges align", {cardAt(1005, 1300, 100, 50)}, {}, {{1005, 1000}, {1005}, {}}},
        {"beyond the threshold", {cardAt(1009, 1300, 100, 50)}, {}, {{1000, 1000}, {}, {}}},
        {"at the threshold", {cardAt(1008, 1300, 100, 50)}, {}, {{1008, 1000}, {1008}, {}}},
        {"right edge to the card's left edge", {cardAt(1097, 1500, 60, 60)}, {}, {{997, 1000}, {1097}, {}}},
        {"bottom edge to top edge", {cardAt(1000, 897, 300, 100)}, {}, {{1000, 997}, {1000}, {997}}},
        // Left-to-left and centre-to-centre both 4 away: left-to-left comes first.
        {"tie keeps the earlier candidate", {cardAt(1004, 1400, 100, 20)}, {}, {{1004, 1000}, {1004}, {}}},
        // Two cards equally close: the first in board order is kept.
        {"tie keeps the earlier card",
         {cardAt(1003, 1300, 40, 40), cardAt(997, 1400, 40, 40)},
         {},
         {{1003, 1000}, {1003}, {}}},
        {"ignored card", {cardAt(1002, 1300, 100, 50)}, {0}, {{1000, 1000}, {}, {}}},
        // Centre exactly 900 to the right: not considered.
        {"900 points away", {cardAt(1900, 1000, 100, 100)}, {}, {{1000, 1000}, {}, {}}},
        {"899 points away", {cardAt(1899, 1000, 100, 100)}, {}, {{1000, 1000}, {}, {1000}}},
    };
    for (const auto& c : cases) {
        auto board = emptyBoard();
        board.cards = c.others;
        std::set<Uuid> ignoring;
        for (auto i : c.ignored) ignoring.insert(c.others[i].id);
        auto snap = board.snap(moving, ignoring, 8);
        EXPECT_EQ(snap, c.expected) << c.name << ": got (" << snap.origin.x << ", " << snap.origin.y << ")";
    }
}

// The expected order fits y / 80 rounded to the nearest whole row, then x within the row. So 39 is
// in row 0 and 41 in row 1, while -40 / 80 = -0.5 rounds away from zero to row -1. The two cards
// at (10, 70) tie completely and must keep their input order.
TEST(CanvasCardOrders, ReadingOrderRoundsRowsAndIsStable) {
    auto make = [](double x, double y, const char* title) {
        auto c = cardAt(x, y);
        c.title = title;
        return c;
    };
    std::vector<CanvasCard> cards = {
        make(10, 41, "row 1 at 41"),  make(500, 39, "row 0 at 39"), make(500, 50, "row 1 right"),
        make(10, 70, "row 1 left"),   make(0, -40, "row -1"),       make(0, -39.9, "row 0 at -39.9"),
        make(10, 70, "row 1 left, later"),
    };
    CanvasCard::sortInReadingOrder(cards);
    std::vector<std::string> titles;
    for (const auto& c : cards) titles.push_back(c.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"row -1", "row 0 at -39.9", "row 0 at 39", "row 1 at 41", "row 1 left",
                                                "row 1 left, later", "row 1 right"}));
}

// Cards a and c share a creation time, so only a stable sort is sure to keep a ahead of c once b
// has moved to the front.
TEST(CanvasCardOrders, CreationOrderIsStable) {
    auto a = cardAt(0, 0), b = cardAt(0, 0), c = cardAt(0, 0);
    a.createdAt = kT1;
    b.createdAt = kT0;
    c.createdAt = kT1;
    std::vector<CanvasCard> cards = {a, b, c};
    CanvasCard::sortInCreationOrder(cards);
    EXPECT_EQ(cards[0].id, b.id);
    EXPECT_EQ(cards[1].id, a.id);
    EXPECT_EQ(cards[2].id, c.id);
}

TEST(CanvasBoardUpdate, ReplacesTheCardWithTheSameIdAndStamps) {
    auto board = emptyBoard();
    auto a = cardAt(0, 0);
    board.cards = {a};
    auto moved = a;
    moved.x = 42;
    board.updateCard(moved, kT1);
    EXPECT_EQ(board.cards[0].x, 42);
    EXPECT_EQ(board.cards[0].modifiedAt, kT1);
    EXPECT_EQ(board.modifiedAt, kT1);

    auto before = board;
    // This card has a fresh id, so the update is ignored: it is not added, and the board is not
    // stamped.
    board.updateCard(cardAt(5, 5), kT0);  // unknown id
    EXPECT_EQ(board, before);
    EXPECT_EQ(board.card(a.id)->x, 42);
    // The lookup takes an optional id, so an unset one can be passed straight in and finds
    // nothing.
    EXPECT_FALSE(board.card(std::nullopt));
    EXPECT_FALSE(board.card(Uuid::random()));
}

// Each entry changes a single thing on a fresh copy, so a field left out of the comparison fails
// under its own name. A new field needs an entry here, or its omission goes unnoticed.
TEST(CanvasBoardEquality, EveryFieldCounts) {
    auto board = emptyBoard();
    board.cards = {cardAt(0, 0), cardAt(1, 1)};
    board.connections = {{Uuid::random(), board.cards[0].id, board.cards[1].id, ""}};
    board.groups = {{Uuid::random(), "G", 1}};
    // Some changes are as small as they can be on purpose. One nanosecond shows that dates are
    // compared without rounding to milliseconds, and setting the URL or asset to "" shows that an
    // empty value differs from an unset one.
    std::vector<std::pair<const char*, std::function<void(CanvasBoard&)>>> changes = {
        {"version", [](CanvasBoard& b) { b.version = 2; }},
        {"id", [](CanvasBoard& b) { b.id = Uuid::random(); }},
        {"name", [](CanvasBoard& b) { b.name += " "; }},
        {"isSynced", [](CanvasBoard& b) { b.isSynced = true; }},
        {"createdAt", [](CanvasBoard& b) { b.createdAt += std::chrono::nanoseconds(1); }},
        {"modifiedAt", [](CanvasBoard& b) { b.modifiedAt += std::chrono::nanoseconds(1); }},
        {"card order", [](CanvasBoard& b) { std::swap(b.cards[0], b.cards[1]); }},
        {"card id", [](CanvasBoard& b) { b.cards[1].id = Uuid::random(); }},
        {"card kind", [](CanvasBoard& b) { b.cards[1].kind = Kind::note; }},
        {"card title", [](CanvasBoard& b) { b.cards[1].title = "t"; }},
        {"card text", [](CanvasBoard& b) { b.cards[1].text = "t"; }},
        {"card url", [](CanvasBoard& b) { b.cards[1].url = ""; }},
        {"card asset", [](CanvasBoard& b) { b.cards[1].asset = ""; }},
        {"card x", [](CanvasBoard& b) { b.cards[1].x += 0.5; }},
        {"card y", [](CanvasBoard& b) { b.cards[1].y += 0.5; }},
        {"card width", [](CanvasBoard& b) { b.cards[1].width += 0.5; }},
        {"card height", [](CanvasBoard& b) { b.cards[1].height += 0.5; }},
        {"card colour", [](CanvasBoard& b) { b.cards[1].colorIndex = 7; }},
        {"card group", [](CanvasBoard& b) { b.cards[1].groupID = b.groups[0].id; }},
        {"card createdAt", [](CanvasBoard& b) { b.cards[1].createdAt += std::chrono::nanoseconds(1); }},
        {"card modifiedAt", [](CanvasBoard& b) { b.cards[1].modifiedAt += std::chrono::nanoseconds(1); }},
        {"connection label", [](CanvasBoard& b) { b.connections[0].label = "x"; }},
        {"connection ends", [](CanvasBoard& b) { std::swap(b.connections[0].from, b.connections[0].to); }},
        {"connection id", [](CanvasBoard& b) { b.connections[0].id = Uuid::random(); }},
        {"group name", [](CanvasBoard& b) { b.groups[0].name = "H"; }},
        {"group colour", [](CanvasBoard& b) { b.groups[0].colorIndex = 2; }},
        {"group id", [](CanvasBoard& b) { b.groups[0].id = Uuid::random(); }},
        {"extra group", [](CanvasBoard& b) { b.groups.push_back(b.groups[0]); }},
    };
    // An unchanged copy must be equal first; otherwise every inequality below would hold for no
    // good reason.
    EXPECT_EQ(board, CanvasBoard(board));
    for (const auto& [name, change] : changes) {
        auto other = board;
        change(other);
        EXPECT_NE(board, other) << name;
    }
    // The same guide value on the other axis must count as a different result, so the two lists
    // cannot be compared as one.
    CanvasBoard::Snap s{{1, 2}, {3}, {}};
    EXPECT_NE(s, (CanvasBoard::Snap{{1, 2}, {}, {3}}));
    EXPECT_NE(s, (CanvasBoard::Snap{{1, 3}, {3}, {}}));
    EXPECT_EQ(s, (CanvasBoard::Snap{{1, 2}, {3}, {}}));
}

TEST(CanvasBoardTime, NowIsCutToWholeMilliseconds) {
    auto now = CanvasBoard::now();
    EXPECT_EQ(now, std::chrono::floor<std::chrono::milliseconds>(now));
    // The count goes through a double, which holds whole numbers exactly up to 2^53. Present-day
    // milliseconds are near 1.8 × 10^12, far below that, so the round trip must return exactly the
    // same moment.
    EXPECT_EQ(dateFromMillisecondsSince1970(static_cast<double>(millisecondsSince1970(now))), now);
}
