/*
 * Each reader asks the variant for the case it wants, so a mismatch gives nullopt or a null
 * pointer rather than an exception. Only asNumber and asTruncatedInt cross between integers and
 * reals; text is not parsed as a number.
 */
#include "app/SQLValue.hpp"

#include <cmath>
#include <limits>

namespace quarn {

std::optional<int64_t> SQLValue::asInt() const {
    if (auto* v = std::get_if<int64_t>(&storage_)) return *v;
    return std::nullopt;
}

std::optional<double> SQLValue::asDouble() const {
    if (auto* v = std::get_if<double>(&storage_)) return *v;
    return std::nullopt;
}

const std::string* SQLValue::asText() const { return std::get_if<std::string>(&storage_); }

std::optional<double> SQLValue::asNumber() const {
    if (auto* v = std::get_if<int64_t>(&storage_)) return static_cast<double>(*v);
    if (auto* v = std::get_if<double>(&storage_)) return *v;
    return std::nullopt;
}

std::optional<int64_t> SQLValue::asTruncatedInt() const {
    if (auto* v = std::get_if<int64_t>(&storage_)) return *v;
    if (auto* v = std::get_if<double>(&storage_)) {
        // Out-of-range reals saturate instead of invoking undefined behaviour.
        if (std::isnan(*v)) return 0;
        // As a double this literal rounds up to 2^63, one past the largest int64_t, so every real
        // below it fits the cast.
        if (*v >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
        if (*v <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
        return static_cast<int64_t>(*v);
    }
    return std::nullopt;
}

}  // namespace quarn
