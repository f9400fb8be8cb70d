#include "design/components/VeruGrid.hpp"

#include "design/GridPattern.hpp"
#include "design/Veru.hpp"
#include "design/components/VeruAppearance.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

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
    const Rgba color = Veru::primary.resolve(VeruAppearance::schemeOf(*this)).opacity(0.10);
    appendDots(snapshot->gobj(), GridPattern::make(viewport_, spacing_, w, h), w, h, color);
}

void VeruGrid::appendDots(GtkSnapshot* snapshot, const GridPattern& pattern, double width, double height,
                          const Rgba& color) {
    const graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
    auto dot = [](cairo_t* cr, double x, double y) {
        cairo_new_sub_path(cr);
        cairo_arc(cr, x, y, 1, 0, 2 * std::numbers::pi);
    };
    auto fill = [&](cairo_t* cr) {
        cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
        cairo_fill(cr);
        cairo_destroy(cr);
    };
    // A cairo drawing the size of the grid is painted through an image of its own on
    // every frame. With a whole step, one cell drawn once and repeated gives the same
    // pixels: the cell starts on a whole point, holds its dot whole, and the tiles fall
    // on whole points.
    if (pattern.step == std::round(pattern.step)) {
        const double cellX = std::floor(pattern.originX - pattern.step / 2);
        const double cellY = std::floor(pattern.originY - pattern.step / 2);
        const graphene_rect_t cell = GRAPHENE_RECT_INIT(static_cast<float>(cellX), static_cast<float>(cellY),
                                                        static_cast<float>(pattern.step),
                                                        static_cast<float>(pattern.step));
        gtk_snapshot_push_repeat(snapshot, &bounds, &cell);
        cairo_t* cr = gtk_snapshot_append_cairo(snapshot, &cell);
        dot(cr, pattern.originX, pattern.originY);
        fill(cr);
        gtk_snapshot_pop(snapshot);
        return;
    }
    // Between whole steps the pattern does not repeat on whole points: each row of
    // dots is a drawing of its own, cut to the whole points it touches, so the images
    // replayed hold the rows and not the empty space between them.
    std::vector<double> xs, ys;
    for (const auto& at : pattern.dots(width, height)) {
        if (xs.empty() || at.x != xs.back()) xs.push_back(at.x);
        if (xs.size() == 1) ys.push_back(at.y);
    }
    for (const double y : ys) {
        const double top = std::max(0.0, std::floor(y - 1)), bottom = std::min(height, std::ceil(y + 1));
        if (bottom <= top) continue;
        const graphene_rect_t row =
            GRAPHENE_RECT_INIT(0, static_cast<float>(top), static_cast<float>(width), static_cast<float>(bottom - top));
        cairo_t* cr = gtk_snapshot_append_cairo(snapshot, &row);
        for (const double x : xs) dot(cr, x, y);
        fill(cr);
    }
}

}  // namespace quarn
