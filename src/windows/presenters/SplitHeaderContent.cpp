/*
 * Fills the split pane's header from its tab and forwards the header's buttons. Back, forward and
 * reload go to the tab passed in, while swap and close go to the window state, since they change
 * the split itself.
 */
#include "windows/presenters/SplitHeaderContent.hpp"

#include "tabs/BrowserTab.hpp"
#include "tabs/WebPage.hpp"
#include "library/AddressBarContent.hpp"
#include "windows/BrowserWindowState.hpp"
#include "windows/presenters/HistoryMenu.hpp"

namespace quarn {

std::string SplitHeaderContent::symbolFor(SecurityState security) {
    return AddressBarContent::securitySymbol(security);
}

SplitHeaderContent SplitHeaderContent::make(const BrowserTab& tab) {
    SplitHeaderContent content;
    content.canGoBack = tab.canGoBack();
    content.canGoForward = tab.canGoForward();
    content.securitySymbol = symbolFor(tab.security());
    // A missing address and an address without a host both end up as an empty string, so both show
    // the title.
    const std::string host = tab.url() ? tab.url()->host() : std::string();
    content.placeText = host.empty() ? tab.displayTitle() : host;
    return content;
}

void SplitHeaderContent::goBack(BrowserTab& tab) {
    // Must come before the move, and the web view is fetched only afterwards. Without a web view
    // the preparation still runs but nothing moves.
    HistoryMenu::prepareToGo(tab);
    if (auto page = tab.webView()) page->goBack();
}

void SplitHeaderContent::goForward(BrowserTab& tab) {
    HistoryMenu::prepareToGo(tab);
    if (auto page = tab.webView()) page->goForward();
}

void SplitHeaderContent::reload(BrowserTab& tab) { tab.reload(false); }

void SplitHeaderContent::swap(BrowserWindowState& state) { state.swapSplit(); }

void SplitHeaderContent::close(BrowserWindowState& state) { state.toggleSplitView(); }

}  // namespace quarn
