/*
 * Opens persistent and private profile contexts on a real scratch folder with fake website data
 * stores. The tests seed files in the profile folder, open a context, and compare what its stores
 * serve with what is on disk. A private context is opened from a live parent, and the tests check
 * which stores the two share and which stay apart. Website data results come back through
 * callbacks, read after the test has run the manual scheduler.
 */
#include "app/ProfileContext.hpp"

#include "app/NotesStore.hpp"
#include "app/SQLiteError.hpp"
#include "base/Url.hpp"
#include "canvas/CanvasStore.hpp"
#include "library/BookmarkStore.hpp"
#include "library/HistoryStore.hpp"
#include "support/FakeWebsiteDataStores.hpp"
#include "support/ManualScheduler.hpp"
#include "support/ScratchFolder.hpp"
#include "support/base/FailingReads.hpp"
#include "tabs/SitePermissionStore.hpp"

#include <gtest/gtest.h>

using namespace quarn;
using quarn::test::readText;
using quarn::test::ScratchFolder;
using quarn::test::writeText;

namespace {

class ProfileContextTest : public ::testing::Test {
protected:
    ScratchFolder root;
    test::ManualScheduler scheduler;
    test::FakeWebsiteDataStores dataStores{scheduler};
    Profile profile = [] {
        Profile p;
        p.name = "Personal";
        return p;
    }();
    // Derived from root and profile, so it must stay declared after both. The fixture computes the
    // path without creating the folder; that is left to open() or to writeText.
    std::filesystem::path folder = root / "Profiles" / profile.id.toString();

    // Each call opens the same profile and folder again, so a test can drop one context and look
    // at what the next one finds.
    std::shared_ptr<ProfileContext> open() { return ProfileContext::open(profile, folder, dataStores); }

    // Every path under the storage root, with the size of each file.
    std::vector<std::string> tree() const {
        std::vector<std::string> out;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root.path()))
            out.push_back(entry.path().lexically_relative(root.path()).string() +
                          (entry.is_regular_file() ? " " + std::to_string(entry.file_size()) : ""));
        // Directory iteration has no fixed order, so the list is sorted to let two listings be
        // compared with ==.
        std::sort(out.begin(), out.end());
        return out;
    }
};

// Reduces a list to its names in order, so that lists can be compared without their ids and other
// fields.
std::vector<std::string> names(const std::vector<Workspace>& workspaces) {
    std::vector<std::string> out;
    for (const auto& w : workspaces) out.push_back(w.name);
    return out;
}

}  // namespace

TEST_F(ProfileContextTest, PersistentContextOpensTheProfileFolder) {
    auto context = open();
    EXPECT_EQ(context->profile, profile);
    EXPECT_FALSE(context->isPrivate);
    EXPECT_EQ(context->dataStore, dataStores.persistentStore(profile.id));
    EXPECT_TRUE(context->dataStore->isPersistent());
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "profile.sqlite"));
    // One connection behind history, bookmarks and notes.
    EXPECT_EQ(context->history->db(), context->bookmarks->db());
    EXPECT_EQ(context->history->db(), context->notes->db());
    EXPECT_EQ(context->permissions->store().url(), folder / "site-settings.json");
    EXPECT_EQ(context->workspaces->url(), folder / "workspaces.json");
    ASSERT_TRUE(context->canvas);
    EXPECT_EQ(context->canvas->directory(), folder / "Canvas");
    EXPECT_TRUE(std::filesystem::is_directory(folder / "Canvas"));

    // Its stores keep what they are given across openings.
    ASSERT_TRUE(context->history->recordVisit(*Url::parse("https://example.com/"), "Example",
                                              std::chrono::system_clock::now()));
    context->permissions->setZoom(1.5, "example.com");
    // Lets go of the first context before the folder is opened again, so the checks below depend
    // on what was stored and not on objects still in memory.
    context.reset();
    auto reopened = open();
    EXPECT_EQ(reopened->history->countEntries(), 1);
    EXPECT_EQ(reopened->permissions->zoom("www.example.com"), 1.5);
}

