#include "flow/views/ConstellationHalos.hpp"

#include <array>
#include <cmath>
#include <map>

namespace quarn::ConstellationHalos {

void draw(cairo_t* cr, const Halo& h) {
    if (h.radius <= 0) return;
    const Rgba& k = h.color;
    cairo_pattern_t* halo = cairo_pattern_create_radial(h.centre.x, h.centre.y, 0, h.centre.x, h.centre.y, h.radius);
    cairo_pattern_add_color_stop_rgba(halo, 0, k.red, k.green, k.blue, 0.16);
    cairo_pattern_add_color_stop_rgba(halo, 0.5, k.red, k.green, k.blue, 0.05);
    cairo_pattern_add_color_stop_rgba(halo, 1, k.red, k.green, k.blue, 0);
    cairo_set_source(cr, halo);
    cairo_new_path(cr);
    cairo_arc(cr, h.centre.x, h.centre.y, h.radius, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(halo);
}

namespace {

// Painted halos of one colour at this radius; others are this one scaled.
constexpr int kSpriteRadius = 64;

cairo_surface_t* sprite(const Rgba& color) {
    static std::map<std::array<double, 4>, std::shared_ptr<cairo_surface_t>> kept;
    auto& image = kept[{color.red, color.green, color.blue, color.alpha}];
    if (!image) {
        image.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2 * kSpriteRadius, 2 * kSpriteRadius),
                    cairo_surface_destroy);
        cairo_t* cr = cairo_create(image.get());
        draw(cr, {{kSpriteRadius, kSpriteRadius}, kSpriteRadius, color});
        cairo_destroy(cr);
        cairo_surface_flush(image.get());
    }
    return image.get();
}

}  // namespace

void drawScaled(cairo_t* cr, const Halo& h) {
    if (h.radius <= 0) return;
    const double factor = h.radius / kSpriteRadius;
    cairo_save(cr);
    cairo_translate(cr, h.centre.x - h.radius, h.centre.y - h.radius);
    cairo_scale(cr, factor, factor);
    cairo_set_source_surface(cr, sprite(h.color), 0, 0);
    // Bilinear: the default filter averages boxes of pixels when shrinking, several times slower.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    cairo_new_path(cr);
    cairo_rectangle(cr, 0, 0, 2 * kSpriteRadius, 2 * kSpriteRadius);
    cairo_fill(cr);
    cairo_restore(cr);
}

cairo_surface_t* Kept::image(cairo_surface_t* ground, const std::vector<Halo>& halos) {
    // The ground is held, so a new one never takes the address of the old.
    if (image_ && ground_.get() == ground && halos_ == halos) return image_.get();
    const int width = cairo_image_surface_get_width(ground), height = cairo_image_surface_get_height(ground);
    double sx = 1, sy = 1;
    cairo_surface_get_device_scale(ground, &sx, &sy);
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_surface_set_device_scale(image, sx, sy);
    cairo_t* cr = cairo_create(image);
    cairo_set_source_surface(cr, ground, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    for (const auto& halo : halos) drawScaled(cr, halo);
    cairo_destroy(cr);
    cairo_surface_flush(image);
    ++paints_;
    // Only the latest picture is kept: the one the map shows.
    image_ = std::shared_ptr<cairo_surface_t>(image, cairo_surface_destroy);
    ground_ = std::shared_ptr<cairo_surface_t>(cairo_surface_reference(ground), cairo_surface_destroy);
    halos_ = halos;
    return image;
}

}  // namespace quarn::ConstellationHalos
