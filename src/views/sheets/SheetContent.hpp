#pragma once

#include <gtkmm/widget.h>
#include <gtkmm/window.h>
#include <sigc++/connection.h>

#include <memory>

namespace quarn {

class AppEnvironment;
class BrowserWindowState;
class SheetView;

// Presents the sheet the window's state names: while `sheet` is not none, a
// window-modal window, transient for the browser window, holding the sheet
// made afresh for this opening. Escape cancels, Return is the default button
// (where the sheet has one), and a close request from the window manager is
// the system's dismissal. The sheet goes with the browser window.
class SheetContent {
public:
    // `anchor` is a widget of the browser window, for finding that window.
    SheetContent(BrowserWindowState& state, AppEnvironment& environment, Gtk::Widget& anchor);
    ~SheetContent();
    SheetContent(const SheetContent&) = delete;
    SheetContent& operator=(const SheetContent&) = delete;

    // The sheet window on screen and what it shows; null while there is none.
    Gtk::Window* window() const { return window_.get(); }
    SheetView* view() const { return view_; }

private:
    void refresh();
    void open();
    void close();

    BrowserWindowState& state_;
    AppEnvironment& environment_;
    Gtk::Widget& anchor_;
    std::unique_ptr<Gtk::Window> window_;
    SheetView* view_ = nullptr;
    sigc::connection sheetChanged_;
};

}  // namespace quarn
