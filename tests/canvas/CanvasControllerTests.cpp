/*
 * Drives CanvasController against a CanvasStore in a scratch folder and compares the board in
 * memory with the JSON file the store leaves behind. Time moves only when a test advances the
 * manual scheduler, so the 450 ms save delay can be approached to the millisecond. Controllers
 * made by the fixture share one store and one scheduler, which lets a test play two windows on the
 * same board. Reading a board from disk first waits for queued writes, but it does not trigger a
 * save that is still scheduled.
 */
#include "canvas/CanvasController.hpp"

#include "canvas/CanvasStore.hpp"
#include "design/NoHapticPerformer.hpp"
#include "design/VeruHaptics.hpp"
#include "support/ManualScheduler.hpp"
#include "support/RecordingHapticPerformer.hpp"
#include "support/ScratchFolder.hpp"

#include <gtest/gtest.h>

using namespace quarn;
using namespace std::chrono_literals;
using Kind = CanvasCard::Kind;
using quarn::test::ScratchFolder;
namespace fs = std::filesystem;

namespace {

class CanvasControllerTest : public ::testing::Test {
protected:
    // Declared first because the store's path lies under it. Members are destroyed in reverse
    // order, so the folder object outlives the fixture's hold on the store.
    ScratchFolder root{"quarn-canvas"};
    test::ManualScheduler scheduler;
    std::shared_ptr<CanvasStore> store = std::make_shared<CanvasStore>(root / "Canvas");
    std::shared_ptr<test::RecordingHapticPerformer> haptics = std::make_shared<test::RecordingHapticPerformer>();

    // The performer is set through a static call and outlives a single test, so TearDown replaces
    // it; otherwise later tests would go on recording into this fixture's object.
    void SetUp() override { VeruHaptics::setPerformer(haptics); }
    void TearDown() override { VeruHaptics::setPerformer(std::make_shared<NoHapticPerformer>()); }

    // Hands out ownership, so a test can hold several controllers at once or destroy one early
    // with reset().
    std::unique_ptr<CanvasController> makeController() {
        return std::make_unique<CanvasController>(store, scheduler);
    }

    // The board as its file holds it, after every queued write.
    std::optional<CanvasBoard> boardOnDisk(const Uuid& boardID) {
        // Without this wait the file could be absent or hold an older board while a write is still
        // queued.
        store->waitForWrites();
        auto file = root / "Canvas" / (boardID.toString() + ".json");
        if (!fs::exists(file)) return std::nullopt;
        return CanvasStore::decodeBoard(test::readText(file));
    }

    // Goes through mutate, so adding a card also schedules a save, as any other edit does. Tests
    // that need a quiet start call saveNow afterwards.
    static Uuid addCard(CanvasController& c, const char* title, Point at) {
        std::optional<CanvasCard> added;
        c.mutate([&](CanvasBoard& b) { added = b.addCard(Kind::text, title, "", std::nullopt, std::nullopt, at); });
        return added->id;
    }

    // Gives the first match, or null. The pointer leads into the board's own card list, so it is
    // good only while that board lives and its cards stay unchanged.
    static const CanvasCard* cardTitled(const CanvasBoard& board, std::string_view title) {
        for (const auto& c : board.cards)
            if (c.title == title) return &c;
        return nullptr;
    }
};

// Counts notifications of one property.
template <typename T>
struct Counter {
    int count = 0;
    // The observer captures this counter's address, so a Counter must stay where it was built and
    // not be copied or moved. Registering does not count as a notification: a fresh counter still
    // reads 0.
    explicit Counter(Property<T>& p) {
        p.observe([this](const T&) { ++count; });
    }
};

}  // namespace

TEST_F(CanvasControllerTest, AnEmptyStoreGetsMyCanvas) {
    auto c = makeController();
    EXPECT_EQ(c->board().name, "My canvas");
    ASSERT_EQ(c->boards().size(), 1u);
    EXPECT_EQ(c->boards()[0], c->board());
    EXPECT_EQ(store->allBoards().size(), 1u);
    // The file is there although the scheduler has not moved, so the first board is written
    // without the save delay.
    EXPECT_TRUE(boardOnDisk(c->board().id));

    // With boards, the most recently modified one opens.
    auto older = store->create("older");
    auto newer = store->create("newer");
    // Boards created back to back can carry nearly equal stamps; the extra second settles which
    // one is newest.
    newer.modifiedAt += 1s;
    store->save(newer);
    auto second = makeController();
    EXPECT_EQ(second->board().id, newer.id);
    EXPECT_EQ(second->boards().size(), 3u);
}

