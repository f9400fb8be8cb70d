// The canvas screen of a window whose profile holds 50 boards, the open one
// of 2,000 cards. Two measures:
// - opening: from the canvas command to the end of the first paint showing the
//   screen, in a wide window (the board surface) and in a narrow one (the card
//   list). Each sample closes the screen and waits until the host has let go
//   of it, so every opening builds it afresh. Target: at most 100 ms.
// - a keystroke in the card list's search field: from the text change to the
//   end of the paint of the refiltered list. Target: a 95th percentile of at
//   most 16 ms.
// Prints the median and 95th percentile of each.
//
//   make bench && xvfb-run -a -s "-screen 0 1400x900x24" build/CanvasScreenBench

#include "GuiBench.hpp"
#include "app/ProfileContext.hpp"
#include "canvas/CanvasController.hpp"
#include "canvas/CanvasStore.hpp"
#include "canvas/views/CanvasBoardView.hpp"
#include "canvas/views/CanvasCardList.hpp"
#include "design/components/VeruSearchField.hpp"
#include "design/components/VeruStyleProvider.hpp"
#include "support/FakeWebsiteDataStores.hpp"
#include "support/ScratchFolder.hpp"
#include "support/windows/FakeWindowEnvironment.hpp"
#include "views/window/VeruOverlayHost.hpp"
#include "windows/BrowserWindowState.hpp"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <gtkmm/overlay.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace quarn;
using Clock = std::chrono::steady_clock;

namespace {

using quarn::bench::spinUntil;

constexpr int kBoards = 50;
constexpr int kCards = 2000;

CanvasBoard makeBoard(int index, int cardCount, Date modified) {
    CanvasBoard board;
    board.id = Uuid::random();
    board.name = "Board " + std::to_string(index + 1);
    board.createdAt = modified - std::chrono::hours(24);
    board.modifiedAt = modified;
    const auto& kinds = kCanvasCardKindCases;
    for (int i = 0; i < cardCount; ++i) {
        CanvasCard card;
        card.id = Uuid::random();
        card.kind = kinds[i % std::size(kinds)].value;
        card.title = "Card " + std::to_string(i) + " about " + (i % 2 ? "travel" : "reading");
        card.text = (i % 3 == 0) ? "Some words written on the card to wrap over a few lines" : "";
        if (card.kind == CanvasCard::Kind::link || card.kind == CanvasCard::Kind::pdf ||
            card.kind == CanvasCard::Kind::tab)
            card.url = "https://site" + std::to_string(i % 40) + ".example/" + std::to_string(i);
        const auto size = CanvasBoard::defaultCardSize(card.kind);
        card.x = (i % 50) * 300.0 + 80;
        card.y = (i / 50) * 240.0 + 80;
        card.width = size.width;
        card.height = size.height;
        card.colorIndex = i % 6;
        card.createdAt = board.createdAt;
        // Spread over the day, so the list's order means something.
        card.modifiedAt = board.createdAt + std::chrono::seconds((i * 7919) % 86400);
        board.cards.push_back(std::move(card));
    }
    return board;
}

struct Fixture {
    test::ScratchFolder scratch{"quarn-canvas-screen-bench"};
    test::FakeWindowEnvironment env;
    test::FakeWebsiteDataStores dataStores{env.clock()};
    std::shared_ptr<ProfileContext> context = ProfileContext::open(Profile{}, scratch / "profile", dataStores);
    std::shared_ptr<BrowserWindowState> state = BrowserWindowState::create(env, context);
    VeruOverlayHost::SettingsSignal settingsChanged;
    Gtk::Window* window = nullptr;
    VeruOverlayHost* host = nullptr;

    Fixture() {
        env.windows.push_back(state);
        // 49 small boards, and the large one modified last, so it opens.
        const Date now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
        for (int b = 0; b < kBoards; ++b) {
            const bool large = b == kBoards - 1;
            context->canvas->put(makeBoard(b, large ? kCards : 12, now - std::chrono::minutes(kBoards - b)));
        }
        context->canvas->waitForWrites();

        VeruStyleProvider::install();
        window = new Gtk::Window();
        window->set_default_size(1320, 860);
        auto* layers = Gtk::make_managed<Gtk::Overlay>();
        layers->set_child(*Gtk::make_managed<Gtk::Box>());
        host = Gtk::make_managed<VeruOverlayHost>(*state, settingsChanged);
        layers->add_overlay(*host);
        window->set_child(*layers);
        window->present();
        spinUntil([&] { return layers->get_mapped(); });
        resize(1320);
    }

    void resize(int width) {
        window->set_default_size(width, 860);
        spinUntil([&] { return window->get_width() == width; });
        spinUntil([&] { return g_main_context_pending(nullptr) == FALSE; });
    }

    // What a change costs until it is on screen: `handler` the time `change` itself
    // takes, `frame` the first frame after which `shown` holds, from its start to
    // the end of its paint, and `latency` from the change to that paint, which
    // also holds the frame clock's wait for its next frame slot. `cpu` is the
    // main thread's CPU time from the change to that paint: the work alone,
    // steadier than wall time when other work shares the machine.
    struct Painted {
        double handler = 0, frame = 0, latency = 0, cpu = 0;
    };

