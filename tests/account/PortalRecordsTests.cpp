/*
 * Exercises how hand-offs and other devices' tab lists are read out of the sync mirror, and how
 * hand-offs past their lifetime are expired there. A test stores rows in a real SQLite mirror in a
 * scratch folder, mostly as pulled records, then calls the portal functions through a
 * SyncedLibrary on that same mirror and compares ids, order and row marks. Time is fixed at kNow,
 * so age limits can be checked to the second. A payload carries its own time (sentAt or updatedAt)
 * apart from the row's modifiedAt, and several tests set the two against each other to show which
 * one decides the order.
 */
#include "account/PortalRecords.hpp"

#include "app/SQLiteDatabase.hpp"
#include "support/ScratchFolder.hpp"
#include "sync/DeviceTabs.hpp"
#include "sync/SyncDatabase.hpp"
#include "sync/SyncPayloadEncoder.hpp"
#include "sync/SyncedLibrary.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace quarn::test {
namespace {

// Takes seconds where the conversion takes milliseconds: 1700000000.5 becomes 1700000000500. The
// optional is dereferenced unchecked, so pass only times the conversion accepts.
Date at(double seconds) { return *dateFromMillisecondsSince1970(seconds * 1000); }

// The library's clock returns this same instant, so ages come out alike on every run.
const Date kNow = at(1'800'000'000);

// The same prefix and count give the same tabs, so a test can rebuild an expected list instead of
// keeping it. ("A", 2) gives the titles "A 0" and "A 1"; a count of 0 gives an empty list.
std::vector<RemoteTab> someTabs(const std::string& prefix, int count) {
    std::vector<RemoteTab> out;
    for (int i = 0; i < count; ++i)
        out.push_back({prefix + " " + std::to_string(i), "https://" + prefix + ".test/" + std::to_string(i)});
    return out;
}

// The id is also the prefix of the two tabs, so different hand-offs carry different tabs. An empty
// `to` addresses the hand-off to every device.
HandoffItem handoff(const std::string& id, const std::string& from, std::optional<std::string> to, Date sentAt) {
    HandoffItem item;
    item.id = id;
    item.fromDeviceID = from;
    item.fromDeviceName = "Device " + from;
    item.fromPlatform = "linux";
    item.toDeviceID = std::move(to);
    item.title = "Work";
    item.tabs = someTabs(id, 2);
    item.sentAt = sentAt;
    return item;
}

// Keeps the order of the items, so comparing the result checks the sorting as well as the
// selection.
std::vector<std::string> idsOf(const std::vector<HandoffItem>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item.id);
    return out;
}

std::vector<std::string> idsOf(const std::vector<PortalDevice>& devices) {
    std::vector<std::string> out;
    for (const auto& device : devices) out.push_back(device.id);
    return out;
}

// A real mirror file holding records as if other devices' records had been pulled.
class PortalRecordsTest : public ::testing::Test {
protected:
    // The order of these members matters: the mirror opens a file in the folder and the library
    // works on the mirror, so each is destroyed before what it rests on.
    ScratchFolder folder{"portal-records"};
    SyncDatabase mirror{folder / "sync.sqlite"};
    SyncedLibrary library{mirror, [] { return kNow; }};
    // Rises by one for each pulled row, so a second store of the same key arrives with a higher
    // sequence number and a new revision text.
    int64_t serverSeq = 0;

