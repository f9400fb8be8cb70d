#pragma once

#include "base/Dates.hpp"
#include "base/Json.hpp"

#include <expected>
#include <string_view>

namespace quarn {

// The one reader of synchronised payloads: strict JSON, every field that is not
// optional present with a value of its kind, null read as absent, unknown keys
// ignored, points in time from milliseconds since 1970 (fraction kept). A
// tombstone's empty text fails like any other text that is not a record.
class SyncPayloadDecoder {
public:
    template <typename T>
    std::expected<T, JsonError> decode(std::string_view bytes) const {
        try {
            return decodeJson<T>(json::parse(bytes), DateStyle::millisecondsSince1970);
        } catch (const JsonError& error) {
            return std::unexpected(error);
        }
    }
};

inline constexpr SyncPayloadDecoder syncPayloadDecoder{};

}  // namespace quarn
