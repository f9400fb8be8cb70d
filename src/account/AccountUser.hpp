#pragma once

#include "base/Json.hpp"

#include <optional>
#include <string>

namespace quarn {

// The signed-in user as a session carries it. Times are milliseconds since 1970.
struct AccountUser {
    std::string id;
    std::string displayName;
    std::optional<double> createdAt;

    static AccountUser fromJson(const Json& j);
    Json toJson() const;
    friend bool operator==(const AccountUser&, const AccountUser&) = default;
};

}  // namespace quarn
