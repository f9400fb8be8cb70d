#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <functional>

namespace Gtk {
class Button;
class Widget;
}

namespace quarn::test {

// Spins the GLib main loop until pred() is true or the timeout passes. Returns pred().
bool runMainLoopUntil(const std::function<bool()>& pred,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20));

// Spins the main loop until the window of `widget` has drawn a frame that began
// after this call: every size, style and state change made before it has then
// been laid out and painted. False when the widget is not shown or on a time-out.
bool waitForFrame(GtkWidget* widget, std::chrono::milliseconds timeout = std::chrono::seconds(20));
bool waitForFrame(Gtk::Widget& widget, std::chrono::milliseconds timeout = std::chrono::seconds(20));

// Activates the button as the keyboard does and waits for its click: a
// keyboard activation shows the button pressed for a moment before it clicks.
bool pressButton(Gtk::Button& button);

// Spins the main loop until everything already due on it has run: idle
// callbacks posted before, events and replies that have arrived, timers that
// have expired. For checking that something did NOT happen in reply to a step.
bool runPendingWork(std::chrono::milliseconds timeout = std::chrono::seconds(20));

}  // namespace quarn::test
