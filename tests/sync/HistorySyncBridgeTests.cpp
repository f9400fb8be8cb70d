/*
 * Tests the bridge that carries browsing history between a profile's history table, with one row
 * per visit, and sync records, with one per address. Capture groups visits newer than the last
 * capture into dirty records and tombstones known addresses that have gone. Apply adds arrived
 * visits to the table and removes known addresses that no longer have a live record. The time of
 * the last capture and the list of known addresses are kept in the mirror between runs. Most tests
 * run the bridge in one go, and the last compares that with a run cut into slices on a scheduler.
 */
#include "sync/HistorySyncBridge.hpp"

#include "app/ProfileDatabase.hpp"
#include "support/ManualScheduler.hpp"
#include "support/sync/UnreadableTable.hpp"
#include "sync/HistorySyncItem.hpp"
#include "sync/SyncPayloadDecoder.hpp"
#include "sync/SyncPayloadEncoder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace quarn;
using quarn::test::UnreadableTable;

namespace {

constexpr double kStart = 1'700'000'000;

Date at(double seconds) { return dateFromSecondsSince1970(seconds); }

struct HistoryBridgeTest : ::testing::Test {
    std::shared_ptr<SQLiteDatabase> db = openProfileDatabase(std::nullopt);
    HistoryStore history{db};
    SyncDatabase mirror;
    // This start, 1700010000, is the captured time the first test expects. The bridge reads the
    // clock at each call, so tests can move it.
    double clock = kStart + 10'000;
    // The 4000 limits how many addresses a capture takes from a large history.
    HistorySyncBridge bridge{history, mirror, 4000, [this] { return at(clock); }};

    // Writes the row directly, so a test can choose the exact time of each visit.
    void visit(const std::string& url, const std::string& title, double seconds) {
        db->execute("INSERT INTO history(url, title, visited_at) VALUES(?,?,?)", {url, title, seconds});
    }
    int64_t visits(const std::string& url) {
        return *db->query("SELECT COUNT(*) AS n FROM history WHERE url = ?", {url}).front().at("n").asTruncatedInt();
    }
    // Gives nullopt for a missing record, a tombstone and a record that does not decode alike.
    // Tests that need to tell them apart look at the record itself.
    std::optional<HistorySyncItem> stored(const std::string& url) {
        auto record = mirror.record("history", url);
        if (!record || record->deleted) return std::nullopt;
        auto item = syncPayloadDecoder.decode<HistorySyncItem>(record->json);
        return item ? std::optional(*item) : std::nullopt;
    }
    // A record as the engine stores one pulled from another device.
    void arrive(const HistorySyncItem& item, int64_t seq = 1) {
        // The record's change time is the item's last visit and not the current clock, as in the
        // records the bridge captures.
        mirror.storeRemote("history", item.url, *syncPayloadEncoder.encode(item), secondsSince1970(item.lastVisit),
                           seq, false, "r" + std::to_string(seq));
    }
    // Every record the server has: what a push acknowledged.
    void acknowledgeAll() {
        // Acknowledged records are numbered from 101, above the small numbers the tests give to
        // arrivals.
        int64_t seq = 100;
        for (const auto& record : mirror.pendingRecords(100000)) mirror.acknowledge(record, "a" + record.key, ++seq);
    }
    std::vector<std::string> knownList() {
        auto value = mirror.metaValue(SyncDatabase::kHistoryKnownKey);
        std::vector<std::string> keys;
        if (!value) return keys;
        size_t start = 0;
        // The bound includes the size itself, so a text ending in a newline gives one more, empty
        // piece, which the length check drops. For "a\nb\n" the starts are 0, 2 and 4, and only
        // the first two yield a key.
        while (start <= value->size()) {
            size_t end = value->find('\n', start);
            if (end == std::string::npos) end = value->size();
            if (end > start) keys.push_back(value->substr(start, end - start));
            start = end + 1;
        }
        return keys;
    }
};

TEST_F(HistoryBridgeTest, TheCaptureStatementGroupsByAddressWithTheNewestTitleNewestFirst) {
    // The statement is compared word for word, so any edit to it, even in spacing, has to be made
    // here as well.
    EXPECT_EQ(HistorySyncBridge::kCaptureSQL,
              "SELECT url, (SELECT h2.title FROM history h2 WHERE h2.url = history.url ORDER BY h2.visited_at DESC "
              "LIMIT 1) AS title,\n"
              "       COUNT(*) AS visits, MAX(visited_at) AS last FROM history\n"
              "GROUP BY url HAVING MAX(visited_at) > ? ORDER BY last DESC LIMIT ?");
    // The three visits are inserted out of time order. The title must come from the visit at
    // kStart + 5 and not from the row added last.
    visit("https://a.test/", "Old A", kStart + 1);
    visit("https://a.test/", "New A", kStart + 5);
    visit("https://a.test/", "Middle A", kStart + 3);
    visit("https://b.test/", "B", kStart + 4);
    visit("https://c.test/", "C", kStart - 100);
    bridge.capture();

    const auto a = stored("https://a.test/");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->title, "New A");
    EXPECT_EQ(a->visitCount, 3);
    EXPECT_DOUBLE_EQ(secondsSince1970(a->lastVisit), kStart + 5);
    EXPECT_DOUBLE_EQ(mirror.record("history", "https://a.test/")->modifiedAt, kStart + 5);
    EXPECT_TRUE(mirror.record("history", "https://a.test/")->dirty);
    EXPECT_EQ(stored("https://b.test/")->visitCount, 1);
    EXPECT_TRUE(stored("https://c.test/")) << "the first capture counts every visit";
    EXPECT_EQ(mirror.metaValue(SyncDatabase::kHistoryCapturedAtKey), "1700010000");
    EXPECT_EQ(knownList(), (std::vector<std::string>{"https://a.test/", "https://b.test/", "https://c.test/"}));
}

