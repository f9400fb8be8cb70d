#pragma once

#include "base/Point.hpp"
#include "design/Rgba.hpp"

#include <cairo.h>

#include <vector>

namespace quarn {

// The soft light behind a cluster of tabs: its colour, strongest at the centre,
// fading out at its radius.
namespace ConstellationHalos {

struct Halo {
    Point centre;
    double radius = 0;
    Rgba color;

    bool operator==(const Halo&) const = default;
};

// Paints the halo with its gradient.
void draw(cairo_t* cr, const Halo& halo);
// Paints the halos straight onto the image's pixels (ARGB32), as `draw` would
// within a level: radial gradients are slow to paint in software, and a map
// paints hundreds.
void paint(cairo_surface_t* image, const std::vector<Halo>& halos);

}  // namespace ConstellationHalos

}  // namespace quarn
