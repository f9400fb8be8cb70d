#pragma once

#include "account/PortalDevice.hpp"
#include "app/AppSettings.hpp"
#include "app/Profile.hpp"
#include "base/Dates.hpp"
#include "base/Uuid.hpp"
#include "sync/HandoffItem.hpp"
#include "sync/RemoteTab.hpp"

#include <sigc++/connection.h>

#include <functional>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quarn {

class BrowserTab;
class BrowserWindowState;
class ClosedWindowTabs;
class ContentBlockerService;
class FavoritesLibrary;
class Image;
class LinkPreviewLoader;
class LinkPreviewSource;
class ProfileContext;
class Scheduler;
class SearchHistoryLibrary;
struct BlockListState;

// What a browser window's state needs of the application: the settings, the
// delayed session save, the other open windows, the making of tabs, the tabs
// of closed windows, and what its commands reach beyond the window (new
// windows, the settings window, the content blocker, favorites, sync). The application environment implements it; it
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

    // ---- What commands reach beyond their window

    // Opens and shows a new window of `profile` (a private one when asked)
    // that starts with its own first tab, as AppEnvironment::openWindow does
    // without a snapshot or an address. Null when no window could be opened.
    virtual std::shared_ptr<BrowserWindowState> openWindow(const Profile& profile, bool isPrivate) = 0;

    // Stores new settings and applies them (AppEnvironment::setSettings).
    virtual void setSettings(AppSettings settings) = 0;

    // The application's one content blocker, and the block lists it compiles.
    virtual ContentBlockerService& blocker() = 0;
    virtual BlockListState blockLists() const = 0;

    // Shows the settings window on the section it showed last.
    virtual void showSettingsWindow() = 0;
    // Shows the settings window on its account section.
    virtual void showAccountSettings() {}
    // One synchronisation run now, under the coordinator's own conditions.
    virtual void syncNow() {}

    // The synchronised favorites; null while the application has no
    // synchronised library (the favorite command is unavailable then).
    virtual FavoritesLibrary* favorites() = 0;

    // The synchronised search history; null while the application has no
    // synchronised library (the address bar offers no past searches then).
    virtual SearchHistoryLibrary* searchHistory() { return nullptr; }

    // Asks for a synchronisation run after the delay (replacing a pending request).
    virtual void requestSync(double delaySeconds) = 0;

    // The main thread's run loop (the canvas's delayed saves run on it).
    virtual Scheduler& scheduler() = 0;

    // The live records of a collection in the sync mirror; 0 without one.
    virtual int64_t liveSyncRecordCount(const std::string& collection) {
        (void)collection;
        return 0;
    }
    // Whether the context is the one the application opens for its default profile.
    virtual bool isDefaultContext(const ProfileContext& context) const {
        (void)context;
        return false;
    }

    // Adds the page to the synchronised reading list, replacing an item of the
    // same address; false while the application has no synchronised library.
    virtual bool addReadingItem(const std::string& title, const std::string& url) {
        (void)title;
        (void)url;
        return false;
    }

    // The process's one link-preview loader (Peek); null where there is none.
    virtual LinkPreviewLoader* linkPreviews() { return nullptr; }
    // Where peeks load their previews: that loader.
    virtual LinkPreviewSource* peekPreviews();

    // ---- The account's other devices (Portal); signed out and empty by default
    virtual bool isSignedIn() const { return false; }
    virtual std::string syncStatusText() const { return {}; }
    virtual std::optional<Date> lastSync() const { return std::nullopt; }
    virtual bool isSyncing() const { return false; }
    virtual std::vector<PortalDevice> portalDevices() const { return {}; }
    virtual std::vector<HandoffItem> incomingHandoffs() const { return {}; }
    // Writes one hand-off of the web tabs (at most 50) for the device, or for
    // every device; false when nothing was written.
    virtual bool sendTabs(const std::vector<RemoteTab>& /*tabs*/, const std::string& /*title*/,
                          const std::optional<PortalDevice>& /*target*/) {
        return false;
    }
    virtual void clearHandoff(const HandoffItem& /*item*/) {}
    // Calls `changed` whenever anything above may read differently; the
    // watch ends with the connections.
    virtual std::vector<sigc::connection> watchDevices(std::function<void()> /*changed*/) { return {}; }
};

}  // namespace quarn
