// Opening the window's full-window overlays: from the command to the first
// frame painted with the screen on it, for the Flow map over a trail of 1,000
// nodes (50 journeys of 20) and for the constellation of 200 tabs. Each sample
// closes the overlay and waits until the host has let go of the screen, so
// every opening builds its screen afresh. Prints the median and 95th
// percentile, and the first opening apart (first_*). Target: at most 100 ms
// each; with no overlay shown the host holds no screen (checked after each
// sample). Under the overlay the window shows a toolbar row as a browser window
// does (text, an entry, a symbol button), so the first opening pays what a
// user's first opening pays and not what the window's own first frame paid.
//
//   make bench && xvfb-run -a build/OverlayOpenBench

#include "GuiBench.hpp"
#include "app/AppSettings.hpp"
#include "app/ProfileContext.hpp"
#include "base/Url.hpp"
#include "design/components/VeruIconButton.hpp"
#include "design/components/VeruStyleProvider.hpp"
#include "flow/FlowStore.hpp"
#include "flow/views/FlowMapView.hpp"
#include "platform/gtk/GlibScheduler.hpp"
#include "support/FakeWebsiteDataStores.hpp"
#include "support/ScratchFolder.hpp"
#include "support/windows/FakeWindowEnvironment.hpp"
#include "tabs/BrowserTab.hpp"
#include "views/window/VeruOverlayHost.hpp"
#include "windows/BrowserWindowState.hpp"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace quarn;
using Clock = std::chrono::steady_clock;

namespace {

using quarn::bench::spinUntil;

constexpr int kTabs = 200;
constexpr int kJourneys = 50;
constexpr int kNodesPerJourney = 20;

struct Fixture {
    test::ScratchFolder scratch{"quarn-overlay-bench"};
    GlibScheduler scheduler;
    test::FakeWindowEnvironment env;
    test::FakeWebsiteDataStores dataStores{env.clock()};
    std::shared_ptr<ProfileContext> context = ProfileContext::open(Profile{}, scratch / "profile", dataStores);
    std::shared_ptr<BrowserWindowState> state = BrowserWindowState::create(env, context);
    VeruOverlayHost::SettingsSignal settingsChanged;
    Gtk::Window* window = nullptr;
    VeruOverlayHost* host = nullptr;

    Fixture() {
        env.windows.push_back(state);
        std::vector<TabGroup> groups;
        for (int i = 0; i < kTabs; ++i) {
            // Forty sites, so the map has domain clusters as well as groups.
            auto tab = state->openTab(Url::parse("https://site" + std::to_string(i % 40) + ".example/page" +
                                                 std::to_string(i)),
                                      i == 0, nullptr, nullptr);
            tab->title = "Page " + std::to_string(i);
            if (i % 25 == 0) groups.push_back(state->createGroup("", tab));
            else if (i % 4 == 0) state->moveTabToGroup(groups.back().id, tab);
        }

        FlowTrail trail;
        const Uuid selected = *state->selectedTabID();
        for (int j = 0; j < kJourneys; ++j) {
            std::optional<Uuid> parent;
            for (int n = 0; n < kNodesPerJourney; ++n) {
                FlowNode node;
                node.url = "https://journey" + std::to_string(j) + ".example/step" + std::to_string(n);
                node.title = "Step " + std::to_string(n) + " of journey " + std::to_string(j);
                // Branching every few steps makes trees, not only chains.
                node.parentID = n % 5 == 4 && n > 4 ? std::optional(trail.nodes[trail.nodes.size() - 3].id) : parent;
                node.visitedAt = env.now() - std::chrono::minutes((kJourneys - j) * 30 + kNodesPerJourney - n);
                trail.nodes.push_back(node);
                parent = node.id;
            }
        }
        trail.cursor[selected] = trail.nodes.back().id;
        context->flow->save(trail);

        VeruStyleProvider::install();
        window = new Gtk::Window();
        window->set_default_size(1320, 860);
        auto* layers = Gtk::make_managed<Gtk::Overlay>();
        auto* toolbar = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        toolbar->set_valign(Gtk::Align::START);
        toolbar->append(*Gtk::make_managed<VeruIconButton>("bookmark", "Bookmark", false, std::nullopt, 24, [] {}));
        auto* address = Gtk::make_managed<Gtk::Entry>();
        address->set_text("https://site0.example/page0");
        address->set_hexpand(true);
        toolbar->append(*address);
        toolbar->append(*Gtk::make_managed<Gtk::Label>("Page 0"));
        layers->set_child(*toolbar);
        host = Gtk::make_managed<VeruOverlayHost>(*state, settingsChanged);
        layers->add_overlay(*host);
        window->set_child(*layers);
        window->present();
        spinUntil([&] { return layers->get_mapped(); });
        spinUntil([&] { return g_main_context_pending(nullptr) == FALSE; });
    }

