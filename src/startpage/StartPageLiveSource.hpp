#pragma once

#include "startpage/StartPageSource.hpp"

namespace quarn {

class AppEnvironment;
class BrowserWindowState;

// The start page's data as the running browser keeps it: the window state, its
// profile's history and bookmarks, the services hub (synchronised library,
// account, sync phase), the session store and the content blocker.
class StartPageLiveSource : public StartPageSource {
public:
    StartPageLiveSource(BrowserWindowState& state, AppEnvironment& environment)
        : state_(state), environment_(environment) {}

    AppSettings settings() const override;
    bool isPrivate() const override;
    bool isSignedIn() const override;
    std::vector<HandoffItem> incomingHandoffs() const override;
    std::vector<Workspace> workspaces() const override;
    Uuid activeWorkspaceID() const override;
    int64_t tabCount(const Uuid& workspaceID) const override;
    std::vector<TabSnapshot> recentlyClosed() const override;
    std::vector<HistorySuggestion> mostVisited(int64_t limit) const override;
    std::vector<HistorySuggestion> recentlyVisited(int64_t limit) const override;
    int64_t historyCount() const override;
    std::vector<Bookmark> bookmarks(size_t limit) const override;
    std::vector<FavoriteItem> favorites() const override;
    SearchPreferences searchPreferences() const override;
    std::vector<SearchHistoryItem> recentSearches(size_t limit) const override;
    std::vector<PortalDevice> otherDevices() const override;
    std::vector<ReadingItem> readingItems() const override;
    std::vector<NamedSession> namedSessions() const override;
    int ruleCount() const override;
    SyncCoordinator::Phase syncPhase() const override;

private:
    BrowserWindowState& state_;
    AppEnvironment& environment_;
};

}  // namespace quarn
