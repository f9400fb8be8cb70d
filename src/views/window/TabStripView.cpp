#include "views/window/TabStripView.hpp"

namespace quarn {

TabStripView::TabStripView(BrowserWindowState& state, AppEnvironment& environment)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL), state_(state), environment_(environment) {
    add_css_class("quarn-tab-strip");
    set_size_request(-1, 36);
}

}  // namespace quarn
