#pragma once

#include "views/sheets/SheetView.hpp"

#include <gtkmm/checkbutton.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/label.h>

namespace quarn {

class BrowserWindowState;

// The sheet that removes the profile's history of a time range and, when
// asked, its website data of the same range. Opens on the last hour, site
// data off; nothing is remembered between openings.
class ClearHistorySheet : public SheetView {
public:
    explicit ClearHistorySheet(BrowserWindowState& state);

    Gtk::Widget& initialFocus() override { return *range_; }
    // Clear is destructive: Return does not clear.
    bool returnActivatesDefault() const override { return false; }

private:
    void refreshExplanation();

    BrowserWindowState& state_;
    Gtk::DropDown* range_;
    Gtk::CheckButton* alsoSiteData_;
    Gtk::Label* explanation_;
};

}  // namespace quarn
