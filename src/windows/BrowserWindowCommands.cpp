/*
 * Decides which commands a window offers at the moment and carries them out. canPerformCommand
 * answers from the selected tab, the profile and the settings; performCommand asks it first and
 * then dispatches to the window's own methods, the environment or the window handle. Much of the
 * effect is a change to observable window state, such as the sheet, the right panel or the
 * sidebar, which views follow. The methods after the dispatch hold the longer effects: sidebar
 * panels, the homepage, zoom, the reading list and favorites.
 */
#include "windows/BrowserWindowState.hpp"

#include "app/ProfileContext.hpp"
#include "base/I18n.hpp"
#include "base/LocaleFormat.hpp"
#include "design/AnimationTransaction.hpp"
#include "library/HistoryStore.hpp"
#include "library/InputResolution.hpp"
#include "search/SearchPageModel.hpp"
#include "search/SearchResultsAddress.hpp"
#include "tabs/BrowserTab.hpp"
#include "tabs/WebPage.hpp"
#include "windows/FavoritesLibrary.hpp"
#include "windows/WindowEnvironment.hpp"
#include "windows/WindowHandle.hpp"

#include <algorithm>
#include <array>

namespace quarn {

namespace {

// Commands whose view or subsystem the application does not have yet. They
// stay unavailable, whatever the window shows, until what serves them arrives
// and takes them out of this list; until then their effects below would only
// change state that nothing shows.
// Every command has its view now.
constexpr std::array<CommandID, 0> kNotYetAvailable{};

// Added to or taken from a zoom factor, so one step in from 1.0 gives 1.1.
constexpr double kZoomStep = 0.1;
constexpr double kFavoriteSyncDelay = 4;
constexpr double kReadingListSyncDelay = 4;

// A tab without a web view is not loaded. suspendTab counts before and after suspending to tell
// how many tabs gave theirs up.
size_t tabsWithWebView(const std::vector<std::shared_ptr<BrowserTab>>& tabs) {
    return static_cast<size_t>(std::ranges::count_if(tabs, [](const auto& tab) { return tab->webView() != nullptr; }));
}

}  // namespace

// The span points into a constant with static storage, so callers may keep it.
std::span<const CommandID> BrowserWindowState::commandsNotYetAvailable() {
    return kNotYetAvailable;
}

// Changes nothing, so it can be asked as often as a menu or shortcut needs. A new command needs a
// case here as well as in performCommand, otherwise it is never available.
bool BrowserWindowState::canPerformCommand(CommandID command) const {
    if (std::ranges::find(kNotYetAvailable, command) != kNotYetAvailable.end()) return false;

    const auto tab = selectedTab();
    const std::optional<Url> address = tab ? tab->url() : std::nullopt;
    // A search results page has an address but is no web page: it can be reloaded, duplicated or
    // added to the canvas, but not printed or bookmarked.
    const bool hasURL = address.has_value();
    // Url keeps schemes lower-cased.
    const bool isWebPage = hasURL && address->scheme() != kSearchScheme;
    const bool isPrivate = profile->isPrivate;

    // There is no default case, so a compiler can warn when a new command is left out.
    switch (command) {
        // Available whatever is selected, even with no tab at all. The effects that need a tab,
        // such as closeTab and pinTab, test for it themselves.
        case CommandID::newTab:
        case CommandID::newWindow:
        case CommandID::newPrivateWindow:
        case CommandID::openFile:
        case CommandID::openLocation:
        case CommandID::closeTab:
        case CommandID::closeWindow:
        case CommandID::pinTab:
        case CommandID::goHome:
        case CommandID::toggleSidebar:
        case CommandID::toggleTabLayout:
        case CommandID::toggleFocusMode:
        case CommandID::toggleFullScreen:
        case CommandID::commandPalette:
        case CommandID::searchTabs:
        case CommandID::toggleSplitView:
        case CommandID::suspendTab:
        case CommandID::newTabGroup:
        case CommandID::showBookmarks:
        case CommandID::showHistory:
        case CommandID::showDownloads:
        case CommandID::importBookmarks:
        case CommandID::exportBookmarks:
        case CommandID::clearHistory:
        case CommandID::openSettings:
        case CommandID::changeUserAgent:
        case CommandID::showAccount:
        case CommandID::commandOrbit:
        case CommandID::showConstellation:
        case CommandID::showFlow:
        case CommandID::showCanvas:
            return true;

        // These act on a loaded document, so the start page, which has no address, and results
        // pages are left out.
        case CommandID::savePageAsPDF:
        case CommandID::capturePage:
        case CommandID::printPage:
        case CommandID::sharePage:
        case CommandID::findInPage:
        case CommandID::findNext:
        case CommandID::findPrevious:
        case CommandID::zoomIn:
        case CommandID::zoomOut:
        case CommandID::zoomReset:
        case CommandID::toggleReader:
        case CommandID::addBookmark:
        case CommandID::showNotes:
        case CommandID::pageInfo:
        case CommandID::viewSource:
        case CommandID::pageMetadata:
            return isWebPage;

        case CommandID::duplicateTab:
        case CommandID::reload:
        case CommandID::hardReload:
        case CommandID::addToCanvas:
            return hasURL;

        // These need a window that is not private, whatever page it shows.
        case CommandID::showSessions:
        case CommandID::saveSession:
        case CommandID::showReadingList:
        case CommandID::showOtherDevices:
        case CommandID::showPortal:
            return !isPrivate;

        // Counts the visible tabs, so tabs that are open but not visible do not make these
        // available: one visible tab out of three still gives false.
        case CommandID::closeOtherTabs:
        case CommandID::nextTab:
        case CommandID::previousTab:
            return visibleTabs().size() >= 2;

        case CommandID::nextWorkspace:
        case CommandID::previousWorkspace:
            return workspaces().size() >= 2;

        // Counts the window's whole list of tabs, not just the visible ones, and refuses when the
        // move would leave this window without a tab.
        case CommandID::moveTabToNewWindow:
            return tabs().size() >= 2 && !isPrivate;

        // Both work per site, so an address with an empty host, such as a local file's, does not
        // qualify.
        case CommandID::toggleBlockerForSite:
        case CommandID::clearSiteData:
            return hasURL && !address->host().empty();

        // The order of the tests matters: isWebPage implies an address, so the dereference is
        // reached only when there is one.
        case CommandID::addToReadingList:
            return isWebPage && !isPrivate && HistoryStore::isRecordable(*address);
        // As for the reading list, and the environment must also have a favorites library;
        // toggleFavorite tests that pointer again.
        case CommandID::toggleFavorite:
            return isWebPage && !isPrivate && HistoryStore::isRecordable(*address) &&
                   environment.favorites() != nullptr;

        case CommandID::reopenClosedTab:
            // Also a tab that a closed window of this profile left behind.
            return canReopenClosedTab();
        case CommandID::stopLoading:
            return tab && tab->isLoading();
        case CommandID::goBack:
            return tab && tab->canGoBack();
        case CommandID::goForward:
            return tab && tab->canGoForward();
        case CommandID::swapSplit:
            return splitTabID().has_value();
        // Depends on the link under the pointer, so the answer can change without the tab or its
        // address changing.
        case CommandID::peekLink:
            return tab && tab->hovered().has_value();
        case CommandID::toggleIntelligence:
            return environment.settings().aiEnabled;
        // The same account and setting tests as canSyncCanvas, but without the profile ones, so it
        // also holds in a private window.
        case CommandID::syncNow:
            return environment.isSignedIn() && environment.settings().syncEnabled;
    }
    // Reached for a value that no case names; such a command is refused.
    return false;
}

// The availability test is repeated here, so a shortcut or menu item that was enabled a moment ago
// does nothing if the window has changed since.
void BrowserWindowState::performCommand(CommandID command) {
    if (!canPerformCommand(command)) return;
    // Can still be null after the test above, because many commands are available without a tab;
    // hence the tests in the cases below.
    const auto tab = selectedTab();

    switch (command) {
        // With no homepage to open, the address is empty and the new tab opens on the start page.
        // The address bar is focused after the tab is opened, so the focus lands in the new tab's
        // context.
        case CommandID::newTab:
            openTab(resolvedSettingsAddress(true), true, nullptr, nullptr);
            focusAddressBar();
            break;
        case CommandID::newWindow:
            environment.openWindow(profile->profile, false);
            break;
        case CommandID::newPrivateWindow:
            environment.openWindow(profile->profile, true);
            break;
        // Inside this method the name means the member function; the command of the same name is
        // reached through CommandID.
        case CommandID::openFile:
            openFile();
            break;
        case CommandID::openLocation:
            focusAddressBar();
            break;
        case CommandID::closeTab:
            if (tab) closeTab(tab);
            break;
        case CommandID::closeWindow:
            if (auto* handle = window()) handle->performClose();
            break;
        case CommandID::closeOtherTabs:
            if (tab) closeOtherTabs(tab);
            break;
        case CommandID::reopenClosedTab:
            reopenClosedTab();
            break;
        case CommandID::duplicateTab:
            if (tab) openTab(tab->url(), true, tab, nullptr);
            break;
        case CommandID::pinTab:
            if (tab) togglePin(tab);
            break;
        case CommandID::moveTabToNewWindow:
            if (tab) moveTabToNewWindow(tab);
            break;
        case CommandID::savePageAsPDF:
            exportPage(".pdf", WindowHandle::FileType::pdf);
            break;
        case CommandID::capturePage:
            exportPage(".png", WindowHandle::FileType::png);
            break;
        case CommandID::printPage:
            printPage();
            break;
        case CommandID::sharePage:
            sharePage();
            break;
        case CommandID::findInPage:
            findVisible = true;
            break;
        // Repeating a search also brings the find bar up, so the user sees what is being searched
        // for even if the bar was closed.
        case CommandID::findNext:
            findVisible = true;
            findInPage(false);
            break;
        case CommandID::findPrevious:
            findVisible = true;
            findInPage(true);
            break;
        case CommandID::reload:
        case CommandID::hardReload:
            // A results page runs its search again, past the client's cache.
            if (tab && tab->searchPage() && tab->url() && tab->url()->scheme() == kSearchScheme)
                tab->searchPage()->search(true);
            else if (tab)
                tab->reload(command == CommandID::hardReload);
            break;
        case CommandID::stopLoading:
            if (auto page = tab ? tab->webView() : nullptr) page->stopLoading();
            break;
        // The error and the reader article belong to the page being left, so both are cleared
        // before the history step. They are cleared even when the tab has no web view to step.
        case CommandID::goBack:
        case CommandID::goForward:
            if (tab) {
                tab->error = std::nullopt;
                tab->readerArticle = nullptr;
                if (auto page = tab->webView()) command == CommandID::goBack ? page->goBack() : page->goForward();
            }
            break;
        case CommandID::goHome:
            if (tab) goHome(tab);
            break;
        case CommandID::zoomIn:
        case CommandID::zoomOut:
        case CommandID::zoomReset:
            if (tab) zoom(tab, command);
            break;
        case CommandID::toggleSidebar: {
            // The new value is worked out once and used for both the window and the settings;
            // reading sidebarVisible again after the assignment would flip it back.
            const bool visible = !sidebarVisible();
            sidebarVisible = visible;
            auto settings = environment.settings();
            settings.sidebarVisible = visible;
            environment.setSettings(std::move(settings));
            break;
        }
        // Going to vertical tabs also opens the sidebar on its tabs panel, where they are shown.
        // Going back to horizontal leaves the sidebar as it is.
        case CommandID::toggleTabLayout: {
            auto settings = environment.settings();
            settings.tabLayout = settings.tabLayout == TabLayout::horizontal ? TabLayout::vertical : TabLayout::horizontal;
            // Read before the settings are moved away, since they must not be used after that.
            const bool vertical = settings.tabLayout == TabLayout::vertical;
            environment.setSettings(std::move(settings));
            if (vertical) {
                sidebarVisible = true;
                sidebarPanel = SidebarPanel::tabs;
            }
            break;
        }
        case CommandID::toggleFocusMode:
            withAnimation(MotionToken::expressive, [this] { focusMode = !focusMode(); });
            break;
        case CommandID::toggleFullScreen:
            if (auto* handle = window()) handle->toggleFullScreen();
            break;
        // The prefill is set before the palette opens, so a prefix left by searchTabs does not
        // come back. The orbit is closed first, so the two do not show together.
        case CommandID::commandPalette:
            palettePrefill = std::string();
            orbitVisible = false;
            withAnimation(MotionToken::expressive, [this] { paletteVisible = !paletteVisible(); });
            break;
        // Unlike commandPalette this does not toggle: with the palette already open it stays open
        // and gets the @ prefix.
        case CommandID::searchTabs:
            palettePrefill = std::string("@");
            orbitVisible = false;
            withAnimation(MotionToken::expressive, [this] { paletteVisible = true; });
            break;
        case CommandID::nextTab:
            selectAdjacentTab(1);
            break;
        case CommandID::previousTab:
            selectAdjacentTab(-1);
            break;
        case CommandID::toggleSplitView:
            toggleSplitView();
            break;
        case CommandID::swapSplit:
            swapSplit();
            break;
        // The number in the message is a difference: five tabs with web views before and two after
        // give 3. Tabs that had none before are not counted.
        case CommandID::suspendTab: {
            const size_t before = tabsWithWebView(tabs());
            suspendBackgroundTabs(0);
            const size_t after = tabsWithWebView(tabs());
            toast = fillFormat(tr("%d background tabs suspended."), {formatCount(static_cast<int64_t>(before - after))});
            break;
        }
        // The group starts with an empty name and the selected tab in it.
        case CommandID::newTabGroup:
            if (tab) createGroup("", tab);
            break;
        case CommandID::nextWorkspace:
            selectAdjacentWorkspace(1);
            break;
        case CommandID::previousWorkspace:
            selectAdjacentWorkspace(-1);
            break;
        case CommandID::addBookmark:
            // The editor is for the current page, whatever was edited before.
            editingBookmark = std::nullopt;
            sheet = OverlaySheet::bookmarkEditor;
            break;
        case CommandID::showBookmarks:
            showSidebarPanel(SidebarPanel::bookmarks);
            break;
        case CommandID::showHistory:
            showSidebarPanel(SidebarPanel::history);
            break;
        case CommandID::showDownloads:
            downloadsVisible = !downloadsVisible();
            break;
        case CommandID::showNotes:
            showSidebarPanel(SidebarPanel::notes);
            break;
        case CommandID::showSessions:
            showSidebarPanel(SidebarPanel::sessions);
            break;
        case CommandID::importBookmarks:
            importBookmarks();
            break;
        case CommandID::exportBookmarks:
            exportBookmarks();
            break;
        case CommandID::clearHistory:
            sheet = OverlaySheet::clearHistory;
            break;
        case CommandID::saveSession:
            sheet = OverlaySheet::saveSession;
            break;
        // There is one right panel at a time. Asking for the one that shows closes it; asking for
        // another replaces it without closing first.
        case CommandID::pageInfo:
            rightPanel = rightPanel() == RightPanel::pageInfo ? RightPanel::none : RightPanel::pageInfo;
            break;
        // Both commands share the developer panel, so viewSource followed by pageMetadata closes
        // it again.
        case CommandID::viewSource:
        case CommandID::pageMetadata:
            rightPanel = rightPanel() == RightPanel::developer ? RightPanel::none : RightPanel::developer;
            break;
        case CommandID::toggleIntelligence:
            rightPanel = rightPanel() == RightPanel::intelligence ? RightPanel::none : RightPanel::intelligence;
            break;
        case CommandID::toggleBlockerForSite:
            toggleBlockerForSite();
            break;
        case CommandID::clearSiteData:
            clearSiteData();
            break;
        case CommandID::openSettings:
            environment.showSettingsWindow();
            break;
        case CommandID::showAccount:
            environment.showAccountSettings();
            break;
        case CommandID::syncNow:
            environment.syncNow();
            break;
        case CommandID::changeUserAgent:
            sheet = OverlaySheet::userAgent;
            break;
        case CommandID::showReadingList:
            showSidebarPanel(SidebarPanel::readingList);
            break;
        case CommandID::showOtherDevices:
            showSidebarPanel(SidebarPanel::devices);
            break;
        case CommandID::toggleFavorite:
            if (tab) toggleFavorite(tab);
            break;
        case CommandID::addToReadingList:
            if (tab && tab->url()) addToReadingList(tab->displayTitle(), tab->url()->absoluteString());
            break;

        case CommandID::toggleReader:
            // The extraction holds the window until it has answered.
            if (tab) {
                // Only a failure is told here; when the article shows, the callback has nothing to
                // do.
                tab->loadReaderArticle([self = shared_from_this()](bool shown) {
                    if (!shown) self->toast = tr("Reader view is not available for this page.");
                });
            }
            break;

        case CommandID::commandOrbit:
            toggleOrbit();
            break;
        case CommandID::showConstellation:
            toggleOverlay(VeruOverlay::constellation);
            break;
        case CommandID::showFlow:
            toggleOverlay(VeruOverlay::flow);
            break;
        case CommandID::showCanvas:
            toggleOverlay(VeruOverlay::canvas);
            break;
        case CommandID::addToCanvas:
            addToCanvas();
            break;
        case CommandID::showPortal:
            toggleOverlay(VeruOverlay::portal);
            break;

            break;

        case CommandID::peekLink:
            if (tab && tab->hovered()) openPeek(*tab->hovered());
            break;
    }
}

// Works as a toggle for the panel on show and as a switch for the others. Focus mode counts as not
// showing: with history selected and focus mode on, asking for history leaves focus mode and shows
// it instead of hiding the sidebar.
void BrowserWindowState::showSidebarPanel(SidebarPanel panel) {
    if (sidebarVisible() && sidebarPanel() == panel && !focusMode()) {
        sidebarVisible = false;
        return;
    }
    focusMode = false;
    sidebarVisible = true;
    sidebarPanel = panel;
}

// Turns the homepage setting into an address, through the same input resolution that knows search
// engines and their shortcuts. Nothing comes back when the homepage resolves to nothing or, for a
// new tab, when new tabs are set to show something other than the homepage.
std::optional<Url> BrowserWindowState::resolvedSettingsAddress(bool forNewTab) const {
    const auto settings = environment.settings();
    if (forNewTab && settings.newTabContent != NewTabContent::homepage) return std::nullopt;
    const auto current = settings.searchEngine();
    std::vector<SearchEngineTerms> keywords;
    // Each engine's shortcut goes in as a keyword, so a homepage written as a keyword search can
    // resolve with that engine and not just with the current one.
    for (const auto& engine : settings.searchEngines()) keywords.push_back({engine.shortcut, engine.urlTemplate});
    auto resolved = resolveInput(settings.homepage, {current.shortcut, current.urlTemplate}, keywords);
    if (!resolved) return std::nullopt;
    return resolved->url;
}

// Passes false, so the choice of new-tab content does not count here: with new tabs set to the
// start page, this command still loads the homepage.
void BrowserWindowState::goHome(const std::shared_ptr<BrowserTab>& tab) {
    // An empty homepage resolves to nothing: the tab goes back to the start page.
    if (auto address = resolvedSettingsAddress(false))
        tab->load(*address, true);
    else
        tab->reset();
    didChange();
}

// Steps from the page's present zoom, or from 1.0 when the tab has no web view: zoomIn on a page
// at 1.2 asks for 1.3 and zoomOut for 1.1. zoomReset matches neither branch and keeps 1.0.
void BrowserWindowState::zoom(const std::shared_ptr<BrowserTab>& tab, CommandID command) {
    const auto page = tab->webView();
    double value = 1.0;
    if (command == CommandID::zoomIn)
        value = (page ? page->pageZoom() : 1.0) + kZoomStep;
    else if (command == CommandID::zoomOut)
        value = (page ? page->pageZoom() : 1.0) - kZoomStep;
    // The tab clamps to its limits and remembers the zoom for the site.
    tab->setPageZoom(value);
}

// When the environment does not add the item, the method ends without a sync request or a message,
// so the user is not told of an addition that did not happen.
void BrowserWindowState::addToReadingList(const std::string& title, const std::string& url) {
    if (!environment.addReadingItem(title, url)) return;
    // The request also tells the views of synchronised data to read again.
    environment.requestSync(kReadingListSyncDelay);
    toast = tr("Added to Reading List");
}

// Favorites are matched by the full address text, not the title. Two addresses that differ only in
// their fragment are thus looked up separately, and a page whose title has changed is still looked
// up by the same address.
void BrowserWindowState::toggleFavorite(const std::shared_ptr<BrowserTab>& tab) {
    auto* library = environment.favorites();
    if (!library || !tab->url()) return;
    const std::string address = tab->url()->absoluteString();
    if (library->hasFavorite(address)) {
        library->removeFavorite(address);
        toast = tr("Removed from Favorites");
    } else {
        library->addFavorite(tab->displayTitle(), address);
        toast = tr("Added to Favorites");
    }
    // Asked for after an addition and a removal alike, since other devices have to learn of both.
    environment.requestSync(kFavoriteSyncDelay);
}

}  // namespace quarn
