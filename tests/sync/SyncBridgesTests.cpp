// Two devices of one account, each with its own profile database, mirror, engine
// and session, synchronised through the loopback sync server. Each run goes the
// way a sync run does: history capture, bookmark capture, the engine, then apply
// for the collections the run changed.
#include "app/ProfileDatabase.hpp"
#include "support/ScratchFolder.hpp"
#include "support/WaitableScheduler.hpp"
#include "support/account/BackendTestSupport.hpp"
#include "support/account/FakeBackend.hpp"
#include "support/sync/FakeSyncServer.hpp"
#include "sync/BookmarkSyncBridge.hpp"
#include "sync/BookmarkSyncItem.hpp"
#include "sync/HistorySyncBridge.hpp"
#include "sync/HistorySyncItem.hpp"
#include "sync/SyncEngine.hpp"
#include "sync/SyncPayloadDecoder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace std::chrono_literals;
using namespace quarn;
using quarn::test::FakeBackend;
using quarn::test::FakeSyncServer;
using quarn::test::ScratchFolder;
using quarn::test::WaitableScheduler;
using Outcome = SyncEngine::Outcome<SyncReport>;

namespace {

// A fixed time in seconds since 1970, so results don't depend on when the tests run.
constexpr double kStart = 1'700'000'000;

Date at(double seconds) { return dateFromSecondsSince1970(seconds); }

// One device with its own files. The bridges hold a reference to the caller's clock, not a copy,
// so advancing it moves their time too, and it must outlive the device.
struct Device {
    Device(WaitableScheduler& scheduler, FakeBackend& backend, const std::filesystem::path& folder, std::string token,
           const SecretKey& key, BackendClient::Options options, const double& clock)
        : profile(openProfileDatabase(folder / "profile.sqlite")),
          history(profile),
          bookmarks(profile),
          mirror(folder / "sync.sqlite"),
          client(scheduler, backend.configuration(), [token] { return std::optional<std::string>(token); },
                 std::move(options)),
          engine(scheduler, mirror, client, [key] { return std::optional<SecretKey>(key); }),
          historyBridge(history, mirror, HistorySyncBridge::kDefaultLimit, [&clock] { return at(clock); }),
          bookmarkBridge(bookmarks, mirror, [&clock] { return at(clock); }) {}

    // Members are built in this order, and later ones take earlier ones: the stores need the
    // profile, the engine needs the mirror and client, and the bridges need the stores and mirror.
    std::shared_ptr<SQLiteDatabase> profile;
    HistoryStore history;
    BookmarkStore bookmarks;
    SyncDatabase mirror;
    BackendClient client;
    SyncEngine engine;
    HistorySyncBridge historyBridge;
    BookmarkSyncBridge bookmarkBridge;

