#pragma once

#include "base/Dates.hpp"

namespace quarn {

// Dates are stored in SQLite as real seconds since 1970.
double secondsSince1970(Date date);
// Seconds outside what a Date can hold are clamped to its range; NaN gives 1970.
Date dateFromSecondsSince1970(double seconds);

}  // namespace quarn
