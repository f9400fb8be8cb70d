/*
 * Turns a section's order into its start delay; negative orders start at once and the longest wait
 * is 0.45 seconds.
 */
#include "design/VeruAppearTiming.hpp"

#include <algorithm>

namespace quarn {

double VeruAppearTiming::delay(int order) { return std::clamp(order, 0, maxSteps) * stepSeconds; }

}  // namespace quarn
