/*
 * Turns reading progress into whole percents, translated texts and the trail's width, bounding
 * out-of-range input first.
 */
#include "design/FocusProgress.hpp"

#include "base/I18n.hpp"
#include "base/LocaleFormat.hpp"

#include <algorithm>
#include <cmath>

namespace quarn {

int FocusProgress::percent(double progress) {
    if (!(progress > 0)) return 0;  // NaN counts as no progress
    // Capping before the cast keeps huge values within int; 0.125 gives 12.5 and so 13.
    return static_cast<int>(std::round(std::min(progress, 1.0) * 100));
}

std::string FocusProgress::percentageText(double progress) {
    return fillFormat(tr("%d %%"), {formatCount(percent(progress))});
}

std::optional<std::string> FocusProgress::minutesLeftText(std::optional<int> minutesLeft) {
    if (!minutesLeft || *minutesLeft < 1) return std::nullopt;
    return fillFormat(tr("%d min left"), {formatCount(*minutesLeft)});
}

double FocusProgress::trailFillWidth(double progress, double width, double thickness) {
    double fill = 0;
    if (progress > 1) fill = width;
    else if (progress > 0) fill = width * progress;
    // In a trail 200 wide and 3 thick, progress 0.01 fills 2, so the stub of 6 wins.
    double stub = progress > 0.001 ? 2 * thickness : 0;
    return std::max(fill, stub);
}

}  // namespace quarn
