/*
 * Answers the start page's questions by reading the running browser's objects at the moment of the
 * call. It caches nothing, so two calls in a row can differ if the browser changed in between.
 * Workspaces, tabs and closed tabs come from the window state, visits and bookmarks from that
 * window's profile, and the rest from the application environment. Both are held by reference and
 * must outlive this object. Most answers are passed on as they are; hand-offs are also filtered
 * and sorted, and tabs are counted here.
 */
#include "startpage/StartPageLiveSource.hpp"

#include "account/AccountService.hpp"
#include "app/AppEnvironment.hpp"
#include "app/BrowserServices.hpp"
#include "app/ProfileContext.hpp"
#include "library/BookmarkStore.hpp"
#include "library/HistoryStore.hpp"
#include "sync/SyncedLibrary.hpp"
#include "tabs/BrowserTab.hpp"
#include "tabs/ContentBlockerService.hpp"
#include "windows/BrowserWindowState.hpp"
#include "windows/SessionStore.hpp"

#include <algorithm>

namespace quarn {

AppSettings StartPageLiveSource::settings() const { return environment_.settings(); }

bool StartPageLiveSource::isPrivate() const { return state_.profile->isPrivate; }

bool StartPageLiveSource::isSignedIn() const { return environment_.services().account().isSignedIn(); }

std::vector<HandoffItem> StartPageLiveSource::incomingHandoffs() const {
    auto& services = environment_.services();
    const auto session = services.account().session.get();
    // Without a session there is no device ID to compare the items with, so nothing counts as
    // incoming.
    if (!session) return {};
    std::vector<HandoffItem> incoming;
    for (auto& item : services.library().handoffItems()) {
        if (item.fromDeviceID == session->deviceID) continue;
        // An item without a target is meant for every device but its sender. On device A, an item
        // from B to A or from B without a target stays; one from B to C, or one sent by A itself,
        // is skipped.
        if (item.toDeviceID && *item.toDeviceID != session->deviceID) continue;
        incoming.push_back(std::move(item));
    }
    // Newest first, which matters because StartPageSections keeps only the front of this list. The
    // stable sort leaves items sent at the same time in the library's order.
    std::stable_sort(incoming.begin(), incoming.end(),
                     [](const HandoffItem& a, const HandoffItem& b) { return a.sentAt > b.sentAt; });
    return incoming;
}

std::vector<Workspace> StartPageLiveSource::workspaces() const { return state_.workspaces(); }

Uuid StartPageLiveSource::activeWorkspaceID() const { return state_.activeWorkspaceID(); }

int64_t StartPageLiveSource::tabCount(const Uuid& workspaceID) const {
    // Walks all tabs of the window on each call, and the workspace section calls it once per
    // workspace.
    return std::ranges::count_if(state_.tabs(), [&](const auto& tab) { return tab->workspaceID() == workspaceID; });
}

std::vector<TabSnapshot> StartPageLiveSource::recentlyClosed() const { return state_.recentlyClosed(); }

std::vector<HistorySuggestion> StartPageLiveSource::mostVisited(int64_t limit) const {
    return state_.profile->history->mostVisited(limit);
}

std::vector<HistorySuggestion> StartPageLiveSource::recentlyVisited(int64_t limit) const {
    return state_.profile->history->recentlyVisited(limit);
}

int64_t StartPageLiveSource::historyCount() const { return state_.profile->history->countEntries(); }

std::vector<Bookmark> StartPageLiveSource::bookmarks(size_t limit) const {
    return state_.profile->bookmarks->firstBookmarks(limit);
}

std::vector<FavoriteItem> StartPageLiveSource::favorites() const { return environment_.services().library().favorites(); }

SearchPreferences StartPageLiveSource::searchPreferences() const {
    return environment_.services().library().preferences();
}

std::vector<SearchHistoryItem> StartPageLiveSource::recentSearches(size_t limit) const {
    return environment_.services().library().recentSearches(limit);
}

std::vector<PortalDevice> StartPageLiveSource::otherDevices() const { return environment_.services().portalDevices(); }

std::vector<ReadingItem> StartPageLiveSource::readingItems() const {
    return environment_.services().library().readingItems();
}

std::vector<NamedSession> StartPageLiveSource::namedSessions() const {
    return environment_.sessionStore().namedSessions();
}

int StartPageLiveSource::ruleCount() const { return environment_.blocker().ruleCount(); }

SyncCoordinator::Phase StartPageLiveSource::syncPhase() const { return environment_.services().sync().phase(); }

}  // namespace quarn
