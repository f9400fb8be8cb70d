#include "views/window/CommandPaletteView.hpp"

namespace quarn {

CommandPaletteView::CommandPaletteView(BrowserWindowState& state, AppEnvironment& environment)
    : Gtk::Box(Gtk::Orientation::VERTICAL), state_(state), environment_(environment) {
    add_css_class("quarn-command-palette");
}

}  // namespace quarn
