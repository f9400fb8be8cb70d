#pragma once

#include <optional>

namespace quarn {

// The preferences a navigation decision may change for the page it lets in.
struct WebPagePreferences {
    // The page's own scripts run (the browser's page scripts always do).
    bool allowsContentJavaScript = true;
    // Scripts may open windows without a user gesture; nothing leaves the web view's setting alone.
    std::optional<bool> canOpenWindowsAutomatically;

    bool operator==(const WebPagePreferences&) const = default;
};

}  // namespace quarn