TEST_F(HistoryBridgeTest, TheFirstCaptureOfALargeHistoryTakesTheNewestUpToTheLimit) {
    // One transaction around the 5000 inserts, because SQLite would otherwise commit each of them
    // separately.
    db->execute("BEGIN");
    for (int i = 0; i < 5000; ++i) visit("https://site.test/" + std::to_string(i), "", kStart + i);
    db->execute("COMMIT");
    clock = kStart + 6000.5;
    bridge.capture();

    EXPECT_EQ(mirror.liveRecordCount("history"), 4000);
    // The visits run from kStart + 0 to kStart + 4999, so the newest 4000 are numbers 1000 to 4999
    // and 999 just misses.
    EXPECT_TRUE(stored("https://site.test/1000"));
    EXPECT_FALSE(stored("https://site.test/999"));
    EXPECT_EQ(mirror.metaValue(SyncDatabase::kHistoryCapturedAtKey), "1700006000.5");

    // Older addresses enter only when visited again after the capture.
    visit("https://site.test/5", "", kStart + 7000);
    clock = kStart + 8000;
    bridge.capture();
    // The new visit at kStart + 7000 is later than the captured time of kStart + 6000.5, so
    // address 5 joins the 4000 already stored. Address 6 has only its old visit and stays out.
    EXPECT_EQ(mirror.liveRecordCount("history"), 4001);
    EXPECT_TRUE(stored("https://site.test/5"));
    EXPECT_FALSE(stored("https://site.test/6"));
}

TEST_F(HistoryBridgeTest, ARevisitAddsItsNewVisitsToTheStoredCount) {
    // The stored record already counts seven visits, the last at kStart. The local visit at that
    // same time is not counted again, so only those at + 50 and + 60 are added: 7 + 2 = 9.
    arrive({"https://a.test/", "Stored title", at(kStart), 7});
    visit("https://a.test/", "Stored title", kStart);
    visit("https://a.test/", "", kStart + 50);
    visit("https://a.test/", "", kStart + 60);
    bridge.capture();

    const auto item = stored("https://a.test/");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->visitCount, 9);
    EXPECT_EQ(item->title, "Stored title") << "an empty local title keeps the stored one";
    EXPECT_DOUBLE_EQ(mirror.record("history", "https://a.test/")->modifiedAt, kStart + 60);
}

