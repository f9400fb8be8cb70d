/*
 * Paints the card in one pass, back to front: optional shadow, fill, child, hairline. The colour
 * scheme is read from the widget on each pass, so no resolved colour is stored between draws.
 */
#include "views/window/CardView.hpp"

#include "design/components/VeruAppearance.hpp"
#include "design/components/VeruDrawing.hpp"

#include <gtkmm/snapshot.h>

namespace quarn {

CardView::CardView(CardStyle style, std::optional<Shadow> shadow)
    : Glib::ObjectBase("QuarnCardView"), style_(style), shadow_(shadow) {
    add_css_class("quarn-card");
}

CardView::~CardView() = default;

void CardView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    GtkSnapshot* s = snapshot->gobj();
    const ColorScheme scheme = VeruAppearance::schemeOf(*this);
    const graphene_rect_t rect =
        GRAPHENE_RECT_INIT(0, 0, static_cast<float>(get_width()), static_cast<float>(get_height()));
    const auto radius = static_cast<float>(style_.cornerRadius);
    // The shadow has to come first, because the fill is painted over the same rectangle.
    if (shadow_)
        VeruDrawing::outsetShadow(s, rect, radius, Rgba::white(0, shadow_->opacity), 0, static_cast<float>(shadow_->y),
                                  static_cast<float>(shadow_->radius));
    VeruDrawing::fill(s, rect, radius, CardStyle::fill.resolve(scheme));
    // Drawing the child before the border keeps content that reaches the edge from covering the
    // hairline.
    if (Gtk::Widget* c = child()) snapshot_child(*c, snapshot);
    const Rgba border[] = {CardStyle::border.resolve(scheme)};
    VeruDrawing::strokeInside(s, rect, radius, static_cast<float>(CardStyle::borderWidth), border,
                              VeruDrawing::Axis::vertical, 1);
}

}  // namespace quarn
