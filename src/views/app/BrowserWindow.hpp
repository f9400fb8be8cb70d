#pragma once

#include <gtkmm/applicationwindow.h>
#include <gtkmm/box.h>

namespace quarn {

// The GTK window of a browser window. It keeps client-side decorations but
// draws no title bar of its own: the root view's toolbar is the window's one
// title row (drag handle and window buttons). Unhandled keys, Escape
// included, reach the window's global shortcuts. Its controller owns it.
class BrowserWindow : public Gtk::ApplicationWindow {
public:
    static constexpr int kDefaultWidth = 1320;
    static constexpr int kDefaultHeight = 860;
    static constexpr int kMinimumWidth = 620;
    static constexpr int kMinimumHeight = 420;

    BrowserWindow();

private:
    // Hidden: GTK keeps its client-side frame without drawing a title bar.
    Gtk::Box noTitleBar_;
};

}  // namespace quarn