TEST_F(HistoryBridgeTest, AStoredVisitWithinAMillisecondIsNotWrittenAgain) {
    struct Case {
        double storedLastVisit, localLastVisit;
        bool rewritten;
    };
    // A local visit half a millisecond later counts as the stored one, and a stored visit three
    // seconds newer wins. Ten milliseconds later is a new visit. The gap is not compared for
    // equality, since doubles of this size hold only fractions of a microsecond.
    for (const auto& c : {Case{kStart, kStart + 0.0005, false}, Case{kStart + 3, kStart, false},
                          Case{kStart, kStart + 0.01, true}}) {
        SCOPED_TRACE(c.localLastVisit - c.storedLastVisit);
        // Each case gets its own mirror and profile, so no captured time or known list from the
        // case before affects what is read.
        SyncDatabase freshMirror;
        auto freshDb = openProfileDatabase(std::nullopt);
        HistoryStore freshHistory(freshDb);
        HistorySyncBridge freshBridge(freshHistory, freshMirror, 4000, [this] { return at(clock); });
        freshMirror.storeRemote("history", "https://a.test/",
                                *syncPayloadEncoder.encode(HistorySyncItem{"https://a.test/", "T", at(c.storedLastVisit), 4}),
                                c.storedLastVisit, 1, false, "r1");
        freshDb->execute("INSERT INTO history(url, title, visited_at) VALUES(?,?,?)",
                         {"https://a.test/", "T", c.localLastVisit});
        freshBridge.capture();
        // A record stored from remote starts out not dirty, so the flag shows whether capture
        // wrote it.
        EXPECT_EQ(freshMirror.record("history", "https://a.test/")->dirty, c.rewritten);
    }
}

TEST_F(HistoryBridgeTest, ClearingHistoryTombstonesEveryKnownAddress) {
    visit("https://a.test/", "A", kStart);
    visit("https://b.test/", "B", kStart + 1);
    bridge.capture();
    acknowledgeAll();
    arrive({"https://c.test/", "C", at(kStart + 2), 1}, 7);  // arrives during the run, not yet applied

    // Leaves "a" and "b" known but without any visits, which is how capture recognises a local
    // deletion.
    history.clear();
    clock += 100;
    bridge.capture();

    for (const char* url : {"https://a.test/", "https://b.test/"}) {
        const auto record = mirror.record("history", url);
        ASSERT_TRUE(record) << url;
        EXPECT_TRUE(record->deleted) << url;
        // A tombstone carries the time of the capture that found the deletion, which makes it
        // newer than the visits it removes.
        EXPECT_DOUBLE_EQ(record->modifiedAt, clock);
    }
    // Not known, so it arrived: written locally, not tombstoned.
    EXPECT_FALSE(mirror.record("history", "https://c.test/")->deleted);
    EXPECT_EQ(visits("https://c.test/"), 1);
    EXPECT_EQ(knownList(), std::vector<std::string>{"https://c.test/"});
}

TEST_F(HistoryBridgeTest, AnUnreadableHistoryDuringCaptureDeletesNothing) {
    visit("https://a.test/", "A", kStart);
    visit("https://b.test/", "B", kStart + 1);
    bridge.capture();
    acknowledgeAll();
    const auto knownBefore = knownList();
    // Kept for comparison: if the failed capture moved this time forward, visits made before it
    // would fall outside the next capture's query and never be sent.
    const auto capturedBefore = mirror.metaValue(SyncDatabase::kHistoryCapturedAtKey);
    history.waitUntilMirrorLoaded();

    clock += 100;
    {
        // An unreadable table must not look like a cleared history, which would put a tombstone on
        // both addresses.
        UnreadableTable unreadable(*db, "history");
        bridge.capture();
    }
    EXPECT_FALSE(mirror.record("history", "https://a.test/")->deleted);
    EXPECT_FALSE(mirror.record("history", "https://b.test/")->deleted);
    EXPECT_EQ(mirror.dirtyCount(), 0);
    EXPECT_EQ(knownList(), knownBefore);
    EXPECT_EQ(mirror.metaValue(SyncDatabase::kHistoryCapturedAtKey), capturedBefore)
        << "the changed rows were not read, so the next capture reads them";
}

