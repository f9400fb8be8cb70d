#pragma once

#include <gtkmm/box.h>

namespace quarn {

class AppEnvironment;
class BrowserWindowState;

// The command palette over the window; the root view shows it while the
// window's palette is visible.
class CommandPaletteView : public Gtk::Box {
public:
    CommandPaletteView(BrowserWindowState& state, AppEnvironment& environment);

private:
    BrowserWindowState& state_;
    AppEnvironment& environment_;
};

}  // namespace quarn
