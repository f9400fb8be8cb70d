#include "design/VeruViewport.hpp"

#include <algorithm>

namespace quarn {

void VeruViewport::pinch(double magnification, Point anchor, double minScale, double maxScale) {
    if (!baseScale) {
        baseScale = scale;
        baseOffset = offset;
    }
    const double newScale = std::min(maxScale, std::max(minScale, magnification * *baseScale));
    const double ratio = newScale / *baseScale;
    offset = {anchor.x - ratio * (anchor.x - baseOffset->width), anchor.y - ratio * (anchor.y - baseOffset->height)};
    scale = newScale;
}

void VeruViewport::endGesture() {
    baseScale.reset();
    baseOffset.reset();
}

}  // namespace quarn
