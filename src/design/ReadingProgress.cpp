/*
 * Measures scroll progress and filters out changes too small to store.
 */
#include "design/ReadingProgress.hpp"

#include <algorithm>
#include <cmath>

namespace quarn {

double ReadingProgress::measure(double contentMinY, double contentHeight, double visibleHeight) {
    const double scrollable = contentHeight - visibleHeight;
    // The negated test also sends NaN to 0, and it keeps the divisor above 1.
    if (!(scrollable > 1)) return 0;
    return std::clamp(-contentMinY / scrollable, 0.0, 1.0);
}

bool ReadingProgress::shouldWrite(double measured, double current) {
    return std::fabs(measured - current) > 0.003 || measured == 0 || measured == 1;
}

}  // namespace quarn
