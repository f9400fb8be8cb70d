#pragma once

#include "base/Base64.hpp"
#include "base/Json.hpp"
#include "base/Uuid.hpp"

#include <cstddef>
#include <optional>
#include <string>

namespace quarn {

// What rebuilds one tab without loading it; also what a window keeps of a
// recently closed tab. User names and passwords in addresses are never kept:
// the address loses them, and an interaction state that holds any is left out
// (the tab comes back at its address, without its history).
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

    // `state` when it is small enough and holds no credentials, otherwise nothing.
    static std::optional<Bytes> keepableInteractionState(std::optional<Bytes> state);
    // Whether the state holds an address with a user name or password, of any
    // back/forward entry, frame or redirect. The engine's format is opaque, but
    // it keeps addresses as plain text, so any "scheme://user-info@" counts.
    static bool interactionStateHasCredentials(const Bytes& state);
    // The address text without user name and password.
    static std::optional<std::string> storableAddress(const std::optional<std::string>& url);

    bool operator==(const TabSnapshot&) const = default;

    static TabSnapshot fromJson(const Json& j);
    // Leaves out user-info of the address and an interaction state that is not keepable.
    Json toJson() const;
};

}  // namespace quarn
