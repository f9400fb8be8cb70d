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

void VeruGrid::setMoving(bool moving) {
    if (moving == moving_) return;
    moving_ = moving;
    queue_draw();
}

void VeruGrid::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const double w = get_width(), h = get_height();
    if (w <= 0 || h <= 0) return;
    const Rgba color = Veru::primary.resolve(VeruAppearance::schemeOf(*this)).opacity(0.10);
    const GridPattern pattern = GridPattern::make(viewport_, spacing_, w, h);
    if (moving_) appendMovingDots(snapshot->gobj(), pattern, w, h, color, get_scale_factor());
    else appendDots(snapshot->gobj(), pattern, w, h, color);
}

namespace {

// The columns and rows the dots of `pattern` sit on over a width × height area.
void columnsAndRows(const GridPattern& pattern, double width, double height, std::vector<double>& xs,
                    std::vector<double>& ys) {
    for (const auto& at : pattern.dots(width, height)) {
        if (xs.empty() || at.x != xs.back()) xs.push_back(at.x);
        if (xs.size() == 1) ys.push_back(at.y);
    }
}

}  // namespace

void VeruGrid::appendMovingDots(GtkSnapshot* snapshot, const GridPattern& pattern, double width, double height,
                                const Rgba& color, int deviceScale) {
    if (pattern.step == std::round(pattern.step)) {
        appendDots(snapshot, pattern, width, height, color);
        return;
    }
    std::vector<double> xs, ys;
    columnsAndRows(pattern, width, height, xs, ys);
    const int scale = std::max(1, deviceScale);
    const int imageWidth = static_cast<int>(std::ceil(width * scale));
    // A dot is 2 points across; a pixel to spare above and below holds its soft edge.
    const int imageHeight = 2 * scale + 2;
    if (xs.empty() || ys.empty() || imageWidth <= 0) return;
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, imageWidth, imageHeight);
    cairo_t* cr = cairo_create(image);
    cairo_scale(cr, scale, scale);
    const double middle = imageHeight / 2.0 / scale;
    for (const double x : xs) {
        cairo_new_sub_path(cr);
        cairo_arc(cr, x, middle, 1, 0, 2 * std::numbers::pi);
    }
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(image);
    cairo_surface_set_device_scale(image, scale, scale);

    const graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
    gtk_snapshot_push_clip(snapshot, &bounds);
    for (const double y : ys) {
        // Whole device pixels keep the copy a plain one, without filtering.
        const double top = std::round(y * scale - imageHeight / 2.0) / scale;
        if (top >= height || top + double(imageHeight) / scale <= 0) continue;
        const graphene_rect_t at =
            GRAPHENE_RECT_INIT(0, static_cast<float>(top), static_cast<float>(imageWidth) / scale,
                               static_cast<float>(imageHeight) / scale);
        cairo_t* rowCr = gtk_snapshot_append_cairo(snapshot, &at);
        cairo_set_source_surface(rowCr, image, 0, top);
        cairo_paint(rowCr);
        cairo_destroy(rowCr);
    }
    gtk_snapshot_pop(snapshot);
    cairo_surface_destroy(image);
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
    columnsAndRows(pattern, width, height, xs, ys);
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
