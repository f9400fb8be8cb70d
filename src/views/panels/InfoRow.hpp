#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <string>

namespace quarn {

// A caption over a value, the row of the page-information and developer
// panels. The caption is shown as given (callers localise it); an empty value
// shows "—". The value is selectable and wraps onto as many lines as it needs.
// For assistive technologies the row is one element carrying both texts.
class InfoRow : public Gtk::Box {
public:
    InfoRow(const std::string& label, const std::string& value);

    std::string labelText() const { return label_->get_text(); }
    std::string valueText() const { return value_->get_text(); }

    // What an empty value shows.
    static std::string shownValue(const std::string& value);

private:
    Gtk::Label* label_;
    Gtk::Label* value_;
};

}  // namespace quarn
