#pragma once

#include "base/Dates.hpp"
#include "base/Uuid.hpp"

#include <optional>
#include <string>

namespace quarn {

// One open tab as the constellation sees it. Built by the window for its visible
// tabs; the constellation never changes tabs through it.
struct ConstellationItem {
    Uuid id;
    std::string title;
    std::optional<std::string> url;  // absolute address text; none without address
    std::optional<Uuid> groupID;
    std::optional<std::string> groupName;
    std::optional<int> colorIndex;
    std::optional<Uuid> parentID;  // the opener
    std::optional<Uuid> workspaceID;
    bool isPinned = false;
    bool isPrivate = false;
    Date lastActive{};

    friend bool operator==(const ConstellationItem&, const ConstellationItem&) = default;
};

}  // namespace quarn
