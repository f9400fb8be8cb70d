// What one frame that redraws a whole window costs the toolkit when our own
// drawing is next to nothing: a window of the browser's bench size holding one
// widget that fills itself with a new colour every frame. Not part of the
// product.
//
//   FullFrameWindow [--frames N] [--size WxH] [--damage full|quarter]
//   [--titlebar]
//                   [--fixed-mmap-threshold] [--frame-pool] [--sync]
//
// --damage quarter     only a quarter of the widget changes each frame
// --titlebar           a hidden title bar widget, as the browser window has
//                      (client-side decorations)
// --fixed-mmap-threshold  glibc's mmap threshold fixed at 128 KiB: every large
//                      buffer mapped afresh, and faulted in, each frame
// --frame-pool         keeps cairo's shared memory as the browser does
// --sync               waits after each frame until the X server has done it
//
// Prints the frame clock's phases (paint: the snapshot, the render and the copy
// to the X server; after-paint, with the wait for the server under --sync), the
// frame intervals, and the CPU time per frame of this process and of the X
// server.

#include <gtkmm/box.h>
#include <gtkmm/init.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/widget.h>
#include <gtkmm/window.h>
// After gtkmm: Xlib's macros clash with its names.
#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>
#include <malloc.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gtk/X11FramePool.hpp"

namespace {

struct Options {
    int frames = 600;
    int width = 1280;
    int height = 800;
    bool quarter = false;
    bool titlebar = false;
    bool fixedMmapThreshold = false;
    bool sync = false;
    bool framePool = false;
};

double processMillis() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The X server's process: the peer of the display connection's socket.
pid_t serverPid(Display *display) {
    ucred peer{};
    socklen_t length = sizeof peer;
    if (getsockopt(ConnectionNumber(display), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return 0;
    return peer.pid;
}

// User and system CPU time of a process in milliseconds, -1 when unreadable.
double processMillis(pid_t pid) {
    if (pid <= 0) return -1;
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(file, line)) return -1;
    // Fields after the command name, which sits in parentheses and may hold
    // spaces.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int index = 3; rest >> field; ++index) {
        if (index == 14) user = std::stoull(field);
        if (index == 15) {
            system = std::stoull(field);
            break;
        }
    }
    return static_cast<double>(user + system) * 1e3 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

class Filler : public Gtk::Widget {
public:
    explicit Filler(bool quarter) : quarter_(quarter) {}
    int frame = 0;

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot> &snapshot) override {
        const float width = static_cast<float>(get_width());
        const float height = static_cast<float>(get_height());
        const float shade = static_cast<float>(frame % 64) / 64.0f;
        // A fixed background and a changing part: the render node diff damages only
        // what changed.
        snapshot->append_color(Gdk::RGBA(0.9f, 0.9f, 0.92f), Gdk::Rectangle(0, 0, get_width(), get_height()));
        const graphene_rect_t changing =
            quarter_ ? GRAPHENE_RECT_INIT(0, 0, width / 2, height / 2) : GRAPHENE_RECT_INIT(0, 0, width, height);
        GdkRGBA colour{0.2f + shade / 2, 0.4f, 0.8f - shade / 2, 1.0f};
        gtk_snapshot_append_color(snapshot->gobj(), &colour, &changing);
    }

private:
    bool quarter_;
};

double percentile(std::vector<double> samples, int percent) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, samples.size() * static_cast<size_t>(percent) / 100)];
}

void print(const char *name, const std::vector<double> &samples) {
    std::printf("%-28s p50 %6.2f  p95 %6.2f  max %6.2f ms\n", name, percentile(samples, 50), percentile(samples, 95),
                samples.empty() ? 0 : *std::max_element(samples.begin(), samples.end()));
}

bool parse(int argc, char *argv[], Options &options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--frames" && hasValue) {
            options.frames = std::atoi(argv[++i]);
            if (options.frames < 1) return false;
        } else if (argument == "--size" && hasValue) {
            if (std::sscanf(argv[++i], "%dx%d", &options.width, &options.height) != 2) return false;
        } else if (argument == "--damage" && hasValue) {
            const std::string_view damage = argv[++i];
            if (damage != "full" && damage != "quarter") return false;
            options.quarter = damage == "quarter";
        } else if (argument == "--titlebar") {
            options.titlebar = true;
        } else if (argument == "--fixed-mmap-threshold") {
            options.fixedMmapThreshold = true;
        } else if (argument == "--frame-pool") {
            options.framePool = true;
        } else if (argument == "--sync") {
            options.sync = true;
        } else {
            return false;
        }
    }
    return true;
}

