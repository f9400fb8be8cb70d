#pragma once

#include "design/Rgba.hpp"

#include <string>
#include <vector>

namespace quarn {

// A linear gradient with evenly spaced stops, running either from the top-leading
// corner to the bottom-trailing corner or from the leading to the trailing edge.
struct LinearGradient {
    enum class Direction { diagonal, horizontal };

    Direction direction = Direction::horizontal;
    std::vector<Rgba> colors;

    // Position of stop i (0 … 1).
    double stopOffset(size_t i) const;
    // The colour at position t (0 … 1), interpolated between the stops.
    Rgba colorAt(double t) const;
    // Every stop with its opacity multiplied by factor.
    LinearGradient opacity(double factor) const;
    // A CSS `linear-gradient(…)` for left-to-right text.
    std::string css() const;

    friend bool operator==(const LinearGradient&, const LinearGradient&) = default;
};

}  // namespace quarn
