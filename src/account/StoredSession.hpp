#pragma once

#include "account/AccountUser.hpp"
#include "base/Json.hpp"

#include <optional>
#include <string>

namespace quarn {

// The session kept in the account's secret store between launches. Its stored
// member is "deviceID"; every wire record spells it "deviceId".
struct StoredSession {
    std::string token;
    AccountUser user;
    std::string deviceID;
    double expiresAt = 0;  // milliseconds since 1970

    static StoredSession fromJson(const Json& j);
    Json toJson() const;

    // The stored text, and back; nothing for text that is no stored session.
    std::string encode() const;
    static std::optional<StoredSession> decode(std::string_view text);

    friend bool operator==(const StoredSession&, const StoredSession&) = default;
};

}  // namespace quarn
