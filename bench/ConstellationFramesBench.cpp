// Pan and zoom frames of the constellation at 2,000 tabs in a real window: each
// sample is one viewport change (a pan step, or a Ctrl+wheel zoom step) and the
// frame that draws it (layout of cards and chips, the halo and link drawing,
// paint). Prints the median and 95th percentile. Target: a 95th percentile of at
// most 16 ms.
//
//   make bench && xvfb-run -a build/ConstellationFramesBench

#include "design/components/VeruStyleProvider.hpp"
#include "flow/views/ConstellationView.hpp"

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

std::vector<ConstellationItem> realistic(int count) {
    std::mt19937 random(1);
    std::vector<Uuid> groups(30);
    for (auto& g : groups) g = Uuid::random();
    std::vector<ConstellationItem> items;
    for (int n = 0; n < count; ++n) {
        ConstellationItem item;
        item.id = Uuid::random();
        item.title = "Page " + std::to_string(n);
        item.lastActive = Date(std::chrono::seconds(1'800'000'000 + static_cast<int>(random() % 100000)));
        if (random() % 100 < 30) {
            const int g = static_cast<int>(random() % groups.size());
            item.groupID = groups[g];
            item.groupName = "Group " + std::to_string(g);
            item.colorIndex = g % 6;
        }
        const int site = static_cast<int>(std::pow(static_cast<double>(random() % 10000) / 10000.0, 2.5) * 300);
        item.url = "https://www.site" + std::to_string(site) + ".example/page/" + std::to_string(n);
        if (n > 0 && random() % 5 == 0) item.parentID = items[random() % items.size()].id;
        items.push_back(std::move(item));
    }
    return items;
}

int painted = 0;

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
    VeruStyleProvider::install();
    auto* window = new Gtk::Window();
    auto* view = Gtk::make_managed<ConstellationView>(ConstellationView::Inputs{realistic(2000), std::nullopt, false, nullptr, nullptr},
                                                      ConstellationController::Callbacks{}, MotionPolicy{}, false);
    window->set_default_size(1280, 800);
    window->set_child(*view);
    window->present();
    while (!view->controller().appeared()) g_main_context_iteration(nullptr, true);
    g_signal_connect(gtk_widget_get_frame_clock(GTK_WIDGET(window->gobj())), "after-paint",
                     G_CALLBACK(+[](GdkFrameClock*, gpointer) { ++painted; }), nullptr);
    view->queue_draw();
    waitForPaint();

    std::vector<double> pan, zoom;
    for (int i = 0; i < 120; ++i) {
        const auto start = Clock::now();
        view->controller().panChanged(3.0 * i, 2.0 * i);
        waitForPaint();
        pan.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    view->controller().panEnded();
    for (int i = 0; i < 120; ++i) {
        const auto start = Clock::now();
        view->controller().scrollWheel(0, i % 2 ? 1 : -1, true);
        waitForPaint();
        zoom.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::printf("constellation frames, 2000 tabs, 1280 x 800:\n");
    report("pan", pan);
    report("zoom", zoom);
    std::fflush(stdout);
    std::_Exit(0);  // the window lives to the end of the process
}
