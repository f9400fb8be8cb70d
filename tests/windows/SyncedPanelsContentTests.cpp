/*
 * Runs the other-devices and reading-list panels against a real BrowserServices hub with a fake
 * backend, a fake sync server and virtual time. Tests call start first, then put records into the
 * hub's mirror as if they had been pulled, then load the panel content or call its actions.
 * Actions are checked by what they leave in the mirror, by the library revision and by the sync
 * delay asked of the clock. Cases that need no stored data call the static make and text functions
 * directly.
 */
#include "account/AccountService.hpp"
#include "app/BrowserServices.hpp"
#include "app/InMemorySecretStore.hpp"
#include "base/Base64.hpp"
#include "support/ManualScheduler.hpp"
#include "support/PinnedLocale.hpp"
#include "support/ScratchFolder.hpp"
#include "support/WaitableScheduler.hpp"
#include "support/account/FakeBackend.hpp"
#include "support/sync/FakeSyncServer.hpp"
#include "sync/SyncCoordinator.hpp"
#include "sync/SyncDatabase.hpp"
#include "sync/SyncPayloadEncoder.hpp"
#include "sync/SyncedLibrary.hpp"
#include "windows/presenters/OtherDevicesPanelContent.hpp"
#include "windows/presenters/ReadingListPanelContent.hpp"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace quarn;
using quarn::test::FakeBackend;
using quarn::test::FakeSyncServer;
using Phase = SyncCoordinator::Phase;
using State = OtherDevicesPanelContent::State;

namespace {

// One fixed present for the hub's wall clock and the relative times. It is 1'800'000'000 in
// seconds, the unit in which the mirror's modifiedAt is checked below.
const Date kNow = *dateFromMillisecondsSince1970(1'800'000'000'000);

// The coordinator's clock: virtual time that notes every delay asked of it.
class RecordingClock : public test::ManualScheduler {
public:
    Task after(Duration delay, std::function<void()> fn) override {
        // Converted to seconds, so a delay of 4 s is noted as 4.0. It is noted when asked for,
        // whether or not the task ever runs.
        delays.push_back(std::chrono::duration<double>(delay).count());
        return test::ManualScheduler::after(delay, std::move(fn));
    }
    std::vector<double> delays;
};

// The services hub of this computer over a sync.sqlite of its own, signed in
// against the loopback backend with the account key when asked, and started as
// an active application starts it.
class SyncedPanels : public ::testing::Test {
protected:
    // Call once per test, before anything uses hub. A test that wants synchronization off sets
    // enabled first, so that the hub already finds it off when sync starts.
    void start(bool signedIn) {
        if (signedIn) {
            // The same key goes to the server and, below, into the secret store, so both sides of
            // the sync agree on it.
            server.initialize(minted.userId, key);
            StoredSession session{minted.token, AccountUser{minted.userId, "Sync User", std::nullopt},
                                  minted.deviceId, AccountService::systemWallClock() + 3600e3};
            // The session and the key have to be in the secret store before the hub is built,
            // since the hub is given nothing else that says who is signed in.
            secrets->write(session.encode(), AccountService::kSessionItem);
            secrets->write(base64::encode(key.bytes()), AccountService::kAccountKeyItem);
        }
        hub = std::make_unique<BrowserServices>(
            main, clock, folder.path(), secrets, nullptr, DeviceDescription{"Desk", "linux", "Model", "1.0"},
            backend.configuration(), [this] { return enabled; },
            BrowserServices::Options{.backendOptions = backend.clientOptions(), .wallClock = [] { return kNow; }});
        // The order matters: wait for the account's store, run what is queued on the main
        // scheduler, and only then start sync.
        hub->account().waitForStore();
        main.runPending();
        hub->sync().start();
        // Drops the delays asked for during startup, so a test can compare the whole list with
        // what its own actions caused.
        clock.delays.clear();
    }
    // Destroys the hub while the schedulers, backend and folder it was built on, and the fixture
    // its callback captures, still exist.
    void TearDown() override { hub.reset(); }

