#pragma once

#include "base/Json.hpp"
#include "base/Uuid.hpp"
#include "windows/TabGroup.hpp"
#include "windows/TabSnapshot.hpp"

#include <optional>
#include <string>
#include <vector>

namespace quarn {

// The saved form of one browser window.
struct WindowSnapshot {
    // Every tab of the window, of all its workspaces, in tab order.
    std::vector<TabSnapshot> tabs;
    std::optional<Uuid> selectedTabID;
    std::vector<TabGroup> groups;
    // None, or a profile that no longer exists: the default profile.
    std::optional<Uuid> profileID;
    std::optional<Uuid> activeWorkspaceID;
    // WindowFrame text; a text that does not parse counts as none.
    std::optional<std::string> frame;
    bool sidebarVisible = true;

    bool operator==(const WindowSnapshot&) const = default;

    static WindowSnapshot fromJson(const Json& j);
    Json toJson() const;
};

}  // namespace quarn
