#pragma once

#include "base/Json.hpp"

#include <string>

namespace quarn {

// A device of the account that waits for another one to hand it the account
// key. Its approval code is derived from `encPublicKey` exactly as received.
struct PendingDevice {
    std::string id;
    std::string name;
    std::string platform;
    std::string model;
    std::string encPublicKey;  // base64 of its 32-byte X25519 public key
    double createdAt = 0;

    static PendingDevice fromJson(const Json& j);
    Json toJson() const;
    friend bool operator==(const PendingDevice&, const PendingDevice&) = default;
};

}  // namespace quarn