    // A record as the sync engine stores what it pulled: the payload in the
    // sync encoding, with a server sequence.
    template <typename Payload>
    void storePulled(const std::string& collection, const std::string& key, const Payload& payload,
                     double modifiedAt, int64_t serverSeq = 7) {
        // Writes to the mirror directly and asks the clock for no delay, which the exact delay
        // checks in the later tests rely on.
        hub->mirror().storeRemote(collection, key, syncPayloadEncoder.encode(payload).value(), modifiedAt, serverSeq,
                                  false, "remote-" + key);
    }
    static DeviceTabs device(const std::string& id, const std::string& name, const std::string& platform,
                             std::vector<std::pair<std::string, std::string>> tabs, Date updatedAt) {
        // Starts with no tabs and adds them in the given order; that order later becomes the index
        // in the row keys.
        DeviceTabs record{id, name, platform, {}, updatedAt};
        for (auto& [title, url] : tabs) record.tabs.push_back({title, url});
        return record;
    }
    static ReadingItem reading(const std::string& url, const std::string& title, Date addedAt, bool isRead) {
        // The arguments are reordered here: the aggregate takes the added time and read mark
        // before the title and address.
        return ReadingItem{addedAt, isRead, title, url};
    }

    test::PinnedLocale locale;
    FakeBackend backend;
    // Has to follow backend, which it is built on; minted below also takes its session from
    // backend.
    FakeSyncServer server{backend};
    test::WaitableScheduler main;
    RecordingClock clock;
    test::ScratchFolder folder{"synced-panels"};
    // Random for each test, so no expectation may depend on its bytes.
    const SecretKey key = SecretKey::random();
    const FakeBackend::MintedSession minted = backend.mintSession("Sync User");
    std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();
    // Read through the hub's callback each time it is called, not copied when the hub is built.
    bool enabled = true;
    std::unique_ptr<BrowserServices> hub;
};

// Reduces rows to their keys, so one comparison covers which rows exist and in what order.
std::vector<std::string> keysOf(const std::vector<KeyedRow>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row.key);
    return out;
}

// ---- Other devices

TEST_F(SyncedPanels, OtherDevicesSignedOutShowsTheNoticeOverStoredRecords) {
    start(false);
    storePulled("tabs", "PHONE", device("PHONE", "Phone", "ios", {{"News", "https://news.example/"}}, kNow), 1);
    // Proves the record is stored, so the empty rows below come from being signed out and not from
    // missing data.
    ASSERT_FALSE(hub->deviceTabs().empty());

    const auto content = OtherDevicesPanelContent::load(*hub, kNow);
    EXPECT_EQ(content.state, State::signedOut);
    EXPECT_TRUE(content.rows.empty());
}

// Turning synchronization off does not hide the list: records already in the mirror are still
// shown to a signed-in user.
TEST_F(SyncedPanels, OtherDevicesWithSyncOffListWhatTheMirrorHolds) {
    enabled = false;
    start(true);
    ASSERT_EQ(hub->sync().phase().kind, Phase::Case::off);
    storePulled("tabs", "PHONE", device("PHONE", "Phone", "ios", {{"News", "https://news.example/"}}, kNow - 2h), 1);
    // This device's own records are never listed.
    storePulled("tabs", minted.deviceId, device(minted.deviceId, "Desk", "linux", {{"Mine", "https://me.example/"}}, kNow), 2);
    storePulled("closed", minted.deviceId,
                device(minted.deviceId, "Desk", "linux", {{"Gone", "https://gone.example/"}}, kNow), 3);

    const auto content = OtherDevicesPanelContent::load(*hub, kNow);
    EXPECT_EQ(content.state, State::list);
    EXPECT_TRUE(content.emptyMessage.empty());
    // A section header is keyed by kind and device, and a tab adds its position: "open:PHONE" is
    // the header and "open:PHONE:0" its first tab.
    ASSERT_EQ(keysOf(content.keyedRows()), (std::vector<std::string>{"open:PHONE", "open:PHONE:0"}));
    EXPECT_EQ(content.rows[0].title, "Phone");
    EXPECT_EQ(content.rows[0].symbol, "iphone");
    // The record was updated at kNow - 2h and loaded at kNow, which gives two hours.
    EXPECT_EQ(content.rows[0].time, "2 hr. ago");
}

