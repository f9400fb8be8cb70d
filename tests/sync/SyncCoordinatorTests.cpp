/*
 * Exercises the sync coordinator end to end against loopback servers, from deriving its phase to
 * timers, back-off, hooks and destruction. Each test builds a World, which wires a real account
 * service and mirror to fake servers and counts a run each time its capture hook is called. Timers
 * move when a test advances the virtual clock, while network answers arrive in real time and need
 * the main scheduler to be pumped. A test therefore advances the clock to start a timed run, then
 * pumps until it ends. Failures must be arranged on the server before the run that should meet
 * them.
 */
#include "sync/SyncCoordinator.hpp"

#include "account/AccountService.hpp"
#include "app/InMemorySecretStore.hpp"
#include "base/Base64.hpp"
#include "support/ClosedPort.hpp"
#include "support/ScratchFolder.hpp"
#include "support/WaitableScheduler.hpp"
#include "support/account/AccountServiceTestSupport.hpp"
#include "support/account/FakeBackend.hpp"
#include "support/sync/FakeSyncServer.hpp"
#include "sync/Hpke.hpp"
#include "sync/HistorySyncItem.hpp"
#include "sync/SyncCrypto.hpp"
#include "sync/SyncDatabase.hpp"
#include "sync/SyncPayloadEncoder.hpp"

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;
using namespace quarn;
using quarn::test::FakeBackend;
using quarn::test::FakeSyncServer;
using quarn::test::ManualScheduler;
using quarn::test::ScratchFolder;
using quarn::test::WaitableScheduler;
using Phase = SyncCoordinator::Phase;
using Reply = FakeBackend::Reply;
using Route = FakeSyncServer::Route;
using Duration = Scheduler::Duration;

namespace quarn {
// GoogleTest finds this by argument-dependent lookup, so it has to live in the namespace that
// encloses the phase's type. Without it a failed phase comparison would not print the readable
// description.
inline void PrintTo(const SyncCoordinator::Phase& phase, std::ostream* os) { *os << describe(phase); }
}  // namespace quarn

namespace {

// The coordinator's clock: virtual time that also notes every delay asked of it.
class RecordingClock : public ManualScheduler {
public:
    // Notes the delay and still schedules the function, so one test can check which delay was
    // asked for and another can advance the clock and see it fire.
    Task after(Duration delay, std::function<void()> fn) override {
        delays.push_back(delay);
        return ManualScheduler::after(delay, std::move(fn));
    }
    // Grows with each request until delaysOf() clears it, in the order the delays were asked for.
    std::vector<Duration> delays;
};

// Fractions survive as milliseconds: at(1765843200.25) passes 1765843200250. The result is
// dereferenced unchecked, so the argument must lie in the range the date type accepts.
Date at(double seconds) { return *dateFromMillisecondsSince1970(seconds * 1000); }

// Title and last number are fixed, so two payloads differ just by URL and visit time. The
// encoder's optional is dereferenced unchecked, so a record it cannot encode must not be passed.
std::string historyJson(const std::string& url, double lastVisit) {
    return *syncPayloadEncoder.encode(HistorySyncItem{url, "Title", at(lastVisit), 1});
}

struct WorldOptions {
    bool signedIn = true;
    bool holdsKey = true;
    // Where the device's backend client goes: the fake backend, or a port that refuses.
    bool closedPort = false;
    // Long enough not to disturb ordinary cases. The stall case lowers it to 300 ms against an
    // answer delayed by 20 s, which keeps that test quick.
    std::chrono::milliseconds idleTimeout = 10s;
};

// One device against the loopback backend: the real account service (session and
// key restored from an in-memory secret store), a real mirror, the real engine and
// the coordinator, with virtual time on the main thread and on the coordinator's clock.
struct World {
    // Declaration order matters from here on: the server is built on the backend, the session is
    // minted by it, and the mirror opens its file inside the folder, so each must come after what
    // it uses.
    FakeBackend backend;
    FakeSyncServer server{backend};
    WaitableScheduler main;
    RecordingClock clock;
    ScratchFolder folder{"sync-coordinator"};
    test::ClosedPort closedPort;
    // The account's key as the server knows it. The device gets a copy only when holdsKey is set,
    // and remote records are sealed with it.
    const SecretKey key = SecretKey::random();
    const FakeBackend::MintedSession minted = backend.mintSession("Sync User");
    std::shared_ptr<InMemorySecretStore> store = std::make_shared<InMemorySecretStore>();
    SyncDatabase mirror{folder / "sync.sqlite"};
    // Held by pointer so that the constructor can fill the secret store first, and so that tests
    // can destroy or replace the coordinator while the rest of the world lives on.
    std::unique_ptr<AccountService> account;
    std::unique_ptr<SyncCoordinator> coordinator;

