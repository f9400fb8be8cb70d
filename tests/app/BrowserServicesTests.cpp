#include "app/BrowserServices.hpp"

#include "account/AccountService.hpp"
#include "app/DiagnosticsLog.hpp"
#include "app/InMemorySecretStore.hpp"
#include "app/ProfileDatabase.hpp"
#include "base/Base64.hpp"
#include "canvas/CanvasController.hpp"
#include "canvas/CanvasStore.hpp"
#include "canvas/CanvasSyncBridge.hpp"
#include "library/BookmarkStore.hpp"
#include "library/HistoryStore.hpp"
#include "support/ManualScheduler.hpp"
#include "support/PinnedLocale.hpp"
#include "support/ScratchFolder.hpp"
#include "support/canvas/CanvasSyncSupport.hpp"
#include "support/WaitableScheduler.hpp"
#include "support/account/AccountServiceTestSupport.hpp"
#include "support/account/FakeBackend.hpp"
#include "support/sync/FakeSyncServer.hpp"
#include "sync/BookmarkSyncBridge.hpp"
#include "sync/HistorySyncBridge.hpp"
#include "sync/SyncCoordinator.hpp"
#include "sync/SyncDatabase.hpp"
#include "sync/SyncPayloadEncoder.hpp"
#include "sync/SyncedLibrary.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace std::chrono_literals;
using namespace quarn;
using quarn::test::FakeBackend;
using quarn::test::FakeSyncServer;
using quarn::test::ManualScheduler;
using quarn::test::ScratchFolder;
using quarn::test::WaitableScheduler;
using Phase = SyncCoordinator::Phase;

namespace {

constexpr double kNow = 1'800'000'000;

// The coordinator's clock: virtual time that notes every delay asked of it.
class RecordingClock : public ManualScheduler {
public:
    Task after(Duration delay, std::function<void()> fn) override {
        delays.push_back(std::chrono::duration<double>(delay).count());
        return ManualScheduler::after(delay, std::move(fn));
    }
    std::vector<double> delays;
};

// One computer: an account secret store holding a session of the loopback
// backend (and, when asked, the account key), a profile database, and the hub.
struct Computer {
    Computer(WaitableScheduler& main, FakeBackend& backend, const std::filesystem::path& folder,
             std::optional<FakeBackend::MintedSession> minted, std::optional<SecretKey> key, std::string name)
        : profile(openProfileDatabase(folder / "profile.sqlite")), history(profile), bookmarks(profile) {
        if (minted) {
            StoredSession session{minted->token, AccountUser{minted->userId, "Sync User", std::nullopt},
                                  minted->deviceId, AccountService::systemWallClock() + 3600e3};
            secrets->write(session.encode(), AccountService::kSessionItem);
        }
        if (key) secrets->write(base64::encode(key->bytes()), AccountService::kAccountKeyItem);
        hub = std::make_unique<BrowserServices>(
            main, clock, folder, secrets, nullptr, DeviceDescription{std::move(name), "linux", "Model", "1.0"},
            backend.configuration(), [this] { return enabled; },
            BrowserServices::Options{.backendOptions = backend.clientOptions(), .wallClock = nullptr});
        hub->account().waitForStore();
        main.runPending();
    }
    ~Computer() { hub.reset(); }

    void wireBridges() {
        hub->historyBridge = std::make_shared<HistorySyncBridge>(history, hub->mirror(), 4000);
        hub->bookmarkBridge = std::make_shared<BookmarkSyncBridge>(bookmarks, hub->mirror());
    }

    // One whole run, the hooks included.
    bool sync(WaitableScheduler& main) {
        bool finished = false;
        std::optional<SyncReport> report;
        hub->sync().syncNow([&](std::optional<SyncReport> r) {
            report = std::move(r);
            finished = true;
        });
        return main.runUntil([&] { return finished; }) && report.has_value();
    }

    bool enabled = true;
    RecordingClock clock;
    std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();
    std::shared_ptr<SQLiteDatabase> profile;
    HistoryStore history;
    BookmarkStore bookmarks;
    std::unique_ptr<BrowserServices> hub;
};

// A hub of a signed-in device with its key, started as an active application
// would start it, with the delays asked of it cleared.
struct BrowserServicesTest : ::testing::Test {
    FakeBackend backend;
    FakeSyncServer server{backend};
    WaitableScheduler main;
    ScratchFolder folder{"browser-services"};
    const SecretKey key = SecretKey::random();
    const FakeBackend::MintedSession minted = backend.mintSession("Sync User");
    std::unique_ptr<Computer> computer;

