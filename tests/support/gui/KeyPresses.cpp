#include "support/gui/KeyPresses.hpp"

#include <gdk/x11/gdkx.h>

#include <cstdlib>

namespace quarn::test {

bool pressKeys(GtkWindow* window, const std::string& keys) {
    auto* surface = gtk_native_get_surface(GTK_NATIVE(window));
    if (!surface || !GDK_IS_X11_SURFACE(surface)) return false;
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
