#pragma once

#include "startpage/StartPageTile.hpp"
#include "sync/HandoffItem.hpp"
#include "windows/NamedSession.hpp"

#include <functional>
#include <memory>
#include <string>

namespace quarn {

class BrowserTab;
class BrowserWindowState;
class SyncedLibrary;

// What the start page's sections do when used: open addresses in its tab or a
// new one, edit the synchronised favorites and search history, forget an
// address, accept hand-offs and open the sessions panel. Edits of synchronised
// data ask the window environment for a sync, which also tells every view of
// that data to read again. Main thread only.
class StartPageActions {
public:
    // Delays of the sync request after each kind of edit, in seconds.
    static constexpr double kLibraryEditSyncDelay = 4;
    static constexpr double kSearchEditSyncDelay = 8;

    using ClearHandoff = std::function<void(const HandoffItem&)>;

    // `library` may be null (no synchronised library: its edits do nothing).
    StartPageActions(BrowserWindowState& state, std::shared_ptr<BrowserTab> tab, SyncedLibrary* library,
                     ClearHandoff clearHandoff);

    // Loads the address in the page's own tab as the user's load; nothing when it does not parse.
    void open(const std::string& url);
    // Opens the address in a new selected tab; nothing when it does not parse.
    void openInNewTab(const std::string& url);
    // The address text on the clipboard of the window; false without a window.
    bool copyLink(const std::string& url);

    bool isFavorite(const std::string& url) const;
    void addFavorite(const StartPageTile& tile);
    void removeFavorite(const std::string& url);
    // Deletes every visit of the address from the profile's history and its
    // node from the Flow trail.
    void removeFromHistory(const std::string& url);
    // Deletes the past search (the record keyed by the query in lower case).
    void removeSearch(const std::string& query);
    // Loads the built-in search results for the query in the page's tab.
    void openSearch(const std::string& query);

    // Opens the item's tabs whose address parses (the last one selected), forgets
    // the hand-off and tells the count in the window's toast; the tabs opened.
    int acceptHandoff(const HandoffItem& item);
    void dismissHandoff(const HandoffItem& item);

    // Shows the sidebar on its sessions panel.
    void showSessions();

private:
    BrowserWindowState& state_;
    std::shared_ptr<BrowserTab> tab_;
    SyncedLibrary* library_;
    ClearHandoff clearHandoff_;
};

}  // namespace quarn