    void SetUp() override {
        server.initialize(minted.userId, key);
        computer = std::make_unique<Computer>(main, backend, folder.path(), minted, key, "Desk");
        hub().sync().start();
        computer->clock.delays.clear();
    }
    void TearDown() override { computer.reset(); }

    BrowserServices& hub() { return *computer->hub; }
    std::vector<double>& delays() { return computer->clock.delays; }
};

// MARK: - sendTabs

TEST_F(BrowserServicesTest, SendTabsWritesOneHandoffOfAtMostFiftyWebTabs) {
    std::vector<RemoteTab> tabs;
    for (int i = 0; i < 60; ++i) tabs.push_back({"Tab " + std::to_string(i), "https://example.com/" + std::to_string(i)});
    const std::string title(200, 'T');

    ASSERT_TRUE(hub().sendTabs(tabs, title));

    const auto records = hub().mirror().liveRecords("handoff");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records[0].dirty);
    const Json payload = Json::parse(records[0].json);
    std::vector<std::string> keys;
    for (const auto& [k, v] : payload.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"fromDeviceID", "fromDeviceName", "fromPlatform", "id", "sentAt", "tabs",
                                              "title"}));
    // Sorted keys in the text itself, not only in the parsed object.
    EXPECT_LT(records[0].json.find("\"fromDeviceID\""), records[0].json.find("\"title\""));
    EXPECT_EQ(payload["id"], records[0].key);
    EXPECT_EQ(Uuid::parse(records[0].key)->toString(), records[0].key);
    EXPECT_EQ(payload["fromDeviceID"], minted.deviceId);
    EXPECT_EQ(payload["fromDeviceName"], "Desk");
    EXPECT_EQ(payload["fromPlatform"], "linux");
    EXPECT_EQ(payload["title"].get<std::string>().size(), 120u);
    ASSERT_EQ(payload["tabs"].size(), 50u);
    EXPECT_EQ(payload["tabs"][49]["url"], "https://example.com/49");
    EXPECT_TRUE(payload["sentAt"].is_number());
    EXPECT_DOUBLE_EQ(payload["sentAt"].get<double>() / 1000, records[0].modifiedAt);
    EXPECT_EQ(delays(), std::vector<double>{0.5});
    EXPECT_EQ(hub().libraryRevision.get(), 1);
}

TEST_F(BrowserServicesTest, SendTabsKeepsAddressTextButNeverUserInfo) {
    struct Case {
        std::string url;
        std::optional<std::string> sent;  // none: left out
    };
    const std::vector<Case> cases = {
        {"HTTPS://Example.com/Path", "HTTPS://Example.com/Path"},
        {"http://example.org/a?b#c", "http://example.org/a?b#c"},
        {"https://user:password@example.com/x", "https://example.com/x"},
        {"https://user@example.com/", "https://example.com/"},
        {"file:///home/me/notes.txt", std::nullopt},
        {"zododezozod://search?q=x", std::nullopt},
        {"not an address", std::nullopt},
    };
    std::vector<RemoteTab> tabs;
    std::vector<RemoteTab> expected;
    for (const Case& c : cases) {
        tabs.push_back({"T", c.url});
        if (c.sent) expected.push_back({"T", *c.sent});
    }
    PortalDevice target;
    target.id = "TARGET";
    ASSERT_TRUE(hub().sendTabs(tabs, "Sent", target));
    const auto items = hub().library().handoffItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].tabs, expected);
    EXPECT_EQ(items[0].toDeviceID, std::optional<std::string>("TARGET"));
}

TEST_F(BrowserServicesTest, SendTabsWithoutWebTabsOrSignedOutWritesNothing) {
    EXPECT_FALSE(hub().sendTabs({{"Notes", "file:///tmp/a"}, {"Blank", ""}}, "x"));
    EXPECT_FALSE(hub().sendTabs({}, "x"));

    bool done = false;
    hub().account().signOutLocally(false, [&] { done = true; });
    ASSERT_TRUE(main.runUntil([&] { return done; }));
    const int64_t revision = hub().libraryRevision.get();
    delays().clear();
    EXPECT_FALSE(hub().sendTabs({{"Web", "https://example.com/"}}, "x"));

    EXPECT_EQ(hub().mirror().liveRecordCount("handoff"), 0);
    EXPECT_EQ(hub().libraryRevision.get(), revision);
    EXPECT_TRUE(delays().empty());
}

