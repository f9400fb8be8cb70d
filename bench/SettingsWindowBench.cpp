// The settings window over a browser window of 45 loaded WebKit tabs.
//
// Keystroke: one character typed at the end of the Homepage field, and of the
// Custom user agent field. Timed from the key's text reaching the field until
// the settings are saved and applied, which for the user agent means setting
// it on every tab's web view. Target: a 95th percentile of at most 16 ms.
//
// Section: choosing a section in the sidebar. Timed from the choice until its
// view is made, plus the next frame from its update to the end of its paint
// (the new view laid out and drawn). Target: a 95th percentile of at most
// 50 ms for every section.
//
// Prints the median, 95th percentile and maximum in microseconds of elapsed
// time, and the 95th percentile of the main thread's own processor time
// (cpu_p95_us; for a section, that of making its view), which leaves out
// waiting for the disk (every save is synced) and for other programs. Numbers depend on the machine's load.
//
//   make bench && xvfb-run -a build/SettingsWindowBench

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
#include "windows/BrowserWindowState.hpp"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <gtkmm/entry.h>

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

constexpr int kTabs = 45;

// Runs what is ready on the main loop, without waiting for more.
void drainMainLoop() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

struct Fixture : bench::BenchEnvironment {
    test::LoopbackServer server;
    std::shared_ptr<BrowserWindowController> browser;
    SettingsWindow* window = nullptr;

    Fixture() : BenchEnvironment("quarn-settings-bench") {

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
            std::chrono::seconds(120));

        window = new SettingsWindow(*environment, std::make_shared<test::FakeFileLauncher>());
        window->present();
        spinUntil([&] { return window->get_mapped(); });
        drainMainLoop();
    }

    Gtk::Entry& entry(SettingsSection section, const char* name) {
        environment->settingsSection = section;
        nextFrameMicroseconds(*window);
        Gtk::Entry* found = nullptr;
        std::vector<Gtk::Widget*> pending{window->view().sectionView()};
        while (!pending.empty() && !found) {
            Gtk::Widget* widget = pending.back();
            pending.pop_back();
            if (widget->get_name() == name) found = dynamic_cast<Gtk::Entry*>(widget);
            for (auto* child = widget->get_first_child(); child; child = child->get_next_sibling())
                pending.push_back(child);
        }
        found->grab_focus();
        return *found;
    }
};

Fixture& fixture() {
    static Fixture* built = new Fixture;
    return *built;
}

// The calling thread's processor time, in microseconds.
void summarise(benchmark::State& state, std::vector<double>& micros, std::vector<double>& cpuMicros) {
    state.counters["p95_us"] = percentile95(micros);
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["max_us"] = micros.back();
    state.counters["cpu_p95_us"] = percentile95(cpuMicros);
}

// One character at the end of the field; the field is emptied, untimed, when it grows long.
void typeInto(benchmark::State& state, SettingsSection section, const char* name) {
    auto& f = fixture();
    auto& field = f.entry(section, name);
    std::vector<double> micros;
    std::vector<double> cpuMicros;
    for (auto _ : state) {
        int position = field.get_text_length();
        const double cpuStart = threadMicros();
        const auto start = Clock::now();
        field.insert_text("a", 1, position);
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        cpuMicros.push_back(threadMicros() - cpuStart);
        drainMainLoop();
        if (field.get_text_length() >= 60) field.set_text("");
        drainMainLoop();
    }
    summarise(state, micros, cpuMicros);
    state.SetLabel(std::to_string(f.browser->state()->tabs().size()) + " tabs");
}

void KeystrokeHomepage(benchmark::State& state) { typeInto(state, SettingsSection::general, "settings-homepage"); }
void KeystrokeUserAgent(benchmark::State& state) {
    typeInto(state, SettingsSection::advanced, "settings-custom-user-agent");
}

// Each sample comes from another section, so the view is always made anew.
void ShowSection(benchmark::State& state) {
    auto& f = fixture();
    const auto section = enumCases(SettingsSection{})[static_cast<size_t>(state.range(0))].value;
    const auto other = section == SettingsSection::general ? SettingsSection::advanced : SettingsSection::general;
    std::vector<double> micros;
    std::vector<double> cpuMicros;
    for (auto _ : state) {
        f.environment->settingsSection = other;
        nextFrameMicroseconds(*f.window);
        drainMainLoop();
        const double cpuStart = threadMicros();
        const auto start = Clock::now();
        f.environment->settingsSection = section;
        const double made = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        const double madeCpu = threadMicros() - cpuStart;
        micros.push_back(made + nextFrameMicroseconds(*f.window));
        // The frame's processor time is not told apart from the wait for it; the view's making is.
        cpuMicros.push_back(madeCpu);
    }
    summarise(state, micros, cpuMicros);
    state.SetLabel(std::string(enumText(section)));
}

}  // namespace

BENCHMARK(KeystrokeHomepage)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(KeystrokeUserAgent)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(ShowSection)->DenseRange(0, 10)->Iterations(40)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return quarn::bench::runGuiBenchmarks(argc, argv); }
