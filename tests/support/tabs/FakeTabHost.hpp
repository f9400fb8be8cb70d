/*
 * Plays the window that owns tabs, without a real one. Requests to open a tab go to a function the
 * test may install, while closings and change notices are just recorded for the test to read.
 */
#pragma once

#include "tabs/BrowserTab.hpp"
#include "tabs/TabHost.hpp"

#include <functional>
#include <memory>
#include <vector>

namespace quarn::test {

// A window that counts what its tabs tell it and opens tabs through `opener`.
class FakeTabHost : public TabHost {
public:
    int changes = 0;
    // Holds shared pointers, so a closed tab stays alive as long as its entry here.
    std::vector<std::shared_ptr<BrowserTab>> closed;
    std::function<std::shared_ptr<BrowserTab>(std::optional<Url>, bool, const std::shared_ptr<BrowserTab>&,
                                              std::shared_ptr<WebPageConfiguration>)>
        opener;

    std::shared_ptr<BrowserTab> openTab(std::optional<Url> address, bool select,
                                        const std::shared_ptr<BrowserTab>& from,
                                        std::shared_ptr<WebPageConfiguration> configuration) override {
        // Without an opener the tab gets null, as from a window that opened nothing.
        return opener ? opener(std::move(address), select, from, std::move(configuration)) : nullptr;
    }
    void closeTab(const std::shared_ptr<BrowserTab>& tab) override { closed.push_back(tab); }
    void tabDidChange() override { ++changes; }
    WindowHandle* window() const override { return nullptr; }
};

}  // namespace quarn::test