    // Inserts the row directly, so that a test can choose the time of the visit.
    void visit(const std::string& url, const std::string& title, double seconds) {
        profile->execute("INSERT INTO history(url, title, visited_at) VALUES(?,?,?)", {url, title, seconds});
    }
    // Counts rows in the profile, one per visit. This can differ from the visitCount of the
    // synchronised item.
    int64_t visits(const std::string& url) {
        return *profile->query("SELECT COUNT(*) AS n FROM history WHERE url = ?", {url}).front().at("n").asTruncatedInt();
    }
    // Reads the mirror, not the profile. A missing record, a deleted one and one that doesn't
    // decode all give nullopt.
    std::optional<HistorySyncItem> historyItem(const std::string& url) {
        auto record = mirror.record("history", url);
        if (!record || record->deleted) return std::nullopt;
        auto item = syncPayloadDecoder.decode<HistorySyncItem>(record->json);
        return item ? std::optional(*item) : std::nullopt;
    }
    std::optional<Bookmark> bookmark(const std::string& id) {
        auto rows = bookmarks.fetch("SELECT * FROM bookmarks WHERE id = ?", {id});
        return rows.empty() ? std::nullopt : std::optional(rows.front());
    }
    void addBookmark(const BookmarkSyncItem& item) { bookmarks.upsert(item.bookmark()); }
    // "id<parent@position", sorted.
    std::vector<std::string> tree() {
        std::vector<std::string> out;
        // A bookmark at the top level has nothing between the signs, as in "work<@0".
        for (const auto& b : bookmarks.fetch(std::string(BookmarkSyncBridge::kSelectAll)))
            out.push_back(b.id + "<" + b.parentID.value_or("") + "@" + std::to_string(b.position));
        // Makes the comparison independent of the order in which the query returns rows.
        std::sort(out.begin(), out.end());
        return out;
    }
};

// Folders have no address, and all items made here or by page() carry the same time, kStart.
BookmarkSyncItem folderItem(const std::string& id, std::optional<std::string> parent, int64_t position) {
    return {id, std::move(parent), true, "Folder " + id, std::nullopt, {}, position, at(kStart)};
}

// Title and address are both built from the id, so distinct ids give distinct addresses.
BookmarkSyncItem page(const std::string& id, std::optional<std::string> parent, int64_t position) {
    return {id, std::move(parent), false, "Page " + id, "https://" + id + ".test/", {}, position, at(kStart)};
}

class SyncBridgesTest : public ::testing::Test {
protected:
    // Declaration order matters here too: the account needs the server and key, and the devices
    // need the account's tokens, the folder and the clock, which must all exist before makeDevice
    // runs.
    FakeBackend backend;
    FakeSyncServer server{backend};
    WaitableScheduler scheduler;
    ScratchFolder folder{"sync-bridges"};
    const SecretKey key = SecretKey::random();
    const FakeSyncServer::Account account = server.newAccount(key);
    // Starts well after kStart, so visits placed a few seconds after kStart are already in the
    // past at the first capture.
    double clock = kStart + 1000;
    std::unique_ptr<Device> a = makeDevice("a", account.firstToken);
    std::unique_ptr<Device> b = makeDevice("b", account.secondToken);

    // Each device gets its own subfolder, so their databases stay apart, while key, scheduler and
    // clock are shared.
    std::unique_ptr<Device> makeDevice(const std::string& name, const std::string& token) {
        auto options = backend.clientOptions();
        // Both limits are below the 30 seconds sync() waits, so a single stalled request ends
        // before the wait does.
        options.idleTimeout = 5s;
        options.totalTimeout = 20s;
        return std::make_unique<Device>(scheduler, backend, folder / name, token, key, options, clock);
    }

