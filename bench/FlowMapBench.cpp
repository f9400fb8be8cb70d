// The Flow map on journeys of 1,000 and 10,000 nodes (all placed: a tree three
// children wide) and on a chain of 401 nodes. Prints the median and 95th
// percentile of buildFlowMap and of the model's rebuild for a new snapshot
// (journeys, counts, map, lines, path, the cards of one window), then the
// growth for ten times the nodes. Then, in a window, scrolls the 10,000-node
// tree end to end a page at a time and prints the frame times the frame clock
// reports (and the layout part of each), and the process's resident memory
// before and after.
// Targets: buildFlowMap median ≤ 1 ms at 1,000 and ≤ 10 ms at 10,000, growth
// ≤ 15×; the rebuild ≤ 16 ms at 10,000; scroll frames p95 ≤ 16 ms, memory
// not growing with the canvas.
//
//   make bench && xvfb-run -a env GSK_RENDERER=cairo build/FlowMapBench

#include "GuiBench.hpp"
#include "design/components/VeruStyleProvider.hpp"
#include "flow/FlowMapModel.hpp"
#include "flow/views/FlowMapView.hpp"
#include "flow/views/FlowTreeView.hpp"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace quarn;
using Clock = std::chrono::steady_clock;

namespace {

using quarn::bench::spinUntil;

struct Figures {
    double median = 0;
    double p95 = 0;
};

Figures summary(std::vector<double> ms) {
    std::ranges::sort(ms);
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 95 / 100)]};
}

Figures time(const std::function<void()>& run, int samples) {
    std::vector<double> ms;
    for (int i = 0; i < samples; ++i) {
        const auto start = Clock::now();
        run();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return summary(std::move(ms));
}

Date at(int seconds) {
    return Date(std::chrono::seconds(1'800'000'000 + seconds));
}

// Node i hangs from node (i − 1) / 3: every node is placed.
FlowTrail wideTree(int count) {
    FlowTrail trail;
    trail.nodes.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        FlowNode node;
        node.url = "https://site" + std::to_string(i % 97) + ".example/page/" + std::to_string(i);
        node.title = "Page " + std::to_string(i);
        if (i > 0) node.parentID = trail.nodes[static_cast<size_t>((i - 1) / 3)].id;
        node.visitedAt = at(i);
        trail.nodes.push_back(node);
    }
    return trail;
}

FlowTrail chain(int count) {
    FlowTrail trail;
    for (int i = 0; i < count; ++i) {
        FlowNode node;
        node.url = "https://chain.example/" + std::to_string(i);
        if (i > 0) node.parentID = trail.nodes.back().id;
        node.visitedAt = at(i);
        trail.nodes.push_back(node);
    }
    return trail;
}

struct Pair {
    Figures build;
    Figures rebuild;
};

Pair measure(const FlowTrail& trail, const char* what, int samples) {
    const Uuid root = trail.nodes.front().id;
    const Uuid current = trail.nodes.back().id;
    Pair pair;
    pair.build = time([&] { benchmark::DoNotOptimize(buildFlowMap(trail, root)); }, samples);
    FlowMapModel model;
    pair.rebuild = time(
        [&] {
            model.setSnapshot(trail, current);
            benchmark::DoNotOptimize(model.countsLine());
            benchmark::DoNotOptimize(model.edgeCurves().size());
            benchmark::DoNotOptimize(model.currentPath().size());
            benchmark::DoNotOptimize(model.cardsIn({0, 0, 1200, 800}));
        },
        samples);
    std::printf("%-24s buildFlowMap median %8.3f ms  p95 %8.3f ms   model rebuild median %8.3f ms  p95 %8.3f ms\n",
                what, pair.build.median, pair.build.p95, pair.rebuild.median, pair.rebuild.p95);
    return pair;
}

long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// Scrolls the tree of `trail` from one end to the other, a page per frame;
// the frame clock's layout-to-paint time of each frame.
void scrollFrames(const FlowTrail& trail, const char* what) {
    auto* window = new Gtk::Window();
    window->set_default_size(1200, 800);
    auto* view = Gtk::make_managed<FlowMapView>(trail, trail.nodes.front().id, false, true, FlowMapView::Callbacks{});
    window->set_child(*view);
    window->present();
    spinUntil([&] { return view->tree() && view->tree()->hasAppeared(); });
    FlowTreeView* tree = view->tree();
    GdkFrameClock* clock = gtk_widget_get_frame_clock(tree->Gtk::Widget::gobj());
    struct Times {
        gint64 update = 0;
        gint64 painted = 0;
        gint64 laid = 0;
    } times;
    g_signal_connect_swapped(clock, "layout", G_CALLBACK(+[](Times* t) { t->laid = g_get_monotonic_time(); }), &times);
    g_signal_connect_swapped(clock, "update", G_CALLBACK(+[](Times* t) { if (!t->update) t->update = g_get_monotonic_time(); }), &times);
    g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](Times* t) { t->painted = g_get_monotonic_time(); }), &times);
    const long before = residentKiB();
    std::vector<double> frames, layouts;
    for (auto adjustment : {tree->get_hadjustment(), tree->get_vadjustment()}) {
        adjustment->set_value(0);
        while (adjustment->get_value() < adjustment->get_upper() - adjustment->get_page_size()) {
            times = {};
            adjustment->set_value(std::min(adjustment->get_value() + adjustment->get_page_size() * 0.5,
                                           adjustment->get_upper() - adjustment->get_page_size()));
            spinUntil([&] { return times.painted != 0; });
            if (times.update) frames.push_back(static_cast<double>(times.painted - times.update) / 1000);
            if (times.update && times.laid) layouts.push_back(static_cast<double>(times.laid - times.update) / 1000);
        }
    }
    const Figures f = summary(frames);
    const Figures l = summary(layouts);
    std::printf("%-24s scroll: %zu frames, median %6.2f ms  p95 %6.2f ms (layout median %5.2f  p95 %5.2f); "
                "resident %ld → %ld KiB\n",
                what, frames.size(), f.median, f.p95, l.median, l.p95, before, residentKiB());
    delete window;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const Pair small = measure(wideTree(1000), "1,000 nodes", 200);
    const FlowTrail largeTrail = wideTree(10000);
    const Pair large = measure(largeTrail, "10,000 nodes", 50);
    const FlowTrail chainTrail = chain(401);
    measure(chainTrail, "401-node chain", 200);
    std::printf("growth for 10x nodes: buildFlowMap %.1fx, model rebuild %.1fx (medians)\n",
                large.build.median / std::max(small.build.median, 1e-6),
                large.rebuild.median / std::max(small.rebuild.median, 1e-6));

    if (gtk_init_check()) {
        Gtk::init_gtkmm_internals();
        VeruStyleProvider::install();
        scrollFrames(chainTrail, "401-node chain");
        scrollFrames(largeTrail, "10,000 nodes");
    } else {
        std::printf("no display: scroll frames not measured\n");
    }
    benchmark::Shutdown();
    return 0;
}
