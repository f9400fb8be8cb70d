#include "views/window/ToolbarView.hpp"

#include "views/window/AddressBar.hpp"

namespace quarn {

ToolbarView::ToolbarView(BrowserWindowState& state, AppEnvironment& environment, AddressBarModel& address)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL), state_(state), environment_(environment) {
    add_css_class("quarn-toolbar");
    set_size_request(-1, 46);
    addressBar_ = Gtk::make_managed<AddressBar>(state, environment, address);
    addressBar_->set_hexpand(true);
    addressBar_->set_valign(Gtk::Align::CENTER);
    append(*addressBar_);
    setLeadingInset(84);
}

void ToolbarView::setLeadingInset(double inset) { set_margin_start(static_cast<int>(inset)); }

void ToolbarView::setDensity(Veru::Density density) { density_ = density; }

}  // namespace quarn
