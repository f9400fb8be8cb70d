#pragma once

// Points in time and their two stored forms: ISO 8601 text in whole seconds
// (JSON files of the storage root) and milliseconds since 1970 (sync payloads).

#include "base/Json.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarn {

// The program's date type. Nanosecond ticks: it covers the years 1678 to 2261;
// stored dates outside that range are rejected as out of range when read.
using Date = std::chrono::system_clock::time_point;

// "2026-12-16T03:15:11Z": UTC, the fraction of the second dropped.
std::string formatISO8601(Date date);

// Reads "YYYY-MM-DDTHH:MM:SSZ" or the same with a "+HH:MM"/"-HH:MM" offset.
// Fractional seconds, missing parts and impossible dates give nothing.
std::optional<Date> parseISO8601(std::string_view text);

// Whole seconds since 1970, the fraction dropped (rounded towards the past).
int64_t wholeSecondsSince1970(Date date);

// Whole milliseconds since 1970 (rounded towards the past).
int64_t millisecondsSince1970(Date date);

// Milliseconds since 1970 with their fraction, as near as a double holds them.
double fractionalMillisecondsSince1970(Date date);

// The date `milliseconds` after 1970 (fractions kept to the clock's precision);
// nothing when it is not finite or lies outside Date's range.
std::optional<Date> dateFromMillisecondsSince1970(double milliseconds);

// ---------------------------------------------------------------------------
// JSON
// ---------------------------------------------------------------------------

enum class DateStyle {
    iso8601,                // file stores (the default)
    millisecondsSince1970,  // sync payloads: the fraction of a millisecond is kept
};

// The style used by JsonCodec<Date> on this thread: iso8601 unless a
// DateStyleScope says otherwise. Records just declare Date fields; the
// encoder or decoder in charge picks the form, the way a platform encoder's
// date strategy does.
DateStyle currentDateStyle();

class DateStyleScope {
public:
    explicit DateStyleScope(DateStyle style);
    ~DateStyleScope();
    DateStyleScope(const DateStyleScope&) = delete;
    DateStyleScope& operator=(const DateStyleScope&) = delete;

private:
    DateStyle previous_;
};

// A field that always has one form, whatever the current style:
//     json::required<Date, ISO8601DateCodec>(j, "savedAt")
struct ISO8601DateCodec {
    static Date decode(const Json& j);  // a string in ISO 8601 form
    static Json encode(Date date);      // whole seconds with Z
};

struct MillisecondsDateCodec {
    static Date decode(const Json& j);  // any number, integral or not
    // An integer for a whole number of milliseconds, otherwise a fractional number.
    static Json encode(Date date);
};

template <>
struct JsonCodec<Date> {
    static Date decode(const Json& j);
    static Json encode(Date date);
};

// Encodes or decodes a whole value with one date style.
template <typename T>
Json encodeJson(const T& value, DateStyle style) {
    DateStyleScope scope(style);
    return JsonCodec<T>::encode(value);
}

template <typename T>
T decodeJson(const Json& j, DateStyle style) {
    DateStyleScope scope(style);
    return JsonCodec<T>::decode(j);
}

}  // namespace quarn
