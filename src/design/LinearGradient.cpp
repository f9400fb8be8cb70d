/*
 * Samples, fades and prints a gradient whose stop positions follow only from the index and number
 * of its colours.
 */
#include "design/LinearGradient.hpp"

#include <algorithm>
#include <cmath>

namespace quarn {

double LinearGradient::stopOffset(size_t i) const {
    // Below two colours the divisor would be zero or wrap around.
    return colors.size() < 2 ? 0.0 : static_cast<double>(i) / static_cast<double>(colors.size() - 1);
}

Rgba LinearGradient::colorAt(double t) const {
    if (colors.empty()) return {0, 0, 0, 0};
    if (colors.size() == 1) return colors.front();
    t = std::clamp(t, 0.0, 1.0);
    const double scaled = t * static_cast<double>(colors.size() - 1);
    // Capping i at the last pair keeps colors[i + 1] in range: three colours at t = 1 give scaled
    // 2, i 1 and a fraction of 1, which is the last colour.
    const size_t i = std::min(static_cast<size_t>(std::floor(scaled)), colors.size() - 2);
    return colors[i].mix(colors[i + 1], scaled - static_cast<double>(i));
}

LinearGradient LinearGradient::opacity(double factor) const {
    LinearGradient out = *this;
    for (auto& c : out.colors) c = c.opacity(factor);
    return out;
}

std::string LinearGradient::css() const {
    std::string text = direction == Direction::diagonal ? "linear-gradient(to bottom right" : "linear-gradient(to right";
    for (const auto& c : colors) text += ", " + c.css();
    return text + ")";
}

}  // namespace quarn
