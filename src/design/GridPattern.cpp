/*
 * Turns a viewport into a dot lattice: make works out the pitch and a phase for each axis, and
 * dots walks the canvas from those values.
 */
#include "design/GridPattern.hpp"

#include <cmath>

namespace quarn {

GridPattern GridPattern::make(const VeruViewport& viewport, double spacing, double width, double height) {
    GridPattern pattern;
    double step = spacing * viewport.scale;
    // Bad input (non-positive or not a number) must not loop forever or fill memory.
    if (!(step > 0) || !std::isfinite(step)) step = 18;
    while (step < 18) step *= 2;
    pattern.step = step;
    // fmod keeps the dividend's sign, so each origin lies between -step and step: width 100,
    // offset -70 and step 18 leave -2.
    pattern.originX = std::fmod(width / 2 + viewport.offset.width, step);
    pattern.originY = std::fmod(height / 2 + viewport.offset.height, step);
    return pattern;
}

std::vector<VeruViewport::Point> GridPattern::dots(double width, double height) const {
    std::vector<VeruViewport::Point> out;
    if (!(step > 0)) return out;
    for (double x = originX - step; x < width + step; x += step) {
        for (double y = originY - step; y < height + step; y += step) out.push_back({x, y});
    }
    return out;
}

}  // namespace quarn
