/*
 * Converts dates to and from ISO 8601 text and millisecond counts, checking incoming values
 * against the range of Date before they are cast to its finer ticks. The JSON codecs sit on top of
 * these conversions and turn an empty result into a JsonError. JsonCodec<Date> chooses between the
 * two forms by a per-thread style, which a DateStyleScope sets for its lifetime and then puts
 * back.
 */
#include "base/Dates.hpp"

#include <cmath>
#include <cstdio>

namespace quarn {

using namespace std::chrono;

namespace {

thread_local DateStyle tCurrentStyle = DateStyle::iso8601;

// Whole seconds that Date can hold.
constexpr int64_t kMinSeconds = duration_cast<seconds>(Date::duration::min()).count() + 1;
constexpr int64_t kMaxSeconds = duration_cast<seconds>(Date::duration::max()).count() - 1;
// One whole millisecond is kept free at each end, so that dateFromMillisecondsSince1970() can add
// a fraction of up to a millisecond without overflow.
constexpr int64_t kMinMilliseconds = duration_cast<milliseconds>(Date::duration::min()).count() + 1;
constexpr int64_t kMaxMilliseconds = duration_cast<milliseconds>(Date::duration::max()).count() - 1;

std::optional<Date> dateFromSeconds(int64_t s) {
    // The test comes before the cast, since the multiplication to finer ticks could overflow.
    if (s < kMinSeconds || s > kMaxSeconds) return std::nullopt;
    return Date(duration_cast<Date::duration>(seconds(s)));
}

// Reads exactly `count` decimal digits at `pos`.
bool digits(std::string_view text, size_t pos, size_t count, int& out) {
    if (pos + count > text.size()) return false;
    out = 0;
    for (size_t i = pos; i < pos + count; ++i) {
        char c = text[i];
        if (c < '0' || c > '9') return false;
        out = out * 10 + (c - '0');
    }
    return true;
}

std::optional<Date> dateFromWholeMilliseconds(int64_t ms) {
    if (ms < kMinMilliseconds || ms > kMaxMilliseconds) return std::nullopt;
    return Date(duration_cast<Date::duration>(milliseconds(ms)));
}

}  // namespace

std::string formatISO8601(Date date) {
    // Rounding down, not towards zero, keeps the time of day from going negative before 1970: half
    // a second before the epoch becomes second -1 and prints as 1969-12-31T23:59:59Z.
    auto secs = floor<seconds>(date);
    auto day = floor<days>(secs);
    year_month_day ymd(day);
    hh_mm_ss hms(secs - day);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                  static_cast<int>(hms.seconds().count()));
    return buf;
}

std::optional<Date> parseISO8601(std::string_view text) {
    // 0123456789012345678 9
    // YYYY-MM-DDTHH:MM:SS Z | ±HH:MM
    int y, mo, d, h, mi, s;
    // Nineteen characters of date and time plus at least one for the zone; this also makes the
    // fixed indexes below valid.
    if (text.size() < 20) return std::nullopt;
    if (!digits(text, 0, 4, y) || text[4] != '-' || !digits(text, 5, 2, mo) || text[7] != '-' ||
        !digits(text, 8, 2, d) || text[10] != 'T' || !digits(text, 11, 2, h) || text[13] != ':' ||
        !digits(text, 14, 2, mi) || text[16] != ':' || !digits(text, 17, 2, s))
        return std::nullopt;
    int offsetMinutes = 0;
    auto zone = text.substr(19);
    if (zone == "Z") {
        offsetMinutes = 0;
    } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
        int oh, om;
        if (!digits(zone, 1, 2, oh) || !digits(zone, 4, 2, om) || oh > 23 || om > 59) return std::nullopt;
        // Minutes east of UTC, subtracted from the local time below: 05:15:11+02:00 gives 120
        // minutes and so 03:15:11Z.
        offsetMinutes = (zone[0] == '+' ? 1 : -1) * (oh * 60 + om);
    } else {
        return std::nullopt;  // fractions, lower-case z, missing zone, trailing text
    }
    year_month_day ymd{year(y), month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
    // ok() refuses dates such as 30 February. A leap second written as 60 is refused as well.
    if (!ymd.ok() || h > 23 || mi > 59 || s > 59) return std::nullopt;
    int64_t total = sys_days(ymd).time_since_epoch().count() * int64_t{86400} + h * 3600 + mi * 60 + s -
                    int64_t{offsetMinutes} * 60;
    return dateFromSeconds(total);
}

