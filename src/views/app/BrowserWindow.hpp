#pragma once

#include "views/app/WindowMenuBar.hpp"

#include <gtkmm/applicationwindow.h>
#include <gtkmm/box.h>
#include <sigc++/connection.h>

namespace quarn {

// The GTK window of a browser window. It keeps client-side decorations but
// draws no title bar of its own: the root view's toolbar is the window's one
// title row (drag handle and window buttons). Above the content it shows the
// application's menu bar (unless the desktop shell shows it), whose menus are
// made when first opened. Unhandled keys, Escape included, reach the window's
// global shortcuts. Its controller owns it.
class BrowserWindow : public Gtk::ApplicationWindow {
public:
    static constexpr int kDefaultWidth = 1320;
    static constexpr int kDefaultHeight = 860;
    static constexpr int kMinimumWidth = 620;
    static constexpr int kMinimumHeight = 420;

    BrowserWindow();
    ~BrowserWindow() override;

    // The window's content, below the menu bar.
    void setContent(Gtk::Widget& content);
    void unsetContent();
    Gtk::Widget* content() const { return content_; }

    WindowMenuBar& menuBar() { return menuBar_; }

private:
    void followApplication();
    void followMenuBar();

    // Hidden: GTK keeps its client-side frame without drawing a title bar.
    Gtk::Box noTitleBar_;
    Gtk::Box layout_{Gtk::Orientation::VERTICAL};
    WindowMenuBar menuBar_;
    Gtk::Widget* content_ = nullptr;
    sigc::connection applicationMenuBar_;
    sigc::connection shellShowsMenuBar_;
};

}  // namespace quarn
