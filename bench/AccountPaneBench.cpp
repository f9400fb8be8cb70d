// The settings window's account pane, signed in, showing details of 30
// devices and 10 passkeys. Each sample gives the model new details (every
// device and passkey renamed, so both groups are made anew) and times, on the main thread, the pane's rebuild plus its next frame
// from the start of its layout to the end of its paint (the wait for the
// frame's turn left out). Target: a 95th percentile of at most 16 ms.
//
// Prints the median, 95th percentile and maximum in microseconds of elapsed
// time, and the 95th percentile of the rebuild alone (rebuild_p95_us) and of
// the main thread's own processor time for it (rebuild_cpu_p95_us), which
// leaves out time lost to other programs.
// Numbers depend on the machine's load.
//
//   make bench && xvfb-run -a build/AccountPaneBench

#include "BenchEnvironment.hpp"
#include "GuiBench.hpp"
#include "account/AccountService.hpp"
#include "account/StoredSession.hpp"
#include "account/views/AccountView.hpp"
#include "app/AppEnvironment.hpp"
#include "app/AppWindowEnvironment.hpp"
#include "app/BrowserServices.hpp"
#include "app/InMemorySecretStore.hpp"
#include "platform/gtk/GlibScheduler.hpp"
#include "platform/webkit/WebKitTabPlatform.hpp"
#include "platform/webkit/WebKitWebsiteDataStores.hpp"
#include "support/ScratchFolder.hpp"
#include "support/account/FakeBackend.hpp"
#include "support/tabs/FakeDownloadPrompts.hpp"
#include "support/tabs/FakeFileLauncher.hpp"
#include "views/app/BrowserWindowHost.hpp"
#include "views/app/SettingsWindow.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>
#include <vector>

using namespace quarn;
using Clock = std::chrono::steady_clock;

namespace {

using quarn::bench::percentile95;
using quarn::bench::spinUntil;
using quarn::bench::threadMicros;

constexpr int kDevices = 30;
constexpr int kPasskeys = 10;

void drainMainLoop() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

AccountDetails details(int sample) {
    const double now = AccountService::systemWallClock();
    AccountDetails d;
    d.user = {"u-1", "Bench User", now - 400 * 86400e3, true};
    for (int i = 0; i < kDevices; ++i) {
        AccountDetails::Device device;
        device.id = "d-" + std::to_string(i);
        // Another name in each sample: the groups are made anew every time.
        device.name = "Computer " + std::to_string(i) + " (" + std::to_string(sample) + ")";
        device.platform = i % 3 == 0 ? "ios" : "linux";
        device.model = i % 2 ? "ThinkPad X1" : "";
        device.lastSeenAt = now - (i + 1) * 3600e3 - sample * 1000.0;
        if (i % 2) device.lastSyncAt = device.lastSeenAt - 60e3;
        device.hasSyncKey = i % 5 != 0;
        device.isCurrent = i == 0;
        d.devices.push_back(device);
    }
    for (int i = 0; i < kPasskeys; ++i)
        d.passkeys.push_back({"p-" + std::to_string(i), i % 4 ? "Passkey " + std::to_string(i) + " (" + std::to_string(sample) + ")" : "", i % 2 == 0,
                              std::nullopt, now - i * 86400e3, std::nullopt});
    d.sessions.resize(kDevices);
    d.sync.initialized = true;
    d.sync.records = 12345;
    return d;
}

// A stored session, so the pane opens signed in.
std::shared_ptr<InMemorySecretStore> signedIn(test::FakeBackend& backend) {
    auto secrets = std::make_shared<InMemorySecretStore>();
    const auto minted = backend.mintSession("Bench User");
    secrets->write(StoredSession{minted.token, AccountUser{minted.userId, "Bench User", std::nullopt}, minted.deviceId,
                                 AccountService::systemWallClock() + 3600e3}
                       .encode(),
                   AccountService::kSessionItem);
    return secrets;
}

struct Fixture {
    test::FakeBackend backend;
    std::shared_ptr<InMemorySecretStore> accountSecrets = signedIn(backend);
    bench::BenchEnvironment app{"quarn-account-pane-bench", nullptr, [this](AppEnvironment::Platform& platform) {
                                    platform.accountSecrets = accountSecrets;
                                    platform.backend = backend.configuration();
                                    platform.backendOptions = backend.clientOptions();
                                }};
    SettingsWindow* window = nullptr;

    Fixture() {
        app.environment->settingsSection = SettingsSection::account;
        window = new SettingsWindow(*app.environment, std::make_shared<test::FakeFileLauncher>());
        window->present();
        spinUntil([&] { return window->get_mapped(); });
        // The load that the pane starts on appearing has answered.
        spinUntil([&] { return pane().model().details.get().has_value(); });
        drainMainLoop();
    }

    AccountView& pane() { return *dynamic_cast<AccountView*>(window->view().sectionView()); }
};

Fixture& fixture() {
    static Fixture* built = new Fixture;
    return *built;
}

// Runs the main loop through the window's next frame; the frame clock's time
// from the start of its layout to the end of its paint, in microseconds.
double nextLayoutAndPaintMicroseconds(Gtk::Widget& widget) {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(widget.gobj());
    struct Times {
        gint64 layout = 0;
        gint64 painted = 0;
    } times;
    const gulong onLayout = g_signal_connect_swapped(
        clock, "layout", G_CALLBACK(+[](Times* t) { if (!t->layout) t->layout = g_get_monotonic_time(); }), &times);
    const gulong onPaint = g_signal_connect_swapped(
        clock, "after-paint", G_CALLBACK(+[](Times* t) { t->painted = g_get_monotonic_time(); }), &times);
    gtk_widget_queue_draw(widget.gobj());
    spinUntil([&] { return times.painted != 0; });
    g_signal_handler_disconnect(clock, onLayout);
    g_signal_handler_disconnect(clock, onPaint);
    return times.layout ? static_cast<double>(times.painted - times.layout) : 0;
}

// The calling thread's processor time, in microseconds.
void RebuildWithManyDevices(benchmark::State& state) {
    auto& f = fixture();
    auto& pane = f.pane();
    std::vector<double> micros;
    std::vector<double> rebuildMicros;
    std::vector<double> rebuildCpuMicros;
    int sample = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto next = details(++sample);
        drainMainLoop();
        state.ResumeTiming();
        const double cpuStart = threadMicros();
        const auto start = Clock::now();
        pane.model().details = std::move(next);
        pane.rebuild();
        const double rebuilt = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        rebuildCpuMicros.push_back(threadMicros() - cpuStart);
        rebuildMicros.push_back(rebuilt);
        micros.push_back(rebuilt + nextLayoutAndPaintMicroseconds(*f.window));
    }
    std::sort(micros.begin(), micros.end());
    state.counters["p95_us"] = percentile95(micros);
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["max_us"] = micros.back();
    state.counters["rebuild_p95_us"] = percentile95(rebuildMicros);
    state.counters["rebuild_cpu_p95_us"] = percentile95(rebuildCpuMicros);
    state.SetLabel(std::to_string(pane.model().details.get()->devices.size()) + " devices, " +
                   std::to_string(pane.model().details.get()->passkeys.size()) + " passkeys");
}

}  // namespace

BENCHMARK(RebuildWithManyDevices)->Iterations(100)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return quarn::bench::runGuiBenchmarks(argc, argv); }