// MARK: - clearHandoff

TEST_F(BrowserServicesTest, ClearHandoffTombstonesOnlyWhatTheServerHas) {
    for (const bool pushed : {false, true}) {
        SCOPED_TRACE(pushed ? "pushed" : "never pushed");
        ASSERT_TRUE(hub().sendTabs({{"Web", "https://example.com/"}}, "x"));
        const HandoffItem item = hub().library().handoffItems().front();
        if (pushed) {
            const auto record = *hub().mirror().record("handoff", item.id);
            hub().mirror().acknowledge(record, "remote-" + item.id, 7);
        }
        delays().clear();
        const int64_t revision = hub().libraryRevision.get();

        hub().clearHandoff(item);

        const auto row = hub().mirror().record("handoff", item.id);
        if (pushed) {
            ASSERT_TRUE(row);
            EXPECT_TRUE(row->deleted);
            EXPECT_TRUE(row->dirty);
        } else {
            EXPECT_FALSE(row);
        }
        EXPECT_EQ(hub().libraryRevision.get(), revision + 1);
        EXPECT_EQ(delays(), std::vector<double>{0.5});
    }
}

// MARK: - Search preferences and history

TEST_F(BrowserServicesTest, SavingUnchangedSearchPreferencesDoesNothing) {
    // Nothing stored and the defaults given.
    hub().saveSearchPreferences(SearchPreferences{});
    EXPECT_FALSE(hub().mirror().record("prefs", "prefs"));
    EXPECT_EQ(hub().libraryRevision.get(), 0);
    EXPECT_TRUE(delays().empty());

    SearchPreferences changed;
    changed.language = "de";
    changed.safeSearch = false;
    hub().saveSearchPreferences(changed);
    EXPECT_EQ(hub().preferencesHook()(), changed);
    EXPECT_EQ(hub().libraryRevision.get(), 1);
    EXPECT_EQ(delays(), std::vector<double>{4});

    // The same values again.
    const auto before = hub().mirror().record("prefs", "prefs");
    hub().saveSearchPreferences(changed);
    EXPECT_EQ(hub().mirror().record("prefs", "prefs")->modifiedAt, before->modifiedAt);
    EXPECT_EQ(hub().libraryRevision.get(), 1);
    EXPECT_EQ(delays(), std::vector<double>{4});
}

TEST_F(BrowserServicesTest, SearchContextHooks) {
    // A record that does not decode reads as the defaults.
    hub().mirror().upsertLocal("prefs", "prefs", "{\"search\":{\"language\":1}}", kNow);
    EXPECT_EQ(hub().preferencesHook()(), SearchPreferences{});

    hub().historyChangedHook()();
    EXPECT_EQ(hub().libraryRevision.get(), 1);
    EXPECT_EQ(delays(), std::vector<double>{8});

    auto preferences = hub().preferencesHook();
    auto changed = hub().historyChangedHook();
    computer.reset();
    EXPECT_EQ(preferences(), SearchPreferences{});
    changed();  // does nothing once the hub is gone
}

TEST_F(BrowserServicesTest, ClearSearchHistoryRemovesEverySearchAndAsksForSync) {
    hub().library().recordSearch("cats");
    hub().library().recordSearch("dogs");
    ASSERT_EQ(hub().mirror().liveRecordCount("searches"), 2);

    hub().clearSearchHistory();

    EXPECT_EQ(hub().mirror().liveRecordCount("searches"), 0);
    EXPECT_EQ(hub().libraryRevision.get(), 1);
    EXPECT_EQ(delays(), std::vector<double>{4});
    main.runPending();  // the client's cache is emptied by a task after the call
}

// MARK: - Hooks

TEST_F(BrowserServicesTest, ApplyingOnlyCanvasCallsTheCanvasHookAndBumpsOnce) {
    int canvasCalls = 0;
    std::vector<std::set<std::string>> profileChanges;
    hub().onRemoteCanvasChange = [&] { ++canvasCalls; };
    hub().onRemoteProfileChange = [&](const std::set<std::string>& changed) { profileChanges.push_back(changed); };
    bool done = false;

    hub().applyRemoteChanges({"canvas"}, [&] { done = true; });

    EXPECT_TRUE(done);
    EXPECT_EQ(canvasCalls, 1);
    EXPECT_EQ(hub().libraryRevision.get(), 1);
    EXPECT_EQ(profileChanges, (std::vector<std::set<std::string>>{{"canvas"}}));
}

