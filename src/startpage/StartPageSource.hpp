#pragma once

#include "account/PortalDevice.hpp"
#include "app/AppSettings.hpp"
#include "base/Uuid.hpp"
#include "library/Bookmark.hpp"
#include "library/HistorySuggestion.hpp"
#include "search/SearchPreferences.hpp"
#include "sync/FavoriteItem.hpp"
#include "sync/HandoffItem.hpp"
#include "sync/ReadingItem.hpp"
#include "sync/SearchHistoryItem.hpp"
#include "sync/SyncCoordinator.hpp"
#include "windows/NamedSession.hpp"
#include "windows/TabSnapshot.hpp"
#include "windows/Workspace.hpp"

#include <cstdint>
#include <vector>

namespace quarn {

// Everything the start page's sections read, read afresh on every call: the
// window, the profile's history and bookmarks, the synchronised library, the
// saved sessions, the account, the content blocker and the sync phase. The
// sections ask only for what their switched-on sections need. Main thread only.
class StartPageSource {
public:
    virtual ~StartPageSource() = default;

    virtual AppSettings settings() const = 0;
    virtual bool isPrivate() const = 0;
    virtual bool isSignedIn() const = 0;

    // Hand-offs addressed to this device, newest first; none while signed out.
    virtual std::vector<HandoffItem> incomingHandoffs() const = 0;

    virtual std::vector<Workspace> workspaces() const = 0;
    virtual Uuid activeWorkspaceID() const = 0;
    // The window's tabs that belong to the workspace (pinned tabs of others not counted).
    virtual int64_t tabCount(const Uuid& workspaceID) const = 0;
    virtual std::vector<TabSnapshot> recentlyClosed() const = 0;

    // The profile's history, grouped by address (HistoryStore::mostVisited and recentlyVisited).
    virtual std::vector<HistorySuggestion> mostVisited(int64_t limit) const = 0;
    virtual std::vector<HistorySuggestion> recentlyVisited(int64_t limit) const = 0;
    virtual int64_t historyCount() const = 0;
    // The first bookmarks that have an address, in the order parent, position, creation time.
    virtual std::vector<Bookmark> bookmarks(size_t limit) const = 0;

    virtual std::vector<FavoriteItem> favorites() const = 0;
    virtual SearchPreferences searchPreferences() const = 0;
    virtual std::vector<SearchHistoryItem> recentSearches(size_t limit) const = 0;
    // The other devices of the account with their open tabs, in the library's order.
    virtual std::vector<PortalDevice> otherDevices() const = 0;
    virtual std::vector<ReadingItem> readingItems() const = 0;

    // Saved sessions, newest first.
    virtual std::vector<NamedSession> namedSessions() const = 0;

    virtual int ruleCount() const = 0;
    virtual SyncCoordinator::Phase syncPhase() const = 0;
};

}  // namespace quarn
