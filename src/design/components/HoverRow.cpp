/*
 * Draws a rounded highlight behind one child widget. The setters and the state-flag override
 * change or watch state and queue a redraw; snapshot_vfunc then reads selection, hover and colour
 * scheme afresh and picks the fill.
 */
#include "design/components/HoverRow.hpp"

#include "design/Veru.hpp"
#include "design/components/VeruAppearance.hpp"
#include "design/components/VeruDrawing.hpp"

namespace quarn {

HoverRow::HoverRow(bool isSelected, double radius, Gtk::Widget& content)
    : Glib::ObjectBase("QuarnHoverRow"), selected_(isSelected), radius_(radius) {
    content.set_hexpand(true);
    content.set_halign(Gtk::Align::FILL);
    setChild(&content);
    set_hexpand(true);
}

bool HoverRow::isHovering() const {
    // Either source is enough: setHovering(false) does not hide the highlight while GTK still
    // marks the row as under the pointer.
    return hovering_ || (get_state_flags() & Gtk::StateFlags::PRELIGHT) == Gtk::StateFlags::PRELIGHT;
}

// GTK marks the widgets under the pointer: lists make rows by the dozen in a
// frame, so no row needs a motion controller of its own.
void HoverRow::on_state_flags_changed(Gtk::StateFlags previous) {
    VeruBin::on_state_flags_changed(previous);
    // The XOR keeps just the flags that changed, so a focus or active change alone queues no
    // redraw here.
    if (((previous ^ get_state_flags()) & Gtk::StateFlags::PRELIGHT) != Gtk::StateFlags{}) queue_draw();
}

void HoverRow::setSelected(bool isSelected) {
    selected_ = isSelected;
    queue_draw();
}

void HoverRow::setHovering(bool hovering) {
    hovering_ = hovering;
    queue_draw();
}

void HoverRow::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    GtkSnapshot* s = snapshot->gobj();
    const ColorScheme scheme = VeruAppearance::schemeOf(*this);
    const graphene_rect_t rect = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(get_width()), static_cast<float>(get_height()));
    const float r = static_cast<float>(radius_);
    if (selected_) {
        VeruDrawing::outsetShadow(s, rect, r, Rgba::white(0, 0.08), 0, 0.5f, 1.5f);
        VeruDrawing::fill(s, rect, r, Veru::selectionFill.resolve(scheme));
    } else if (isHovering()) {
        VeruDrawing::fill(s, rect, r, Veru::hoverFill.resolve(scheme));
    }
    // Drawn last, so the content lies above the fill and shadow.
    if (Gtk::Widget* c = child()) snapshot_child(*c, snapshot);
}

}  // namespace quarn
