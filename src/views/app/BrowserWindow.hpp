#pragma once

#include <gtkmm/applicationwindow.h>
#include <gtkmm/headerbar.h>

namespace quarn {

// The GTK window of a browser window: a client-side title bar and the root
// view below it. Escape that no view takes is
// swallowed. Its controller owns it.
class BrowserWindow : public Gtk::ApplicationWindow {
public:
    static constexpr int kDefaultWidth = 1320;
    static constexpr int kDefaultHeight = 860;
    static constexpr int kMinimumWidth = 620;
    static constexpr int kMinimumHeight = 420;

    BrowserWindow();

    Gtk::HeaderBar& titleBar() { return titleBar_; }

private:
    Gtk::HeaderBar titleBar_;
};

}  // namespace quarn
