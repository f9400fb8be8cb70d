/*
 * Turns a Font value into Pango descriptions and attribute lists and puts them on GTK labels,
 * together with a CSS class for the text style or a fixed colour. The label builder goes through
 * setFont and setStyle, and setFont in turn builds on the attribute list made from the
 * description. A label holds one attribute list, which setFont replaces whole, so a fixed colour
 * has to be set after the font.
 */
#include "design/components/VeruText.hpp"

#include <algorithm>
#include <cmath>

namespace quarn::VeruText {

namespace {

const char* familyName(Family family) {
    switch (family) {
        case Family::serif: return "Serif";
        case Family::monospace: return "Monospace";
        case Family::system:
        case Family::rounded: break;  // no rounded system face here: the system font
    }
    return "Sans";
}

}  // namespace

PangoFontDescription* description(const Font& font) {
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, familyName(font.family));
    // Absolute sizes are in device units and are not scaled by the font resolution: size 13
    // becomes 13 * 1024 = 13312 Pango units.
    pango_font_description_set_absolute_size(d, font.size * PANGO_SCALE);
    pango_font_description_set_weight(d, static_cast<PangoWeight>(font.weight));
    if (font.italic) pango_font_description_set_style(d, PANGO_STYLE_ITALIC);
    return d;
}

PangoAttrList* attributes(const Font& font) {
    PangoAttrList* list = pango_attr_list_new();
    PangoFontDescription* d = description(font);
    pango_attr_list_insert(list, pango_attr_font_desc_new(d));
    // The attribute keeps its own copy of the description, while the list takes ownership of each
    // attribute inserted.
    pango_font_description_free(d);
    if (font.letterSpacing != 0) {
        pango_attr_list_insert(list, pango_attr_letter_spacing_new(static_cast<int>(std::lround(font.letterSpacing * PANGO_SCALE))));
    }
    if (font.lineHeight > 0) {
        pango_attr_list_insert(list, pango_attr_line_height_new_absolute(static_cast<int>(std::lround(font.lineHeight * PANGO_SCALE))));
    }
    if (font.tabularDigits) pango_attr_list_insert(list, pango_attr_font_features_new("tnum"));
    return list;
}

void setFont(Gtk::Label& label, const Font& font) {
    PangoAttrList* list = attributes(font);
    gtk_label_set_attributes(label.gobj(), list);
    pango_attr_list_unref(list);
}

void setFixedColor(Gtk::Label& label, double red, double green, double blue, double alpha) {
    PangoAttrList* list = gtk_label_get_attributes(label.gobj());
    // The label's own list is copied rather than edited in place, and it is null when no
    // attributes were set. The copy keeps the font attributes beside the colour.
    list = list ? pango_attr_list_copy(list) : pango_attr_list_new();
    // Clamped before scaling so that the cast to 16 bits cannot wrap: 0.5 gives 32768, and 1.2
    // gives 65535.
    auto channel = [](double v) { return static_cast<guint16>(std::lround(std::clamp(v, 0.0, 1.0) * 65535)); };
    pango_attr_list_change(list, pango_attr_foreground_new(channel(red), channel(green), channel(blue)));
    pango_attr_list_change(list, pango_attr_foreground_alpha_new(channel(alpha)));
    gtk_label_set_attributes(label.gobj(), list);
    pango_attr_list_unref(list);
}

void setStyle(Gtk::Widget& widget, Style style) {
    // Both classes go first so that a repeated call leaves at most one; primary ends with neither.
    widget.remove_css_class("veru-secondary");
    widget.remove_css_class("veru-tertiary");
    if (style == Style::secondary) widget.add_css_class("veru-secondary");
    if (style == Style::tertiary) widget.add_css_class("veru-tertiary");
}

Gtk::Label& label(const std::string& text, const Font& font, Style style) {
    auto* l = Gtk::make_managed<Gtk::Label>(text);
    l->set_xalign(0);
    setFont(*l, font);
    setStyle(*l, style);
    return *l;
}

}  // namespace quarn::VeruText
