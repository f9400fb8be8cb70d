/*
 * Checks the bookmark store by driving it through its public calls and comparing the results with
 * rows in a real SQLite database. Most tests insert rows with plain SQL, call the store, then read
 * back with fetch() or tree(), so that neither the writing nor the reading side is taken on its
 * own word. The later tests compare answers the store gives from its in-memory mirror with those
 * of a reference: the equivalent SQL, or a second store on the same connection that reads the
 * table. The loading tests hold the connection's lock to keep the background read unfinished while
 * rows change.
 */
#include "library/BookmarkStore.hpp"

#include "app/ProfileDatabase.hpp"
#include "base/Text.hpp"
#include "base/Uuid.hpp"
#include "library/BookmarksHTML.hpp"
#include "support/ScratchFolder.hpp"

#include <algorithm>
#include <functional>
#include <set>
#include <span>

#include <gtest/gtest.h>

using namespace quarn;

namespace {

Date at(double seconds) { return dateFromSecondsSince1970(seconds); }

// GoogleTest builds a new fixture for each test, so no rows, clock or counter carry over. The
// order of the members matters: they are initialised from top to bottom, and the store needs db
// and clock to be ready before it.
struct BookmarkFixture : ::testing::Test {
    std::shared_ptr<SQLiteDatabase> db = openProfileDatabase(std::nullopt);
    Date clock = at(1'700'000'000);
    // The clock steps before it answers, so the first time the store gets is 1'700'000'001, the
    // second 1'700'000'002. No two calls give the same time, and a test can name the exact value
    // it expects.
    BookmarkStore store{db, [this] { return clock += std::chrono::seconds(1); }};

    // Inserts a row directly; created_at grows with every row.
    void row(const std::string& id, std::optional<std::string> parent, bool folder, const std::string& title,
             std::optional<std::string> url = std::nullopt, int64_t position = 0, const std::string& tags = "") {
        // Plain SQL goes around the store's own rules: tags, position and parent are stored as
        // given, even when the store would have changed them. A parent has to be inserted before
        // its children.
        db->execute("INSERT INTO bookmarks(id, parent_id, is_folder, title, url, position, created_at, tags) "
                    "VALUES(?,?,?,?,?,?,?,?)",
                    {id, SQLValue::optionalText(parent), folder ? 1 : 0, title, SQLValue::optionalText(url), position,
                     1'600'000'000.0 + static_cast<double>(++rows), tags});
    }
    // Raised before use, so the first row is created at 1'600'000'001 and the second at
    // 1'600'000'002. Tests count their row() calls to know these times, so adding a call early in
    // a test shifts all the later ones.
    int rows = 0;

    // Keeps the order of the list, so comparing ids checks the sorting as well as the selection.
    static std::vector<std::string> ids(const std::vector<Bookmark>& list) {
        std::vector<std::string> out;
        for (const auto& b : list) out.push_back(b.id);
        return out;
    }
    // "id:position" of the children, in order.
    std::vector<std::string> level(const std::optional<std::string>& parent) {
        // Reads through tree(), so an expected list such as "b:0", "c:1" pins both the order the
        // store reports and the number stored for each row.
        std::vector<std::string> out;
        for (const auto& node : store.tree(parent))
            out.push_back(node.bookmark.id + ":" + std::to_string(node.bookmark.position));
        return out;
    }
    // Throws when no row has the id, because of at(0). A missing row thus fails the test and
    // cannot pass for one at the top level, which gives nullopt.
    std::optional<std::string> parentOf(const std::string& id) {
        return store.fetch("SELECT * FROM bookmarks WHERE id = ?", {id}).at(0).parentID;
    }
};

}  // namespace

// The steps show in the expected lists: trim, lower-case, turn commas into blanks, drop empties
// and keep the first of equal tags. Commas have to go because the tags column separates its
// entries with them. As trimming comes before the comma step, "," ends as a tag of one blank, and
// a line break inside a tag stays.
TEST(NormalizeTags, CleansAndDeduplicates) {
    struct Case {
        std::vector<std::string> in, out;
    } cases[] = {
        {{" Travel ", "travel", "Food,Drink", ""}, {"travel", "food drink"}},
        {{"\tWork\t", "WORK", "work "}, {"work"}},
        {{"a,", "a"}, {"a ", "a"}},  // the comma becomes a blank after trimming
        {{" ", "\t", ","}, {" "}},
        {{"ÉTÉ", "été"}, {"été"}},
        {{"line\nbreak"}, {"line\nbreak"}},
        {{}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(normalizeTags(c.in), c.out) << ::testing::PrintToString(c.in);
}

// Rows are inserted oldest first, so newest-first results run D, C, B, A. Folder F has "Work" in
// its title to show that folders stay out. For "WORK", D matches by its title and A just by its
// tag.
TEST_F(BookmarkFixture, SearchFindsBookmarksByTextTagOrNewest) {
    row("F", std::nullopt, true, "Work folder");
    row("A", "F", false, "Quarterly Report", "https://intranet.example/report", 0, "work,finance");
    row("B", std::nullopt, false, "Recipes", "https://food.example/Pasta", 1, "food");
    row("C", std::nullopt, false, "50% off", "https://shop.example/a_b\\c", 2, "");
    row("D", std::nullopt, false, "Workshop", "https://make.example/", 3, "workshop");

    EXPECT_EQ(ids(store.search("", 10)), (std::vector<std::string>{"D", "C", "B", "A"}));
    // Text of blanks and tabs counts as empty after trimming, so it lists the newest bookmarks;
    // the limit of 2 cuts that list.
    EXPECT_EQ(ids(store.search(" \t ", 2)), (std::vector<std::string>{"D", "C"}));
    // Tags match whole and the query is lower-cased.
    EXPECT_EQ(ids(store.search("#Work", 10)), (std::vector<std::string>{"A"}));
    // A lone "#" asks for a tag with an empty name. C has an empty tags column, which decodes to
    // no tags at all, so nothing matches.
    EXPECT_TRUE(store.search("#", 10).empty());
    // The start of a tag is not enough: A carries "work" and stays out.
    EXPECT_TRUE(store.search("#wor", 10).empty());
    EXPECT_EQ(ids(store.search("#work", 0)), (std::vector<std::string>{}));
    // Text in titles, addresses or tags, without regard to case; never folders.
    EXPECT_EQ(ids(store.search("WORK", 10)), (std::vector<std::string>{"D", "A"}));
    EXPECT_EQ(ids(store.search("pasta", 10)), (std::vector<std::string>{"B"}));
    EXPECT_EQ(ids(store.search("finance", 10)), (std::vector<std::string>{"A"}));
    EXPECT_EQ(ids(store.search("work", 1)), (std::vector<std::string>{"D"}));
    // LIKE's special characters are taken literally.
    EXPECT_EQ(ids(store.search("50%", 10)), (std::vector<std::string>{"C"}));
    // Taken as wildcards, "5_%" would match "50% off": a 5, one character, then anything. The
    // empty result shows that both signs were escaped.
    EXPECT_TRUE(store.search("5_%", 10).empty());
    EXPECT_EQ(ids(store.search("a_b", 10)), (std::vector<std::string>{"C"}));
    // The backslash is the escape character of the pattern, so it has to be escaped itself before
    // it can match the one in C's address.
    EXPECT_EQ(ids(store.search("b\\c", 10)), (std::vector<std::string>{"C"}));
}

// A is the second row() call, hence the creation time 1'600'000'002. Its tags "x,,y" decode to two
// entries, as the empty piece between the commas is dropped.
TEST_F(BookmarkFixture, RowsDecodeEveryColumn) {
    row("F", std::nullopt, true, "Folder");
    row("A", "F", false, "Title", "https://a.example/", 7, "x,,y");
    auto a = store.fetch("SELECT * FROM bookmarks WHERE id = 'A'").at(0);
    EXPECT_EQ(a, (Bookmark{"A", "F", false, "Title", "https://a.example/", {"x", "y"}, 7, at(1'600'000'002)}));
    auto f = store.fetch("SELECT * FROM bookmarks WHERE id = 'F'").at(0);
    EXPECT_TRUE(f.isFolder);
    // Null columns become empty optionals, not empty strings, so a folder without an address
    // differs from a bookmark whose address is "".
    EXPECT_FALSE(f.url);
    EXPECT_FALSE(f.parentID);
    EXPECT_TRUE(f.tags.empty());
    // A statement SQLite rejects gives an empty list and no exception, so callers of fetch()
    // cannot tell a failed statement from one that found no rows.
    EXPECT_TRUE(store.fetch("SELECT nonsense").empty());
}

// The next position is the largest one plus one, not the number of rows: positions 0, 1 and 5 give
// 6, and the gap is left alone. A parent without children gives 0, and so does an id that names no
// row.
TEST_F(BookmarkFixture, NextPositionFollowsTheLargestPosition) {
    row("F", std::nullopt, true, "F", std::nullopt, 0);
    EXPECT_EQ(store.nextPosition("F"), 0);
    EXPECT_EQ(store.nextPosition("missing"), 0);
    row("a", "F", false, "a", "https://a/", 0);
    row("b", "F", false, "b", "https://b/", 1);
    row("c", "F", false, "c", "https://c/", 5);
    EXPECT_EQ(store.nextPosition("F"), 6);
    // The top level is counted apart from the folders: F alone stands there at 0, so the next is
    // 1, whatever is inside F.
    EXPECT_EQ(store.nextPosition(std::nullopt), 1);
}

// X at position 3 makes the new folder's position 4, while the first folder inside it starts again
// at 0.
TEST_F(BookmarkFixture, AddFolderAppendsToItsParent) {
    row("X", std::nullopt, false, "x", "https://x/", 3);
    auto folder = store.addFolder("Imported", std::nullopt);
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->isFolder);
    EXPECT_EQ(folder->position, 4);
    // This is the first time the fixture's clock is asked, so a further reading of the clock
    // inside addFolder() before this one would break the test.
    EXPECT_EQ(folder->createdAt, at(1'700'000'001));
    EXPECT_TRUE(Uuid::parse(folder->id));
    auto inner = store.addFolder("Inner", folder->id);
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->parentID, folder->id);
    EXPECT_EQ(inner->position, 0);
    // The returned value has to equal the stored row in every compared field, so callers can use
    // it without reading the row again.
    EXPECT_EQ(store.fetch("SELECT * FROM bookmarks WHERE id = ?", {folder->id}).at(0), *folder);
    // A parent that does not exist fails the insert.
    EXPECT_FALSE(store.addFolder("Orphan", "missing"));
}

// The passed bookmark differs from the row in parent, kind, position and creation time too, and
// all four have to stay as stored. The title and address are taken over, and the tags are
// normalised on the way: " Tag " and "tag" become one "tag".
TEST_F(BookmarkFixture, UpdateChangesTitleAddressAndTagsOnly) {
    row("F", std::nullopt, true, "F");
    row("A", "F", false, "Old", "https://old/", 3, "x");
    Bookmark changed{"A", std::nullopt, true, "New", "https://new/", {" Tag ", "tag"}, 9, at(5)};
    store.update(changed);
    auto a = store.fetch("SELECT * FROM bookmarks WHERE id = 'A'").at(0);
    EXPECT_EQ(a, (Bookmark{"A", "F", false, "New", "https://new/", {"tag"}, 3, at(1'600'000'002)}));
}

// The rows go in from the outside to the inside, F, G, then A, because an insert fails when its
// parent does not exist. Later calls reuse the same ids and so take the update path.
TEST_F(BookmarkFixture, UpsertInsertsOrUpdatesAndNeverMakesACycle) {
    Bookmark folder{"F", std::nullopt, true, "Folder", std::nullopt, {}, 0, at(100)};
    store.upsert(folder);
    Bookmark inner{"G", "F", true, "Inner", std::nullopt, {}, 0, at(101)};
    store.upsert(inner);
    store.upsert(Bookmark{"A", "G", false, "A", "https://a/", {"T"}, 2, at(102)});
    EXPECT_EQ(store.fetch("SELECT * FROM bookmarks WHERE id = 'A'").at(0),
              (Bookmark{"A", "G", false, "A", "https://a/", {"t"}, 2, at(102)}));

    // An update keeps the kind and the creation time.
    store.upsert(Bookmark{"A", "F", true, "A2", "https://a2/", {}, 5, at(999)});
    // Parent, title, address, tags and position follow the new values. The folder flag passed as
    // true and the time 999 are ignored, so A stays a bookmark created at 102.
    EXPECT_EQ(store.fetch("SELECT * FROM bookmarks WHERE id = 'A'").at(0),
              (Bookmark{"A", "F", false, "A2", "https://a2/", {}, 5, at(102)}));

    // A parent inside the row itself puts the row at the top level instead.
    store.upsert(Bookmark{"F", "G", true, "Folder", std::nullopt, {}, 0, at(100)});
    // G lies inside F, so making G the parent of F would close a loop. F goes to the top level,
    // and G stays where it was.
    EXPECT_EQ(parentOf("F"), std::nullopt);
    EXPECT_EQ(parentOf("G"), "F");
    // A row named as its own parent is the shortest loop and is treated the same way: G leaves F
    // and ends at the top.
    store.upsert(Bookmark{"G", "G", true, "Inner", std::nullopt, {}, 0, at(101)});
    EXPECT_EQ(parentOf("G"), std::nullopt);

    // A parent that does not exist fails quietly.
    store.upsert(Bookmark{"Z", "missing", false, "Z", "https://z/", {}, 0, at(1)});
    EXPECT_TRUE(store.fetch("SELECT * FROM bookmarks WHERE id = 'Z'").empty());
}

// The target index counts the level without the moved row. Moving a to 2 first leaves b, c;
// placing a at index 2 gives b, c, a, and the level is then numbered 0, 1, 2.
TEST_F(BookmarkFixture, MoveRenumbersTheDestinationLevel) {
    row("a", std::nullopt, false, "a", "https://a/", 0);
    row("b", std::nullopt, false, "b", "https://b/", 1);
    row("c", std::nullopt, false, "c", "https://c/", 2);
    EXPECT_TRUE(store.move("a", std::nullopt, 2));
    EXPECT_EQ(level(std::nullopt), (std::vector<std::string>{"b:0", "c:1", "a:2"}));
    // Indexes outside the level are clamped: -5 means the front, and 99 below means the end.
    EXPECT_TRUE(store.move("a", std::nullopt, -5));
    EXPECT_EQ(level(std::nullopt), (std::vector<std::string>{"a:0", "b:1", "c:2"}));
    EXPECT_TRUE(store.move("b", std::nullopt, 99));
    EXPECT_EQ(level(std::nullopt), (std::vector<std::string>{"a:0", "c:1", "b:2"}));

    // Into a folder: the level left keeps its gap.
    row("F", std::nullopt, true, "F", std::nullopt, 3);
    row("x", "F", false, "x", "https://x/", 4);
    EXPECT_TRUE(store.move("c", "F", 0));
    // x stood at 4 and becomes 1, because the whole destination level is renumbered and not just
    // the row that moved in.
    EXPECT_EQ(level("F"), (std::vector<std::string>{"c:0", "x:1"}));
    // Taking c out leaves the top level at 0, 2, 3. The gap does no harm to the order and closes
    // with the next move into this level.
    EXPECT_EQ(level(std::nullopt), (std::vector<std::string>{"a:0", "b:2", "F:3"}));
    // No index means the end. As the top level is the destination now, its numbers are closed up
    // again: 0, 1, 2, 3.
    EXPECT_TRUE(store.move("c", std::nullopt, std::nullopt));
    EXPECT_EQ(level(std::nullopt), (std::vector<std::string>{"a:0", "b:1", "F:2", "c:3"}));
}

// The chain F, G, H tests loops of length one, two and three. Bookmark b stands at 5 on purpose:
// had a refused move renumbered the top level, b would become 2 and the comparison at the end
// would show it.
TEST_F(BookmarkFixture, MoveRefusesWhatWouldBreakTheTree) {
    row("F", std::nullopt, true, "F", std::nullopt, 0);
    row("G", "F", true, "G", std::nullopt, 0);
    row("H", "G", true, "H", std::nullopt, 0);
    row("a", std::nullopt, false, "a", "https://a/", 1);
    row("b", std::nullopt, false, "b", "https://b/", 5);
    // Taken with plain SQL and ordered by id, so the comparison does not depend on the store's own
    // reading or on the positions being checked.
    auto before = db->query("SELECT id, parent_id, position FROM bookmarks ORDER BY id");

    struct Case {
        const char* what;
        std::string id;
        std::optional<std::string> parent;
    } cases[] = {
        {"into itself", "F", "F"},
        {"into its child", "F", "G"},
        {"into its grandchild", "F", "H"},
        {"into a bookmark", "b", "a"},
        {"into a missing folder", "a", "missing"},
        {"a missing row", "missing", std::nullopt},
        {"a missing row into a folder", "missing", "F"},
    };
    for (const auto& c : cases) EXPECT_FALSE(store.move(c.id, c.parent, 0)) << c.what;
    // Nothing changed, not even the numbering of the destination.
    EXPECT_EQ(db->query("SELECT id, parent_id, position FROM bookmarks ORDER BY id"), before);
}

// move() looks for the moved row among the ancestors of the destination, and that walk has a
// limit. A walk cut short has not shown that the row is absent, so the answer is no, even though X
// is a bookmark and could not close a loop.
TEST_F(BookmarkFixture, MoveRefusesWhenTheChainOfParentsIsTooLongToCheck) {
    // A chain of folders C0 <- C1 <- ... <- C1000.
    db->execute("BEGIN");
    row("C0", std::nullopt, true, "C0");
    // The loop includes the limit itself, so together with C0 there is one folder more than the
    // walk may examine. One transaction around all the inserts spares a commit for each row.
    for (int i = 1; i <= BookmarkStore::kAncestorLimit; ++i)
        row("C" + std::to_string(i), "C" + std::to_string(i - 1), true, "C");
    row("X", std::nullopt, false, "X", "https://x/", 1);
    db->execute("COMMIT");
    // From C999 up to C0 are 1,000 ids: the whole chain is examined.
    EXPECT_TRUE(store.move("X", "C" + std::to_string(BookmarkStore::kAncestorLimit - 1), 0));
    // From C1000 the examination ends before the top: refused.
    EXPECT_FALSE(store.move("X", "C" + std::to_string(BookmarkStore::kAncestorLimit), 0));
    // The refused move left X where the accepted one had put it.
    EXPECT_EQ(parentOf("X"), "C" + std::to_string(BookmarkStore::kAncestorLimit - 1));
}

// Rows on a level are ordered by position, then by creation time: c and d share position 1, and c
// was inserted first. The insertion order differs from the expected one at the top, where F comes
// before a.
TEST_F(BookmarkFixture, TreeReadsEveryLevelInOrder) {
    row("F", std::nullopt, true, "F", std::nullopt, 1);
    row("a", std::nullopt, false, "a", "https://a/", 0);
    row("G", "F", true, "G", std::nullopt, 0);
    row("b", "G", false, "b", "https://b/", 0);
    row("c", "F", false, "c", "https://c/", 1);
    row("d", "F", false, "d", "https://d/", 1);  // same position: creation order
    auto tree = store.tree();
    ASSERT_EQ(tree.size(), 2u);
    EXPECT_EQ(tree[0].bookmark.id, "a");
    EXPECT_EQ(tree[1].bookmark.id, "F");
    ASSERT_EQ(tree[1].children.size(), 3u);
    EXPECT_EQ(tree[1].children[0].bookmark.id, "G");
    EXPECT_EQ(tree[1].children[0].children.at(0).bookmark.id, "b");
    EXPECT_EQ(tree[1].children[1].bookmark.id, "c");
    EXPECT_EQ(tree[1].children[2].bookmark.id, "d");
    // tree() with a parent returns what is below that folder, not the folder itself, so this
    // single entry is b.
    EXPECT_EQ(store.tree("G").size(), 1u);

    // Deleting a folder deletes what is below it.
    db->execute("DELETE FROM bookmarks WHERE id = 'F'");
    // The statement goes around the store, so the database itself has to remove the descendants:
    // G, b, c and d go with F, and just a is left.
    EXPECT_EQ(db->query("SELECT id FROM bookmarks").size(), 1u);
}

// With A inside B and B inside A, following children would go on forever. Below A come B and then
// A once more, listed without children, which is where the walk ends.
TEST_F(BookmarkFixture, TreeStopsAtAFolderThatContainsItself) {
    row("A", std::nullopt, true, "A");
    row("B", "A", true, "B");
    db->execute("UPDATE bookmarks SET parent_id = 'B' WHERE id = 'A'");  // damaged data
    auto tree = store.tree("A");
    ASSERT_EQ(tree.size(), 1u);
    EXPECT_EQ(tree[0].bookmark.id, "B");
    ASSERT_EQ(tree[0].children.size(), 1u);
    EXPECT_TRUE(tree[0].children[0].children.empty());
}

// "a" stands in two rows and comes out once. The row with an empty tags column adds no empty tag
// to the list.
TEST_F(BookmarkFixture, AllTagsAreSortedOnce) {
    row("a", std::nullopt, false, "a", "https://a/", 0, "b,a");
    row("b", std::nullopt, false, "b", "https://b/", 1, "a,c");
    row("c", std::nullopt, false, "c", "https://c/", 2, "");
    EXPECT_EQ(store.allTags(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(BookmarkFixture, ImportAppendsTreesAndCountsBookmarks) {
    row("P", std::nullopt, true, "P");
    for (int i = 0; i < 4; ++i) row("p" + std::to_string(i), "P", false, "p", "https://p/", i);
    // The id, parent and position 42 are placeholders that the import has to replace: ids are made
    // new, parents follow the nesting, and positions follow the order in the list. Title, address,
    // tags and creation time are carried over, the tags normalised.
    auto bookmark = [](const char* title, const char* url, std::vector<std::string> tags = {}) {
        return BookmarkNode{Bookmark{"ignored", "ignored", false, title, url, std::move(tags), 42, at(1000)}, {}};
    };
    BookmarkNode folder{Bookmark{"ignored", std::nullopt, true, "Imported", "https://ignored/", {}, 9, at(2000)},
                        {bookmark("one", "https://one/", {" A "}), bookmark("two", "https://two/"),
                         BookmarkNode{Bookmark{"x", std::nullopt, true, "Empty", std::nullopt, {}, 0, at(3000)}, {}}}};
    // The result counts bookmarks and not folders: "one" and "two" give 2, though four rows are
    // inserted.
    EXPECT_EQ(store.importNodes({folder}, "P"), 2);

    auto imported = store.tree("P");
    ASSERT_EQ(imported.size(), 5u);
    const auto& f = imported[4];
    // P holds p0 to p3 at positions 0 to 3, so the imported folder is appended at 4 and the 9 in
    // its node has no effect.
    EXPECT_EQ(f.bookmark.position, 4);
    EXPECT_EQ(f.bookmark.title, "Imported");
    EXPECT_FALSE(f.bookmark.url);  // folders keep no address
    EXPECT_EQ(f.bookmark.createdAt, at(2000));
    EXPECT_TRUE(Uuid::parse(f.bookmark.id));
    ASSERT_EQ(f.children.size(), 3u);
    // The new id cannot be known beforehand, so it is taken from the result itself; the parent has
    // to be the new id of the imported folder. " A " is stored as "a".
    EXPECT_EQ(f.children[0].bookmark, (Bookmark{f.children[0].bookmark.id, f.bookmark.id, false, "one", "https://one/",
                                                {"a"}, 0, at(1000)}));
    EXPECT_EQ(f.children[1].bookmark.position, 1);
    EXPECT_EQ(f.children[2].bookmark.position, 2);
    EXPECT_TRUE(f.children[2].bookmark.isFolder);

    // What cannot be inserted is skipped with everything below it.
    EXPECT_EQ(store.importNodes({folder}, "missing"), 0);
}

TEST_F(BookmarkFixture, DeepTreesImportReadBackAndExport) {
    // A chain of folders far deeper than the stack could follow one frame per level.
    constexpr int kLevels = 30'000;
    auto folder = [](int i) {
        return Bookmark{"", std::nullopt, true, "F" + std::to_string(i), std::nullopt, {}, 0, at(1)};
    };
    // The chain is built from the bottom up, starting with the innermost folder and its bookmark,
    // so that each step just wraps what exists.
    BookmarkNode chain{folder(kLevels), {BookmarkNode{Bookmark{"", std::nullopt, false, "deepest", "https://d/", {}, 0,
                                                               at(2)}}}};
    // Both moves are needed: copying the chain at each level would copy all the levels below it
    // again and make the work grow with the square of the depth.
    for (int i = kLevels - 1; i >= 1; --i) {
        BookmarkNode parent{folder(i)};
        parent.children.push_back(std::move(chain));
        chain = std::move(parent);
    }
    std::vector<BookmarkNode> nodes;
    // An initialiser list would copy the chain, so the vector is filled by a move.
    nodes.push_back(std::move(chain));
    EXPECT_EQ(store.importNodes(nodes, std::nullopt), 1);
    // Frees the source tree before the read-back. This puts the destruction of a tree this deep
    // under test too, for a destructor taking a stack frame per level would overflow here.
    nodes.clear();

    auto tree = store.tree();
    ASSERT_EQ(tree.size(), 1u);
    const BookmarkNode* node = &tree[0];
    // Follows the chain with a pointer, not by recursion, for the same reason. The checks are
    // ASSERTs because the next step takes children[0], which must exist.
    for (int i = 1; i <= kLevels; ++i) {
        ASSERT_EQ(node->bookmark.title, "F" + std::to_string(i));
        ASSERT_EQ(node->children.size(), 1u);
        node = &node->children[0];
    }
    EXPECT_EQ(node->bookmark.url, "https://d/");

    // The export keeps the first levels and puts the bookmark into the deepest folder it writes.
    auto read = parseBookmarksHTML(bookmarksHTMLDocument(tree));
    ASSERT_EQ(read.size(), 1u);
    node = &read[0];
    // read[0] is already level 1, so one step fewer than the limit reaches the deepest folder
    // written.
    for (int i = 1; i < kBookmarkFolderDepthLimit; ++i) {
        ASSERT_EQ(node->children.size(), 1u);
        node = &node->children[0];
    }
    EXPECT_EQ(node->bookmark.title, "F" + std::to_string(kBookmarkFolderDepthLimit));
    ASSERT_EQ(node->children.size(), 1u);
    // The folders below the limit are missing from the export, but their bookmark is not lost: it
    // sits directly in the last folder kept.
    EXPECT_EQ(node->children[0].bookmark.title, "deepest");
}

// Here the limit acts on the reading side: the parser is given more levels than it keeps. The
// folders past the limit disappear, and the bookmark at the bottom ends up in the deepest folder
// that remains.
TEST_F(BookmarkFixture, AFileOfDeeplyNestedFoldersImportsUpToTheDepthLimit) {
    // About 1.6 MB: folders nested 100,000 deep with one bookmark at the bottom.
    constexpr int kLevels = 100'000;
    std::string html;
    for (int i = 0; i < kLevels; ++i) html += "<DT><H3>F</H3><DL><p>";
    html += "<DT><A HREF=\"https://bottom/\">Bottom</A>";
    for (int i = 0; i < kLevels; ++i) html += "</DL><p>";

    EXPECT_EQ(store.importNodes(parseBookmarksHTML(html), std::nullopt), 1);
    auto tree = store.tree();
    int depth = 0;
    const std::vector<BookmarkNode>* level = &tree;
    // Goes down while a level holds a single folder and counts the folders passed. It stops at the
    // bookmark, at an empty level or at a level that branches; the checks after the loop tell
    // these apart.
    while (level->size() == 1 && level->front().bookmark.isFolder) {
        ++depth;
        level = &level->front().children;
    }
    EXPECT_EQ(depth, kBookmarkFolderDepthLimit);
    ASSERT_EQ(level->size(), 1u);
    EXPECT_EQ(level->front().bookmark.url, "https://bottom/");
}

namespace {

// The statements a search stands for, run by SQLite.
std::vector<Bookmark> searchByStatement(BookmarkStore& store, const std::string& text, int64_t limit) {
    // The query is folded by the program's own functions and the columns below by lower() in SQL.
    // search() has to agree with both together, also for letters such as É.
    const std::string q = quarn::text::toLower(quarn::text::trimSpaces(text));
    // SQLite reads a negative LIMIT as no limit, and so the tests can pass -1 to get every row.
    if (q.empty()) return store.fetch("SELECT * FROM bookmarks WHERE is_folder = 0 ORDER BY created_at DESC LIMIT ?", {limit});
    if (q.front() == '#') {
        std::vector<Bookmark> tagged;
        // No LIMIT in this statement: it would cut the rows before the tag is tested, and tagged
        // bookmarks further down would be missed. The limit is applied to the rows that passed.
        for (auto& b : store.fetch("SELECT * FROM bookmarks WHERE is_folder = 0 ORDER BY created_at DESC")) {
            // Tested before a row is added, so a limit of 0 yields nothing. A negative limit skips
            // the test, which matches LIMIT in the other branches.
            if (limit >= 0 && static_cast<int64_t>(tagged.size()) >= limit) break;
            if (std::find(b.tags.begin(), b.tags.end(), q.substr(1)) != b.tags.end()) tagged.push_back(std::move(b));
        }
        return tagged;
    }
    // Escaping comes first and the outer percent signs after it, so just those two act as
    // wildcards. "100%" thus looks for a literal percent sign.
    const std::string pattern = "%" + escapeLikePattern(q) + "%";
    // A null address makes its own comparison null, but the OR still succeeds when the title or
    // the tags match, so a bookmark without an address can be found.
    return store.fetch("SELECT * FROM bookmarks WHERE is_folder = 0 AND\n"
                       "(lower(title) LIKE ? ESCAPE '\\' OR lower(url) LIKE ? ESCAPE '\\' OR tags LIKE ? ESCAPE '\\')\n"
                       "ORDER BY created_at DESC LIMIT ?",
                       {pattern, pattern, pattern, limit});
}

}  // namespace

// The statements sort by creation time and name no second key, so rows with equal times come in
// the order SQLite happens to give. The store has to reproduce that order as well: Z9 and A1 share
// a time and are inserted against the order of their ids.
TEST_F(BookmarkFixture, SearchGivesExactlyTheRowsOfItsStatements) {
    // Equal times (as an import makes), letters beyond ASCII, a null address, folders.
    const struct {
        const char* id;
        bool folder;
        const char* title;
        std::optional<std::string> url;
        double createdAt;
        const char* tags;
    } rows[] = {
        {"Z9", false, "Été à Paris", "https://paris.example/ÉTÉ", 1'600'000'005, "voyage,été"},
        {"A1", false, "ÉCOLE du Louvre", "https://louvre.example/", 1'600'000'005, "museum"},
        {"M5", true, "Travel", std::nullopt, 1'600'000'005, ""},
        {"B2", false, "Travel notes", std::nullopt, 1'600'000'004, "travel"},
        {"C3", false, "Pasta 100% durum", "https://food.example/a_b\\c", 1'600'000'004, "food,travel"},
        {"D4", false, "STRASSE und Straße", "https://strasse.example/", 1'600'000'001, ""},
        {"E5", false, "", "https://empty.example/", 1'600'000'009, "x y"},
    };
    // Inserted directly because row() gives each row a time of its own, and equal times are the
    // point here.
    for (const auto& r : rows)
        db->execute("INSERT INTO bookmarks(id, parent_id, is_folder, title, url, position, created_at, tags) "
                    "VALUES(?,?,?,?,?,?,?,?)",
                    {r.id, SQLValue(), r.folder ? 1 : 0, r.title, SQLValue::optionalText(r.url), 0, r.createdAt, r.tags});

    // Besides ordinary words there are LIKE's special characters, accented letters in both cases,
    // "strasse" beside "ß", tags with a blank or an accent, and "qqq", which matches nothing.
    const char* texts[] = {"",      "a",      "A",     "é",    "É",      "été",  "ÉTÉ",    "école", "e",
                           "paris", "PARIS",  "%",     "_",    "\\",     "a_b",  "100%",   "ß",     "strasse",
                           "x y",   "#travel", "#été", "#x y", "#",      "  travel ", "travel notes", "example/",
                           "qqq"};
    for (const char* text : texts) {
        // -1 stands for no limit, and 10 is more than the six bookmarks in the table. The small
        // values cut inside groups of equal times, where a wrong order would show.
        for (int64_t limit : {-1, 0, 1, 2, 10}) {
            EXPECT_EQ(store.search(text, limit), searchByStatement(store, text, limit))
                << "\"" << text << "\" limit " << limit;
        }
    }
}

// Uses a database file in place of the fixture's database, because a second connection has to open
// the same data. The store is searched after every change, so an answer left over from before a
// change would be caught.
TEST(BookmarkSearch, FollowsEveryChangeToTheTableWhoeverMakesIt) {
    quarn::test::ScratchFolder folder{"quarn-bookmarks"};
    auto db = openProfileDatabase(folder / "profile.sqlite");
    BookmarkStore store{db};
    // Takes the connection as an argument so that the same insert can come from the store's
    // connection or from another. Parent, position and tags are left to the table's defaults.
    auto insert = [](SQLiteDatabase& connection, const std::string& id, const std::string& title, double time) {
        connection.execute("INSERT INTO bookmarks(id, is_folder, title, url, created_at) VALUES(?,0,?,?,?)",
                           {id, title, "https://" + id + ".example/", time});
    };
    auto found = [&](const std::string& text) {
        std::vector<std::string> out;
        for (const auto& b : store.search(text, 10)) out.push_back(b.id);
        return out;
    };
    using List = std::vector<std::string>;

    insert(*db, "one", "Garden tools", 1);
    EXPECT_EQ(found("garden"), List{"one"});
    // Statements of others on the same connection.
    insert(*db, "two", "Garden party", 2);
    EXPECT_EQ(found("garden"), (List{"two", "one"}));
    db->execute("UPDATE bookmarks SET title = 'Kitchen tools' WHERE id = 'one'");
    EXPECT_EQ(found("garden"), List{"two"});
    EXPECT_EQ(found("kitchen"), List{"one"});
    db->execute("DELETE FROM bookmarks WHERE id = 'two'");
    EXPECT_TRUE(found("garden").empty());

    // Another connection to the same file.
    {
        auto other = openProfileDatabase(folder / "profile.sqlite");
        insert(*other, "three", "Garden centre", 3);
    }
    // The insert came through a connection that has been let go by now, and nothing told this
    // store about it. The search has to notice the other's commit by itself.
    EXPECT_EQ(found("garden"), List{"three"});

    // Inside a transaction the search sees its rows; after a rollback they are gone.
    db->execute("BEGIN");
    insert(*db, "four", "Garden gnome", 4);
    EXPECT_EQ(found("garden"), (List{"four", "three"}));
    db->execute("ROLLBACK");
    // The search inside the transaction had already taken in "four", so it has to be dropped again
    // when the transaction is undone.
    EXPECT_EQ(found("garden"), List{"three"});
    EXPECT_EQ(found("#"), List{});
    EXPECT_EQ(found(""), (List{"three", "one"}));

    // A new time moves a row; a row made a folder leaves the results.
    db->execute("UPDATE bookmarks SET created_at = 9 WHERE id = 'one'");
    EXPECT_EQ(found(""), (List{"one", "three"}));
    db->execute("UPDATE bookmarks SET is_folder = 1 WHERE id = 'three'");
    EXPECT_EQ(found(""), List{"one"});

    // Many changes at once, as an import makes them.
    db->execute("BEGIN");
    // The times take seven values, 100 to 106, so every value is shared by more than eighty rows.
    for (int i = 0; i < 600; ++i) insert(*db, "bulk" + std::to_string(i), "Bulk", 100 + i % 7);
    db->execute("COMMIT");
    EXPECT_EQ(store.search("bulk", -1).size(), 600u);
    // The five newest all come from the rows at time 106, so the cut falls inside one group of
    // equal times, and the order within the group decides which rows are returned.
    EXPECT_EQ(store.search("bulk", 5), searchByStatement(store, "bulk", 5));
}

// The start page's first bookmarks: the rows of the tree-order statement that are
// no folders and have an address, cut, with ties on parent, position and creation
// time in table order.
TEST_F(BookmarkFixture, FirstBookmarksFollowTheTreeOrderStatement) {
    row("f1", std::nullopt, true, "Folder", std::nullopt, 0);
    row("top2", std::nullopt, false, "Top 2", "https://t2/", 2);
    row("top1", std::nullopt, false, "Top 1", "https://t1/", 1);
    row("noaddress", std::nullopt, false, "No address", std::nullopt, 0);
    row("in-f1-b", "f1", false, "B", "https://b/", 0);
    row("in-f1-a", "f1", false, "A", "https://a/", 0);
    // With parent, position and time all equal, table order decides: in-f1-b was inserted first
    // and comes first, though sorting by id would put it second.
    db->execute("UPDATE bookmarks SET created_at = 5 WHERE id IN ('in-f1-a', 'in-f1-b')");  // a full tie
    row("a0", std::nullopt, true, "Another folder", std::nullopt, 3);
    row("in-e", "a0", false, "E", "https://e/", 9);
    // The limit counts the rows kept and not the rows read, so folders and bookmarks without an
    // address do not use up places.
    auto byStatement = [&](size_t limit) {
        std::vector<Bookmark> kept;
        for (auto& b : store.fetch(BookmarkStore::kTreeOrder))
            if (!b.isFolder && b.url && kept.size() < limit) kept.push_back(b);
        return kept;
    };
    for (size_t limit : {0u, 1u, 3u, 8u}) EXPECT_EQ(store.firstBookmarks(limit), byStatement(limit)) << limit;
    // The order goes by parent and is no walk down the tree: first the top level, whose parent is
    // null, then the children of "a0", then those of "f1", although folder f1 stands before a0 at
    // the top. Five rows qualify, so the limit of 8 cuts nothing.
    EXPECT_EQ(ids(store.firstBookmarks(8)), (std::vector<std::string>{"top1", "top2", "in-e", "in-f1-b", "in-f1-a"}));
}

// What the mirror answers for tree(), walkTree() and allTags() against a second
// store on the same connection, which has no mirror and reads the table.
TEST_F(BookmarkFixture, TreeAndTagsReadFromMemoryEqualTheTable) {
    // Made after the fixture's store, which already holds the mirror of this connection.
    BookmarkStore table{db, [this] { return clock; }};
    // Lists the nodes parent first, each with its depth. That is enough to rebuild the tree, so
    // two flat lists are equal exactly when the trees are.
    auto flat = [](const std::vector<BookmarkNode>& nodes) {
        std::vector<std::pair<int, Bookmark>> out;
        // A std::function, since a lambda held in an auto variable cannot name itself to recurse.
        std::function<void(const std::vector<BookmarkNode>&, int)> walk = [&](const auto& level, int depth) {
            for (const auto& node : level) {
                out.emplace_back(depth, node.bookmark);
                walk(node.children, depth + 1);
            }
        };
        walk(nodes, 0);
        return out;
    };
    // walkTree() against tree(): each row with its depth and its children's ids,
    // nothing below a folder in `closed`.
    struct Walked {
        int depth;
        Bookmark bookmark;
        std::vector<std::string> children;
        bool operator==(const Walked&) const = default;
    };
    auto fromTree = [](const std::vector<BookmarkNode>& nodes, const std::set<std::string>& closed) {
        std::vector<Walked> out;
        std::function<void(const std::vector<BookmarkNode>&, int)> walk = [&](const auto& level, int depth) {
            for (const auto& node : level) {
                Walked row{depth, node.bookmark, {}};
                // Recorded before the closed test below: a closed folder still reports its
                // children's ids, but the children get no rows of their own.
                for (const auto& child : node.children) row.children.push_back(child.bookmark.id);
                out.push_back(std::move(row));
                if (!closed.contains(node.bookmark.id)) walk(node.children, depth + 1);
            }
        };
        walk(nodes, 0);
        return out;
    };
    auto walked = [](BookmarkStore& from, const std::set<std::string>& closed) {
        std::vector<Walked> out;
        size_t most = 0;
        // The first callback gets each row and answers whether to go on below it; the second is
        // told a number of rows.
        from.walkTree(
            [&](const SharedBookmark& b, int depth, std::span<const SharedBookmark> children) {
                Walked row{depth, *b, {}};
                for (const SharedBookmark& child : children) row.children.push_back(child->id);
                out.push_back(std::move(row));
                return !closed.contains(b->id);
            },
            [&](size_t rows) { most = rows; });
        // The number has to cover the rows visited. It may be larger, as closed folders leave out
        // rows that it can include.
        EXPECT_GE(most, out.size());
        return out;
    };
    auto expectSame = [&](const std::string& when) {
        // Nothing closed, then an inner folder, then the inner one together with the folder around
        // it; in the last case G is not reached at all.
        for (const std::set<std::string>& closed : {std::set<std::string>{}, std::set<std::string>{"G"},
                                                    std::set<std::string>{"F", "G"}}) {
            const auto expected = fromTree(table.tree(), closed);
            EXPECT_EQ(walked(store, closed), expected) << when << " with " << closed.size() << " closed";
            EXPECT_EQ(walked(table, closed), expected) << when << " with " << closed.size() << " closed, table";
        }
        // A lies in the cycle built below and cannot be reached from the top, so it has to be
        // asked for by name.
        for (const std::optional<std::string>& parent :
             {std::optional<std::string>(), std::optional<std::string>("F"), std::optional<std::string>("A")})
            EXPECT_EQ(flat(store.tree(parent)), flat(table.tree(parent))) << when << " under " << parent.value_or("top");
        EXPECT_EQ(store.allTags(), table.allTags()) << when;
    };
    // Full ties inserted against id order, nested folders, tags on a folder.
    row("F", std::nullopt, true, "F", std::nullopt, 1, "folder-tag");
    row("z", "F", false, "z", "https://z/", 0, "b,a");
    row("y", "F", false, "y", "https://y/", 0);
    row("x", "F", false, "x", "https://x/", 0, "c");
    // z, y and x now tie on position and time, and table order puts them in the reverse of their
    // id order. A mirror that sorted ties by id would fail here.
    db->execute("UPDATE bookmarks SET created_at = 7 WHERE id IN ('x', 'y', 'z')");
    row("G", "F", true, "G", std::nullopt, 0);
    row("g1", "G", false, "g1", "https://g1/", 2);
    row("g0", "G", false, "g0", "https://g0/", 1);
    row("top", std::nullopt, false, "top", std::nullopt, 1);
    // A cycle of folders away from the top.
    row("A", std::nullopt, true, "A");
    row("B", "A", true, "B");
    row("C", "B", false, "C", "https://c/");
    db->execute("UPDATE bookmarks SET parent_id = 'B' WHERE id = 'A'");
    // Below A come B and, inside B, A again and C: three rows. An ASSERT, so that the comparisons
    // do not run on data that failed to form the cycle.
    ASSERT_EQ(flat(store.tree("A")).size(), 3u);
    expectSame("as inserted");

    // After edits the mirror follows by trigger.
    db->execute("UPDATE bookmarks SET position = 0 WHERE id = 'g1'");
    db->execute("UPDATE bookmarks SET created_at = 7 WHERE id = 'g0'");
    // Gives G the same position and time as z, y and x, so it joins their tie and its place among
    // them depends on table order too.
    db->execute("UPDATE bookmarks SET position = 0, created_at = 7 WHERE id = 'G'");
    db->execute("DELETE FROM bookmarks WHERE id = 'y'");
    // The lambda is called on the spot: it fetches the row, replaces the tags and hands the result
    // to update(), so this edit goes through the store while the others are plain SQL.
    store.update([&] {
        auto edited = store.fetch("SELECT * FROM bookmarks WHERE id = 'x'").at(0);
        edited.tags = {"new"};
        return edited;
    }());
    expectSame("after edits");

    // Real positions order among whole ones; a position of another kind orders
    // as only the table knows.
    db->execute("UPDATE bookmarks SET position = 0.5 WHERE id = 'z'");
    expectSame("with a real position");
    // SQLite sorts text after all numbers, so g0 follows g1 from here on, whatever number its
    // position is decoded to.
    db->execute("UPDATE bookmarks SET position = 'first' WHERE id = 'g0'");
    expectSame("with kinds mixed");
}

namespace {

// A collection several read chunks long in a profile file: 30 folders of
// bookmarks, every third tagged, equal creation times here and there.
std::shared_ptr<SQLiteDatabase> largeCollection(const std::filesystem::path& file, int bookmarks) {
    // Bookmark 33, as an example: folder f3, position 1, time 2011, tagged "tag3". Division by 3
    // gives three neighbours the same time, and division by 30 numbers each folder's bookmarks 0,
    // 1, 2 without gaps.
    auto db = openProfileDatabase(file);
    db->execute("BEGIN");
    for (int f = 0; f < 30; ++f)
        db->execute("INSERT INTO bookmarks(id, is_folder, title, position, created_at) VALUES(?, 1, ?, ?, ?)",
                    {"f" + std::to_string(f), "Folder " + std::to_string(f), f, 1000.0 + f});
    for (int b = 0; b < bookmarks; ++b)
        db->execute("INSERT INTO bookmarks(id, parent_id, is_folder, title, url, position, created_at, tags) "
                    "VALUES(?, ?, 0, ?, ?, ?, ?, ?)",
                    {"b" + std::to_string(b), "f" + std::to_string(b % 30), "Page " + std::to_string(b),
                     "https://site" + std::to_string(b % 97) + ".example/" + std::to_string(b), b / 30,
                     2000.0 + b / 3, b % 3 == 0 ? "tag" + std::to_string(b % 5) : std::string()});
    db->execute("COMMIT");
    return db;
}

// What the store answers equals what a store without a mirror reads from the table.
void expectAnswersOfTheTable(BookmarkStore& store, BookmarkStore& table, const std::string& when) {
    // No depth is needed here, as each bookmark carries its parent's id and a row under the wrong
    // folder would show.
    auto flat = [](const std::vector<BookmarkNode>& nodes) {
        std::vector<Bookmark> out;
        std::function<void(const std::vector<BookmarkNode>&)> walk = [&](const auto& level) {
            for (const auto& node : level) {
                out.push_back(node.bookmark);
                walk(node.children);
            }
        };
        walk(nodes);
        return out;
    };
    EXPECT_EQ(flat(store.tree()), flat(table.tree())) << when;
    EXPECT_EQ(store.allTags(), table.allTags()) << when;
    // "edited" and "late" match just what the loading tests write later; on the untouched
    // collection both sides have to agree on an empty list.
    for (const char* query : {"", "page 1", "#tag1", "site3", "edited", "late"})
        EXPECT_EQ(store.search(query, 50), table.search(query, 50)) << when << " " << query;
    EXPECT_EQ(store.firstBookmarks(40), table.firstBookmarks(40)) << when;
}

}  // namespace

// With the 30 folders the table holds one row less than a chunk, so the first read takes in
// everything and no loading is left over.
TEST(BookmarkStoreLoading, ASmallCollectionIsReadWhenTheStoreIsMade) {
    quarn::test::ScratchFolder folder{"quarn-bookmarks"};
    auto db = largeCollection(folder / "profile.sqlite", static_cast<int>(BookmarkMirror::kChunkRows) - 31);
    BookmarkStore store{db};
    EXPECT_FALSE(store.isMirrorLoading());
    EXPECT_TRUE(store.treeVersion());  // answered from memory
}

// The rows past the first chunk are read on the loader's thread, which holds the
// connection a chunk at a time. Meanwhile the table answers; rows written while
// the read goes on, before or after their chunk, are what the mirror ends with.
TEST(BookmarkStoreLoading, ALargeCollectionIsReadInTheBackgroundAndKeepsEditsMadeMeanwhile) {
    quarn::test::ScratchFolder folder{"quarn-bookmarks"};
    // Four full chunks of bookmarks and some more, so several chunks are left for the background
    // and the last one is not full.
    const int count = static_cast<int>(BookmarkMirror::kChunkRows) * 4 + 17;
    auto db = largeCollection(folder / "profile.sqlite", count);
    // Both are optional so that they can be created later, while the connection is already held.
    std::optional<BookmarkStore> store;
    std::optional<BookmarkStore> table;  // a second store on the connection has no mirror
    auto bookmark = [&](const std::string& id) { return store->fetch("SELECT * FROM bookmarks WHERE id = ?", {id}).at(0); };
    {
        // Holding the connection keeps the loader from reading past the first chunk.
        std::lock_guard hold(db->lock());
        // The order counts: the first store on the connection gets the mirror and the second reads
        // the table, which makes it the reference.
        store.emplace(db);
        table.emplace(db);
        ASSERT_TRUE(store->isMirrorLoading());
        store->loadMirror();
        EXPECT_TRUE(store->isMirrorLoading());
        EXPECT_FALSE(store->treeVersion());  // the table answers
        expectAnswersOfTheTable(*store, *table, "while the read waits");
        ASSERT_TRUE(store->isMirrorLoading());

        // Rows of the chunk read already and of chunks still to read.
        for (const std::string& id : {std::string("f2"), std::string("b1"), std::string("b40"),
                                      std::string("b1500"), "b" + std::to_string(count - 1)}) {
            // Each edit starts from the row as stored, so title and tags change while the address
            // stays the same.
            auto edited = bookmark(id);
            edited.title = "Edited " + edited.title;
            edited.tags = {"edited"};
            store->update(edited);
        }
        db->execute("DELETE FROM bookmarks WHERE id IN ('b7', 'b1800')");
        db->execute("INSERT INTO bookmarks(id, parent_id, is_folder, title, url, position, created_at, tags) "
                    "VALUES('late', 'f3', 0, 'Late', 'https://late.example/', 0, 1500, 'late')");
        // A move renumbers its destination, so these two calls change many rows at once: all of
        // f4's bookmarks and the whole top level.
        ASSERT_TRUE(store->move("b3", "f4", 0));
        ASSERT_TRUE(store->move("b1200", std::nullopt, 0));
        // Confirms that all the changes above fell into the loading time; otherwise the test would
        // prove nothing about it.
        ASSERT_TRUE(store->isMirrorLoading());
    }
    // Writes racing the loader.
    for (int i = 0; i < 40; ++i) {
        // The factors 53 and 101 scatter the writes over the collection, so they touch different
        // chunks. In the first round both give b0, which is why the update comes before the
        // deletion: bookmark() throws when the row is gone.
        auto edited = bookmark("b" + std::to_string(i * 53 % count));
        edited.title = "Raced " + std::to_string(i);
        store->update(edited);
        if (i % 8 == 0) db->execute("DELETE FROM bookmarks WHERE id = ?", {"b" + std::to_string(i * 101 % count)});
    }
    // Comparing earlier could let the table answer for both stores. The check of treeVersion()
    // that follows makes sure the mirror is what gets compared.
    store->waitUntilMirrorLoaded();
    EXPECT_FALSE(store->isMirrorLoading());
    ASSERT_TRUE(store->treeVersion());  // the mirror answers now
    expectAnswersOfTheTable(*store, *table, "after the read");
    EXPECT_EQ(bookmark("b1500").title, "Edited Page 1500");
    // The line before reads the edit from the table, and this one finds it by searching the
    // mirror: the early edit survived the later reading of its chunk.
    EXPECT_EQ(store->search("edited page 1500", 5).size(), 1u);
}

// A commit of another connection while the read goes on names no rows: the rows
// read before it are read again.
TEST(BookmarkStoreLoading, AnotherConnectionsCommitDuringTheReadIsNotMissed) {
    quarn::test::ScratchFolder folder{"quarn-bookmarks"};
    const int count = static_cast<int>(BookmarkMirror::kChunkRows) * 3;
    auto db = largeCollection(folder / "profile.sqlite", count);
    std::optional<BookmarkStore> store;
    {
        // The lock belongs to this one connection. It stops the loader, while the other connection
        // below can still write and commit to the same file.
        std::lock_guard hold(db->lock());
        store.emplace(db);
        store->loadMirror();
        auto other = openProfileDatabase(folder / "profile.sqlite");
        // The changed ids lie far apart, so the commit touches rows near the start of the
        // collection as well as rows much further on.
        other->execute("UPDATE bookmarks SET title = 'Elsewhere' WHERE id IN ('b2', 'b1300')");
        other->execute("DELETE FROM bookmarks WHERE id = 'b5'");
    }
    store->waitUntilMirrorLoaded();
    ASSERT_TRUE(store->treeVersion());
    BookmarkStore table{db};
    expectAnswersOfTheTable(*store, table, "after another connection's commit");
    std::vector<std::string> found;
    for (const auto& b : store->search("elsewhere", 10)) found.push_back(b.id);
    // Newest first: b1300 has the time 2433 and b2 the time 2000.
    EXPECT_EQ(found, (std::vector<std::string>{"b1300", "b2"}));
}
