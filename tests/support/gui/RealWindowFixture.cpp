/*
 * Assembles the application's environment over scratch storage, with in-memory secrets and fake
 * prompts and launcher, and opens windows through it. Pages come from the loopback server, and the
 * tests advance by running the main loop until a window is mapped or a tab's model reports the
 * wanted page.
 */
#include "support/gui/RealWindowFixture.hpp"

#include "app/InMemorySecretStore.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/tabs/FakeDownloadPrompts.hpp"
#include "support/tabs/FakeFileLauncher.hpp"
#include "views/app/BrowserWindow.hpp"
#include "tabs/BrowserTab.hpp"
#include "windows/BrowserWindowState.hpp"

#include <gtkmm/window.h>

using namespace std::chrono_literals;

namespace quarn::test {

// The host goes into the environment unconnected, since connect() needs both environments and the
// window environment is itself built on the first.
RealWindowFixture::RealWindowFixture() {
    environment = std::make_unique<AppEnvironment>(
        root.path(), std::make_shared<InMemorySecretStore>(),
        AppEnvironment::Platform{.scheduler = scheduler,
                                 .dataStores = dataStores,
                                 .contentRules = nullptr,
                                 .downloadPrompts = std::make_shared<FakeDownloadPrompts>(),
                                 .fileLauncher = std::make_shared<FakeFileLauncher>(),
                                 .appearance = nullptr,
                                 .windows = host});
    windowEnvironment = std::make_unique<AppWindowEnvironment>(*environment, platform);
    host->connect(*environment, *windowEnvironment);
}

// Members are destroyed after this body, so running the loop here lets work queued by the closing
// windows meet a live environment and platform.
RealWindowFixture::~RealWindowFixture() {
    environment->isTerminating = true;
    for (const auto& window : environment->windows()) window->close();
    runMainLoopFor(50ms);
}

std::shared_ptr<BrowserWindowController> RealWindowFixture::open(bool isPrivate) {
    // The cast gives null when no window was opened or it is of another type; the wait is then
    // skipped.
    auto window = std::dynamic_pointer_cast<BrowserWindowController>(
        environment->openWindow(std::nullopt, isPrivate, std::nullopt, std::nullopt));
    if (window) runMainLoopUntil([&] { return window->window().get_mapped(); }, 5s);
    return window;
}

std::shared_ptr<BrowserTab> RealWindowFixture::openAndWait(BrowserWindowController& window,
                                                           const std::string& address) {
    // `address` must be a valid URL spelled as absoluteString() returns it, because waitForPage
    // compares text.
    auto tab = window.state()->openTab(*Url::parse(address), true, nullptr, nullptr);
    EXPECT_TRUE(waitForPage(*tab, address)) << address;
    return tab;
}

bool RealWindowFixture::waitForPage(BrowserTab& tab, const std::string& address) {
    // Not loading is also true before a load begins, so the address has to match as well.
    return runMainLoopUntil(
        [&] { return tab.webView() && !tab.isLoading() && tab.url() && tab.url()->absoluteString() == address; });
}

void RealWindowFixture::serve(const std::string& path, std::string html) {
    server.get(path, [html = std::move(html)](const httplib::Request&, httplib::Response& res) {
        res.set_content(html, "text/html");
    });
}

}  // namespace quarn::test
