#include "design/components/VeruDrawing.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace quarn::VeruDrawing {

GdkRGBA gdk(const Rgba& color) {
    return {static_cast<float>(color.red), static_cast<float>(color.green), static_cast<float>(color.blue),
            static_cast<float>(color.alpha)};
}

GskRoundedRect rounded(const graphene_rect_t& rect, float radius) {
    GskRoundedRect r;
    radius = std::max(0.0f, std::min({radius, rect.size.width / 2, rect.size.height / 2}));
    gsk_rounded_rect_init_from_rect(&r, &rect, radius);
    return r;
}

void fill(GtkSnapshot* snapshot, const graphene_rect_t& rect, float radius, const Rgba& color) {
    if (color.alpha <= 0) return;
    const GdkRGBA c = gdk(color);
    if (radius <= 0) {
        gtk_snapshot_append_color(snapshot, &c, &rect);
        return;
    }
    const GskRoundedRect r = rounded(rect, radius);
    gtk_snapshot_push_rounded_clip(snapshot, &r);
    gtk_snapshot_append_color(snapshot, &c, &rect);
    gtk_snapshot_pop(snapshot);
}

void outsetShadow(GtkSnapshot* snapshot, const graphene_rect_t& rect, float radius, const Rgba& color, float dx, float dy,
                  float blur) {
    if (color.alpha <= 0) return;
    const GskRoundedRect r = rounded(rect, radius);
    const GdkRGBA c = gdk(color);
    gtk_snapshot_append_outset_shadow(snapshot, &r, &c, dx, dy, 0, blur);
}

void roundedPath(cairo_t* cr, double x, double y, double width, double height, double radius) {
    radius = std::max(0.0, std::min({radius, width / 2, height / 2}));
    constexpr double pi = std::numbers::pi;
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + width - radius, y + radius, radius, -pi / 2, 0);
    cairo_arc(cr, x + width - radius, y + height - radius, radius, 0, pi / 2);
    cairo_arc(cr, x + radius, y + height - radius, radius, pi / 2, pi);
    cairo_arc(cr, x + radius, y + radius, radius, pi, 3 * pi / 2);
    cairo_close_path(cr);
}

void strokeInside(GtkSnapshot* snapshot, const graphene_rect_t& rect, float radius, float lineWidth,
                  std::span<const Rgba> stops, Axis axis, double opacity) {
    if (opacity <= 0 || stops.empty() || rect.size.width <= 0 || rect.size.height <= 0) return;
    graphene_rect_t bounds = rect;
    cairo_t* cr = gtk_snapshot_append_cairo(snapshot, &bounds);
    const double x = rect.origin.x, y = rect.origin.y, w = rect.size.width, h = rect.size.height;
    const double half = lineWidth / 2.0;
    roundedPath(cr, x + half, y + half, w - lineWidth, h - lineWidth, std::max(0.0, radius - half));
    cairo_pattern_t* pattern = axis == Axis::vertical     ? cairo_pattern_create_linear(0, y, 0, y + h)
                               : axis == Axis::horizontal ? cairo_pattern_create_linear(x, 0, x + w, 0)
                                                          : cairo_pattern_create_linear(x, y, x + w, y + h);
    for (size_t i = 0; i < stops.size(); ++i) {
        const double offset = stops.size() == 1 ? 0 : static_cast<double>(i) / static_cast<double>(stops.size() - 1);
        const Rgba& c = stops[i];
        cairo_pattern_add_color_stop_rgba(pattern, offset, c.red, c.green, c.blue, c.alpha * opacity);
    }
    cairo_set_source(cr, pattern);
    cairo_set_line_width(cr, lineWidth);
    cairo_stroke(cr);
    cairo_pattern_destroy(pattern);
    cairo_destroy(cr);
}

void strokeInside(GtkSnapshot* snapshot, const graphene_rect_t& rect, float radius, float lineWidth,
                  const LinearGradient& gradient, double opacity) {
    strokeInside(snapshot, rect, radius, lineWidth, gradient.colors,
                 gradient.direction == LinearGradient::Direction::diagonal ? Axis::diagonal : Axis::horizontal, opacity);
}

void radialLight(GtkSnapshot* snapshot, const graphene_rect_t& shape, float shapeRadius, graphene_point_t center,
                 float radius, const Rgba& color) {
    const GskRoundedRect clip = rounded(shape, shapeRadius);
    gtk_snapshot_push_rounded_clip(snapshot, &clip);
    const graphene_rect_t bounds = GRAPHENE_RECT_INIT(center.x - radius, center.y - radius, 2 * radius, 2 * radius);
    const GskColorStop stops[] = {
        {0.0f, gdk(color)},
        {1.0f, gdk(color.opacity(0))},
    };
    gtk_snapshot_append_radial_gradient(snapshot, &bounds, &center, radius, radius, 0.0f, 1.0f, stops, 2);
    gtk_snapshot_pop(snapshot);
}

}  // namespace quarn::VeruDrawing
