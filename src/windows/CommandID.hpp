#pragma once

// The fixed vocabulary of window commands: identity, menu category and
// title, and default key combination.

#include "base/Json.hpp"
#include "windows/CommandCategory.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>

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

}  // namespace quarn