// Each step opens its context in a block of its own, so that context is released before the next
// version of the file is written.
TEST_F(ProfileContextTest, WorkspacesFileRules) {
    // Missing: the defaults, in memory only.
    {
        auto context = open();
        EXPECT_EQ(context->workspaces->cached().size(), 3u);
        EXPECT_FALSE(std::filesystem::exists(folder / "workspaces.json"));
    }
    // An empty list: replaced by the defaults, which are written.
    writeText(folder / "workspaces.json", "[]");
    {
        auto context = open();
        auto workspaces = context->workspaces->cached();
        EXPECT_EQ(names(workspaces), names(Workspace::defaults()));
        auto written = Json::parse(readText(folder / "workspaces.json"));
        ASSERT_TRUE(written.is_array());
        ASSERT_EQ(written.size(), 3u);
        // Compares a whole workspace and not just its name: the list on disk must be the same one
        // the context serves, not a second set of defaults.
        EXPECT_EQ(Workspace::fromJson(written[0]), workspaces[0]);
    }
    // A stored list is kept as it is, and not rewritten.
    const std::string stored =
        R"([{"colorIndex":4,"favorites":[],"id":"0B5E3F4C-1111-4C58-9A3B-1E9E8C3A2B10","name":"Only","symbol":"star"}])";
    writeText(folder / "workspaces.json", stored);
    {
        auto context = open();
        EXPECT_EQ(names(context->workspaces->cached()), std::vector<std::string>{"Only"});
        // Compares the raw text, so even a save that changed nothing but the formatting would fail
        // here.
        EXPECT_EQ(readText(folder / "workspaces.json"), stored);
    }
    // A damaged file (a workspace without a key) is set aside; the defaults serve.
    writeText(folder / "workspaces.json", R"([{"colorIndex":4,"favorites":[],"name":"No id","symbol":"star"}])");
    {
        auto context = open();
        EXPECT_EQ(context->workspaces->cached().size(), 3u);
        EXPECT_TRUE(context->workspaces->recoveredFromCorruption());
        // The damaged file no longer has its old name, and the defaults are not written in its
        // place, unlike in the empty-list case above.
        EXPECT_FALSE(std::filesystem::exists(folder / "workspaces.json"));
    }
}

TEST_F(ProfileContextTest, StoreFilesThatCannotBeReadAreNeverSavedOver) {
    // Even an emptied list, which is otherwise replaced at once.
    writeText(folder / "workspaces.json", "[]");
    writeText(folder / "site-settings.json", R"({"example.com":{"zoom":1.5}})");
    // Has to exist before open(), so that the first load of both files already fails. It is still
    // in scope at the end of the test, yet readText there sees the real contents.
    test::FailingReads failing({folder / "workspaces.json", folder / "site-settings.json"}, std::errc::io_error);
    auto context = open();
    EXPECT_EQ(names(context->workspaces->cached()), names(Workspace::defaults()));
    // After a failed read the context cannot know what the file holds, so a later change must not
    // reach the disk, where it would replace settings that were never loaded.
    context->permissions->setZoom(2, "example.org");
    auto workspaces = context->workspaces->cached();
    // Makes the list differ from the defaults being served, so that save() is given a real change.
    workspaces.pop_back();
    context->workspaces->save(workspaces);
    EXPECT_EQ(readText(folder / "workspaces.json"), "[]");
    EXPECT_EQ(readText(folder / "site-settings.json"), R"({"example.com":{"zoom":1.5}})");
}

TEST_F(ProfileContextTest, FailsWhenTheDatabaseCannotBeOpened) {
    // The profile folder's place is taken by a file.
    writeText(folder, "not a folder");
    // The path of the folder is a regular file, so the failure comes from the file system and not
    // from SQLite. The two exception types in this test keep the two causes apart.
    EXPECT_THROW(open(), std::filesystem::filesystem_error);
    // A database file that is not a database.
    std::filesystem::remove(folder);
    // The bytes lack the header that starts an SQLite file, so SQLite rejects the content although
    // the file itself exists and can be read.
    writeText(folder / "profile.sqlite", std::string(4096, 'x'));
    EXPECT_THROW(open(), SQLiteError);
}

