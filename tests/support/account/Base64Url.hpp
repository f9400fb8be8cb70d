#pragma once

#include "base/Base64.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>

// base64url without padding (RFC 4648 section 5), the form of every byte value
// in WebAuthn JSON.
namespace quarn::test::base64url {

std::string encode(std::span<const uint8_t> bytes);
inline std::string encode(std::string_view text) {
    return encode(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// Strict, as a backend reads it: the URL alphabet only, no padding, no blanks.
std::optional<Bytes> decode(std::string_view text);

}  // namespace quarn::test::base64url
