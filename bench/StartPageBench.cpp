// The data of every start-page section on a large profile: 100,000 visits of about
// 20,000 addresses, 10,000 bookmarks, and a synchronised library of 500 favorites,
// 200 reading items and 1,000 searches. Prints the median and 95th percentile of one
// StartPageSections::build with every section switched on (target: p95 at most 5 ms),
// and of the two grouped history statements on the table, for comparison.
//
//   make bench && build/StartPageBench

#include "account/PortalRecords.hpp"
#include "app/ProfileDatabase.hpp"
#include "library/BookmarkStore.hpp"
#include "library/HistoryStore.hpp"
#include "startpage/StartPageSections.hpp"
#include "support/ScratchFolder.hpp"
#include "sync/SyncDatabase.hpp"
#include "sync/SyncedLibrary.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>

using namespace quarn;
using Clock = std::chrono::steady_clock;

namespace {

// The first 20,000 visits cover each address once and the other 80,000 repeat some of them, so
// kVisits must be at least kAddresses for every address to appear.
constexpr int kVisits = 100'000;
constexpr int kAddresses = 20'000;
constexpr int kBookmarks = 10'000;

// The page's sources over real stores, as the running browser reads them.
struct StoreSource : StartPageSource {
    // Only references are held, so the three stores must outlive this source.
    HistoryStore& history;
    BookmarkStore& bookmarkStore;
    SyncedLibrary& library;
    AppSettings values;

    StoreSource(HistoryStore& h, BookmarkStore& b, SyncedLibrary& l) : history(h), bookmarkStore(b), library(l) {
        // A reference, because changing a copy would leave the settings this source hands out as
        // they were.
        auto& s = values.startPage;
        s.showRecentlyClosed = s.showBookmarks = s.showPrivacyDashboard = true;
    }
    AppSettings settings() const override { return values; }
    bool isPrivate() const override { return false; }
    bool isSignedIn() const override { return true; }
    std::vector<HandoffItem> incomingHandoffs() const override { return library.handoffItems(); }
    // This answer and the other empty or zero ones have no store behind them here, so they add
    // almost nothing to the measured build.
    std::vector<Workspace> workspaces() const override { return {}; }
    Uuid activeWorkspaceID() const override { return {}; }
    int64_t tabCount(const Uuid&) const override { return 0; }
    std::vector<TabSnapshot> recentlyClosed() const override { return {}; }
    std::vector<HistorySuggestion> mostVisited(int64_t limit) const override { return history.mostVisited(limit); }
    std::vector<HistorySuggestion> recentlyVisited(int64_t limit) const override {
        return history.recentlyVisited(limit);
    }
    int64_t historyCount() const override { return history.countEntries(); }
    std::vector<Bookmark> bookmarks(size_t limit) const override { return bookmarkStore.firstBookmarks(limit); }
    std::vector<FavoriteItem> favorites() const override { return library.favorites(); }
    SearchPreferences searchPreferences() const override { return library.preferences(); }
    std::vector<SearchHistoryItem> recentSearches(size_t limit) const override { return library.recentSearches(limit); }
    std::vector<PortalDevice> otherDevices() const override { return buildPortalDevices(std::nullopt, library); }
    std::vector<ReadingItem> readingItems() const override { return library.readingItems(); }
    std::vector<NamedSession> namedSessions() const override { return {}; }
    int ruleCount() const override { return 0; }
    SyncCoordinator::Phase syncPhase() const override { return SyncCoordinator::Phase::idle(); }
};

// Times each call of f on its own, the first included, then sorts the times and reads them by
// index. There must be at least one run, since the indexes assume a filled list.
template <typename F>
void report(const char* name, int runs, F&& f) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        // Whatever the callable creates is also destroyed within this call, so freeing the result
        // counts towards the time.
        f();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    // With 200 runs these are indexes 100 and 190. With 10 or 20 runs the second index is 9 or 19,
    // the last one, so the p95 shown is the slowest run.
    std::printf("%-40s median %7.3f ms   p95 %7.3f ms\n", name, ms[ms.size() / 2], ms[ms.size() * 95 / 100]);
}

}  // namespace