TEST_F(ProfileContextTest, PrivateContextBorrowsBookmarksAndNotesAndKeepsTheRestInMemory) {
    auto parent = open();
    // Taken while the parent is already open, so the files it created are part of the baseline and
    // any difference later comes from what follows.
    const auto before = tree();

    auto first = ProfileContext::openPrivate(*parent, dataStores);
    // A second private context from the same parent lets the test compare private contexts with
    // each other, not just with the profile.
    auto second = ProfileContext::openPrivate(*parent, dataStores);
    EXPECT_TRUE(first->isPrivate);
    EXPECT_EQ(first->profile, profile);
    EXPECT_EQ(first->bookmarks, parent->bookmarks);
    EXPECT_EQ(first->notes, parent->notes);
    EXPECT_NE(first->history, parent->history);
    // History needs a connection of its own here: the parent's connection also carries bookmarks
    // and notes, and a visit written there would land in the profile's file.
    EXPECT_NE(first->history->db(), parent->history->db());
    EXPECT_FALSE(first->dataStore->isPersistent());
    EXPECT_NE(first->dataStore, second->dataStore) << "two private windows share no website data";
    EXPECT_FALSE(first->permissions->store().url());
    EXPECT_FALSE(first->workspaces->url());
    EXPECT_EQ(first->canvas, parent->canvas) << "boards edited in a private window are the profile's";

    auto workspaces = first->workspaces->cached();
    ASSERT_EQ(workspaces.size(), 1u);
    EXPECT_EQ(workspaces[0].name, "Private");
    EXPECT_EQ(workspaces[0].symbol, "eyeglasses");
    EXPECT_EQ(workspaces[0].colorIndex, 2);
    EXPECT_TRUE(workspaces[0].favorites.empty());
    EXPECT_NE(workspaces[0].id, second->workspaces->cached()[0].id);

    // A visit, a permission and a workspace change stay in memory; a note
    // reaches the profile.
    const Url page = *Url::parse("https://private.example/");
    ASSERT_TRUE(first->history->recordVisit(page, "Private", std::chrono::system_clock::now()));
    first->permissions->setZoom(2.0, "private.example");
    // If this save reached the disk, workspaces.json would appear in the second listing; the
    // profile has no such file at this point.
    first->workspaces->save({});
    EXPECT_EQ(parent->history->countEntries(), 0);
    EXPECT_EQ(parent->permissions->zoom("private.example"), std::nullopt);

    // The notes store is the parent's own object, so the parent sees the note at once, without
    // reopening anything.
    first->notes->setNote("Written in a private window", page);
    ASSERT_TRUE(parent->notes->note(page));
    EXPECT_EQ(parent->notes->note(page)->body, "Written in a private window");
    // Both private contexts are closed before the second listing, so anything they wrote while
    // closing would be seen too.
    first.reset();
    second.reset();

    auto after = tree();
    // The note may change the size of the database, so its entries are dropped from both listings.
    // Searching for the name inside the path also covers SQLite's side files, such as
    // profile.sqlite-journal. The visit is therefore checked through the parent's history count
    // above, not here.
    std::erase_if(after, [](const std::string& path) { return path.find("profile.sqlite") != std::string::npos; });
    auto expected = before;
    std::erase_if(expected, [](const std::string& path) { return path.find("profile.sqlite") != std::string::npos; });
    EXPECT_EQ(after, expected) << "nothing but the note reached the disk";
}

TEST_F(ProfileContextTest, WebsiteDataOperationsUseTheContextsStore) {
    auto context = open();
    // The cast is unchecked. It holds because the context took its store from the fixture's
    // dataStores, which hands out fakes.
    auto& store = static_cast<test::FakeWebsiteDataStore&>(*context->dataStore);
    store.recordNames = {"example.org", "other.org"};
    // The second domain is a trap: "example.org" ends with the text "ample.org", so matching by
    // plain suffix, without regard to the dot, would return cookie "a" as well.
    store.cookieJar = {{"b", "1", ".example.org", "/", std::nullopt, false, false},
                       {"a", "2", "ample.org", "/", std::nullopt, false, false}};

    // Optionals tell a callback that never ran from one that reported zero or an empty list.
    std::optional<int> removed;
    std::optional<std::vector<HTTPCookie>> cookies;
    context->cookies("www.example.org", [&](std::vector<HTTPCookie> c) { cookies = std::move(c); });
    context->clearSiteData("www.example.org", [&](int n) { removed = n; });
    scheduler.runPending();
    ASSERT_TRUE(cookies);
    ASSERT_EQ(cookies->size(), 1u);
    EXPECT_EQ((*cookies)[0].name, "b");
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(store.recordNames, std::vector<std::string>{"other.org"});

    bool cleared = false;
    context->removeAllWebsiteData([&] { cleared = true; });
    scheduler.runPending();
    EXPECT_TRUE(cleared);
    EXPECT_EQ(store.removeAllCalls, 1);
}
