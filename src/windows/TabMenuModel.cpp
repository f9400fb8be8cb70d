/*
 * Builds a tab's context menu as a list of entries, each with a closure that acts on the window
 * when chosen. Titles, enabled states and the choice of entries are fixed while the menu is built,
 * whereas the closures look at the tab and window only when they run. Submenus for groups and
 * workspaces are built by their own helpers from the window's current lists. Most actions hand the
 * work to the window; moving to another workspace is done here, by changing the tab and then
 * repairing the selection.
 */
#include "windows/TabMenuModel.hpp"

#include "app/ProfileContext.hpp"
#include "base/I18n.hpp"
#include "tabs/BrowserTab.hpp"
#include "windows/BrowserWindowState.hpp"

#include <algorithm>
#include <utility>

namespace quarn {

namespace {

using Step = std::function<void(const std::shared_ptr<BrowserTab>&, BrowserWindowState&)>;

// An action on this tab and window that does nothing once either has gone.
std::function<void()> onTab(const std::shared_ptr<BrowserTab>& tab, const std::shared_ptr<BrowserWindowState>& state,
                           Step step) {
    // The menu must not keep a closed tab or window alive, hence the weak captures. While the step
    // runs, the two locked pointers hold both objects, so a step that closes the tab can't destroy
    // it halfway through.
    return [weakTab = std::weak_ptr(tab), weakState = std::weak_ptr(state), step = std::move(step)] {
        auto t = weakTab.lock();
        auto s = weakState.lock();
        if (t && s) step(t, *s);
    };
}

TabMenuItem action(const char* title, bool isEnabled, std::function<void()> run) {
    return TabMenuItem{TabMenuItem::Kind::action, tr(title), isEnabled, std::move(run), {}};
}

// Takes a title that must not go through tr here: a group's or workspace's own name, or the text
// that favoritesTitle has already translated.
TabMenuItem named(std::string title, std::function<void()> run) {
    return TabMenuItem{TabMenuItem::Kind::action, std::move(title), true, std::move(run), {}};
}

}  // namespace

std::vector<TabMenuItem> TabMenuModel::items(const std::shared_ptr<BrowserTab>& tab,
                                             const std::shared_ptr<BrowserWindowState>& state) {
    std::vector<TabMenuItem> menu;
    // Without a tab or a window there is nothing to act on, and the caller gets an empty menu.
    if (!tab || !state) return menu;

    const bool hasAddress = tab->url().has_value();
    const bool isSelected = state->selectedTabID() == tab->id;

    menu.push_back(action("New Tab After", true, onTab(tab, state, [](const auto& t, BrowserWindowState& s) {
                              s.openTab(std::nullopt, true, t, nullptr);
                              s.focusAddressBar();
                          })));
    menu.push_back(action("Duplicate Tab", hasAddress, onTab(tab, state, [](const auto& t, BrowserWindowState& s) {
                              // The entry was enabled from the address at the time the menu was
                              // built; the address is read again because it may have changed by
                              // the time of the click.
                              if (t->url()) s.openTab(t->url(), true, t, nullptr);
                          })));
    menu.push_back(action(tab->isPinned() ? "Unpin Tab" : "Pin Tab", true,
                          onTab(tab, state, [](const auto& t, BrowserWindowState& s) { s.togglePin(t); })));
    // Split view and suspending are offered only for a tab that is not the selected one. Suspend
    // is listed but disabled when the tab has no web view.
    if (!isSelected) {
        menu.push_back(action("Open in Split View", true,
                              onTab(tab, state, [](const auto& t, BrowserWindowState& s) { s.openSplit(t); })));
        menu.push_back(action("Suspend", tab->webView() != nullptr,
                              onTab(tab, state, [](const auto& t, BrowserWindowState&) { t->suspend(); })));
    }
    menu.push_back(TabMenuItem::separator());
    menu.push_back(groupSubmenu(tab, state));
    // The submenu leaves out the tab's own workspace, so with a single workspace it could end up
    // empty.
    if (state->workspaces().size() >= 2) menu.push_back(workspaceSubmenu(tab, state));
    // This counts all of the window's tabs, while Close Other Tabs below counts only the visible
    // ones.
    if (!state->profile->isPrivate && state->tabs().size() >= 2) {
        menu.push_back(action("Move Tab to New Window", true, onTab(tab, state, [](const auto& t, BrowserWindowState& s) {
                                  // performCommand is given no tab, so the tab is selected first
                                  // to make it the one that the command finds selected.
                                  s.selectTab(t);
                                  s.performCommand(CommandID::moveTabToNewWindow);
                              })));
    }
    if (hasAddress) {
        // Only the title is decided now; the click toggles, so its effect follows from the
        // favourites at that moment.
        menu.push_back(named(favoritesTitle(*tab, *state),
                             onTab(tab, state, [](const auto& t, BrowserWindowState& s) { s.toggleWorkspaceFavorite(t); })));
    }
    menu.push_back(TabMenuItem::separator());
    menu.push_back(action("Close Tab", true,
                          onTab(tab, state, [](const auto& t, BrowserWindowState& s) { s.closeTab(t); })));
    menu.push_back(action("Close Other Tabs", state->visibleTabs().size() >= 2,
                          onTab(tab, state, [](const auto& t, BrowserWindowState& s) { s.closeOtherTabs(t); })));
    return menu;
}

TabMenuItem TabMenuModel::groupSubmenu(const std::shared_ptr<BrowserTab>& tab,
                                       const std::shared_ptr<BrowserWindowState>& state) {
    TabMenuItem submenu{TabMenuItem::Kind::submenu, tr("Move to Group"), true, {}, {}};
    for (const auto& group : state->groups()) {
        // The id is copied into the closure because the group reference points into the window's
        // list, which may change before the click.
        submenu.items.push_back(named(group.name, onTab(tab, state, [id = group.id](const auto& t, BrowserWindowState& s) {
                                          s.moveTabToGroup(id, t);
                                      })));
    }
    // The separator divides the existing groups from the commands below, so it is left out when
    // there are no groups.
    if (!state->groups().empty()) submenu.items.push_back(TabMenuItem::separator());
    submenu.items.push_back(action("New Group", true, onTab(tab, state, [](const auto& t, BrowserWindowState& s) {
                                       s.createGroup("", t);
                                   })));
    if (tab->groupID()) {
        submenu.items.push_back(action("Remove from Group", true, onTab(tab, state, [](const auto& t, BrowserWindowState& s) {
                                           s.moveTabToGroup(std::nullopt, t);
                                       })));
    }
    return submenu;
}

TabMenuItem TabMenuModel::workspaceSubmenu(const std::shared_ptr<BrowserTab>& tab,
                                           const std::shared_ptr<BrowserWindowState>& state) {
    TabMenuItem submenu{TabMenuItem::Kind::submenu, tr("Move to Workspace"), true, {}, {}};
    for (const auto& workspace : state->workspaces()) {
        // Moving a tab to where it already is would do nothing useful, so with two workspaces a
        // tab in one of them sees just the other.
        if (tab->workspaceID() == workspace.id) continue;
        submenu.items.push_back(
            named(workspace.name, onTab(tab, state, [id = workspace.id](const auto& t, BrowserWindowState& s) {
                      moveToWorkspace(t, s, id);
                  })));
    }
    return submenu;
}

std::string TabMenuModel::favoritesTitle(const BrowserTab& tab, const BrowserWindowState& state) {
    const auto& list = state.workspaces();
    auto active = std::ranges::find_if(list, [&](const Workspace& w) { return w.id == state.activeWorkspaceID(); });
    // Both an active workspace and an address are needed for a match; without either the title is
    // the one for adding.
    if (active != list.end() && tab.url()) {
        const std::string& address = tab.url()->absoluteString();
        // The comparison is on the exact text, so an address that differs from a favourite only in
        // its fragment does not count as that favourite.
        if (std::ranges::any_of(active->favorites, [&](const WorkspaceFavorite& f) { return f.url == address; }))
            return tr("Remove from Workspace Favorites");
    }
    return tr("Add to Workspace Favorites");
}

void TabMenuModel::moveToWorkspace(const std::shared_ptr<BrowserTab>& tab, BrowserWindowState& state,
                                   const Uuid& workspaceID) {
    // Both fields change before visibleTabs() is read below, so that the list reflects the move
    // when a new selection is picked.
    tab->workspaceID = workspaceID;
    tab->groupID = std::nullopt;
    // Moving a tab that is not selected leaves the selection alone.
    if (state.selectedTabID() == tab->id) {
        auto visible = state.visibleTabs();
        if (!visible.empty()) state.selectTab(visible.front());
        else state.openTab(std::nullopt, true, nullptr, nullptr);
    }
    // The tab's own fields changed, not the window's: ask for the session save.
    state.tabDidChange();
}

}  // namespace quarn
