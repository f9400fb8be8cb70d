/*
 * Sets up one browser window over fakes for each test and offers short ways to open tabs and reach
 * their fake pages. Windows made here are also listed in the environment, which lets the
 * destructor take down the tabs of all of them.
 */
#pragma once

#include "app/ProfileContext.hpp"
#include "support/FakeWebsiteDataStores.hpp"
#include "support/ScratchFolder.hpp"
#include "support/windows/FakeWindowEnvironment.hpp"
#include "tabs/BrowserTab.hpp"
#include "windows/BrowserWindowState.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace quarn::test {

// The text must be a valid address, since the parse result is dereferenced unchecked.
inline Url url(const std::string& text) { return *Url::parse(text); }

// A window of a profile in a scratch folder, on fake web views, with a fake
// window on screen; the commands' tests run in it.
class CommandTest : public ::testing::Test {
public:
    // Must stay the first member: the data stores take its clock, and makeWindow adds to its
    // window list while state is being initialised. Being first, it is also destroyed last.
    FakeWindowEnvironment env;
    ScratchFolder root{"quarn-commands"};
    FakeWebsiteDataStores dataStores{env.clock()};
    std::shared_ptr<ProfileContext> context = ProfileContext::open(Profile{}, root / "Profile", dataStores);
    std::shared_ptr<FakeWindowHandle> handle = std::make_shared<FakeWindowHandle>();
    std::shared_ptr<BrowserWindowState> state = makeWindow(context, handle);

    ~CommandTest() override {
        // Tabs are torn down while the environment, profile and stores still exist, and before the
        // list gives up its windows.
        for (auto& window : env.windows) window->tearDownTabs();
        env.windows.clear();
    }

    std::shared_ptr<BrowserWindowState> makeWindow(std::shared_ptr<ProfileContext> profile,
                                                   std::shared_ptr<FakeWindowHandle> window = nullptr) {
        auto made = BrowserWindowState::create(env, std::move(profile));
        if (window) made->setWindow(window);
        env.windows.push_back(made);
        return made;
    }
    std::shared_ptr<BrowserTab> open(const std::string& address, bool select = true,
                                     const std::shared_ptr<BrowserWindowState>& window = nullptr) {
        // Without a window given, the tab opens in the fixture's own one.
        return (window ? *window : *state).openTab(url(address), select, nullptr, nullptr);
    }
    // The fake web view of a tab.
    static FakeWebPage& page(const std::shared_ptr<BrowserTab>& tab) {
        // The tab must already have its web view, and a fake one; otherwise the cast gives null
        // and there is nothing to refer to.
        return *std::dynamic_pointer_cast<FakeWebPage>(tab->webView());
    }
    std::string toast() const { return state->toast().value_or("(none)"); }
};


}  // namespace quarn::test
