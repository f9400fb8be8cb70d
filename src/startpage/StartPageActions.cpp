/*
 * Carries out what the user chooses on the start page by passing it to the window state, the
 * page's tab, the profile or the synchronised library. Address text is parsed before a load or a
 * new tab, so text that does not parse changes nothing. An edit goes to its store first and the
 * sync is requested afterwards, so the delayed sync finds the edit already made.
 */
#include "startpage/StartPageActions.hpp"

#include "app/ProfileContext.hpp"
#include "base/I18n.hpp"
#include "base/LocaleFormat.hpp"
#include "base/Url.hpp"
#include "flow/FlowStore.hpp"
#include "library/HistoryStore.hpp"
#include "search/SearchResultsAddress.hpp"
#include "sync/SyncedLibrary.hpp"
#include "tabs/BrowserTab.hpp"
#include "windows/BrowserWindowState.hpp"
#include "windows/WindowEnvironment.hpp"

namespace quarn {

// The tab is shared and lives as long as these actions; the window state and the library are only
// referred to and must outlive them.
StartPageActions::StartPageActions(BrowserWindowState& state, std::shared_ptr<BrowserTab> tab, SyncedLibrary* library,
                                   ClearHandoff clearHandoff)
    : state_(state), tab_(std::move(tab)), library_(library), clearHandoff_(std::move(clearHandoff)) {}

void StartPageActions::open(const std::string& url) {
    if (auto address = Url::parse(url)) tab_->load(*address, true);
}

void StartPageActions::openInNewTab(const std::string& url) {
    if (auto address = Url::parse(url)) state_.openTab(*address, true, nullptr, nullptr);
}

bool StartPageActions::copyLink(const std::string& url) {
    WindowHandle* window = state_.window();
    if (!window) return false;
    window->copyText(url);
    return true;
}

bool StartPageActions::isFavorite(const std::string& url) const { return library_ && library_->isFavorite(url); }

void StartPageActions::addFavorite(const StartPageTile& tile) {
    if (!library_) return;
    library_->addFavorite(tile.title, tile.url);
    state_.environment.requestSync(kLibraryEditSyncDelay);
}

void StartPageActions::removeFavorite(const std::string& url) {
    if (!library_) return;
    library_->removeFavorite(url);
    state_.environment.requestSync(kLibraryEditSyncDelay);
}

void StartPageActions::removeFromHistory(const std::string& url) {
    // Failures are not reported: the Flow and revision steps run whatever the deletion did.
    state_.profile->history->removeURL(url);
    // A profile may have no Flow store, hence the check; the trail is edited inside the callback
    // given to change().
    if (state_.profile->flow) state_.profile->flow->change([&](FlowTrail& trail) { trail.removeURL(url); });
    state_.historyRevision = state_.historyRevision() + 1;
    state_.environment.requestSync(kLibraryEditSyncDelay);
}

void StartPageActions::removeSearch(const std::string& query) {
    if (!library_) return;
    library_->removeSearch(query);
    state_.environment.requestSync(kSearchEditSyncDelay);
}

void StartPageActions::openSearch(const std::string& query) {
    if (auto address = searchResultsURL(query, SearchKind::web)) tab_->load(*address, true);
}

int StartPageActions::acceptHandoff(const HandoffItem& handoff) {
    // Selecting an opened tab may take this start page, and these actions with
    // it, away: from here on only what is copied to the stack is used.
    const HandoffItem item = handoff;
    // Binds to the window state itself, not to the member, so it stays usable after this object is
    // gone.
    BrowserWindowState& state = state_;
    const ClearHandoff clear = clearHandoff_;
    std::vector<Url> addresses;
    // Parsing comes first so that the last usable address is known: with three tabs of which the
    // third does not parse, two addresses remain and the one at i = 1 is selected, since 1 + 1 ==
    // 2.
    for (const auto& tab : item.tabs)
        if (auto address = Url::parse(tab.url)) addresses.push_back(*address);
    for (size_t i = 0; i < addresses.size(); ++i)
        state.openTab(addresses[i], i + 1 == addresses.size(), nullptr, nullptr);
    // Calling an empty std::function would throw. This step runs even when no address parsed; the
    // toast then counts 0.
    if (clear) clear(item);
    state.closeOverlay();
    const int opened = static_cast<int>(addresses.size());
    state.toast = fillFormat(tr("%d tabs opened from %s"), {std::to_string(opened), item.fromDeviceName});
    return opened;
}

void StartPageActions::dismissHandoff(const HandoffItem& item) {
    if (clearHandoff_) clearHandoff_(item);
}

void StartPageActions::showSessions() {
    if (state_.sidebarPanel() != SidebarPanel::sessions) state_.sidebarPanel = SidebarPanel::sessions;
    state_.sidebarVisible = true;
}

}  // namespace quarn
