#pragma once

#include "app/AppSettings.hpp"
#include "base/Dates.hpp"
#include "base/Uuid.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quarn {

class BrowserTab;
class BrowserWindowState;
class ClosedWindowTabs;
class Image;
class ProfileContext;

// What a browser window's state needs of the application: the settings, the
// delayed session save, the other open windows, the making of tabs and the
// tabs of closed windows. The application environment implements it; it
// outlives every window. Main thread only; nothing here fails.
class WindowEnvironment {
public:
    virtual ~WindowEnvironment() = default;

    // A copy of the current settings.
    virtual AppSettings settings() const = 0;

    // False until the application starts quitting (the environment's isTerminating).
    virtual bool isQuitting() const = 0;

    // Saves the session of every window two seconds after the last request;
    // does nothing once the application is quitting.
    virtual void scheduleSessionSave() = 0;

    // The states of the open windows, in the order they were opened.
    virtual std::vector<std::shared_ptr<BrowserWindowState>> windowStates() const = 0;

    // A tab of `profile` with identifier `id`, without an address or a web view.
    virtual std::shared_ptr<BrowserTab> makeTab(std::shared_ptr<ProfileContext> profile, const Uuid& id) = 0;

    // The site icon already cached for a host (any case); never downloads.
    virtual std::shared_ptr<const Image> cachedIcon(const std::optional<std::string>& host) const = 0;

    // The wall-clock time, as tabs' lastActive records it.
    virtual Date now() const = 0;

    // The tabs of windows closed while the application runs.
    virtual ClosedWindowTabs& closedWindowTabs() = 0;
};

}  // namespace quarn