TEST_F(CanvasControllerTest, EditsInABurstGiveOneWriteAfterTheLast) {
    auto c = makeController();
    int saves = 0;
    c->onChange = [&] { ++saves; };
    const auto boardID = c->board().id;

    addCard(*c, "one", {0, 0});
    scheduler.advance(300ms);
    addCard(*c, "two", {500, 0});
    EXPECT_TRUE(c->isSavePending());
    // The second edit restarts the delay. It came at 300 ms, so the save is due at 750 ms: this
    // step reaches 749 and the next one 750.
    scheduler.advance(449ms);
    EXPECT_EQ(saves, 0);
    // The file already exists from the board's creation, so a missing save shows as zero cards and
    // not as a missing file.
    EXPECT_EQ(boardOnDisk(boardID)->cards.size(), 0u);
    scheduler.advance(1ms);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(boardOnDisk(boardID)->cards.size(), 2u);
    // A timer left over from the first edit would show up here as a second save.
    scheduler.advance(5s);
    EXPECT_EQ(saves, 1);

    // An explicit save in between writes at once and cancels the scheduled one.
    addCard(*c, "three", {1000, 0});
    scheduler.advance(200ms);
    c->saveNow();
    EXPECT_EQ(saves, 2);
    EXPECT_FALSE(c->isSavePending());
    EXPECT_EQ(boardOnDisk(boardID)->cards.size(), 3u);
    scheduler.advance(5s);
    EXPECT_EQ(saves, 2);
}

TEST_F(CanvasControllerTest, DeletingTheLastBoardOpensANewMyCanvas) {
    auto c = makeController();
    int changes = 0;
    c->onChange = [&] { ++changes; };
    auto first = c->board().id;
    // The id matches no card on purpose: the selection has to be cleared as a whole when another
    // board opens.
    c->selection = std::set<Uuid>{Uuid::random()};
    addCard(*c, "pending", {0, 0});
    c->deleteBoard();
    // The edit was still waiting for its save, yet deletion reports just one change.
    EXPECT_EQ(changes, 1);
    EXPECT_NE(c->board().id, first);
    EXPECT_EQ(c->board().name, "My canvas");
    ASSERT_EQ(c->boards().size(), 1u);
    EXPECT_EQ(c->boards()[0].id, c->board().id);
    EXPECT_TRUE(c->selection().empty());
    scheduler.advance(1s);  // the cancelled save does not bring the board back
    EXPECT_FALSE(store->board(first));
    EXPECT_FALSE(boardOnDisk(first));

    // With another board left, that one opens.
    auto other = store->create("Other");
    c->deleteBoard();
    EXPECT_EQ(c->board().id, other.id);
}

TEST_F(CanvasControllerTest, OpeningABoardSavesFirstAndResetsTheViewState) {
    auto c = makeController();
    auto first = c->board().id;
    auto other = store->create("Other");
    addCard(*c, "pending", {0, 0});
    // Every piece of view state gets a value other than its default, so the later checks can tell
    // a reset from a field that was never touched.
    c->selection = std::set<Uuid>{Uuid::random()};
    c->editing = Uuid::random();
    c->connectingFrom = Uuid::random();
    c->viewport = VeruViewport{.scale = 2, .offset = {10, 10}};

    c->openBoard(Uuid::random());  // unknown: only the save happens
    EXPECT_EQ(c->board().id, first);
    EXPECT_FALSE(c->isSavePending());
    EXPECT_EQ(boardOnDisk(first)->cards.size(), 1u);
    // A failed lookup leaves the editing state alone; the reset belongs to a board that really
    // opens.
    EXPECT_TRUE(c->editing());

    c->openBoard(other.id);
    // Compares the whole board, so opening it must not alter it, its modification stamp included.
    EXPECT_EQ(c->board(), other);
    EXPECT_TRUE(c->selection().empty());
    EXPECT_FALSE(c->editing());
    EXPECT_FALSE(c->connectingFrom());
    EXPECT_EQ(c->viewport(), VeruViewport{});

    // A blank name for a new board is replaced by "Untitled canvas". The three boards are the
    // first one, "Other" and this one.
    c->newBoard("  ");
    EXPECT_EQ(c->board().name, "Untitled canvas");
    EXPECT_EQ(c->boards().size(), 3u);
}

