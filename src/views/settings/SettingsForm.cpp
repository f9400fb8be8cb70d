/*
 * Supplies the building blocks of a settings page: a scrolling form holds a column of groups, and
 * each group is an optional header over a boxed list of rows. The add functions for controls
 * create a managed widget, place it in a row and return it unbound, so the caller connects it to a
 * setting. Rows all pass through insertRow(), which sets their margins. A separate helper asks the
 * user to confirm a destructive action.
 */
#include "views/settings/SettingsForm.hpp"

#include "base/I18n.hpp"
#include "design/Veru.hpp"
#include "design/components/VeruSectionHeader.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruText.hpp"
#include "platform/gtk/GtkWindowHandle.hpp"

#include <gtkmm/stringlist.h>
#include <gtkmm/window.h>

namespace quarn {

namespace {

Gtk::Label& rowLabel(const std::string& text) {
    auto& label = *Gtk::make_managed<Gtk::Label>(text);
    label.set_xalign(0);
    // Taking the spare width pushes the control that follows to the row's far end.
    label.set_hexpand(true);
    label.set_wrap(true);
    return label;
}

void setAccessibleLabel(Gtk::Widget& widget, const std::string& label) {
    // The visible label is a separate widget, so the control is given the same text as its
    // accessible name. The -1 ends the variable argument list.
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
}

}  // namespace

Note::Note(const std::string& text) {
    set_text(text);
    VeruText::setFont(*this, {.size = VeruText::calloutSize});
    VeruText::setStyle(*this, VeruText::Style::secondary);
    set_xalign(0);
    set_wrap(true);
    // Lets a word longer than the line break inside itself, so it cannot force the note wider.
    set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    set_ellipsize(Pango::EllipsizeMode::NONE);
    // Any width is fine: the label then takes the height its lines need.
    set_width_chars(1);
    // Keeps the natural width small too, so a long note does not widen the page; set_hexpand()
    // below then gives it the width of the row.
    set_max_width_chars(1);
    set_hexpand(true);
    add_css_class("settings-note");
}

SettingsGroup::SettingsGroup(const std::string& header) : Gtk::Box(Gtk::Orientation::VERTICAL, 6) {
    // An empty header adds no widget, so the list starts at the top of the group.
    if (!header.empty()) append(*Gtk::make_managed<VeruSectionHeader>(header));
    list_ = Gtk::make_managed<Gtk::ListBox>();
    list_->set_selection_mode(Gtk::SelectionMode::NONE);
    list_->add_css_class("boxed-list");
    list_->add_css_class("frame");
    append(*list_);
}

// Position -1 appends, so rows added this way appear in call order.
Gtk::ListBoxRow& SettingsGroup::addRow(Gtk::Widget& content) { return insertRow(content, -1); }

Gtk::ListBoxRow& SettingsGroup::insertRow(Gtk::Widget& content, int position) {
    // Sets all four sides, so it has to come before the start and end margins: 8 remains above and
    // below, 12 at the sides.
    content.set_margin(8);
    content.set_margin_start(12);
    content.set_margin_end(12);
    auto& row = *Gtk::make_managed<Gtk::ListBoxRow>();
    // The row itself does not react to clicks; only the controls inside it do.
    row.set_activatable(false);
    row.set_child(content);
    list_->insert(row, position);
    return row;
}

// Takes the row that insertRow() or addRow() returned, not its content. The list held the managed
// row, so the reference must not be used afterwards.
void SettingsGroup::removeRow(Gtk::ListBoxRow& row) { list_->remove(row); }

void SettingsGroup::addLabelledRow(const std::string& label, Gtk::Widget& control) {
    auto& box = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    box.append(rowLabel(label));
    control.set_valign(Gtk::Align::CENTER);
    // Replaces any horizontal alignment the control had, so a caller that wants another must set
    // it after this call.
    control.set_halign(Gtk::Align::END);
    box.append(control);
    addRow(box);
}

Gtk::Switch& SettingsGroup::addSwitch(const std::string& label, const std::string& name) {
    auto& control = *Gtk::make_managed<Gtk::Switch>();
    control.set_name(name);
    setAccessibleLabel(control, label);
    addLabelledRow(label, control);
    return control;
}

Gtk::DropDown& SettingsGroup::addDropDown(const std::string& label, const std::vector<std::string>& choices,
                                          const std::string& name) {
    std::vector<Glib::ustring> texts(choices.begin(), choices.end());
    auto& control = *Gtk::make_managed<Gtk::DropDown>(Gtk::StringList::create(texts));
    // A drop-down with choices would otherwise start on the first one, showing a value nobody
    // stored. It stays blank until the caller selects something.
    control.set_selected(GTK_INVALID_LIST_POSITION);
    control.set_name(name);
    setAccessibleLabel(control, label);
    addLabelledRow(label, control);
    return control;
}

// The buttons come back in the order of the choices, so a caller can match them to values by
// index. None is active at first.
std::vector<Gtk::ToggleButton*> SettingsGroup::addSegmented(const std::string& label,
                                                            const std::vector<std::string>& choices,
                                                            const std::string& name) {
    auto& box = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    box.add_css_class("linked");
    box.set_name(name);
    std::vector<Gtk::ToggleButton*> buttons;
    for (const auto& choice : choices) {
        auto* button = Gtk::make_managed<Gtk::ToggleButton>(choice);
        // Joining the first button's group makes the toggles exclusive: activating one releases
        // the one that was active.
        if (!buttons.empty()) button->set_group(*buttons.front());
        box.append(*button);
        buttons.push_back(button);
    }
    addLabelledRow(label, box);
    return buttons;
}

Gtk::Entry& SettingsGroup::addEntry(const std::string& label, const std::string& placeholder,
                                    const std::string& name) {
    auto& control = *Gtk::make_managed<Gtk::Entry>();
    control.set_placeholder_text(placeholder);
    control.set_name(name);
    control.set_hexpand(true);
    control.set_width_chars(24);
    setAccessibleLabel(control, label);
    addLabelledRow(label, control);
    // Has to follow addLabelledRow(), which aligns controls to the end; filling lets the entry use
    // the width it is given.
    control.set_halign(Gtk::Align::FILL);
    return control;
}

Gtk::Label& SettingsGroup::addValue(const std::string& label, const std::string& value, const std::string& name) {
    auto& control = *Gtk::make_managed<Gtk::Label>(value);
    control.set_name(name);
    // Lets the user select and copy the value, though it cannot be edited.
    control.set_selectable(true);
    VeruText::setStyle(control, VeruText::Style::secondary);
    addLabelledRow(label, control);
    return control;
}

Gtk::Button& SettingsGroup::addButton(const std::string& title, bool destructive, const std::string& name) {
    auto& button = *Gtk::make_managed<Gtk::Button>(title);
    button.set_name(name);
    button.set_halign(Gtk::Align::START);
    if (destructive) button.add_css_class("destructive-action");
    addRow(button);
    return button;
}

// Returns the box inside the row, not the row, so hiding the box leaves the row itself in the
// list.
Gtk::Box& SettingsGroup::addWarning(const std::string& text) {
    auto& box = *Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    auto& symbol = *Gtk::make_managed<VeruSymbolView>("exclamationmark.triangle", 13);
    symbol.setColor(Veru::orange);
    symbol.set_valign(Gtk::Align::START);
    box.append(symbol);
    auto& label = rowLabel(text);
    VeruText::setFixedColor(label, 1, 0.584, 0);
    box.append(label);
    box.add_css_class("settings-warning-row");
    addRow(box);
    return box;
}

Note& SettingsGroup::addNote(const std::string& text) {
    auto& note = *Gtk::make_managed<Note>(text);
    addRow(note);
    return note;
}

SettingsForm::SettingsForm() {
    // Never scrolling sideways holds the content to the form's width, which is what makes long
    // labels and notes wrap; only the height scrolls.
    set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    set_hexpand(true);
    set_vexpand(true);
    column_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 20);
    column_->set_margin(20);
    set_child(*column_);
}

SettingsGroup& SettingsForm::addGroup(const std::string& header) {
    auto& group = *Gtk::make_managed<SettingsGroup>(header);
    column_->append(group);
    return group;
}

// Shares the column with addGroup(), so groups and other widgets stack in the order of the calls,
// 20 apart.
void SettingsForm::addToColumn(Gtk::Widget& widget) {
    column_->append(widget);
}

void confirmDestructive(Gtk::Widget& from, const std::string& title, const std::string& message,
                        const std::string& action, std::function<void(bool confirmed)> done) {
    auto* window = dynamic_cast<Gtk::Window*>(from.get_root());
    // A widget outside any window has no root to ask from. That counts as a refusal, and done is
    // called before this function returns; otherwise the answer arrives through the completion
    // below.
    if (!window) return done(false);
    // The handle only lives for the question: its completion outlives it.
    auto handle = std::make_shared<GtkWindowHandle>(*window);
    handle->confirm({.message = title,
                     .informativeText = message,
                     .confirmTitle = action,
                     .cancelTitle = tr("Cancel"),
                     .destructive = true},
                    [handle, done = std::move(done)](bool confirmed) mutable { done(confirmed); });
}

}  // namespace quarn