    struct Sample {
        double total = 0;    // from the command to the end of the first paint showing the screen, ms
        double command = 0;  // of which the command itself: state change and building the screen, ms
        double layout = 0;   // then up to the end of the layout of the frame that showed it, ms
        double render = 0;   // that frame's snapshot, rendering and presenting, ms
        int frames = 0;      // frames painted until then
    };

    Sample open(CommandID command, const std::function<Gtk::Widget*()>& screen) {
        GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window->gobj()));
        struct Paint {
            std::function<Gtk::Widget*()> screen;
            Clock::time_point at{};
            int frames = 0;
            Clock::time_point layout{};
        } paint{screen, {}, 0, {}};
        const gulong handler = g_signal_connect_swapped(
            clock, "after-paint", G_CALLBACK(+[](Paint* p) {
                Gtk::Widget* shown = p->screen();
                if (p->at != Clock::time_point{}) return;
                ++p->frames;
                if (shown && shown->get_mapped() && shown->get_width() > 0) p->at = Clock::now();
            }),
            &paint);
        const gulong layoutHandler = g_signal_connect_swapped(
            clock, "layout", G_CALLBACK(+[](Paint* p) { if (p->at == Clock::time_point{}) p->layout = Clock::now(); }),
            &paint);
        const auto start = Clock::now();
        state->performCommand(command);
        const auto built = Clock::now();
        spinUntil([&] { return paint.at != Clock::time_point{}; });
        g_signal_handler_disconnect(clock, handler);
        g_signal_handler_disconnect(clock, layoutHandler);
        auto ms = [](Clock::time_point from, Clock::time_point to) {
            return std::chrono::duration<double, std::milli>(to - from).count();
        };
        // The window's own "layout" handler runs first: this one sees the frame laid out.
        const Sample sample{ms(start, paint.at), ms(start, built), ms(built, paint.layout),
                            ms(paint.layout, paint.at), paint.frames};

        state->closeOverlay();
        spinUntil([&] { return !host->holdsScreens() && !host->get_visible(); });
        if (host->holdsScreens()) std::fprintf(stderr, "the host still holds a screen at none\n");
        return sample;
    }
};

Fixture& fixture() {
    static Fixture* built = new Fixture;
    return *built;
}

double percentile(std::vector<double> values, size_t percent) {
    std::ranges::sort(values);
    return values[std::min(values.size() - 1, values.size() * percent / 100)];
}

void summarise(benchmark::State& state, const std::vector<Fixture::Sample>& samples, const std::string& label) {
    std::vector<double> total, command, layout, render, frames;
    for (const auto& s : samples) {
        total.push_back(s.total);
        command.push_back(s.command);
        layout.push_back(s.layout);
        render.push_back(s.render);
        frames.push_back(s.frames);
    }
    state.counters["median_ms"] = percentile(total, 50);
    state.counters["p95_ms"] = percentile(total, 95);
    // Where the time goes: the command (building the screen), the wait for the frame and its layout, the render.
    state.counters["command_median_ms"] = percentile(command, 50);
    state.counters["layout_median_ms"] = percentile(layout, 50);
    state.counters["render_median_ms"] = percentile(render, 50);
    state.counters["frames_median"] = percentile(frames, 50);
    // The first opening in the process paints everything afresh: what a user sees first.
    state.counters["first_ms"] = samples.front().total;
    state.counters["first_command_ms"] = samples.front().command;
    state.counters["first_layout_ms"] = samples.front().layout;
    state.counters["first_render_ms"] = samples.front().render;
    state.SetLabel(label);
}

void OpenFlowMap(benchmark::State& state) {
    auto& f = fixture();
    std::vector<Fixture::Sample> ms;
    for (auto _ : state)
        ms.push_back(f.open(CommandID::showFlow, [&f] { return static_cast<Gtk::Widget*>(f.host->flowMap()); }));
    summarise(state, ms, std::to_string(f.context->flow->trail().nodes.size()) + " nodes");
}

void OpenConstellation(benchmark::State& state) {
    auto& f = fixture();
    std::vector<Fixture::Sample> ms;
    for (auto _ : state)
        ms.push_back(f.open(CommandID::showConstellation,
                            [&f] { return static_cast<Gtk::Widget*>(f.host->constellation()); }));
    summarise(state, ms, std::to_string(f.state->visibleTabs().size()) + " tabs");
}

}  // namespace

BENCHMARK(OpenFlowMap)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenConstellation)->Iterations(20)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return quarn::bench::runGuiBenchmarks(argc, argv);
}
