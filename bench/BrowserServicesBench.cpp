// The capture before every sync run on the main thread: the history and bookmark
// bridges and this device's tabs from ten windows of 30 tabs each, none of which
// changed since the last capture. Such a capture writes nothing to the mirror
// and takes at most 2 ms.
//
//   make bench && build/BrowserServicesBench

#include "account/AccountService.hpp"
#include "app/AppEnvironment.hpp"
#include "app/BrowserServices.hpp"
#include "app/InMemorySecretStore.hpp"
#include "app/ProfileContext.hpp"
#include "library/HistoryStore.hpp"
#include "support/FakeWebsiteDataStores.hpp"
#include "support/ManualScheduler.hpp"
#include "support/ScratchFolder.hpp"
#include "support/windows/FakeWindowEnvironment.hpp"
#include "sync/BookmarkSyncBridge.hpp"
#include "sync/HistorySyncBridge.hpp"
#include "sync/SyncDatabase.hpp"
#include "tabs/BrowserTab.hpp"
#include "windows/BrowserWindowState.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace quarn;

namespace {

// Member order matters: `profile` is opened in its initializer from `dir` and `dataStores`, and
// `dataStores` takes the clock of `windowEnv`, so those must stay declared above their users.
struct World {
    quarn::test::ScratchFolder dir{"browser-services-bench"};
    quarn::test::FakeWindowEnvironment windowEnv;
    quarn::test::FakeWebsiteDataStores dataStores{windowEnv.clock()};
    quarn::test::ManualScheduler main;
    std::shared_ptr<ProfileContext> profile = ProfileContext::open(Profile{}, dir / "Profile", dataStores);
    std::vector<std::shared_ptr<BrowserWindowState>> windows;
    std::unique_ptr<BrowserServices> hub;

    explicit World(int visits) {
        auto secrets = std::make_shared<InMemorySecretStore>();
        // The session is stored before the hub is built from the same secrets. Its device name
        // "THIS-DEVICE" is also the key under which measureUnchanged looks up the tabs record, so
        // the two must stay equal.
        StoredSession session{"token", AccountUser{"user", "User", std::nullopt}, "THIS-DEVICE",
                              AccountService::systemWallClock() + 3600e3};
        secrets->write(session.encode(), AccountService::kSessionItem);
        // Both scheduler arguments are the same manual scheduler, so what the hub posts to it runs
        // when capture() pumps it, on the calling thread.
        hub = std::make_unique<BrowserServices>(main, main, dir.path(), secrets, nullptr,
                                                DeviceDescription{"Desk", "linux", "", "1.0"},
                                                BackendConfiguration::builtInDefault(), [] { return true; },
                                                BrowserServices::Options{});
        // Visits already captured (none: a fresh profile).
        const Date start = std::chrono::system_clock::now() - std::chrono::hours(24 * 30);
        // Visits lie one minute apart from 30 days ago: 3,000 of them span 50 hours, so all are in
        // the past. They share 700 hosts, but the path number makes every address distinct.
        for (int i = 0; i < visits; ++i)
            profile->history->recordVisit(*Url::parse("https://site" + std::to_string(i % 700) + ".example/p" +
                                                      std::to_string(i)),
                                          "Page " + std::to_string(i), start + std::chrono::minutes(i));
        // The bridges are made after the visits are recorded, so the capture that ends this
        // constructor is the one that takes in the whole history, outside any timing.
        hub->historyBridge = std::make_shared<HistorySyncBridge>(*profile->history, hub->mirror(), 4000);
        hub->bookmarkBridge = std::make_shared<BookmarkSyncBridge>(*profile->bookmarks, hub->mirror());
        for (int w = 0; w < 10; ++w) {
            auto window = BrowserWindowState::create(windowEnv, profile);
            for (int t = 0; t < 30; ++t) {
                auto tab = window->openTab(Url::parse("https://example.com/" + std::to_string(w) + "/" +
                                                      std::to_string(t)),
                                           false, nullptr, nullptr);
                tab->title = "Tab " + std::to_string(t);
            }
            windows.push_back(window);
        }
        // The provider reads `windows` through `this` at each call, so the hub must not outlive
        // that vector.
        hub->tabsProvider = [this] { return AppEnvironment::tabsForSync(windows); };
        capture();  // the first capture stores everything
    }
    // The hub goes first because its tabs provider refers to `windows`; the windows then go before
    // the profile and environment they were created with.
    ~World() {
        hub.reset();
        windows.clear();
    }

    // Pumps the scheduler until the completion has run, so sliced work is counted to its end. A
    // pass that returns zero also ends the loop, so a capture with nothing left to run can't spin
    // forever.
    void capture() {
        bool done = false;
        hub->captureLocalChanges([&] { done = true; });
        while (!done && main.runPending() > 0) {}
    }
};

// Times captures and checks, outside the timed loop, that they left the mirror alone. The dirty
// count by itself could miss a rewrite of a record that was already dirty, so the modification
// time of the tabs record is compared as well.
void measureUnchanged(benchmark::State& state, World* world) {
    const int64_t dirtyBefore = world->hub->mirror().dirtyCount();
    const auto tabsBefore = world->hub->mirror().record("tabs", "THIS-DEVICE");
    for (auto _ : state) world->capture();
    const auto tabsAfter = world->hub->mirror().record("tabs", "THIS-DEVICE");
    // A tabs record absent before or after counts as a failure, and testing both first keeps the
    // dereferences below valid.
    const bool wroteNothing = world->hub->mirror().dirtyCount() == dirtyBefore && tabsBefore && tabsAfter &&
                              tabsBefore->modifiedAt == tabsAfter->modifiedAt;
    state.counters["wrote_nothing"] = wroteNothing ? 1 : 0;
    if (!wroteNothing) std::fprintf(stderr, "an unchanged capture wrote to the mirror\n");
}

// The target: at most 2 ms.
void BM_CaptureUnchanged(benchmark::State& state) {
    // The library calls this function several times, to settle the iteration count and for each
    // repetition. The static pointer keeps the costly setup to the first call and leaves the world
    // already captured for the later ones.
    static World* world = new World(0);
    measureUnchanged(state, world);
}
BENCHMARK(BM_CaptureUnchanged)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// For comparison: the history bridge over 3,000 visits already captured (its
// work is sliced, a few milliseconds at a time).
void BM_CaptureUnchangedUsedProfile(benchmark::State& state) {
    static World* world = new World(3000);
    measureUnchanged(state, world);
}
BENCHMARK(BM_CaptureUnchangedUsedProfile)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The parts alone, to tell where the time goes.
void BM_TabsOnly(benchmark::State& state) {
    static World* world = new World(0);
    // The constructor's first capture has already run with both bridges. Dropping them here leaves
    // the tabs as the work to measure; on later calls the resets do nothing.
    world->hub->historyBridge.reset();
    world->hub->bookmarkBridge.reset();
    for (auto _ : state) world->capture();
}
BENCHMARK(BM_TabsOnly)->Unit(benchmark::kMillisecond);

void BM_CollectTabs(benchmark::State& state) {
    static World* world = new World(0);
    // Calls the collecting function directly, without the hub, so the gap between this and
    // BM_TabsOnly is what the hub adds for the tabs.
    for (auto _ : state) benchmark::DoNotOptimize(AppEnvironment::tabsForSync(world->windows));
}
BENCHMARK(BM_CollectTabs)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
