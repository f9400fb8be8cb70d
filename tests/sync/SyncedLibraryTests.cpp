/*
 * Checks how a synced library turns tabs, favorites, reading items, preferences and searches into
 * encoded rows of an SQLite mirror, and what it reads back from them. A call on the library writes
 * or tombstones rows, which stay pending until they are acknowledged; the tests use the pending
 * rows to tell a real write from a skipped one, so they acknowledge between steps. Rows are also
 * put straight into the mirror to play server records, damaged payloads and chosen times. Further
 * tests compare kept reads with those of a fresh library, and the last ones pass records between
 * two devices through a sync engine and a loopback server.
 */
#include "sync/SyncedLibrary.hpp"

#include "base/Text.hpp"
#include "base/Uuid.hpp"
#include "support/ScratchFolder.hpp"
#include "support/WaitableScheduler.hpp"
#include "support/account/FakeBackend.hpp"
#include "support/sync/FakeSyncServer.hpp"
#include "sync/SyncEngine.hpp"
#include "sync/SyncPayloadEncoder.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace quarn::test {
namespace {

// Dereferences the conversion's result unchecked, so the seconds must give a representable date.
// The value passed on is in milliseconds: at(100) converts 100000.
Date at(double seconds) { return *dateFromMillisecondsSince1970(seconds * 1000); }

// Item i depends on the prefix and i alone, so a shorter list is the beginning of a longer one:
// tabs("open", 200) equals the first 200 entries of tabs("open", 250). The limit checks rely on
// that.
std::vector<RemoteTab> tabs(const std::string& prefix, int count) {
    std::vector<RemoteTab> out;
    for (int i = 0; i < count; ++i)
        out.push_back({prefix + " " + std::to_string(i), "https://" + prefix + ".test/" + std::to_string(i)});
    return out;
}

// Yields the text a mirror row holds. The result is dereferenced at once, so the payload must be
// one that encodes.
template <typename T>
std::string encoded(const T& payload) {
    return *syncPayloadEncoder.encode(payload);
}

// A library over a real mirror file, on a clock the test moves.
class SyncedLibraryTest : public ::testing::Test {
protected:
    // Declaration order matters: the folder must exist before the database file is opened in it,
    // and the library is built on the open mirror. Destruction runs the other way, so the library
    // goes first and the folder last.
    ScratchFolder folder{"synced-library"};
    SyncDatabase mirror{folder / "sync.sqlite"};
    Date clock = at(1'800'000'000);
    // The callback reads the member at each call, so a later tick() changes the time the library
    // sees without rebuilding it.
    SyncedLibrary library{mirror, [this] { return clock; }};

    void tick(std::chrono::seconds by = 1s) { clock += by; }

    // Every pending row acknowledged as the server took it: the mirror is clean.
    void acknowledgeAll() {
        int64_t seq = 0;
        // A row that already has a remote ID keeps it; otherwise one is made from its collection
        // and key, such as R-tabs-D1. Sequence numbers start again at 1001 in each call.
        for (const auto& row : mirror.pendingRecords(10'000))
            mirror.acknowledge(row, row.remoteID.value_or("R-" + row.collection + "-" + row.key), ++seq + 1000);
        // Also catches rows beyond the 10,000 fetched above. A failed assertion leaves just this
        // helper; the calling test goes on.
        ASSERT_EQ(mirror.dirtyCount(), 0);
    }
    // The collections and keys of the pending rows, sorted.
    std::vector<std::string> pending() {
        std::vector<std::string> out;
        for (const auto& row : mirror.pendingRecords(10'000)) out.push_back(row.collection + "/" + row.key);
        // Sorting makes the expectations independent of the order in which the mirror hands out
        // its rows.
        std::ranges::sort(out);
        return out;
    }
    // Keeps the order of the items, so comparing the result also checks the ranking.
    std::vector<std::string> queries(const std::vector<SearchHistoryItem>& items) {
        std::vector<std::string> out;
        for (const auto& item : items) out.push_back(item.query);
        return out;
    }
    // Bypasses recordSearch so that a test can choose count and time. The key is lower-cased as
    // the library does it, and lastUsed goes both into the payload and into the row's own
    // modification time.
    void storeSearch(const std::string& query, int64_t count, double lastUsed) {
        mirror.upsertLocal("searches", text::toLower(query), encoded(SearchHistoryItem{count, at(lastUsed), query}),
                           lastUsed);
    }
};

// ---------------------------------------------------------------------------
// Device tabs

TEST_F(SyncedLibraryTest, DeviceTabsAreCutToTheirLimitsAndRewrittenOnlyForChangedTabsOrName) {
    struct Step {
        const char* what;
        int open, closed;
        std::string name, platform;
        std::vector<std::string> written;
    };
    // The steps build on one another in the same mirror. 260 open and 40 closed tabs are cut to
    // the same 200 and 25 already stored from 250 and 30, so nothing is written; 199 falls below
    // the limit and is a real difference. The new name rewrites the tabs row but not the closed
    // one.
    const Step steps[] = {
        {"first capture", 250, 30, "Laptop", "linux", {"closed/D1", "tabs/D1"}},
        {"same tabs and name", 250, 30, "Laptop", "linux", {}},
        {"only the platform (and the time)", 250, 30, "Laptop", "mac", {}},
        {"only the name", 250, 30, "Desk", "linux", {"tabs/D1"}},
        {"tabs past the limits change nothing", 260, 40, "Desk", "linux", {}},
        {"one tab fewer", 199, 30, "Desk", "linux", {"tabs/D1"}},
        {"closed list emptied", 199, 0, "Desk", "linux", {"closed/D1"}},
        {"still empty", 199, 0, "Desk", "linux", {}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        // Time moves before each capture, so the steps that expect no write also show that a newer
        // time alone is no reason for one.
        tick();
        library.storeDeviceTabs(tabs("open", step.open), tabs("closed", step.closed), "D1", step.name, step.platform);
        EXPECT_EQ(pending(), step.written);
        // Without this, rows from one step would still be pending in the next and hide whether
        // that step wrote anything.
        acknowledgeAll();
    }
    const auto open = library.item<DeviceTabs>("tabs", "D1");
    const auto closed = library.item<DeviceTabs>("closed", "D1");
    ASSERT_TRUE(open && closed);
    // The last step that changed the open tabs had 199 of them; the emptied closed list is still a
    // record, holding no tabs.
    EXPECT_EQ(open->tabs, tabs("open", 199));
    EXPECT_EQ(open->deviceName, "Desk");
    EXPECT_TRUE(closed->tabs.empty());

    // The first capture kept the first 200 and the first 25.
    ScratchFolder other{"synced-library-limits"};
    // A separate mirror is needed because the steps above have since replaced the first capture
    // with 199 open tabs and no closed ones.
    SyncDatabase fresh{other / "sync.sqlite"};
    SyncedLibrary limited{fresh};
    limited.storeDeviceTabs(tabs("open", 250), tabs("closed", 30), "D1", "Laptop", "linux");
    EXPECT_EQ(limited.item<DeviceTabs>("tabs", "D1")->tabs, tabs("open", 200));
    EXPECT_EQ(limited.item<DeviceTabs>("closed", "D1")->tabs, tabs("closed", 25));
}

TEST_F(SyncedLibraryTest, NoClosedRecordForADeviceThatNeverClosedATabAndUndecodableRecordsAreRewritten) {
    library.storeDeviceTabs(tabs("open", 2), {}, "D1", "Laptop", "linux");
    EXPECT_EQ(pending(), (std::vector<std::string>{"tabs/D1"}));
    // With no closed tabs and no closed row there is nothing to overwrite, so the library leaves
    // the collection without a record instead of storing an empty one.
    EXPECT_FALSE(mirror.record("closed", "D1"));
    acknowledgeAll();

    // A record that does not decode counts as absent: the next capture writes it again.
    mirror.upsertLocal("tabs", "D1", R"({"deviceID":"D1"})", 1);
    mirror.upsertLocal("closed", "D1", "not json", 1);
    // Clears the pending mark that upsertLocal put on the damaged rows; what is pending after the
    // capture was then written by the library.
    acknowledgeAll();
    library.storeDeviceTabs(tabs("open", 2), tabs("closed", 1), "D1", "Laptop", "linux");
    EXPECT_EQ(pending(), (std::vector<std::string>{"closed/D1", "tabs/D1"}));
    EXPECT_EQ(library.item<DeviceTabs>("tabs", "D1")->tabs, tabs("open", 2));
    acknowledgeAll();

    // Also with an empty closed list: the damaged record is replaced by an empty one.
    mirror.upsertLocal("closed", "D1", "not json", 1);
    acknowledgeAll();
    library.storeDeviceTabs(tabs("open", 2), {}, "D1", "Laptop", "linux");
    // The tabs row is intact and equal, so it is skipped. Unlike in the first part, a closed row
    // exists here, and its unreadable text must not stay behind.
    EXPECT_EQ(pending(), (std::vector<std::string>{"closed/D1"}));
    EXPECT_TRUE(library.item<DeviceTabs>("closed", "D1")->tabs.empty());
}

TEST_F(SyncedLibraryTest, OtherDevicesLeaveOutThisDeviceAndDevicesWithoutTabsNewestFirst) {
    const auto put = [&](const std::string& collection, const std::string& id, int count, double updated) {
        mirror.upsertLocal(collection, id, encoded(DeviceTabs{id, "Device " + id, "linux", tabs(id, count), at(updated)}),
                           updated);
    };
    // Modification order differs from the update order on purpose.
    put("tabs", "this", 3, 500);
    put("tabs", "older", 1, 100);
    // The empty, undecodable and deleted entries have the latest times, 900 to 960, so one that
    // slipped through would stand at the front of the result.
    put("tabs", "empty", 0, 900);
    put("tabs", "newer", 2, 300);
    mirror.upsertLocal("tabs", "broken", R"({"deviceID":"broken"})", 950);
    put("closed", "older", 4, 100);
    // Open and closed tabs are judged separately: this device has two open tabs and appears in the
    // first list, but drops out of the closed one.
    put("closed", "newer", 0, 300);
    mirror.deleteLocal("tabs", "gone", 960);

    const auto ids = [](const std::vector<DeviceTabs>& devices) {
        std::vector<std::string> out;
        for (const auto& device : devices) out.push_back(device.deviceID);
        return out;
    };
    EXPECT_EQ(ids(library.otherDevicesTabs("this")), (std::vector<std::string>{"newer", "older"}));
    // Without an ID to leave out, "this" takes its place by time: 500, 300, 100.
    EXPECT_EQ(ids(library.otherDevicesTabs(std::nullopt)), (std::vector<std::string>{"this", "newer", "older"}));
    EXPECT_EQ(ids(library.otherDevicesClosedTabs("this")), (std::vector<std::string>{"older"}));
}

// ---------------------------------------------------------------------------
// Favorites and reading list

TEST_F(SyncedLibraryTest, AddingAFavoriteReturnsTheStoredOneOrANewOneAfterTheHighestPosition) {
    // An empty collection starts at position 0; later additions take the highest stored position
    // plus one.
    const auto first = library.addFavorite("Example", "https://example.com/");
    EXPECT_EQ(first.position, 0);
    EXPECT_FALSE(first.isPinned);
    ASSERT_TRUE(Uuid::parse(first.id));
    // Text equal to its upper-cased form means the UUID has no lower-case hex digits.
    EXPECT_EQ(first.id, text::toUpper(first.id));
    EXPECT_EQ(library.item<FavoriteItem>("favorites", first.id), first);
    acknowledgeAll();

    // The stored item, unchanged and not written again.
    EXPECT_EQ(library.addFavorite("Another title", "https://example.com/"), first);
    EXPECT_EQ(mirror.dirtyCount(), 0);
    EXPECT_TRUE(library.isFavorite("https://example.com/"));
    EXPECT_FALSE(library.isFavorite("https://example.com"));  // exact text only

    // Positions continue after the highest, gaps and all.
    mirror.upsertLocal("favorites", "F7", encoded(FavoriteItem{"F7", false, 7, "Seven", "https://seven.test/"}), 1);
    struct Case {
        std::string title, url, expectedTitle;
        int64_t expectedPosition;
    };
    // The cases share one library, so each adds one to the position before it: 7 is stored, then
    // come 8, 9, 10 and 11. An empty title falls back to the host, or to the whole address when it
    // has no host, as with mailto. A title that is given is not trimmed.
    const Case cases[] = {
        {"", "https://www.host.test/a/b?c", "www.host.test", 8},
        {"", "not an address", "not an address", 9},
        {"", "mailto:someone@host.test", "mailto:someone@host.test", 10},
        {"  Kept as given ", "https://kept.test/", "  Kept as given ", 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const auto made = library.addFavorite(c.title, c.url);
        EXPECT_EQ(made.title, c.expectedTitle);
        EXPECT_EQ(made.position, c.expectedPosition);
        EXPECT_EQ(made.url, c.url);
        EXPECT_TRUE(library.hasFavorite(c.url));
    }

    // Only negative positions stored: one more than the highest, not 0.
    ScratchFolder other{"synced-library-negative"};
    SyncDatabase negative{other / "sync.sqlite"};
    // Here -5 + 1 gives -4; a maximum that started at -1 to cover the empty case would give 0.
    negative.upsertLocal("favorites", "N", encoded(FavoriteItem{"N", false, -5, "N", "https://n.test/"}), 1);
    EXPECT_EQ(SyncedLibrary(negative).addFavorite("M", "https://m.test/").position, -4);
}

TEST_F(SyncedLibraryTest, FavoritesSortByPositionThenPlainTitleKeepingTies) {
    // IDs are numbered in input order to make ties visible. Within position 1, plain comparison
    // puts upper case before lower: both "B" entries, 3 then 5 as they came in, then "a", then
    // "b". Position 0 leads and position 2 ends the list whatever their titles.
    std::vector<FavoriteItem> items = {
        {"1", false, 2, "b", "u1"}, {"2", false, 1, "b", "u2"}, {"3", false, 1, "B", "u3"},
        {"4", false, 1, "a", "u4"}, {"5", false, 1, "B", "u5"}, {"6", false, 0, "z", "u6"},
    };
    sortFavoriteItems(items);
    std::vector<std::string> ids;
    for (const auto& item : items) ids.push_back(item.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"6", "3", "5", "4", "2", "1"}));
}

TEST_F(SyncedLibraryTest, RemovingAFavoriteTakesEveryCopyTombstoningOnlyThoseTheServerHas) {
    const std::string page = "https://page.test/";
    // One copy came from another device through the server; one was added here and never sent.
    mirror.storeRemote("favorites", "SENT", encoded(FavoriteItem{"SENT", false, 0, "Page", page}), 10, 5, false, "r5");
    mirror.upsertLocal("favorites", "LOCAL", encoded(FavoriteItem{"LOCAL", false, 3, "Page", page}), 20);
    const auto kept = library.addFavorite("Other", "https://other.test/");

    // Matches on the address, not on an ID, so both copies go. The local one was never sent, so
    // its row can vanish; the sent one must stay as a dirty tombstone, or the server would not
    // learn of the removal.
    library.removeFavorite(page);
    EXPECT_FALSE(library.isFavorite(page));
    EXPECT_FALSE(mirror.record("favorites", "LOCAL"));
    const auto tombstone = mirror.record("favorites", "SENT");
    ASSERT_TRUE(tombstone);
    EXPECT_TRUE(tombstone->deleted);
    EXPECT_TRUE(tombstone->dirty);
    EXPECT_EQ(tombstone->json, "");
    EXPECT_EQ(library.favorites(), std::vector<FavoriteItem>{kept});
}

TEST_F(SyncedLibraryTest, AddingAReadingItemAgainMarksItUnreadWithANewTime) {
    library.addReadingItem("Story", "https://news.test/story");
    // Reading items are keyed by their address, which is why a second add of the same one replaces
    // the row and the list below still has one entry.
    auto stored = library.item<ReadingItem>("reading", "https://news.test/story");
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, (ReadingItem{clock, false, "Story", "https://news.test/story"}));

    stored->isRead = true;
    // Marks the item read directly in the mirror, so the later add has a flag to reset.
    mirror.upsertLocal("reading", stored->url, encoded(*stored), 1);
    tick(60s);
    library.addReadingItem("Story, updated", "https://news.test/story");
    EXPECT_EQ(library.readingItems(),
              (std::vector<ReadingItem>{{clock, false, "Story, updated", "https://news.test/story"}}));
}

// ---------------------------------------------------------------------------
// Preferences

TEST_F(SyncedLibraryTest, PreferencesAreWrittenOnlyWhenTheyDifferFromWhatIsStoredOrTheDefaults) {
    library.storePreferences(SearchPreferences{});
    // With nothing stored, the defaults are already what preferences() reports, so no row is made.
    // storedSearchPreferences() tells the two states apart: it is empty until a record exists.
    EXPECT_FALSE(mirror.record("prefs", "prefs"));
    EXPECT_EQ(library.preferences(), SearchPreferences{});
    EXPECT_EQ(library.storedSearchPreferences(), std::nullopt);

    SearchPreferences changed;
    changed.region = "ch";
    changed.videoLayoutIsGrid = false;
    library.storePreferences(changed);
    EXPECT_EQ(library.preferences(), changed);
    EXPECT_EQ(library.storedSearchPreferences(), changed);
    acknowledgeAll();
    library.storePreferences(changed);
    EXPECT_EQ(mirror.dirtyCount(), 0);

    // Back to the defaults is a change once something is stored.
    library.storePreferences(SearchPreferences{});
    EXPECT_EQ(pending(), (std::vector<std::string>{"prefs/prefs"}));
    EXPECT_EQ(library.storedPreferences(), SyncedPreferences{SearchPreferences{}});

    // A record that does not decode reads as the defaults and is written again.
    mirror.upsertLocal("prefs", "prefs", R"({"search":{"language":"de"}})", 1);
    acknowledgeAll();
    // The two reads differ on a damaged record: preferences() falls back to the defaults while
    // storedPreferences() reports nothing stored. The write below must not be decided by the first
    // alone, or storing the defaults would look like no change and the damaged text would stay.
    EXPECT_EQ(library.preferences(), SearchPreferences{});
    EXPECT_EQ(library.storedPreferences(), std::nullopt);
    library.storePreferences(SearchPreferences{});
    EXPECT_EQ(pending(), (std::vector<std::string>{"prefs/prefs"}));
    EXPECT_EQ(library.storedPreferences(), SyncedPreferences{SearchPreferences{}});
}

// ---------------------------------------------------------------------------
// Search history

TEST_F(SyncedLibraryTest, RecordingASearchCountsItsCleanedTextUnderItsLowerCasedKey) {
    library.recordSearch("  \tDark   \t matter\n");
    // Outer white space is dropped and each inner run becomes one space. The row key is
    // lower-cased, while the stored query keeps its capitals.
    EXPECT_EQ(library.item<SearchHistoryItem>("searches", "dark matter"), (SearchHistoryItem{1, clock, "Dark matter"}));

    tick();
    library.recordSearch("dark matter");
    // Both spellings fall on the key "dark matter", so the count goes from 1 to 2 in a single row
    // and the query takes the latest spelling.
    EXPECT_EQ(library.item<SearchHistoryItem>("searches", "dark matter"), (SearchHistoryItem{2, clock, "dark matter"}));
    EXPECT_EQ(mirror.liveRecordCount("searches"), 1);

    // Empty text, ASCII blanks, control characters and Unicode spaces (no-break and em space)
    // leave nothing after cleaning and must not create a row under an empty key; the single row
    // counted is the one from above.
    for (const char* nothing : {"", " \t\n ", "\x01\x1f\x7f", "\u00a0\u2003"}) {
        SCOPED_TRACE(nothing);
        library.recordSearch(nothing);
        EXPECT_EQ(mirror.liveRecordCount("searches"), 1);
    }

    // An undecodable stored item counts as absent: the count starts over.
    mirror.upsertLocal("searches", "broken", "{}", 1);
    library.recordSearch("BROKEN");
    EXPECT_EQ(library.item<SearchHistoryItem>("searches", "broken")->count, 1);
}

TEST_F(SyncedLibraryTest, MatchingSearchesFoldTheTextAndPutBeginningsFirstThenCountThenLastUse) {
    // Counts and times are chosen to separate the ranking rules: "Grand CAFÉ" has 9 uses but
    // merely contains the text, "Cafés of Paris" and "cafeteria" tie at 2 and are split by time,
    // 140 against 130, and "tea" with 50 must not appear without a match.
    storeSearch("Café Crème", 1, 100);
    storeSearch("café", 4, 110);
    storeSearch("Grand CAFÉ", 9, 120);
    storeSearch("cafeteria", 2, 130);
    storeSearch("Cafés of Paris", 2, 140);
    storeSearch("ｃａｆｅ ｗｉｄｅ", 1, 150);
    storeSearch("tea", 50, 160);

    struct Case {
        std::string typed;
        size_t limit;
        std::vector<std::string> expected;
    };
    // Folding ignores case, accents and full-width forms, so "cafe" also matches the accented,
    // capital and wide spellings. For "c" with limit 3, "café" is offered since it is longer than
    // the typed text, and it leads with 4 uses. "cafe c" leaves "Café Crème" alone, because the
    // other rows lack that sequence.
    const Case cases[] = {
        // The search typed in full ("café") is not offered again; the one that
        // only contains the text comes last despite its count.
        {"cafe", 10, {"Cafés of Paris", "cafeteria", "ｃａｆｅ ｗｉｄｅ", "Café Crème", "Grand CAFÉ"}},
        {" \tCAFÉ  ", 10, {"Cafés of Paris", "cafeteria", "ｃａｆｅ ｗｉｄｅ", "Café Crème", "Grand CAFÉ"}},
        {"cafe", 2, {"Cafés of Paris", "cafeteria"}},
        {"c", 3, {"café", "Cafés of Paris", "cafeteria"}},
        {"cafe c", 10, {"Café Crème"}},
        {"cafe\n", 10, {}},  // line breaks are not trimmed
        {"cafe", 0, {}},
        {"  ", 10, {}},
        {"nothing like it", 10, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed + " limit " + std::to_string(c.limit));
        EXPECT_EQ(queries(library.matchingSearches(c.typed, c.limit)), c.expected);
    }
}

TEST_F(SyncedLibraryTest, RelatedSearchesShareASignificantTermAndLeaveOutTheSameQuery) {
    // All counts are 1, so the order expected below agrees with the last use: 130, 120, 110.
    storeSearch("Black Hôles", 1, 100);      // the same query, accented and capitalised
    storeSearch("holes in socks", 1, 110);
    storeSearch("black coffee", 1, 130);
    storeSearch("white dwarf", 1, 140);
    storeSearch("the black", 1, 120);
    storeSearch("of a", 1, 150);

    struct Case {
        std::string query;
        size_t limit;
        std::vector<std::string> expected;
    };
    // "black holes" gives the terms black and holes, and one shared term is enough. For "the of a"
    // no term is left, although stored searches contain those very words.
    const Case cases[] = {
        {"black holes", 6, {"black coffee", "the black", "holes in socks"}},
        {"black holes", 1, {"black coffee"}},
        {"black holes", 0, {}},
        {"the of a", 6, {}},  // only stop words
        {"x y z", 6, {}},     // only one-letter words
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(library.relatedSearches(c.query, c.limit), c.expected);
    }
}

TEST_F(SyncedLibraryTest, RecentSearchesAreTheNewestFirst) {
    // The oldest search has the highest count, which shows that use counts have no say here.
    storeSearch("first", 9, 100);
    storeSearch("third", 1, 300);
    storeSearch("second", 1, 200);
    EXPECT_EQ(queries(library.recentSearches(10)), (std::vector<std::string>{"third", "second", "first"}));
    EXPECT_EQ(queries(library.recentSearches(2)), (std::vector<std::string>{"third", "second"}));
    EXPECT_TRUE(library.recentSearches(0).empty());
}

// A mirror whose reads fail while its writes still work (a denied SELECT).
int denySelect(void*, int action, const char*, const char*, const char*, const char*) {
    // SQLite asks this callback while it compiles a statement; denying the SELECT action makes
    // that compilation fail with an error, whereas the other actions pass.
    return action == SQLITE_SELECT ? SQLITE_DENY : SQLITE_OK;
}

TEST_F(SyncedLibraryTest, AFailedReadIsNeverTakenForAnAbsentRecord) {
    ScratchFolder other{"synced-library-failing"};
    SyncDatabase failing{other / "sync.sqlite"};
    SyncedLibrary onFailing{failing, [this] { return clock; }};
    SearchPreferences german;
    german.language = "de";
    // The rows are stored before reads are blocked, and nothing has been read through onFailing
    // yet, so it holds no decoded copy that could answer in place of the mirror.
    failing.upsertLocal("searches", "dark matter", encoded(SearchHistoryItem{5, at(100), "dark matter"}), 100);
    failing.upsertLocal("prefs", "prefs", encoded(SyncedPreferences{german}), 100);
    failing.upsertLocal("closed", "D1", encoded(DeviceTabs{"D1", "Laptop", "linux", tabs("closed", 2), at(100)}), 100);

    sqlite3_set_authorizer(failing.db().handle(), denySelect, nullptr);
    // Taken for absent rows, these would give a count of 1, defaults skipped as unchanged and an
    // empty closed list skipped as never used. After a failed read the search is dropped instead,
    // while the other two are written without a comparison.
    onFailing.recordSearch("dark matter");               // a count it cannot read is not restarted
    onFailing.storePreferences(SearchPreferences{});     // back to the defaults is not lost
    onFailing.storeDeviceTabs({}, {}, "D1", "Laptop", "linux");  // nor is an emptied closed list
    EXPECT_TRUE(onFailing.matchingSearches("dark", 4).empty());
    sqlite3_set_authorizer(failing.db().handle(), nullptr, nullptr);

    // Still 5: neither restarted at 1 nor raised to 6.
    EXPECT_EQ(onFailing.item<SearchHistoryItem>("searches", "dark matter")->count, 5);
    EXPECT_EQ(onFailing.preferences(), SearchPreferences{});
    EXPECT_TRUE(onFailing.item<DeviceTabs>("closed", "D1")->tabs.empty());
}

// A library keeps what it decoded until the mirror changes: after each way the
// mirror can change, its reads equal those of a library that decodes afresh.
TEST_F(SyncedLibraryTest, KeptReadsFollowEveryChangeOfTheMirror) {
    // A second connection writes to the same file without passing through the mirror object, so
    // the library has to notice its change from the database itself.
    SyncDatabase otherConnection{folder / "sync.sqlite"};
    const std::vector<std::pair<std::string, std::function<void()>>> changes = {
        {"through the library", [&] { library.addFavorite("Docs", "https://docs.test/"); }},
        {"a second library sharing the mirror", [&] { SyncedLibrary(mirror).addFavorite("Mail", "https://mail.test/"); }},
        {"a record from the server",
         [&] {
             mirror.storeRemote("favorites", "remote", encoded(FavoriteItem{.id = "remote", .position = 5, .title = "Remote",
                                                                             .url = "https://r.test/"}),
                                100, 7, false, "R1");
         }},
        {"a removal", [&] { library.removeFavorite("https://docs.test/"); }},
        {"another connection to the file",
         [&] { otherConnection.upsertLocal("searches", "elsewhere", encoded(SearchHistoryItem{1, at(500), "elsewhere"}), 500); }},
        {"a search recorded", [&] { library.recordSearch("Here"); }},
    };
    for (const auto& [name, change] : changes) {
        // On the first pass nothing has been read yet, and without kept lists the comparison after
        // the change could not expose a stale copy.
        library.favorites();
        library.recentSearches(10);
        change();
        // Built after the change, so it starts with nothing kept and has to decode the current
        // rows.
        const SyncedLibrary fresh{mirror};
        EXPECT_EQ(library.favorites(), fresh.favorites()) << name;
        EXPECT_EQ(library.recentSearches(10), fresh.recentSearches(10)) << name;
    }
    // Docs, Mail and Remote were added and Docs removed, which leaves 2. "Here" was recorded on
    // the fixture's clock, far later than the 500 of "elsewhere".
    EXPECT_EQ(library.favorites().size(), 2u);
    EXPECT_EQ(queries(library.recentSearches(10)), (std::vector<std::string>{"Here", "elsewhere"}));

    // A change read inside a transaction that then rolls back is not kept.
    mirror.db().execute("BEGIN");
    storeSearch("rolled back", 1, 900);
    // Reading inside the transaction sees the third search. If that list were kept, the read after
    // ROLLBACK would go on showing a row that no longer exists.
    EXPECT_EQ(library.recentSearches(10).size(), 3u);
    mirror.db().execute("ROLLBACK");
    EXPECT_EQ(queries(library.recentSearches(10)), (std::vector<std::string>{"Here", "elsewhere"}));

    // Nor is a read that failed.
    library.addFavorite("Maps", "https://maps.test/");
    // The added favorite makes the kept list out of date, so the next call has to read and meets
    // the denied SELECT. The empty answer must not be kept; afterwards Mail, Remote and Maps give
    // 3.
    sqlite3_set_authorizer(mirror.db().handle(), denySelect, nullptr);
    EXPECT_TRUE(library.favorites().empty());
    sqlite3_set_authorizer(mirror.db().handle(), nullptr, nullptr);
    EXPECT_EQ(library.favorites().size(), 3u);
}

// A collection read once is not read again after writes to other collections.
TEST_F(SyncedLibraryTest, WritesToOtherCollectionsKeepACollectionRead) {
    for (const char* id : {"A", "B"})
        mirror.storeRemote("tabs", id, encoded(DeviceTabs{id, id, "linux", tabs(id, 3), at(100)}), 100, 1, false, id);
    // The shared form hands out handles to the decoded records, and the check against this list
    // below compares the handles without dereferencing them.
    const auto first = library.sharedDeviceTabs(std::nullopt, "tabs");
    ASSERT_EQ(first.size(), 2u);
    // Device A's closed list has the same key as its tabs but lies in another collection, so it
    // must not disturb the read of "tabs". The pull position is a meta value, not a record.
    const std::vector<std::pair<std::string, std::function<void()>>> writes = {
        {"a search recorded", [&] { library.recordSearch("kept"); }},
        {"preferences stored", [&] { library.storePreferences(SearchPreferences{.language = "fr"}); }},
        {"a favorite added", [&] { library.addFavorite("Docs", "https://docs.test/"); }},
        {"a closed list pulled",
         [&] { mirror.storeRemote("closed", "A", encoded(DeviceTabs{"A", "A", "linux", tabs("c", 1), at(100)}), 100, 2,
                                  false, "C"); }},
        {"pushed records acknowledged", [&] { acknowledgeAll(); }},
        {"the pull position stored", [&] { mirror.setMetaValue(SyncDatabase::kCursorKey, "42"); }},
    };
    for (const auto& [name, write] : writes) {
        SCOPED_TRACE(name);
        write();
        // Read without a statement: a read of the rows would fail here.
        sqlite3_set_authorizer(mirror.db().handle(), denySelect, nullptr);
        const auto kept = library.sharedDeviceTabs(std::nullopt, "tabs");
        // Lifted before the last comparison, whose fresh library has to read the rows.
        sqlite3_set_authorizer(mirror.db().handle(), nullptr, nullptr);
        EXPECT_EQ(kept, first);
        EXPECT_EQ(library.deviceTabs(std::nullopt, "tabs"), SyncedLibrary(mirror).deviceTabs(std::nullopt, "tabs"));
    }
}

// After any change of a collection's rows its read equals a fresh library's, and
// records whose payload is unchanged keep what was decoded from them.
TEST_F(SyncedLibraryTest, ChangedRecordsAreSeenAndOnlyTheyAreDecodedAgain) {
    auto payload = [](const std::string& id, int count, double updated = 100) {
        return encoded(DeviceTabs{id, "Name " + id, "linux", tabs(id, count), at(updated)});
    };
    struct Case {
        const char* what;
        std::function<void(SyncDatabase&, SyncedLibrary&)> change;
        std::vector<std::string> kept;  // devices that keep their decoded record
    };
    // Each case names the devices whose decoded record must survive. The second one reuses time 10
    // and sequence 1 from the setup, so a check of those two numbers would miss the new payload.
    // The last two bypass this mirror's own write methods, by a plain UPDATE and by another
    // connection.
    const Case cases[] = {
        {"one device's tabs pulled anew",
         [&](SyncDatabase& db, SyncedLibrary&) { db.storeRemote("tabs", "A", payload("A", 4), 50, 9, false, "RA"); },
         {"B", "C"}},
        {"a new payload at the same time and sequence",
         [&](SyncDatabase& db, SyncedLibrary&) { db.storeRemote("tabs", "A", payload("A", 5), 10, 1, false, "RA"); },
         {"B", "C"}},
        {"one device's tabs stored here",
         [&](SyncDatabase&, SyncedLibrary& library) {
             // With no closed tabs and no closed row for B, this writes the tabs row alone.
             library.storeDeviceTabs(tabs("new", 2), {}, "B", "Name B", "linux");
         },
         {"A", "C"}},
        {"a device deleted here", [&](SyncDatabase& db, SyncedLibrary&) { db.deleteLocal("tabs", "C", 60); },
         {"A", "B"}},
        {"a deletion pulled",
         [&](SyncDatabase& db, SyncedLibrary&) { db.storeRemote("tabs", "A", "", 60, 9, false, "RA"); }, {"B", "C"}},
        {"a row dropped", [&](SyncDatabase& db, SyncedLibrary&) { db.deleteRecord("tabs", "B"); }, {"A", "C"}},
        {"a new device pulled",
         [&](SyncDatabase& db, SyncedLibrary&) { db.storeRemote("tabs", "D", payload("D", 1, 200), 60, 9, false, "RD"); },
         {"A", "B", "C"}},
        {"a payload that no longer decodes",
         [&](SyncDatabase& db, SyncedLibrary&) { db.storeRemote("tabs", "B", "{\"deviceID\":\"B\"}", 60, 9, false, "RB"); },
         {"A", "C"}},
        {"the bad payload made good",
         [&](SyncDatabase& db, SyncedLibrary&) { db.storeRemote("tabs", "X", payload("X", 2), 60, 9, false, "RX"); },
         {"A", "B", "C"}},
        {"a row changed by a statement of the caller's own",
         [&](SyncDatabase& db, SyncedLibrary&) {
             db.db().execute("UPDATE records SET json = ? WHERE collection = 'tabs' AND key = 'C'", {payload("C", 7)});
         },
         {"A", "B"}},
        {"a row changed through another connection",
         [&](SyncDatabase&, SyncedLibrary&) {
             SyncDatabase other{folder / "cases.sqlite"};
             other.upsertLocal("tabs", "A", payload("A", 8), 70);
         },
         {"B", "C"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a new database. The write-ahead log and shared-memory files belong to
        // the one being removed, and leftovers beside a new file of the same name could bring old
        // content into it or damage it. The previous case's connections were local to the loop
        // body, so they are closed by now.
        std::filesystem::remove(folder / "cases.sqlite");
        std::filesystem::remove(folder / "cases.sqlite-wal");
        std::filesystem::remove(folder / "cases.sqlite-shm");
        SyncDatabase db{folder / "cases.sqlite"};
        SyncedLibrary reader{db, [this] { return clock; }};
        db.storeRemote("tabs", "A", payload("A", 1, 300), 10, 1, false, "RA");
        db.storeRemote("tabs", "B", payload("B", 2, 200), 20, 2, false, "RB");
        db.storeRemote("tabs", "C", payload("C", 3, 100), 30, 3, false, "RC");
        // Stored but undecodable, so four rows give three devices. The case that repairs it
        // expects A, B and C as kept and not X, since X had no decoded record before.
        db.storeRemote("tabs", "X", "not a record", 40, 4, false, "RX");
        const auto before = reader.sharedDeviceTabs(std::nullopt, "tabs");
        ASSERT_EQ(before.size(), 3u);

        c.change(db, reader);
        const auto after = reader.sharedDeviceTabs(std::nullopt, "tabs");
        // Two separate checks follow: the values must equal a fresh library's, and the handles are
        // looked up in the earlier result to see which records were not decoded again.
        std::vector<DeviceTabs> values;
        for (const auto& device : after) values.push_back(*device);
        EXPECT_EQ(values, SyncedLibrary(db).deviceTabs(std::nullopt, "tabs"));
        std::vector<std::string> kept;
        for (const auto& device : after)
            if (std::ranges::find(before, device) != before.end()) kept.push_back(device->deviceID);
        std::ranges::sort(kept);
        EXPECT_EQ(kept, c.kept);
    }
}

// ---------------------------------------------------------------------------
// Two devices over the loopback sync server

struct Device {
    // Members are initialised in the order they are declared below, which is what lets the engine
    // and the library use the mirror, client and key. The engine's key callback captures this, so
    // a Device must stay at its address. The clock is captured by reference, which gives both
    // devices the same time.
    Device(WaitableScheduler& scheduler, FakeBackend& backend, const std::filesystem::path& file,
           const std::string& token, const SecretKey& key, Date& clock)
        : mirror(file),
          client(scheduler, backend.configuration(), [token] { return std::optional<std::string>(token); },
                 backend.clientOptions()),
          accountKey(key),
          engine(scheduler, mirror, client, [this] { return std::optional<SecretKey>(accountKey); }),
          library(mirror, [&clock] { return clock; }) {}

    SyncDatabase mirror;
    BackendClient client;
    const SecretKey accountKey;
    SyncEngine engine;
    SyncedLibrary library;
};

class SyncedLibraryDevicesTest : public ::testing::Test {
protected:
    FakeBackend backend;
    FakeSyncServer server{backend};
    WaitableScheduler scheduler;
    ScratchFolder folder{"synced-library-devices"};
    const SecretKey key = SecretKey::random();
    const FakeSyncServer::Account account = server.newAccount(key);
    Date clock = at(1'800'000'000);
    // The devices come last, since they use the scheduler, folder, account, key and clock declared
    // before them. They share one key and account but have their own token and mirror file, so
    // records pass between them through the server.
    Device first{scheduler, backend, folder / "first.sqlite", account.firstToken, key, clock};
    Device second{scheduler, backend, folder / "second.sqlite", account.secondToken, key, clock};

    // Runs one sync to its end. The engine reports through a callback, so the scheduler is driven
    // until the outcome arrives or 30 seconds pass; the second assertion then asks whether the
    // sync itself succeeded. A failed assertion returns from this helper alone, hence the
    // ASSERT_NO_FATAL_FAILURE around the calls.
    void sync(Device& device) {
        std::optional<SyncEngine::Outcome<SyncReport>> outcome;
        device.engine.sync([&](SyncEngine::Outcome<SyncReport> o) { outcome = std::move(o); });
        ASSERT_TRUE(scheduler.runUntil([&] { return outcome.has_value(); }, 30s));
        ASSERT_TRUE(outcome && *outcome);
    }
};

TEST_F(SyncedLibraryDevicesTest, SearchesRecordedOnTwoDevicesKeepTheLargerCountAndTheLaterUse) {
    first.library.recordSearch("dark matter");
    clock += 10s;
    first.library.recordSearch("dark matter");
    first.library.recordSearch("dark matter");
    const Date firstLast = clock;
    ASSERT_NO_FATAL_FAILURE(sync(first));

    // The second device records the same query before it has pulled the first's.
    clock += 50s;
    // This device starts its own count at 1 under the same lower-cased key, so the two records
    // have to be merged when it syncs.
    second.library.recordSearch("Dark Matter");
    const Date secondLast = clock;
    ASSERT_GT(secondLast, firstLast);
    // Order matters: the second device's sync brings both records together, and the first has to
    // sync again after it to receive the result.
    ASSERT_NO_FATAL_FAILURE(sync(second));
    ASSERT_NO_FATAL_FAILURE(sync(first));

    for (Device* device : {&first, &second}) {
        SCOPED_TRACE(device == &first ? "first" : "second");
        const auto recent = device->library.recentSearches(10);
        ASSERT_EQ(recent.size(), 1u);
        // The larger of 3 and 1 is kept, not their sum of 4, while the time comes from the second
        // device. The merge must also leave no row pending on either side.
        EXPECT_EQ(recent[0].count, 3);
        EXPECT_EQ(recent[0].lastUsed, secondLast);
        EXPECT_EQ(device->mirror.dirtyCount(), 0);
    }
}

TEST_F(SyncedLibraryDevicesTest, FavoritesAndTabsTravelAndARemovalReachesTheOtherDevice) {
    first.library.addFavorite("Page", "https://page.test/");
    first.library.storeDeviceTabs(tabs("open", 3), tabs("closed", 1), "first", "Laptop", "linux");
    ASSERT_NO_FATAL_FAILURE(sync(first));
    ASSERT_NO_FATAL_FAILURE(sync(second));

    EXPECT_TRUE(second.library.isFavorite("https://page.test/"));
    const auto others = second.library.otherDevicesTabs("second");
    ASSERT_EQ(others.size(), 1u);
    EXPECT_EQ(others[0].deviceName, "Laptop");
    EXPECT_EQ(others[0].tabs, tabs("open", 3));
    // The record this device stored itself is left out by its ID, and the second device has stored
    // no tabs.
    EXPECT_TRUE(first.library.otherDevicesTabs("first").empty());

    second.library.removeFavorite("https://page.test/");
    // The record came from the server, so its removal leaves a tombstone here; this sync passes it
    // on, and the first device's next sync applies it.
    ASSERT_NO_FATAL_FAILURE(sync(second));
    ASSERT_NO_FATAL_FAILURE(sync(first));
    EXPECT_FALSE(first.library.isFavorite("https://page.test/"));
    EXPECT_TRUE(first.library.favorites().empty());
}

}  // namespace
}  // namespace quarn::test
