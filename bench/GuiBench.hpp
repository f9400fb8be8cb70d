#pragma once

// What the benchmarks that drive real GTK windows share.

#include <benchmark/benchmark.h>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/widget.h>

#include "platform/gtk/X11FramePool.hpp"
#include "support/ScratchFolder.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace quarn::bench {

// This thread's CPU time in microseconds: what the main thread itself spent,
// apart from what the machine's other work took from it.
inline double threadMicros() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

inline double percentile95(std::vector<double> samples) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, samples.size() * 95 / 100)];
}

// Runs the main loop until `done` holds or `limit` has passed.
inline void spinUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, TRUE);
}

// Runs the main loop through the widget's next frame; the frame clock's time
// from its update to the end of its paint, in microseconds (0 without a clock).
// The next frame's times from the start of its update phase, in microseconds:
// when its layout was done and when its paint was. Zero without a frame clock.
struct FrameTimes {
    double laidOut = 0;
    double painted = 0;
};
inline FrameTimes nextFrameTimes(Gtk::Widget& widget) {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(widget.gobj());
    if (!clock) return {};
    struct Times {
        gint64 update = 0;
        gint64 laidOut = 0;
        gint64 painted = 0;
    } times;
    const gulong onUpdate = g_signal_connect_swapped(
        clock, "update", G_CALLBACK(+[](Times* t) { if (!t->update) t->update = g_get_monotonic_time(); }), &times);
    // Connected after the window's own layout handler, so it runs when layout is done.
    const gulong onLayout = g_signal_connect_swapped(
        clock, "layout", G_CALLBACK(+[](Times* t) { t->laidOut = g_get_monotonic_time(); }), &times);
    const gulong onPaint = g_signal_connect_swapped(
        clock, "after-paint", G_CALLBACK(+[](Times* t) { t->painted = g_get_monotonic_time(); }), &times);
    gtk_widget_queue_draw(widget.gobj());
    spinUntil([&] { return times.painted != 0; });
    g_signal_handler_disconnect(clock, onUpdate);
    g_signal_handler_disconnect(clock, onLayout);
    g_signal_handler_disconnect(clock, onPaint);
    if (!times.update) return {};
    return {static_cast<double>(std::max(times.laidOut, times.update) - times.update),
            static_cast<double>(times.painted - times.update)};
}

// From the start of the next frame's update phase to the end of its paint.
inline double nextFrameMicroseconds(Gtk::Widget& widget) { return nextFrameTimes(widget).painted; }

// The main function of a benchmark program with GTK windows: GTK's cairo
// renderer unless the caller chose one, then the registered benchmarks. The
// windows live to the end of the process, so it ends without tearing down.
//
// A desktop session has a session bus. Without one (xvfb-run alone), GIO starts
// one each time a widget first asks for it by forking the process, by then
// holding the benchmark's data: every page written afterwards faults once more,
// which no desktop run pays. A private bus is started first instead.
inline int runGuiBenchmarks(int argc, char** argv) {
    setenv("GSK_RENDERER", "cairo", 0);
    benchmark::Initialize(&argc, argv);
    GTestDBus* bus = nullptr;
    if (!g_getenv("DBUS_SESSION_BUS_ADDRESS")) {
        // Starting the bus unsets DISPLAY, against X11's own way of finding a bus.
        const std::string display = g_getenv("DISPLAY") ? g_getenv("DISPLAY") : "";
        bus = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_up(bus);
        if (!display.empty()) g_setenv("DISPLAY", display.c_str(), TRUE);
    }
    gtk_init();
    Gtk::init_gtkmm_internals();
    // The display set up as the browser sets it up.
    static auto framePool = X11FramePool::keepFor(gdk_display_get_default());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    test::removeScratchFoldersLeft();
    if (bus) g_test_dbus_down(bus);
    std::_Exit(0);
}

}  // namespace quarn::bench
