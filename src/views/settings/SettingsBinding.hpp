#pragma once

#include "app/AppSettings.hpp"

#include <gtkmm/dropdown.h>
#include <gtkmm/entry.h>
#include <gtkmm/switch.h>
#include <gtkmm/togglebutton.h>
#include <sigc++/connection.h>

#include <functional>
#include <string>
#include <vector>

namespace quarn {

class AppEnvironment;

// Ties a section's controls to fields of the environment's settings. A user
// change writes a copy of the current record with that one field changed;
// every settings change, whoever made it, is shown by the controls whose own
// value differs. A focused entry is left alone while the user types in it.
// Lives as long as the section's controls.
class SettingsBinding {
public:
    template <class T>
    using Field = std::function<T&(AppSettings&)>;

    explicit SettingsBinding(AppEnvironment& environment);
    ~SettingsBinding();
    SettingsBinding(const SettingsBinding&) = delete;
    SettingsBinding& operator=(const SettingsBinding&) = delete;

    AppEnvironment& environment() { return environment_; }

    // Copies the current settings, applies `change` and hands the copy to the environment.
    void write(const std::function<void(AppSettings&)>& change);
    // Runs now and after every settings change.
    void follow(std::function<void(const AppSettings&)> refresh);

    void bindSwitch(Gtk::Switch& control, Field<bool> field);
    void bindEntry(Gtk::Entry& control, Field<std::string> field);
    // The drop-down's choices stand for `values`, in order; a stored value that
    // is none of them shows no choice.
    template <class T>
    void bindDropDown(Gtk::DropDown& control, std::vector<T> values, Field<T> field);
    // Linked toggles, one per value; at most one is active.
    template <class T>
    void bindToggles(const std::vector<Gtk::ToggleButton*>& buttons, std::vector<T> values, Field<T> field);

private:
    void refreshAll(const AppSettings& settings);

    AppEnvironment& environment_;
    std::vector<std::function<void(const AppSettings&)>> followers_;
    sigc::connection changes_;
    // Set while controls are being brought to the stored values, so that
    // their change signals write nothing back.
    bool refreshing_ = false;
};

template <class T>
void SettingsBinding::bindDropDown(Gtk::DropDown& control, std::vector<T> values, Field<T> field) {
    control.property_selected().signal_changed().connect([this, &control, values, field] {
        if (refreshing_) return;
        const auto index = control.get_selected();
        if (index >= values.size()) return;
        write([&](AppSettings& settings) { field(settings) = values[index]; });
    });
    follow([this, &control, values, field](const AppSettings& settings) {
        auto copy = settings;
        guint wanted = GTK_INVALID_LIST_POSITION;
        for (size_t i = 0; i < values.size(); ++i)
            if (values[i] == field(copy)) wanted = static_cast<guint>(i);
        if (control.get_selected() != wanted) control.set_selected(wanted);
    });
}

template <class T>
void SettingsBinding::bindToggles(const std::vector<Gtk::ToggleButton*>& buttons, std::vector<T> values,
                                  Field<T> field) {
    for (size_t i = 0; i < buttons.size() && i < values.size(); ++i) {
        buttons[i]->signal_toggled().connect([this, button = buttons[i], value = values[i], field] {
            if (refreshing_ || !button->get_active()) return;
            write([&](AppSettings& settings) { field(settings) = value; });
        });
    }
    follow([buttons, values, field](const AppSettings& settings) {
        auto copy = settings;
        for (size_t i = 0; i < buttons.size() && i < values.size(); ++i) {
            const bool active = values[i] == field(copy);
            if (buttons[i]->get_active() != active) buttons[i]->set_active(active);
        }
    });
}

}  // namespace quarn
