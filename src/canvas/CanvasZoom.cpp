/*
 * Changes a viewport's scale in clamped steps and pinches, and words that scale as a percentage.
 */
#include "canvas/CanvasZoom.hpp"

#include <algorithm>
#include <cmath>

namespace quarn {

void CanvasZoom::step(VeruViewport& viewport, double factor) {
    const double old = viewport.scale;
    const double scale = std::min(kMaxScale, std::max(kMinScale, old * factor));
    // The ratio uses the clamped scale: from 2.5, a factor of 1.25 stops at 3, so the offset grows
    // by 1.2.
    viewport.offset.width *= scale / old;
    viewport.offset.height *= scale / old;
    viewport.scale = scale;
}

void CanvasZoom::commandScroll(VeruViewport& viewport, double dy) {
    step(viewport, dy > 0 ? 1.05 : 0.95);
}

void CanvasZoom::pinch(VeruViewport& viewport, double magnification) {
    viewport.pinch(magnification, {0, 0}, kMinScale, kMaxScale);
}

std::string CanvasZoom::label(double scale) {
    return std::to_string(std::llround(scale * 100)) + " %";
}

}  // namespace quarn