struct Run {
    Options options;
    Filler *filler = nullptr;
    GdkFrameClock *clock = nullptr;
    Display *display = nullptr;
    std::unique_ptr<quarn::X11FramePool> framePool;
    pid_t server = 0;
    // Frames before measuring: the window settles and the allocator warms up.
    int warmUp = 30;
    int counted = 0;
    gint64 updateEnd = 0, paintEnd = 0, lastPaintEnd = 0;
    double cpuStart = 0, serverStart = 0;
    std::vector<double> paint, afterPaint, interval;
    bool done = false;
};

}  // namespace

int main(int argc, char *argv[]) {
    Run run;
    if (!parse(argc, argv, run.options)) {
        std::fprintf(stderr,
                     "usage: %s [--frames N] [--size WxH] [--damage full|quarter] "
                     "[--titlebar] "
                     "[--fixed-mmap-threshold] [--frame-pool] [--sync]\n",
                     argv[0]);
        return 2;
    }
    if (run.options.fixedMmapThreshold) mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    setenv("GSK_RENDERER", "cairo", 0);
    gtk_init();
    Gtk::init_gtkmm_internals();

    auto *window = new Gtk::Window();
    Gtk::Box hiddenTitleBar;
    if (run.options.titlebar) {
        hiddenTitleBar.set_visible(false);
        window->set_titlebar(hiddenTitleBar);
    }
    window->set_default_size(run.options.width, run.options.height);
    run.filler = new Filler(run.options.quarter);
    window->set_child(*run.filler);

    run.filler->add_tick_callback([&run](const Glib::RefPtr<Gdk::FrameClock> &) {
        ++run.filler->frame;
        run.filler->queue_draw();
        return true;
    });
    window->signal_map().connect([&run, window] {
        run.clock = gtk_widget_get_frame_clock(GTK_WIDGET(window->gobj()));
        run.display = gdk_x11_display_get_xdisplay(gtk_widget_get_display(GTK_WIDGET(window->gobj())));
        run.server = serverPid(run.display);
        if (run.options.framePool)
            run.framePool = quarn::X11FramePool::keepFor(gtk_widget_get_display(GTK_WIDGET(window->gobj())));
        // Connected after the toolkit's own handlers: the ends of the update
        // (the tick callback) and of the paint (snapshot, render, copy to the
        // server).
        g_signal_connect_swapped(run.clock, "update",
                                 G_CALLBACK(+[](Run *r) { r->updateEnd = g_get_monotonic_time(); }), &run);
        g_signal_connect_swapped(run.clock, "paint", G_CALLBACK(+[](Run *r) { r->paintEnd = g_get_monotonic_time(); }),
                                 &run);
        g_signal_connect_swapped(run.clock, "after-paint", G_CALLBACK(+[](Run *r) {
                                     if (r->options.sync) XSync(r->display, False);
                                     const gint64 now = g_get_monotonic_time();
                                     if (r->warmUp > 0) {
                                         if (--r->warmUp == 0) {
                                             r->cpuStart = processMillis();
                                             r->serverStart = processMillis(r->server);
                                         }
                                     } else {
                                         r->paint.push_back(static_cast<double>(r->paintEnd - r->updateEnd) / 1e3);
                                         r->afterPaint.push_back(static_cast<double>(now - r->paintEnd) / 1e3);
                                         r->interval.push_back(static_cast<double>(now - r->lastPaintEnd) / 1e3);
                                         if (++r->counted == r->options.frames) r->done = true;
                                     }
                                     r->lastPaintEnd = now;
                                 }),
                                 &run);
    });
    window->present();
    while (!run.done) g_main_context_iteration(nullptr, TRUE);

    const double cpu = processMillis() - run.cpuStart;
    const double server = run.serverStart >= 0 ? processMillis(run.server) - run.serverStart : -1;
    std::printf("%d frames of %dx%d, %s damage%s%s%s\n", run.counted, run.filler->get_width(), run.filler->get_height(),
                run.options.quarter ? "quarter" : "full", run.options.titlebar ? ", title bar widget" : "",
                run.options.fixedMmapThreshold ? ", fixed mmap threshold" : "", run.options.sync ? ", synced" : "");
    if (run.options.framePool)
        std::printf("%s\n", run.framePool ? "frame pool kept" : "no frame pool: not X11 or no shared memory");
    print("paint", run.paint);
    print("after-paint", run.afterPaint);
    print("frame interval", run.interval);
    std::printf("%-28s %6.2f ms\n", "process CPU per frame", cpu / run.counted);
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0 || line.rfind("RssShmem:", 0) == 0) std::printf("%s\n", line.c_str());
    if (server >= 0) std::printf("%-28s %6.2f ms\n", "X server CPU per frame", server / run.counted);
    std::fflush(stdout);
    std::_Exit(0);
}