TEST_F(BrowserServicesTest, AccountStateChangeAsksForSyncOnlyWithTheKeyReady) {
    struct Case {
        const char* name;
        SyncKeyStatus status;
        std::vector<double> delays;
    };
    const std::vector<Case> cases = {
        {"ready", SyncKeyStatus::ready(), {0.2}},
        {"awaiting approval", SyncKeyStatus::waitingForApproval("123 456"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hub().account().keyStatus = c.status;
        delays().clear();
        const int64_t revision = hub().libraryRevision.get();
        hub().handleAccountStateChange();
        EXPECT_EQ(delays(), c.delays);
        EXPECT_EQ(hub().libraryRevision.get(), revision + 1);
    }
}

TEST_F(BrowserServicesTest, CaptureStoresThisDevicesTabsWithoutUserInfo) {
    hub().tabsProvider = [] {
        return std::pair<std::vector<RemoteTab>, std::vector<RemoteTab>>{
            {{"Open", "https://me:secret@example.com/open"}}, {{"Closed", "https://example.com/closed"}}};
    };
    bool done = false;
    hub().captureLocalChanges([&] { done = true; });
    ASSERT_TRUE(main.runUntil([&] { return done; }));

    const auto record = hub().mirror().record("tabs", minted.deviceId);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->json.find("secret"), std::string::npos);
    EXPECT_NE(record->json.find("https://example.com/open"), std::string::npos);
    // This device's own tabs are not among the other devices' tabs.
    EXPECT_TRUE(hub().deviceTabs().empty());
}

TEST_F(BrowserServicesTest, CaptureExpiresOldHandoffsAndPortalListsLeaveOutThisDevice) {
    auto pulled = [&](const std::string& collection, const std::string& key, const std::string& json) {
        hub().mirror().storeRemote(collection, key, json, 10, 1, false, "R-" + key);
    };
    auto handoff = [&](const std::string& id, const std::string& from, Date sentAt) {
        HandoffItem item;
        item.id = id;
        item.fromDeviceID = from;
        item.fromDeviceName = "Other";
        item.fromPlatform = "linux";
        item.sentAt = sentAt;
        item.tabs = {{"T", "https://t.example/"}};
        pulled("handoff", id, *syncPayloadEncoder.encode(item));
    };
    const Date now = std::chrono::system_clock::now();
    handoff("OLD", "OTHER", now - 48h);
    handoff("NEW", "OTHER", now - 1h);
    handoff("OWN", minted.deviceId, now - 1h);
    pulled("tabs", "OTHER", *syncPayloadEncoder.encode(DeviceTabs{"OTHER", "Other", "linux", {{"A", "https://a/"}}, now}));
    pulled("tabs", minted.deviceId,
           *syncPayloadEncoder.encode(DeviceTabs{minted.deviceId, "Desk", "linux", {{"B", "https://b/"}}, now}));

    bool done = false;
    hub().captureLocalChanges([&] { done = true; });
    ASSERT_TRUE(main.runUntil([&] { return done; }));

    EXPECT_TRUE(hub().mirror().record("handoff", "OLD")->deleted);
    ASSERT_EQ(hub().incomingHandoffs().size(), 1u);
    EXPECT_EQ(hub().incomingHandoffs()[0].id, "NEW");
    ASSERT_EQ(hub().portalDevices().size(), 1u);
    EXPECT_EQ(hub().portalDevices()[0].id, "OTHER");

    // Signed out: no hand-off is offered, and every device is listed.
    done = false;
    hub().account().signOutLocally(false, [&] { done = true; });
    ASSERT_TRUE(main.runUntil([&] { return done; }));
    EXPECT_TRUE(hub().incomingHandoffs().empty());
    EXPECT_EQ(hub().portalDevices().size(), 2u);
}

// MARK: - Status line

TEST_F(BrowserServicesTest, StatusTextPerPhase) {
    test::PinnedLocale locale("en_US", "UTC");
    const Date now = std::chrono::system_clock::now();
    struct Case {
        Phase phase;
        std::optional<Date> lastSync;
        std::string text;
    };
    const std::vector<Case> cases = {
        {Phase::off(), std::nullopt, "Synchronization is off"},
        {Phase::signedOut(), std::nullopt, "Not signed in"},
        {Phase::waitingForKey(), std::nullopt, "Waiting for approval from another device"},
        {Phase::idle(), std::nullopt, "Not synchronized yet"},
        {Phase::idle(), now - std::chrono::hours(3) - 1s, "Synchronized 3 hours ago"},
        {Phase::syncing(), std::nullopt, "Synchronizing…"},
        {Phase::offline(), std::nullopt, "Offline"},
        {Phase::failed("HTTP 500: secret detail"), std::nullopt, "Synchronization failed — will retry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        hub().sync().phase = c.phase;
        hub().sync().lastSync = c.lastSync;
        EXPECT_EQ(hub().syncStatusText(), c.text);
    }
}

// MARK: - The mirror's file

TEST(BrowserServicesMirror, AFolderAtTheMirrorsPlaceLeavesItAloneAndRunsOnMemory) {
    FakeBackend backend;
    WaitableScheduler main;
    ScratchFolder folder{"browser-services-folder"};
    std::filesystem::create_directories(folder / "sync.sqlite" / "inside");
    setDiagnosticLogDestination(folder / "diagnostics.log");

    Computer computer(main, backend, folder.path(), std::nullopt, std::nullopt, "Desk");
    setDiagnosticLogDestination(std::nullopt);

    EXPECT_TRUE(computer.hub->mirrorFailedToOpen());
    computer.hub->library().addReadingItem("Page", "https://example.com/");
    EXPECT_EQ(computer.hub->library().readingItems().size(), 1u);
    EXPECT_TRUE(std::filesystem::is_directory(folder / "sync.sqlite"));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "sync.sqlite" / "inside"));
    std::ifstream log(folder / "diagnostics.log");
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_NE(text.str().find("sync.sqlite could not be opened"), std::string::npos) << text.str();
}