    Painted untilPainted(const std::function<void()>& change, const std::function<bool()>& shown) {
        GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window->gobj()));
        struct Paint {
            std::function<bool()> shown;
            Clock::time_point began{}, at{};
            double cpuAt = 0;
        } paint{shown, {}, {}};
        const gulong began = g_signal_connect_swapped(
            clock, "before-paint", G_CALLBACK(+[](Paint* p) {
                if (p->at == Clock::time_point{}) p->began = Clock::now();
            }),
            &paint);
        const gulong painted = g_signal_connect_swapped(
            clock, "after-paint", G_CALLBACK(+[](Paint* p) {
                if (p->at == Clock::time_point{} && p->shown()) {
                    p->at = Clock::now();
                    p->cpuAt = quarn::bench::threadMicros();
                }
            }),
            &paint);
        const double cpuStart = quarn::bench::threadMicros();
        const auto start = Clock::now();
        change();
        const auto changed = Clock::now();
        gtk_widget_queue_draw(GTK_WIDGET(window->gobj()));
        spinUntil([&] { return paint.at != Clock::time_point{}; });
        g_signal_handler_disconnect(clock, began);
        g_signal_handler_disconnect(clock, painted);
        const auto ms = [](Clock::time_point a, Clock::time_point b) {
            return std::chrono::duration<double, std::milli>(b - a).count();
        };
        return {ms(start, changed), ms(std::max(paint.began, changed), paint.at), ms(start, paint.at),
                (paint.cpuAt - cpuStart) / 1000};
    }

    Painted open() {
        const Painted ms = untilPainted([&] { state->performCommand(CommandID::showCanvas); },
                                       [&] {
                                           auto* screen = host->canvas();
                                           return screen && screen->get_mapped() && screen->get_width() > 0;
                                       });
        if (host->canvas() && host->canvas()->controller().board().cards.size() != kCards)
            std::fprintf(stderr, "the large board is not the open one\n");
        state->closeOverlay();
        spinUntil([&] { return !host->holdsScreens() && !host->get_visible(); });
        return ms;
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

void record(benchmark::State& state, const std::string& name, const std::vector<double>& ms, double target) {
    state.counters["median_ms"] = percentile(ms, 50);
    state.counters["p95_ms"] = percentile(ms, 95);
    std::printf("%-34s median %7.2f ms, p95 %7.2f ms, target %5.0f ms: %s\n", name.c_str(), percentile(ms, 50),
                percentile(ms, 95), target, percentile(ms, 95) <= target ? "met" : "MISSED");
}

void printCpu(const char* name, const std::vector<double>& cpu) {
    std::printf("%-34s median %7.2f ms, p95 %7.2f ms (main thread's CPU time)\n", name, percentile(cpu, 50),
                percentile(cpu, 95));
}

void measureOpenings(benchmark::State& state, int width, const std::string& name) {
    auto& f = fixture();
    f.resize(width);
    std::vector<double> ms, cpu;
    for (auto _ : state) {
        const auto opened = f.open();
        ms.push_back(opened.latency);
        cpu.push_back(opened.cpu);
    }
    record(state, name, ms, 100);
    printCpu("  its work", cpu);
}

void OpenWide(benchmark::State& state) { measureOpenings(state, 1320, "opening, board surface"); }

void OpenNarrow(benchmark::State& state) { measureOpenings(state, 520, "opening, card list"); }

// Typing "travel 1", then erasing it, one key at a time, over and over.
void ListKeystroke(benchmark::State& state) {
    auto& f = fixture();
    f.resize(520);
    f.state->performCommand(CommandID::showCanvas);
    spinUntil([&] { return f.host->canvas() && f.host->canvas()->cardList() &&
                           f.host->canvas()->cardList()->get_mapped(); });
    spinUntil([&] { return g_main_context_pending(nullptr) == FALSE; });
    CanvasCardList& list = *f.host->canvas()->cardList();
    Gtk::Entry& entry = list.searchField().entry();
    const std::string word = "travel 1";
    std::vector<std::string> steps;
    for (size_t n = 1; n <= word.size(); ++n) steps.push_back(word.substr(0, n));
    for (size_t n = word.size(); n-- > 0;) steps.push_back(word.substr(0, n));
    size_t next = 0;
    std::vector<double> work, latency, cpu;
    for (auto _ : state) {
        const std::string text = steps[next++ % steps.size()];
        const auto painted = f.untilPainted([&] { entry.set_text(text); },
                                            [&] { return f.host->canvas()->controller().query() == text; });
        work.push_back(painted.handler + painted.frame);
        latency.push_back(painted.latency);
        cpu.push_back(painted.cpu);
    }
    // Refiltering and redrawing: the key's handler and the frame that shows it.
    record(state, "card list keystroke", work, 16);
    std::printf("%-34s median %7.2f ms, p95 %7.2f ms (with the frame clock's wait for its slot)\n",
                "  keystroke to painted", percentile(latency, 50), percentile(latency, 95));
    printCpu("  its work", cpu);
    f.state->closeOverlay();
    spinUntil([&] { return !f.host->holdsScreens(); });
}

}  // namespace

BENCHMARK(OpenWide)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenNarrow)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(ListKeystroke)->Iterations(160)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return quarn::bench::runGuiBenchmarks(argc, argv);
}
