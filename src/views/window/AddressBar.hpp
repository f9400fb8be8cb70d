#pragma once

#include <gtkmm/box.h>
#include <gtkmm/entry.h>

namespace quarn {

class AddressBarModel;
class AppEnvironment;
class BrowserWindowState;

// The window's address field: shows the selected tab's address and opens
// what the user types.
class AddressBar : public Gtk::Box {
public:
    AddressBar(BrowserWindowState& state, AppEnvironment& environment, AddressBarModel& model);

    // The editable field; the suggestion list is placed under it.
    Gtk::Entry& field() { return field_; }

private:
    void followSelectedTab();
    void refreshText();

    BrowserWindowState& state_;
    AppEnvironment& environment_;
    AddressBarModel& model_;
    Gtk::Entry field_;
    sigc::connection tabConnection_;
};

}  // namespace quarn
