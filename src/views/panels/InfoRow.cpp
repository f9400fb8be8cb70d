/*
 * Stacks a small caption over a selectable, wrapping value, and gives the row itself one
 * accessible name made of both texts.
 */
#include "views/panels/InfoRow.hpp"

#include "design/components/VeruText.hpp"

namespace quarn {

std::string InfoRow::shownValue(const std::string& value) { return value.empty() ? "—" : value; }

InfoRow::InfoRow(const std::string& label, const std::string& value)
    : Glib::ObjectBase("QuarnInfoRow"), Gtk::Box(Gtk::Orientation::VERTICAL, 1) {
    add_css_class("quarn-info-row");
    set_hexpand(true);
    set_halign(Gtk::Align::FILL);

    label_ = &VeruText::label(label, {.size = VeruText::captionSize}, VeruText::Style::secondary);
    value_ = &VeruText::label(shownValue(value), {.size = VeruText::calloutSize});
    value_->set_selectable(true);
    value_->set_wrap(true);
    // WORD_CHAR also breaks inside a word, so a long URL without spaces cannot force the row
    // wider.
    value_->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    value_->set_xalign(0);
    // Selectable labels take focus; the row's own name is read instead of each part.
    value_->set_can_focus(false);
    append(*label_);
    append(*value_);

    // An empty value under "Issued by" is announced as "Issued by, —". The -1 below ends the
    // variadic property list.
    const std::string spoken = label + ", " + shownValue(value);
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, spoken.c_str(), -1);
}

}  // namespace quarn
