#pragma once

#include "base/Point.hpp"
#include "design/Rgba.hpp"

#include <cairo.h>

#include <cstddef>
#include <memory>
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

// The map's ground with its halos over it, painted once and kept while neither
// changes: the halos' gradients are slow to paint in software, and a map draws
// the same ones frame after frame (and opening after opening).
class Kept {
public:
    // The ground image with `halos` drawn over it, of its size and scale.
    cairo_surface_t* image(cairo_surface_t* ground, const std::vector<Halo>& halos);

    // Pictures painted so far.
    size_t paints() const { return paints_; }

private:
    std::shared_ptr<cairo_surface_t> ground_;
    std::vector<Halo> halos_;
    std::shared_ptr<cairo_surface_t> image_;
    size_t paints_ = 0;
};

}  // namespace ConstellationHalos

}  // namespace quarn
