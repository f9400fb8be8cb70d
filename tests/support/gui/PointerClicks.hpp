#pragma once

#include <gtk/gtk.h>

namespace quarn::test {

// Clicks the primary button in the middle of `widget` through the X server,
// as a user would, after raising its window; `clicks` 2 is a double click.
// False when the window is not on X11, the widget is not in it, or xdotool
// failed. Returns once the pointer events have reached this process (see pressKeys).
bool clickWidget(GtkWidget* widget, int clicks = 1);

}  // namespace quarn::test
