/*
 * Checks the model behind the bookmark editor against a window state and a bookmark store, reading
 * most results back with SQL instead of asking the model. The usual path is to choose a bookmark
 * in editingBookmark or open a page, build a model, let appear() fill its fields from that choice,
 * change the fields and then leave through save(), cancel() or remove(). Leaving closes the sheet,
 * clears editingBookmark and raises bookmarksRevision by one, even when there was nothing left to
 * save. State and store are shared by all models in a test, so a leftover editingBookmark affects
 * the next one.
 */
#include "windows/presenters/BookmarkEditorModel.hpp"

#include "app/ProfileContext.hpp"
#include "library/BookmarkStore.hpp"
#include "support/windows/CommandWindowFixture.hpp"
#include "tabs/BrowserTab.hpp"

#include <gtest/gtest.h>

using namespace quarn;
using namespace quarn::test;

namespace {

class BookmarkEditorTest : public CommandTest {
protected:
    BookmarkStore& store() { return *context->bookmarks; }

    // Adds through the model itself, so the row gets the same treatment as one typed by a user.
    // appear() is not called, which leaves the model without an existing bookmark and makes save()
    // add. Only the first element of tags is used, as the raw text of the tag field: {"b, a"}
    // means two tags.
    Bookmark addBookmark(const std::string& title, const std::string& address,
                         const std::optional<std::string>& parent = std::nullopt,
                         const std::vector<std::string>& tags = {}) {
        BookmarkEditorModel adder(*state);
        adder.title = title;
        adder.url = address;
        adder.folderID = parent.value_or("");
        adder.tags = tags.empty() ? "" : tags.front();
        adder.save();
        // Newest row first, so an address stored more than once yields the bookmark just added.
        auto rows = store().fetch("SELECT * FROM bookmarks WHERE url = ? ORDER BY rowid DESC", {address});
        EXPECT_FALSE(rows.empty());
        return rows.front();
    }
    // Reads the row anew each time. Bookmarks held by a test are copies and do not follow later
    // changes, so this is how a test sees what was really written.
    std::optional<Bookmark> stored(const std::string& id) {
        auto rows = store().fetch("SELECT * FROM bookmarks WHERE id = ?", {id});
        if (rows.empty()) return std::nullopt;
        return rows.front();
    }
    // The sheet is set first so that a later check for OverlaySheet::none shows that the model
    // closed it. Each call builds a new model from the state as it is at that moment.
    BookmarkEditorModel opened() {
        state->sheet = OverlaySheet::bookmarkEditor;
        BookmarkEditorModel editor(*state);
        editor.appear();
        return editor;
    }
};

TEST_F(BookmarkEditorTest, OpensTheEditedBookmarkThenThePagesBookmarkElseAnEmptyAdd) {
    // No tab at all: every field empty, nothing to save.
    auto empty = opened();
    EXPECT_FALSE(empty.existing());
    EXPECT_EQ(empty.heading(), "Add Bookmark");
    // Joining the four fields checks in one comparison that none of them holds text.
    EXPECT_EQ(empty.title + empty.url + empty.tags + empty.folderID, "");
    EXPECT_FALSE(empty.canSave());

    auto folder = store().addFolder("Reading", std::nullopt);
    ASSERT_TRUE(folder);
    const auto onPage = addBookmark("Page", "https://page.example/a", folder->id);
    const auto other = addBookmark("Other", "https://other.example/");

    // The page's own bookmark, found by the page's absolute address.
    open("HTTPS://Page.Example/a");
    // The page was opened with capitals in scheme and host while the bookmark is stored in lower
    // case. They match only when the lookup uses the normalised address, not the typed text.
    auto editing = opened();
    ASSERT_TRUE(editing.existing());
    EXPECT_EQ(editing.existing()->id, onPage.id);
    EXPECT_EQ(editing.heading(), "Edit Bookmark");
    EXPECT_EQ(editing.folderID, folder->id);

    // A bookmark chosen elsewhere wins over the page.
    state->editingBookmark = other;
    auto chosen = opened();
    ASSERT_TRUE(chosen.existing());
    EXPECT_EQ(chosen.existing()->id, other.id);
    EXPECT_EQ(chosen.url, "https://other.example/");
    EXPECT_EQ(chosen.folderID, "");
    // Without this the next model would pick the chosen bookmark again and never get to the page.
    state->editingBookmark = std::nullopt;

    // A page without a bookmark: adding, filled from the tab.
    const auto tab = open("https://new.example/x");
    auto adding = opened();
    EXPECT_FALSE(adding.existing());
    // The title and address come from the tab, while tags and folder start empty, and that is
    // already enough to save.
    EXPECT_EQ(adding.title, tab->displayTitle());
    EXPECT_EQ(adding.url, "https://new.example/x");
    EXPECT_EQ(adding.tags + adding.folderID, "");
    EXPECT_TRUE(adding.canSave());
}

TEST_F(BookmarkEditorTest, EditingShowsTagsJoinedWithABlank) {
    // save() splits this one text into the tags b and a. The editor joins them again in stored
    // order, so they are not sorted on the way.
    const auto saved = addBookmark("T", "https://t.example/", std::nullopt, {"b, a"});
    state->editingBookmark = saved;
    EXPECT_EQ(opened().tags, "b, a");
}

TEST_F(BookmarkEditorTest, SaveNeedsAnAddressWithAScheme) {
    const struct {
        const char* text;
        bool savable;
    } cases[] = {
        {"example.com", false},            // a bare host
        {"", false},                       // nothing
        {"http//broken", false},           // no scheme at all
        {"https://", false},               // does not parse
        {"https://example.com/a?b", true}, // a full address
        {"mailto:someone@example.com", true},
    };
    // One model serves all cases because canSave() follows the current url on every call. The
    // title stays untouched throughout, so it plays no part in the answer.
    BookmarkEditorModel editor(*state);
    for (const auto& c : cases) {
        editor.url = c.text;
        EXPECT_EQ(editor.canSave(), c.savable) << c.text;
    }
}

TEST_F(BookmarkEditorTest, InsertBindsEightTypedValues) {
    const Date created = Date(std::chrono::milliseconds(1'700'000'000'250));
    // The values are bound by position, so their order is part of the contract: id, parent, folder
    // flag, title, address, position, creation time, tags.
    const auto values = BookmarkEditorModel::insertValues("ID", std::nullopt, "Title", "https://a.example/", 7, created,
                                                          {" Work", "work", "x "});
    ASSERT_EQ(values.size(), 8u);
    EXPECT_EQ(values[0], SQLValue("ID"));
    // The top level is SQL NULL rather than empty text; queries for top-level rows use "parent_id
    // IS NULL" and would miss anything else.
    EXPECT_EQ(values[1].kind(), SQLValue::Kind::Null);
    EXPECT_EQ(values[2], SQLValue(0));
    // The kind is checked besides the value because SQLite stores by the type that is bound, and
    // this column should hold an integer.
    EXPECT_EQ(values[2].kind(), SQLValue::Kind::Int);
    EXPECT_EQ(values[3], SQLValue("Title"));
    EXPECT_EQ(values[4], SQLValue("https://a.example/"));
    EXPECT_EQ(values[5], SQLValue(7));
    EXPECT_EQ(values[5].kind(), SQLValue::Kind::Int);
    EXPECT_EQ(values[6].kind(), SQLValue::Kind::Double);
    // Milliseconds become seconds with the fraction kept: 1700000000250 ms is 1700000000.25 s.
    // Cutting to whole seconds would lose the quarter.
    EXPECT_NEAR(*values[6].asDouble(), 1'700'000'000.25, 1e-6);
    // Each tag is trimmed and put in lower case before duplicates go: " Work" and "work" both
    // become "work", "x " becomes "x", and the list is joined with a bare comma.
    EXPECT_EQ(values[7], SQLValue("work,x"));

    const auto inFolder = BookmarkEditorModel::insertValues("ID", "F", "T", "u:x", 0, created, {});
    EXPECT_EQ(inFolder[1], SQLValue("F"));
    // No tags give empty text, not NULL, unlike a missing parent.
    EXPECT_EQ(inFolder[7], SQLValue(""));
}

TEST_F(BookmarkEditorTest, AddingStoresTheRowWithItsColumnTypes) {
    auto folder = store().addFolder("F", std::nullopt);
    ASSERT_TRUE(folder);
    // Takes position 0 in the folder, so the bookmark saved below has to come after it.
    addBookmark("First", "https://first.example/", folder->id);

    open("https://page.example/");
    auto editor = opened();
    editor.title = "";
    // Splitting at the commas gives "Work", "  work", nothing and " x ". Trimmed and in lower case
    // they are work, work, nothing and x; the repeat and the blank entry drop out, leaving
    // "work,x".
    editor.tags = "Work,  work,, x ";
    editor.folderID = folder->id;
    editor.save();

    // typeof() reports how SQLite really stored each value, which reading the row as a Bookmark
    // would hide. The aliases t0 to t7 let the loop below pair each column with its expected type
    // by index.
    const auto rows = store().db()->query(
        "SELECT typeof(id) AS t0, typeof(parent_id) AS t1, typeof(is_folder) AS t2, typeof(title) AS t3, "
        "typeof(url) AS t4, typeof(position) AS t5, typeof(created_at) AS t6, typeof(tags) AS t7, "
        "id, title, tags, position, parent_id FROM bookmarks WHERE url = ?",
        {"https://page.example/"});
    ASSERT_EQ(rows.size(), 1u);
    const auto& row = rows.front();
    const char* types[] = {"text", "text", "integer", "text", "text", "integer", "real", "text"};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(*row.at("t" + std::to_string(i)).asText(), types[i]) << i;
    const std::string id = *row.at("id").asText();
    EXPECT_EQ(id, Uuid::parse(id)->toString());  // upper-case UUID text
    EXPECT_EQ(*row.at("title").asText(), "https://page.example/");  // empty title: the address
    EXPECT_EQ(*row.at("tags").asText(), "work,x");
    EXPECT_EQ(*row.at("position").asInt(), 1);  // after "First"
    EXPECT_EQ(*row.at("parent_id").asText(), folder->id);
    EXPECT_EQ(state->sheet(), OverlaySheet::none);
}

TEST_F(BookmarkEditorTest, EditingKeepsAnEmptyTitleAndNormalisesTags) {
    const auto saved = addBookmark("Named", "https://n.example/");
    state->editingBookmark = saved;
    auto editor = opened();
    // Here an empty title is kept as it is, whereas adding a bookmark replaces it with the
    // address.
    editor.title = "";
    editor.url = "https://n.example/changed";
    editor.tags = "Work,  work,, x ";
    editor.save();
    const auto after = stored(saved.id);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->title, "");
    EXPECT_EQ(after->url, "https://n.example/changed");
    EXPECT_EQ(after->tags, (std::vector<std::string>{"work", "x"}));
    EXPECT_FALSE(state->editingBookmark());
}

TEST_F(BookmarkEditorTest, TopLevelMovesToTheEndWhileTheSameFolderMovesNothing) {
    auto folder = store().addFolder("F", std::nullopt);
    ASSERT_TRUE(folder);
    const auto inside = addBookmark("Inside", "https://inside.example/", folder->id);
    const auto sibling = addBookmark("Sibling", "https://sibling.example/", folder->id);
    addBookmark("Top", "https://top.example/");

    // The folder field is left as appear() filled it, so save() has to write the new title without
    // moving the row: parent and position both stay.
    state->editingBookmark = sibling;
    auto same = opened();
    same.title = "Sibling renamed";
    same.save();
    EXPECT_EQ(stored(sibling.id)->parentID, folder->id);
    EXPECT_EQ(stored(sibling.id)->position, sibling.position);

    state->editingBookmark = inside;
    auto moved = opened();
    // An empty folderID stands for the top level. The bookmark leaves "F" and is placed after the
    // top-level rows already there, the folder and "Top".
    moved.folderID = "";
    moved.save();
    const auto top = store().fetch("SELECT * FROM bookmarks WHERE parent_id IS NULL ORDER BY position");
    ASSERT_FALSE(top.empty());
    EXPECT_EQ(top.back().id, inside.id);
    EXPECT_FALSE(stored(inside.id)->parentID);
}

TEST_F(BookmarkEditorTest, EveryWayOutClearsTheEditedBookmarkAndReloadsLists) {
    const auto saved = addBookmark("Gone", "https://gone.example/");

    state->editingBookmark = saved;
    // Read before the editor opens, so the rise of exactly one covers opening and leaving
    // together: opening alone must not make the lists reload.
    int revision = state->bookmarksRevision();
    opened().cancel();
    EXPECT_EQ(state->bookmarksRevision(), revision + 1);
    EXPECT_FALSE(state->editingBookmark());
    EXPECT_EQ(state->sheet(), OverlaySheet::none);
    // Cancelling ends the editing but leaves the row in place, unlike remove() below.
    EXPECT_TRUE(stored(saved.id));

    // cancel() cleared the choice, so it has to be made again for the second way out.
    state->editingBookmark = saved;
    revision = state->bookmarksRevision();
    opened().remove();
    EXPECT_EQ(state->bookmarksRevision(), revision + 1);
    EXPECT_FALSE(state->editingBookmark());
    EXPECT_EQ(state->sheet(), OverlaySheet::none);
    EXPECT_FALSE(stored(saved.id));
}

TEST_F(BookmarkEditorTest, SavingABookmarkDeletedMeanwhileWritesNothingAndSaysSo) {
    const auto saved = addBookmark("Old", "https://old.example/");
    state->editingBookmark = saved;
    auto editor = opened();
    // Deletes the row with plain SQL behind the open editor, which still holds its own copy of the
    // bookmark.
    store().db()->execute("DELETE FROM bookmarks WHERE id = ?", {saved.id});
    const int revision = state->bookmarksRevision();

    editor.title = "New";
    editor.save();

    EXPECT_FALSE(stored(saved.id));
    // An empty table shows that save() did not fall back to inserting the bookmark again under a
    // new id.
    EXPECT_TRUE(store().fetch("SELECT * FROM bookmarks").empty());
    EXPECT_EQ(toast(), "This bookmark no longer exists.");
    EXPECT_EQ(state->sheet(), OverlaySheet::none);
    EXPECT_FALSE(state->editingBookmark());
    // The lists still reload, because they may be showing the bookmark that is gone.
    EXPECT_EQ(state->bookmarksRevision(), revision + 1);
}

TEST_F(BookmarkEditorTest, AddBookmarkOpensTheEditorForTheCurrentPage) {
    const auto left = addBookmark("Left behind", "https://left.example/");
    state->editingBookmark = left;  // an editor that went without closing itself
    open("https://current.example/");
    // The command has to drop the leftover choice before showing the sheet. Otherwise appear()
    // would prefer "Left behind" to the page.
    state->performCommand(CommandID::addBookmark);
    EXPECT_EQ(state->sheet(), OverlaySheet::bookmarkEditor);
    BookmarkEditorModel editor(*state);
    editor.appear();
    EXPECT_FALSE(editor.existing());
    EXPECT_EQ(editor.url, "https://current.example/");
}

TEST_F(BookmarkEditorTest, FoldersAreListedByTitleWhateverTheirCase) {
    auto b = store().addFolder("beta", std::nullopt);
    auto a = store().addFolder("Alpha", std::nullopt);
    ASSERT_TRUE(a && b);
    BookmarkEditorModel editor(*state);
    // The folders were made in the opposite order, so this order cannot come from insertion. Each
    // entry pairs the title to show with the id that goes into folderID.
    const std::vector<std::pair<std::string, std::string>> expected{{"Alpha", a->id}, {"beta", b->id}};
    EXPECT_EQ(editor.folders(), expected);
}

}  // namespace