    // The coordinator reads this through a callback, so a test can flip it at any time. Tests then
    // call refreshPhase() or finish a run before they expect the phase to follow.
    bool enabled = true;
    // What the coordinator takes for the current date, apart from the virtual clock. It stands
    // still unless a test moves it, so lastSync can be compared exactly.
    Date wallNow = at(1'800'000'000);
    // Doubles as the run counter: a run that reaches its capture step adds one entry, and a
    // refused one adds none.
    std::vector<Scheduler::Clock::time_point> captures;  // virtual time of each capture
    std::vector<std::set<std::string>> applied;
    // Once false it stays false, so a single check at the end of a test covers each earlier hook
    // call.
    bool hooksOnMainThread = true;
    const std::thread::id mainThread = std::this_thread::get_id();

    // The order is fixed: server state and stored secrets first, then the account service that
    // restores them, then the coordinator, which derives its phase from that service as it is
    // created.
    explicit World(WorldOptions options = {}) {
        // The server has the account's key set up even when this device does not hold it, which is
        // what makes the holdsKey = false case a wait for approval rather than an account without
        // a key.
        server.initialize(minted.userId, key);
        if (options.signedIn) {
            // The expiry is one hour ahead of the account service's own wall clock, not of
            // wallNow, because it is that service which judges the session.
            StoredSession session{minted.token, AccountUser{minted.userId, "Sync User", std::nullopt}, minted.deviceId,
                                  AccountService::systemWallClock() + 3600e3};
            store->write(session.encode(), AccountService::kSessionItem);
        }
        // Must be written before the account service is created below, since the service restores
        // the session and key from this store.
        if (options.holdsKey) store->write(base64::encode(key.bytes()), AccountService::kAccountKeyItem);
        BackendConfiguration configuration = backend.configuration();
        if (options.closedPort) {
            configuration.baseURL = *Url::parse("http://127.0.0.1:" + std::to_string(closedPort.port()));
        }
        auto clientOptions = backend.clientOptions();
        clientOptions.idleTimeout = options.idleTimeout;
        account = std::make_unique<AccountService>(main, configuration, store, nullptr, clientOptions,
                                                   &test::testDevice);
        // Waits for the store's work and then runs what it left on the main thread. Skipping
        // either could let the coordinator be created before the session and key are in place.
        account->waitForStore();
        main.runPending();
        makeCoordinator();
    }

    // The coordinator refers to the account service, so it goes first. Resetting it here also ends
    // it before captures and applied, which its hooks write to and which, being declared later,
    // would otherwise be destroyed earlier.
    ~World() {
        coordinator.reset();
        account.reset();
    }

    // Builds a coordinator from the present state of the account, mirror and setting. Tests call
    // it again to check what is read at creation.
    void makeCoordinator() {
        // Without this the new coordinator would be constructed while the old one still existed,
        // as make_unique runs before the assignment destroys the old object.
        coordinator.reset();
        coordinator = std::make_unique<SyncCoordinator>(main, clock, *account, mirror, [this] { return enabled; },
                                                        [this] { return wallNow; });
        // The hooks belong to the coordinator object, so they are set anew for each one. Both call
        // done() before returning, so by default neither holds a run up.
        coordinator->captureLocalChanges = [this](std::function<void()> done) {
            hooksOnMainThread = hooksOnMainThread && std::this_thread::get_id() == mainThread;
            captures.push_back(clock.now());
            done();
        };
        coordinator->applyRemoteChanges = [this](const std::set<std::string>& collections, std::function<void()> done) {
            hooksOnMainThread = hooksOnMainThread && std::this_thread::get_id() == mainThread;
            applied.push_back(collections);
            done();
        };
    }

    const Phase& phase() const { return coordinator->phase.get(); }

    // Runs the main thread until the run going has ended.
    bool finishRun() {
        // Returns true at once when no run is going, so callers that need proof of a run check
        // captures as well. The 30 s limit is real time, there to end a hung test.
        return main.runUntil([&] { return phase().kind != Phase::Case::syncing; }, 30s);
    }

    // A direct run, waited for.
    std::optional<SyncReport> syncNow() {
        // A nullopt result means either that the run failed or that none was started; callers tell
        // the two apart by the phase or by captures. A missing completion is reported as a test
        // failure instead.
        bool done = false;
        std::optional<SyncReport> report;
        coordinator->syncNow([&](std::optional<SyncReport> r) {
            report = std::move(r);
            done = true;
        });
        EXPECT_TRUE(main.runUntil([&] { return done; }, 30s)) << "syncNow did not complete";
        return report;
    }

    // Moves the clock forward by `by` and answers whether a run started at its very end,
    // and none before. The run is then waited for.
    ::testing::AssertionResult runStartsAfter(Duration by) {
        // Splits the step so that both bounds are checked: for 500 ms it advances 499 ms and
        // expects no run, then 1 ms more and expects exactly one.
        const size_t before = captures.size();
        const auto start = clock.now();
        clock.advance(by - 1ms);
        if (captures.size() != before) {
            // Gives the moment of the early run relative to the start of the wait, taken from the
            // virtual time its capture noted.
            return ::testing::AssertionFailure()
                   << "a run started early, after " << (captures.back() - start) / 1ms << " ms";
        }
        clock.advance(1ms);
        // Catches both a run that did not come and two runs falling on the same millisecond.
        if (captures.size() != before + 1) {
            return ::testing::AssertionFailure() << captures.size() - before << " runs started at " << by / 1ms
                                                 << " ms";
        }
        if (!finishRun()) return ::testing::AssertionFailure() << "the run did not end";
        return ::testing::AssertionSuccess();
    }

    // The delays asked of the clock by `action`.
    std::vector<Duration> delaysOf(const std::function<void()>& action) {
        // Clearing first leaves out delays asked for earlier, such as those of start(). The action
        // must finish its work before returning, or later delays are missed.
        clock.delays.clear();
        action();
        return clock.delays;
    }

    size_t requestsTo(std::string_view method, std::string_view path) const {
        return backend.requestsTo(method, path).size();
    }

    // Another device's history record on the server.
    void putRemoteHistory(const std::string& url) {
        // Builds the record as a second device with the same account key would: the identifier is
        // derived with the key and the envelope is sealed with it, so this device can find and
        // open it.
        const std::string payload = historyJson(url, 1000);
        const std::string id = SyncCrypto::recordIdentifier(url, "history", key);
        const SyncEngine::Envelope envelope{url, 1000, payload};
        server.put(minted.userId, {"history", id, 0, false,
                                   SyncCrypto::sealRecord(key, "history", id, 1, json::write(envelope.toJson())), 1});
    }
};

// Lets expected back-off tables be written as plain numbers: seconds({5, 15}) equals {5s, 15s} in
// the clock's own duration type.
std::vector<Duration> seconds(std::initializer_list<int> values) {
    std::vector<Duration> out;
    for (int v : values) out.push_back(std::chrono::seconds(v));
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Phase and state at creation

TEST(SyncCoordinatorPhase, DerivedFromSettingSessionAndKey) {
    // Each row starts from a fully working device and takes away one condition, except the row
    // that takes away two to show which phase wins.
    struct Case {
        const char* name;
        WorldOptions options;
        bool enabled;
        Phase expected;
    };
    const Case cases[] = {
        {"ready", {}, true, Phase::idle()},
        {"switched off", {}, false, Phase::off()},
        {"off wins over signed out", {.signedIn = false}, false, Phase::off()},
        {"signed out", {.signedIn = false}, true, Phase::signedOut()},
        {"key not on this device", {.holdsKey = false}, true, Phase::waitingForKey()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World w(c.options);
        // The constructor has already made a coordinator with the setting on, so a second one is
        // made to see the phase derived at creation with the row's setting.
        w.enabled = c.enabled;
        w.makeCoordinator();
        EXPECT_EQ(w.phase(), c.expected);
        EXPECT_EQ(w.coordinator->lastSync.get(), std::nullopt);
        EXPECT_EQ(w.coordinator->lastReport.get(), SyncReport{});
        EXPECT_FALSE(w.coordinator->isActive());
    }
}

TEST(SyncCoordinatorPhase, ConditionsComingTrueLeadToIdleWhileOfflineAndFailedStay) {
    // Walks one coordinator through the conditions in turn, restoring each before the next is
    // taken away. After each change refreshPhase() derives the phase again.
    World w({.holdsKey = false});
    w.enabled = false;
    w.coordinator->refreshPhase();
    EXPECT_EQ(w.phase(), Phase::off());
    w.enabled = true;
    w.coordinator->refreshPhase();
    EXPECT_EQ(w.phase(), Phase::waitingForKey());

    test::awaitDone(w.main, [&](auto done) { w.account->storeAccountKey(w.key, done); });
    w.coordinator->refreshPhase();
    EXPECT_EQ(w.phase(), Phase::idle());

    test::awaitDone(w.main, [&](auto done) { w.account->dropRejectedSession(done); });
    w.coordinator->refreshPhase();
    EXPECT_EQ(w.phase(), Phase::signedOut());
    // The session is adopted without storing the account key again, so reaching idle also shows
    // that dropping the rejected session left the key on the device.
    test::awaitDone(w.main, [&](auto done) {
        w.account->adoptSession(test::sessionAnswer(w.minted.userId, w.minted.deviceId, w.minted.token,
                                                    AccountService::systemWallClock() + 3600e3, true),
                                done);
    });
    w.coordinator->refreshPhase();
    EXPECT_EQ(w.phase(), Phase::idle());

    // A failed run's phase outlives derivations while the conditions hold...
    w.server.failNext(Route::pull, Reply::error(503, "unavailable", "Try later."));
    EXPECT_EQ(w.syncNow(), std::nullopt);
    EXPECT_EQ(w.phase(), Phase::failed("Try later."));
    w.coordinator->refreshPhase();
    EXPECT_EQ(w.phase(), Phase::failed("Try later."));
    // ...and gives way when one goes missing.
    w.enabled = false;
    // Losing a condition discards the failure for good: once the setting is back on, the phase is
    // idle and not the earlier failure.
    w.coordinator->refreshPhase();
    EXPECT_EQ(w.phase(), Phase::off());
    w.enabled = true;
    w.coordinator->refreshPhase();
    EXPECT_EQ(w.phase(), Phase::idle());

    // The offline phase needs a separate world, because the address of the backend client is fixed
    // when the account service is created.
    World offline({.closedPort = true});
    EXPECT_EQ(offline.syncNow(), std::nullopt);
    EXPECT_EQ(offline.phase(), Phase::offline());
    offline.coordinator->refreshPhase();
    EXPECT_EQ(offline.phase(), Phase::offline());
}

TEST(SyncCoordinatorPhase, LastSyncIsReadFromTheMirrorOnceAtCreation) {
    struct Case {
        const char* stored;  // null: no value
        std::optional<Date> expected;
    };
    // The whole text has to be a finite number. Trailing letters, a leading space, nan, inf and
    // 1e400, which is beyond the range of a double, all give no date rather than a wrong one.
    const Case cases[] = {
        {"1765843200", at(1765843200)},
        {"1765843200.25", at(1765843200.25)},
        {"1.7658432e9", at(1765843200)},
        {nullptr, std::nullopt},
        {"", std::nullopt},
        {"soon", std::nullopt},
        {"1765843200s", std::nullopt},
        {" 1765843200", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {"1e400", std::nullopt},
    };
    World w;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(none)");
        if (c.stored) {
            w.mirror.setMetaValue(SyncDatabase::kLastSyncKey, c.stored);
        } else {
            // The rows share one mirror, so the value left by the row before has to be removed to
            // get a truly missing one.
            w.mirror.db().execute("DELETE FROM meta WHERE key = 'lastSync'");
        }
        // A fresh coordinator is needed for each row, as the stored value is read at creation.
        w.makeCoordinator();
        EXPECT_EQ(w.coordinator->lastSync.get(), c.expected);
    }
}

TEST(SyncCoordinatorPhase, PendingChangesCountTheMirrorsDirtyRows) {
    World w;
    EXPECT_EQ(w.coordinator->pendingChanges.get(), 0);
    w.mirror.upsertLocal("history", "https://a.test/", historyJson("https://a.test/", 10), 10);
    w.mirror.upsertLocal("history", "https://b.test/", historyJson("https://b.test/", 10), 10);
    // The two rows already in the mirror are counted by the new coordinator at creation. The
    // third, written behind its back, is expected after a refresh, and a successful push brings
    // the count back to zero.
    w.makeCoordinator();
    EXPECT_EQ(w.coordinator->pendingChanges.get(), 2);
    w.mirror.upsertLocal("history", "https://c.test/", historyJson("https://c.test/", 10), 10);
    w.coordinator->refreshPhase();
    EXPECT_EQ(w.coordinator->pendingChanges.get(), 3);
    ASSERT_TRUE(w.syncNow());
    EXPECT_EQ(w.coordinator->pendingChanges.get(), 0);
}

// ---------------------------------------------------------------------------
// Requests, start and stop

TEST(SyncCoordinatorRequests, AreDroppedWhenARunCouldNotStartButThePhaseIsStillDerived) {
    // The first three rows are active but lack a condition; the last has every condition but was
    // not started. Either is enough to drop a request.
    struct Case {
        const char* name;
        WorldOptions options;
        bool enabled;
        bool active;
        Phase expected;
    };
    const Case cases[] = {
        {"switched off", {}, false, true, Phase::off()},
        {"signed out", {.signedIn = false}, true, true, Phase::signedOut()},
        {"key not ready", {.holdsKey = false}, true, true, Phase::waitingForKey()},
        {"inactive", {}, true, false, Phase::idle()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World w(c.options);
        w.enabled = c.enabled;
        if (c.active) w.coordinator->start();  // its own request is dropped as well
        // start() has already been called, so any wait of its own is not in this list. An empty
        // list means that the request put nothing on the clock.
        EXPECT_EQ(w.delaysOf([&] { w.coordinator->requestSync(1); }), std::vector<Duration>{});
        EXPECT_EQ(w.phase(), c.expected);
        // An hour spans twelve periods of the five-minute loop, so this also shows that periodic
        // turns start no run here.
        w.clock.advance(1h);
        w.main.runPending();
        EXPECT_TRUE(w.captures.empty()) << w.captures.size() << " runs";
    }
}

TEST(SyncCoordinatorRequests, ABurstOfRequestsGivesOneRunTheLastDelayAfterTheLastRequest) {
    World w;
    w.coordinator->start();
    // Uses up the run that start() asks for, so that the requests below are the only ones pending.
    ASSERT_TRUE(w.runStartsAfter(500ms));

    w.coordinator->requestSync(4);
    w.clock.advance(3s);
    // Comes 3 s after the first request, which would be due 1 s from now. If that one survived,
    // runStartsAfter() would report an early run; the run comes 13 s after the first request
    // instead.
    w.coordinator->requestSync(10);
    EXPECT_TRUE(w.runStartsAfter(10s));
    // Nothing else was left pending but the periodic loop.
    w.clock.advance(100s);
    EXPECT_EQ(w.captures.size(), 2u);
    EXPECT_EQ(w.phase(), Phase::idle());
}

TEST(SyncCoordinatorRequests, ARequestReplacesAPendingRetry) {
    World w;
    w.coordinator->start();
    w.server.failNext(Route::pull, Reply::error(503, "unavailable", "Try later."));
    // This run fails, which leaves a retry pending 5 s ahead for the request below to replace.
    ASSERT_TRUE(w.runStartsAfter(500ms));
    ASSERT_EQ(w.phase(), Phase::failed("Try later."));

    w.coordinator->requestSync(8);
    EXPECT_TRUE(w.runStartsAfter(8s));  // not after the retry's 5 s
    EXPECT_EQ(w.phase(), Phase::idle());
}

TEST(SyncCoordinatorRequests, StartRunsSoonThenEveryFiveMinutesUntilStopped) {
    World w;
    const auto started = w.clock.now();
    w.coordinator->start();
    EXPECT_TRUE(w.coordinator->isActive());
    ASSERT_TRUE(w.runStartsAfter(500ms));
    // The loop's first wait began at start; each later one when its run ended.
    EXPECT_TRUE(w.runStartsAfter(300s - 500ms));
    // Measured from the end of the run before. Runs take no virtual time here, so the periodic
    // ones fall at 300 s and 600 s after the start.
    EXPECT_TRUE(w.runStartsAfter(300s));
    EXPECT_EQ(w.captures.back() - started, 600s);

    // A direct run between two periodic ones does not move the loop.
    ASSERT_TRUE(w.syncNow());
    EXPECT_TRUE(w.runStartsAfter(300s));

    // Starting again replaces the loop rather than adding a second one.
    w.coordinator->start();
    ASSERT_TRUE(w.runStartsAfter(500ms));
    EXPECT_TRUE(w.runStartsAfter(300s - 500ms));
    // One second short of the next period. The seven runs are those at 0.5, 300 and 600 s, the
    // direct one at 600 s, and those at 900, 900.5 and 1200 s.
    w.clock.advance(299s);
    EXPECT_EQ(w.captures.size(), 7u);

    // Leaves a request pending together with the loop, so that stop() has two timers to cancel.
    w.coordinator->requestSync(10);
    w.coordinator->stop();
    EXPECT_FALSE(w.coordinator->isActive());
    w.clock.advance(1h);
    w.main.runPending();
    EXPECT_EQ(w.captures.size(), 7u);
    EXPECT_EQ(w.clock.pendingCount(), 0u);
}

TEST(SyncCoordinatorRequests, StopLeavesARunThatHasStartedToFinish) {
    World w;
    w.coordinator->start();
    // Replaces the request made by start(), so the run begins at 2 s and not at 500 ms.
    w.coordinator->requestSync(2);
    auto gate = w.server.holdNext(Route::pull);
    w.clock.advance(2s);
    ASSERT_EQ(w.phase(), Phase::syncing());
    // Waits until the pull has reached the server. Before that point stop() would not be tested
    // against a run in the middle of its network work.
    ASSERT_TRUE(gate->waitUntilReached());

    w.coordinator->stop();
    EXPECT_EQ(w.clock.pendingCount(), 0u);
    gate->release();
    ASSERT_TRUE(w.finishRun());
    EXPECT_EQ(w.phase(), Phase::idle());
    EXPECT_EQ(w.coordinator->lastSync.get(), w.wallNow);
    EXPECT_EQ(w.requestsTo("POST", "/api/sync/push"), 0u);  // nothing was pending
    // A run that ends after stop() must not put a new timer on the clock.
    EXPECT_EQ(w.clock.pendingCount(), 0u);
}

// ---------------------------------------------------------------------------
// Back-off

TEST(SyncCoordinatorBackoff, RepeatedServerErrorsWaitLongerEachTime) {
    struct Case {
        const char* name;
        Reply reply;
        std::vector<Duration> waits;
    };
    // The pause is the larger of the table's step and the server's wish. With Retry-After 120 the
    // steps 5, 15 and 60 become 120, while 300 and 900 stand. The table ends at 900 and stays
    // there.
    const Case cases[] = {
        {"no delay from the server", Reply::error(503, "unavailable", "Try later."),
         seconds({5, 15, 60, 300, 900, 900, 900})},
        {"Retry-After 120", Reply::error(503, "unavailable", "Try later.").header("Retry-After", "120"),
         seconds({120, 120, 120, 300, 900, 900})},
        {"retryAfter 600 in the envelope", Reply::error(429, "rate_limited", "Slow down.", 600),
         seconds({600, 600, 600, 600, 900})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        w.coordinator->start();
        w.server.failEvery(Route::pull, c.reply);
        for (size_t i = 0; i < c.waits.size(); ++i) {
            SCOPED_TRACE("failure " + std::to_string(i + 1));
            // The virtual clock never moves in this loop, so neither the retries nor the first
            // request fire, and each direct run asks for exactly one delay: its own retry.
            EXPECT_EQ(w.delaysOf([&] { EXPECT_EQ(w.syncNow(), std::nullopt); }), std::vector<Duration>{c.waits[i]});
        }
    }
}

TEST(SyncCoordinatorBackoff, TheRetryRunsAfterItsPauseAndASuccessStartsTheTableAgain) {
    World w;
    w.coordinator->start();
    ASSERT_TRUE(w.runStartsAfter(500ms));
    w.server.failEvery(Route::pull, Reply::error(500, "boom", "Broken."));
    ASSERT_EQ(w.syncNow(), std::nullopt);
    // The direct run failed at 0.5 s, so the retries fall at 5.5, 20.5 and 80.5 s. All come before
    // the periodic run at 300 s, which therefore cannot be mistaken for a retry.
    ASSERT_TRUE(w.runStartsAfter(5s));  // fails again
    ASSERT_TRUE(w.runStartsAfter(15s));
    EXPECT_EQ(w.phase(), Phase::failed("Broken."));

    w.server.clearFailures();
    ASSERT_TRUE(w.runStartsAfter(60s));
    EXPECT_EQ(w.phase(), Phase::idle());
    EXPECT_EQ(w.clock.pendingCount(), 1u);  // only the periodic loop

    // The success in between reset the count, so this failure waits 5 s rather than the 300 s a
    // fourth failure in a row would get.
    w.server.failEvery(Route::pull, Reply::error(500, "boom", "Broken."));
    EXPECT_EQ(w.delaysOf([&] { w.syncNow(); }), seconds({5}));
}

TEST(SyncCoordinatorBackoff, ReevaluateForgetsPastFailures) {
    World w;
    w.coordinator->start();
    w.server.failEvery(Route::pull, Reply::error(503, "unavailable", "Try later."));
    // These failures use up the steps 5, 15 and 60, so the fourth one below gets 300.
    for (int i = 0; i < 3; ++i) w.syncNow();
    EXPECT_EQ(w.delaysOf([&] { w.syncNow(); }), seconds({300}));

    // Asks for a fresh run after 200 ms. The clock is not advanced, so the next line measures a
    // direct run with the failure count already cleared.
    EXPECT_EQ(w.delaysOf([&] { w.coordinator->reevaluate(); }), std::vector<Duration>{200ms});
    EXPECT_EQ(w.delaysOf([&] { w.syncNow(); }), seconds({5}));
}

TEST(SyncCoordinatorBackoff, NothingIsRetriedWhileInactive) {
    World w;
    w.server.failEvery(Route::pull, Reply::error(503, "unavailable", "Try later."));
    EXPECT_EQ(w.delaysOf([&] { EXPECT_EQ(w.syncNow(), std::nullopt); }), std::vector<Duration>{});
    EXPECT_EQ(w.phase(), Phase::failed("Try later."));

    // Covers the second way of being inactive: stopped after a start, rather than not started yet.
    w.coordinator->start();
    w.coordinator->stop();
    EXPECT_EQ(w.delaysOf([&] { w.syncNow(); }), std::vector<Duration>{});
    EXPECT_EQ(w.clock.pendingCount(), 0u);
    // The failures still counted: once active again the next pause is the third.
    w.coordinator->start();
    EXPECT_EQ(w.delaysOf([&] { w.syncNow(); }), seconds({60}));
}

// ---------------------------------------------------------------------------
// How failed runs end

TEST(SyncCoordinatorFailures, EachKindOfFailureEndsInItsPhaseWithOrWithoutARetry) {
    // Taken from the error type itself, so the expected phase follows the message if its wording
    // changes.
    const std::string unreadable = BackendError::invalidResponse(200).message;
    // An empty retry list means that waiting would not help, or that the run should not repeat by
    // itself. The check, which may be null, looks at side effects the phase does not show.
    struct Case {
        const char* name;
        WorldOptions options;
        std::function<void(World&)> arrange;
        Phase expected;
        std::vector<Duration> retry;
        std::function<void(World&)> check;
    };
    // Imitates the server's key status for a given key. With another key than the device's, the
    // key check does not match and the device takes its own key to be a different one.
    const auto keysAnswer = [](const SecretKey& key) {
        return Reply::ok(Json{{"initialized", true}, {"keyCheck", SyncCrypto::keyCheck(key)}, {"isHolder", true}});
    };
    const Case cases[] = {
        {"session rejected",
         {},
         [](World& w) { w.backend.withState([&](auto& state) { state.sessions.erase(w.minted.token); }); },
         Phase::signedOut(),
         {},
         [](World& w) {
             // The rejection must reach the account service and its store, or the rejected session
             // would be restored at the next start.
             EXPECT_FALSE(w.account->isSignedIn());
             EXPECT_EQ(w.store->read(AccountService::kSessionItem), std::nullopt);
             // Signed out here only: the account key stays for the next sign-in.
             EXPECT_TRUE(w.account->keyBox()->read());
             EXPECT_TRUE(w.store->read(AccountService::kAccountKeyItem));
         }},
        {"sync not initialised",
         {},
         [](World& w) {
             w.server.failNext(Route::pull,
                               Reply::error(409, "sync_not_initialized", "Sync is not set up for this account."));
         },
         Phase::idle(),
         {},
         [](World& w) { EXPECT_EQ(w.requestsTo("GET", "/api/sync/keys"), 2u); }},
        {"sync not initialised, key status unreadable",
         {},
         [&](World& w) {
             // The two scripted answers are used in order: the first lets the run get as far as
             // the pull, and the second meets the status read that follows the 409. That read
             // fails, and the known status is kept.
             w.backend.script("GET", "/api/sync/keys", keysAnswer(w.key));
             w.backend.script("GET", "/api/sync/keys", Reply::error(503, "unavailable", "Try later."));
             w.server.failNext(Route::pull,
                               Reply::error(409, "sync_not_initialized", "Sync is not set up for this account."));
         },
         Phase::idle(),
         {},
         [](World& w) {
             EXPECT_EQ(w.requestsTo("GET", "/api/sync/keys"), 2u);
             EXPECT_EQ(w.account->keyStatus.get(), SyncKeyStatus::ready());
         }},
        {"no key set up on the server",
         {},
         [](World& w) { w.server.setInitialized(w.minted.userId, false); },
         Phase::waitingForKey(),
         {},
         [](World& w) { EXPECT_EQ(w.account->keyStatus.get(), SyncKeyStatus::notSetUp()); }},
        {"records under another key",
         {},
         [&](World& w) { w.backend.script("GET", "/api/sync/keys", keysAnswer(SecretKey::random())); },
         Phase::idle(),
         {},
         [](World& w) {
             // Read again, the server's key check matches after all.
             EXPECT_EQ(w.requestsTo("GET", "/api/sync/keys"), 2u);
             // The mismatch was found before any records were exchanged, so nothing sealed with
             // another key was fetched.
             EXPECT_EQ(w.requestsTo("GET", "/api/sync/pull"), 0u);
         }},
        {"backend unreachable", {.closedPort = true}, [](World&) {}, Phase::offline(), seconds({5}), nullptr},
        {"backend stalls past the time-out",
         {.idleTimeout = 300ms},
         [](World& w) {
             // The answer itself is valid. It is the 20 s delay against the 300 ms limit that
             // makes the run count as offline.
             Reply stall = Reply::ok(Json::object());
             stall.delay = 20s;
             w.server.failNext(Route::pull, stall);
         },
         Phase::offline(),
         seconds({5}),
         nullptr},
        {"server error",
         {},
         [](World& w) {
             // Fails the push rather than the pull, so the run gets through the pull first. The
             // pause is 30 s, as that is longer than the table's first step of 5 s.
             w.server.failNext(Route::push, Reply::error(503, "unavailable", "Try later.").header("Retry-After", "30"));
         },
         Phase::failed("Try later."),
         seconds({30}),
         nullptr},
        {"rate limited",
         {},
         [](World& w) { w.server.failNext(Route::pull, Reply::error(429, "rate_limited", "Slow down.")); },
         Phase::failed("Slow down."),
         seconds({5}),
         nullptr},
        {"unreadable answer",
         {},
         [](World& w) { w.server.injectIntoNextPull(FakeSyncServer::PullFault::changeMissingKey); },
         Phase::failed(unreadable),
         seconds({5}),
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World w(c.options);
        w.coordinator->start();
        // Gives each run something to push. Without this row the push failure would never be met
        // and the pending count below would prove nothing.
        w.mirror.upsertLocal("history", "https://a.test/", historyJson("https://a.test/", 10), 10);
        c.arrange(w);
        EXPECT_EQ(w.delaysOf([&] { EXPECT_EQ(w.syncNow(), std::nullopt); }), c.retry);
        EXPECT_EQ(w.phase(), c.expected);
        // What was not sent stays pending for a later run.
        EXPECT_EQ(w.coordinator->pendingChanges.get(), 1);
        EXPECT_EQ(w.coordinator->lastSync.get(), std::nullopt);
        if (c.check) c.check(w);
    }
}

// ---------------------------------------------------------------------------
// Direct runs

TEST(SyncCoordinatorSyncNow, WithTheKeyNotReadyReadsTheKeyStatusFirstAndRunsWhenItBecomesReady) {
    World w({.holdsKey = false});
    ASSERT_EQ(w.phase(), Phase::waitingForKey());

    // Not approved yet: no run.
    EXPECT_EQ(w.syncNow(), std::nullopt);
    EXPECT_EQ(w.phase(), Phase::waitingForKey());
    EXPECT_TRUE(w.captures.empty());
    EXPECT_EQ(w.requestsTo("GET", "/api/sync/keys"), 1u);

    // Another device approves this one: the account key sealed to this device's key.
    const auto deviceKeyText = w.store->read(AccountService::kDeviceKeyItem);
    // World never writes this item, so the account service has stored its device key by now. The
    // test borrows it to play the approving device.
    ASSERT_TRUE(deviceKeyText);
    const auto deviceKey = SecretKey::fromBytes(*base64::decode(*deviceKeyText));
    ASSERT_TRUE(deviceKey);
    // The info text ties the sealed key to this user and device, so it has to be built from the
    // same two identifiers the device will use to open it.
    const auto sealed = Hpke::seal(Hpke::publicKey(*deviceKey),
                                   SyncCrypto::envelopeInfo(w.minted.userId, w.minted.deviceId), {}, w.key.bytes());
    ASSERT_TRUE(sealed);
    w.backend.withState([&](auto& state) {
        state.devices.at(w.minted.deviceId).envelope = {base64::encode(*sealed), "d-other", "Other Computer"};
    });

    // The same call as before now finds the envelope when it reads the key status, takes the
    // account key from it and goes straight on to a full run.
    const auto report = w.syncNow();
    ASSERT_TRUE(report);
    EXPECT_EQ(w.account->keyStatus.get(), SyncKeyStatus::ready());
    EXPECT_EQ(w.phase(), Phase::idle());
    EXPECT_EQ(w.captures.size(), 1u);
    EXPECT_EQ(w.requestsTo("GET", "/api/sync/pull"), 1u);
}

TEST(SyncCoordinatorSyncNow, ASecondCallDuringARunReturnsNothingAndStartsNothing) {
    World w;
    // The outer optional tells whether the callback was called, the inner one what it was given. A
    // single optional could not tell an unanswered call from one answered with nothing.
    std::optional<std::optional<SyncReport>> first, second;
    w.coordinator->syncNow([&](std::optional<SyncReport> r) { first = r; });
    ASSERT_EQ(w.phase(), Phase::syncing());
    w.coordinator->syncNow([&](std::optional<SyncReport> r) { second = r; });
    // The main scheduler has not been pumped since the call, so the refusal is delivered before
    // syncNow() returns.
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, std::nullopt);

    ASSERT_TRUE(w.main.runUntil([&] { return first.has_value(); }));
    EXPECT_TRUE(*first);
    EXPECT_EQ(w.captures.size(), 1u);
    EXPECT_EQ(w.requestsTo("GET", "/api/sync/keys"), 1u);
    EXPECT_EQ(w.phase(), Phase::idle());
}

TEST(SyncCoordinatorSyncNow, ConditionsLostDuringARunWinOverItsOutcomeAndNoSecondRunOverlapsIt) {
    World w;
    auto gate = w.server.holdNext(Route::pull);
    std::optional<std::optional<SyncReport>> first, second;
    w.coordinator->syncNow([&](std::optional<SyncReport> r) { first = r; });
    ASSERT_TRUE(gate->waitUntilReached());

    // Switched off and on again while the run waits for the server.
    w.enabled = false;
    w.coordinator->refreshPhase();
    EXPECT_EQ(w.phase(), Phase::off());
    w.enabled = true;
    w.coordinator->refreshPhase();
    // The phase reads idle although the run is still held at the server. The refusal below
    // therefore cannot rest on the phase; the coordinator has to keep track of the run itself.
    EXPECT_EQ(w.phase(), Phase::idle());
    w.coordinator->syncNow([&](std::optional<SyncReport> r) { second = r; });
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, std::nullopt);
    EXPECT_EQ(w.captures.size(), 1u);

    // Off again when the run ends: the run counts, but the phase says off.
    w.enabled = false;
    // The setting is switched off before the answer is let go, so the run is sure to end under the
    // changed condition.
    gate->release();
    ASSERT_TRUE(w.main.runUntil([&] { return first.has_value(); }));
    EXPECT_TRUE(*first);
    EXPECT_EQ(w.coordinator->lastSync.get(), w.wallNow);
    EXPECT_EQ(w.phase(), Phase::off());
    EXPECT_EQ(w.requestsTo("GET", "/api/sync/keys"), 1u);
}

// ---------------------------------------------------------------------------
// Hooks

TEST(SyncCoordinatorHooks, CaptureFinishesBeforeTheEngineRunsAndApplyBeforeThePhaseTurnsIdle) {
    World w;
    w.putRemoteHistory("https://remote.test/");
    // The hooks below store their done callbacks instead of calling them, which lets the test
    // decide when each step of the run ends.
    std::function<void()> captureDone, applyDone;
    std::vector<std::set<std::string>> applied;
    bool onMainThread = true;
    w.coordinator->captureLocalChanges = [&](std::function<void()> done) {
        onMainThread = onMainThread && std::this_thread::get_id() == w.mainThread;
        captureDone = std::move(done);
    };
    w.coordinator->applyRemoteChanges = [&](const std::set<std::string>& collections, std::function<void()> done) {
        onMainThread = onMainThread && std::this_thread::get_id() == w.mainThread;
        applied.push_back(collections);
        applyDone = std::move(done);
    };
    std::optional<std::optional<SyncReport>> result;
    w.coordinator->syncNow([&](std::optional<SyncReport> r) { result = r; });
    // Set without pumping the main scheduler, so the capture hook is called from within syncNow().
    ASSERT_TRUE(captureDone);
    EXPECT_EQ(w.phase(), Phase::syncing());

    // The capture ends later, after a slice of work of its own; what it wrote goes out in this run.
    w.main.post([&] {
        // No request at all, not even for the key status, may leave before the capture is done.
        // Otherwise changes still being written could miss the run.
        EXPECT_TRUE(w.backend.requests().empty());
        w.mirror.upsertLocal("history", "https://local.test/", historyJson("https://local.test/", 20), 20);
        captureDone();
        captureDone();  // a second call changes nothing
    });
    ASSERT_TRUE(w.main.runUntil([&] { return bool(applyDone); }));
    EXPECT_EQ(applied, (std::vector<std::set<std::string>>{{"history"}}));
    EXPECT_EQ(w.phase(), Phase::syncing());
    // The sync already counts, as lastSync shows, but the caller hears of it after the remote
    // changes have been applied.
    EXPECT_FALSE(result);
    EXPECT_EQ(w.coordinator->lastSync.get(), w.wallNow);
    EXPECT_EQ(w.requestsTo("GET", "/api/sync/keys"), 1u);

    // Until the apply hook is done the run is still going.
    std::optional<std::optional<SyncReport>> meanwhile;
    w.coordinator->syncNow([&](std::optional<SyncReport> r) { meanwhile = r; });
    ASSERT_TRUE(meanwhile);
    EXPECT_EQ(*meanwhile, std::nullopt);

    // Ends the run on the spot: phase and result are checked with no pumping in between.
    applyDone();
    EXPECT_EQ(w.phase(), Phase::idle());
    ASSERT_TRUE(result && *result);
    // One record came from the other device and one was written during the capture, which accounts
    // for the two records on the server.
    EXPECT_EQ((*result)->pulled, 1);
    EXPECT_EQ((*result)->pushed, 1);
    EXPECT_EQ(w.coordinator->lastReport.get(), **result);
    EXPECT_TRUE(onMainThread);
    EXPECT_EQ(w.server.records(w.minted.userId).size(), 2u);
    EXPECT_EQ(w.requestsTo("GET", "/api/sync/keys"), 1u);
}

TEST(SyncCoordinatorHooks, ARunThatChangedNothingSkipsApplyYetCountsAsASync) {
    World w;
    w.mirror.upsertLocal("history", "https://a.test/", historyJson("https://a.test/", 10), 10);
    const auto report = w.syncNow();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->pushed, 1);
    // The set names collections changed here by remote records. A push leaves it empty, so there
    // is nothing to apply.
    EXPECT_TRUE(report->changedCollections.empty());
    EXPECT_EQ(w.captures.size(), 1u);
    EXPECT_TRUE(w.applied.empty());
    EXPECT_EQ(w.coordinator->lastSync.get(), w.wallNow);
    EXPECT_EQ(w.coordinator->lastReport.get(), *report);
    EXPECT_EQ(w.phase(), Phase::idle());
    EXPECT_TRUE(w.hooksOnMainThread);

    // Without hooks a run goes ahead all the same.
    w.coordinator->captureLocalChanges = nullptr;
    w.coordinator->applyRemoteChanges = nullptr;
    // A remote change makes this a run that would call the apply hook, so the empty hook is really
    // put to the test.
    w.putRemoteHistory("https://remote.test/");
    const auto second = w.syncNow();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->changedCollections, std::set<std::string>{"history"});
    EXPECT_EQ(w.phase(), Phase::idle());
}

// ---------------------------------------------------------------------------
// Observers and lifetime

TEST(SyncCoordinatorObservers, HearEachRealChangeOnceAndNothingForEqualValues) {
    World w;
    std::vector<Phase> phases;
    std::vector<std::optional<Date>> syncs;
    std::vector<SyncReport> reports;
    std::vector<int64_t> counts;
    // Observing does not deliver the present value: the list checked below starts with syncing,
    // not with the idle phase the coordinator already had.
    w.coordinator->phase.observe([&](const Phase& p) { phases.push_back(p); });
    w.coordinator->lastSync.observe([&](const std::optional<Date>& d) { syncs.push_back(d); });
    w.coordinator->lastReport.observe([&](const SyncReport& r) { reports.push_back(r); });
    w.coordinator->pendingChanges.observe([&](int64_t n) { counts.push_back(n); });

    w.coordinator->refreshPhase();
    w.putRemoteHistory("https://remote.test/");
    const auto first = w.syncNow();
    ASSERT_TRUE(first);
    EXPECT_EQ(phases, (std::vector<Phase>{Phase::syncing(), Phase::idle()}));
    EXPECT_EQ(syncs.size(), 1u);
    EXPECT_EQ(reports, std::vector<SyncReport>{*first});
    // The mirror had no dirty rows before, during or after the run, so the count stayed at 0 and
    // was not announced.
    EXPECT_TRUE(counts.empty());

    // A run with another outcome at the same time: only the report is news.
    ASSERT_TRUE(w.syncNow());
    // The second run pulls nothing new, so its report differs from the first, while wallNow is
    // unchanged and lastSync stays equal.
    EXPECT_EQ(reports.size(), 2u);
    EXPECT_EQ(syncs.size(), 1u);
    // The same outcome again, later: only the time is.
    w.wallNow += 1s;
    ASSERT_TRUE(w.syncNow());
    EXPECT_EQ(reports.size(), 2u);
    EXPECT_EQ(syncs.size(), 2u);
    // Three runs so far, each giving syncing and then idle.
    EXPECT_EQ(phases.size(), 6u);

    w.mirror.upsertLocal("history", "https://a.test/", historyJson("https://a.test/", 10), 10);
    w.coordinator->refreshPhase();
    w.coordinator->refreshPhase();
    // Two refreshes over the same single dirty row give one notification, for the change from 0 to
    // 1.
    EXPECT_EQ(counts, std::vector<int64_t>{1});

    w.server.failEvery(Route::pull, Reply::error(503, "unavailable", "Try later."));
    w.syncNow();
    w.coordinator->refreshPhase();
    EXPECT_EQ(phases.back(), Phase::failed("Try later."));
    // The failed run adds syncing and failed to the six before. The refresh after it derives an
    // equal phase and adds nothing.
    EXPECT_EQ(phases.size(), 8u);
    w.server.failEvery(Route::pull, Reply::error(503, "unavailable", "Come back later."));
    w.syncNow();
    EXPECT_EQ(phases.back(), Phase::failed("Come back later."));
    EXPECT_EQ(phases.size(), 10u);
}

TEST(SyncCoordinatorLifetime, ADestroyedCoordinatorRunsNothingAfterwards) {
    World w;
    w.coordinator->start();
    w.server.failNext(Route::pull, Reply::error(503, "unavailable", "Try later."));
    ASSERT_TRUE(w.runStartsAfter(500ms));
    ASSERT_EQ(w.clock.pendingCount(), 2u);  // the retry and the periodic loop
    // Taken after the failed run has ended, so any later growth could come only from a timer that
    // outlived the coordinator.
    const size_t requests = w.backend.requests().size();

    w.coordinator.reset();
    // Passes both the retry at 5 s and the periodic turns, so a timer left on the clock would have
    // fired.
    w.clock.advance(1h);
    w.main.runPending();
    EXPECT_EQ(w.backend.requests().size(), requests);
    EXPECT_EQ(w.captures.size(), 1u);
}

TEST(SyncCoordinatorLifetime, ADestroyedCoordinatorReportsNothingOfARunItHadStarted) {
    World w;
    bool completed = false;
    auto gate = w.server.holdNext(Route::pull);
    w.coordinator->syncNow([&](std::optional<SyncReport>) { completed = true; });
    ASSERT_TRUE(gate->waitUntilReached());
    w.coordinator.reset();  // cancels the run and waits for the engine to return
    gate->release();
    // Runs whatever the cancelled run may have posted to the main thread, which is where a late
    // completion would show.
    w.main.runPending();
    EXPECT_FALSE(completed);

    // Nor does a capture that finishes after the coordinator went start anything.
    w.makeCoordinator();
    std::function<void()> captureDone;
    // Keeps the callback beyond the coordinator's life, as a slow capture would.
    w.coordinator->captureLocalChanges = [&](std::function<void()> done) { captureDone = std::move(done); };
    const size_t requests = w.backend.requests().size();
    w.coordinator->syncNow([&](std::optional<SyncReport>) { completed = true; });
    ASSERT_TRUE(captureDone);
    w.coordinator.reset();
    // The callback has to be harmless with its coordinator gone: it starts no engine run, sends no
    // request and does not call the completion.
    captureDone();
    w.main.runPending();
    EXPECT_FALSE(completed);
    EXPECT_EQ(w.backend.requests().size(), requests);
}
