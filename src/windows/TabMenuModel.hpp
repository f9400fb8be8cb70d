#pragma once

#include "base/Uuid.hpp"
#include "windows/TabMenuItem.hpp"

#include <memory>
#include <string>
#include <vector>

namespace quarn {

class BrowserTab;
class BrowserWindowState;

// The context menu of a tab in the strip: the entries, which are shown and
// which disabled, read from the tab and its window as they are when the menu
// opens. The actions hold the tab and window weakly and do nothing once
// either has gone.
class TabMenuModel {
public:
    static std::vector<TabMenuItem> items(const std::shared_ptr<BrowserTab>& tab,
                                          const std::shared_ptr<BrowserWindowState>& state);

    // "Remove from Workspace Favorites" when the active workspace has the
    // tab's address among its favourites, else "Add to Workspace Favorites".
    static std::string favoritesTitle(const BrowserTab& tab, const BrowserWindowState& state);

    // Moves the tab into the workspace, out of its group; a selected tab hands
    // the selection to the first visible tab, or to a new empty tab when none
    // is left. The active workspace stays.
    static void moveToWorkspace(const std::shared_ptr<BrowserTab>& tab, BrowserWindowState& state,
                                const Uuid& workspaceID);

private:
    static TabMenuItem groupSubmenu(const std::shared_ptr<BrowserTab>& tab,
                                    const std::shared_ptr<BrowserWindowState>& state);
    static TabMenuItem workspaceSubmenu(const std::shared_ptr<BrowserTab>& tab,
                                        const std::shared_ptr<BrowserWindowState>& state);
};

}  // namespace quarn