TEST_F(HistoryBridgeTest, ApplyWritesNewerVisitsOfWebAddressesOnly) {
    visit("https://near.test/", "Local", kStart + 99.5);
    visit("https://older.test/", "Local", kStart);
    arrive({"https://near.test/", "Remote", at(kStart + 100), 3}, 1);  // within a second of the local visit
    arrive({"https://older.test/", "Remote", at(kStart + 50), 3}, 2);
    arrive({"https://new.test/", "New", at(kStart + 20), 2}, 3);
    arrive({"ftp://files.test/", "Files", at(kStart + 20), 2}, 4);
    arrive({"HTTP://CAPS.TEST/", "Caps", at(kStart + 20), 2}, 5);
    bridge.apply();

    // The remote visit is only half a second after the local one, so it counts as the same visit
    // and adds no row.
    EXPECT_EQ(visits("https://near.test/"), 1);
    // Fifty seconds apart are two visits, so the remote one gets a row beside the local one.
    EXPECT_EQ(visits("https://older.test/"), 2);
    EXPECT_EQ(visits("https://new.test/"), 1);
    EXPECT_EQ(visits("ftp://files.test/"), 0);
    // The scheme is matched without regard to case, and the address is stored exactly as it
    // arrived.
    EXPECT_EQ(visits("HTTP://CAPS.TEST/"), 1);
    const auto row = db->query("SELECT title, visited_at FROM history WHERE url = 'https://new.test/'").front();
    EXPECT_EQ(*row.at("title").asText(), "New");
    EXPECT_DOUBLE_EQ(*row.at("visited_at").asNumber(), kStart + 20);

    // The non-web record is not local, so it never becomes known and no capture
    // deletes it from the other devices.
    auto known = knownList();
    std::sort(known.begin(), known.end());
    EXPECT_EQ(known, (std::vector<std::string>{"HTTP://CAPS.TEST/", "https://near.test/", "https://new.test/",
                                               "https://older.test/"}));
    bridge.capture();
    EXPECT_FALSE(mirror.record("history", "ftp://files.test/")->deleted);
}

TEST_F(HistoryBridgeTest, ApplyDeletesAKnownAddressOnlyWhenItHasNoLiveRecord) {
    int64_t seq = 0;
    for (const char* url : {"https://gone.test/", "https://garbled.test/", "https://kept.test/"}) {
        visit(url, "", kStart);
        // The arrival has the time of the local visit, so apply adds no second row and only makes
        // the address known.
        arrive({url, "", at(kStart), 1}, ++seq);
    }
    bridge.apply();
    ASSERT_EQ(knownList().size(), 3u);

    // Another device deleted one; another's record arrived in a form this version cannot read.
    mirror.deleteRecord("history", "https://gone.test/");
    // The url is a number where text is expected, so the record does not decode. It is still live,
    // and that alone keeps the local visit.
    mirror.storeRemote("history", "https://garbled.test/", "{\"url\":42}", kStart + 5, 9, false, "r9");
    bridge.apply();
    EXPECT_EQ(visits("https://gone.test/"), 0);
    EXPECT_EQ(visits("https://garbled.test/"), 1);
    EXPECT_EQ(visits("https://kept.test/"), 1);
}

TEST_F(HistoryBridgeTest, AnUnreadableMirrorDuringApplyDeletesNothing) {
    visit("https://a.test/", "", kStart);
    arrive({"https://a.test/", "", at(kStart), 1});
    // This first run makes the address known. Without it the second run would have no reason to
    // delete the visit, and the test would prove nothing.
    bridge.apply();
    {
        UnreadableTable unreadable(mirror.db(), "records");
        bridge.apply();
    }
    EXPECT_EQ(visits("https://a.test/"), 1);
    EXPECT_EQ(knownList(), std::vector<std::string>{"https://a.test/"});
}

