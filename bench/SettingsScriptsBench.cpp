// The User Scripts section over a browser window of 50 loaded WebKit tabs.
//
// SourceKeystroke: one character typed at the end of an open script's source
// (five scripts, all enabled with sites, user scripts allowed). Timed from the
// key's text reaching the editor until the list is set, its file write queued
// and the scripts installed anew in the selected tab; the other tabs get them
// in slices on later turns of the main loop, and turn_p95_us is the longest
// turn while they do. Target: a 95th percentile of at most 16 ms for both.
//
// Prints the median, 95th percentile and maximum in microseconds of elapsed
// time, and the 95th percentile of the main thread's own processor time
// (cpu_p95_us), which leaves out waiting for the disk (every save is synced)
// and for other programs. Numbers depend on the machine's load.
//
//   make bench && xvfb-run -a build/SettingsScriptsBench

#include "BenchEnvironment.hpp"
#include "GuiBench.hpp"
#include "app/AppEnvironment.hpp"
#include "app/AppWindowEnvironment.hpp"
#include "app/InMemorySecretStore.hpp"
#include "base/Url.hpp"
#include "platform/gtk/GlibScheduler.hpp"
#include "platform/webkit/WebKitTabPlatform.hpp"
#include "platform/webkit/WebKitWebsiteDataStores.hpp"
#include "support/LoopbackServer.hpp"
#include "support/ScratchFolder.hpp"
#include "support/tabs/FakeDownloadPrompts.hpp"
#include "support/tabs/FakeFileLauncher.hpp"
#include "tabs/BrowserTab.hpp"
#include "views/app/BrowserWindowController.hpp"
#include "views/app/BrowserWindowHost.hpp"
#include "views/app/SettingsWindow.hpp"
#include "views/settings/ScriptSettings.hpp"
#include "windows/BrowserWindowState.hpp"
#include "windows/UserScriptSites.hpp"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <gtkmm/textview.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>
#include <vector>

using namespace quarn;
using Clock = std::chrono::steady_clock;

namespace {

using quarn::bench::nextFrameMicroseconds;
using quarn::bench::percentile95;
using quarn::bench::spinUntil;
using quarn::bench::threadMicros;

constexpr int kTabs = 50;
constexpr int kScripts = 5;

// Runs the main loop until nothing is due; gives the longest single turn in
// microseconds.
double drainMainLoop() {
    double longest = 0;
    for (;;) {
        const auto start = Clock::now();
        if (!g_main_context_iteration(nullptr, FALSE)) break;
        longest = std::max(longest, std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    return longest;
}

struct Fixture : bench::BenchEnvironment {
    test::LoopbackServer server;
    std::shared_ptr<BrowserWindowController> browser;
    SettingsWindow* window = nullptr;

    Fixture() : BenchEnvironment("quarn-settings-scripts-bench") {

        auto settings = environment->settings();
        settings.userScriptsEnabled = true;
        environment->setSettings(settings);
        std::vector<UserScript> scripts;
        for (int i = 0; i < kScripts; ++i) {
            UserScript script = makeNewUserScript();
            script.name = "Script " + std::to_string(i);
            script.hosts = {"example" + std::to_string(i) + ".org", "*.example.com"};
            script.enabled = true;
            script.source = std::string(2000, ' ') + "document.body.dataset.n = '" + std::to_string(i) + "';\n";
            scripts.push_back(script);
        }
        environment->setUserScripts(scripts);

        server.get("/page", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<!doctype html><title>Page</title><p>A page of text.", "text/html");
        });
        browser = std::dynamic_pointer_cast<BrowserWindowController>(
            environment->openWindow(std::nullopt, false, std::nullopt, std::nullopt));
        std::vector<std::shared_ptr<BrowserTab>> opened;
        for (int i = 0; i < kTabs; ++i) {
            auto tab = browser->state()->openTab(*Url::parse(server.url("/page?" + std::to_string(i))), i == 0,
                                                 nullptr, nullptr);
            tab->ensureWebView();
            opened.push_back(tab);
        }
        spinUntil(
            [&] {
                return std::all_of(opened.begin(), opened.end(),
                                   [](const auto& tab) { return tab->url() && !tab->isLoading(); });
            },
            std::chrono::seconds(180));

        environment->settingsSection = SettingsSection::scripts;
        window = new SettingsWindow(*environment, std::make_shared<test::FakeFileLauncher>());
        window->present();
        spinUntil([&] { return window->get_mapped(); });
        auto* section = dynamic_cast<ScriptSettings*>(window->view().sectionView());
        section->setSelection(scripts[2].id);
        nextFrameMicroseconds(*window);
        drainMainLoop();
    }

    Gtk::TextView& openSource() {
        std::vector<Gtk::Widget*> pending{window->view().sectionView()};
        while (!pending.empty()) {
            Gtk::Widget* widget = pending.back();
            pending.pop_back();
            if (auto* view = dynamic_cast<Gtk::TextView*>(widget); view && view->get_mapped()) return *view;
            for (auto* child = widget->get_first_child(); child; child = child->get_next_sibling())
                pending.push_back(child);
        }
        std::abort();
    }
};

Fixture& fixture() {
    static Fixture* built = new Fixture;
    return *built;
}

void SourceKeystroke(benchmark::State& state) {
    auto& f = fixture();
    auto& source = f.openSource();
    source.grab_focus();
    drainMainLoop();
    auto buffer = source.get_buffer();
    std::vector<double> micros;
    std::vector<double> cpuMicros;
    std::vector<double> turnMicros;
    for (auto _ : state) {
        auto end = buffer->end();
        const double cpuStart = threadMicros();
        const auto start = Clock::now();
        buffer->insert_interactive(end, "a");
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        cpuMicros.push_back(threadMicros() - cpuStart);
        turnMicros.push_back(drainMainLoop());
    }
    state.counters["p95_us"] = percentile95(micros);
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["max_us"] = micros.back();
    state.counters["cpu_p95_us"] = percentile95(cpuMicros);
    state.counters["turn_p95_us"] = percentile95(turnMicros);
    state.SetLabel(std::to_string(f.browser->state()->tabs().size()) + " tabs, " +
                   std::to_string(f.environment->userScripts()[2].source.size()) + " characters");
}

// The two halves of a keystroke's work, each alone.
void SaveOnly(benchmark::State& state) {
    auto& f = fixture();
    const auto scripts = f.environment->userScripts();
    for (auto _ : state) f.environment->userScriptStore().save(scripts);
}
void ReinstallOnly(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) {
        f.environment->reinstallUserScripts();
        state.PauseTiming();
        drainMainLoop();
        state.ResumeTiming();
    }
}

// The list set with the middle script's source one character longer, without
// the view: the file write is queued and the scripts from the edited one on are
// replaced in every tab. Elapsed time of the call alone.
void SetOnly(benchmark::State& state) {
    auto& f = fixture();
    std::vector<double> micros;
    for (auto _ : state) {
        auto scripts = f.environment->userScripts();
        scripts[2].source += "b";
        const auto start = Clock::now();
        f.environment->setUserScripts(scripts);
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        state.PauseTiming();
        drainMainLoop();
        state.ResumeTiming();
    }
    state.counters["p95_us"] = percentile95(micros);
    state.counters["median_us"] = micros[micros.size() / 2];
}
}  // namespace

BENCHMARK(SetOnly)->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveOnly)->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(ReinstallOnly)->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(SourceKeystroke)->Iterations(200)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return quarn::bench::runGuiBenchmarks(argc, argv); }
