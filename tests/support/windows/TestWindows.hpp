#pragma once

#include "app/ProfileContext.hpp"
#include "base/Url.hpp"
#include "support/FakeWebsiteDataStores.hpp"
#include "support/ScratchFolder.hpp"
#include "support/windows/FakeWindowEnvironment.hpp"
#include "tabs/BrowserTab.hpp"
#include "windows/BrowserWindowState.hpp"

#include <memory>
#include <string>

namespace quarn::test {

// Browser windows of one profile in a scratch folder, over fake tabs.
struct TestWindows {
    FakeWindowEnvironment env;
    ScratchFolder root{"quarn-windows"};
    FakeWebsiteDataStores dataStores{env.clock()};
    std::shared_ptr<ProfileContext> profile = ProfileContext::open(Profile{}, root / "Profile", dataStores);

    ~TestWindows() { env.windows.clear(); }

    std::shared_ptr<BrowserWindowState> makeWindow() {
        auto window = BrowserWindowState::create(env, profile);
        env.windows.push_back(window);
        return window;
    }
    // Opens https://<host>/ at the end of the window's strip.
    static std::shared_ptr<BrowserTab> addTab(BrowserWindowState& window, const std::string& host, bool select) {
        return window.openTab(*Url::parse("https://" + host + "/"), select, nullptr, nullptr);
    }
};

}  // namespace quarn::test
