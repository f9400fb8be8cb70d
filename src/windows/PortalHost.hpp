#pragma once

#include "account/PortalDevice.hpp"
#include "base/Dates.hpp"
#include "sync/HandoffItem.hpp"
#include "sync/RemoteTab.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quarn {

// What the Portal views know of their window: the account's sync state at the
// time the record was made, and the callbacks through which they act. The
// window fills it; every callback holds the window weakly and does nothing
// once it has gone.
struct PortalHost {
    bool isSignedIn = false;
    std::string syncDescription;
    std::optional<Date> lastSync;
    bool isSyncing = false;
    bool canSend = false;  // not private and signed in

    std::function<void(const RemoteTab&, bool inNewTab)> open;
    std::function<void(const std::vector<RemoteTab>&)> openAll;
    std::function<void(const std::optional<PortalDevice>&)> send;  // none: every other device
    std::function<void(const HandoffItem&)> accept;
    std::function<void(const HandoffItem&)> decline;
    // Empty while the window cannot run the command: the views then leave the
    // action insensitive.
    std::function<void()> syncNow;
    std::function<void()> showAccount;  // closes Portal first
    std::function<void()> dismiss;
};

}  // namespace quarn
