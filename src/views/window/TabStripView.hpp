#pragma once

#include <gtkmm/box.h>

namespace quarn {

class AppEnvironment;
class BrowserWindowState;

// The horizontal row of tab chips under the toolbar.
class TabStripView : public Gtk::Box {
public:
    TabStripView(BrowserWindowState& state, AppEnvironment& environment);

private:
    BrowserWindowState& state_;
    AppEnvironment& environment_;
};

}  // namespace quarn
