#pragma once

#include "base/Json.hpp"

#include <span>
#include <string>

namespace quarn {

// What the user decided about one capability of one site.
enum class PermissionDecision { ask, allow, deny };

inline constexpr EnumCase<PermissionDecision> kPermissionDecisionCases[] = {
    {PermissionDecision::ask, "ask"},
    {PermissionDecision::allow, "allow"},
    {PermissionDecision::deny, "deny"},
};
constexpr std::span<const EnumCase<PermissionDecision>> enumCases(PermissionDecision) {
    return kPermissionDecisionCases;
}

// "Ask", "Allow", "Deny", localised.
std::string title(PermissionDecision decision);

}  // namespace quarn
