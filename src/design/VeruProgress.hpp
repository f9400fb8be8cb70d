#pragma once

#include "design/MotionPolicy.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace quarn {

// What a progress indicator draws and announces (the widget is VeruProgressIndicator).
struct VeruProgress {
    // spinner: work of unknown length, as a turning arc (the indicator for busy
    // rows, panels and buttons); its progress is never known.
    enum class Style { line, ring, spinner };

    // Seconds of one pass of the indeterminate segment, and its width as a share of the bar.
    static constexpr double indeterminatePeriod = 1.4;
    static constexpr double segmentShare = 0.3;
    static constexpr double stillOpacity = 0.6;

    // Width of the filled capsule of a known progress on a bar `width` wide: the
    // progress (kept within 0 … 1, not-a-number as 0) of the width, at least 6 × thickness.
    static double lineFillWidth(double progress, double thickness, double width);
    // Share of the circle the ring's arc covers: a quarter when indeterminate, else the
    // progress kept within 0.02 … 1.
    static double ringTrim(std::optional<double> progress);

    struct Segment {
        double x = 0;
        double width = 0;
    };
    // The sliding segment at `seconds` since the reference date: all bars move in step.
    static Segment indeterminateSegment(double seconds, double width);
    // Seconds of one turn of the spinner, and the share of the circle its arc covers.
    static constexpr double spinnerPeriod = 1.0;
    static constexpr double spinnerArc = 0.3;
    // Where the spinner's arc starts at `seconds` since the reference date, in turns
    // clockwise from the top, within 0 … 1: all spinners turn in step.
    static double spinnerTurn(double seconds);
    // A spinner turns unless the user asked for reduced motion (it shows work going
    // on, so power saving and background windows do not still it); otherwise its arc
    // stands at the top.
    static bool spins(const MotionPolicy& policy) { return !policy.reduceMotion; }
    // Seconds since 1 January 2001, 00:00 UTC.
    static double secondsSinceReferenceDate(std::chrono::system_clock::time_point time);
    // The indeterminate bar slides only while the policy allows decorative motion;
    // otherwise it is a still full-width bar at 60 %.
    static bool slides(const MotionPolicy& policy) { return policy.allowsDecorativeMotion(); }

    // The accessible name: the label, or "Loading" when it is empty.
    static std::string accessibilityLabel(std::string_view label);
    // The accessible value: empty when indeterminate (or not a finite number), else the
    // whole percentage truncated toward zero, a blank and "%" ("42 %" for 0.429).
    static std::string accessibilityValue(std::optional<double> progress);
};

}  // namespace quarn
