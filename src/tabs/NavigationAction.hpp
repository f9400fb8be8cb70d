#pragma once

#include "base/Url.hpp"

#include <optional>

namespace quarn {

// What the engine tells about a navigation it is about to start, as much as
// the policy needs. The platform fills it; where the engine tells less, the
// platform's fallbacks are documented where it fills the record.
struct NavigationAction {
    enum class Type { linkActivated, formSubmitted, backForward, reload, formResubmitted, other };

    // The request's address; nothing when it has none (or it does not parse).
    std::optional<Url> url;
    // The target is the main frame (or there is no target frame).
    bool isMainFrame = true;
    Type type = Type::other;
    // Ctrl (the original's Command) and Shift held while the link was activated.
    bool commandKey = false;
    bool shiftKey = false;
    // A link with a download attribute.
    bool requestsDownload = false;
    // The address of the frame that started the navigation, when known.
    std::optional<Url> sourceURL;

    bool operator==(const NavigationAction&) const = default;
};

}  // namespace quarn
