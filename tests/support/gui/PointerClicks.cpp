#include "support/gui/PointerClicks.hpp"

#include "support/gui/GuiTest.hpp"

#include <gdk/x11/gdkx.h>

#include <cstdlib>
#include <string>

namespace quarn::test {

bool clickWidget(GtkWidget* widget, int clicks, int button) {
    // Where it is drawn: a widget shown a moment ago may not have its place yet.
    if (!waitForFrame(widget)) return false;
    GtkNative* native = gtk_widget_get_native(widget);
    if (!native) return false;
    GdkSurface* surface = gtk_native_get_surface(native);
    if (!surface || !GDK_IS_X11_SURFACE(surface)) return false;
    graphene_point_t middle = GRAPHENE_POINT_INIT(gtk_widget_get_width(widget) / 2.0f,
                                                  gtk_widget_get_height(widget) / 2.0f);
    graphene_point_t at;
    if (!gtk_widget_compute_point(widget, GTK_WIDGET(native), &middle, &at)) return false;
    // Widget coordinates of the native start inside its surface (shadows, borders).
    double offsetX = 0, offsetY = 0;
    gtk_native_get_surface_transform(native, &offsetX, &offsetY);
    const auto xid = std::to_string(gdk_x11_surface_get_xid(surface));
    const int x = static_cast<int>(at.x + offsetX), y = static_cast<int>(at.y + offsetY);
    // A synchronous move waits for the pointer to move: a pointer already on the
    // spot (the same button clicked again) is first moved a point aside.
    const auto command = "xdotool windowraise " + xid + " mousemove --window " + xid + " " + std::to_string(x + 1) +
                         " " + std::to_string(y + 1) + " mousemove --sync --window " + xid + " " + std::to_string(x) +
                         " " + std::to_string(y) + " click --repeat " + std::to_string(clicks) + " --delay 60 " + std::to_string(button);
    if (std::system(command.c_str()) != 0) return false;
    gdk_display_sync(gtk_widget_get_display(widget));
    return true;
}

}  // namespace quarn::test
