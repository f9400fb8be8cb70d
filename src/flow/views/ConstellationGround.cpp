#include "flow/views/ConstellationGround.hpp"

#include "design/Veru.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace quarn::ConstellationGround {

namespace {

constexpr double kGlowRadius = 900, kGlowAlpha = 0.85;
constexpr double kCornerRadius = 700, kCornerAlpha = 0.16;

const Rgba& glowColor(bool isPrivate) { return isPrivate ? Veru::violet : Veru::midnight; }

uint32_t level(double value) { return static_cast<uint32_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255)); }

// A gradient's value by the square of the distance over the radius, in this
// many steps: no root is taken for a pixel. The last step, and past it, is the
// radius, where the light has gone.
constexpr size_t kSteps = 16384;

// `over` (premultiplied) over `under`, each channel rounded as pixman rounds.
uint32_t over(uint32_t under, uint32_t source) {
    const uint32_t keep = 255 - (source >> 24);
    uint32_t rb = (under & 0xff00ff) * keep + 0x800080;
    rb = ((rb + ((rb >> 8) & 0xff00ff)) >> 8) & 0xff00ff;
    uint32_t ag = ((under >> 8) & 0xff00ff) * keep + 0x800080;
    ag = (ag + ((ag >> 8) & 0xff00ff)) & 0xff00ff00;
    return (rb | ag) + source;
}

// The premultiplied pixel of `color` at `alpha`, as a gradient gives it: each
// channel multiplied before it is rounded.
uint32_t premultiplied(const Rgba& color, double alpha) {
    return level(alpha) << 24 | level(color.red * alpha) << 16 | level(color.green * alpha) << 8 |
           level(color.blue * alpha);
}

// Each step's value of a gradient from `alpha` at the centre to clear at the radius.
std::vector<uint32_t> stepsOf(const Rgba& color, double alpha) {
    std::vector<uint32_t> pixels(kSteps + 1);
    for (size_t i = 0; i <= kSteps; ++i) {
        const double t = std::min(1.0, std::sqrt((static_cast<double>(i) + 0.5) / kSteps));
        pixels[i] = premultiplied(color, alpha * (1 - t));
    }
    return pixels;
}

std::vector<uint32_t> glowOverNight(bool isPrivate) {
    // Cairo fills with a solid colour's 16-bit channels cut to their top 8 bits.
    const auto solid = [](double value) {
        return static_cast<uint32_t>(std::lround(std::clamp(value, 0.0, 1.0) * 65535)) >> 8;
    };
    const uint32_t night = 0xff000000u | solid(Veru::night.red) << 16 | solid(Veru::night.green) << 8 |
                           solid(Veru::night.blue);
    std::vector<uint32_t> glow = stepsOf(glowColor(isPrivate), kGlowAlpha);
    for (auto& pixel : glow) pixel = over(night, pixel);
    return glow;
}

}  // namespace

void draw(cairo_t* cr, double width, double height, bool isPrivate) {
    cairo_save(cr);
    cairo_set_source_rgb(cr, Veru::night.red, Veru::night.green, Veru::night.blue);
    cairo_paint(cr);
    const Rgba& centre = glowColor(isPrivate);
    cairo_pattern_t* glow = cairo_pattern_create_radial(width / 2, height / 2, 0, width / 2, height / 2, kGlowRadius);
    cairo_pattern_add_color_stop_rgba(glow, 0, centre.red, centre.green, centre.blue, kGlowAlpha);
    cairo_pattern_add_color_stop_rgba(glow, 1, centre.red, centre.green, centre.blue, 0);
    cairo_set_source(cr, glow);
    cairo_paint(cr);
    cairo_pattern_destroy(glow);
    const Rgba& k = Veru::violet;
    cairo_pattern_t* corner = cairo_pattern_create_radial(0, 0, 0, 0, 0, kCornerRadius);
    cairo_pattern_add_color_stop_rgba(corner, 0, k.red, k.green, k.blue, kCornerAlpha);
    cairo_pattern_add_color_stop_rgba(corner, 1, k.red, k.green, k.blue, 0);
    cairo_set_source(cr, corner);
    cairo_rectangle(cr, 0, 0, kCornerRadius, kCornerRadius);
    cairo_fill(cr);
    cairo_pattern_destroy(corner);
    cairo_restore(cr);
}

