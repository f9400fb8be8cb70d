// The board surface under a large board: 5,000 cards, 2,000 connections and 50
// groups in a 1280 × 800 window with the test renderer (cairo). Three scripted
// parts, one change per frame: a pan by wheel notches, a zoom from 3 to 0.2
// and back by Ctrl-wheel steps, and a card drag that snaps to its neighbours.
// Frame times come from the frame clock (update to after-paint). Prints the
// median, 95th percentile and maximum of each part, and of the zoom per scale
// band. Target: a 95th percentile of at most 16.7 ms per part, no frame over 50 ms.
//
//   make bench && xvfb-run -a -s "-screen 0 1280x800x24" build/CanvasSurfaceBench

#include "GuiBench.hpp"
#include "canvas/CanvasCardDrag.hpp"
#include "canvas/CanvasController.hpp"
#include "canvas/CanvasStore.hpp"
#include "canvas/CanvasSurfaceActions.hpp"
#include "canvas/views/CanvasBoardSurface.hpp"
#include "design/components/ScrollWheelReader.hpp"
#include "design/components/VeruStyleProvider.hpp"
#include "platform/gtk/GlibScheduler.hpp"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>

using namespace quarn;
using Clock = std::chrono::steady_clock;

namespace {

using quarn::bench::spinUntil;

// Milliseconds of the widget's next frame.
double nextFrameMs(Gtk::Widget& widget) {
    return quarn::bench::nextFrameMicroseconds(widget) / 1000;
}

// The next frame's wall time, with this thread's CPU time since `cpuFrom` kept aside.
double measuredFrameMs(Gtk::Widget& widget, double cpuFrom, std::vector<double>& cpu) {
    const double ms = nextFrameMs(widget);
    cpu.push_back((quarn::bench::threadMicros() - cpuFrom) / 1000);
    return ms;
}

CanvasBoard makeBoard(int cardCount, int connectionCount, int groupCount) {
    std::mt19937 random(7);
    CanvasBoard board;
    board.id = Uuid::random();
    board.name = "Large board";
    board.createdAt = CanvasBoard::now();
    board.modifiedAt = board.createdAt;
    for (int g = 0; g < groupCount; ++g)
        board.groups.push_back({Uuid::random(), "Group " + std::to_string(g + 1), g % 6});
    const auto& kinds = kCanvasCardKindCases;
    for (int i = 0; i < cardCount; ++i) {
        CanvasCard card;
        card.id = Uuid::random();
        card.kind = kinds[i % std::size(kinds)].value;
        card.title = "Card " + std::to_string(i);
        card.text = (i % 3 == 0) ? "Some words written on the card to wrap over a few lines" : "";
        if (card.kind == CanvasCard::Kind::link || card.kind == CanvasCard::Kind::pdf)
            card.url = "https://site" + std::to_string(i % 40) + ".example/" + std::to_string(i);
        auto size = CanvasBoard::defaultCardSize(card.kind);
        card.x = (i % 70) * 300.0 + 80;
        card.y = (i / 70) * 240.0 + 80;
        card.width = size.width;
        card.height = size.height;
        card.colorIndex = i % 6;
        // Groups of neighbouring cards, as a user makes them.
        if (i % 4 == 0 && (i / 4) % 25 < groupCount) card.groupID = board.groups[(i / 4) % groupCount].id;
        card.createdAt = board.createdAt;
        card.modifiedAt = board.createdAt;
        board.cards.push_back(std::move(card));
    }
    for (int i = 0; i < connectionCount; ++i) {
        const auto& from = board.cards[random() % board.cards.size()];
        const auto& to = board.cards[(&from - board.cards.data() + 1 + random() % 140) % board.cards.size()];
        board.connections.push_back({Uuid::random(), from.id, to.id, ""});
    }
    return board;
}

struct Fixture {
    GlibScheduler scheduler;
    std::shared_ptr<CanvasStore> store = std::make_shared<CanvasStore>(std::nullopt);
    std::unique_ptr<CanvasController> controller;
    Gtk::Window* window = nullptr;
    CanvasBoardSurface* board = nullptr;

    Fixture() {
        store->save(makeBoard(5000, 2000, 50));
        controller = std::make_unique<CanvasController>(store, scheduler);
        VeruStyleProvider::install();
        window = new Gtk::Window();
        window->set_default_size(1280, 800);
        board = Gtk::make_managed<CanvasBoardSurface>(*controller, [](const Url&) {}, scheduler);
        window->set_child(*board);
        window->present();
        spinUntil([&] { return board->get_width() > 0 && board->get_mapped(); });
        nextFrameMs(*board);
    }
    void setViewport(double scale, Point centre) {
        VeruViewport v;
        v.scale = scale;
        v.offset = {-centre.x * scale, -centre.y * scale};
        controller->viewport = v;
        nextFrameMs(*board);
    }
};

Fixture& fixture() {
    static Fixture* built = new Fixture;
    return *built;
}

struct Stats {
    double median, p95, max;
};

Stats stats(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 95 / 100)], ms.back()};
}

