/*
 * Draws a rounded outline just inside its own edges, sized from the widget's current allocation on
 * each snapshot, with a stroke that can be changed later.
 */
#include "search/views/PictureBorder.hpp"

#include "design/components/VeruAppearance.hpp"
#include "design/components/VeruDrawing.hpp"

namespace quarn {

PictureBorder::PictureBorder(double radius, double lineWidth, const DynamicColor& color, double opacity)
    : radius_(radius), lineWidth_(lineWidth), color_(color), opacity_(opacity) {
    // Keeps clicks and focus for the widgets it lies over.
    set_can_target(false);
    set_can_focus(false);
    set_hexpand(true);
    set_vexpand(true);
}

void PictureBorder::setStroke(double lineWidth, const DynamicColor& color, double opacity) {
    lineWidth_ = lineWidth;
    color_ = color;
    opacity_ = opacity;
    // Nothing else redraws it when these fields change.
    queue_draw();
}

void PictureBorder::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const graphene_rect_t rect = GRAPHENE_RECT_INIT(0, 0, float(get_width()), float(get_height()));
    // Resolved at draw time, so one DynamicColor serves light and dark.
    const Rgba color = color_.resolve(VeruAppearance::schemeOf(*this));
    VeruDrawing::strokeInside(snapshot->gobj(), rect, float(radius_), float(lineWidth_), std::span(&color, 1),
                              VeruDrawing::Axis::vertical, opacity_);
}

}  // namespace quarn
