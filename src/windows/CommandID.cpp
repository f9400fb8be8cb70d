/*
 * Answers what a window command is called, which menu category it belongs to and which keys run
 * it, all from one constant table. The table is indexed by the command's numeric value, so its
 * rows must follow the order of the enumeration, which is checked while compiling. Shortcuts have
 * a second layer: the user's overrides are consulted first and the table's default after them, and
 * the search for conflicts applies that same resolution to every command.
 */
#include "windows/CommandID.hpp"

#include "base/I18n.hpp"

#include <array>
#include <cstdint>

namespace quarn {

namespace {

// Modifier bits of a default combination.
enum : uint8_t { kCommand = 1, kShift = 2, kOption = 4, kControl = 8 };

// One line of the table. The key is written without its modifiers, in lower case even with Shift:
// Command-Shift-N is "n" with kShift | kCommand, which is 3. Arrow keys are spelled out, as in
// "right". Rows ending in {} and 0 have no default combination.
struct CommandRow {
    CommandID id;
    std::string_view raw;
    CommandCategory category;
    const char* title;    // English; the message id of the translation
    std::string_view key;  // empty: no default combination
    uint8_t modifiers;
};

// clang-format off
constexpr CommandRow kCommands[] = {
    {CommandID::newTab, "newTab", CommandCategory::file, "New Tab", "t", kCommand},
    {CommandID::newWindow, "newWindow", CommandCategory::file, "New Window", "n", kCommand},
    {CommandID::newPrivateWindow, "newPrivateWindow", CommandCategory::file, "New Private Window", "n", kShift | kCommand},
    {CommandID::openFile, "openFile", CommandCategory::file, "Open File…", "o", kCommand},
    {CommandID::openLocation, "openLocation", CommandCategory::file, "Open Location…", "l", kCommand},
    {CommandID::closeTab, "closeTab", CommandCategory::file, "Close Tab", "w", kCommand},
    {CommandID::closeWindow, "closeWindow", CommandCategory::file, "Close Window", "w", kShift | kCommand},
    {CommandID::closeOtherTabs, "closeOtherTabs", CommandCategory::tabs, "Close Other Tabs", "w", kOption | kCommand},
    {CommandID::reopenClosedTab, "reopenClosedTab", CommandCategory::navigation, "Reopen Closed Tab", "t", kShift | kCommand},
    {CommandID::duplicateTab, "duplicateTab", CommandCategory::tabs, "Duplicate Tab", "d", kShift | kCommand},
    {CommandID::pinTab, "pinTab", CommandCategory::tabs, "Pin or Unpin Tab", {}, 0},
    {CommandID::moveTabToNewWindow, "moveTabToNewWindow", CommandCategory::tabs, "Move Tab to New Window", {}, 0},
    {CommandID::savePageAsPDF, "savePageAsPDF", CommandCategory::file, "Save Page as PDF…", {}, 0},
    {CommandID::capturePage, "capturePage", CommandCategory::file, "Capture Page as Image…", {}, 0},
    {CommandID::printPage, "printPage", CommandCategory::file, "Print…", "p", kCommand},
    {CommandID::sharePage, "sharePage", CommandCategory::file, "Share…", {}, 0},
    {CommandID::findInPage, "findInPage", CommandCategory::edit, "Find in Page…", "f", kCommand},
    {CommandID::findNext, "findNext", CommandCategory::edit, "Find Next", "g", kCommand},
    {CommandID::findPrevious, "findPrevious", CommandCategory::edit, "Find Previous", "g", kShift | kCommand},
    {CommandID::reload, "reload", CommandCategory::view, "Reload Page", "r", kCommand},
    {CommandID::hardReload, "hardReload", CommandCategory::view, "Reload Ignoring Cache", "r", kShift | kCommand},
    {CommandID::stopLoading, "stopLoading", CommandCategory::view, "Stop Loading", ".", kCommand},
    {CommandID::goBack, "goBack", CommandCategory::navigation, "Back", "[", kCommand},
    {CommandID::goForward, "goForward", CommandCategory::navigation, "Forward", "]", kCommand},
    {CommandID::goHome, "goHome", CommandCategory::navigation, "Home", "h", kShift | kCommand},
    {CommandID::zoomIn, "zoomIn", CommandCategory::view, "Zoom In", "=", kCommand},
    {CommandID::zoomOut, "zoomOut", CommandCategory::view, "Zoom Out", "-", kCommand},
    {CommandID::zoomReset, "zoomReset", CommandCategory::view, "Actual Size", "0", kCommand},
    {CommandID::toggleSidebar, "toggleSidebar", CommandCategory::view, "Show or Hide Sidebar", "s", kControl | kCommand},
    {CommandID::toggleTabLayout, "toggleTabLayout", CommandCategory::view, "Switch Between Horizontal and Vertical Tabs", {}, 0},
    {CommandID::toggleFocusMode, "toggleFocusMode", CommandCategory::view, "Focus Mode", "f", kShift | kCommand},
    {CommandID::toggleReader, "toggleReader", CommandCategory::view, "Reader View", "r", kOption | kCommand},
    {CommandID::toggleFullScreen, "toggleFullScreen", CommandCategory::view, "Enter or Exit Full Screen", "f", kControl | kCommand},
    {CommandID::commandPalette, "commandPalette", CommandCategory::view, "Command Palette…", "k", kCommand},
    {CommandID::searchTabs, "searchTabs", CommandCategory::tabs, "Search Tabs…", "a", kShift | kCommand},
    {CommandID::nextTab, "nextTab", CommandCategory::tabs, "Next Tab", "]", kShift | kCommand},
    {CommandID::previousTab, "previousTab", CommandCategory::tabs, "Previous Tab", "[", kShift | kCommand},
    {CommandID::toggleSplitView, "toggleSplitView", CommandCategory::view, "Split View", "\\", kCommand},
    {CommandID::swapSplit, "swapSplit", CommandCategory::view, "Swap Split Panes", {}, 0},
    {CommandID::suspendTab, "suspendTab", CommandCategory::tabs, "Suspend Background Tabs", {}, 0},
    {CommandID::newTabGroup, "newTabGroup", CommandCategory::tabs, "New Tab Group from Current Tab", {}, 0},
    {CommandID::nextWorkspace, "nextWorkspace", CommandCategory::tabs, "Next Workspace", "right", kControl | kOption | kCommand},
    {CommandID::previousWorkspace, "previousWorkspace", CommandCategory::tabs, "Previous Workspace", "left", kControl | kOption | kCommand},
    {CommandID::addBookmark, "addBookmark", CommandCategory::bookmarks, "Bookmark This Page…", "d", kCommand},
    {CommandID::showBookmarks, "showBookmarks", CommandCategory::bookmarks, "Show Bookmarks", "b", kOption | kCommand},
    {CommandID::showHistory, "showHistory", CommandCategory::navigation, "Show History", "y", kCommand},
    {CommandID::showDownloads, "showDownloads", CommandCategory::tools, "Show Downloads", "l", kOption | kCommand},
    {CommandID::showNotes, "showNotes", CommandCategory::tools, "Show Page Notes", {}, 0},
    {CommandID::showSessions, "showSessions", CommandCategory::tools, "Show Sessions", {}, 0},
    {CommandID::importBookmarks, "importBookmarks", CommandCategory::bookmarks, "Import Bookmarks…", {}, 0},
    {CommandID::exportBookmarks, "exportBookmarks", CommandCategory::bookmarks, "Export Bookmarks…", {}, 0},
    {CommandID::clearHistory, "clearHistory", CommandCategory::navigation, "Clear History…", {}, 0},
    {CommandID::saveSession, "saveSession", CommandCategory::tools, "Save Current Session…", {}, 0},
    {CommandID::pageInfo, "pageInfo", CommandCategory::tools, "Page Information", "i", kCommand},
    {CommandID::viewSource, "viewSource", CommandCategory::tools, "View Page Source", "u", kOption | kCommand},
    {CommandID::pageMetadata, "pageMetadata", CommandCategory::tools, "Page Metadata, Links and Resources", {}, 0},
    {CommandID::toggleIntelligence, "toggleIntelligence", CommandCategory::tools, "Quarn Intelligence", "i", kShift | kCommand},
    {CommandID::toggleBlockerForSite, "toggleBlockerForSite", CommandCategory::tools, "Turn Content Blocker On or Off for This Site", {}, 0},
    {CommandID::clearSiteData, "clearSiteData", CommandCategory::tools, "Clear Data for This Site…", {}, 0},
    {CommandID::openSettings, "openSettings", CommandCategory::file, "Settings…", ",", kCommand},
    {CommandID::changeUserAgent, "changeUserAgent", CommandCategory::tools, "User Agent…", {}, 0},
    {CommandID::addToReadingList, "addToReadingList", CommandCategory::bookmarks, "Add to Reading List", "d", kOption | kCommand},
    {CommandID::showReadingList, "showReadingList", CommandCategory::bookmarks, "Show Reading List", "l", kControl | kCommand},
    {CommandID::showOtherDevices, "showOtherDevices", CommandCategory::tabs, "Show Tabs from Other Devices", {}, 0},
    {CommandID::toggleFavorite, "toggleFavorite", CommandCategory::bookmarks, "Add to or Remove from Favorites", {}, 0},
    {CommandID::showAccount, "showAccount", CommandCategory::file, "Account and Synchronization…", {}, 0},
    {CommandID::syncNow, "syncNow", CommandCategory::tools, "Synchronize Now", {}, 0},
    {CommandID::commandOrbit, "commandOrbit", CommandCategory::view, "Command Orbit…", "j", kCommand},
    {CommandID::showConstellation, "showConstellation", CommandCategory::tabs, "Tab Constellation", "e", kShift | kCommand},
    {CommandID::showFlow, "showFlow", CommandCategory::view, "Show Flow", "y", kShift | kCommand},
    {CommandID::showCanvas, "showCanvas", CommandCategory::tools, "Show Canvas", "b", kShift | kCommand},
    {CommandID::addToCanvas, "addToCanvas", CommandCategory::tools, "Add Page to Canvas", "b", kControl | kCommand},
    {CommandID::showPortal, "showPortal", CommandCategory::tabs, "Portal: Other Devices", "p", kShift | kCommand},
    {CommandID::peekLink, "peekLink", CommandCategory::view, "Peek at Hovered Link", "p", kOption | kCommand},
};
// clang-format on

constexpr bool rowsFollowTheEnumeration() {
    // A row out of place stops compilation: with newWindow moved to the top, its value 1 would
    // meet i = 0 and the result would be false.
    for (size_t i = 0; i < std::size(kCommands); ++i)
        if (static_cast<size_t>(kCommands[i].id) != i) return false;
    return true;
}
// A new command needs an enumerator and a row at the same position, and this number raised by one.
static_assert(std::size(kCommands) == 74);
// row() depends on this order, as it uses the command's value as an index without searching.
static_assert(rowsFollowTheEnumeration());

// Pairs each command with its raw name, in the form enumCases hands out. Derived from the table,
// so there is no second list to keep in step.
constexpr auto kCommandCases = [] {
    std::array<EnumCase<CommandID>, std::size(kCommands)> cases{};
    for (size_t i = 0; i < cases.size(); ++i) cases[i] = {kCommands[i].id, kCommands[i].raw};
    return cases;
}();

// The bare identifiers in table order, for code that walks all commands; a new row appears here by
// itself.
constexpr auto kAllCommands = [] {
    std::array<CommandID, std::size(kCommands)> all{};
    for (size_t i = 0; i < all.size(); ++i) all[i] = kCommands[i].id;
    return all;
}();

// Indexes directly: newTab is 0 and gives the first row. The bounds are not checked, so the
// argument must be one of the enumerators and not a number cast to the type.
const CommandRow& row(CommandID command) {
    return kCommands[static_cast<size_t>(command)];
}

}  // namespace

// The argument only selects this overload by its type; its value is ignored. The span points at
// static storage.
std::span<const EnumCase<CommandID>> enumCases(CommandID) {
    return kCommandCases;
}

std::span<const CommandID> allCommands() {
    return kAllCommands;
}

// The view points at a string literal, so it may be kept for as long as the program runs.
// Overrides are looked up by this text; after a renaming, those stored under the former name no
// longer apply.
std::string_view rawValue(CommandID command) {
    return row(command).raw;
}

std::optional<CommandID> commandFromRaw(std::string_view raw) {
    return enumFromText<CommandID>(raw);
}

// The English text in the table is also the key handed to tr, so new wording there needs its
// translations keyed anew.
std::string title(CommandID command) {
    return tr(row(command).title);
}

CommandCategory category(CommandID command) {
    return row(command).category;
}

// Unpacks a table row into a KeyCombo. For nextWorkspace the bits are 8 + 4 + 1 = 13, so control,
// option and command are set and shift is not.
std::optional<KeyCombo> defaultShortcut(CommandID command) {
    const auto& r = row(command);
    // The empty key alone decides that there is no shortcut; the modifiers are not looked at.
    if (r.key.empty()) return std::nullopt;
    KeyCombo combo;
    combo.key = std::string(r.key);
    combo.command = r.modifiers & kCommand;
    combo.shift = r.modifiers & kShift;
    combo.option = r.modifiers & kOption;
    combo.control = r.modifiers & kControl;
    return combo;
}

// Tells a missing override from an empty one: without an entry the default holds, while an entry
// with an empty key switches the default off. An empty key under "newTab" thus leaves New Tab
// without a shortcut, although the table gives it Command-T.
std::optional<KeyCombo> effectiveShortcut(CommandID command, const ShortcutOverrides& overrides) {
    // The map is keyed by std::string and does not accept a view for lookup, hence the temporary
    // string.
    auto it = overrides.find(std::string(rawValue(command)));
    if (it == overrides.end()) return defaultShortcut(command);
    if (it->second.key.empty()) return std::nullopt;
    return it->second;
}

// Groups commands by the combination in force, not by the default, so an override can create a
// conflict or resolve one. If pinTab is overridden with Command-T, newTab and pinTab share an
// entry, newTab first. The defaults in the table all differ, so without overrides the result is
// empty.
std::unordered_map<KeyCombo, std::vector<CommandID>> shortcutConflicts(const ShortcutOverrides& overrides) {
    std::unordered_map<KeyCombo, std::vector<CommandID>> users;
    for (auto command : allCommands()) {
        // Commands without a combination add nothing, so two of them do not count as a conflict.
        if (auto combo = effectiveShortcut(command, overrides)) users[*combo].push_back(command);
    }
    // Has to wait for the end of the loop, since a combination with one user may gain a second
    // until the last command is seen.
    std::erase_if(users, [](const auto& entry) { return entry.second.size() < 2; });
    return users;
}

}  // namespace quarn
