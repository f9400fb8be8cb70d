#pragma once

#include <gtk/gtk.h>

#include <string>

namespace quarn::test {

// Presses keys (xdotool names: "ctrl+t", "F5", "a") in the window through the
// X server, as a user would, after giving the window the input focus. Returns
// once the key events have reached this process: the next turns of the main
// loop deliver them (runPendingWork). False when the window is not on X11 or
// xdotool failed.
bool pressKeys(GtkWindow* window, const std::string& keys);

}  // namespace quarn::test