TEST_F(HistoryBridgeTest, CapturedAtIsWrittenShortestAndReadBackOnlyWhenWhole) {
    EXPECT_EQ(HistorySyncBridge::formatSeconds(1700000000.123), "1700000000.123");
    EXPECT_EQ(HistorySyncBridge::formatSeconds(0.1), "0.1");
    // The whole text must be one finite number. Refused are an empty text, trailing letters, a
    // leading space, values that are not finite, and 1e400, which is beyond the range of a double.
    for (const char* bad : {"", "12abc", "nan", "inf", "1e400", " 5"})
        EXPECT_FALSE(HistorySyncBridge::parseSeconds(bad)) << bad;
    // Negative times, before 1970, are valid.
    EXPECT_EQ(HistorySyncBridge::parseSeconds("-62135596800"), -62135596800.0);

    // A value that does not parse counts every visit again.
    visit("https://old.test/", "", -1000);
    mirror.setMetaValue(SyncDatabase::kHistoryCapturedAtKey, "yesterday");
    bridge.capture();
    EXPECT_TRUE(stored("https://old.test/"));
}

TEST_F(HistoryBridgeTest, SlicedRunsGiveTheLoopBackAndWriteWhatWholeRunsWrite) {
    // Two identical profiles and mirrors; one captures and applies at once, the other sliced.
    auto otherDb = openProfileDatabase(std::nullopt);
    HistoryStore otherHistory(otherDb);
    SyncDatabase otherMirror;
    // Shares the fixture's clock with the other bridge, so both write the same captured time and
    // their results can be compared exactly.
    HistorySyncBridge sliced(otherHistory, otherMirror, 4000, [this] { return at(clock); });
    for (auto* profile : {db.get(), otherDb.get()}) {
        profile->execute("BEGIN");
        // The 3000 visits fall on 2000 addresses: numbers 0 to 999 are visited twice and the rest
        // once, so grouping and the choice of the newest title are both put to work.
        for (int i = 0; i < 3000; ++i)
            profile->execute("INSERT INTO history(url, title, visited_at) VALUES(?,?,?)",
                             {"https://site.test/" + std::to_string(i % 2000), "T" + std::to_string(i), kStart + i});
        profile->execute("COMMIT");
    }
    for (auto* m : {&mirror, &otherMirror})
        for (int i = 0; i < 500; ++i) {
            // Both mirrors get the same 500 arrivals, with equal sequence numbers and revisions,
            // since whole records are compared at the end.
            const HistorySyncItem item{"https://remote.test/" + std::to_string(i), "R", at(kStart + i), 2};
            m->storeRemote("history", item.url, *syncPayloadEncoder.encode(item), kStart + i, i + 1, false,
                           "r" + std::to_string(i));
        }

    bridge.capture();
    bridge.apply();
    test::ManualScheduler scheduler;
    bool captured = false, applied = false;
    size_t slices = 0;
    // The sliced form returns before its work is done and reports through the callback. The loop
    // below also stops when nothing is pending, so a callback that never comes fails the assertion
    // and does not hang the test.
    sliced.capture(scheduler, [&] { captured = true; });
    while (!captured && scheduler.pendingCount() > 0) slices += scheduler.runPending();
    ASSERT_TRUE(captured);
    // Started only after the capture has finished, in the same order as the whole runs above.
    sliced.apply(scheduler, [&] { applied = true; });
    while (!applied && scheduler.pendingCount() > 0) slices += scheduler.runPending();
    ASSERT_TRUE(applied);

    // Capture and apply as a single piece each would give two, so a higher count shows that work
    // was split.
    EXPECT_GT(slices, 2u);
    const std::string everyRecord = "SELECT * FROM records ORDER BY collection, key";
    // Both queries name an order, so the comparison does not depend on the order in which the
    // slices wrote their rows.
    EXPECT_EQ(otherMirror.fetchRecords(everyRecord), mirror.fetchRecords(everyRecord));
    const std::string everyVisit = "SELECT url, title, visited_at FROM history ORDER BY url, visited_at, title";
    EXPECT_EQ(otherDb->query(everyVisit), db->query(everyVisit));
    EXPECT_EQ(otherMirror.metaValue(SyncDatabase::kHistoryKnownKey), mirror.metaValue(SyncDatabase::kHistoryKnownKey));
}

}  // namespace
