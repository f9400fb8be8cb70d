/*
 * Runs whole browser windows inside a gtest case, with in-memory secrets and fake download prompts
 * and file launcher around real WebKit pages. A test registers its pages with `serve`, opens a
 * window, then loads an address through `openPage`, which turns the main loop until view and tab
 * agree that loading is over.
 */
#include "support/gui/BrowserWindowGuiFixture.hpp"

#include "app/InMemorySecretStore.hpp"
#include "platform/webkit/WebKitWebPage.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/tabs/FakeDownloadPrompts.hpp"
#include "support/tabs/FakeFileLauncher.hpp"
#include "tabs/BrowserTab.hpp"
#include "windows/BrowserWindowState.hpp"

#include <webkit/webkit.h>

using namespace std::chrono_literals;

namespace quarn::test {

BrowserWindowGuiFixture::BrowserWindowGuiFixture()
    : env(root.path(), std::make_shared<InMemorySecretStore>(),
          AppEnvironment::Platform{scheduler, dataStores, nullptr, std::make_shared<FakeDownloadPrompts>(),
                                   std::make_shared<FakeFileLauncher>(), nullptr, host}) {
    // Connecting waits for the constructor's body because `windowEnvironment` is declared after
    // `env` and built from it; only here do both exist.
    host->connect(env, windowEnvironment);
}

BrowserWindowGuiFixture::~BrowserWindowGuiFixture() {
    // Set before the first close, so that the windows close as part of a shutdown. The short run
    // of the loop afterwards lets work posted by closing run while the members still exist.
    env.isTerminating = true;
    for (const auto& window : env.windows()) window->close();
    runMainLoopFor(50ms);
}

std::shared_ptr<BrowserWindowController> BrowserWindowGuiFixture::openWindow(bool isPrivate) {
    auto window = env.openWindow(std::nullopt, isPrivate, std::nullopt, std::nullopt);
    // Null when the window made isn't a BrowserWindowController.
    return std::dynamic_pointer_cast<BrowserWindowController>(window);
}

std::shared_ptr<BrowserTab> BrowserWindowGuiFixture::openPage(BrowserWindowState& state, const std::string& address) {
    auto tab = state.openTab(Url::parse(address), true, nullptr, nullptr);
    // The page or its view may not exist yet, hence the null checks on every turn. The address has
    // to match the tab's final one character for character, so a redirect runs into the time-out.
    // A time-out records a failure but still returns the tab.
    const bool loaded = runMainLoopUntil([&] {
        auto* page = dynamic_cast<WebKitWebPage*>(tab->webView().get());
        WebKitWebView* view = page ? page->view() : nullptr;
        return view && !webkit_web_view_is_loading(view) && !tab->isLoading() && tab->url() &&
               tab->url()->absoluteString() == address;
    });
    EXPECT_TRUE(loaded) << address;
    return tab;
}

void BrowserWindowGuiFixture::serve(const std::string& path, std::string html) {
    // The handler owns the html, so it can answer repeated requests after the caller's string is
    // gone.
    server.get(path, [html = std::move(html)](const httplib::Request&, httplib::Response& res) {
        res.set_content(html, "text/html");
    });
}

}  // namespace quarn::test
