/*
 * Blends a view between its removed look and its place in line with progress, flipping the
 * horizontal slide for right-to-left layouts.
 */
#include "design/VeruTransition.hpp"

#include <algorithm>

namespace quarn {

VeruTransition::Frame VeruTransition::frameAt(double progress, double width, double height, bool rightToLeft) const {
    const double away = 1 - progress;
    Frame frame;
    frame.opacity = fades ? std::clamp(progress, 0.0, 1.0) : 1.0;
    double dx = offsetX, dy = offsetY;
    const double leading = rightToLeft ? width : -width;
    switch (moveFrom) {
        case Edge::none: break;
        case Edge::leading: dx += leading; break;
        case Edge::trailing: dx -= leading; break;
        case Edge::top: dy -= height; break;
        case Edge::bottom: dy += height; break;
    }
    // Leading edge, width 200, left to right, progress 0.25: -200 × 0.75 = -150; at an overshoot
    // of 1.1 it is +20.
    frame.translateX = dx * away;
    frame.translateY = dy * away;
    frame.scale = scale + (1 - scale) * progress;
    frame.anchorX = anchorX;
    frame.anchorY = anchorY;
    return frame;
}

}  // namespace quarn
