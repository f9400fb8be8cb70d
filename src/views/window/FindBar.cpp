#include "views/window/FindBar.hpp"

namespace quarn {

FindBar::FindBar(BrowserWindowState& state) : Gtk::Box(Gtk::Orientation::HORIZONTAL), state_(state) {
    add_css_class("quarn-find-bar");
}

}  // namespace quarn