TEST_F(SyncedPanels, OtherDevicesListOpenSectionsThenClosedOnesAndKeepRepeatedAddresses) {
    start(true);
    // A device with only closed tabs, one with both, and one listing an address twice.
    storePulled("tabs", "TABLET", device("TABLET", "Tablet", "ipados", {}, kNow - 1min), 1);
    storePulled("closed", "TABLET",
                device("TABLET", "Tablet", "ipados", {{"Old", "https://old.example/"}}, kNow - 1min), 2);
    // The same title and address twice: keying by position gives open:LAPTOP:0 and open:LAPTOP:1,
    // so neither row replaces the other.
    storePulled("tabs", "LAPTOP",
                device("LAPTOP", "Laptop", "macos",
                       {{"Docs", "https://docs.example/a"}, {"Docs", "https://docs.example/a"}}, kNow - 5min),
                3);
    storePulled("closed", "LAPTOP",
                device("LAPTOP", "Laptop", "macos", {{"", "https://closed.example/"}}, kNow - 3min), 4);

    const auto content = OtherDevicesPanelContent::load(*hub, kNow);
    // The tablet's open record has no tabs and so gives no section. Its closed record is 1 minute
    // old against the laptop's 3, which puts closed:TABLET before closed:LAPTOP.
    ASSERT_EQ(content.state, State::list);
    // Closed sections newest first, after every open section.
    ASSERT_EQ(keysOf(content.keyedRows()),
              (std::vector<std::string>{"open:LAPTOP", "open:LAPTOP:0", "open:LAPTOP:1", "closed:TABLET",
                                        "closed:TABLET:0", "closed:LAPTOP", "closed:LAPTOP:0"}));
    EXPECT_EQ(content.rows[0].title, "Laptop");
    EXPECT_EQ(content.rows[0].symbol, "desktopcomputer");
    // Headers and tabs share one flat list: the laptop's header and two tabs take 0 to 2, so the
    // first closed header is at 3.
    EXPECT_EQ(content.rows[3].title, "Tablet — recently closed");
    EXPECT_EQ(content.rows[3].symbol, "ipad");
    // The two rows hold equal tabs although their keys differ.
    EXPECT_EQ(content.rows[1].tab, content.rows[2].tab);
}

// Off, offline and waiting for the key each have a message of their own; the other phases listed
// share the generic one.
TEST_F(SyncedPanels, OtherDevicesEmptyStateSpeaksOfThePhase) {
    start(true);
    const std::string generic = "Open Quarn Browser on another device signed in to your account.";
    const std::vector<std::pair<Phase, std::string>> cases = {
        {Phase::off(), "Synchronization is turned off on this computer."},
        {Phase::offline(), "You are offline. Tabs will appear when the connection is back."},
        {Phase::waitingForKey(), "This computer is waiting to be approved by one of your other devices."},
        {Phase::signedOut(), generic},
        {Phase::idle(), generic},
        {Phase::syncing(), generic},
        {Phase::failed("Server error"), generic},
    };
    for (const auto& [phase, message] : cases) {
        SCOPED_TRACE(describe(phase));
        // The first argument says the user is signed in, and it decides the state: even with
        // Phase::signedOut the result is the empty state, not the signed-out one.
        const auto content = OtherDevicesPanelContent::make(true, {}, {}, phase, kNow);
        EXPECT_EQ(content.state, State::empty);
        EXPECT_EQ(content.emptyMessage, message);
    }
    // The hub's own reading: signed in, nothing stored.
    EXPECT_EQ(OtherDevicesPanelContent::load(*hub, kNow).state, State::empty);
}

