#pragma once

#include "design/Veru.hpp"

#include <gtkmm/box.h>

namespace quarn {

class AddressBar;
class AddressBarModel;
class AppEnvironment;
class BrowserWindowState;

// The row of controls at the top of the window's main column. The root view
// places it, sets its leading inset and density, and hides it in focus mode.
class ToolbarView : public Gtk::Box {
public:
    ToolbarView(BrowserWindowState& state, AppEnvironment& environment, AddressBarModel& address);

    void setLeadingInset(double inset);
    void setDensity(Veru::Density density);

    // The address bar inside the toolbar; the root view places the suggestion
    // list under it.
    AddressBar& addressBar() { return *addressBar_; }

private:
    BrowserWindowState& state_;
    AppEnvironment& environment_;
    AddressBar* addressBar_;
    Veru::Density density_ = Veru::Density::regular;
};

}  // namespace quarn
