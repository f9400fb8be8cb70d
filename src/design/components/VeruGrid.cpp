#include "design/components/VeruGrid.hpp"

#include "design/GridPattern.hpp"
#include "design/Veru.hpp"
#include "design/components/VeruAppearance.hpp"

#include <gtk/gtk.h>

#include <numbers>

namespace quarn {

VeruGrid::VeruGrid(VeruViewport viewport, double spacing)
    : Glib::ObjectBase("QuarnVeruGrid"), viewport_(std::move(viewport)), spacing_(spacing) {
    set_can_target(false);
    set_hexpand(true);
    set_vexpand(true);
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
}

void VeruGrid::setViewport(const VeruViewport& viewport) {
    viewport_ = viewport;
    queue_draw();
}

void VeruGrid::setSpacing(double spacing) {
    spacing_ = spacing;
    queue_draw();
}

void VeruGrid::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const double w = get_width(), h = get_height();
    if (w <= 0 || h <= 0) return;
    const GridPattern pattern = GridPattern::make(viewport_, spacing_, w, h);
    const graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(w), static_cast<float>(h));
    cairo_t* cr = gtk_snapshot_append_cairo(snapshot->gobj(), &bounds);
    for (const auto& dot : pattern.dots(w, h)) {
        cairo_new_sub_path(cr);
        cairo_arc(cr, dot.x, dot.y, 1, 0, 2 * std::numbers::pi);
    }
    const Rgba color = Veru::primary.resolve(VeruAppearance::schemeOf(*this)).opacity(0.10);
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
    cairo_fill(cr);
    cairo_destroy(cr);
}

}  // namespace quarn