// Names are compared with their case: "ipados" gives the iPad symbol but "IPADOS" does not. Names
// that do not match, the empty one included, fall back to "iphone".
TEST(OtherDevicesPanelContent, PlatformSymbolsAreExact) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"macos", "desktopcomputer"}, {"linux", "desktopcomputer"}, {"ipados", "ipad"}, {"IPADOS", "iphone"},
        {"Linux", "iphone"},          {"ios", "iphone"},            {"", "iphone"},
    };
    for (const auto& [platform, symbol] : cases)
        EXPECT_EQ(OtherDevicesPanelContent::platformSymbol(platform), symbol) << platform;
}

TEST(OtherDevicesPanelContent, TabTextsFallBackToTheAddress) {
    struct Case {
        RemoteTab tab;
        std::string title;
        std::string subtitle;
    };
    // The title falls back to the whole address when empty. The subtitle is the host in lower
    // case, so News.Example becomes news.example, or the whole address when there is no host.
    const std::vector<Case> cases = {
        {{"Story", "https://News.Example/story"}, "Story", "news.example"},
        {{"", "https://news.example/"}, "https://news.example/", "news.example"},
        {{"", "not an address"}, "not an address", "not an address"},
        {{"", "file:///tmp/a.txt"}, "file:///tmp/a.txt", "file:///tmp/a.txt"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OtherDevicesPanelContent::tabTitle(c.tab), c.title) << c.tab.url;
        EXPECT_EQ(OtherDevicesPanelContent::tabSubtitle(c.tab), c.subtitle) << c.tab.url;
    }
}

// ---- Reading list

TEST_F(SyncedPanels, ReadingListOrderIsNewestAddedWithTiesInLibraryOrder) {
    start(true);
    // Same added time: the library lists the most recently modified first.
    storePulled("reading", "https://b.example/", reading("https://b.example/", "B", kNow - 1h, false), 10);
    storePulled("reading", "https://c.example/", reading("https://c.example/", "C", kNow - 1h, false), 30);
    storePulled("reading", "https://a.example/", reading("https://a.example/", "A", kNow, false), 5);
    // Has the highest modification time, 40, but the oldest added time, so it comes last:
    // modification time only breaks ties. It is also the one read item, which the unread list
    // leaves out.
    storePulled("reading", "https://d.example/", reading("https://d.example/", "D", kNow - 2h, true), 40);

    // A was added at kNow and comes first. B and C were both added an hour earlier, so C, modified
    // at 30, goes before B at 10.
    const auto unread = ReadingListPanelContent::load(hub->library(), false, kNow);
    EXPECT_EQ(keysOf(unread.keyedRows()), (std::vector<std::string>{"item:https://a.example/", "item:https://c.example/",
                                                                   "item:https://b.example/"}));
    const auto all = ReadingListPanelContent::load(hub->library(), true, kNow);
    ASSERT_EQ(keysOf(all.keyedRows()),
              (std::vector<std::string>{"item:https://a.example/", "item:https://c.example/", "item:https://b.example/",
                                        "item:https://d.example/"}));
    EXPECT_EQ(all.rows[1].detail, "c.example · 1 hr. ago");
}

// The empty title tells an empty list from one whose items are all filtered out, and is itself
// empty when there are rows to show.
TEST(ReadingListPanelContent, EmptyTitlesFollowWhatTheFilterHides) {
    const ReadingItem read{kNow, true, "Read", "https://read.example/"};
    const ReadingItem unread{kNow, false, "", "https://unread.example/"};
    for (bool showsRead : {false, true}) {
        const auto none = ReadingListPanelContent::make({}, showsRead, kNow);
        EXPECT_TRUE(none.rows.empty());
        EXPECT_EQ(none.emptyTitle, "Nothing saved for later");
    }
    const auto hidden = ReadingListPanelContent::make({read}, false, kNow);
    EXPECT_TRUE(hidden.rows.empty());
    EXPECT_EQ(hidden.emptyTitle, "Everything is read");
    const auto shown = ReadingListPanelContent::make({read, unread}, true, kNow);
    ASSERT_EQ(shown.rows.size(), 2u);
    EXPECT_TRUE(shown.emptyTitle.empty());
    // Both items have the same added time and keep the order they were given in. The second has no
    // title, so its address stands in.
    EXPECT_EQ(shown.rows[1].title, "https://unread.example/");
    // An unreadable address has no host: the line starts with the separator.
    EXPECT_EQ(ReadingListPanelContent::detail({kNow - 3min, false, "x", "no address"}, kNow), " · 3 min. ago");
}

