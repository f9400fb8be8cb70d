#include "support/gui/KeyPresses.hpp"

#include "support/gui/GuiTest.hpp"

#include <X11/Xlib.h>
#include <gdk/x11/gdkx.h>

#include <cstdlib>

namespace quarn::test {

namespace {

// Whether the X server shows the window now. A window just presented is mapped
// by the window manager a moment later, and focusing it before then fails.
bool viewable(GdkSurface* surface) {
    Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, gdk_x11_surface_get_xid(surface), &attributes)) return false;
    return attributes.map_state == IsViewable;
}

}  // namespace

bool pressKeys(GtkWindow* window, const std::string& keys) {
    auto* surface = gtk_native_get_surface(GTK_NATIVE(window));
    if (!surface || !GDK_IS_X11_SURFACE(surface)) return false;
    if (!waitForFrame(GTK_WIDGET(window)) || !runMainLoopUntil([&] { return viewable(surface); })) return false;
    auto xid = std::to_string(gdk_x11_surface_get_xid(surface));
    // With --window the keys go to this window only, even if another one took the focus.
    auto command = "xdotool windowfocus --sync " + xid + " key --window " + xid + " " + keys;
    if (std::system(command.c_str()) != 0) return false;
    // xdotool's requests were all handled when it closed its connection; a round
    // trip of ours brings what they sent here.
    gdk_display_sync(gtk_widget_get_display(GTK_WIDGET(window)));
    return true;
}

}  // namespace quarn::test
