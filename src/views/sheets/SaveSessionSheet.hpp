#pragma once

#include "views/sheets/SheetView.hpp"

#include <gtkmm/entry.h>
#include <gtkmm/label.h>

namespace quarn {

class AppEnvironment;
class BrowserWindowState;

// The sheet that stores every ordinary window of the application as a named
// session, under a proposed name with the date and time of opening.
class SaveSessionSheet : public SheetView {
public:
    SaveSessionSheet(BrowserWindowState& state, AppEnvironment& environment);

    Gtk::Widget& initialFocus() override { return *name_; }

private:
    void refreshCounts();
    void save();

    BrowserWindowState& state_;
    AppEnvironment& environment_;
    Gtk::Label* counts_;
    Gtk::Entry* name_;
};

}  // namespace quarn
