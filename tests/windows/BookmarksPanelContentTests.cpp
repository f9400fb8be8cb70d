/*
 * Checks how the bookmarks panel turns the store's tree or a search into a flat list of rows, and
 * how its actions change store, tabs and window state. load() builds the rows from a query and a
 * set of collapsed folder ids. applyEdits() then either patches those rows in place and lists the
 * changed indices, or returns false, after which the caller must load again. Rows share immutable
 * bookmarks and carry a key for identity and a content value that tells when to rebuild. Test rows
 * are mostly inserted with SQL, so that ids, order and parents are known.
 */
#include "windows/presenters/BookmarksPanelContent.hpp"

#include "app/ProfileDatabase.hpp"
#include "library/BookmarkStore.hpp"
#include "support/windows/CommandWindowFixture.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace quarn;
using namespace quarn::test;

namespace {

class BookmarksPanelTest : public CommandTest {
protected:
    BookmarkStore& store() { return *context->bookmarks; }
    // Inserts a row directly; created_at grows with every row.
    void row(const std::string& id, std::optional<std::string> parent, bool folder, const std::string& title,
             std::optional<std::string> address = std::nullopt, const std::string& tags = "") {
        // A braced list is evaluated from left to right, so the counter rises once and the
        // creation time uses the new value: the first row gets position 1 and time 1600000001.
        // Positions count across the whole table, which still puts siblings in the order of
        // insertion.
        store().db()->execute(
            "INSERT INTO bookmarks(id, parent_id, is_folder, title, url, position, created_at, tags) "
            "VALUES(?,?,?,?,?,?,?,?)",
            {id, SQLValue::optionalText(parent), folder ? 1 : 0, title, SQLValue::optionalText(address), ++rows,
             1'600'000'000.0 + static_cast<double>(rows), tags});
    }
    // "id@depth" per row, "tags" for the strip.
    static std::vector<std::string> shape(const BookmarksPanelContent& content) {
        // The kind is tested first so that the strip is named without looking at its bookmark.
        std::vector<std::string> out;
        for (const auto& r : content.rows)
            out.push_back(r.kind == BookmarksPanelContent::Row::Kind::tags
                              ? "tags"
                              : r.bookmark->id + "@" + std::to_string(r.depth));
        return out;
    }
    // Reads the bookmark of each row without testing its kind, so a strip has to carry one as
    // well.
    static std::vector<std::string> ids(const BookmarksPanelContent& content) {
        std::vector<std::string> out;
        for (const auto& r : content.rows) out.push_back(r.bookmark->id);
        return out;
    }
    // A tree four levels deep with tags on two bookmarks.
    void fillTree() {
        // Parents go in before their children because the database enforces the link to the
        // parent. One bookmark has an empty title, to test what is shown in its place.
        row("F", std::nullopt, true, "Folder");
        row("G", "F", true, "Inner");
        row("H", "G", true, "Innermost");
        row("h1", "H", false, "Deep", "https://deep.example/");
        row("g1", "G", false, "Work page", "https://work.example/", "work,docs");
        row("f1", "F", false, "Recipes", "https://food.example/", "food");
        row("r1", std::nullopt, false, "", "https://root.example/");
    }
    int rows = 0;
};

TEST_F(BookmarksPanelTest, TheTreeIsFlattenedDepthFirstAfterTheTagStrip) {
    fillTree();
    auto content = BookmarksPanelContent::load(store(), "");
    EXPECT_EQ(content.state, BookmarksPanelContent::State::tree);
    // A folder's subtree is finished before its next sibling: after h1 at depth 3 the list returns
    // to G's second child g1 at depth 2, then to F's second child f1 at depth 1.
    EXPECT_EQ(shape(content),
              (std::vector<std::string>{"tags", "F@0", "G@1", "H@2", "h1@3", "g1@2", "f1@1", "r1@0"}));
    // The strip merges the tags of all bookmarks in alphabetical order, while a row's own tag line
    // keeps the stored order.
    EXPECT_EQ(content.rows[0].tags, (std::vector<std::string>{"docs", "food", "work"}));
    EXPECT_EQ(content.rows[5].tagLine(), "#work #docs");
    // An empty title shows the address.
    EXPECT_EQ(content.rows[7].displayTitle(), "https://root.example/");

    // A collapsed folder keeps its row and hides everything below it.
    content = BookmarksPanelContent::load(store(), "", {"G"});
    // Collapsing G removes H, h1 and g1. Its sibling f1 stays, and depths do not change.
    EXPECT_EQ(shape(content), (std::vector<std::string>{"tags", "F@0", "G@1", "f1@1", "r1@0"}));
    EXPECT_FALSE(content.rows[2].expanded);
}

// Rows point at the store's own bookmarks rather than copies, and an edit makes
// a new bookmark: rows read before it keep showing what they were made with.
TEST_F(BookmarksPanelTest, RowsShareTheStoresBookmarksAndAnEditLeavesOldRowsAlone) {
    fillTree();
    const auto before = BookmarksPanelContent::load(store(), "");
    const auto again = BookmarksPanelContent::load(store(), "");
    ASSERT_EQ(ids(before), ids(again));
    // Starts at 1 because row 0 is the tag strip. Comparing pointers shows that both loads handed
    // out the same objects, not equal copies.
    for (size_t i = 1; i < before.rows.size(); ++i)
        EXPECT_EQ(before.rows[i].bookmark.get(), again.rows[i].bookmark.get()) << i;
    // F's children, G and f1, are the rows' own bookmarks too.
    ASSERT_EQ(before.rows[1].children.size(), 2u);
    EXPECT_EQ(before.rows[1].children[1].bookmark.get(), before.rows[6].bookmark.get());

    // The shared bookmark is const, so an edit starts from a copy and goes back through the store,
    // which then holds a new object for f1.
    auto edited = *before.rows[6].bookmark;
    edited.title = "Soups";
    store().update(edited);
    const auto after = BookmarksPanelContent::load(store(), "");
    EXPECT_EQ(before.rows[6].bookmark->title, "Recipes");
    // The folder's child list keeps its old object as well, so an old row never mixes old and new
    // content.
    EXPECT_EQ(before.rows[1].children[1].bookmark->title, "Recipes");
    EXPECT_EQ(after.rows[6].bookmark->title, "Soups");
    EXPECT_EQ(after.rows[1].children[1].bookmark->title, "Soups");
    EXPECT_NE(before.rows[6].keyed(), after.rows[6].keyed());
    // G was not edited and keeps its object, so an update replaces only the bookmark it concerns.
    EXPECT_EQ(before.rows[2].bookmark.get(), after.rows[2].bookmark.get());
}

// A row is made again only when its keyed content changes, so everything the
// row shows or acts on has to change it, while its key stays.
TEST(BookmarksPanelRows, KeyedContentFollowsEverythingARowShows) {
    using Row = BookmarksPanelContent::Row;
    // A missing address makes the bookmark a folder.
    auto made = [](std::string id, std::string title, std::optional<std::string> url) {
        Bookmark b;
        b.id = std::move(id);
        b.title = std::move(title);
        b.url = std::move(url);
        b.isFolder = !b.url;
        return b;
    };
    // A row's bookmark is shared and never changed: a change is a new one.
    auto change = [](Row& r, const std::function<void(Bookmark&)>& apply) {
        Bookmark changed = *r.bookmark;
        apply(changed);
        r.bookmark = std::make_shared<const Bookmark>(std::move(changed));
    };
    Row bookmark;
    // Parent, tag and address are all set so that the cases below have something to change or take
    // away.
    Bookmark b1 = made("b1", "Title", "https://a.example/");
    b1.parentID = "f1";
    b1.tags = {"x"};
    bookmark.bookmark = std::make_shared<const Bookmark>(b1);
    bookmark.depth = 1;
    Row folder;
    folder.kind = Row::Kind::folder;
    folder.bookmark = std::make_shared<const Bookmark>(made("f1", "Folder", std::nullopt));
    folder.children = {bookmark.bookmark};
    Row strip;
    strip.kind = Row::Kind::tags;
    strip.tags = {"x", "y"};

    // The cases refer to the rows above instead of copying them, and several cases share one base.
    // A case must therefore leave its base as it was.
    const struct {
        const char* change;
        const Row& base;
        std::function<void(Row&)> apply;
    } cases[] = {
        {"bookmark title", bookmark, [&](Row& r) { change(r, [](Bookmark& b) { b.title = "Other"; }); }},
        {"bookmark address", bookmark, [&](Row& r) { change(r, [](Bookmark& b) { b.url = "https://b.example/"; }); }},
        {"bookmark address gone", bookmark, [&](Row& r) { change(r, [](Bookmark& b) { b.url.reset(); }); }},
        {"bookmark tags", bookmark, [&](Row& r) { change(r, [](Bookmark& b) { b.tags.push_back("y"); }); }},
        {"bookmark tag renamed", bookmark, [&](Row& r) { change(r, [](Bookmark& b) { b.tags = {"y"}; }); }},
        {"bookmark depth", bookmark, [](Row& r) { r.depth = 2; }},
        {"bookmark moved to the top level", bookmark,
         [&](Row& r) { change(r, [](Bookmark& b) { b.parentID.reset(); }); }},
        {"folder title", folder, [&](Row& r) { change(r, [](Bookmark& b) { b.title = "Other"; }); }},
        {"folder depth", folder, [](Row& r) { r.depth = 1; }},
        {"folder collapsed", folder, [](Row& r) { r.expanded = false; }},
        {"child's address", folder, [&](Row& r) {
             // A folder row acts on its children: openAll() is handed this list. If the content
             // ignored a child's address, the row would not be rebuilt and would open the old one.
             Bookmark child = *r.children[0].bookmark;
             child.url = "https://b.example/";
             // Puts a new object in the slot. The base folder shares the old child, so changing
             // that one in place would alter both sides of the comparison.
             r.children[0] = child;
         }},
        {"child added", folder, [&](Row& r) { r.children.push_back(made("b2", "", "https://c.example/")); }},
        {"child removed", folder, [](Row& r) { r.children.clear(); }},
        {"tag added", strip, [](Row& r) { r.tags.push_back("z"); }},
    };
    for (const auto& c : cases) {
        // The copy still points to the base's bookmark, which is why change() swaps the pointer
        // rather than writing through it.
        Row changed = c.base;
        c.apply(changed);
        // A stable key makes the panel treat this as the same row with new content; a different
        // key would mean another row.
        EXPECT_EQ(changed.keyed().key, c.base.keyed().key) << c.change;
        EXPECT_NE(changed.keyed().content, c.base.keyed().content) << c.change;
    }
    // The prefix names the kind and is followed by the id, so the key stays the same when title,
    // address or depth change. The strip has no id and uses a fixed key.
    EXPECT_EQ(bookmark.keyed().key, "bookmark:b1");
    EXPECT_EQ(folder.keyed().key, "folder:f1");
    EXPECT_EQ(strip.keyed().key, "tags");
}

// Edits in place patch the rows that show them, and the patched content equals
// a fresh load; every other change asks for a load. The changes run one after
// another on the same content, as a panel sees them.
TEST_F(BookmarksPanelTest, EditsPatchExactlyTheRowsAFreshLoadChanges) {
    fillTree();
    row("C", std::nullopt, true, "Closed");
    row("c1", "C", false, "Hidden", "https://hidden.example/");
    // A row whose parent is missing, as another device may leave one.
    store().db()->execute("PRAGMA foreign_keys = OFF");
    // Foreign keys are off just for this insert, since the missing parent would otherwise be
    // refused. The orphan cannot be reached from the top level, so it never gets a row.
    row("o1", "nowhere", false, "Orphan", "https://orphan.example/");
    store().db()->execute("PRAGMA foreign_keys = ON");
    // The same set goes to each load below; otherwise a row could differ because it was expanded,
    // not because it was edited.
    const std::set<std::string> collapsed{"C"};
    // Bookmarks are compared by value, so a patched row counts as equal even if its bookmark is a
    // different object from that of the fresh load.
    auto sameRows = [](const BookmarksPanelContent& a, const BookmarksPanelContent& b, size_t i) {
        const auto &x = a.rows[i], &y = b.rows[i];
        return x.kind == y.kind && *x.bookmark == *y.bookmark && x.depth == y.depth && x.expanded == y.expanded &&
               x.children == y.children && x.tags == y.tags && x.keyed() == y.keyed();
    };
    // Goes through the store's update(), while sql() below writes straight to the database. Edits
    // made either way must be noticed.
    auto edit = [this](std::string id, std::string title, std::optional<std::string> url, std::vector<std::string> tags) {
        // at(0) throws when the id is unknown, which fails the test instead of editing nothing.
        auto bookmark = store().fetch("SELECT * FROM bookmarks WHERE id = ?", {id}).at(0);
        bookmark.title = std::move(title);
        bookmark.url = std::move(url);
        bookmark.tags = std::move(tags);
        store().update(bookmark);
    };
    // Returns a function that runs the statement later, when its case comes up. Only the pointer
    // is kept, which is enough for string literals since they live as long as the program.
    auto sql = [this](const char* statement) { return [this, statement] { store().db()->execute(statement); }; };
    // The order matters: g2 has to be added before it is moved, renamed, given the id g3 and
    // deleted. Changes to text, address or tags can be patched, while those that add, remove or
    // reorder rows cannot. Dropping the last tags also removes the strip's row, and bringing a tag
    // back adds one, so both need a load.
    const struct {
        const char* change;
        std::function<void()> make;
        bool patched;
    } cases[] = {
        {"bookmark renamed", sql("UPDATE bookmarks SET title = 'Job page' WHERE id = 'g1'"), true},
        {"address under a collapsed folder", sql("UPDATE bookmarks SET url = 'https://h.example/' WHERE id = 'c1'"),
         true},
        {"folder renamed", sql("UPDATE bookmarks SET title = 'Middle' WHERE id = 'G'"), true},
        {"new tag through the store", [&] { edit("f1", "Recipes", "https://food.example/", {"food", "new"}); }, true},
        {"orphan edited", sql("UPDATE bookmarks SET title = 'Still nowhere' WHERE id = 'o1'"), true},
        {"two rows at once",
         [&] {
             // Both edits happen before applyEdits() is asked, so one call has to pick up more
             // than one edited row.
             edit("r1", "Root", "https://root.example/", {});
             edit("h1", "Deeper", "https://deep.example/2", {"docs"});
         },
         true},
        {"nothing edited", sql("UPDATE bookmarks SET title = title WHERE id = 'h1'"), true},
        {"bookmark added", [&] { row("g2", "G", false, "Added", "https://added.example/"); }, false},
        {"bookmark moved", [&] { ASSERT_TRUE(store().move("g2", "F", 0)); }, false},
        {"position changed", sql("UPDATE bookmarks SET position = 99 WHERE id = 'f1'"), false},
        {"renamed after a move", sql("UPDATE bookmarks SET title = 'Again' WHERE id = 'g2'"), true},
        {"id changed", sql("UPDATE bookmarks SET id = 'g3' WHERE id = 'g2'"), false},
        {"bookmark deleted", sql("DELETE FROM bookmarks WHERE id = 'g3'"), false},
        {"last tags dropped", sql("UPDATE bookmarks SET tags = ''"), false},
        {"tags back", sql("UPDATE bookmarks SET tags = 'one' WHERE id = 'g1'"), false},
        {"another connection's commit",
         [&] {
             // Uses a second connection to the same database file. A commit made there cannot be
             // patched in, but after one fresh load the next local edit can be again.
             auto other = openProfileDatabase(root / "Profile" / "profile.sqlite");
             other->execute("UPDATE bookmarks SET title = 'Elsewhere' WHERE id = 'f1'");
         },
         false},
        {"edited after a commit elsewhere", sql("UPDATE bookmarks SET title = 'Here' WHERE id = 'f1'"), true},
    };
    auto content = BookmarksPanelContent::load(store(), "", collapsed);
    ASSERT_TRUE(content.version);
    for (const auto& c : cases) {
        // Keeps the rows from before the change, to work out which indices ought to be reported.
        const auto before = content;
        c.make();
        // Loaded before the patch on purpose: a second load must not use up the edits that the
        // older content still has to apply.
        const auto fresh = BookmarksPanelContent::load(store(), "", collapsed);
        std::vector<size_t> changed;
        // Stops the whole test on a mismatch, because later cases build on this content.
        ASSERT_EQ(content.applyEdits(store(), changed), c.patched) << c.change;
        if (!c.patched) {
            EXPECT_TRUE(changed.empty()) << c.change;
            // Does what a panel has to do after a refusal: take the fresh load and go on from
            // there.
            content = fresh;
            continue;
        }
        ASSERT_EQ(content.rows.size(), fresh.rows.size()) << c.change;
        EXPECT_EQ(content.state, fresh.state) << c.change;
        std::vector<size_t> differing;
        for (size_t i = 0; i < fresh.rows.size(); ++i) {
            EXPECT_TRUE(sameRows(content, fresh, i)) << c.change << ", row " << i;
            // The expected indices come from comparing the old rows with the fresh ones,
            // independently of applyEdits(). Renaming g1 gives 2 and 5: its own row and that of
            // its folder G, whose child list changed. Editing c1 gives just 8, the collapsed
            // folder C, as c1 has no row.
            if (!sameRows(before, fresh, i)) differing.push_back(i);
        }
        // The vectors must be equal, so indices are reported in ascending order and without
        // repeats.
        EXPECT_EQ(changed, differing) << c.change;
        // Edits that show nowhere change no row; the others at least one.
        const bool showsNowhere = std::string(c.change) == "nothing edited" || std::string(c.change) == "orphan edited";
        EXPECT_EQ(changed.empty(), showsNowhere) << c.change;
        // Asked again with nothing new: nothing to patch.
        EXPECT_TRUE(content.applyEdits(store(), changed)) << c.change;
        // The vector still held the rows of the previous call, so applyEdits() has to clear it
        // even when there is nothing to patch.
        EXPECT_TRUE(changed.empty()) << c.change;
    }
    // Search results are loaded every time.
    auto results = BookmarksPanelContent::load(store(), "work");
    std::vector<size_t> changed;
    // Refused although nothing was edited since the load, so a caller showing a search cannot rely
    // on patching.
    EXPECT_FALSE(results.applyEdits(store(), changed));
}

TEST_F(BookmarksPanelTest, IndentationAddsUpFromLevelToLevel) {
    // Each level adds 12 more than the one before, in steps of 12, 24, 36 and 48. Depth 3 is
    // therefore 12 + 24 + 36 = 72, not three times 12.
    const double expected[] = {0, 12, 36, 72, 120};
    for (int depth = 0; depth < 5; ++depth) EXPECT_EQ(BookmarksPanelContent::indent(depth), expected[depth]) << depth;
}

TEST_F(BookmarksPanelTest, SearchModes) {
    fillTree();
    struct Case {
        const char* query;
        std::vector<std::string> ids;
        BookmarksPanelContent::State state;
    };
    using enum BookmarksPanelContent::State;
    // A word after "#" must equal a whole tag, whatever its case: "#WORK" finds g1, but "#wor"
    // finds nothing. The list for blanks runs from newest to oldest, so r1, inserted last, comes
    // first.
    const Case cases[] = {
        // Blanks only: the newest bookmarks as a flat list, folders left out.
        {"  ", {"r1", "f1", "g1", "h1"}, results},
        {"#WORK", {"g1"}, results},
        {"#work", {"g1"}, results},
        // Without "#" the word also finds titles and addresses.
        {"work", {"g1"}, results},
        {"food", {"f1"}, results},
        {"#", {}, noResult},
        {"#wor", {}, noResult},
        {"nothing", {}, noResult},
    };
    for (const auto& c : cases) {
        const auto content = BookmarksPanelContent::load(store(), c.query);
        EXPECT_EQ(ids(content), c.ids) << "'" << c.query << "'";
        EXPECT_EQ(content.state, c.state) << "'" << c.query << "'";
        // Results are flat: h1 sits three levels deep in the tree but is listed without
        // indentation.
        for (const auto& r : content.rows) EXPECT_EQ(r.depth, 0);
    }
    EXPECT_EQ(BookmarksPanelContent::load(store(), "").state, tree);
}

TEST_F(BookmarksPanelTest, AnEmptyTreeHasNoTagStrip) {
    const auto content = BookmarksPanelContent::load(store(), "");
    // Has a state of its own, apart from that of a search without a match.
    EXPECT_EQ(content.state, BookmarksPanelContent::State::noBookmarks);
    EXPECT_TRUE(content.rows.empty());
}

TEST_F(BookmarksPanelTest, OpenAllSkipsFoldersAndUnreadableChildrenAndKeepsTheSelection) {
    row("F", std::nullopt, true, "Folder");
    row("a", "F", false, "A", "https://a.example/");
    row("sub", "F", true, "Sub");
    row("inner", "sub", false, "Inner", "https://inner.example/");
    row("bad", "F", false, "Bad", "::");
    // Has no address at all, while "bad" above has one that does not parse. Both are passed over
    // without stopping the rest.
    row("none", "F", false, "None");
    row("b", "F", false, "B", "https://b.example/");
    row("only", std::nullopt, true, "Only folders");
    row("x", "only", true, "X");
    auto selected = open("https://start.example/");

    const auto content = BookmarksPanelContent::load(store(), "");
    // No bookmark here has tags, so there is no strip and the first folder is row 0 instead of row
    // 1.
    ASSERT_EQ(content.rows[0].bookmark->id, "F");
    BookmarksPanelContent::openAll(*state, content.rows[0].children);

    std::vector<std::string> opened;
    for (const auto& tab : state->tabs()) opened.push_back(tab->url()->absoluteString());
    // Only direct children open, in their order in the folder: "inner" lies one level further down
    // and stays closed.
    EXPECT_EQ(opened, (std::vector<std::string>{"https://start.example/", "https://a.example/", "https://b.example/"}));
    // The new tabs open behind the current one.
    EXPECT_EQ(state->selectedTab(), selected);

    // A folder of folders opens nothing.
    for (const auto& r : content.rows)
        if (r.bookmark->id == "only") BookmarksPanelContent::openAll(*state, r.children);
    EXPECT_EQ(state->tabs().size(), 3u);
}

TEST_F(BookmarksPanelTest, DropsMoveOnlyBookmarkPayloadsAndRaiseTheRevisionEitherWay) {
    row("F", std::nullopt, true, "Folder");
    row("G", "F", true, "Inner");
    row("a", std::nullopt, false, "A", "https://a.example/");
    row("b", "F", false, "B", "https://b.example/");
    int revision = state->bookmarksRevision();

    struct Case {
        const char* target;
        std::vector<std::string> texts;
        bool accepted;
        bool raises;
    };
    // The cases run in sequence on one tree. A text that starts with "bookmark:" reaches the
    // store, and the revision rises even if the store refuses the move; any other text is turned
    // away earlier. The prefix is case-sensitive, so "Bookmark:a" is refused.
    const Case cases[] = {
        {"F", {"bookmark:a"}, true, true},
        // Dropped on the folder that holds it: to its end.
        {"F", {"bookmark:b"}, true, true},
        // A folder into itself or below itself is refused by the store.
        {"G", {"bookmark:F"}, false, true},
        {"F", {"bookmark:F"}, false, true},
        {"F", {"bookmark:missing"}, false, true},
        // Not a bookmark payload: refused, nothing changes.
        {"F", {"Bookmark:a"}, false, false},
        {"F", {"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"}, false, false},
        {"F", {}, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BookmarksPanelContent::drop(*state, c.target, c.texts), c.accepted)
            << c.target << " " << ::testing::PrintToString(c.texts);
        EXPECT_EQ(state->bookmarksRevision(), revision + (c.raises ? 1 : 0)) << ::testing::PrintToString(c.texts);
        // Taken anew after each case so that the next one measures only its own step.
        revision = state->bookmarksRevision();
    }
    std::vector<std::string> children;
    for (const auto& node : store().tree("F")) children.push_back(node.bookmark.id);
    // F starts with G and b. Dropping a appends it, giving G, b, a, and dropping b moves it to the
    // end, giving G, a, b. The refused drops leave that order alone.
    EXPECT_EQ(children, (std::vector<std::string>{"G", "a", "b"}));
    // The payload has just the form that drop() accepts, so a dragged row can be dropped again.
    EXPECT_EQ(BookmarksPanelContent::dragPayload(store().tree("F")[1].bookmark), "bookmark:a");
}

TEST_F(BookmarksPanelTest, DeletingAFolderTakesEverythingBelowIt) {
    fillTree();
    BookmarksPanelContent::remove(*state, store().tree()[0].bookmark);
    // The strip is gone too, since both tagged bookmarks were below the deleted folder.
    EXPECT_EQ(shape(BookmarksPanelContent::load(store(), "")), (std::vector<std::string>{"r1@0"}));
    // Searching shows that the descendants were really deleted, not just cut off from the tree.
    EXPECT_TRUE(store().search("deep", 100).empty());
    EXPECT_TRUE(store().search("#work", 100).empty());
}

TEST_F(BookmarksPanelTest, FolderEditsAndRowActions) {
    row("F", std::nullopt, true, "Folder");
    row("a", "F", false, "A", "https://a.example/");
    const int revision = state->bookmarksRevision();

    BookmarksPanelContent::newFolder(*state);
    // A snapshot that later actions do not update: its first folder keeps the title "Folder" and
    // its child even after the store has changed.
    auto roots = store().tree();
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(roots[1].bookmark.title, "New Folder");

    // An empty draft keeps the title; any other is taken as typed.
    BookmarksPanelContent::rename(*state, roots[0].bookmark, "");
    EXPECT_EQ(store().tree()[0].bookmark.title, "Folder");
    // The blanks around the name are kept, so the title is not trimmed as tags are.
    BookmarksPanelContent::rename(*state, roots[0].bookmark, " Trips ");
    EXPECT_EQ(store().tree()[0].bookmark.title, " Trips ");

    BookmarksPanelContent::moveToTopLevel(*state, roots[0].children[0].bookmark);
    EXPECT_EQ(store().tree().back().bookmark.id, "a");
    // Four actions, four steps: the new folder, both renames and the move. The rename with an
    // empty draft counts as well, although it changes no title.
    EXPECT_EQ(state->bookmarksRevision(), revision + 4);

    const Bookmark a = store().tree().back().bookmark;
    BookmarksPanelContent::edit(*state, a);
    EXPECT_EQ(state->editingBookmark(), a);
    EXPECT_EQ(state->sheet(), OverlaySheet::bookmarkEditor);

    BookmarksPanelContent::copyAddress(*state, a);
    // A folder has no address, and copying it still writes an empty text to the clipboard instead
    // of leaving it alone.
    BookmarksPanelContent::copyAddress(*state, store().tree()[0].bookmark);
    EXPECT_EQ(handle->copied, (std::vector<std::string>{"https://a.example/", ""}));
}

TEST_F(BookmarksPanelTest, OpeningABookmark) {
    Bookmark bookmark{.id = "x", .url = "https://x.example/"};
    BookmarksPanelContent::open(*state, bookmark, false);  // no selected tab: a new one
    ASSERT_EQ(state->tabs().size(), 1u);
    auto first = state->tabs()[0];
    // With a tab selected and no new one asked for, the bookmark loads in that tab and the count
    // stays at one.
    BookmarksPanelContent::open(*state, Bookmark{.id = "y", .url = "https://y.example/"}, false);
    EXPECT_EQ(state->tabs().size(), 1u);
    EXPECT_EQ(first->url()->host(), "y.example");
    BookmarksPanelContent::open(*state, bookmark, true);
    EXPECT_EQ(state->tabs().size(), 2u);
    // A bookmark opened in a new tab is also selected, unlike the tabs that openAll() adds.
    EXPECT_EQ(state->selectedTab(), state->tabs()[1]);
    // One has no address and the other has one that does not parse. Neither may leave a blank tab
    // behind, even though a new tab is asked for.
    for (auto unusable : {Bookmark{.id = "n"}, Bookmark{.id = "u", .url = "::"}}) {
        BookmarksPanelContent::open(*state, unusable, true);
        EXPECT_EQ(state->tabs().size(), 2u);
    }
}

}  // namespace
