#pragma once

#include "base/Dates.hpp"
#include "base/Json.hpp"

#include <concepts>
#include <expected>
#include <optional>
#include <string_view>

namespace quarn {

// The one reader of synchronised payloads: strict JSON, every field that is not
// optional present with a value of its kind, null read as absent, unknown keys
// ignored, points in time from milliseconds since 1970 (fraction kept). A
// tombstone's empty text fails like any other text that is not a record.
//
// A type with a reader of its own (read without building a document, for payloads
// read by the thousand) takes the plain ones; the rest, errors included, go
// through the document, which gives the same answer for whatever it takes.
template <typename T>
concept StreamedSyncPayload = requires(std::string_view bytes) {
    { T::readSyncPayload(bytes) } -> std::same_as<std::optional<T>>;
};

class SyncPayloadDecoder {
public:
    template <typename T>
    std::expected<T, JsonError> decode(std::string_view bytes) const {
        if constexpr (StreamedSyncPayload<T>) {
            if (auto read = T::readSyncPayload(bytes)) return std::move(*read);
        }
        try {
            return decodeJson<T>(json::parse(bytes), DateStyle::millisecondsSince1970);
        } catch (const JsonError& error) {
            return std::unexpected(error);
        }
    }
};

inline constexpr SyncPayloadDecoder syncPayloadDecoder{};

}  // namespace quarn
