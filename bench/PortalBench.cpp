// Portal is read again on every change of the synchronised library (every sync
// request raises it). On a mirror of 20 devices with 200 open and 25 closed
// tabs each and 50 hand-offs: buildPortalDevices with incomingHandoffs at most
// 5 ms p95, also after a write to another collection and after one device's tabs
// changed; the whole rebuild, records and widgets, within a 16 ms frame;
// expireHandoffs of 50 old hand-offs at most 10 ms p95.
//
//   make bench && build/PortalBench   (needs a display for the widget part)

#include "GuiBench.hpp"
#include "account/PortalRecords.hpp"
#include "account/views/PortalView.hpp"
#include "design/components/VeruStyleProvider.hpp"
#include "support/ScratchFolder.hpp"
#include "sync/DeviceTabs.hpp"
#include "sync/SyncDatabase.hpp"
#include "sync/SyncPayloadEncoder.hpp"
#include "sync/SyncedLibrary.hpp"

#include <gtkmm/window.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace quarn;
using Clock = std::chrono::steady_clock;

namespace {

const Date kNow = *dateFromMillisecondsSince1970(1'800'000'000'000.0);

std::vector<RemoteTab> tabsOf(const std::string& device, const std::string& kind, int count) {
    std::vector<RemoteTab> out;
    for (int i = 0; i < count; ++i)
        out.push_back({kind + " tab " + std::to_string(i) + " of " + device,
                       "https://site" + std::to_string(i % 37) + ".example/" + device + "/" + std::to_string(i)});
    return out;
}

HandoffItem handoff(int i, Date sentAt) {
    HandoffItem item;
    item.id = "H" + std::to_string(i);
    item.fromDeviceID = "D" + std::to_string(i % 20);
    item.fromDeviceName = "Device " + std::to_string(i % 20);
    item.fromPlatform = "linux";
    item.title = "Work";
    item.tabs = tabsOf(item.fromDeviceID, "sent", 5);
    item.sentAt = sentAt;
    return item;
}

struct Mirror {
    quarn::test::ScratchFolder dir{"portal-bench"};
    std::unique_ptr<SyncDatabase> db;
    std::unique_ptr<SyncedLibrary> library;
    int64_t seq = 0;

    void pulled(const std::string& collection, const std::string& key, const std::string& json) {
        ++seq;
        db->storeRemote(collection, key, json, 100 + seq, seq, false, "R" + std::to_string(seq));
    }
};

Mirror& mirror() {
    static Mirror* built = [] {
        auto* m = new Mirror;
        m->db = std::make_unique<SyncDatabase>(m->dir / "sync.sqlite");
        m->library = std::make_unique<SyncedLibrary>(*m->db);
        for (int d = 0; d < 20; ++d) {
            const std::string id = "D" + std::to_string(d);
            const Date updated = kNow - std::chrono::minutes(d * 7);
            m->pulled("tabs", id, *syncPayloadEncoder.encode(DeviceTabs{id, "Device " + id, "linux",
                                                                         tabsOf(id, "open", 200), updated}));
            m->pulled("closed", id, *syncPayloadEncoder.encode(DeviceTabs{id, "Device " + id, "linux",
                                                                           tabsOf(id, "closed", 25), updated}));
        }
        for (int i = 0; i < 50; ++i)
            m->pulled("handoff", "H" + std::to_string(i),
                      *syncPayloadEncoder.encode(handoff(i, kNow - std::chrono::minutes(i))));
        return m;
    }();
    return *built;
}

void record(benchmark::State& state, const std::string& name, std::vector<double> micros, double target) {
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p95_us"] = micros[std::min(micros.size() - 1, micros.size() * 95 / 100)];
    state.counters["max_us"] = micros.back();
    const double p95 = state.counters["p95_us"];
    std::printf("%-26s p95 %9.1f us, max %9.1f us, target %7.0f us: %s\n", name.c_str(), p95, micros.back(), target,
                p95 <= target ? "met" : "MISSED");
    if (state.counters.contains("first_us"))
        std::printf("%-26s first %9.1f us, median %9.1f us\n", "", static_cast<double>(state.counters["first_us"]),
                    static_cast<double>(state.counters["median_us"]));
}

// Portal reads the records again after a change of the mirror. Three cases: a read
// with nothing changed since the last; a read after a write to another collection
// (this device's own search counted); a read after a pull that changed one device's
// open tabs.
enum class Before { nothing, otherCollectionWritten, oneDeviceChanged };

void Records(benchmark::State& state) {
    const auto before = static_cast<Before>(state.range(0));
    std::vector<double> micros;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++round;
        if (before == Before::otherCollectionWritten) {
            mirror().library->recordSearch("query " + std::to_string(round));
        } else if (before == Before::oneDeviceChanged) {
            const std::string id = "D" + std::to_string(round % 20);
            auto tabs = tabsOf(id, "open", 200);
            tabs[round % 200].title = "changed in round " + std::to_string(round);
            mirror().pulled("tabs", id,
                            *syncPayloadEncoder.encode(DeviceTabs{id, "Device " + id, "linux", std::move(tabs),
                                                                  kNow - std::chrono::minutes(round % 20 * 7)}));
        }
        state.ResumeTiming();
        const auto start = Clock::now();
        auto devices = buildPortalDevices(std::string("ME"), *mirror().library);
        auto handoffs = incomingHandoffs(std::string("ME"), kNow, *mirror().library);
        benchmark::DoNotOptimize(devices.size() + handoffs.size());
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    const char* names[] = {"devices and hand-offs", "read after another write", "read after one device"};
    record(state, names[state.range(0)], std::move(micros), 5000);
}

void Expire(benchmark::State& state) {
    // A mirror of its own: every round starts with 50 hand-offs two days old.
    quarn::test::ScratchFolder dir{"portal-expire-bench"};
    SyncDatabase db(dir / "sync.sqlite");
    SyncedLibrary library(db);
    std::vector<double> micros;
    int64_t seq = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 50; ++i) {
            ++seq;
            db.storeRemote("handoff", "H" + std::to_string(i),
                           *syncPayloadEncoder.encode(handoff(i, kNow - std::chrono::hours(48))), 100, seq, false,
                           "R" + std::to_string(seq));
        }
        state.ResumeTiming();
        const auto start = Clock::now();
        expireHandoffs(kNow, library);
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    record(state, "expireHandoffs of 50", std::move(micros), 10000);
}

