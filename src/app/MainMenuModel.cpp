/*
 * Turns settings and profiles into a list of menus, and answers what an item may do and does once
 * it is chosen. A built list is a snapshot: a changed shortcut or profile shows only after another
 * build. State and actions work the other way, asking the host for the front window at each call
 * and keeping no copy of it, so an item built earlier acts on whichever window is in front by
 * then. With a window the command goes to it; without one a short list of commands is handled
 * here.
 */
#include "app/MainMenuModel.hpp"

#include "app/AppSettings.hpp"
#include "app/MainMenuHost.hpp"
#include "app/Profile.hpp"
#include "base/I18n.hpp"
#include "tabs/BrowserTab.hpp"
#include "windows/BrowserWindowState.hpp"

#include <initializer_list>

namespace quarn {

namespace {

using Item = MainMenuModel::Item;
using Menu = MainMenuModel::Menu;
using Standard = MainMenuModel::Standard;
using C = CommandID;

// The digit is both the title's number and the key, so a value above 9 would give keys of two
// characters. The last number stands for the last tab, not for a position.
constexpr int kTabNumberItems = 9;

// The key passes through the menu's own filter, so a shortcut unfit for a menu leaves the item in
// place without a key.
Item commandItem(CommandID command, const ShortcutOverrides& overrides) {
    Item item;
    item.kind = Item::Kind::command;
    item.command = command;
    item.title = title(command);
    item.keyEquivalent = MainMenuModel::keyEquivalent(command, overrides);
    return item;
}

// These keys are fixed: the user's overrides are not consulted here. Without a key argument the
// item shows none, as Delete and Zoom do.
Item standardItem(Standard standard, const char* english, std::optional<KeyCombo> key = std::nullopt) {
    Item item;
    item.kind = Item::Kind::standard;
    item.standard = standard;
    item.title = tr(english);
    item.keyEquivalent = std::move(key);
    return item;
}

// Command is set in every key made here. For example, ("z", true) is command and shift with Z, and
// ("v", true, true) adds option as well.
KeyCombo commandKey(std::string key, bool shift = false, bool option = false) {
    return KeyCombo{.key = std::move(key), .command = true, .shift = shift, .option = option};
}

// Appends the groups, a separator between two of them (none before the first).
void appendGroups(std::vector<Item>& items, std::initializer_list<std::initializer_list<CommandID>> groups,
                  const ShortcutOverrides& overrides) {
    for (const auto& group : groups) {
        // The test looks at the whole list, not at the groups given. The five File groups start
        // from an empty list and get four separators, while the find group in Edit follows
        // existing items and so is set off from them.
        if (!items.empty()) items.push_back(Item::separator());
        for (auto command : group) items.push_back(commandItem(command, overrides));
    }
}

// Gives "Tab 3" for 3, but "Last Tab" for 9, before translation.
std::string tabNumberTitle(int number) {
    if (number == kTabNumberItems) return tr("Last Tab");
    auto text = tr("Tab %d");
    // The number goes in after translation, so a translated text may place it anywhere. A text
    // without the placeholder is used as it is.
    if (auto at = text.find("%d"); at != std::string::npos) text.replace(at, 2, std::to_string(number));
    return text;
}

}  // namespace

MainMenuModel::MainMenuModel(MainMenuHost& host) : host_(host) {}

std::vector<Menu> MainMenuModel::build() const { return build(host_.settings(), host_.profiles()); }

// Works from its arguments and needs no host, so a menu can be built from any settings and
// profiles.
std::vector<Menu> MainMenuModel::build(const AppSettings& settings, const std::vector<Profile>& profiles) {
    // A reference into the caller's settings. The temporary passed by the other overload lives
    // until this call returns, so it stays valid throughout.
    const auto& overrides = settings.shortcutOverrides;
    std::vector<Menu> menus;

    // The application's own menu. The desktop has no services, hiding or
    // showing of applications, so those items are left out.
    {
        Menu menu{"Quarn Browser", {}};
        menu.items.push_back(standardItem(Standard::about, "About Quarn Browser"));
        menu.items.push_back(Item::separator());
        menu.items.push_back(commandItem(C::openSettings, overrides));
        menu.items.push_back(Item::separator());
        menu.items.push_back(standardItem(Standard::quit, "Quit Quarn Browser", commandKey("q")));
        menus.push_back(std::move(menu));
    }
    {
        Menu menu{tr("File"), {}};
        appendGroups(menu.items,
                     {{C::newTab, C::newWindow, C::newPrivateWindow},
                      {C::openFile, C::openLocation},
                      {C::closeTab, C::closeWindow},
                      {C::savePageAsPDF, C::capturePage, C::sharePage},
                      {C::printPage}},
                     overrides);
        // With fewer than two profiles the submenu and its separator are both left out, so the
        // menu does not end in a separator.
        if (profiles.size() >= 2) {
            Item submenu;
            submenu.kind = Item::Kind::submenu;
            submenu.title = tr("New Window with Profile");
            for (const auto& profile : profiles) {
                Item item;
                item.kind = Item::Kind::profile;
                item.title = profile.name;
                // openProfileWindow compares against this same text form, so the two must change
                // together.
                item.profileID = profile.id.toString();
                submenu.submenu.push_back(std::move(item));
            }
            menu.items.push_back(Item::separator());
            menu.items.push_back(std::move(submenu));
        }
        menus.push_back(std::move(menu));
    }
    {
        Menu menu{tr("Edit"), {}};
        menu.items.push_back(standardItem(Standard::undo, "Undo", commandKey("z")));
        menu.items.push_back(standardItem(Standard::redo, "Redo", commandKey("z", true)));
        menu.items.push_back(Item::separator());
        menu.items.push_back(standardItem(Standard::cut, "Cut", commandKey("x")));
        menu.items.push_back(standardItem(Standard::copy, "Copy", commandKey("c")));
        menu.items.push_back(standardItem(Standard::paste, "Paste", commandKey("v")));
        menu.items.push_back(
            standardItem(Standard::pasteAndMatchStyle, "Paste and Match Style", commandKey("v", true, true)));
        menu.items.push_back(standardItem(Standard::deleteSelection, "Delete"));
        menu.items.push_back(standardItem(Standard::selectAll, "Select All", commandKey("a")));
        appendGroups(menu.items, {{C::findInPage, C::findNext, C::findPrevious}}, overrides);
        menus.push_back(std::move(menu));
    }
    {
        Menu menu{tr("View"), {}};
        appendGroups(menu.items,
                     {{C::reload, C::hardReload, C::stopLoading},
                      {C::zoomIn, C::zoomOut, C::zoomReset},
                      {C::toggleSidebar, C::toggleTabLayout, C::toggleSplitView, C::swapSplit},
                      {C::toggleReader, C::toggleFocusMode, C::toggleFullScreen},
                      {C::commandPalette, C::commandOrbit},
                      {C::showFlow, C::peekLink}},
                     overrides);
        menus.push_back(std::move(menu));
    }
    {
        Menu menu{tr("History"), {}};
        appendGroups(menu.items,
                     {{C::goBack, C::goForward, C::goHome},
                      {C::reopenClosedTab, C::showOtherDevices, C::showPortal},
                      {C::showHistory, C::clearHistory}},
                     overrides);
        menus.push_back(std::move(menu));
    }
    {
        Menu menu{tr("Tabs"), {}};
        appendGroups(menu.items,
                     {{C::nextTab, C::previousTab, C::searchTabs, C::showConstellation},
                      {C::duplicateTab, C::pinTab, C::newTabGroup, C::moveTabToNewWindow},
                      {C::closeOtherTabs, C::suspendTab},
                      {C::nextWorkspace, C::previousWorkspace}},
                     overrides);
        menu.items.push_back(Item::separator());
        for (int number = 1; number <= kTabNumberItems; ++number) {
            Item item;
            item.kind = Item::Kind::tabNumber;
            item.title = tabNumberTitle(number);
            // Tags count from 0 and keys from 1: the first item has tag 0 and key 1, the ninth tag
            // 8 and key 9. The tag is what selectTabByNumber receives.
            item.tag = number - 1;
            item.keyEquivalent = commandKey(std::to_string(number));
            menu.items.push_back(std::move(item));
        }
        menus.push_back(std::move(menu));
    }
    {
        Menu menu{tr("Bookmarks"), {}};
        appendGroups(menu.items,
                     {{C::addBookmark, C::toggleFavorite, C::addToReadingList},
                      {C::showBookmarks, C::showReadingList},
                      {C::importBookmarks, C::exportBookmarks}},
                     overrides);
        menus.push_back(std::move(menu));
    }
    {
        Menu menu{tr("Tools"), {}};
        appendGroups(menu.items,
                     {{C::showDownloads, C::showNotes, C::showSessions, C::saveSession},
                      {C::showCanvas, C::addToCanvas},
                      {C::toggleIntelligence},
                      {C::pageInfo, C::toggleBlockerForSite, C::clearSiteData},
                      {C::viewSource, C::pageMetadata, C::changeUserAgent},
                      {C::showAccount, C::syncNow}},
                     overrides);
        menus.push_back(std::move(menu));
    }
    // Minimize and zoom (maximize) are the window manager's; the desktop keeps
    // its own list of windows, so "Bring All to Front" is left out.
    {
        Menu menu{tr("Window"), {}};
        menu.items.push_back(standardItem(Standard::minimize, "Minimize", commandKey("m")));
        menu.items.push_back(standardItem(Standard::zoom, "Zoom"));
        menus.push_back(std::move(menu));
    }
    {
        Menu menu{tr("Help"), {}};
        // Built the same way as its twin under View, so both carry the same title and key,
        // overrides included.
        menu.items.push_back(commandItem(C::commandPalette, overrides));
        menus.push_back(std::move(menu));
    }
    return menus;
}

std::optional<KeyCombo> MainMenuModel::keyEquivalent(CommandID command, const ShortcutOverrides& overrides) {
    auto combo = effectiveShortcut(command, overrides);
    // A key with only shift or option, or with no modifier, would clash with typing in a page, so
    // it is not installed in the menu. An override with an empty key ends here too, which leaves
    // the command without a menu key.
    if (!combo || combo->key.empty() || !(combo->command || combo->control)) return std::nullopt;
    return combo;
}

// These are the commands whose mark commandState works out. One added to only one of the two
// switches would either lack a check item or never show as checked.
bool MainMenuModel::isCheckable(CommandID command) {
    switch (command) {
        case C::pinTab:
        case C::toggleSidebar:
        case C::toggleFocusMode:
        case C::toggleReader:
        case C::toggleSplitView:
            return true;
        default:
            return false;
    }
}

MainMenuModel::ItemState MainMenuModel::commandState(CommandID command) const {
    auto window = host_.frontWindow();
    if (!window) {
        // The same four commands that performCommand handles without a window. Keep the lists in
        // step, or an enabled item would only sound the alert.
        bool enabled = command == C::newTab || command == C::newWindow || command == C::newPrivateWindow ||
                       command == C::openSettings;
        return {enabled, false};
    }
    bool checked = false;
    // A window may have no selected tab, so the cases that depend on the tab test it first and
    // count as unchecked without one.
    auto tab = window->selectedTab();
    switch (command) {
        case C::pinTab:
            checked = tab && tab->isPinned();
            break;
        case C::toggleSidebar:
            checked = window->sidebarVisible();
            break;
        case C::toggleFocusMode:
            checked = window->focusMode();
            break;
        case C::toggleReader:
            // The mark follows the article held by the selected tab, so it can change when another
            // tab is selected.
            checked = tab && tab->readerArticle() != nullptr;
            break;
        case C::toggleSplitView:
            checked = window->splitTabID().has_value();
            break;
        default:
            break;
    }
    // The two answers are independent: a command can be checked while the window refuses to run
    // it.
    return {window->canPerformCommand(command), checked};
}

// Looks only for a window, not at its number of tabs, so the item for tab 8 stays enabled with
// three tabs open.
bool MainMenuModel::isTabNumberEnabled() const { return host_.frontWindow() != nullptr; }

void MainMenuModel::performCommand(std::string_view raw) {
    // An unknown name is dropped in silence, unlike a known command that cannot run, which sounds
    // the alert.
    if (auto command = commandFromRaw(raw)) performCommand(*command);
}

void MainMenuModel::performCommand(CommandID command) {
    // The window gets every command, even those for opening windows or settings. The early return
    // keeps the fallback below from running as well. Holding the shared pointer keeps the window's
    // state alive until the command returns, even if that command closes the window.
    if (auto window = host_.frontWindow()) {
        window->performCommand(command);
        return;
    }
    switch (command) {
        case C::newTab:
        case C::newWindow:
            // There is no window to put a tab in, so a new tab also opens a window, with the
            // default profile.
            host_.openWindow(std::nullopt, false);
            break;
        case C::newPrivateWindow:
            host_.openWindow(std::nullopt, true);
            break;
        case C::openSettings:
            host_.showSettingsWindow();
            break;
        default:
            host_.beep();
            break;
    }
}

void MainMenuModel::selectTabByNumber(int tag) {
    // The tag is passed on without a range check, so its meaning and limits are the window's to
    // apply.
    if (auto window = host_.frontWindow()) window->selectTabByNumber(tag);
}

void MainMenuModel::openProfileWindow(std::string_view id) {
    // The profiles are read afresh, so one removed since the menu was built matches nothing and no
    // window opens. The text must match exactly, including case.
    for (const auto& profile : host_.profiles()) {
        if (profile.id.toString() == id) {
            host_.openWindow(profile, false);
            return;
        }
    }
}

}  // namespace quarn
