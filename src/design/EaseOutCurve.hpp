#pragma once

namespace quarn {

// The standard ease-out timing curve, the cubic Bézier (0, 0) (0, 0, 0.58, 1) (1, 1).
struct EaseOutCurve {
    // Progress (0 … 1) at the fraction t (0 … 1) of the duration; monotonic.
    static double value(double t);
    // d progress / d t at the fraction t.
    static double slope(double t);
};

}  // namespace quarn
