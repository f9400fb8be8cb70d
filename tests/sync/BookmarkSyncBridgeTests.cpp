/*
 * Tests the bridge that carries bookmarks between a profile's bookmarks table and the sync records
 * in a mirror database. Capture turns local changes into dirty records and tombstones, and apply
 * writes arrived records into the table. Both rely on a list of known ids kept in the mirror,
 * which tells a deleted bookmark from one the other side has not seen yet. The fixture plays the
 * engine by storing remote records and acknowledging pending ones, and it owns the clock the
 * bridge reads.
 */
#include "sync/BookmarkSyncBridge.hpp"

#include "app/ProfileDatabase.hpp"
#include "support/sync/UnreadableTable.hpp"
#include "sync/BookmarkSyncItem.hpp"
#include "sync/SyncPayloadDecoder.hpp"
#include "sync/SyncPayloadEncoder.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using namespace quarn;
using quarn::test::UnreadableTable;

namespace {

constexpr double kStart = 1'700'000'000;

Date at(double seconds) { return dateFromSecondsSince1970(seconds); }

BookmarkSyncItem folder(const std::string& id, std::optional<std::string> parent, int64_t position) {
    return {id, std::move(parent), true, "Folder " + id, std::nullopt, {}, position, at(kStart)};
}

BookmarkSyncItem page(const std::string& id, std::optional<std::string> parent, int64_t position) {
    return {id, std::move(parent), false, "Page " + id, "https://" + id + ".test/", {"tag"}, position, at(kStart)};
}

struct BookmarkBridgeTest : ::testing::Test {
    // Members are built in this order: the store needs the database, and the bridge needs the
    // store, the mirror and the clock.
    std::shared_ptr<SQLiteDatabase> db = openProfileDatabase(std::nullopt);
    BookmarkStore bookmarks{db};
    SyncDatabase mirror;
    // The bridge reads this through its lambda at each call, so a test that advances it sees the
    // new time in the records written next.
    double clock = kStart + 1000;
    int64_t seq = 0;
    BookmarkSyncBridge bridge{bookmarks, mirror, [this] { return at(clock); }};

