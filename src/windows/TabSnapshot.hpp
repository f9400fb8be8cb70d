#pragma once

#include "base/Base64.hpp"
#include "base/Json.hpp"
#include "base/Uuid.hpp"

#include <cstddef>
#include <optional>
#include <string>

namespace quarn {

// What rebuilds one tab without loading it; also what a window keeps of a
// recently closed tab.
struct TabSnapshot {
    // Larger interaction states are never stored: the tab comes back with its
    // address but without its history.
    static constexpr size_t kMaxInteractionStateBytes = 2'000'000;

    Uuid id = Uuid::random();
    std::optional<std::string> url;  // absolute text; none for a tab without an address
    std::string title;
    bool isPinned = false;
    std::optional<Uuid> groupID;
    std::optional<Uuid> workspaceID;
    // WebKit's session state of the web view, stored and handed back unchanged.
    std::optional<Bytes> interactionState;
    std::optional<Uuid> openerID;

    // `state` when it is small enough to be kept, otherwise nothing.
    static std::optional<Bytes> keepableInteractionState(std::optional<Bytes> state);

    bool operator==(const TabSnapshot&) const = default;

    static TabSnapshot fromJson(const Json& j);
    // Leaves out an interaction state above the limit.
    Json toJson() const;
};

}  // namespace quarn
