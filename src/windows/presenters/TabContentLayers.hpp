#pragma once

#include "base/Url.hpp"
#include "design/MotionPolicy.hpp"
#include "design/VeruTransition.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

class BrowserTab;
class BrowserWindowState;

// What fills the content area for one tab. A blank tab shows only the start
// page; otherwise the web view stays mounted and the internal pages cover it,
// crash over error over reader over results.
struct TabContentLayers {
    static constexpr const char* resultsScheme = "zododezozod";

    bool showsStartPage = false;
    // The web view host and what covers it; all false on the start page.
    bool showsWebView = false;
    double webViewOpacity = 0;
    bool webViewHiddenFromAccessibility = false;
    std::string webViewAccessibilityLabel;
    bool showsResultsPage = false;
    // A results address without its page model yet: the placeholder syncs it.
    bool showsResultsPlaceholder = false;
    bool showsReader = false;
    bool showsError = false;
    bool showsCrash = false;
    bool showsPeekLayer = false;
    // The banners lie over the start page too; the permission banner comes first.
    bool showsPermissionBanner = false;
    bool showsNoticeBanner = false;

    static TabContentLayers of(const BrowserTab& tab);

    // The address of the built-in results page: its scheme, in any case. An
    // address without a scheme is not one.
    static bool isResultsAddress(const std::optional<Url>& address);

    // Addresses dropped onto the content: only the first counts, and only an
    // http, https or file one. A blank tab loads it, else it opens in a new
    // selected tab. Whether the drop was taken.
    static bool drop(BrowserTab& tab, BrowserWindowState& state, const std::vector<Url>& items);

    // The addresses of dropped text, one a line as in a URI list: blank lines
    // and "#" comments are skipped, and the list ends at the first line that is
    // not an address, so that a refused first item is never passed over.
    static std::vector<Url> addressesInText(std::string_view text);

    // How a banner enters and leaves: a plain fade under reduced motion, else a
    // fade with a scale from 0.96 at the top edge and a move from 6 above.
    static VeruTransition bannerTransition(const MotionPolicy& policy);

    // The results page takes the keyboard from a text field being edited only
    // while its tab is still the selected one.
    static bool resultsPageTakesFocus(const BrowserTab& tab, const BrowserWindowState& state);

    bool operator==(const TabContentLayers&) const = default;
};

}  // namespace quarn
