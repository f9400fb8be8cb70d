#pragma once

#include "views/sheets/SheetView.hpp"

#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/textview.h>

#include <string>

namespace quarn {

class BrowserWindowState;

// The sheet that edits the application's custom user agent, with presets,
// and reloads the window's selected tab with it. A text that could never be
// sent (a line break or another control character inside) cannot be applied.
class UserAgentSheet : public SheetView {
public:
    explicit UserAgentSheet(BrowserWindowState& state);

    Gtk::Widget& initialFocus() override { return *field_; }

private:
    std::string text() const;
    void setText(const std::string& text);
    void refreshApply();
    void apply();

    BrowserWindowState& state_;
    Gtk::TextView* field_;
    Gtk::Label* note_;
    Gtk::MenuButton* presets_;
};

}  // namespace quarn
