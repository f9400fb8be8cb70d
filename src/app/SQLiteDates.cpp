#include "app/SQLiteDates.hpp"

#include <cmath>

namespace quarn {

double secondsSince1970(Date date) {
    return std::chrono::duration<double>(date.time_since_epoch()).count();
}

Date dateFromSecondsSince1970(double seconds) {
    using Ticks = Date::duration;
    if (std::isnan(seconds)) return Date{};
    // Keep well inside the tick range so the conversion cannot overflow.
    const double limit = std::chrono::duration<double>(Ticks::max()).count() * 0.999;
    if (seconds > limit) seconds = limit;
    if (seconds < -limit) seconds = -limit;
    return Date(std::chrono::round<Ticks>(std::chrono::duration<double>(seconds)));
}

}  // namespace quarn
