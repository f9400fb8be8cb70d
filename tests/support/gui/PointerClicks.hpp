#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace quarn::test {

// Clicks the primary button in the middle of `widget` through the X server,
// as a user would, after raising its window; `clicks` 2 is a double click.
// False when the window is not on X11, the widget is not in it, or xdotool
// failed. Returns once the pointer events have reached this process (see pressKeys).
// `button` is the X button: 3 the secondary one, 4 to 7 wheel steps (up, down, left, right).
bool clickWidget(GtkWidget* widget, int clicks = 1, int button = 1);

// The pointer input below works like clickWidget, at a point in `widget`'s own
// coordinates (transforms included). `modifiers` are xdotool key names held
// during the input ("ctrl", "shift", "" for none).
bool clickAt(GtkWidget* widget, double x, double y, int clicks = 1, const std::string& modifiers = "",
             int button = 1);
// Presses the primary button at `from`, moves through `steps` even steps to
// `to` and releases it there.
bool dragBetween(GtkWidget* widget, double fromX, double fromY, double toX, double toY, int steps = 6,
                 const std::string& modifiers = "");
// The steps of a drag that the test paces itself, waiting between them for
// what each step starts (drag and drop between windows): press the primary
// button at a point, move the held pointer to a point of any widget, release.
bool pressAt(GtkWidget* widget, double x, double y);
bool moveTo(GtkWidget* widget, double x, double y);
bool release(GtkWidget* widget);
// Wheel notches with the pointer at the point: positive `notches` turn the
// wheel down (button 5), negative ones up (button 4).
bool scrollAt(GtkWidget* widget, double x, double y, int notches, const std::string& modifiers = "");

}  // namespace quarn::test
