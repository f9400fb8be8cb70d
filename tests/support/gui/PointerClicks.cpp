#include "support/gui/PointerClicks.hpp"

#include "support/gui/GuiTest.hpp"

#include <gdk/x11/gdkx.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

namespace quarn::test {

namespace {

struct WindowPoint {
    std::string xid;
    int x = 0;
    int y = 0;
};

// Where a point of the widget lies in its X window.
std::optional<WindowPoint> windowPoint(GtkWidget* widget, double x, double y) {
    // Where it is drawn: a widget shown a moment ago may not have its place yet.
    if (!waitForFrame(widget)) return std::nullopt;
    GtkNative* native = gtk_widget_get_native(widget);
    if (!native) return std::nullopt;
    GdkSurface* surface = gtk_native_get_surface(native);
    if (!surface || !GDK_IS_X11_SURFACE(surface)) return std::nullopt;
    graphene_point_t point = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
    graphene_point_t at;
    if (!gtk_widget_compute_point(widget, GTK_WIDGET(native), &point, &at)) return std::nullopt;
    // Widget coordinates of the native start inside its surface (shadows, borders).
    double offsetX = 0, offsetY = 0;
    gtk_native_get_surface_transform(native, &offsetX, &offsetY);
    return WindowPoint{std::to_string(gdk_x11_surface_get_xid(surface)), static_cast<int>(std::lround(at.x + offsetX)),
                       static_cast<int>(std::lround(at.y + offsetY))};
}

std::string moveCommand(const WindowPoint& p, bool sync = true) {
    return std::string(" mousemove ") + (sync ? "--sync " : "") + "--window " + p.xid + " " + std::to_string(p.x) +
           " " + std::to_string(p.y);
}

// Raises the window and brings the pointer to the point: a synchronous move
// waits for the pointer to move, so a pointer already on the spot is first
// moved a point aside.
std::string approach(const WindowPoint& p) {
    WindowPoint aside = p;
    aside.x += 1;
    aside.y += 1;
    return "xdotool windowraise " + p.xid + moveCommand(aside, false) + moveCommand(p);
}

std::string withModifiers(const std::string& command, const std::string& modifiers) {
    if (modifiers.empty()) return command;
    return " keydown " + modifiers + command + " keyup " + modifiers;
}

bool run(GtkWidget* widget, const std::string& command) {
    if (std::system(command.c_str()) != 0) return false;
    // xdotool's requests were all handled when it closed its connection; a round
    // trip of ours brings what they sent here.
    gdk_display_sync(gtk_widget_get_display(widget));
    return true;
}

}  // namespace

bool clickWidget(GtkWidget* widget, int clicks, int button) {
    if (!waitForFrame(widget)) return false;
    return clickAt(widget, gtk_widget_get_width(widget) / 2.0, gtk_widget_get_height(widget) / 2.0, clicks, "",
                   button);
}

bool clickAt(GtkWidget* widget, double x, double y, int clicks, const std::string& modifiers, int button) {
    auto p = windowPoint(widget, x, y);
    if (!p) return false;
    return run(widget, approach(*p) + withModifiers(" click --repeat " + std::to_string(clicks) + " --delay 60 " +
                                                        std::to_string(button),
                                                    modifiers));
}

bool dragBetween(GtkWidget* widget, double fromX, double fromY, double toX, double toY, int steps,
                 const std::string& modifiers) {
    auto from = windowPoint(widget, fromX, fromY);
    auto to = windowPoint(widget, toX, toY);
    if (!from || !to || steps < 1) return false;
    std::string moves = " mousedown 1";
    for (int i = 1; i <= steps; ++i) {
        WindowPoint p = *from;
        p.x = from->x + (to->x - from->x) * i / steps;
        p.y = from->y + (to->y - from->y) * i / steps;
        moves += moveCommand(p);
    }
    moves += " mouseup 1";
    return run(widget, approach(*from) + withModifiers(moves, modifiers));
}

bool pressAt(GtkWidget* widget, double x, double y) {
    auto p = windowPoint(widget, x, y);
    if (!p) return false;
    return run(widget, approach(*p) + " mousedown 1");
}

bool moveTo(GtkWidget* widget, double x, double y) {
    auto p = windowPoint(widget, x, y);
    if (!p) return false;
    // Raised, so that the point is not under another window.
    return run(widget, "xdotool windowraise " + p->xid + moveCommand(*p));
}

bool release(GtkWidget* widget) {
    return run(widget, "xdotool mouseup 1");
}

bool scrollAt(GtkWidget* widget, double x, double y, int notches, const std::string& modifiers) {
    auto p = windowPoint(widget, x, y);
    if (!p || notches == 0) return false;
    const std::string button = notches > 0 ? "5" : "4";
    return run(widget, approach(*p) + withModifiers(" click --repeat " + std::to_string(std::abs(notches)) +
                                                        " --delay 30 " + button,
                                                    modifiers));
}

}  // namespace quarn::test