TEST_F(CanvasControllerTest, RenamingKeepsBlanksButNotAnEmptyName) {
    auto c = makeController();
    // The cases run in order on one controller, so a refused name shows the previous result. Names
    // of blanks alone leave "My canvas"; " Trip " is stored with its outer blanks; the empty
    // string then leaves " Trip " in place.
    struct Case {
        const char* given;
        const char* expected;
    } cases[] = {{"  ", "My canvas"}, {"\t ", "My canvas"}, {" Trip ", " Trip "}, {"", " Trip "}, {"Work", "Work"}};
    for (const auto& r : cases) {
        c->renameBoard(r.given);
        EXPECT_EQ(c->board().name, r.expected) << '"' << r.given << '"';
    }
    c->setSynced(true);
    // The rename and the sync flag share one delayed save, which is due 450 ms after the later of
    // the two.
    scheduler.advance(450ms);
    auto saved = boardOnDisk(c->board().id);
    EXPECT_EQ(saved->name, "Work");
    EXPECT_TRUE(saved->isSynced);
}

TEST_F(CanvasControllerTest, TappingCardsConnectsSelectsOrToggles) {
    auto c = makeController();
    auto a = addCard(*c, "a", {0, 0});
    auto b = addCard(*c, "b", {500, 0});
    auto d = addCard(*c, "d", {1000, 0});
    // Clears the save left pending by adding the cards, so the isSavePending checks below reflect
    // the taps alone.
    c->saveNow();

    // Connect mode: the source itself leaves the mode without an edit.
    auto stamped = c->board().modifiedAt;
    c->connectingFrom = a;
    c->tapCard(a, false);
    EXPECT_FALSE(c->connectingFrom());
    EXPECT_EQ(c->board().modifiedAt, stamped);
    EXPECT_FALSE(c->isSavePending());
    EXPECT_EQ(haptics->alignments, 0);

    // In connect mode the tap makes a connection even with extending set, and the selection must
    // stay at d: connecting takes precedence over selecting.
    c->selection = std::set<Uuid>{d};
    c->connectingFrom = a;
    c->tapCard(b, true);
    ASSERT_EQ(c->board().connections.size(), 1u);
    EXPECT_EQ(c->board().connections[0].from, a);
    EXPECT_EQ(haptics->alignments, 1);
    EXPECT_FALSE(c->connectingFrom());
    EXPECT_EQ(c->selection(), std::set<Uuid>{d});
    EXPECT_TRUE(c->isSavePending());

    // Connections are matched in either direction here, so b to a undoes a to b. Undoing gives the
    // same haptic signal as joining, hence the count of 2.
    c->connectingFrom = b;  // joined already, the other way round: removed
    c->tapCard(a, false);
    EXPECT_TRUE(c->board().connections.empty());
    EXPECT_EQ(haptics->alignments, 2);

    // Selecting.
    struct Case {
        std::set<Uuid> before;
        Uuid tapped;
        bool extending;
        std::set<Uuid> after;
    } cases[] = {
        {{a, b}, b, true, {a}},
        {{a}, b, true, {a, b}},
        {{}, a, true, {a}},
        {{a, b, d}, b, false, {b}},
        {{}, d, false, {d}},
    };
    for (const auto& t : cases) {
        c->selection = t.before;
        c->tapCard(t.tapped, t.extending);
        EXPECT_EQ(c->selection(), t.after);
    }
}

