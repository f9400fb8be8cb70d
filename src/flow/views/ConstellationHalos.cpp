#include "flow/views/ConstellationHalos.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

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

// The gradient's alpha (0 … 255) by the square of the distance from the centre
// over the radius, in this many steps: looked up by the square, no root is taken
// for a pixel. Fine enough near the centre, where the alpha changes fastest.
constexpr int kSteps = 16384;

// One more, clear, for every square at or past the radius.
const std::array<uint8_t, kSteps + 1>& alphaBySquare() {
    static const auto table = [] {
        std::array<uint8_t, kSteps + 1> alphas{};
        for (int i = 0; i < kSteps; ++i) {
            const double t = std::sqrt((i + 0.5) / kSteps);
            // The stops: 0.16 at the centre, 0.05 half-way, clear at the radius.
            const double alpha = t < 0.5 ? 0.16 - 0.22 * t : 0.1 * (1 - t);
            alphas[static_cast<size_t>(i)] = static_cast<uint8_t>(std::lround(alpha * 255));
        }
        return alphas;
    }();
    return table;
}

}  // namespace

void paint(cairo_surface_t* image, const std::vector<Halo>& halos) {
    if (halos.empty()) return;
    cairo_surface_flush(image);
    auto* data = cairo_image_surface_get_data(image);
    const int width = cairo_image_surface_get_width(image), height = cairo_image_surface_get_height(image);
    const int stride = cairo_image_surface_get_stride(image);
    double scale = 1, unused = 1;
    cairo_surface_get_device_scale(image, &scale, &unused);
    const auto& alphas = alphaBySquare();
    for (const auto& h : halos) {
        if (h.radius <= 0) continue;
        // The halo's premultiplied pixel at each alpha.
        std::array<uint32_t, 256> colour{};
        for (uint32_t a = 0; a < 256; ++a) {
            const auto channel = [&](double value) { return static_cast<uint32_t>(std::lround(value * a)); };
            colour[a] = a << 24 | channel(h.color.red) << 16 | channel(h.color.green) << 8 | channel(h.color.blue);
        }
        // In pixels; each pixel takes the gradient at its centre, as cairo samples it.
        const double cx = h.centre.x * scale, cy = h.centre.y * scale, r = h.radius * scale;
        const double steps = kSteps / (r * r);
        const int top = std::max(0, static_cast<int>(std::floor(cy - r))),
                  bottom = std::min(height - 1, static_cast<int>(std::ceil(cy + r)));
        for (int y = top; y <= bottom; ++y) {
            const double dy = y + 0.5 - cy;
            const double reach = r * r - dy * dy;
            if (reach <= 0) continue;
            const double half = std::sqrt(reach);
            const int left = std::max(0, static_cast<int>(std::ceil(cx - half - 0.5))),
                      right = std::min(width - 1, static_cast<int>(std::floor(cx + half - 0.5)));
            auto* row = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
            // The step of each pixel, from the last one's by differences: no product a pixel.
            const double dx = left + 0.5 - cx;
            double step = (dx * dx + dy * dy) * steps, grow = (2 * dx + 1) * steps;
            const double growth = 2 * steps;
            for (int x = left; x <= right; ++x, step += grow, grow += growth) {
                const uint32_t a = alphas[std::min(static_cast<size_t>(std::max(step, 0.0)), static_cast<size_t>(kSteps))];
                // Source over, two channels at a time, each rounded as pixman does
                // (no alpha leaves the pixel as it was).
                const uint32_t keep = 255 - a, was = row[x];
                uint32_t rb = (was & 0xff00ff) * keep + 0x800080;
                rb = ((rb + ((rb >> 8) & 0xff00ff)) >> 8) & 0xff00ff;
                uint32_t ag = ((was >> 8) & 0xff00ff) * keep + 0x800080;
                ag = (ag + ((ag >> 8) & 0xff00ff)) & 0xff00ff00;
                row[x] = (rb | ag) + colour[a];
            }
        }
    }
    cairo_surface_mark_dirty(image);
}

}  // namespace quarn::ConstellationHalos
