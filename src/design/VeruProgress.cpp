/*
 * Turns progress values and clock times into widths, arc shares and accessible text. Nothing is
 * stored between calls: positions depend only on the time passed in.
 */
#include "design/VeruProgress.hpp"

#include "base/I18n.hpp"

#include <algorithm>
#include <cmath>

namespace quarn {

double VeruProgress::lineFillWidth(double progress, double thickness, double width) {
    // Comparisons with NaN are false, so clamp alone would let it through.
    const double p = std::isnan(progress) ? 0 : std::clamp(progress, 0.0, 1.0);
    // With thickness 4, progress 0.05 of width 200 gives 10, so the minimum of 24 applies.
    return std::max(6 * thickness, p * width);
}

double VeruProgress::ringTrim(std::optional<double> progress) {
    if (!progress) return 0.25;
    if (std::isnan(*progress)) return 0.02;
    return std::clamp(*progress, 0.02, 1.0);
}

VeruProgress::Segment VeruProgress::indeterminateSegment(double seconds, double width) {
    double phase = std::fmod(seconds, indeterminatePeriod) / indeterminatePeriod;
    // fmod keeps the sign of its argument, so times before the reference date need shifting into 0
    // … 1.
    if (phase < 0) phase += 1;
    // The segment enters from beyond the left edge and leaves past the right one. At width 200 and
    // phase 0.5, x is 130 − 60 = 70 and the width 60: centred.
    return {1.3 * width * phase - segmentShare * width, segmentShare * width};
}

double VeruProgress::spinnerTurn(double seconds) {
    if (!std::isfinite(seconds)) return 0;
    double turn = std::fmod(seconds, spinnerPeriod) / spinnerPeriod;
    if (turn < 0) turn += 1;
    // Adding 1 to a tiny negative turn can round to exactly 1, the same place as 0.
    return turn >= 1 ? 0 : turn;
}

double VeruProgress::secondsSinceReferenceDate(std::chrono::system_clock::time_point time) {
    constexpr double referenceSince1970 = 978307200;  // 2001-01-01T00:00:00Z
    return std::chrono::duration<double>(time.time_since_epoch()).count() - referenceSince1970;
}

std::string VeruProgress::accessibilityLabel(std::string_view label) {
    return label.empty() ? tr("Loading") : std::string(label);
}

std::string VeruProgress::accessibilityValue(std::optional<double> progress) {
    if (!progress || !std::isfinite(*progress)) return {};
    // A hair of tolerance so that fractions such as 0.29 (28.999… × 100) read 29.
    const double scaled = *progress * 100;
    const double percent = std::trunc(scaled + (scaled >= 0 ? 1e-9 : -1e-9));
    // Tested before the cast, because converting a double beyond the range of long long is
    // undefined.
    if (std::fabs(percent) > 1e15) return {};
    return trFormat("%s %", {std::to_string(static_cast<long long>(percent))});
}

}  // namespace quarn
