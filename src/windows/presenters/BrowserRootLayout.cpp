/*
 * Decides which parts of a browser window appear, reading the window state and settings afresh on
 * each call and keeping nothing between calls. Focus mode masks the sidebar, the right panel and
 * the chrome without changing their own flags, so leaving it shows them as they were set. Two
 * methods write back to the state: one ends a finished morph and the other clears a dismissed
 * sheet.
 */
#include "windows/presenters/BrowserRootLayout.hpp"

#include "app/ProfileContext.hpp"
#include "design/VeruToastMessage.hpp"
#include "windows/BrowserWindowState.hpp"

namespace quarn {

bool BrowserRootLayout::sidebarShown(const BrowserWindowState& state) {
    return state.sidebarVisible() && !state.focusMode();
}

bool BrowserRootLayout::rightPanelShown(const BrowserWindowState& state) {
    return state.rightPanel() != RightPanel::none && !state.focusMode();
}

bool BrowserRootLayout::chromeShown(const BrowserWindowState& state) { return !state.focusMode(); }

bool BrowserRootLayout::tabStripShown(const BrowserWindowState& state, const AppSettings& settings) {
    // The vertical layout lists the tabs in the sidebar instead.
    return chromeShown(state) && settings.tabLayout == TabLayout::horizontal;
}

double BrowserRootLayout::sidebarTopInset(bool isFullScreen) { return isFullScreen ? 8 : 46; }

BrowserRootLayout::Content BrowserRootLayout::content(const BrowserWindowState& state) {
    // Tested before the split, so a partner tab without a selected tab still gives the empty page.
    if (!state.selectedTab()) return Content::empty;
    return state.splitTab() ? Content::split : Content::singleTab;
}

// A morph of another tab stays in the state but draws no veil; selecting that tab while the morph
// is still set makes this true.
bool BrowserRootLayout::showsMorphVeil(const BrowserWindowState& state) {
    const auto& morph = state.morph();
    return morph && state.selectedTabID() && morph->tabID == *state.selectedTabID();
}

void BrowserRootLayout::morphVeilFinished(BrowserWindowState& state, const TabMorph& shown) {
    if (state.morph() && state.morph()->id == shown.id) state.morph = std::nullopt;
}

bool BrowserRootLayout::toastHidden(bool focusMode, bool focusHidesDistractions,
                                    const std::optional<std::string>& toast) {
    // A missing or empty toast counts as no failure, so it is hidden when both flags are set. With
    // either flag off, nothing is hidden, whatever the text.
    const bool failure = toast && !toast->empty() && VeruToastMessage(*toast).isFailure();
    return focusMode && focusHidesDistractions && !failure;
}

bool BrowserRootLayout::toastHidden(const BrowserWindowState& state, const AppSettings& settings) {
    return toastHidden(state.focusMode(), settings.focusHidesDistractions, state.toast());
}

bool BrowserRootLayout::isPrivate(const BrowserWindowState& state) { return state.profile->isPrivate; }

void BrowserRootLayout::sheetDismissed(BrowserWindowState& state) {
    // A bookmark left behind would open as "Edit Bookmark" on the next page.
    state.editingBookmark = std::nullopt;
    if (state.sheet() != OverlaySheet::none) state.sheet = OverlaySheet::none;
}

void BrowserRootLayout::newTabFromEmptyState(BrowserWindowState& state) { state.performCommand(CommandID::newTab); }

}  // namespace quarn
