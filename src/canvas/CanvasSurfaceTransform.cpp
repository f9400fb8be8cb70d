/*
 * Converts between canvas and surface coordinates and tests visibility in canvas units; the scale
 * must not be zero.
 */
#include "canvas/CanvasSurfaceTransform.hpp"

namespace quarn {

Point CanvasSurfaceTransform::toScreen(Point canvas) const {
    return {canvas.x * viewport.scale + width / 2 + viewport.offset.width,
            canvas.y * viewport.scale + height / 2 + viewport.offset.height};
}

// Undoes toScreen step by step: at width 800, scale 2 and offset 10, canvas x 50 maps to 510, and
// (510 - 400 - 10) / 2 is 50.
Point CanvasSurfaceTransform::toCanvas(Point screen) const {
    return {(screen.x - width / 2 - viewport.offset.width) / viewport.scale,
            (screen.y - height / 2 - viewport.offset.height) / viewport.scale};
}

Rect CanvasSurfaceTransform::visibleRect() const {
    auto topLeft = toCanvas({0, 0});
    return {topLeft.x, topLeft.y, width / viewport.scale, height / viewport.scale};
}

bool CanvasSurfaceTransform::isVisible(const Rect& frame) const {
    auto visible = visibleRect();
    return frame.x <= visible.x + visible.width && frame.x + frame.width >= visible.x &&
           frame.y <= visible.y + visible.height && frame.y + frame.height >= visible.y;
}

}  // namespace quarn
