/*
 * Draws a string centred in its widget, in a colour resolved against the widget's scheme at each
 * draw. Measuring and drawing each build a new layout from the current text and font, so the
 * setters have no cached layout to invalidate. A new text or font queues a resize, while a new
 * colour needs only a redraw.
 */
#include "design/components/VeruTintedText.hpp"

#include "design/components/VeruAppearance.hpp"
#include "design/components/VeruDrawing.hpp"

namespace quarn {

VeruTintedText::VeruTintedText(std::string text, VeruText::Font font, DynamicColor color)
    : Glib::ObjectBase("QuarnVeruTintedText"), text_(std::move(text)), font_(font), color_(color) {
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_LABEL, nullptr);
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, text_.c_str(), -1);
}

void VeruTintedText::setText(std::string text) {
    text_ = std::move(text);
    // The text is painted rather than held by a label, so assistive technologies learn of it only
    // through this property.
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, text_.c_str(), -1);
    queue_resize();
}

void VeruTintedText::setColor(DynamicColor color) {
    color_ = color;
    queue_draw();
}

void VeruTintedText::setFont(VeruText::Font font) {
    font_ = font;
    queue_resize();
}

Glib::RefPtr<Pango::Layout> VeruTintedText::layout() const {
    // Creating a layout is a non-const call on the widget, though it leaves the text and font as
    // they are.
    auto l = const_cast<VeruTintedText*>(this)->create_pango_layout(text_);
    PangoAttrList* attrs = VeruText::attributes(font_);
    pango_layout_set_attributes(l->gobj(), attrs);
    pango_attr_list_unref(attrs);
    return l;
}

void VeruTintedText::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
                                   int& minimumBaseline, int& naturalBaseline) const {
    int w = 0, h = 0;
    auto l = layout();
    l->get_pixel_size(w, h);
    // Minimum equals natural, so the text asks for its full size and is neither wrapped nor cut.
    minimum = natural = orientation == Gtk::Orientation::HORIZONTAL ? w : h;
    // Pango gives the baseline in its own units, hence the division; a horizontal measure has none
    // and reports -1.
    minimumBaseline = naturalBaseline = orientation == Gtk::Orientation::VERTICAL ? l->get_baseline() / PANGO_SCALE : -1;
}

void VeruTintedText::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    auto l = layout();
    int w = 0, h = 0;
    l->get_pixel_size(w, h);
    GtkSnapshot* s = snapshot->gobj();
    gtk_snapshot_save(s);
    graphene_point_t at = GRAPHENE_POINT_INIT((get_width() - w) / 2.0f, (get_height() - h) / 2.0f);
    gtk_snapshot_translate(s, &at);
    const GdkRGBA color = VeruDrawing::gdk(color_.resolve(VeruAppearance::schemeOf(*this)));
    gtk_snapshot_append_layout(s, l->gobj(), &color);
    gtk_snapshot_restore(s);
}

}  // namespace quarn
