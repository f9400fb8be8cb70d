// The Keyboard and Intelligence sections of the settings window.
//
// ShowKeyboard: choosing the Keyboard section (74 command rows) in the
// sidebar, timed from the choice until its view is made plus the next frame
// (the new view laid out and drawn). Target: a 95th percentile of at most 50 ms.
//
// MenuRebuild: the main menu built again after a shortcut override changed,
// as the application does after each change. Target: a 95th percentile of at
// most 16 ms.
//
// ProviderKeystroke: one character typed at the end of a provider's Model
// field, with 10 providers, until the settings are saved and the section has
// followed. Target: a 95th percentile of at most 16 ms, and no call of the
// secret store on the main thread (main_thread_secret_calls must read 0).
//
// Prints the median, 95th percentile and maximum in microseconds of elapsed
// time. Numbers depend on the machine's load.
//
//   make bench && xvfb-run -a build/SettingsKeysBench

#include "BenchEnvironment.hpp"
#include "GuiBench.hpp"
#include "app/AppEnvironment.hpp"
#include "app/AppWindowEnvironment.hpp"
#include "app/InMemorySecretStore.hpp"
#include "assistant/ProviderSettings.hpp"
#include "platform/gtk/GlibScheduler.hpp"
#include "platform/webkit/WebKitTabPlatform.hpp"
#include "platform/webkit/WebKitWebsiteDataStores.hpp"
#include "support/ScratchFolder.hpp"
#include "support/app/FakeMainMenuHost.hpp"
#include "support/tabs/FakeDownloadPrompts.hpp"
#include "support/tabs/FakeFileLauncher.hpp"
#include "views/app/BrowserWindowHost.hpp"
#include "views/app/MainMenu.hpp"
#include "views/app/SettingsWindow.hpp"
#include "windows/ShortcutRecorder.hpp"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <gtkmm/application.h>
#include <gtkmm/entry.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace quarn;
using Clock = std::chrono::steady_clock;

namespace {

using quarn::bench::nextFrameMicroseconds;
using quarn::bench::spinUntil;

void drainMainLoop() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

// Counts the calls made on the main thread.
class WatchedSecretStore : public SecretStore {
public:
    std::optional<std::string> read(const std::string& name) const override {
        note();
        return store.read(name);
    }
    bool write(const std::optional<std::string>& value, const std::string& name) override {
        note();
        return store.write(value, name);
    }
    InMemorySecretStore store;
    void note() const {
        if (std::this_thread::get_id() == mainThread) ++mainThreadCalls;
    }
    std::thread::id mainThread = std::this_thread::get_id();
    mutable std::atomic<int> mainThreadCalls = 0;
};

struct Fixture : bench::BenchEnvironment {
    std::shared_ptr<WatchedSecretStore> secrets;
    SettingsWindow* window = nullptr;
    Glib::RefPtr<Gtk::Application> application;
    test::FakeMainMenuHost menuHost;
    MainMenu* menu = nullptr;

    Fixture() : Fixture(std::make_shared<WatchedSecretStore>()) {}
    explicit Fixture(std::shared_ptr<WatchedSecretStore> watched)
        : BenchEnvironment("quarn-settings-keys-bench", watched), secrets(std::move(watched)) {
        auto settings = environment->settings();
        for (int i = 0; i < 10; ++i) {
            settings.aiProviders.push_back(providerSettings::make(i % 2 ? providerSettings::Preset::anthropic
                                                                        : providerSettings::Preset::localModel));
        }
        environment->setSettings(settings);

        application = Gtk::Application::create("io.quarn.Browser.SettingsKeysBench",
                                               Gio::Application::Flags::NON_UNIQUE);
        application->register_application();
        menu = new MainMenu(*application.get(), menuHost);

        window = new SettingsWindow(*environment, std::make_shared<test::FakeFileLauncher>());
        window->present();
        spinUntil([&] { return window->get_mapped(); });
        drainMainLoop();
    }

    Gtk::Entry& entry(const char* name) {
        Gtk::Entry* found = nullptr;
        std::vector<Gtk::Widget*> pending{window->view().sectionView()};
        while (!pending.empty() && !found) {
            Gtk::Widget* widget = pending.back();
            pending.pop_back();
            if (widget->get_name() == name) found = dynamic_cast<Gtk::Entry*>(widget);
            for (auto* child = widget->get_first_child(); child; child = child->get_next_sibling())
                pending.push_back(child);
        }
        return *found;
    }
};

Fixture& fixture() {
    static Fixture* built = new Fixture;
    return *built;
}

void summarise(benchmark::State& state, std::vector<double>& micros) {
    std::sort(micros.begin(), micros.end());
    state.counters["p95_us"] = micros[std::min(micros.size() - 1, micros.size() * 95 / 100)];
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["max_us"] = micros.back();
}

void ShowKeyboard(benchmark::State& state) {
    auto& f = fixture();
    std::vector<double> micros;
    for (auto _ : state) {
        f.environment->settingsSection = SettingsSection::general;
        nextFrameMicroseconds(*f.window);
        drainMainLoop();
        const auto start = Clock::now();
        f.environment->settingsSection = SettingsSection::shortcuts;
        const double made = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        micros.push_back(made + nextFrameMicroseconds(*f.window));
    }
    summarise(state, micros);
}

void MenuRebuild(benchmark::State& state) {
    auto& f = fixture();
    std::vector<double> micros;
    bool on = false;
    for (auto _ : state) {
        on = !on;
        if (on)
            storeRecordedShortcut(f.menuHost.currentSettings.shortcutOverrides, CommandID::pinTab, KeyCombo{"y", true});
        else
            restoreAllShortcuts(f.menuHost.currentSettings.shortcutOverrides);
        const auto start = Clock::now();
        f.menu->rebuild();
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        drainMainLoop();
    }
    summarise(state, micros);
}

void ProviderKeystroke(benchmark::State& state) {
    auto& f = fixture();
    f.environment->settingsSection = SettingsSection::intelligence;
    nextFrameMicroseconds(*f.window);
    drainMainLoop();
    auto& field = f.entry("settings-provider-model");
    field.grab_focus();
    const int callsBefore = f.secrets->mainThreadCalls;
    std::vector<double> micros;
    for (auto _ : state) {
        int position = field.get_text_length();
        const auto start = Clock::now();
        field.insert_text("a", 1, position);
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        drainMainLoop();
        if (field.get_text_length() >= 60) field.set_text("");
        drainMainLoop();
    }
    summarise(state, micros);
    state.counters["main_thread_secret_calls"] = f.secrets->mainThreadCalls - callsBefore;
}

}  // namespace

BENCHMARK(ShowKeyboard)->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(MenuRebuild)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(ProviderKeystroke)->Iterations(200)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return quarn::bench::runGuiBenchmarks(argc, argv); }
