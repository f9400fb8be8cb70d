#pragma once

#include "base/Point.hpp"
#include "base/Rect.hpp"
#include "design/VeruViewport.hpp"

namespace quarn {

// Where the canvas lies on a board surface of width × height: the canvas origin
// sits at the surface's centre shifted by the viewport's offset, and canvas
// lengths are multiplied by its scale.
struct CanvasSurfaceTransform {
    VeruViewport viewport;
    double width = 0;
    double height = 0;

    Point toScreen(Point canvas) const;
    Point toCanvas(Point screen) const;

    // The canvas area the surface shows.
    Rect visibleRect() const;
    // Whether a canvas frame meets the visible area (edges touching count).
    bool isVisible(const Rect& frame) const;
};

}  // namespace quarn
