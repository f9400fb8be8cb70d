// The start page of a new tab in a real browser window over a large profile:
// 100,000 visits of 20,000 addresses, 10,000 bookmarks, and a synchronised
// library of 500 favorites, 200 reading items and 1,000 searches, with every
// section switched on.
//
// Rebuild: the window's history revision is raised, as a removal does; timed
// from the change until the column has been built again and the next frame
// has been laid out and painted. Target: a 95th percentile of at most 16 ms.
//
// Prints the median, 95th percentile and maximum in microseconds of elapsed
// time, and the 95th percentile of the main thread's processor time for the
// column's rebuild alone (cpu_p95_us). Numbers depend on the machine's load.
//
//   make bench && xvfb-run -a build/StartPageRebuildBench

#include "BenchEnvironment.hpp"
#include "GuiBench.hpp"
#include "app/AppEnvironment.hpp"
#include "app/AppWindowEnvironment.hpp"
#include "app/BrowserServices.hpp"
#include "app/InMemorySecretStore.hpp"
#include "app/ProfileContext.hpp"
#include "app/ProfileDatabase.hpp"
#include "app/ProfileStore.hpp"
#include "library/HistoryStore.hpp"
#include "platform/gtk/GlibScheduler.hpp"
#include "platform/webkit/WebKitTabPlatform.hpp"
#include "platform/webkit/WebKitWebsiteDataStores.hpp"
#include "support/ScratchFolder.hpp"
#include "support/tabs/FakeDownloadPrompts.hpp"
#include "support/tabs/FakeFileLauncher.hpp"
#include "sync/SyncedLibrary.hpp"
#include "views/app/BrowserWindow.hpp"
#include "views/app/BrowserWindowController.hpp"
#include "views/app/BrowserWindowHost.hpp"
#include "views/startpage/StartPageSectionsView.hpp"
#include "views/window/BrowserRootView.hpp"
#include "windows/BrowserWindowState.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <random>
#include <string>
#include <vector>

using namespace quarn;
using Clock = std::chrono::steady_clock;

namespace {

using quarn::bench::nextFrameMicroseconds;
using quarn::bench::percentile95;
using quarn::bench::spinUntil;
using quarn::bench::threadMicros;

constexpr int kVisits = 100'000;
constexpr int kAddresses = 20'000;
constexpr int kBookmarks = 10'000;

void drainMainLoop() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

// Writes the default profile's database before the environment opens it.
void fillProfile(const std::filesystem::path& root) {
    ProfileStore profiles(root / "Profiles");
    const auto folder = profiles.folder(profiles.defaultProfile().id);
    std::filesystem::create_directories(folder);
    auto db = openProfileDatabase(folder / "profile.sqlite");
    std::mt19937 random(7);
    db->execute("BEGIN");
    double t = 1'670'000'000;
    for (int i = 0; i < kVisits; ++i) {
        const int u = i < kAddresses ? i : static_cast<int>(std::pow(random() % 100000 / 100000.0, 3) * kAddresses);
        t += 1 + random() % 200;
        db->execute("INSERT INTO history(url, title, visited_at) VALUES(?,?,?)",
                    {"https://site" + std::to_string(u) + ".example/page", "Site " + std::to_string(u), t});
    }
    for (int i = 0; i < kBookmarks; ++i)
        db->execute("INSERT INTO bookmarks(id, parent_id, is_folder, title, url, position, created_at, tags) "
                    "VALUES(?,?,?,?,?,?,?,?)",
                    {"B" + std::to_string(i), SQLValue(), i % 50 == 0 ? 1 : 0, "Bookmark " + std::to_string(i),
                     i % 50 == 0 ? SQLValue() : SQLValue("https://b" + std::to_string(i) + ".example/"), i,
                     1'600'000'000.0 + i, ""});
    db->execute("COMMIT");
}

template <typename T>
T* findWidget(Gtk::Widget& root) {
    if (auto* found = dynamic_cast<T*>(&root)) return found;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = findWidget<T>(*child)) return found;
    return nullptr;
}

struct Fixture : bench::BenchEnvironment {
    std::shared_ptr<BrowserWindowController> browser;
    StartPageSectionsView* column = nullptr;

    Fixture() : BenchEnvironment("quarn-start-rebuild-bench", nullptr, {}, fillProfile) {
        AppSettings settings = environment->settings();
        settings.startPage.showBookmarks = true;
        settings.startPage.showRecentlyClosed = true;
        settings.startPage.showPrivacyDashboard = true;
        environment->setSettings(settings);
        auto& library = environment->services().library();
        for (int i = 0; i < 500; ++i)
            library.addFavorite("Favorite " + std::to_string(i), "https://fav" + std::to_string(i) + ".example/");
        for (int i = 0; i < 200; ++i)
            library.addReadingItem("Article " + std::to_string(i), "https://read.example/" + std::to_string(i));
        for (int i = 0; i < 1000; ++i) library.recordSearch("query number " + std::to_string(i));

        browser = std::dynamic_pointer_cast<BrowserWindowController>(
            environment->openWindow(std::nullopt, false, std::nullopt, std::nullopt));
        auto state = browser->state();
        if (state->tabs().empty()) state->openTab(std::nullopt, true, nullptr, nullptr);
        state->profile->history->waitUntilMirrorLoaded();
        spinUntil([&] {
            column = findWidget<StartPageSectionsView>(*browser->rootView());
            return column && column->get_mapped();
        });
        drainMainLoop();
    }
};

Fixture& fixture() {
    static Fixture* built = new Fixture;
    return *built;
}

void RebuildAfterRevision(benchmark::State& state) {
    auto& f = fixture();
    auto window = f.browser->state();
    std::vector<double> micros;
    std::vector<double> cpuMicros;
    for (auto _ : state) {
        drainMainLoop();
        const double cpuStart = threadMicros();
        const auto start = Clock::now();
        const int before = f.column->buildCount();
        window->historyRevision = window->historyRevision() + 1;
        // The column rebuilds once, at a later turn of the main loop.
        while (f.column->buildCount() == before) g_main_context_iteration(nullptr, TRUE);
        const double cpu = threadMicros() - cpuStart;
        const double built = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        micros.push_back(built + nextFrameMicroseconds(*f.column));
        cpuMicros.push_back(cpu);
    }
    state.counters["p95_us"] = percentile95(micros);
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["max_us"] = micros.back();
    state.counters["cpu_p95_us"] = percentile95(cpuMicros);
    state.SetLabel(std::to_string(f.column->sections().size()) + " sections");
}

}  // namespace

BENCHMARK(RebuildAfterRevision)->Iterations(100)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return quarn::bench::runGuiBenchmarks(argc, argv); }
