#pragma once

#include <optional>
#include <string>

namespace quarn {

// The numbers and texts of the focus pill and the focus trail.
struct FocusProgress {
    // 0 for progress at or below 0, else min(progress, 1) as a whole percent,
    // halves rounded away from zero.
    static int percent(double progress);
    // "43 %": the percent, a blank and a percent sign, localized.
    static std::string percentageText(double progress);
    // "%d min left" for one minute or more; nothing otherwise.
    static std::optional<std::string> minutesLeftText(std::optional<int> minutesLeft);

    // The pill is fully opaque under the pointer, else at this opacity.
    static constexpr double restingOpacity = 0.82;
    // Width of the trail's fill in a trail `width` wide and `thickness` high:
    // the share of the width that `progress` gives (0 at or below 0, the
    // whole width above 1), and at least a stub of twice the thickness once
    // progress passes 0.001.
    static double trailFillWidth(double progress, double width, double thickness);
};

}  // namespace quarn
