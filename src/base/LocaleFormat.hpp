#pragma once

#include "base/Dates.hpp"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace quarn {

// A localized format filled in: each "%d" and "%s" in turn takes the next
// argument, already formatted ("%%" is a percent sign). Placeholders without
// an argument are left as they are.
std::string fillFormat(std::string_view format, std::initializer_list<std::string> args);

// A whole number as the current locale writes it ("1,234" in English).
std::string formatCount(int64_t value);

// A size in bytes as file sizes are shown, in decimal units: "532 bytes",
// "1 byte", then one decimal of kB, MB, GB, TB or PB ("1.5 MB"), with the
// current locale's digits and unit names. Negative sizes count as 0.
std::string formatFileSize(int64_t bytes);

// A day in the abbreviated date style of the current locale, without the time
// ("Dec 16, 2026" in English), in the local time zone.
std::string formatAbbreviatedDate(Date date);

// `date` relative to `now` in the current locale, with named forms where the
// locale has them and full unit names: "now", "yesterday", "3 hours ago",
// "in 2 weeks". The unit is the largest calendar field (local time zone) in
// which the two differ.
std::string formatRelativeDate(Date date, Date now);

}  // namespace quarn
