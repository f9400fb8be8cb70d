#pragma once

#include "design/ColorScheme.hpp"
#include "design/Rgba.hpp"

namespace quarn {

// A colour with a light and a dark value; which one is drawn is decided at draw
// time by the colour scheme of the subtree being drawn.
struct DynamicColor {
    Rgba light;
    Rgba dark;

    constexpr const Rgba& resolve(ColorScheme scheme) const { return scheme == ColorScheme::dark ? dark : light; }

    // The same colour in both schemes.
    static constexpr DynamicColor fixed(Rgba c) { return {c, c}; }

    constexpr DynamicColor opacity(double factor) const { return {light.opacity(factor), dark.opacity(factor)}; }

    friend constexpr bool operator==(const DynamicColor&, const DynamicColor&) = default;
};

}  // namespace quarn
