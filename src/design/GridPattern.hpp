#pragma once

#include "design/VeruViewport.hpp"

#include <vector>

namespace quarn {

// The dots of the grid that follows a viewport, for a canvas of width × height.
struct GridPattern {
    double step = 0;     // distance between dots, at least 18
    double originX = 0;  // a dot column sits at originX + k × step
    double originY = 0;

    // spacing is the pitch at scale 1; both spacing and the viewport's scale are positive.
    static GridPattern make(const VeruViewport& viewport, double spacing, double width, double height);

    // Centres of every dot drawn, covering the canvas with one step to spare on each side.
    std::vector<VeruViewport::Point> dots(double width, double height) const;
};

}  // namespace quarn
