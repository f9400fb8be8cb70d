/*
 * Checks the Markdown export of a board, whole and line by line. The table builds small boards in
 * memory, one per feature of the format, and compares their text with golden files named after the
 * cases. The last test calls the functions for single lines directly, for forms that are easier to
 * read next to their expected text. No store or controller takes part.
 */
#include "canvas/CanvasBoard.hpp"

#include "support/canvas/GoldenFile.hpp"

#include <gtest/gtest.h>

#include <functional>

using namespace quarn;
using Kind = CanvasCard::Kind;

namespace {

// Fills a board by hand, past the checks and placing that the board's own methods may apply, so
// cases can also hold broken references such as a group that does not exist.
struct Builder {
    CanvasBoard board;

    Builder() {
        board.id = Uuid::random();
        board.name = "Research board";
    }

    // The reference points into the vector and may dangle after the next card(). Use it at once or
    // copy the id, as the cases below do.
    CanvasCard& card(Kind kind, double x, double y, std::string title = {}, std::optional<std::string> url = {},
                     std::string text = {}) {
        CanvasCard c;
        c.id = Uuid::random();
        c.kind = kind;
        c.x = x;
        c.y = y;
        c.width = 100;
        c.height = 100;
        c.title = std::move(title);
        c.url = std::move(url);
        c.text = std::move(text);
        board.cards.push_back(c);
        return board.cards.back();
    }

    Uuid group(std::string name) {
        CanvasGroup g{Uuid::random(), std::move(name), 0};
        board.groups.push_back(g);
        return g.id;
    }

    // The ends are not checked, so an unknown id makes a dangling connection on purpose.
    void connect(const Uuid& from, const Uuid& to, std::string label = {}) {
        board.connections.push_back({Uuid::random(), from, to, std::move(label)});
    }
};

// The name is also the golden's file name, so renaming a case means renaming its file.
struct Case {
    const char* name;
    std::function<CanvasBoard()> build;
};

// Ids are random on each build, so a golden can match only as long as the export writes none of
// them.
const Case kCases[] = {
    {"empty", [] { return Builder().board; }},
    {"single-link",
     [] {
         Builder b;
         b.card(Kind::link, 0, 0, "Example", "https://example.com/");
         return b.board;
     }},
    {"labels",
     [] {
         Builder b;
         b.card(Kind::note, 0, 0);
         b.card(Kind::pdf, 200, 0);
         b.card(Kind::link, 400, 0, "", "https://example.com/untitled");
         b.card(Kind::capture, 600, 0);
         b.card(Kind::reference, 800, 0, "Titled reference");
         return b.board;
     }},
    {"quoted-text",
     [] {
         Builder b;
         // A blank line inside a text and a line break at its end are the two edges of quoting:
         // one has to be kept within the quote, the other sits after the last line.
         b.card(Kind::text, 0, 0, "", std::nullopt, "first line\n\nthird line");
         b.card(Kind::link, 200, 0, "With text", "https://example.com/", "one\n");
         return b.board;
     }},
    {"escaping",
     [] {
         Builder b;
         b.card(Kind::link, 0, 0, "a [b] c]", "https://example.com/(x)");
         b.card(Kind::text, 200, 0, "bold [x] and *stars*");
         return b.board;
     }},
    {"reading-order",
     [] {
         Builder b;
         // The cards are added in an order that fits neither their height nor their side: the
         // topmost, at y 30, comes last.
         b.card(Kind::text, 500, 110, "right, y 110");
         b.card(Kind::text, 10, 100, "left, y 100");
         b.card(Kind::text, 900, 30, "far right, y 30");
         return b.board;
     }},
    {"orphaned-group-id",
     [] {
         Builder b;
         b.card(Kind::text, 0, 200, "no group");
         // The random id belongs to no group of this board, unlike `g` below.
         b.card(Kind::text, 0, 0, "group is gone").groupID = Uuid::random();
         auto g = b.group("Kept");
         b.card(Kind::text, 0, 400, "in a group").groupID = g;
         return b.board;
     }},
    {"empty-group-and-dangling-connections",
     [] {
         Builder b;
         auto& a = b.card(Kind::text, 0, 0, "only card");
         auto aID = a.id;
         b.group("Empty");
         b.connect(aID, Uuid::random(), "to nowhere");
         b.connect(Uuid::random(), aID);
         return b.board;
     }},
    {"connections",
     [] {
         Builder b;
         // The ids are copied out of the returned references at once, because the next card may
         // move the earlier ones.
         auto first = b.card(Kind::link, 0, 0, "", "https://a.example/").id;
         auto second = b.card(Kind::note, 200, 0).id;
         auto third = b.card(Kind::text, 400, 0, "Third").id;
         b.connect(first, second);
         b.connect(third, first, "because");
         b.connect(second, Uuid::random(), "dangling");
         b.connect(second, third, "");
         return b.board;
     }},
    {"sections",
     [] {
         Builder b;
         auto g1 = b.group("Group 1");
         auto g2 = b.group("Second [group]");
         // Both cards of this group stand at y 300, and the right one is added first, so the order
         // on the board differs from left to right.
         b.card(Kind::text, 300, 300, "g2 later").groupID = g2;
         b.card(Kind::text, 0, 300, "g2 first").groupID = g2;
         b.card(Kind::link, 0, 0, "Loose", "https://loose.example/");
         b.card(Kind::note, 0, 500, "", std::nullopt, "note text").groupID = g1;
         // Indexes follow the order of adding: 2 is "Loose" and 3 is the note in g1.
         auto loose = b.board.cards[2].id;
         auto note = b.board.cards[3].id;
         b.connect(loose, note, "leads to");
         return b.board;
     }},
};

}  // namespace

