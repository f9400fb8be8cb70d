#include "windows/presenters/TabContentLayers.hpp"

#include "base/I18n.hpp"
#include "tabs/BrowserTab.hpp"
#include "windows/BrowserWindowState.hpp"

namespace quarn {

namespace {

std::string lowered(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

bool TabContentLayers::isResultsAddress(const std::optional<Url>& address) {
    return address && lowered(address->scheme()) == resultsScheme;
}

TabContentLayers TabContentLayers::of(const BrowserTab& tab) {
    TabContentLayers layers;
    layers.showsPermissionBanner = tab.permissionPrompt().has_value();
    layers.showsNoticeBanner = tab.notice().has_value();
    if (tab.isBlank()) {
        layers.showsStartPage = true;
        return layers;
    }
    const bool results = isResultsAddress(tab.url());
    const bool reader = tab.readerArticle() != nullptr;
    const bool error = tab.error().has_value();
    const bool crashed = tab.crashed();

    layers.showsWebView = true;
    layers.webViewOpacity = !reader && !error && !crashed && !results ? 1 : 0;
    layers.webViewHiddenFromAccessibility = results;
    layers.webViewAccessibilityLabel = trFormat("Web page: %s", {tab.displayTitle()});
    layers.showsResultsPage = results && tab.searchPage() != nullptr;
    layers.showsResultsPlaceholder = results && tab.searchPage() == nullptr;
    layers.showsReader = reader;
    layers.showsError = error;
    layers.showsCrash = crashed;
    layers.showsPeekLayer = !results && !reader;
    return layers;
}

bool TabContentLayers::drop(BrowserTab& tab, BrowserWindowState& state, const std::vector<Url>& items) {
    if (items.empty()) return false;
    const Url& address = items.front();
    const std::string scheme = lowered(address.scheme());
    if (scheme != "http" && scheme != "https" && scheme != "file") return false;
    if (tab.isBlank())
        tab.load(address, true);
    else
        state.openTab(address, true, nullptr, nullptr);
    return true;
}

bool TabContentLayers::resultsPageTakesFocus(const BrowserTab& tab, const BrowserWindowState& state) {
    return state.selectedTabID() == tab.id;
}

}  // namespace quarn
