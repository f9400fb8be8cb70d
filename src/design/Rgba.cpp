/*
 * Blends colours and prints them as CSS, working on straight alpha throughout.
 */
#include "design/Rgba.hpp"

#include <cstdio>

namespace quarn {

Rgba Rgba::mix(const Rgba& to, double t) const {
    return {red + (to.red - red) * t, green + (to.green - green) * t, blue + (to.blue - blue) * t,
            alpha + (to.alpha - alpha) * t};
}

std::string Rgba::css() const {
    char text[96];
    std::snprintf(text, sizeof text, "rgba(%.4g%%, %.4g%%, %.4g%%, %.4g)", red * 100, green * 100, blue * 100, alpha);
    return text;
}

Rgba Rgba::over(const Rgba& top) const {
    // Two half-transparent layers give 0.5 + 0.5 × 0.5 = 0.75.
    const double a = top.alpha + alpha * (1 - top.alpha);
    // A fully transparent result has no colour to recover, and the division by a below needs a
    // positive value.
    if (a <= 0) return {0, 0, 0, 0};
    auto channel = [&](double under, double above) {
        return (above * top.alpha + under * alpha * (1 - top.alpha)) / a;
    };
    return {channel(red, top.red), channel(green, top.green), channel(blue, top.blue), a};
}

}  // namespace quarn
