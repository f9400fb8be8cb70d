#pragma once

#include <optional>

namespace quarn {

// Geometry of a search field of a given height.
struct VeruSearchFieldMetrics {
    static constexpr double spacing = 9;
    static constexpr double clearPressScale = 0.85;
    static constexpr double clearEntranceScale = 0.6;

    static double horizontalPadding(double height) { return 0.34 * height; }
    // The surface's corner radius: the one given, else half the height.
    static double cornerRadius(double height, std::optional<double> radius) { return radius ? *radius : height * 0.5; }
};

}  // namespace quarn