// Marking an item has to do three things: rewrite its record as a local change, raise the library
// revision by one and ask for a sync.
TEST_F(SyncedPanels, ReadMarksAreWrittenToTheMirrorWithARevisionAndASyncIn4Seconds) {
    start(true);
    const ReadingItem item{kNow - 1h, false, "Story", "https://news.example/story"};
    storePulled("reading", item.url, item, 1);
    // Taken after the record is stored, so the differences below count only the calls to setRead.
    const int64_t revision = hub->libraryRevision();

    ReadingListPanelContent::setRead(*hub, item, true, kNow);

    const auto record = hub->mirror().record("reading", item.url);
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->dirty);
    EXPECT_FALSE(record->deleted);
    // The added time is kNow less one hour: 1800000000000 - 3600000 = 1799996400000 milliseconds.
    // Marking an item as read leaves this time as it was, so the item keeps its place in the list.
    EXPECT_EQ(record->json, R"({"addedAt":1799996400000,"isRead":true,"title":"Story","url":"https://news.example/story"})");
    EXPECT_DOUBLE_EQ(record->modifiedAt, 1'800'000'000);
    EXPECT_EQ(hub->libraryRevision(), revision + 1);
    // Comparing the whole list also proves that one mark asks for one delay and no more.
    EXPECT_EQ(clock.delays, std::vector<double>{4});

    // Hands over the item as it now stands, already read, to check the way back to unread.
    ReadingListPanelContent::setRead(*hub, {kNow - 1h, true, "Story", item.url}, false, kNow);
    EXPECT_FALSE(hub->library().readingItems().at(0).isRead);
    EXPECT_EQ(hub->libraryRevision(), revision + 2);
}

// An item the server knows needs a tombstone so that the removal can be pushed to it; one it has
// never seen can simply disappear.
TEST_F(SyncedPanels, RemoveLeavesATombstoneOnlyForAPushedItem) {
    start(true);
    const ReadingItem pushed{kNow, false, "Pushed", "https://pushed.example/"};
    const ReadingItem local{kNow, false, "Local", "https://local.example/"};
    storePulled("reading", pushed.url, pushed, 1);
    // Stored as a local change without a server sequence, unlike the item above, so it counts as
    // never pushed.
    hub->mirror().upsertLocal("reading", local.url, syncPayloadEncoder.encode(local).value(), 2);
    const int64_t revision = hub->libraryRevision();

    ReadingListPanelContent::remove(*hub, pushed, kNow);
    ReadingListPanelContent::remove(*hub, local, kNow);

    const auto tombstone = hub->mirror().record("reading", pushed.url);
    ASSERT_TRUE(tombstone);
    EXPECT_TRUE(tombstone->deleted);
    EXPECT_TRUE(tombstone->dirty);
    // The tombstone keeps the record but drops its payload; the dirty flag marks it as still to be
    // sent.
    EXPECT_TRUE(tombstone->json.empty());
    EXPECT_FALSE(hub->mirror().record("reading", local.url));
    EXPECT_TRUE(hub->library().readingItems().empty());
    // Both removals raise the revision and ask for their own 4 second delay, including the local
    // one that leaves no record behind.
    EXPECT_EQ(hub->libraryRevision(), revision + 2);
    EXPECT_EQ(clock.delays, (std::vector<double>{4, 4}));
}

}  // namespace
