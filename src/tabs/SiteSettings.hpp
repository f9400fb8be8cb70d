#pragma once

#include "base/Json.hpp"
#include "tabs/PermissionDecision.hpp"

#include <map>
#include <optional>
#include <string>

namespace quarn {

// What one site of a profile was granted, and its page zoom.
struct SiteSettings {
    // Keyed by SitePermission text; other keys are kept but never consulted.
    std::map<std::string, PermissionDecision> permissions;
    std::optional<double> pageZoom;  // none: the default of 1

    // "permissions" is required, "pageZoom" optional; a decision text that
    // names no case is an error.
    static SiteSettings fromJson(const Json& j);
    Json toJson() const;

    bool operator==(const SiteSettings&) const = default;
};

}  // namespace quarn