TEST_F(CanvasControllerTest, GroupsRemovesAndMovesCards) {
    auto c = makeController();
    auto a = addCard(*c, "a", {0, 0});
    auto b = addCard(*c, "b", {500, 0});
    auto d = addCard(*c, "d", {1000, 0});
    c->saveNow();

    auto stamped = c->board().modifiedAt;
    c->groupCards({a});  // too few: no group, but stamped and scheduled
    EXPECT_TRUE(c->board().groups.empty());
    EXPECT_TRUE(c->isSavePending());
    // Greater or equal, because two readings of the clock this close together may be the same.
    EXPECT_GE(c->board().modifiedAt, stamped);

    c->groupCards({a, b});
    // Card b moves from the first group to the second. Group 1 lives on with a alone, which
    // matters below, where removing a empties it.
    c->groupCards({b, d});
    ASSERT_EQ(c->board().groups.size(), 2u);
    EXPECT_EQ(c->board().groups[0].name, "Group 1");
    EXPECT_EQ(c->board().groups[1].name, "Group 2");

    // A copy, so the start position stays fixed while the board's own card moves.
    auto startA = c->board().card(a).value();
    // The unknown id is skipped: it neither stops the move of a nor adds a card.
    c->moveCards({{a, {startA.x, startA.y}}, {Uuid::random(), {0, 0}}}, 30, -10);
    EXPECT_DOUBLE_EQ(c->board().card(a)->x, startA.x + 30);
    EXPECT_DOUBLE_EQ(c->board().card(a)->y, startA.y - 10);
    EXPECT_EQ(c->board().cards.size(), 3u);
    // The offset counts from the given start, not from where the card is now: after the earlier
    // +30 the result is startA.x + 60, not + 90.
    c->moveCards({{a, {startA.x, startA.y}}}, 60, 0);  // translation since the drag began
    EXPECT_DOUBLE_EQ(c->board().card(a)->x, startA.x + 60);

    c->removeCards({a, Uuid::random()});
    EXPECT_EQ(c->board().cards.size(), 2u);
    ASSERT_EQ(c->board().groups.size(), 1u);  // Group 1 lost its last card
    EXPECT_EQ(c->board().groups[0].name, "Group 2");
}

TEST_F(CanvasControllerTest, FitsTheCardsIntoTheView) {
    auto c = makeController();
    // With no cards there is nothing to fit, so the viewport keeps its defaults.
    c->fit(1000, 800);
    EXPECT_EQ(c->viewport(), VeruViewport{});

    std::optional<CanvasCard> card;
    c->mutate([&](CanvasBoard& b) { card = b.addCard(Kind::link, "", "", std::nullopt, std::nullopt, Point{400, 300}); });
    c->fit(1000, 800);
    // One card leaves room for a larger scale, but fitting stops at 1.2. The offset is minus the
    // centre times the scale, (-480, -360), and dividing back by 1.2 puts the visible centre at
    // (400, 300), the point the card was added at.
    EXPECT_DOUBLE_EQ(c->viewport().scale, 1.2);
    EXPECT_DOUBLE_EQ(c->viewport().offset.width, -400 * 1.2);
    EXPECT_DOUBLE_EQ(c->viewport().offset.height, -300 * 1.2);
    EXPECT_FALSE(c->viewport().baseScale);
    EXPECT_DOUBLE_EQ(c->visibleCenter().x, 400);
    EXPECT_DOUBLE_EQ(c->visibleCenter().y, 300);

    // Far apart: the scale stops at 0.2.
    c->mutate([&](CanvasBoard& b) { b.addCard(Kind::link, "", "", std::nullopt, std::nullopt, Point{40000, 300}); });
    // The card points lie 39600 apart, which would need a scale near 1000 / 39600, about 0.025,
    // far under the lower limit.
    c->fit(1000, 800);
    EXPECT_DOUBLE_EQ(c->viewport().scale, 0.2);
}

