/*
 * Derives the focus mode display from the selected tab and settings, and routes its menu and exit
 * through the window's commands. Without a selected tab the defaults stand: no trail, an empty
 * title and no progress.
 */
#include "windows/presenters/FocusBarContent.hpp"

#include "tabs/BrowserTab.hpp"
#include "windows/BrowserWindowState.hpp"

namespace quarn {

FocusBarContent FocusBarContent::make(const BrowserWindowState& state, const AppSettings& settings) {
    FocusBarContent content;
    const auto tab = state.selectedTab();
    if (!tab) return content;
    content.pillTitle = tab->displayTitle();
    // An open reader article hides the trail even on a long page.
    content.showsTrail = settings.focusTrailEnabled && !tab->readerArticle() && tab->isLongPage();
    if (content.showsTrail) {
        content.trailProgress = tab->readingProgress();
        content.pillProgress = tab->readingProgress();
    }
    return content;
}

std::vector<CommandMenuEntry> FocusBarContent::pillMenu(const BrowserWindowState& state) {
    std::vector<CommandMenuEntry> entries;
    // Availability is sampled when the menu is built, so the entries must be made again for each
    // opening.
    for (const CommandID command : {CommandID::openLocation, CommandID::commandOrbit, CommandID::toggleReader})
        entries.push_back({command, title(command), state.canPerformCommand(command)});
    return entries;
}

void FocusBarContent::exit(BrowserWindowState& state) { state.performCommand(CommandID::toggleFocusMode); }

}  // namespace quarn
