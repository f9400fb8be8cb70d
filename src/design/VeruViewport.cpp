#include "design/VeruViewport.hpp"

#include <algorithm>

namespace quarn {

void VeruViewport::pinch(double magnification, Point anchor, double minScale, double maxScale) {
    if (!baseScale) {
        baseScale = scale;
        baseOffset = offset;
    }
    // A pan that ends during the pinch clears the shared base offset. Go on from
    // where the view stands now: the base that the current scale maps onto the
    // current offset, so the next frame does not jump.
    if (!baseOffset) {
        const double back = *baseScale / scale;
        baseOffset = Size{anchor.x + (offset.width - anchor.x) * back, anchor.y + (offset.height - anchor.y) * back};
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