// This thread's CPU time of each frame, steadier than wall time on a busy machine.
std::vector<double> cpuMs;

void report(benchmark::State& state, const std::vector<double>& ms, const char* part) {
    auto s = stats(ms);
    if (!cpuMs.empty()) {
        auto c = stats(cpuMs);
        state.counters["cpu_median_ms"] = c.median;
        state.counters["cpu_p95_ms"] = c.p95;
        std::printf("%-34s cpu median %6.2f ms  p95 %6.2f ms  max %6.2f ms\n", part, c.median, c.p95, c.max);
        cpuMs.clear();
    }
    state.counters["median_ms"] = s.median;
    state.counters["p95_ms"] = s.p95;
    state.counters["max_ms"] = s.max;
    std::printf("%-34s frames %4zu  median %6.2f ms  p95 %6.2f ms  max %6.2f ms  %s\n", part, ms.size(), s.median,
                s.p95, s.max, s.p95 <= 16.7 && s.max <= 50 ? "ok" : "OVER TARGET");
}

const Point kMiddle{10500, 8500};

void PanByWheel(benchmark::State& state) {
    auto& f = fixture();
    f.setViewport(1, kMiddle);
    std::vector<double> frames;
    int step = 0;
    for (auto _ : state) {
        const double dx = (step / 40) % 2 ? -8 : 8;
        const double cpuFrom = quarn::bench::threadMicros();
        f.board->wheel().deliver(dx / 8, 1, false, false);  // one notch a frame
        ++step;
        frames.push_back(measuredFrameMs(*f.board, cpuFrom, cpuMs));
    }
    report(state, frames, "pan by wheel notches at 1");
}

void ZoomInAndOut(benchmark::State& state) {
    auto& f = fixture();
    std::map<std::string, std::vector<double>> bands;
    std::vector<double> frames;
    for (auto _ : state) {
        f.setViewport(3, kMiddle);
        // A positive notch zooms out: down to the smallest scale, then back in to 3.
        for (int direction : {1, -1}) {
            while (true) {
                const double before = f.controller->viewport().scale;
                const double cpuFrom = quarn::bench::threadMicros();
                f.board->wheel().deliver(0, direction, false, true);
                const double scale = f.controller->viewport().scale;
                if (scale == before) break;
                const double ms = measuredFrameMs(*f.board, cpuFrom, cpuMs);
                frames.push_back(ms);
                const char* band = scale >= 2 ? "3 .. 2" : scale >= 1 ? "2 .. 1" : scale >= 0.5 ? "1 .. 0.5"
                                                                      : scale >= 0.3 ? "0.5 .. 0.3" : "0.3 .. 0.2";
                bands[band].push_back(ms);
            }
        }
    }
    report(state, frames, "zoom 3 -> 0.2 -> 3 by Ctrl-wheel");
    for (const char* band : {"3 .. 2", "2 .. 1", "1 .. 0.5", "0.5 .. 0.3", "0.3 .. 0.2"}) {
        auto s = stats(bands[band]);
        std::printf("    scale %-10s frames %4zu  median %6.2f ms  p95 %6.2f ms  max %6.2f ms\n", band,
                    bands[band].size(), s.median, s.p95, s.max);
    }
}

void DragWithSnapping(benchmark::State& state) {
    auto& f = fixture();
    f.setViewport(1, kMiddle);
    // A card near the middle, moved back and forth past its neighbours' edges.
    const auto& cards = f.controller->board().cards;
    const auto id = cards[35 * 70 / 2 + 35].id;
    std::vector<double> frames;
    int step = 0;
    CanvasCardDrag drag;
    for (auto _ : state) {
        const double t = step % 120;
        const double dx = (t < 60 ? t : 120 - t) * 6;
        const double cpuFrom = quarn::bench::threadMicros();
        drag.change(*f.controller, id, dx, dx / 3, 1);
        ++step;
        frames.push_back(measuredFrameMs(*f.board, cpuFrom, cpuMs));
    }
    drag.end(*f.controller);
    report(state, frames, "card drag with snapping at 1");
}

BENCHMARK(PanByWheel)->Iterations(240)->Unit(benchmark::kMillisecond);
BENCHMARK(ZoomInAndOut)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(DragWithSnapping)->Iterations(240)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The windows and what they show live to the end of the process.
    return quarn::bench::runGuiBenchmarks(argc, argv);
}
