#pragma once

#include "base/Point.hpp"
#include "design/Rgba.hpp"

#include <cairo.h>

#include <vector>

namespace quarn {

// The thin lines between related tabs on the constellation: hundreds of them,
// many crossing the whole map. Cairo's strokes fill such lines at some 100 µs
// each in software; these are painted straight onto an image's pixels, a column
// (or row) at a time, with each pixel covered by its share of the line's width.
namespace ConstellationLinks {

struct Line {
    Point from;
    Point to;
    Rgba color;
    double width = 1;
    bool dashed = false;  // 5 points on, 4 off, from `from`

    bool operator==(const Line&) const = default;
};

inline constexpr double kDashOn = 5;
inline constexpr double kDashOff = 4;

// Paints the lines over an ARGB32 image, in its points (its device scale applied).
void paint(cairo_surface_t* image, const std::vector<Line>& lines);

// The same line as a cairo stroke with butt ends.
void stroke(cairo_t* cr, const Line& line);

}  // namespace ConstellationLinks

}  // namespace quarn
