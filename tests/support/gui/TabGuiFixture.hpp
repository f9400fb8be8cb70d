#pragma once

#include "app/ProfileContext.hpp"
#include "platform/gtk/GlibScheduler.hpp"
#include "platform/webkit/WebKitTabPlatform.hpp"
#include "platform/webkit/WebKitWebPage.hpp"
#include "platform/webkit/WebKitWebsiteDataStores.hpp"
#include "support/LoopbackServer.hpp"
#include "support/ScratchFolder.hpp"
#include "support/tabs/FakeEngineEnvironment.hpp"
#include "tabs/BrowserTab.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>

namespace quarn::test {

// Real tabs with WebKit views in a window, over an ephemeral network session,
// with a loopback server for their pages.
class TabGuiFixture : public ::testing::Test {
public:
    TabGuiFixture();
    ~TabGuiFixture() override;

    std::shared_ptr<BrowserTab> makeTab(bool isPrivate = false);
    // The tab's web view, made if needed and shown in the window beside the others.
    WebKitWebPage& show(BrowserTab& tab);
    static WebKitWebPage& pageOf(const BrowserTab& tab);
    static WebKitWebView* viewOf(const BrowserTab& tab) { return pageOf(tab).view(); }

    // Loads as the user would and waits until the tab has the page; a load that
    // ended in an error fails with the engine's description of it.
    ::testing::AssertionResult loadAndWait(BrowserTab& tab, const std::string& address);
    // Waits until the tab's model has caught up with a finished load of `address`.
    bool waitForPage(BrowserTab& tab, const std::string& address);
    // The engine may report a title after the load has finished.
    static bool waitForTitle(BrowserTab& tab, const std::string& title);
    // Runs a script in the page's own world; its result as text.
    static std::string evaluateInPage(const BrowserTab& tab, const std::string& script);
    // A script round trip to the page's process, then what is due here: what the
    // browser sent the page before has been handled there, and what the page sent
    // back meanwhile has been handled here.
    static void pageRoundTrip(const BrowserTab& tab);
    // Runs a script through the tab (internal world) and waits for it.
    static std::optional<std::string> evaluateInTab(BrowserTab& tab, const std::string& script);
    // Serves `html` at `path`.
    void serve(const std::string& path, std::string html);

    GlibScheduler scheduler;
    WebKitTabPlatform platform{scheduler};
    FakeEngineEnvironment environment;
    ScratchFolder folder{"quarn-tab-gui"};
    WebKitWebsiteDataStores dataStores;  // the profile's website data lives in the scratch folder
    std::shared_ptr<ProfileContext> profile;
    LoopbackServer server;
    GtkWidget* window = nullptr;
    GtkWidget* box = nullptr;  // the window's views, side by side
};

}  // namespace quarn::test
