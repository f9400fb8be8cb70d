#pragma once

#include "design/DynamicColor.hpp"

namespace quarn {

// The four elevations of material surfaces.
enum class VeruLevel { chrome, panel, floating, overlay };

// What a level fixes: its material and the strength of its layers.
struct VeruLevelStyle {
    DynamicColor material;
    double tintOpacity;    // of Veru::materialTint
    double rimOpacity;     // of the top-to-bottom rim gradient
    double shadowOpacity;  // black
    double shadowRadius;
    double shadowY;

    static VeruLevelStyle of(VeruLevel level);
};

}  // namespace quarn