    // A record as the engine stores one pulled from another device (newer ones
    // later, so they come first among the live records).
    void arrive(const BookmarkSyncItem& item) {
        // Raised before use, so the first arrival has sequence 1, change time kStart + 1 and
        // revision "r1".
        ++seq;
        mirror.storeRemote("bookmarks", item.id, *syncPayloadEncoder.encode(item), kStart + seq, seq,
                           false, "r" + std::to_string(seq));
    }
    // Plays a completed push: each pending record is acknowledged under the next sequence number.
    // The counter is shared with `arrive`, so sequence numbers keep rising across both.
    void acknowledgeAll() {
        for (const auto& record : mirror.pendingRecords(100000)) mirror.acknowledge(record, "a" + record.key, ++seq);
    }
    void local(const BookmarkSyncItem& item) { bookmarks.upsert(item.bookmark()); }
    std::optional<Bookmark> row(const std::string& id) {
        auto rows = bookmarks.fetch("SELECT * FROM bookmarks WHERE id = ?", {id});
        return rows.empty() ? std::nullopt : std::optional(rows.front());
    }
    // "id<parent" in order of parent then position.
    std::vector<std::string> tree() {
        std::vector<std::string> out;
        for (const auto& b : bookmarks.fetch(std::string(BookmarkSyncBridge::kSelectAll)))
            out.push_back(b.id + "<" + b.parentID.value_or("") + "@" + std::to_string(b.position));
        // Sorted as text, so expected lists run by id whatever order the statement gives:
        // "c1<inner@0" comes before "top<@3". A top-level row has nothing between "<" and "@".
        std::sort(out.begin(), out.end());
        return out;
    }
    // The known ids are stored as one text separated by newlines. They are sorted here so that
    // tests do not depend on the stored order.
    std::vector<std::string> known() {
        auto value = mirror.metaValue(SyncDatabase::kBookmarksKnownKey).value_or("");
        std::vector<std::string> keys;
        size_t start = 0;
        while (start < value.size()) {
            // The last id has no newline after it, so `find` gives npos and `min` cuts it to the
            // size. For "a\nb" the ends are 1 and 3, and the next start of 4 stops the loop.
            size_t end = std::min(value.find('\n', start), value.size());
            keys.push_back(value.substr(start, end - start));
            start = end + 1;
        }
        std::sort(keys.begin(), keys.end());
        return keys;
    }
};

TEST_F(BookmarkBridgeTest, CaptureWritesEachChangedBookmarkOnlyOnce) {
    local(folder("f", std::nullopt, 0));
    local(page("a", "f", 0));
    local(page("b", "f", 1));
    bridge.capture();
    ASSERT_EQ(mirror.liveRecordCount("bookmarks"), 3);
    EXPECT_EQ(*syncPayloadDecoder.decode<BookmarkSyncItem>(mirror.record("bookmarks", "a")->json), page("a", "f", 0));
    EXPECT_EQ(known(), (std::vector<std::string>{"a", "b", "f"}));
    acknowledgeAll();

    // The clock moves on although no bookmark changed, which shows that time alone does not make a
    // record dirty.
    clock += 10;
    bridge.capture();
    EXPECT_EQ(mirror.dirtyCount(), 0) << "nothing changed, nothing written";

    // Moves "b" out of its folder to the top level, which must rewrite its record and leave those
    // of "f" and "a" alone.
    ASSERT_TRUE(bookmarks.move("b", std::nullopt, std::nullopt));
    clock += 10;
    bridge.capture();
    EXPECT_EQ(mirror.dirtyCount(), 1);
    const auto moved = mirror.record("bookmarks", "b");
    EXPECT_TRUE(moved->dirty);
    // The change time is that of the capture that noticed the move, here kStart + 1020 after two
    // advances of 10 seconds.
    EXPECT_DOUBLE_EQ(moved->modifiedAt, clock);
    EXPECT_FALSE(syncPayloadDecoder.decode<BookmarkSyncItem>(moved->json)->parentID);
}

TEST_F(BookmarkBridgeTest, AFolderArrivesWholeAndInOrder) {
    // Children come first among the records (newest change first), the folder last.
    arrive(folder("top", std::nullopt, 3));
    arrive(folder("inner", "top", 0));
    arrive(page("c2", "inner", 1));
    arrive(page("c1", "inner", 0));
    // Its parent is in neither the records nor the table, so it lands at the top level and keeps
    // position 4.
    arrive(page("orphan", "missing-folder", 4));
    bridge.apply();

    EXPECT_EQ(tree(), (std::vector<std::string>{"c1<inner@0", "c2<inner@1", "inner<top@0", "orphan<@4", "top<@3"}));
    const auto c1 = row("c1");
    EXPECT_EQ(c1->title, "Page c1");
    EXPECT_EQ(c1->url, "https://c1.test/");
    EXPECT_EQ(c1->tags, std::vector<std::string>{"tag"});
    EXPECT_EQ(known(), (std::vector<std::string>{"c1", "c2", "inner", "orphan", "top"}));
}

TEST_F(BookmarkBridgeTest, ABookmarkMadeBetweenCaptureAndApplySurvives) {
    local(page("old", std::nullopt, 0));
    bridge.capture();
    acknowledgeAll();
    arrive(page("remote", std::nullopt, 1));

    local(page("fresh", std::nullopt, 2));  // made during the engine's run
    bridge.apply();
    EXPECT_TRUE(row("fresh"));
    EXPECT_TRUE(row("old"));
    EXPECT_TRUE(row("remote"));
    // "fresh" has no record yet, so it must stay out of the known list. A known id without a
    // record counts as deleted elsewhere, and the next apply would remove the bookmark.
    EXPECT_EQ(known(), (std::vector<std::string>{"old", "remote"}));

    bridge.capture();
    EXPECT_FALSE(mirror.record("bookmarks", "fresh")->deleted);
}

TEST_F(BookmarkBridgeTest, ApplyDeletesAKnownBookmarkWhoseRecordIsGoneWithItsChildren) {
    arrive(folder("f", std::nullopt, 0));
    arrive(page("in", "f", 0));
    arrive(page("garbled", std::nullopt, 1));
    arrive(page("kept", std::nullopt, 2));
    bridge.apply();
    // The ids must be known before their records go, because apply deletes known bookmarks only.
    ASSERT_EQ(known().size(), 4u);

    mirror.deleteRecord("bookmarks", "f");
    mirror.deleteRecord("bookmarks", "in");
    // Valid JSON with nothing but an id, so it does not decode as a bookmark. The record is still
    // live, which is enough to keep the row.
    mirror.storeRemote("bookmarks", "garbled", "{\"id\":\"garbled\"}", kStart + 50, 50, false, "r50");
    bridge.apply();
    EXPECT_FALSE(row("f"));
    EXPECT_FALSE(row("in"));
    EXPECT_TRUE(row("garbled")) << "a live record that does not decode deletes nothing";
    EXPECT_TRUE(row("kept"));
}

TEST_F(BookmarkBridgeTest, FailedReadsDeleteNothing) {
    local(page("a", std::nullopt, 0));
    local(page("b", std::nullopt, 1));
    bridge.capture();
    acknowledgeAll();
    const auto knownBefore = known();
    {
        // A failed read of the records must not pass for an empty mirror, which would make both
        // known bookmarks look deleted elsewhere. The block ends before the checks so that they
        // can read again.
        UnreadableTable unreadable(mirror.db(), "records");
        bridge.apply();
    }
    EXPECT_TRUE(row("a"));
    EXPECT_TRUE(row("b"));
    {
        // The same rule in the other direction: a bookmarks table that cannot be read must not
        // turn every known id into a tombstone.
        UnreadableTable unreadable(*db, "bookmarks");
        bridge.capture();
    }
    EXPECT_FALSE(mirror.record("bookmarks", "a")->deleted);
    EXPECT_FALSE(mirror.record("bookmarks", "b")->deleted);
    EXPECT_EQ(known(), knownBefore);
}

TEST_F(BookmarkBridgeTest, CaptureTombstonesALocalDeletionAndAppliesAnArrival) {
    local(page("a", std::nullopt, 0));
    local(page("b", std::nullopt, 1));
    bridge.capture();
    acknowledgeAll();
    arrive(page("late", std::nullopt, 2));  // pulled by a run whose apply never came

    db->execute("DELETE FROM bookmarks WHERE id = 'a'");
    clock += 5;
    // One capture meets both kinds of difference. "a" is known but has no row, so it becomes a
    // tombstone dated kStart + 1005. "late" has a record but is not known, so it is written to the
    // table.
    bridge.capture();
    EXPECT_TRUE(mirror.record("bookmarks", "a")->deleted);
    EXPECT_DOUBLE_EQ(mirror.record("bookmarks", "a")->modifiedAt, clock);
    EXPECT_TRUE(row("late"));
    EXPECT_FALSE(row("a"));
    EXPECT_EQ(known(), (std::vector<std::string>{"b", "late"}));
}

// Neither folder can be placed after its parent, so apply has to break the loop by putting one at
// the top level. The checks accept either choice, but the other folder must stay inside it and
// both pages must keep their folders.
TEST_F(BookmarkBridgeTest, TwoFoldersInsideEachOtherAreBothPlacedWithTheirChildren) {
    arrive(folder("x", "y", 0));
    arrive(folder("y", "x", 1));
    arrive(page("in-x", "x", 0));
    arrive(page("in-y", "y", 0));
    bridge.apply();

    const auto x = row("x"), y = row("y");
    ASSERT_TRUE(x);
    ASSERT_TRUE(y);
    EXPECT_TRUE(!x->parentID || !y->parentID) << "one of them goes to the top level";
    EXPECT_TRUE(x->parentID == "y" || y->parentID == "x");
    EXPECT_EQ(row("in-x")->parentID, "x");
    EXPECT_EQ(row("in-y")->parentID, "y");
    EXPECT_EQ(known(), (std::vector<std::string>{"in-x", "in-y", "x", "y"}));

    // The next capture sends the resolved tree and deletes nothing.
    acknowledgeAll();
    bridge.capture();
    EXPECT_EQ(mirror.liveRecordCount("bookmarks"), 4);
    EXPECT_EQ(mirror.dirtyCount(), 1) << "only the folder moved to the top level is rewritten";
}

}  // namespace