    template <typename T>
    void pulled(const std::string& collection, const std::string& key, const T& payload, double modifiedAt = 100) {
        // The payload must be encodable, as the result is dereferenced unchecked. Text that no
        // encoder would write goes straight to pulledText.
        pulledText(collection, key, *syncPayloadEncoder.encode(payload), modifiedAt);
    }
    void pulledText(const std::string& collection, const std::string& key, const std::string& json,
                    double modifiedAt = 100) {
        ++serverSeq;
        // The `false` says the record is not deleted. A test that needs a pulled deletion has to
        // call storeRemote itself with `true`.
        mirror.storeRemote(collection, key, json, modifiedAt, serverSeq, false, "R" + std::to_string(serverSeq));
    }
    void device(const std::string& collection, const std::string& id, int tabCount, Date updatedAt,
                double modifiedAt = 100) {
        // updatedAt goes into the payload and modifiedAt into the row, so a test can make the two
        // disagree.
        pulled(collection, id, DeviceTabs{id, "Name " + id, "linux", someTabs(id, tabCount), updatedAt}, modifiedAt);
    }
};

TEST_F(PortalRecordsTest, HandoffPayloadIsWrittenWithSortedKeysAndMillisecondsAndNoAbsentTarget) {
    // The half second shows that fractions survive: the expected text has 1700000000500, a whole
    // number of milliseconds.
    HandoffItem item = handoff("H", "A", std::nullopt, at(1'700'000'000.5));
    item.tabs = {{"T", "https://t.test/"}};
    // Comparing the whole text catches a changed key order and also a "toDeviceID" written as
    // null, which a comparison of parsed values could miss or excuse.
    EXPECT_EQ(*syncPayloadEncoder.encode(item),
              R"({"fromDeviceID":"A","fromDeviceName":"Device A","fromPlatform":"linux","id":"H",)"
              R"("sentAt":1700000000500,"tabs":[{"title":"T","url":"https://t.test/"}],"title":"Work"})");
    item.toDeviceID = "B";
    EXPECT_NE(syncPayloadEncoder.encode(item)->find(R"("toDeviceID":"B")"), std::string::npos);
}

TEST_F(PortalRecordsTest, OfferedHandoffsFollowAgeAddresseeAndSender) {
    const auto day = kHandoffLifetime;
    // The age limit is inclusive: a hand-off exactly one lifetime old is still offered, and the
    // next one, a second older, is not.
    pulled("handoff", "exactly-a-day", handoff("exactly-a-day", "B", std::nullopt, kNow - day), 1);
    pulled("handoff", "a-second-more", handoff("a-second-more", "B", std::nullopt, kNow - day - 1s), 2);
    pulled("handoff", "future", handoff("future", "B", std::nullopt, kNow + 3600s), 3);
    pulled("handoff", "to-me", handoff("to-me", "B", "ME", kNow - 10s), 4);
    pulled("handoff", "to-other", handoff("to-other", "B", "C", kNow - 10s), 5);
    pulled("handoff", "mine", handoff("mine", "ME", std::nullopt, kNow - 5s), 6);
    pulledText("handoff", "broken", R"({"id":"broken","tabs":[]})", 7);
    // sentAt as text is the wrong kind: not a readable hand-off.
    pulledText("handoff", "wrong-kind",
               R"({"fromDeviceID":"B","fromDeviceName":"B","fromPlatform":"linux","id":"wrong-kind",)"
               R"("sentAt":"yesterday","tabs":[],"title":""})",
               8);

    // Newest sentAt comes first, whatever the row's modifiedAt: "future" (3) stands before "to-me"
    // (4). "mine" is left out because ME sent it, "to-other" because it is meant for C, and the
    // two unreadable records are skipped without spoiling the rest.
    EXPECT_EQ(idsOf(incomingHandoffs("ME", kNow, library)),
              (std::vector<std::string>{"future", "to-me", "exactly-a-day"}));
    // Seen from the other device B: its own never, "to-me" not addressed to it.
    EXPECT_EQ(idsOf(incomingHandoffs("B", kNow, library)), (std::vector<std::string>{"mine"}));
    // Without a session only hand-offs for every device, whoever sent them.
    EXPECT_EQ(idsOf(incomingHandoffs(std::nullopt, kNow, library)),
              (std::vector<std::string>{"future", "mine", "exactly-a-day"}));
}

TEST_F(PortalRecordsTest, HandoffsSentAtTheSameTimeKeepTheMirrorsOrder) {
    const Date sent = kNow - 60s;
    pulled("handoff", "older-change", handoff("older-change", "B", std::nullopt, sent), 10);
    pulled("handoff", "newer-change", handoff("newer-change", "B", std::nullopt, sent), 20);
    // Has the lowest modifiedAt, 5, yet must come first, so the mirror's order counts only between
    // equal sentAt values. There the later change wins: 20 before 10.
    pulled("handoff", "newest-sent", handoff("newest-sent", "B", std::nullopt, kNow - 1s), 5);
    EXPECT_EQ(idsOf(incomingHandoffs("ME", kNow, library)),
              (std::vector<std::string>{"newest-sent", "newer-change", "older-change"}));
}

TEST_F(PortalRecordsTest, ExpiryTombstonesOldHandoffsAndLeavesNoRowForOneNeverUploaded) {
    const auto day = kHandoffLifetime;
    pulled("handoff", "from-server", handoff("from-server", "B", std::nullopt, kNow - day - 1s));
    const auto local = handoff("local", "ME", std::nullopt, kNow - day - 1s);
    // Stored as a local change, so the server has never seen this record and no tombstone is
    // needed to tell it of the removal.
    mirror.upsertLocal("handoff", "local", *syncPayloadEncoder.encode(local), 50);
    pulled("handoff", "exactly-a-day", handoff("exactly-a-day", "B", std::nullopt, kNow - day));
    pulled("handoff", "future", handoff("future", "B", std::nullopt, kNow + 60s));
    // Has no readable sentAt and therefore no age, so expiry has to leave it alone.
    pulledText("handoff", "broken", "{not json");

    expireHandoffs(kNow, library);

    EXPECT_FALSE(mirror.record("handoff", "local").has_value());
    const auto tombstone = mirror.record("handoff", "from-server");
    ASSERT_TRUE(tombstone.has_value());
    // Deleted and dirty together mark a removal made here that has still to be sent. The payload
    // is emptied, but the row stays to carry the news.
    EXPECT_TRUE(tombstone->deleted);
    EXPECT_TRUE(tombstone->dirty);
    EXPECT_EQ(tombstone->json, "");
    for (const char* kept : {"exactly-a-day", "future", "broken"}) {
        const auto row = mirror.record("handoff", kept);
        ASSERT_TRUE(row.has_value()) << kept;
        EXPECT_FALSE(row->deleted) << kept;
        // A kept row must not become dirty either, or expiry would cause uploads of records it did
        // not change.
        EXPECT_FALSE(row->dirty) << kept;
    }
    // Committed: another connection to the file sees it too.
    SQLiteDatabase other(folder / "sync.sqlite");
    EXPECT_EQ(other.query("SELECT key FROM records WHERE collection = 'handoff' AND deleted = 1").size(), 1u);
    EXPECT_TRUE(other.query("SELECT key FROM records WHERE key = 'local'").empty());
}

TEST_F(PortalRecordsTest, ExpiryGoesOnPastAStatementThatFails) {
    // Both are past the lifetime. The modifiedAt values 2 and 1 put "first" ahead in the mirror's
    // order, so the failure comes before "second" is reached.
    pulled("handoff", "first", handoff("first", "B", std::nullopt, kNow - 48h), 2);
    pulled("handoff", "second", handoff("second", "B", std::nullopt, kNow - 48h), 1);
    // Tombstoning "first" fails; "second" must still be expired.
    mirror.db().execute(
        "CREATE TRIGGER refuse BEFORE UPDATE ON records WHEN old.key = 'first' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");

    expireHandoffs(kNow, library);

    EXPECT_FALSE(mirror.record("handoff", "first")->deleted);
    EXPECT_TRUE(mirror.record("handoff", "second")->deleted);
}

TEST_F(PortalRecordsTest, DevicesJoinOpenAndClosedTabsNewestFirst) {
    device("tabs", "A", 3, at(1000));
    device("closed", "A", 2, at(900));
    device("tabs", "B", 1, at(3000));
    device("closed", "C", 4, at(2000));  // known only from closed tabs
    device("tabs", "D", 0, at(5000));    // empty lists are never used
    device("closed", "D", 0, at(5000));
    device("tabs", "E", 0, at(4000));  // open list empty, closed not: listed with closed tabs only
    device("closed", "E", 1, at(1500));
    device("tabs", "ME", 2, at(6000));
    pulledText("tabs", "F", "{}");  // undecodable

    const auto devices = buildPortalDevices("ME", library);
    // The times that count are B 3000, C 2000, E 1500 and A 1000. ME is left out as the asking
    // device, D has nothing to show and F cannot be decoded. The indexes used below rest on this
    // order.
    EXPECT_EQ(idsOf(devices), (std::vector<std::string>{"B", "C", "E", "A"}));
    const PortalDevice& a = devices[3];
    EXPECT_EQ(a.name, "Name A");
    EXPECT_EQ(a.platform, "linux");
    EXPECT_EQ(a.tabs, someTabs("A", 3));
    EXPECT_EQ(a.closed, someTabs("A", 2));
    EXPECT_EQ(a.updatedAt, at(1000));
    const PortalDevice& c = devices[1];
    EXPECT_TRUE(c.tabs.empty());
    EXPECT_EQ(c.closed, someTabs("C", 4));
    EXPECT_EQ(c.updatedAt, at(2000));
    // An empty open list lends no time either: with its 4000, E would have come first instead of
    // third.
    EXPECT_EQ(devices[2].updatedAt, at(1500));

    // Without a session this device's own records are listed too.
    EXPECT_EQ(idsOf(buildPortalDevices(std::nullopt, library)), (std::vector<std::string>{"ME", "B", "C", "E", "A"}));
}

TEST_F(PortalRecordsTest, DevicesAtTheSameTimeKeepThoseWithOpenTabsFirst) {
    // The closed list has the later modifiedAt, 300 against 100, and still comes second, so the
    // row's time does not break the tie.
    device("closed", "closed-only", 1, at(1000), 300);
    device("tabs", "open", 1, at(1000), 100);
    EXPECT_EQ(idsOf(buildPortalDevices(std::nullopt, library)), (std::vector<std::string>{"open", "closed-only"}));
}

// Devices read once are handed to views that outlive later syncs: what they hold
// never changes, and reading or copying them copies no tabs.
TEST_F(PortalRecordsTest, DevicesKeepTheTabsTheyWereReadWithWhateverTheMirrorDoesAfter) {
    // The changes run one after another on the same mirror, each in its own round of the loop
    // below, which first puts A and B back to a known state.
    const std::vector<std::pair<std::string, std::function<void()>>> changes = {
        {"new lists pulled",
         [&] {
             device("tabs", "A", 5, at(2000));
             device("closed", "A", 1, at(2000));
         }},
        {"the records removed",
         [&] {
             for (const char* collection : {"tabs", "closed"}) {
                 ++serverSeq;
                 mirror.storeRemote(collection, "A", "", 100, serverSeq, true, "R" + std::to_string(serverSeq));
             }
         }},
        {"rewritten by this library",
         [&] { library.storeDeviceTabs(someTabs("new", 2), {}, "A", "Name A", "linux"); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        device("tabs", "A", 3, at(1000));
        device("closed", "A", 2, at(1000));
        device("tabs", "B", 1, at(500));
        const auto before = buildPortalDevices("ME", library);
        ASSERT_EQ(idsOf(before), (std::vector<std::string>{"A", "B"}));
        // Held as a copy beside the original, so both can be checked after the change.
        const PortalDevice copied = before[0];
        const auto again = buildPortalDevices("ME", library);
        // Addresses are compared, not contents: a copied device shares its list with the original,
        // and a second read of an unchanged mirror gives the very lists of the first.
        EXPECT_EQ(&copied.tabs.list(), &before[0].tabs.list());
        EXPECT_EQ(&again[0].tabs.list(), &before[0].tabs.list());
        EXPECT_EQ(&again[0].closed.list(), &before[0].closed.list());

        // Another device's change leaves this one's lists as they were read.
        device("tabs", "B", 2, at(500));
        const auto afterOther = buildPortalDevices("ME", library);
        EXPECT_EQ(&afterOther[0].tabs.list(), &before[0].tabs.list());
        EXPECT_EQ(afterOther[0], before[0]);
        // B now has two tabs instead of one, which shows that the new read did look at the mirror
        // and did not just repeat the old answer.
        EXPECT_NE(afterOther[1], before[1]);

        change();
        const auto after = buildPortalDevices("ME", library);
        EXPECT_NE(after, before);
        for (const PortalDevice& held : {before[0], copied}) {
            // Contents are compared here, since the point is that held lists still say what they
            // said when read.
            EXPECT_EQ(held.tabs, someTabs("A", 3));
            EXPECT_EQ(held.closed, someTabs("A", 2));
        }
    }
}

TEST_F(PortalRecordsTest, AnUnreadableMirrorGivesNothing) {
    device("tabs", "A", 1, at(1000));
    pulled("handoff", "H", handoff("H", "B", std::nullopt, kNow));
    // With the table gone every later read of records fails, and the functions must answer with
    // empty lists.
    mirror.db().execute("DROP TABLE records");
    EXPECT_TRUE(buildPortalDevices(std::nullopt, library).empty());
    EXPECT_TRUE(incomingHandoffs("ME", kNow, library).empty());
    // At 72 hours past kNow the hand-off would be due for expiry if it could still be read.
    expireHandoffs(kNow + 72h, library);  // nothing to do, nothing thrown
}

}  // namespace
}  // namespace quarn::test
