/*
 * Draws straight, optionally dashed lines in two ways: by writing ARGB32 pixels directly, or as a
 * cairo stroke. The pixel route scales each line to device pixels, walks its longer axis one pixel
 * at a time, and blends the colour by the share of each pixel covered. Both routes measure dashes
 * from the line's `from` end with the same on and off lengths.
 */
#include "flow/views/ConstellationLinks.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace quarn::ConstellationLinks {

namespace {

// Source-over of a premultiplied colour (0 … 255) at `cover` onto one ARGB32 pixel. No
// channel can pass 255: a premultiplied colour is no brighter than its alpha.
inline void blend(uint32_t& pixel, const float source[4], float cover) {
    // At cover 0.5, opaque white over opaque black gives 127.5 + 0 + 0.5, stored as 128, while
    // alpha stays 255.
    const float keep = 1 - source[3] * cover / 255;
    const auto mix = [&](int shift, float value) {
        const float was = static_cast<float>((pixel >> shift) & 0xff);
        return static_cast<uint32_t>(value * cover + was * keep + 0.5f) << shift;
    };
    pixel = mix(24, source[3]) | mix(16, source[0]) | mix(8, source[1]) | mix(0, source[2]);
}

}  // namespace

void paint(cairo_surface_t* image, const std::vector<Line>& lines) {
    if (lines.empty()) return;
    // Cairo needs a flush before its pixels are touched directly, and the mark_dirty at the end so
    // that it notices the change.
    cairo_surface_flush(image);
    auto* data = cairo_image_surface_get_data(image);
    const int width = cairo_image_surface_get_width(image), height = cairo_image_surface_get_height(image);
    const int stride = cairo_image_surface_get_stride(image);
    double scaleX = 1, scaleY = 1;
    cairo_surface_get_device_scale(image, &scaleX, &scaleY);
    for (const auto& line : lines) {
        const float alpha = static_cast<float>(line.color.alpha) * 255;
        const float source[4] = {static_cast<float>(line.color.red) * alpha, static_cast<float>(line.color.green) * alpha,
                                 static_cast<float>(line.color.blue) * alpha, alpha};
        // Along the major axis `u`, across it `v`, in pixels.
        double u0 = line.from.x * scaleX, v0 = line.from.y * scaleY, u1 = line.to.x * scaleX, v1 = line.to.y * scaleY;
        // Walking the longer axis keeps the slope within ±1, so the line leaves no gaps between
        // steps.
        const bool steep = std::abs(v1 - v0) > std::abs(u1 - u0);
        if (steep) {
            std::swap(u0, v0);
            std::swap(u1, v1);
        }
        const double pixelsPerPoint = steep ? scaleY : scaleX;
        const double length = std::hypot(line.to.x - line.from.x, line.to.y - line.from.y);  // points
        // The loop walks upwards only, so the ends are swapped here; the flag keeps the dashes
        // counted from `from`.
        const bool backwards = u1 < u0;
        if (backwards) {
            std::swap(u0, u1);
            std::swap(v0, v1);
        }
        // As `u` is the longer axis, this drops lines of practically no length and guards the
        // division below.
        if (u1 - u0 < 1e-9) continue;
        const double slope = (v1 - v0) / (u1 - u0);
        const double stretch = std::sqrt(1 + slope * slope);
        // The line's extent across the major axis in one step along it.
        const double across = line.width * (steep ? scaleX : scaleY) * stretch;
        const int uLimit = steep ? height : width, vLimit = steep ? width : height;
        const int first = std::max(0, static_cast<int>(std::floor(u0)));
        const int last = std::min(uLimit - 1, static_cast<int>(std::ceil(u1)) - 1);
        // Where the first pixel lies in the dash pattern, and how far each step moves it.
        constexpr double period = kDashOn + kDashOff;
        const double step = (backwards ? -1 : 1) * stretch / pixelsPerPoint;
        double along = (first + 0.5 - u0) * stretch / pixelsPerPoint;
        double phase = std::fmod(backwards ? length - along : along, period);
        // fmod keeps the sign: a level line from u0 = 2.8 at scale 1 starts at 2.5 - 2.8 = -0.3,
        // which becomes 8.7.
        if (phase < 0) phase += period;
        for (int u = first; u <= last; ++u, phase += step) {
            if (phase >= period) phase -= period;
            if (phase < 0) phase += period;
            const double centre = u + 0.5;
            // The share of this step along the line that lies on the line (at its
            // ends) and on a dash.
            double on = std::min(u + 1.0, u1) - std::max(static_cast<double>(u), u0);
            if (on <= 0) continue;
            if (line.dashed) {
                const double half = std::abs(step) / 2;
                double dashed = 0;
                // Neighbouring periods count too, as a step may straddle the pattern's end: phase
                // 8.8 with half 0.5 spans 8.3 to 9.3 and gets 0.3 from the dash starting at 9.
                for (double dash = -period; dash <= period; dash += period)
                    dashed += std::max(0.0, std::min(phase + half, dash + kDashOn) - std::max(phase - half, dash));
                on *= dashed / (2 * half);
                if (on <= 0) continue;
            }
            const double middle = v0 + (centre - u0) * slope;
            const double top = middle - across / 2, bottom = middle + across / 2;
            const int from = std::max(0, static_cast<int>(std::floor(top)));
            const int to = std::min(vLimit - 1, static_cast<int>(std::ceil(bottom)) - 1);
            for (int v = from; v <= to; ++v) {
                // An extent from 3.25 to 4.25 gives pixel 3 a cover of 0.75 and pixel 4 a cover of
                // 0.25.
                const double cover = std::min(bottom, v + 1.0) - std::max(top, static_cast<double>(v));
                if (cover <= 0) continue;
                const int x = steep ? v : u, y = steep ? u : v;
                auto* pixel = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride) + x;
                blend(*pixel, source, static_cast<float>(std::min(1.0, cover) * on));
            }
        }
    }
    cairo_surface_mark_dirty(image);
}

void stroke(cairo_t* cr, const Line& line) {
    cairo_save(cr);
    cairo_set_source_rgba(cr, line.color.red, line.color.green, line.color.blue, line.color.alpha);
    cairo_set_line_width(cr, line.width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    const double dashes[] = {kDashOn, kDashOff};
    if (line.dashed) cairo_set_dash(cr, dashes, 2, 0);
    // The path is not part of what cairo_save keeps, so one left by the caller is dropped here,
    // not stroked.
    cairo_new_path(cr);
    cairo_move_to(cr, line.from.x, line.from.y);
    cairo_line_to(cr, line.to.x, line.to.y);
    cairo_stroke(cr);
    cairo_restore(cr);
}

}  // namespace quarn::ConstellationLinks