TEST(CanvasMarkdown, MatchesTheGoldens) {
    for (const auto& c : kCases) {
        auto text = c.build().markdownExport();
        // The comparison gives an empty text on a match and otherwise something to print. EXPECT
        // lets the remaining cases run after a mismatch.
        EXPECT_EQ(test::compareWithGolden(std::string("canvas/markdown/") + c.name + ".md", text), "") << c.name;
    }
}

TEST(CanvasMarkdown, CardAndConnectionLines) {
    Builder b;
    auto& titled = b.card(Kind::text, 0, 0, "Title");
    EXPECT_EQ(titled.markdownLine(), "- **Title**");
    auto& quoted = b.card(Kind::note, 0, 0, "", std::nullopt, "a\n\nb");
    // A blank line keeps its "> " and its indent; without them the quote would break in two.
    EXPECT_EQ(quoted.markdownLine(), "- **Note**\n  > a\n  > \n  > b");
    // Ids are read from the board again, since adding the second card may have moved the one
    // `titled` refers to.
    auto titledID = b.board.cards[0].id, quotedID = b.board.cards[1].id;
    // A card without a title shows as an ellipsis in a connection, although its own line falls
    // back to the kind.
    EXPECT_EQ(b.board.connectionLine({Uuid::random(), titledID, quotedID, ""}), "- Title \u2192 \u2026");
    EXPECT_EQ(b.board.connectionLine({Uuid::random(), quotedID, titledID, "why"}), "- \u2026 \u2192 Title (why)");
    // With one end missing there is no line at all, not one with an ellipsis.
    EXPECT_FALSE(b.board.connectionLine({Uuid::random(), titledID, Uuid::random(), ""}));
    for (auto kind : {Kind::link, Kind::text, Kind::note, Kind::image, Kind::tab, Kind::pdf, Kind::capture,
                      Kind::reference}) {
        // The label must be the stored name of the kind with a capital first letter, so a new kind
        // belongs in this list too.
        std::string expected(enumText(kind));
        expected[0] = static_cast<char>(std::toupper(expected[0]));
        EXPECT_EQ(CanvasCard::kindLabel(kind), expected);
    }
}
