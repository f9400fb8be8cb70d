#pragma once

#include "app/Profile.hpp"

#include <string>
#include <vector>

namespace quarn {

class ProfileContext;

// What the sidebar's top strip shows: "Private" in a private window, else the
// window's profile once the application has two or more profiles, else nothing.
struct SidebarBadge {
    enum class Kind { none, privateWindow, profile };

    Kind kind = Kind::none;
    std::string text;
    std::string symbol;
    // Palette index of a profile badge; a private badge uses the violet accent.
    int colorIndex = 0;

    // `profiles` is the application's list; the window's profile is looked up
    // in it by id so that a rename shows at once.
    static SidebarBadge forWindow(const ProfileContext& context, const std::vector<Profile>& profiles);

    bool operator==(const SidebarBadge&) const = default;
};

}  // namespace quarn
