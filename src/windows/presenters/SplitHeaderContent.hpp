#pragma once

#include "tabs/SecurityState.hpp"

#include <string>
#include <string_view>

namespace quarn {

class BrowserTab;
class BrowserWindowState;

// The bar over the split partner's pane. Its buttons act on the pane's own
// tab, never on the window's selected tab.
struct SplitHeaderContent {
    static constexpr double height = 32;
    static constexpr double buttonSize = 24;

    bool canGoBack = false;
    bool canGoForward = false;
    std::string securitySymbol;
    // The host, else the tab's title.
    std::string placeText;

    static SplitHeaderContent make(const BrowserTab& tab);
    static std::string symbolFor(SecurityState security);

    // Back and forward leave the reader and an error page first.
    static void goBack(BrowserTab& tab);
    static void goForward(BrowserTab& tab);
    static void reload(BrowserTab& tab);
    static void swap(BrowserWindowState& state);
    static void close(BrowserWindowState& state);

    bool operator==(const SplitHeaderContent&) const = default;
};

}  // namespace quarn
