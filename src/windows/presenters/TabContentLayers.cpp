/*
 * Decides which layers cover a tab's content area and handles what is dropped there. of reads the
 * tab's state once and derives a flag for each layer, with a blank tab settled early. Dropped text
 * becomes addresses through addressesInText, and drop opens the first address it is given.
 */
#include "windows/presenters/TabContentLayers.hpp"

#include "base/I18n.hpp"
#include "tabs/BrowserTab.hpp"
#include "windows/BrowserWindowState.hpp"

namespace quarn {

namespace {

// Changes ASCII letters only, whatever the locale, so "HTTPS" matches "https" and other bytes stay
// as they are.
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
    // The banner flags are set before this return, so a blank tab can still show both banners.
    if (tab.isBlank()) {
        layers.showsStartPage = true;
        return layers;
    }
    const bool results = isResultsAddress(tab.url());
    const bool reader = tab.readerArticle() != nullptr;
    const bool error = tab.error().has_value();
    const bool crashed = tab.crashed();

    layers.showsWebView = true;
    // The web view stays among the layers and is only made transparent while something else takes
    // its place.
    layers.webViewOpacity = !reader && !error && !crashed && !results ? 1 : 0;
    layers.webViewHiddenFromAccessibility = results;
    layers.webViewAccessibilityLabel = trFormat("Web page: %s", {tab.displayTitle()});
    // On a results address exactly one of page and placeholder is shown, depending on whether the
    // search page exists yet.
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
    // Only the first item counts: if its scheme is refused, later items are not tried.
    if (scheme != "http" && scheme != "https" && scheme != "file") return false;
    if (tab.isBlank())
        tab.load(address, true);
    else
        state.openTab(address, true, nullptr, nullptr);
    return true;
}

std::vector<Url> TabContentLayers::addressesInText(std::string_view text) {
    std::vector<Url> addresses;
    while (!text.empty()) {
        const size_t end = text.find_first_of("\r\n");
        // Without a line break end is npos, and substr then takes the whole rest. A "\r\n" pair
        // yields an extra empty line, which the blank test skips.
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos) continue;
        // For "  ab " first is 2 and the last non-blank is 3, so the length is 3 - 2 + 1 = 2.
        line = line.substr(first, line.find_last_not_of(" \t") - first + 1);
        if (line.front() == '#') continue;
        auto address = Url::parse(line);
        // Ends the reading but keeps what was found: if the second of three lines does not parse,
        // only the first is returned.
        if (!address) break;
        addresses.push_back(std::move(*address));
    }
    return addresses;
}

VeruTransition TabContentLayers::bannerTransition(const MotionPolicy& policy) {
    if (policy.reduceMotion) return VeruTransition::opacity();
    return {.fades = true, .offsetY = -6, .scale = 0.96, .anchorX = 0.5, .anchorY = 0};
}

bool TabContentLayers::resultsPageTakesFocus(const BrowserTab& tab, const BrowserWindowState& state) {
    // A tab shown without being selected, such as the split partner, does not take the focus.
    return state.selectedTabID() == tab.id;
}

}  // namespace quarn
