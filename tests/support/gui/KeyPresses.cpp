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
    return std::system(command.c_str()) == 0;
}

}  // namespace quarn::test
