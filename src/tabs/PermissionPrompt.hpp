#pragma once

#include "base/Uuid.hpp"
#include "tabs/SitePermission.hpp"

#include <functional>
#include <string>
#include <vector>

namespace quarn {

// A pending camera or microphone request of a tab; a tab keeps at most one.
struct PermissionPrompt {
    Uuid id = Uuid::random();
    std::string host;  // of the requesting origin, as the engine gave it; may be empty
    // [camera], [microphone] or [camera, microphone].
    std::vector<SitePermission> permissions;
    // Answers the request; called once, on the main thread.
    std::function<void(bool allow, bool remember)> resolve;
};

}  // namespace quarn
