#pragma once

#include <string>

namespace quarn {

// An sRGB colour with straight (not premultiplied) alpha, components from 0 to 1.
struct Rgba {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    static constexpr Rgba white(double level, double alpha = 1) { return {level, level, level, alpha}; }

    // The colour with its opacity multiplied by `factor` (as layering an opacity over it).
    constexpr Rgba opacity(double factor) const { return {red, green, blue, alpha * factor}; }

    // Component-wise interpolation; t = 0 gives *this, t = 1 gives `to`.
    Rgba mix(const Rgba& to, double t) const;

    // The colour that painting `top` over this one leaves: one fill for two stacked fills.
    Rgba over(const Rgba& top) const;

    // CSS text that GTK parses back to exactly these components: "rgba(48.6%, 36.1%, 100%, 0.16)".
    std::string css() const;

    friend constexpr bool operator==(const Rgba&, const Rgba&) = default;
};

}  // namespace quarn