void Rebuild(benchmark::State& state) {
    static Gtk::Window* window = [] {
        VeruStyleProvider::install();
        auto* made = new Gtk::Window;
        made->set_default_size(720, 900);
        made->present();
        return made;
    }();
    PortalHost host;
    host.isSignedIn = true;
    host.canSend = true;
    host.lastSync = kNow;
    auto* view = Gtk::make_managed<PortalView>(std::vector<PortalDevice>{}, std::vector<HandoffItem>{}, host,
                                               [] { return kNow; });
    window->set_child(*view);
    // Portal is refreshed in a window long on screen: the window's own first frames are not timed.
    bench::spinUntil([&] { return view->get_mapped(); });
    for (int frame = 0; frame < 3; ++frame) bench::nextFrameMicroseconds(*window);
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = Clock::now();
        view->update(buildPortalDevices(std::string("ME"), *mirror().library),
                     incomingHandoffs(std::string("ME"), kNow, *mirror().library), host);
        const double built = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        micros.push_back(built + bench::nextFrameMicroseconds(*view));
    }
    // The first is the process's first frame that draws banners and cards: it pays for
    // what is first drawn once (glyphs, shadows), which the later ones find kept.
    state.counters["first_us"] = micros.front();
    record(state, "whole rebuild and frame", std::move(micros), 16000);
}

// Opening Portal: a new view makes its first banners and cards.
void Open(benchmark::State& state) {
    static Gtk::Window* window = [] {
        auto* made = new Gtk::Window;
        made->set_default_size(720, 900);
        made->present();
        // Portal opens in a window already on screen: the window's own first frames are not timed.
        bench::spinUntil([&] { return made->get_mapped(); });
        for (int frame = 0; frame < 3; ++frame) bench::nextFrameMicroseconds(*made);
        return made;
    }();
    PortalHost host;
    host.isSignedIn = true;
    host.canSend = true;
    host.lastSync = kNow;
    std::vector<double> micros, untilPainted;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto* view = Gtk::make_managed<PortalView>(buildPortalDevices(std::string("ME"), *mirror().library),
                                                   incomingHandoffs(std::string("ME"), kNow, *mirror().library),
                                                   host, [] { return kNow; });
        window->set_child(*view);
        const double built = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        micros.push_back(built + bench::nextFrameMicroseconds(*view));
        // What the first figure leaves out: the window measures its new content for its
        // own size before that frame starts, outside the frame clock.
        untilPainted.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        // The rest of the list follows on idle, a few cards a step.
        state.PauseTiming();
        bench::spinUntil([&] { return view->cards().size() == 20; });
        window->unset_child();  // closing Portal is not part of opening it
        state.ResumeTiming();
    }
    state.counters["first_us"] = micros.front();
    record(state, "opening, first step and frame", std::move(micros), 16000);
    std::sort(untilPainted.begin(), untilPainted.end());
    state.counters["painted_median_us"] = untilPainted[untilPainted.size() / 2];
    state.counters["painted_p95_us"] = bench::percentile95(untilPainted);
    std::printf("%-26s p95 %9.1f us, median %9.1f us\n", "opening until painted", bench::percentile95(untilPainted),
                untilPainted[untilPainted.size() / 2]);
}

BENCHMARK(Records)
    ->Arg(static_cast<int>(Before::nothing))
    ->Arg(static_cast<int>(Before::otherCollectionWritten))
    ->Arg(static_cast<int>(Before::oneDeviceChanged))
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Expire)->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(Rebuild)->Iterations(60)->Unit(benchmark::kMillisecond);
BENCHMARK(Open)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    mirror();
    return bench::runGuiBenchmarks(argc, argv);
}
