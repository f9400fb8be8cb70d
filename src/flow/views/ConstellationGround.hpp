#pragma once

#include <cairo.h>

#include <memory>

namespace quarn {

// The constellation's ground: night, a glow from the middle and a violet light in
// the top-leading corner. It fills the whole map, so cairo's gradients of it are
// slow to paint in software; `paint` computes its pixels straight away.
namespace ConstellationGround {

// The ground with cairo's gradients, onto `cr` over `width` x `height` points.
void draw(cairo_t* cr, double width, double height, bool isPrivate);
// A new image of the ground, `width` x `height` points at `scale` pixels a point
// (its device scale): within a level of `draw`.
std::shared_ptr<cairo_surface_t> paint(int width, int height, int scale, bool isPrivate);

}  // namespace ConstellationGround

}  // namespace quarn
