#pragma once

// The fixed vocabulary of window commands: identity, menu category and
// title, and default key combination.

#include "base/Json.hpp"
#include "windows/CommandCategory.hpp"
#include "windows/KeyCombo.hpp"

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quarn {

// In menu-table order; the case name is the raw value used in stored
// overrides and action names.
enum class CommandID {
    newTab,
    newWindow,
    newPrivateWindow,
    openFile,
    openLocation,
    closeTab,
    closeWindow,
    closeOtherTabs,
    reopenClosedTab,
    duplicateTab,
    pinTab,
    moveTabToNewWindow,
    savePageAsPDF,
    capturePage,
    printPage,
    sharePage,
    findInPage,
    findNext,
    findPrevious,
    reload,
    hardReload,
    stopLoading,
    goBack,
    goForward,
    goHome,
    zoomIn,
    zoomOut,
    zoomReset,
    toggleSidebar,
    toggleTabLayout,
    toggleFocusMode,
    toggleReader,
    toggleFullScreen,
    commandPalette,
    searchTabs,
    nextTab,
    previousTab,
    toggleSplitView,
    swapSplit,
    suspendTab,
    newTabGroup,
    nextWorkspace,
    previousWorkspace,
    addBookmark,
    showBookmarks,
    showHistory,
    showDownloads,
    showNotes,
    showSessions,
    importBookmarks,
    exportBookmarks,
    clearHistory,
    saveSession,
    pageInfo,
    viewSource,
    pageMetadata,
    toggleIntelligence,
    toggleBlockerForSite,
    clearSiteData,
    openSettings,
    changeUserAgent,
    addToReadingList,
    showReadingList,
    showOtherDevices,
    toggleFavorite,
    showAccount,
    syncNow,
    commandOrbit,
    showConstellation,
    showFlow,
    showCanvas,
    addToCanvas,
    showPortal,
    peekLink,
};

std::span<const EnumCase<CommandID>> enumCases(CommandID);

// Every command, in table order.
std::span<const CommandID> allCommands();

// The case name ("newTab").
std::string_view rawValue(CommandID command);
// The command named exactly by `raw` (case-sensitive), or nothing.
std::optional<CommandID> commandFromRaw(std::string_view raw);

// The localized menu title.
std::string title(CommandID command);
CommandCategory category(CommandID command);

// The user's combinations by command raw value (the settings'
// shortcutOverrides). An entry with an empty key removes the shortcut; entries
// under other names are never looked up.
using ShortcutOverrides = std::map<std::string, KeyCombo>;

// The built-in combination, or nothing.
std::optional<KeyCombo> defaultShortcut(CommandID command);

// The combination in force: the override when there is one (nothing when its
// key is empty), else the default.
std::optional<KeyCombo> effectiveShortcut(CommandID command, const ShortcutOverrides& overrides);

// The combinations that two or more commands use, each with its commands in
// table order.
std::unordered_map<KeyCombo, std::vector<CommandID>> shortcutConflicts(const ShortcutOverrides& overrides);

}  // namespace quarn
