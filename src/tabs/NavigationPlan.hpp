#pragma once

#include "base/Url.hpp"
#include "tabs/NavigationAction.hpp"
#include "tabs/PermissionDecision.hpp"
#include "tabs/URLWarning.hpp"

#include <optional>
#include <string>

namespace quarn {

// What the tab knows when one of its navigation actions is decided.
struct NavigationFacts {
    // The action goes to the address the user asked for (main frame only).
    bool userInitiated = false;
    // The tab's address and the address its web view shows now.
    std::optional<Url> tabURL;
    std::optional<Url> pageURL;
    // Settings.
    bool warnOnDeceptiveURLs = true;
    bool blockPopups = true;
    // The decisions stored for the host of the action's address.
    std::optional<PermissionDecision> javaScript;
    std::optional<PermissionDecision> popups;
};

// The decision for a navigation action before anything asks the user: which
// step decides it, and what it asks for. Each step runs in a fixed order and
// the first that decides ends it.
struct NavigationPlan {
    enum class Outcome {
        cancel,           // silently
        allow,
        download,         // a link with a download attribute
        block,            // log `blockReason`; a main-frame action also raises the notice
        openApplication,  // another application's address: prompt, then cancel
        openInNewTab,     // Ctrl-click in the main frame: a new tab, then cancel
    };
    // How a main-frame navigation was started (written to the tab before any check).
    enum class Transition { link, typed, revisit };

    Outcome outcome = Outcome::cancel;
    std::optional<Transition> transition;
    std::string blockReason;
    // Shown first for a link that may be misleading; not confirming cancels.
    std::optional<URLWarning> misleading;
    // openInNewTab: select the new tab (Shift held).
    bool selectNewTab = false;
    // allow in the main frame: the site's preferences; otherwise left as they are.
    std::optional<bool> allowsContentJavaScript;
    std::optional<bool> canOpenWindowsAutomatically;

    bool operator==(const NavigationPlan&) const = default;
};

// Plans a navigation action whose address is set. Pure.
NavigationPlan planNavigationAction(const NavigationAction& action, const NavigationFacts& facts);

// Whether a page may open a window for the address it asked for (nothing or
// empty when it gave none): http, https, about and blob are accepted, the
// search scheme, javascript, vbscript, data and file never, any other scheme
// is left to the new tab's own navigation decision.
bool acceptsNewWindow(const std::optional<std::string>& requestAddress);

// Whether scripts of a host may open windows: a stored allow or deny wins,
// otherwise the setting decides.
bool canOpenWindows(std::optional<PermissionDecision> stored, bool blockPopups);

}  // namespace quarn
