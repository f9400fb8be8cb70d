// The tabs panel under a large window: 500 tabs over 5 workspaces, 20 groups
// and 30 pinned tabs, the panel on screen. Each step is a change of the
// window (closing a tab, moving one by a drop, switching the workspace); what
// is timed is the panel taking it in: the rows derived afresh and the change
// spliced into the list model, with the rows it binds. Prints the median,
// 95th percentile and maximum per kind of change. Target: a 95th percentile
// of at most 4 ms, and no update over 16 ms.
//
//   make bench && xvfb-run -a build/SidebarBench

#include "GuiBench.hpp"
#include "app/ProfileContext.hpp"
#include "base/Url.hpp"
#include "platform/gtk/GlibScheduler.hpp"
#include "support/FakeWebsiteDataStores.hpp"
#include "support/ScratchFolder.hpp"
#include "support/windows/FakeWindowEnvironment.hpp"
#include "tabs/BrowserTab.hpp"
#include "views/sidebar/TabsPanel.hpp"
#include "windows/BrowserWindowState.hpp"
#include "windows/TabDragPayload.hpp"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

using namespace quarn;
using Clock = std::chrono::steady_clock;

namespace {

using quarn::bench::spinUntil;

constexpr int kTabs = 500;
constexpr int kWorkspaces = 5;
constexpr int kGroups = 20;
constexpr int kPinned = 30;

struct Fixture {
    test::ScratchFolder scratch{"quarn-sidebar-bench"};
    GlibScheduler scheduler;
    test::FakeWindowEnvironment env;
    test::FakeWebsiteDataStores dataStores{env.clock()};
    std::shared_ptr<ProfileContext> context = ProfileContext::open(Profile{}, scratch / "profile", dataStores);
    std::shared_ptr<BrowserWindowState> state = BrowserWindowState::create(env, context);
    Gtk::Window* window = nullptr;
    TabsPanel* panel = nullptr;

    Fixture() {
        env.windows.push_back(state);
        auto list = state->workspaces();
        while (list.size() < kWorkspaces) {
            Workspace extra;
            extra.name = "W" + std::to_string(list.size());
            list.push_back(extra);
        }
        state->applyWorkspaces(list);
        std::vector<TabGroup> groups;
        for (int i = 0; i < kTabs; ++i) {
            state->selectWorkspace(state->workspaces()[static_cast<size_t>(i % kWorkspaces)].id);
            auto tab = state->openTab(Url::parse("https://site" + std::to_string(i) + ".example/"), false, nullptr,
                                      nullptr);
            if (i < kPinned) {
                state->togglePin(tab);
            } else if (i < kPinned + kGroups) {
                groups.push_back(state->createGroup("Group " + std::to_string(i), tab));
            } else if (i % 3 == 0) {
                state->moveTabToGroup(groups[static_cast<size_t>(i) % groups.size()].id, tab);
            }
        }
        state->selectWorkspace(state->workspaces().front().id);
        window = new Gtk::Window();
        window->set_default_size(280, 900);
        panel = Gtk::make_managed<TabsPanel>(*state);
        window->set_child(*panel);
        window->present();
        spinUntil([&] { return panel->get_mapped(); });
        spinUntil([&] { return g_main_context_pending(nullptr) == FALSE; });
    }

    // Lets the panel take in the change now; microseconds.
    double timedUpdate() {
        const auto start = Clock::now();
        panel->update();
        const double micros = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        // The frame that follows, untimed, so the next step starts from a drawn list.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        return micros;
    }

    std::vector<std::shared_ptr<BrowserTab>> unpinnedVisible() const {
        std::vector<std::shared_ptr<BrowserTab>> out;
        for (const auto& tab : state->visibleTabs())
            if (!tab->isPinned()) out.push_back(tab);
        return out;
    }
};

Fixture& fixture() {
    static Fixture* built = new Fixture;
    return *built;
}

void summarise(benchmark::State& state, std::vector<double>& micros) {
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p95_us"] = micros[std::min(micros.size() - 1, micros.size() * 95 / 100)];
    state.counters["max_us"] = micros.back();
    state.SetLabel(std::to_string(fixture().state->tabs().size()) + " tabs");
}

// Closing a background tab of the active workspace, then opening one so the window keeps its size.
void CloseTab(benchmark::State& state) {
    auto& f = fixture();
    std::vector<double> micros;
    int step = 0;
    for (auto _ : state) {
        auto visible = f.unpinnedVisible();
        f.state->closeTab(visible[static_cast<size_t>(step++) % visible.size()]);
        micros.push_back(f.timedUpdate());
        f.state->openTab(Url::parse("https://again" + std::to_string(step) + ".example/"), false, nullptr, nullptr);
        f.panel->update();
    }
    summarise(state, micros);
}

// A row's tab dropped on another row of the active workspace.
void MoveByDrop(benchmark::State& state) {
    auto& f = fixture();
    std::vector<double> micros;
    int step = 0;
    for (auto _ : state) {
        auto visible = f.unpinnedVisible();
        const auto& dragged = visible[static_cast<size_t>(step * 7) % visible.size()];
        const auto& target = visible[static_cast<size_t>(step * 13 + 5) % visible.size()];
        ++step;
        dropTabPayload(*f.state, {tabDragPayload(*dragged)}, target->id);
        micros.push_back(f.timedUpdate());
    }
    summarise(state, micros);
}

void SwitchWorkspace(benchmark::State& state) {
    auto& f = fixture();
    std::vector<double> micros;
    int step = 0;
    for (auto _ : state) {
        f.state->selectWorkspace(f.state->workspaces()[static_cast<size_t>(++step) % kWorkspaces].id);
        micros.push_back(f.timedUpdate());
    }
    summarise(state, micros);
}

// The headless part alone: the rows derived afresh and the splice computed,
// for a workspace switch (the largest change).
void SwitchWorkspacePresenterOnly(benchmark::State& state) {
    auto& f = fixture();
    std::vector<double> micros;
    int step = 0;
    auto rows = TabsPanelContent::of(*f.state).rows;
    for (auto _ : state) {
        f.state->selectWorkspace(f.state->workspaces()[static_cast<size_t>(++step) % kWorkspaces].id);
        const auto start = Clock::now();
        auto next = TabsPanelContent::of(*f.state).rows;
        benchmark::DoNotOptimize(TabsPanelContent::splice(rows, next));
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        rows = std::move(next);
    }
    summarise(state, micros);
}

BENCHMARK(CloseTab)->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(MoveByDrop)->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(SwitchWorkspace)->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(SwitchWorkspacePresenterOnly)->Iterations(300)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // The windows and what they show live to the end of the process.
    return quarn::bench::runGuiBenchmarks(argc, argv);
}
