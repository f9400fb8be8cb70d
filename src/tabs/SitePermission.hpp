#pragma once

#include "base/Json.hpp"

#include <span>
#include <string>

namespace quarn {

// A capability a site may be allowed or denied, remembered per site.
enum class SitePermission { camera, microphone, popups, javascript };

inline constexpr EnumCase<SitePermission> kSitePermissionCases[] = {
    {SitePermission::camera, "camera"},
    {SitePermission::microphone, "microphone"},
    {SitePermission::popups, "popups"},
    {SitePermission::javascript, "javascript"},
};
constexpr std::span<const EnumCase<SitePermission>> enumCases(SitePermission) {
    return kSitePermissionCases;
}

// "Camera", "Microphone", "Pop-up windows", "JavaScript", localised.
std::string title(SitePermission permission);

}  // namespace quarn