TEST_F(CanvasControllerTest, NotifiesOnlyOnChangeExceptForEdits) {
    auto c = makeController();
    Counter selection(c->selection);
    Counter query(c->query);
    Counter viewport(c->viewport);
    Counter board(c->board);
    Counter guides(c->guides);
    Counter editing(c->editing);
    auto id = Uuid::random();
    // Each property is set twice to the same value; only the first assignment differs from what it
    // held, so each counter should end at 1.
    c->selection = std::set<Uuid>{id};
    c->selection = std::set<Uuid>{id};
    c->query = "x";
    c->query = "x";
    c->viewport = VeruViewport{.scale = 2};
    c->viewport = VeruViewport{.scale = 2};
    c->guides = CanvasBoard::Snap{{1, 1}, {1}, {}};
    c->guides = CanvasBoard::Snap{{1, 1}, {1}, {}};
    c->editing = id;
    c->editing = id;
    EXPECT_EQ(selection.count, 1);
    EXPECT_EQ(query.count, 1);
    EXPECT_EQ(viewport.count, 1);
    EXPECT_EQ(guides.count, 1);
    EXPECT_EQ(editing.count, 1);

    // Assigning an equal board is silent, while mutate notifies on each call even when its
    // callback does nothing. The zero is checked before mutate runs, so the two paths are not
    // mixed up.
    c->board = CanvasBoard(c->board());
    EXPECT_EQ(board.count, 0);
    c->mutate([](CanvasBoard&) {});
    c->mutate([](CanvasBoard&) {});
    EXPECT_EQ(board.count, 2);
}

TEST_F(CanvasControllerTest, TextBecomesALinkPdfOrTextCard) {
    auto c = makeController();
    // Outer whitespace is trimmed first. An http or https scheme counts in either case, but a
    // space inside, another scheme or a bare host makes a text card. The title is the host in
    // lower case, while the url keeps its spelling. The PDF check ignores case and looks at the
    // path without the query, so "paper.pdf?download=1" is a PDF and "/pdf" is a link.
    struct Case {
        const char* given;
        std::optional<Kind> kind;  // nothing: no card
        const char* title;
        const char* text;
        std::optional<std::string> url;
    } cases[] = {
        {"  https://Example.com/a?b=1 \n", Kind::link, "example.com", "", "https://Example.com/a?b=1"},
        {"HTTP://docs.example/paper.PDF", Kind::pdf, "docs.example", "", "HTTP://docs.example/paper.PDF"},
        {"https://docs.example/paper.pdf?download=1", Kind::pdf, "docs.example", "", "https://docs.example/paper.pdf?download=1"},
        {"https://docs.example/pdf", Kind::link, "docs.example", "", "https://docs.example/pdf"},
        {"https://example.com/a b", Kind::text, "", "https://example.com/a b", std::nullopt},
        {"ftp://example.com/file", Kind::text, "", "ftp://example.com/file", std::nullopt},
        {"example.com", Kind::text, "", "example.com", std::nullopt},
        {"\n  Some words\t\n", Kind::text, "", "Some words", std::nullopt},
        {" \n\t ", std::nullopt, "", "", std::nullopt},
        {"", std::nullopt, "", "", std::nullopt},
    };
    for (const auto& t : cases) {
        auto before = c->board().cards.size();
        // Emptied for each case, so that a new card is seen to become the selection and blank
        // input is seen to select nothing.
        c->selection = std::set<Uuid>{};
        c->addText(t.given, Point{100, 100});
        if (!t.kind) {
            EXPECT_EQ(c->board().cards.size(), before) << t.given;
            EXPECT_TRUE(c->selection().empty());
            continue;
        }
        ASSERT_EQ(c->board().cards.size(), before + 1) << t.given;
        const auto& card = c->board().cards.back();
        EXPECT_EQ(card.kind, *t.kind) << t.given;
        EXPECT_EQ(card.title, t.title) << t.given;
        EXPECT_EQ(card.text, t.text) << t.given;
        EXPECT_EQ(card.url, t.url) << t.given;
        EXPECT_FALSE(card.asset);
        EXPECT_EQ(c->selection(), std::set<Uuid>{card.id}) << t.given;
    }
    // Without a point the card takes the next free place.
    auto placed = makeController();
    // The board that opens by default holds the cards added above, so an empty one is needed to
    // see the first free place at 80, 80.
    placed->openBoard(store->create("Empty").id);
    placed->addText("hello", std::nullopt);
    EXPECT_EQ(placed->board().cards.back().x, 80);
    EXPECT_EQ(placed->board().cards.back().y, 80);
}

