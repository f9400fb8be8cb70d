#include "platform/gtk/X11FramePool.hpp"

#include <cairo-xlib.h>
#include <gdk/x11/gdkx.h>

#include <algorithm>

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

std::unique_ptr<X11FramePool> X11FramePool::keepFor(GdkDisplay* display) {
    if (!display || !GDK_IS_X11_DISPLAY(display)) return nullptr;
    Display* xdisplay = gdk_x11_display_get_xdisplay(display);
    const auto [width, height] = largestMonitor(display, xdisplay);
    // An image similar to a surface of the display comes from cairo's shared
    // memory, whose segment is sized for several images of this size. Its pages
    // stay untouched: the frames use the rest of the segment.
    const int screen = DefaultScreen(xdisplay);
    cairo_surface_t* root =
        cairo_xlib_surface_create(xdisplay, RootWindow(xdisplay, screen), DefaultVisual(xdisplay, screen), 1, 1);
    cairo_surface_t* image = cairo_surface_create_similar_image(root, CAIRO_FORMAT_ARGB32, width, height);
    cairo_surface_destroy(root);
    // Without shared memory cairo hands out a plain image: only memory, no gain.
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS || !cairo_surface_get_device(image)) {
        cairo_surface_destroy(image);
        return nullptr;
    }
    return std::unique_ptr<X11FramePool>(new X11FramePool(image, static_cast<long>(width) * height * 4));
}

X11FramePool::~X11FramePool() { cairo_surface_destroy(image_); }

}  // namespace quarn