TEST(BrowserServicesMirror, AnOpenableMirrorIsTheFile) {
    FakeBackend backend;
    WaitableScheduler main;
    ScratchFolder folder{"browser-services-file"};
    Computer computer(main, backend, folder.path(), std::nullopt, std::nullopt, "Desk");
    EXPECT_FALSE(computer.hub->mirrorFailedToOpen());
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "sync.sqlite"));
}

// MARK: - Two computers of one account

// Two computers of one account, "Desk" and "Laptop", each with its own profile
// and hub, syncing through one loopback server.
class BrowserServicesTwoComputers : public ::testing::Test {
protected:
    static std::filesystem::path made(std::filesystem::path path) {
        std::filesystem::create_directories(path);
        return path;
    }

    FakeBackend backend;
    FakeSyncServer server{backend};
    WaitableScheduler main;
    ScratchFolder folder{"browser-services-two"};
    const SecretKey key = SecretKey::random();
    const FakeBackend::MintedSession first = backend.mintSession("Sync User");
    const FakeBackend::MintedSession second = backend.mintSession(first.userId, "Laptop");
    // The server holds the account's key before either computer starts.
    const bool serverReady = [this] {
        server.initialize(first.userId, key);
        return true;
    }();
    Computer a{main, backend, made(folder / "a"), first, key, "Desk"};
    Computer b{main, backend, made(folder / "b"), second, key, "Laptop"};
};