int main() {
    // Declared first so that it is destroyed last, after the stores and databases that use files
    // in it.
    test::ScratchFolder dir{"quarn-start-bench"};
    auto db = openProfileDatabase(dir.path() / "profile.sqlite");
    // The fixed seed gives the same visits on every run, which keeps results comparable.
    std::mt19937 random(7);
    // One transaction for all 110,000 inserts; otherwise SQLite would commit each row separately.
    db->execute("BEGIN");
    double t = 1'670'000'000;
    for (int i = 0; i < kVisits; ++i) {
        // Cubing the fraction favours low numbers: 0.5 becomes 0.125, address 2,500, so about half
        // the repeats fall on the first 2,500 addresses. The largest fraction, 0.99999, gives
        // 19,999, still in range.
        const int u = i < kAddresses ? i : static_cast<int>(std::pow(random() % 100000 / 100000.0, 3) * kAddresses);
        // Each visit is 1 to 200 later than the one before, so no two share a time.
        t += 1 + random() % 200;
        db->execute("INSERT INTO history(url, title, visited_at) VALUES(?,?,?)",
                    {"https://site" + std::to_string(u) + ".example/page", "Site " + std::to_string(u), t});
    }
    // Every fiftieth row is a folder with a null address, which makes 200 folders and 9,800
    // bookmarks, all without a parent.
    for (int i = 0; i < kBookmarks; ++i)
        db->execute("INSERT INTO bookmarks(id, parent_id, is_folder, title, url, position, created_at, tags) "
                    "VALUES(?,?,?,?,?,?,?,?)",
                    {"B" + std::to_string(i), SQLValue(), i % 50 == 0 ? 1 : 0, "Bookmark " + std::to_string(i),
                     i % 50 == 0 ? SQLValue() : SQLValue("https://b" + std::to_string(i) + ".example/"), i,
                     1'600'000'000.0 + i, ""});
    db->execute("COMMIT");
    HistoryStore history(db);
    BookmarkStore bookmarks(db);
    // Keeps the loading of the mirror out of the timed runs below.
    history.waitUntilMirrorLoaded();

    // The library is built over this database, so it is declared first and outlives it.
    SyncDatabase mirror(dir.path() / "sync.sqlite");
    SyncedLibrary library(mirror);
    for (int i = 0; i < 500; ++i) library.addFavorite("Favorite " + std::to_string(i), "https://fav" + std::to_string(i) + ".example/");
    for (int i = 0; i < 200; ++i) library.addReadingItem("Article " + std::to_string(i), "https://read.example/" + std::to_string(i));
    for (int i = 0; i < 1000; ++i) library.recordSearch("query number " + std::to_string(i));

    StoreSource source(history, bookmarks, library);
    report("StartPageSections::build (all sections)", 200, [&] { StartPageSections::build(source); });
    // Each source the build reads, to see where its time goes.
    report("  visit count", 200, [&] { source.historyCount(); });
    report("  favorites", 200, [&] { source.favorites(); });
    report("  recent searches", 200, [&] { source.recentSearches(20); });
    report("  reading items", 200, [&] { source.readingItems(); });
    report("  other devices", 200, [&] { source.otherDevices(); });
    report("  hand-offs", 200, [&] { source.incomingHandoffs(); });
    report("  search preferences", 200, [&] { source.searchPreferences(); });
    report("HistoryStore::mostVisited(8)", 200, [&] { history.mostVisited(8); });
    report("HistoryStore::recentlyVisited(16)", 200, [&] { history.recentlyVisited(16); });
    // Binds the same 8 as the mostVisited call above, so the two times can be compared.
    report("most-visited statement on the table", 10,
           [&] { history.querySuggestions(HistoryStore::kMostVisited, {int64_t{8}}); });
    report("visit count statement on the table", 20, [&] { db->query("SELECT COUNT(*) AS n FROM history"); });
    report("BookmarkStore::firstBookmarks(8)", 200, [&] { bookmarks.firstBookmarks(8); });
    report("bookmark statement on the table", 20, [&] { bookmarks.fetch(BookmarkStore::kTreeOrder); });
    return 0;
}
