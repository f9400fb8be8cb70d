#pragma once

#include <gtkmm/applicationwindow.h>
#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/headerbar.h>

namespace quarn {

// The GTK window of a browser window: a client-side title bar that the
// toolbar fills, and the content area below it. Escape that no view takes is
// swallowed. Its controller owns it.
class BrowserWindow : public Gtk::ApplicationWindow {
public:
    static constexpr int kDefaultWidth = 1320;
    static constexpr int kDefaultHeight = 860;
    static constexpr int kMinimumWidth = 620;
    static constexpr int kMinimumHeight = 420;

    BrowserWindow();

    Gtk::HeaderBar& titleBar() { return titleBar_; }
    // The plain address field shown until the toolbar exists.
    Gtk::Entry& addressField() { return address_; }

    // Shows `widget` (or nothing) as the content; a widget shown before is
    // taken out, not destroyed.
    void showContent(GtkWidget* widget);
    GtkWidget* content() const;

private:
    Gtk::HeaderBar titleBar_;
    Gtk::Entry address_;
    Gtk::Box content_;
};

}  // namespace quarn
