#pragma once

#include "base/Dates.hpp"
#include "base/Json.hpp"

#include <expected>
#include <string>

namespace quarn {

// The one writer of synchronised payloads. Merges compare payload bytes, so every
// writer of a record goes through this encoder: compact JSON, the keys of every
// object in ascending order, absent optionals left out, points in time as
// milliseconds since 1970 with their fraction (a whole number as an integer,
// otherwise the shortest text that reads back as the same double).
class SyncPayloadEncoder {
public:
    template <typename T>
    std::expected<std::string, JsonError> encode(const T& value) const {
        try {
            return write(encodeJson(value, DateStyle::millisecondsSince1970));
        } catch (const JsonError& error) {
            return std::unexpected(error);
        }
    }

    // The compact text of a JSON value as the encoder writes it. Throws JsonError
    // for a number that is not finite.
    static std::string write(const Json& value);
};

inline constexpr SyncPayloadEncoder syncPayloadEncoder{};

}  // namespace quarn
