/*
 * Chooses the sidebar badge by testing for a private window first, then for fewer than two
 * profiles, and only then describing the window's profile.
 */
#include "windows/presenters/SidebarBadge.hpp"

#include "app/ProfileContext.hpp"
#include "base/I18n.hpp"

#include <algorithm>

namespace quarn {

SidebarBadge SidebarBadge::forWindow(const ProfileContext& context, const std::vector<Profile>& profiles) {
    if (context.isPrivate) return {.kind = Kind::privateWindow, .text = tr("Private"), .symbol = "eyeglasses", .colorIndex = 0};
    if (profiles.size() < 2) return {};
    auto stored = std::ranges::find(profiles, context.profile.id, &Profile::id);
    // A profile no longer in the list falls back to the window's own copy.
    const Profile& profile = stored != profiles.end() ? *stored : context.profile;
    return {.kind = Kind::profile, .text = profile.name, .symbol = profile.symbol, .colorIndex = profile.colorIndex};
}

}  // namespace quarn
