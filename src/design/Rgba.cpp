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

}  // namespace quarn
