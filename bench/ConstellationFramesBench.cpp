// Pan and zoom frames of the constellation at 2,000 tabs in a real window: each
// sample is one viewport change (a pan step, or a Ctrl+wheel zoom step) and the
// frame that draws it (layout of cards and chips, the halo and link drawing,
// paint). The pans start while the cards still come in. Prints the median and
// 95th percentile of the time from the change to its frame's end (which includes
// the wait for the display's next frame slot, some 16.7 ms after the last one
// began), and of the frame alone, from its start to its end. Target: a 95th
// percentile of at most 16 ms.
//
//   make bench && xvfb-run -a build/ConstellationFramesBench

#include "ConstellationFixtures.hpp"
#include "design/components/VeruStyleProvider.hpp"
#include "flow/views/ConstellationView.hpp"
#include "platform/gtk/X11FramePool.hpp"

#include <gtkmm.h>
#include <gtkmm/init.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

using namespace quarn;
using Clock = std::chrono::steady_clock;

namespace {

using bench::realistic;

int painted = 0;
Clock::time_point frameStart;
double frameMs = 0;  // the last frame, start to end

void frameEnded(GdkFrameClock*, gpointer) {
    frameMs = std::chrono::duration<double, std::milli>(Clock::now() - frameStart).count();
    ++painted;
}

// Spins the main loop until a frame painted after this call.
void waitForPaint() {
    const int before = painted;
    while (painted == before) g_main_context_iteration(nullptr, true);
}

void report(const char* what, std::vector<double> ms) {
    std::ranges::sort(ms);
    std::printf("  %-12s median %7.2f ms   p95 %7.2f ms\n", what, ms[ms.size() / 2],
                ms[std::min(ms.size() - 1, ms.size() * 95 / 100)]);
}

}  // namespace

int main() {
    setenv("GSK_RENDERER", "cairo", 0);
    gtk_init();
    Gtk::init_gtkmm_internals();
    // The display set up as the browser sets it up.
    static auto framePool = X11FramePool::keepFor(gdk_display_get_default());
    VeruStyleProvider::install();
    auto* window = new Gtk::Window();
    auto* view = Gtk::make_managed<ConstellationView>(ConstellationView::Inputs{realistic(2000), std::nullopt, false, nullptr, nullptr},
                                                      ConstellationController::Callbacks{}, false);
    window->set_default_size(1280, 800);
    window->set_child(*view);
    window->present();
    while (!view->controller().appeared()) g_main_context_iteration(nullptr, true);
    auto* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window->gobj()));
    g_signal_connect(clock, "before-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer) { frameStart = Clock::now(); }),
                     nullptr);
    g_signal_connect(clock, "after-paint", G_CALLBACK(frameEnded), nullptr);
    view->queue_draw();
    waitForPaint();

    std::vector<double> pan, zoom, panFrames, zoomFrames;
    for (int i = 0; i < 120; ++i) {
        const auto start = Clock::now();
        view->controller().panChanged(3.0 * i, 2.0 * i);
        waitForPaint();
        pan.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        panFrames.push_back(frameMs);
    }
    view->controller().panEnded();
    for (int i = 0; i < 120; ++i) {
        const auto start = Clock::now();
        view->controller().scrollWheel(0, i % 2 ? 1 : -1, true);
        waitForPaint();
        zoom.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        zoomFrames.push_back(frameMs);
    }
    std::printf("constellation frames, 2000 tabs, 1280 x 800:\n");
    report("pan", pan);
    report("zoom", zoom);
    report("pan frame", panFrames);
    report("zoom frame", zoomFrames);
    std::fflush(stdout);
    std::_Exit(0);  // the window lives to the end of the process
}
