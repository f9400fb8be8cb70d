#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/switch.h>
#include <gtkmm/togglebutton.h>

#include <functional>
#include <string>
#include <vector>

namespace quarn {

// The caption under or between the controls of a settings group: the text as
// given (already localised), callout size, secondary colour, wrapped onto as
// many lines as it needs and never ellipsised.
class Note : public Gtk::Label {
public:
    explicit Note(const std::string& text);
};

// One group of a settings form: a section header over a framed list of rows.
// Every control is named `name` (its accessibility identifier).
class SettingsGroup : public Gtk::Box {
public:
    explicit SettingsGroup(const std::string& header);

    // A row with the label at the leading edge and the control at the trailing one.
    void addLabelledRow(const std::string& label, Gtk::Widget& control);
    // Any widget as a whole row.
    Gtk::ListBoxRow& addRow(Gtk::Widget& content);
    // The same at `position` among the rows, for rows that come and go.
    Gtk::ListBoxRow& insertRow(Gtk::Widget& content, int position);
    void removeRow(Gtk::ListBoxRow& row);

    Gtk::Switch& addSwitch(const std::string& label, const std::string& name);
    // A pop-up choice; nothing is selected until a binding selects a choice.
    Gtk::DropDown& addDropDown(const std::string& label, const std::vector<std::string>& choices,
                               const std::string& name);
    // A row of linked toggle buttons, at most one active.
    std::vector<Gtk::ToggleButton*> addSegmented(const std::string& label, const std::vector<std::string>& choices,
                                                 const std::string& name);
    Gtk::Entry& addEntry(const std::string& label, const std::string& placeholder, const std::string& name);
    // A labelled read-only value.
    Gtk::Label& addValue(const std::string& label, const std::string& value, const std::string& name);
    Gtk::Button& addButton(const std::string& title, bool destructive, const std::string& name);
    // The orange warning: the warning triangle and the text.
    Gtk::Box& addWarning(const std::string& text);
    Note& addNote(const std::string& text);

private:
    Gtk::ListBox* list_;
};

// A grouped settings form: a vertically scrolling column of groups.
class SettingsForm : public Gtk::ScrolledWindow {
public:
    SettingsForm();
    SettingsGroup& addGroup(const std::string& header);
    // Any widget as the next item of the column (a box of groups that come and go).
    void addToColumn(Gtk::Widget& widget);

private:
    Gtk::Box* column_;
};

// Asks about a destructive step in a dialog over the widget's window: `title`,
// `message`, the destructive `action` and "Cancel". `done` hears true for the
// action, false for any other way the dialog ends.
void confirmDestructive(Gtk::Widget& from, const std::string& title, const std::string& message,
                        const std::string& action, std::function<void(bool confirmed)> done);

}  // namespace quarn
