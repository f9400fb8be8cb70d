#pragma once

#include "base/Url.hpp"

#include <memory>
#include <optional>

namespace quarn {

class BrowserTab;
class WebPageConfiguration;
class WindowHandle;

// How a tab talks to the window holding it; the window state implements it.
class TabHost {
public:
    virtual ~TabHost() = default;

    // A new tab placed after `opener` (else at the end). With a configuration
    // (a window a page asked for) its web view is made from it at once and
    // nothing is loaded; else, with an address, the address is loaded as asked
    // for by the user.
    virtual std::shared_ptr<BrowserTab> openTab(std::optional<Url> address, bool select,
                                                const std::shared_ptr<BrowserTab>& opener,
                                                std::shared_ptr<WebPageConfiguration> configuration) = 0;
    // The tab leaves the window and its web view is torn down.
    virtual void closeTab(const std::shared_ptr<BrowserTab>& tab) = 0;
    // The tab's saved state may have changed (the window schedules a session save).
    virtual void tabDidChange() = 0;

    // The window holding the tab, parent of the tab's dialogs; nothing without one.
    virtual WindowHandle* window() const = 0;
};

}  // namespace quarn
