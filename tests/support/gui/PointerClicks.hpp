#pragma once

#include <gtk/gtk.h>

namespace quarn::test {

// Clicks the primary button in the middle of `widget` through the X server,
// as a user would, after raising its window; `clicks` 2 is a double click.
// False when the window is not on X11, the widget is not in it, or xdotool
// failed. Returns once the pointer events have reached this process (see pressKeys).
// `button` is the X button: 3 the secondary one, 4 to 7 wheel steps (up, down, left, right).
bool clickWidget(GtkWidget* widget, int clicks = 1, int button = 1);

}  // namespace quarn::test