std::shared_ptr<cairo_surface_t> paint(int width, int height, int scale, bool isPrivate) {
    scale = std::max(1, scale);
    const int wide = std::max(1, width * scale), high = std::max(1, height * scale);
    std::shared_ptr<cairo_surface_t> image(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, wide, high),
                                           cairo_surface_destroy);
    cairo_surface_set_device_scale(image.get(), scale, scale);
    if (cairo_surface_status(image.get()) != CAIRO_STATUS_SUCCESS) return image;
    auto* data = cairo_image_surface_get_data(image.get());
    const int stride = cairo_image_surface_get_stride(image.get());

    // The glow over night, opaque, and the corner's light, by step: made once.
    static const std::vector<uint32_t> glows[2] = {glowOverNight(false), glowOverNight(true)};
    static const std::vector<uint32_t> corner = stepsOf(Veru::violet, kCornerAlpha);
    const std::vector<uint32_t>& glow = glows[isPrivate ? 1 : 0];

    // In pixels; each pixel takes the gradients at its centre, as cairo samples them.
    const double cx = wide / 2.0, cy = high / 2.0;
    const double glowSteps = kSteps / std::pow(kGlowRadius * scale, 2);
    const double cornerSteps = kSteps / std::pow(kCornerRadius * scale, 2);
    const int cornerEnd = static_cast<int>(std::min<double>(wide, kCornerRadius * scale));
    const int cornerBottom = static_cast<int>(std::min<double>(high, kCornerRadius * scale));
    const auto at = [](const std::vector<uint32_t>& pixels, double step) {
        // Never below 0 but by rounding, which the cut to an integer takes back to 0.
        return pixels[static_cast<size_t>(std::min(static_cast<int64_t>(step), static_cast<int64_t>(kSteps)))];
    };
    const auto rowAt = [&](int y) { return reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride); };
    // The glow is the same either side of the middle, across and down: a quarter
    // is computed, and mirrored.
    const int halfWide = (wide + 1) / 2, halfHigh = (high + 1) / 2;
    for (int y = 0; y < halfHigh; ++y) {
        auto* row = rowAt(y);
        // Squares from the last pixel's by differences: no product a pixel.
        const double dy = y + 0.5 - cy, dx = 0.5 - cx;
        double step = (dx * dx + dy * dy) * glowSteps, grow = (2 * dx + 1) * glowSteps;
        for (int x = 0; x < halfWide; ++x, step += grow, grow += 2 * glowSteps) row[x] = at(glow, step);
        for (int x = halfWide; x < wide; ++x) row[x] = row[wide - 1 - x];
        if (high - 1 - y != y) std::memcpy(rowAt(high - 1 - y), row, static_cast<size_t>(wide) * 4);
    }
    // The corner's light, over it within its radius.
    const double cornerReach = kCornerRadius * scale;
    for (int y = 0; y < cornerBottom; ++y) {
        auto* row = rowAt(y);
        const double ky = y + 0.5;
        const int end = std::min(cornerEnd, static_cast<int>(std::ceil(std::sqrt(std::max(0.0, cornerReach * cornerReach - ky * ky)))));
        double cornerStep = (0.25 + ky * ky) * cornerSteps, cornerGrow = 2 * cornerSteps;
        for (int x = 0; x < end; ++x, cornerStep += cornerGrow, cornerGrow += 2 * cornerSteps)
            row[x] = over(row[x], at(corner, cornerStep));
    }
    cairo_surface_mark_dirty(image.get());
    return image;
}

}  // namespace quarn::ConstellationGround
