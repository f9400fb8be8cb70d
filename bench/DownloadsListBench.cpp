// Progress updates under a full downloads list: 200 downloads, 5 of them
// running, the popover open with the running ones in view. Each update is a
// progress report of one running download, handled on the main thread by the
// list, its row and the toolbar button (ring). Prints the median, 95th
// percentile and maximum of that handling, and of the frame that follows it
// (layout and paint). Target: a 95th percentile of at most 1 ms for the
// handling, and no update over 16 ms.
//
//   make bench && xvfb-run -a build/DownloadsListBench

#include "GuiBench.hpp"
#include "app/ProfileContext.hpp"
#include "design/components/VeruIconButton.hpp"
#include "platform/gtk/GlibScheduler.hpp"
#include "support/FakeWebsiteDataStores.hpp"
#include "support/ManualScheduler.hpp"
#include "support/ScratchFolder.hpp"
#include "support/tabs/FakeDownloadPrompts.hpp"
#include "support/tabs/FakeDownloadTask.hpp"
#include "support/tabs/FakeFileLauncher.hpp"
#include "support/windows/FakeWindowEnvironment.hpp"
#include "tabs/DownloadManager.hpp"
#include "views/window/DownloadRow.hpp"
#include "views/window/DownloadsButton.hpp"
#include "views/window/DownloadsList.hpp"
#include "windows/BrowserWindowState.hpp"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/popover.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace quarn;
using Clock = std::chrono::steady_clock;

namespace {

using quarn::bench::spinUntil;

constexpr int kDownloads = 200;
constexpr int kRunning = 5;
constexpr int64_t kSize = 50'000'000;

struct Fixture {
    test::ScratchFolder scratch{"quarn-downloads-bench"};
    GlibScheduler scheduler;
    // The manager applies the engine's reports in a later turn; the bench runs them by hand to time them.
    test::ManualScheduler reports;
    test::FakeWindowEnvironment env;
    test::FakeWebsiteDataStores dataStores{env.clock()};
    std::shared_ptr<ProfileContext> context = ProfileContext::open(Profile{}, scratch / "profile", dataStores);
    std::shared_ptr<BrowserWindowState> state = BrowserWindowState::create(env, context);
    DownloadManager manager{std::nullopt, reports, std::make_shared<test::FakeDownloadPrompts>(),
                            std::make_shared<test::FakeFileLauncher>()};
    std::vector<std::shared_ptr<test::FakeDownloadTask>> running;
    Gtk::Window* window = nullptr;
    DownloadsButton* button = nullptr;

    Fixture() {
        manager.destinationDirectory = [this] { return scratch / "Downloads"; };
        // The finished ones first, so the running ones are the newest, at the top.
        for (int i = 0; i < kDownloads; ++i) {
            auto task = std::make_shared<test::FakeDownloadTask>("https://files" + std::to_string(i % 7) +
                                                                 ".example/file-" + std::to_string(i) + ".zip");
            manager.track(task, {}, false);
            task->decide("file-" + std::to_string(i) + ".zip", kSize);
            task->progress(0.01, kSize / 100, kSize);
            reports.runPending();
            if (i < kDownloads - kRunning)
                task->finish();
            else
                running.push_back(task);
        }
        window = new Gtk::Window();
        window->set_default_size(600, 500);
        button = Gtk::make_managed<DownloadsButton>(*state, manager, scheduler);
        button->set_halign(Gtk::Align::START);
        button->set_valign(Gtk::Align::START);
        window->set_child(*button);
        window->present();
        state->downloadsVisible = true;
        spinUntil([&] { return button->popover().get_mapped(); });
        spinUntil([&] {
            for (auto& item : manager.items())
                if (item->is(DownloadItem::State::Kind::inProgress) && !button->list().rowFor(item->id)) return false;
            return true;
        });
        quarn::bench::nextFrameMicroseconds(*button->list().rowFor(manager.items().front()->id));
    }
};

Fixture& fixture() {
    static Fixture* built = new Fixture;
    return *built;
}

void summarise(benchmark::State& state, std::vector<double>& micros, const char* prefix) {
    std::sort(micros.begin(), micros.end());
    state.counters[std::string(prefix) + "median_us"] = micros[micros.size() / 2];
    state.counters[std::string(prefix) + "p95_us"] = micros[std::min(micros.size() - 1, micros.size() * 95 / 100)];
    state.counters[std::string(prefix) + "max_us"] = micros.back();
}

// One progress report, handled synchronously by the item's observers; then the frame it causes.
void ProgressUpdate(benchmark::State& state) {
    auto& f = fixture();
    std::vector<double> handling;
    std::vector<double> frames;
    DownloadRow* anyRow = f.button->list().rowFor(f.manager.items().front()->id);
    int step = 0;
    for (auto _ : state) {
        auto& task = *f.running[step % kRunning];
        const double fraction = 0.01 + 0.98 * ((step / kRunning) % 1000) / 1000.0;
        ++step;
        task.progress(fraction, static_cast<int64_t>(fraction * kSize), kSize);
        const auto start = Clock::now();
        f.reports.runPending();
        handling.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        frames.push_back(quarn::bench::nextFrameMicroseconds(*anyRow));
    }
    summarise(state, handling, "");
    summarise(state, frames, "frame_");
    state.SetLabel(std::to_string(f.manager.items().size()) + " downloads, " + std::to_string(kRunning) + " running");
}

BENCHMARK(ProgressUpdate)->Iterations(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // The windows and what they show live to the end of the process.
    return quarn::bench::runGuiBenchmarks(argc, argv);
}