TEST_F(CanvasControllerTest, TwoWindowsNeverLoseEachOthersEdits) {
    auto windowA = makeController();
    auto windowB = makeController();
    ASSERT_EQ(windowA->board().id, windowB->board().id);
    const auto boardID = windowA->board().id;

    auto x = addCard(*windowA, "x", {0, 0});
    scheduler.advance(100ms);
    auto y = addCard(*windowB, "y", {600, 0});
    scheduler.advance(100ms);
    // Window B's edit is 100 ms old, well inside the save delay, and A has not reloaded: edits
    // reach the other window before they are saved.
    auto yStart = windowA->board().card(y);
    ASSERT_TRUE(yStart) << "window A does not see window B's card";
    windowA->moveCards({{y, {yStart->x, yStart->y}}}, 40, 40);
    scheduler.advance(500ms);  // A's save is written; B's is still waiting
    // From here both windows edit in turn and both save, B at once and A after its delay. If
    // either wrote a board lacking the other's changes, the rename, the removal of x or the new
    // card z would be lost.
    windowB->renameBoard("Shared");
    windowB->removeCards({x});
    scheduler.advance(200ms);
    auto z = addCard(*windowA, "z", {1200, 0});
    windowB->saveNow();
    scheduler.advance(1s);

    EXPECT_EQ(windowA->board(), windowB->board());
    auto saved = boardOnDisk(boardID);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->name, "Shared");
    EXPECT_FALSE(saved->card(x));
    ASSERT_TRUE(saved->card(y));
    EXPECT_DOUBLE_EQ(saved->card(y)->x, yStart->x + 40);
    EXPECT_TRUE(saved->card(z));
    // Three cards were added and x was removed, which leaves y, moved by A, and z.
    EXPECT_EQ(saved->cards.size(), 2u);

    // A board deleted in one window moves the other on as well.
    windowA->deleteBoard();
    EXPECT_EQ(windowB->board().id, windowA->board().id);
    EXPECT_NE(windowB->board().id, boardID);
    // Just one replacement board may exist: B has to follow to the one A opened and not create its
    // own.
    EXPECT_EQ(store->allBoards().size(), 1u);
}

TEST_F(CanvasControllerTest, ReloadKeepsEditsThatWaitForTheirSave) {
    auto c = makeController();
    const auto boardID = c->board().id;
    auto local = addCard(*c, "local", {0, 0});
    ASSERT_TRUE(c->isSavePending());

    c->reload();
    EXPECT_TRUE(c->board().card(local));

    // A remote change applied to the store's copy, then the reload.
    auto remote = store->board(boardID).value();
    // This changes a local copy; the store learns of the new card only through the save on the
    // next line.
    remote.addCard(Kind::link, "remote", "", "https://r.example/", std::nullopt, Point{900, 900});
    store->save(remote);
    // The open board and the store's copy have each gained a card, so the reload has to end with
    // both and may not simply pick one side.
    c->reload();
    EXPECT_TRUE(c->board().card(local));
    EXPECT_TRUE(cardTitled(c->board(), "remote"));

    // The save scheduled before the reload still runs, and it must write the combined board, or
    // the remote card would vanish from the file.
    scheduler.advance(450ms);
    auto saved = boardOnDisk(boardID);
    EXPECT_TRUE(saved->card(local));
    EXPECT_TRUE(cardTitled(*saved, "remote"));

    // The open board deleted elsewhere: the newest remaining board opens, the
    // selection stays as it was.
    auto other = store->create("Other");
    // The selected card is on the board about to be removed, so afterwards the selection names an
    // id the open board lacks. openBoard, by contrast, clears the selection.
    auto selected = std::set<Uuid>{local};
    c->selection = selected;
    store->remove(boardID);
    c->reload();
    EXPECT_EQ(c->board().id, other.id);
    EXPECT_EQ(c->selection(), selected);
}

TEST_F(CanvasControllerTest, ClosingAWindowWritesItsWaitingEdits) {
    auto c = makeController();
    const auto boardID = c->board().id;
    auto card = addCard(*c, "late", {0, 0});
    // Destroying the controller does the save itself: the scheduler is not advanced, yet the card
    // reaches the file.
    c.reset();
    EXPECT_TRUE(boardOnDisk(boardID)->card(card));
    // No task may stay behind in the scheduler, which outlives the controller and could otherwise
    // run a save for an object that is gone.
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}
