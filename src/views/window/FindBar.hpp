#pragma once

#include <gtkmm/box.h>

namespace quarn {

class BrowserWindowState;

// The find-in-page card in the content area's top-trailing corner, bound to
// the window's find state. The root view shows it while find is visible.
class FindBar : public Gtk::Box {
public:
    explicit FindBar(BrowserWindowState& state);

private:
    BrowserWindowState& state_;
};

}  // namespace quarn
