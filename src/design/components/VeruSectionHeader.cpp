/*
 * A label that fixes its font, style and alignment at construction and upper-cases text given
 * through setText.
 */
#include "design/components/VeruSectionHeader.hpp"

#include "base/Text.hpp"
#include "design/components/VeruText.hpp"

namespace quarn {

VeruSectionHeader::VeruSectionHeader(const std::string& text) : Glib::ObjectBase("QuarnVeruSectionHeader") {
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_HEADING, nullptr);
    VeruText::setFont(*this, {.size = 10.5, .weight = VeruText::semibold, .letterSpacing = 0.6});
    VeruText::setStyle(*this, VeruText::Style::secondary);
    set_xalign(0);
    set_halign(Gtk::Align::FILL);
    set_hexpand(true);
    setText(text);
}

// The capitals are stored in the label itself, so reading its text back gives them, not the
// caller's spelling.
void VeruSectionHeader::setText(const std::string& text) { set_text(text::toUpper(text)); }

}  // namespace quarn