    // One run in the coordinator's order.
    void sync(Device& device) {
        // Each run happens a minute after the last one, so visits set a few seconds after the
        // current clock fall before the next capture.
        clock += 60;
        // The engine works on the mirror, so local changes must be captured into it before the
        // engine runs.
        device.historyBridge.capture();
        device.bookmarkBridge.capture();
        std::optional<Outcome> outcome;
        device.engine.sync([&](Outcome o) { outcome = std::move(o); });
        // A failed ASSERT only leaves this method, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(scheduler.runUntil([&] { return outcome.has_value(); }, 30s));
        ASSERT_TRUE(*outcome);
        if ((*outcome)->changedCollections.contains("history")) device.historyBridge.apply();
        if ((*outcome)->changedCollections.contains("bookmarks")) device.bookmarkBridge.apply();
    }
};

TEST_F(SyncBridgesTest, VisitsTravelMergeAndClearingDeletesThemElsewhere) {
    a->visit("https://shared.test/", "Shared", kStart + 10);
    a->visit("https://shared.test/", "Shared", kStart + 20);
    a->visit("https://only-a.test/", "Only A", kStart + 30);
    ASSERT_NO_FATAL_FAILURE(sync(*a));
    ASSERT_NO_FATAL_FAILURE(sync(*b));
    // A's two visits arrive as one row, while the count of 2 travels inside the item.
    EXPECT_EQ(b->visits("https://shared.test/"), 1);
    EXPECT_EQ(b->visits("https://only-a.test/"), 1);
    EXPECT_EQ(b->historyItem("https://shared.test/")->visitCount, 2);

    // Both visit again, after their last captures; B's visits have no title, so
    // the stored one stays.
    const double t = clock;
    // The next captures are at t + 60 on A and t + 120 on B, so these visits are new to both.
    a->visit("https://shared.test/", "Shared", t + 10);
    b->visit("https://shared.test/", "", t + 20);
    b->visit("https://shared.test/", "", t + 25);
    b->visit("https://only-b.test/", "Only B", t + 15);
    // A sends its change, B merges it with its own and sends the result, and A's second run
    // fetches that.
    ASSERT_NO_FATAL_FAILURE(sync(*a));
    ASSERT_NO_FATAL_FAILURE(sync(*b));
    ASSERT_NO_FATAL_FAILURE(sync(*a));
    const auto onA = a->historyItem("https://shared.test/"), onB = b->historyItem("https://shared.test/");
    ASSERT_TRUE(onA && onB);
    EXPECT_EQ(*onA, *onB);
    // The larger count wins; the counts are not added up. A has 2 + 1 = 3 and B has 2 + 2 = 4, so
    // both end at 4.
    EXPECT_EQ(onB->visitCount, 4) << "the stored 2 and B's 2 new visits, merged with A's 3";
    EXPECT_EQ(onB->title, "Shared");
    EXPECT_DOUBLE_EQ(secondsSince1970(onB->lastVisit), t + 25);
    EXPECT_EQ(a->visits("https://only-b.test/"), 1);
    // B made two visits, but only the newest becomes a row on A.
    EXPECT_EQ(a->visits("https://shared.test/"), 4) << "A's 3 and B's newest";

    // A clears its history: B loses those addresses and nothing else.
    b->visit("https://b-after.test/", "", clock + 10);
    a->history.clear();
    ASSERT_NO_FATAL_FAILURE(sync(*a));
    ASSERT_NO_FATAL_FAILURE(sync(*b));
    EXPECT_EQ(b->visits("https://shared.test/"), 0);
    EXPECT_EQ(b->visits("https://only-a.test/"), 0);
    // A had received this address before clearing, so it is deleted on B as well, although B made
    // the visit.
    EXPECT_EQ(b->visits("https://only-b.test/"), 0);
    EXPECT_EQ(b->visits("https://b-after.test/"), 1);
    ASSERT_NO_FATAL_FAILURE(sync(*a));
    EXPECT_EQ(a->visits("https://b-after.test/"), 1);
    // Only B's later visit is left, so none of the cleared entries has come back.
    EXPECT_EQ(a->history.countEntries(), 1);
}

TEST_F(SyncBridgesTest, ARecordThatArrivedWithoutApplyIsWrittenByTheNextCapture) {
    a->visit("https://late.test/", "Late", kStart);
    a->addBookmark(page("late-page", std::nullopt, 0));
    ASSERT_NO_FATAL_FAILURE(sync(*a));

    // B's run pulls but never reaches its apply.
    std::optional<Outcome> outcome;
    // Runs the engine without the bridges, so the records reach B's mirror but not its profile.
    b->engine.sync([&](Outcome o) { outcome = std::move(o); });
    ASSERT_TRUE(scheduler.runUntil([&] { return outcome.has_value(); }, 30s));
    EXPECT_EQ(b->visits("https://late.test/"), 0);

    clock += 60;
    // Capture has to write the waiting record to the profile, not take the missing row for a local
    // deletion.
    b->historyBridge.capture();
    b->bookmarkBridge.capture();
    EXPECT_EQ(b->visits("https://late.test/"), 1);
    EXPECT_TRUE(b->bookmark("late-page"));
}

TEST_F(SyncBridgesTest, BookmarksArriveWholeMoveAloneAndJoiningKeepsLocalOnes) {
    a->addBookmark(folderItem("work", std::nullopt, 0));
    a->addBookmark(folderItem("deep", "work", 0));
    a->addBookmark(page("w2", "work", 2));
    a->addBookmark(page("w1", "work", 1));
    a->addBookmark(page("d1", "deep", 0));
    b->addBookmark(page("b-own", std::nullopt, 0));
    ASSERT_NO_FATAL_FAILURE(sync(*a));
    ASSERT_NO_FATAL_FAILURE(sync(*b));
    // "b-own" and "work" both keep position 0 at the top level: joining renumbers neither.
    const std::vector<std::string> full = {"b-own<@0", "d1<deep@0", "deep<work@0", "w1<work@1", "w2<work@2",
                                           "work<@0"};
    EXPECT_EQ(b->tree(), full);
    ASSERT_NO_FATAL_FAILURE(sync(*a));
    EXPECT_EQ(a->tree(), full);

    // A move rewrites only the bookmark moved.
    const auto modifiedBefore = [&](const std::string& id) { return b->mirror.record("bookmarks", id)->modifiedAt; };
    std::map<std::string, double> before;
    for (const char* id : {"work", "deep", "w1", "w2", "d1", "b-own"}) before[id] = modifiedBefore(id);
    // Position 3 is free after "deep", "w1" and "w2" at 0 to 2, so no neighbour has to shift.
    ASSERT_TRUE(a->bookmarks.move("d1", "work", 3));
    ASSERT_NO_FATAL_FAILURE(sync(*a));
    ASSERT_NO_FATAL_FAILURE(sync(*b));
    EXPECT_EQ(b->bookmark("d1")->parentID, "work");
    for (const char* id : {"work", "deep", "w1", "w2", "b-own"}) EXPECT_EQ(modifiedBefore(id), before[id]) << id;
    EXPECT_NE(modifiedBefore("d1"), before["d1"]);
}

TEST_F(SyncBridgesTest, TwoFoldersMovedIntoEachOtherSurviveOnBothDevices) {
    a->addBookmark(folderItem("x", std::nullopt, 0));
    a->addBookmark(folderItem("y", std::nullopt, 1));
    a->addBookmark(page("in-x", "x", 0));
    a->addBookmark(page("in-y", "y", 0));
    ASSERT_NO_FATAL_FAILURE(sync(*a));
    ASSERT_NO_FATAL_FAILURE(sync(*b));

    // Each device moves one folder into the other before hearing of the other's move.
    ASSERT_TRUE(a->bookmarks.move("x", "y", 0));
    // Taken together the two moves would form a loop, x inside y inside x, cut off from the top
    // level.
    ASSERT_TRUE(b->bookmarks.move("y", "x", 0));
    // Two rounds each, so that what B makes of the conflict reaches A and A's answer gets back to
    // B.
    ASSERT_NO_FATAL_FAILURE(sync(*a));
    ASSERT_NO_FATAL_FAILURE(sync(*b));
    ASSERT_NO_FATAL_FAILURE(sync(*a));
    ASSERT_NO_FATAL_FAILURE(sync(*b));

    for (Device* device : {a.get(), b.get()}) {
        for (const char* id : {"x", "y", "in-x", "in-y"}) EXPECT_TRUE(device->bookmark(id)) << id;
        EXPECT_EQ(device->bookmark("in-x")->parentID, "x");
        EXPECT_EQ(device->bookmark("in-y")->parentID, "y");
        // At least one folder must be at the top level, which rules out the loop. Which of the two
        // it is stays open.
        EXPECT_TRUE(!device->bookmark("x")->parentID || !device->bookmark("y")->parentID);
    }
    for (const char* id : {"x", "y", "in-x", "in-y"}) {
        // The rows alone don't show this: the mirror's records must not be marked deleted either.
        const auto record = a->mirror.record("bookmarks", id);
        EXPECT_TRUE(record && !record->deleted) << id;
    }
}

}  // namespace
