#pragma once

#include "app/AppEnvironment.hpp"
#include "app/AppWindowEnvironment.hpp"
#include "platform/gtk/GlibScheduler.hpp"
#include "platform/webkit/WebKitTabPlatform.hpp"
#include "platform/webkit/WebKitWebsiteDataStores.hpp"
#include "support/LoopbackServer.hpp"
#include "support/ScratchFolder.hpp"
#include "views/app/BrowserWindowController.hpp"
#include "views/app/BrowserWindowHost.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace quarn::test {

// The real browser window: the application environment with WebKit tabs
// whose website data lives in a scratch folder, the window host that makes
// real windows with their views, and a loopback server for the pages.
class BrowserWindowGuiFixture : public ::testing::Test {
public:
    BrowserWindowGuiFixture();
    ~BrowserWindowGuiFixture() override;

    std::shared_ptr<BrowserWindowController> openWindow(bool isPrivate = false);
    // Opens `address` in a new selected tab and waits until it has loaded.
    std::shared_ptr<BrowserTab> openPage(BrowserWindowState& state, const std::string& address);
    // Serves `html` at `path`.
    void serve(const std::string& path, std::string html);

    ScratchFolder root{"quarn-window-gui"};
    GlibScheduler scheduler;
    WebKitWebsiteDataStores dataStores{root.path()};
    WebKitTabPlatform tabs{scheduler};
    std::shared_ptr<BrowserWindowHost> host = std::make_shared<BrowserWindowHost>();
    AppEnvironment env;
    AppWindowEnvironment windowEnvironment{env, tabs};
    LoopbackServer server;
};

}  // namespace quarn::test
