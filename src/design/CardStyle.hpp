#pragma once

#include "design/DynamicColor.hpp"
#include "design/Veru.hpp"

namespace quarn {

// The look of small floating cards: a rounded fill of the background colour
// with a one-point hairline drawn inside its edge, and no shadow (each card
// adds its own). The corner radius is the card's.
struct CardStyle {
    double cornerRadius = 10;

    static constexpr double borderWidth = 1;
    static constexpr const DynamicColor& fill = Veru::background;
    static constexpr const DynamicColor& border = Veru::hairline;

    static constexpr double permissionBannerRadius = 14;
    static constexpr double noticeBannerRadius = 10;
    static constexpr double findBarRadius = 10;
};

}  // namespace quarn
