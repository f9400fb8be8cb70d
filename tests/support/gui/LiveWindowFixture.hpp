#pragma once

#include "app/AppEnvironment.hpp"
#include "app/AppWindowEnvironment.hpp"
#include "platform/gtk/GlibScheduler.hpp"
#include "platform/webkit/WebKitTabPlatform.hpp"
#include "platform/webkit/WebKitWebsiteDataStores.hpp"
#include "support/LoopbackServer.hpp"
#include "support/ScratchFolder.hpp"
#include "support/tabs/FakeDownloadPrompts.hpp"
#include "support/tabs/FakeFileLauncher.hpp"
#include "tabs/BrowserTab.hpp"
#include "views/app/BrowserWindowController.hpp"
#include "views/app/BrowserWindowHost.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>

namespace quarn::test {

// Real browser windows (controller, root view and every view in it) over the
// application environment, with real WebKit tabs in a scratch storage root and
// a loopback server for their pages.
class LiveWindowFixture : public ::testing::Test {
public:
    // The account and search backend to use in place of the built-in one.
    struct Backend {
        BackendConfiguration configuration;
        BackendClient::Options options;
        // The account's secret store (a stored session signs in); null: an empty one.
        std::shared_ptr<SecretStore> accountSecrets = nullptr;
        // The clock of the sync schedule; null: `scheduler`.
        Scheduler* syncClock = nullptr;
    };

    // `appearance`: what applies the appearance setting; none by default.
    explicit LiveWindowFixture(std::shared_ptr<AppearanceApplier> appearance = nullptr,
                               std::optional<Backend> backend = std::nullopt);
    ~LiveWindowFixture() override;

    // A new window on screen, without tabs.
    std::shared_ptr<BrowserWindowController> openWindow(bool isPrivate = false);
    // Serves `html` at `path`.
    void serve(const std::string& path, std::string html);
    // Opens the server's `path` in a new selected tab of the window and waits until it has loaded.
    std::shared_ptr<BrowserTab> openPage(BrowserWindowController& window, const std::string& path, bool select = true);
    // Waits until the tab's model has caught up with a finished load of `address`.
    static bool waitForPage(BrowserTab& tab, const std::string& address);
    // The tab's WebKit view, or null.
    static GtkWidget* webViewOf(const BrowserTab& tab);

    ScratchFolder root{"quarn-live-window"};
    GlibScheduler scheduler;
    WebKitTabPlatform tabs{scheduler};
    WebKitWebsiteDataStores dataStores{root.path()};
    std::shared_ptr<BrowserWindowHost> host = std::make_shared<BrowserWindowHost>();
    std::shared_ptr<FakeDownloadPrompts> downloadPrompts = std::make_shared<FakeDownloadPrompts>();
    std::shared_ptr<FakeFileLauncher> fileLauncher = std::make_shared<FakeFileLauncher>();
    std::unique_ptr<AppEnvironment> environment;
    std::unique_ptr<AppWindowEnvironment> windowEnvironment;
    LoopbackServer server;
};

}  // namespace quarn::test
