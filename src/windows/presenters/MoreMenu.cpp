/*
 * Builds a command menu from constant tables: the tables fix which commands appear and in what
 * order, and the window is asked only whether each command can run, anew at every call of entries.
 */
#include "windows/presenters/MoreMenu.hpp"

#include "base/I18n.hpp"
#include "windows/BrowserWindowState.hpp"

#include <array>

namespace quarn {

namespace {

using enum CommandID;

constexpr CommandID kWindows[] = {newTab, newWindow, newPrivateWindow};
constexpr CommandID kLibrary[] = {addBookmark,      addToReadingList, toggleFavorite, showBookmarks, showHistory,
                                  showReadingList, showOtherDevices, showNotes,      showSessions};
constexpr CommandID kSpaces[] = {showConstellation, showFlow, showCanvas, addToCanvas, showPortal};
constexpr CommandID kView[] = {findInPage, zoomIn, zoomOut, zoomReset, toggleReader, toggleFocusMode, toggleSplitView};
constexpr CommandID kExport[] = {savePageAsPDF, capturePage, printPage, sharePage};
constexpr CommandID kSite[] = {pageInfo, pageMetadata, clearSiteData, changeUserAgent};
constexpr CommandID kApplication[] = {commandPalette, showAccount, openSettings};

// The order here is the order of the groups in the menu. The spans point into the arrays above,
// which live as long as the program, so what groups() hands out stays valid. The size is written
// out: an eighth group does not compile until it is raised.
constexpr std::array<std::span<const CommandID>, 7> kGroups = {kWindows, kLibrary, kSpaces, kView,
                                                                kExport,  kSite,    kApplication};

}  // namespace

std::span<const std::span<const CommandID>> MoreMenu::groups() { return kGroups; }

std::vector<std::vector<CommandMenuEntry>> MoreMenu::entries(const BrowserWindowState& state) {
    std::vector<std::vector<CommandMenuEntry>> out;
    for (const auto group : kGroups) {
        auto& entries = out.emplace_back();
        // No command is skipped, so an entry has the same group and position here as its command
        // has in groups().
        for (const CommandID command : group)
            entries.push_back({command, title(command), state.canPerformCommand(command)});
    }
    return out;
}

std::string MoreMenu::label() { return tr("More"); }

}  // namespace quarn
