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

// Real browser windows — the controller, its GTK window and root view — over
// real WebKit tabs in a scratch storage root, with a loopback server for
// their pages. Closes every window it opened when the test ends.
class RealWindowFixture : public ::testing::Test {
public:
    RealWindowFixture();
    ~RealWindowFixture() override;

    std::shared_ptr<BrowserWindowController> open(bool isPrivate = false);
    // Opens `address` in a new selected tab of `window` and waits until it has loaded.
    std::shared_ptr<BrowserTab> openAndWait(BrowserWindowController& window, const std::string& address);
    // Waits until the tab's model has caught up with a finished load of `address`.
    static bool waitForPage(BrowserTab& tab, const std::string& address);
    // Serves `html` at `path`.
    void serve(const std::string& path, std::string html);

    ScratchFolder root{"quarn-window-gui"};
    GlibScheduler scheduler;
    WebKitWebsiteDataStores dataStores{root.path()};
    WebKitTabPlatform platform{scheduler};
    std::shared_ptr<BrowserWindowHost> host = std::make_shared<BrowserWindowHost>();
    std::unique_ptr<AppEnvironment> environment;
    std::unique_ptr<AppWindowEnvironment> windowEnvironment;
    LoopbackServer server;
};

}  // namespace quarn::test
