#include "platform/gtk/X11FramePool.hpp"

#include <cairo-xlib.h>
#include <gdk/x11/gdkx.h>
#include <malloc.h>

#include <algorithm>
#include <tuple>

namespace quarn {

namespace {

// The largest monitor in device pixels; the X screen when no monitor is known.
std::pair<int, int> largestMonitor(GdkDisplay* display, Display* xdisplay) {
    int width = 0, height = 0;
    GListModel* monitors = gdk_display_get_monitors(display);
    for (guint i = 0; i < g_list_model_get_n_items(monitors); ++i) {
        auto* monitor = static_cast<GdkMonitor*>(g_list_model_get_item(monitors, i));
        GdkRectangle area{};
        gdk_monitor_get_geometry(monitor, &area);
        const int scale = gdk_monitor_get_scale_factor(monitor);
        if (static_cast<long>(area.width) * area.height * scale * scale > static_cast<long>(width) * height) {
            width = area.width * scale;
            height = area.height * scale;
        }
        g_object_unref(monitor);
    }
    if (width <= 0 || height <= 0) {
        width = DisplayWidth(xdisplay, DefaultScreen(xdisplay));
        height = DisplayHeight(xdisplay, DefaultScreen(xdisplay));
    }
    return {std::max(width, 1), std::max(height, 1)};
}

}  // namespace

struct X11FramePool::State {
    GdkDisplay* gdkDisplay = nullptr;
    Display* display = nullptr;
    int width = 0, height = 0;
    std::chrono::milliseconds quiet{};
    cairo_surface_t* image = nullptr;
    gint64 lastFrameMicroseconds = 0;
    guint releaseCheck = 0;
    // Shared memory went away: frames are drawn as without the pool.
    bool unavailable = false;

    ~State() {
        if (releaseCheck) g_source_remove(releaseCheck);
        if (image) cairo_surface_destroy(image);
    }

    // An image similar to a surface of the display comes from cairo's shared
    // memory, whose segment is sized for several images of this size. Its
    // pages stay untouched: the frames use the rest of the segment. False
    // without shared memory, where cairo hands out a plain image: only
    // memory, no gain.
    bool keep() {
        image = similarImage(width, height);
        if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS || !cairo_surface_get_device(image)) {
            cairo_surface_destroy(image);
            image = nullptr;
            unavailable = true;
        }
        return image;
    }

    // Segments go once every image in them is gone and the server is done with
    // them, but cairo only looks when an image is made or let go: frames let
    // go while the server still read them keep their segment until the next
    // image. So once the server caught up, a small image is made and, once the
    // server caught up with it too, let go.
    //
    // The heap goes with it: frames make and free large buffers (pictures,
    // temporaries of the renderer), which glibc keeps on the heap for the next
    // frames rather than mapping fresh pages and faulting each one in every
    // frame; once the windows are quiet, its free pages go back to the system.
    void release() {
        cairo_surface_destroy(image);
        image = nullptr;
        gdk_display_sync(gdkDisplay);
        cairo_surface_t* small = similarImage(64, 64);
        gdk_display_sync(gdkDisplay);
        cairo_surface_destroy(small);
        malloc_trim(0);
    }

    cairo_surface_t* similarImage(int imageWidth, int imageHeight) const {
        const int screen = DefaultScreen(display);
        cairo_surface_t* root =
            cairo_xlib_surface_create(display, RootWindow(display, screen), DefaultVisual(display, screen), 1, 1);
        cairo_surface_t* similar = cairo_surface_create_similar_image(root, CAIRO_FORMAT_ARGB32, imageWidth, imageHeight);
        cairo_surface_destroy(root);
        return similar;
    }
};

std::unique_ptr<X11FramePool> X11FramePool::keepFor(GdkDisplay* display, std::chrono::milliseconds quiet) {
    if (!display || !GDK_IS_X11_DISPLAY(display)) return nullptr;
    auto state = std::make_shared<State>();
    state->gdkDisplay = display;
    state->display = gdk_x11_display_get_xdisplay(display);
    std::tie(state->width, state->height) = largestMonitor(display, state->display);
    state->quiet = quiet;
    if (!state->keep()) return nullptr;
    state->lastFrameMicroseconds = g_get_monotonic_time();
    const long frameBytes = static_cast<long>(state->width) * state->height * 4;
    return std::unique_ptr<X11FramePool>(new X11FramePool(std::move(state), frameBytes));
}

X11FramePool::~X11FramePool() = default;

bool X11FramePool::isKept() const { return state_->image; }

namespace {

using WeakState = std::weak_ptr<X11FramePool::State>;

// Signal handlers and the timer hold the state weakly, each in a box of its own.
gpointer weakBox(const std::shared_ptr<X11FramePool::State>& state) { return new WeakState(state); }
void freeWeakBox(gpointer box) { delete static_cast<WeakState*>(box); }
void freeWeakBoxOfClosure(gpointer box, GClosure*) { freeWeakBox(box); }
std::shared_ptr<X11FramePool::State> stateIn(gpointer box) { return static_cast<WeakState*>(box)->lock(); }

// Lets the image go once no watched window drew for the quiet spell.
gboolean checkQuiet(gpointer box) {
    auto state = stateIn(box);
    if (!state) return G_SOURCE_REMOVE;
    const gint64 quietMicroseconds = std::chrono::microseconds(state->quiet).count();
    if (g_get_monotonic_time() - state->lastFrameMicroseconds < quietMicroseconds) return G_SOURCE_CONTINUE;
    state->release();
    state->releaseCheck = 0;
    return G_SOURCE_REMOVE;
}

void startQuietCheck(const std::shared_ptr<X11FramePool::State>& state) {
    if (state->releaseCheck || !state->image) return;
    const auto interval = std::max<guint>(1, static_cast<guint>(state->quiet.count() / 4));
    state->releaseCheck = g_timeout_add_full(G_PRIORITY_LOW, interval, checkQuiet, weakBox(state), freeWeakBox);
}

// Before a frame is painted: the image is kept again if it was let go, so the
// frame is drawn in its segment.
void beforePaint(GdkFrameClock*, gpointer box) {
    auto state = stateIn(box);
    if (!state) return;
    state->lastFrameMicroseconds = g_get_monotonic_time();
    if (!state->image && (state->unavailable || !state->keep())) return;
    startQuietCheck(state);
}

void watchClockOf(GtkWidget* window, gpointer box) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    auto state = stateIn(box);
    if (!surface || !state) return;
    g_signal_connect_data(gdk_surface_get_frame_clock(surface), "before-paint", G_CALLBACK(beforePaint),
                          weakBox(state), freeWeakBoxOfClosure, GConnectFlags(0));
}

}  // namespace

void X11FramePool::watch(GtkWindow* window) {
    // A window's surface, and with it its frame clock, is made on realize and
    // goes on unrealize, so the clock is watched again at each realize.
    g_signal_connect_data(window, "realize", G_CALLBACK(watchClockOf), weakBox(state_),
                          freeWeakBoxOfClosure, GConnectFlags(0));
    if (gtk_widget_get_realized(GTK_WIDGET(window))) {
        WeakState weak = state_;
        watchClockOf(GTK_WIDGET(window), &weak);
    }
    startQuietCheck(state_);
}

}  // namespace quarn