int64_t wholeSecondsSince1970(Date date) {
    return floor<seconds>(date).time_since_epoch().count();
}

int64_t millisecondsSince1970(Date date) {
    return floor<milliseconds>(date).time_since_epoch().count();
}

double fractionalMillisecondsSince1970(Date date) {
    // Whole milliseconds and the rest apart, so the whole part converts exactly.
    auto whole = floor<milliseconds>(date);
    // For 1.5 ms before 1970 the whole part is -2 and the rest 0.5, which add up to -1.5.
    return static_cast<double>(whole.time_since_epoch().count()) + duration<double, std::milli>(date - whole).count();
}

std::optional<Date> dateFromMillisecondsSince1970(double ms) {
    // NaN and the infinities have to go before the cast to an integer below.
    if (!std::isfinite(ms)) return std::nullopt;
    // Whole milliseconds and the fraction apart: a double holds today's
    // millisecond counts exactly but not their nanosecond counts.
    double whole = std::floor(ms);
    if (whole < static_cast<double>(kMinMilliseconds) || whole > static_cast<double>(kMaxMilliseconds))
        return std::nullopt;
    // Never negative, because whole was rounded down: -1.5 splits into -2 and 0.5, and the
    // fraction becomes 500000 ns added to -2 ms.
    auto fraction = round<Date::duration>(duration<double, std::milli>(ms - whole));
    auto date = dateFromWholeMilliseconds(static_cast<int64_t>(whole));
    if (!date) return std::nullopt;
    return *date + fraction;
}

DateStyle currentDateStyle() {
    return tCurrentStyle;
}

// Scopes nest, as each remembers the style it found. They must end in reverse order and on the
// thread that made them, because the style is thread-local.
DateStyleScope::DateStyleScope(DateStyle style) : previous_(tCurrentStyle) {
    tCurrentStyle = style;
}

DateStyleScope::~DateStyleScope() {
    tCurrentStyle = previous_;
}

Date ISO8601DateCodec::decode(const Json& j) {
    auto text = JsonCodec<std::string>::decode(j);
    if (auto date = parseISO8601(text)) return *date;
    throw JsonError("not an ISO 8601 date in whole seconds: \"" + text + "\"");
}

Json ISO8601DateCodec::encode(Date date) {
    return formatISO8601(date);
}

Date MillisecondsDateCodec::decode(const Json& j) {
    std::optional<Date> date;
    // Signed integers skip the double. Unsigned ones go through it, so a value too large for int64
    // meets the range check instead of wrapping; counts within the range are exact in a double
    // anyway.
    if (j.is_number_integer() && !j.is_number_unsigned())
        date = dateFromWholeMilliseconds(j.get<int64_t>());
    else
        date = dateFromMillisecondsSince1970(JsonCodec<double>::decode(j));
    if (date) return *date;
    throw JsonError("date out of range: " + j.dump());
}

Json MillisecondsDateCodec::encode(Date date) {
    double ms = fractionalMillisecondsSince1970(date);
    // Date's whole range lies well inside int64 milliseconds.
    if (ms == std::trunc(ms)) return static_cast<int64_t>(ms);
    return ms;
}

Date JsonCodec<Date>::decode(const Json& j) {
    return currentDateStyle() == DateStyle::iso8601 ? ISO8601DateCodec::decode(j) : MillisecondsDateCodec::decode(j);
}

Json JsonCodec<Date>::encode(Date date) {
    return currentDateStyle() == DateStyle::iso8601 ? ISO8601DateCodec::encode(date)
                                                    : MillisecondsDateCodec::encode(date);
}

}  // namespace quarn