TEST_F(BrowserServicesTwoComputers, LibraryTravelsBetweenHubs) {
    a.wireBridges();
    b.wireBridges();
    a.hub->tabsProvider = [] {
        return std::pair<std::vector<RemoteTab>, std::vector<RemoteTab>>{{{"News", "https://news.example/"}}, {}};
    };
    std::vector<std::set<std::string>> bChanges;
    b.hub->onRemoteProfileChange = [&](const std::set<std::string>& changed) { bChanges.push_back(changed); };
    ASSERT_TRUE(b.sync(main));  // B's empty state first

    // A visit, a hand-off, a favorite and a search on A.
    ASSERT_TRUE(a.history.recordVisit(*Url::parse("https://visited.example/page"), "Visited",
                                      std::chrono::system_clock::now()));
    ASSERT_TRUE(a.hub->sendTabs({{"Handed", "https://handed.example/"}}, "For you"));
    a.hub->library().addFavorite("Favorite", "https://favorite.example/");
    a.hub->library().recordSearch("quarn sync");
    ASSERT_TRUE(a.sync(main));

    bChanges.clear();
    ASSERT_TRUE(b.sync(main));
    EXPECT_EQ(b.history.listEntries("", 10).size(), 1u);
    ASSERT_EQ(bChanges.size(), 1u);
    EXPECT_TRUE(bChanges[0].contains("history"));
    EXPECT_FALSE(bChanges[0].contains("bookmarks"));

    const auto tabsOnB = b.hub->deviceTabs();
    ASSERT_EQ(tabsOnB.size(), 1u);
    EXPECT_EQ(tabsOnB[0].deviceName, "Desk");
    EXPECT_EQ(tabsOnB[0].tabs, (std::vector<RemoteTab>{{"News", "https://news.example/"}}));
    EXPECT_TRUE(a.hub->deviceTabs().empty());
    ASSERT_EQ(b.hub->library().handoffItems().size(), 1u);
    EXPECT_EQ(b.hub->library().handoffItems()[0].title, "For you");
    EXPECT_TRUE(b.hub->library().isFavorite("https://favorite.example/"));
    const auto searches = b.hub->library().recentSearches(10);
    ASSERT_EQ(searches.size(), 1u);
    EXPECT_EQ(searches[0].count, 1);

    // A bookmark changes only the bookmarks.
    Bookmark bookmark;
    bookmark.id = Uuid::random().toString();
    bookmark.title = "Marked";
    bookmark.url = "https://marked.example/";
    bookmark.createdAt = std::chrono::system_clock::now();
    a.bookmarks.upsert(bookmark);
    ASSERT_TRUE(a.sync(main));
    bChanges.clear();
    ASSERT_TRUE(b.sync(main));
    ASSERT_EQ(bChanges.size(), 1u);
    EXPECT_TRUE(bChanges[0].contains("bookmarks"));
    EXPECT_FALSE(bChanges[0].contains("history"));
    EXPECT_TRUE(b.bookmarks.fetch("SELECT * FROM bookmarks WHERE id = ?", {bookmark.id}).size() == 1u);
}

TEST_F(BrowserServicesTwoComputers, CanvasBoardsTravelInTheHooksOfARun) {
    auto storeA = std::make_shared<CanvasStore>(folder / "a" / "Canvas");
    auto storeB = std::make_shared<CanvasStore>(folder / "b" / "Canvas");
    a.hub->canvasBridge = std::make_shared<CanvasSyncBridge>(storeA, a.hub->mirror());
    b.hub->canvasBridge = std::make_shared<CanvasSyncBridge>(storeB, b.hub->mirror());
    ASSERT_TRUE(b.sync(main));

    // A's board is saved only when the hub writes pending edits, right before the push.
    auto board = test::canvasBoard("Shared", {test::canvasCard("Card", 1'700'000'000)}, true, 1'700'000'000);
    int flushes = 0;
    a.hub->flushCanvasEdits = [&] {
        ++flushes;
        storeA->save(board);
    };
    // B has the canvas open in a window; it reloads after the pull, with the
    // board already in the store.
    CanvasController windowOnB(storeB, main);
    std::vector<bool> reloads;
    b.hub->onRemoteCanvasChange = [&] {
        reloads.push_back(storeB->board(board.id).has_value());
        windowOnB.reload();
    };

    ASSERT_TRUE(a.sync(main));
    EXPECT_EQ(flushes, 1);
    ASSERT_TRUE(b.sync(main));
    EXPECT_EQ(reloads, std::vector<bool>{true});
    ASSERT_TRUE(storeB->board(board.id));
    EXPECT_EQ(*storeB->board(board.id), board);
    ASSERT_EQ(windowOnB.boards().size(), 2u) << "its own first board and the one that arrived";

    // A run that brings no canvas change neither pulls nor reloads.
    ASSERT_TRUE(b.sync(main));
    EXPECT_EQ(reloads.size(), 1u);

    // A card moved on A moves in B's open window.
    windowOnB.openBoard(board.id);
    a.hub->flushCanvasEdits = nullptr;
    board.cards[0].x = 777;
    board.modifiedAt = board.cards[0].modifiedAt = std::chrono::floor<std::chrono::milliseconds>(
        std::chrono::system_clock::now());
    storeA->save(board);
    ASSERT_TRUE(a.sync(main));
    ASSERT_TRUE(b.sync(main));
    EXPECT_EQ(windowOnB.board().cards.at(0).x, 777);
    storeA->waitForWrites();
    storeB->waitForWrites();
}

}  // namespace
