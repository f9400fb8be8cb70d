#pragma once

#include "base/Dates.hpp"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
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

// A day in the long date style of the current locale, without the time
// ("December 16, 2026" in English), in the local time zone.
std::string formatLongDate(Date date);

enum class RelativeDateStyle {
    full,         // "2 hours ago", "yesterday", "in 3 days"
    abbreviated,  // "2 hr. ago", "yesterday", "in 3 days"
};

// `date` relative to `now` in the current locale, in the largest whole unit that
// fits (seconds up to years); the locale's names for the nearest days where it
// has them ("yesterday", "tomorrow").
std::string formatRelativeDate(Date date, Date now, RelativeDateStyle style = RelativeDateStyle::full);

// A moment in the abbreviated date style and the short time style of the
// current locale ("Dec 16, 2026, 9:41 PM" in English), in the local time zone.
std::string formatAbbreviatedDateShortTime(Date date);

// Day headings and times of day as a list of visits shows them, in the current
// locale and the local time zone (or a given one). Building ICU's formatters
// costs far more than using them, so a list makes one and keeps it.
class DayFormatter {
public:
    // `zoneID` is an Olson identifier ("Europe/Berlin"); none for the local zone.
    explicit DayFormatter(std::optional<std::string> zoneID = std::nullopt);
    ~DayFormatter();
    // The formatter of the current locale and the local zone, shared on this
    // thread while both stay the same: a list opened again reads the times it
    // formatted before instead of building ICU's formatters anew.
    static std::shared_ptr<const DayFormatter> local();
    DayFormatter(const DayFormatter&) = delete;
    DayFormatter& operator=(const DayFormatter&) = delete;

    // The day of `date` seen from `now`: the locale's words for today, yesterday
    // and tomorrow ("Today"), else the full date with the weekday
    // ("Wednesday, December 16, 2026" in English).
    std::string heading(Date date, Date now) const;
    // The time of day only, in the locale's short form ("9:41 PM" in English).
    std::string shortTime(Date date) const;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace quarn
