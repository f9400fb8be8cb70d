#pragma once

#include <memory>

namespace quarn {

class BrowserTab;

// The navigation and UI delegate of a tab's web view. It holds its tab weakly:
// the engine may call it after the tab is gone. The platform's web view
// forwards the engine's navigation and UI requests to it.
class TabCoordinator {
public:
    explicit TabCoordinator(std::weak_ptr<BrowserTab> tab) : tab_(std::move(tab)) {}
    virtual ~TabCoordinator() = default;

    TabCoordinator(const TabCoordinator&) = delete;
    TabCoordinator& operator=(const TabCoordinator&) = delete;

    // The tab, or nothing once it is gone.
    std::shared_ptr<BrowserTab> tab() const { return tab_.lock(); }

private:
    std::weak_ptr<BrowserTab> tab_;
};

}  // namespace quarn
