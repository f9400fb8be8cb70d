/*
 * Builds an application environment with real windows and WebKit tabs, optionally with a backend
 * or appearance applier chosen by the test. The constructor fills in the platform, creates the two
 * environments in order and connects the window host to them. Pages come from the loopback server,
 * and `openPage` returns after `waitForPage` has seen the load finish or has timed out. The
 * destructor undoes the set-up in reverse, running the main loop in between.
 */
#include "support/gui/LiveWindowFixture.hpp"

#include "app/InMemorySecretStore.hpp"
#include "platform/webkit/WebKitWebPage.hpp"
#include "support/gui/GuiTest.hpp"
#include "windows/BrowserWindowState.hpp"

#include <webkit/webkit.h>

using namespace std::chrono_literals;

namespace quarn::test {

LiveWindowFixture::LiveWindowFixture(std::shared_ptr<AppearanceApplier> appearance, std::optional<Backend> backend) {
    AppEnvironment::Platform platform{.scheduler = scheduler,
                                      .dataStores = dataStores,
                                      .contentRules = nullptr,
                                      .downloadPrompts = downloadPrompts,
                                      .fileLauncher = fileLauncher,
                                      .appearance = std::move(appearance),
                                      .windows = host};
    // Without a backend these platform fields keep their defaults. The parts are moved out, since
    // `backend` is the constructor's own copy; `syncClock` is a plain pointer, so its scheduler
    // has to outlive the environment.
    if (backend) {
        platform.backend = std::move(backend->configuration);
        platform.backendOptions = std::move(backend->options);
        platform.accountSecrets = std::move(backend->accountSecrets);
        platform.syncClock = backend->syncClock;
    }
    environment = std::make_unique<AppEnvironment>(root.path(), std::make_shared<InMemorySecretStore>(),
                                                   std::move(platform));
    // Built from a reference to the application environment, so it comes second here and goes
    // first in the destructor.
    windowEnvironment = std::make_unique<AppWindowEnvironment>(*environment, tabs);
    host->connect(*environment, *windowEnvironment);
}

LiveWindowFixture::~LiveWindowFixture() {
    // Set before any window closes, so that closing counts as part of the shutdown.
    environment->isTerminating = true;
    for (const auto& window : environment->windows()) window->close();
    EXPECT_TRUE(runPendingWork());  // what closing set off, before the environment goes
    // Reset by hand so that both environments go while the server is still there; as the last
    // member declared, it would otherwise be destroyed before them.
    windowEnvironment.reset();
    environment.reset();
}

std::shared_ptr<BrowserWindowController> LiveWindowFixture::openWindow(bool isPrivate) {
    auto window = environment->openWindow(std::nullopt, isPrivate, std::nullopt, std::nullopt);
    return std::dynamic_pointer_cast<BrowserWindowController>(window);
}

void LiveWindowFixture::serve(const std::string& path, std::string html) {
    server.get(path, [html = std::move(html)](const httplib::Request&, httplib::Response& res) {
        res.set_content(html, "text/html");
    });
}

std::shared_ptr<BrowserTab> LiveWindowFixture::openPage(BrowserWindowController& window, const std::string& path,
                                                        bool select) {
    const std::string address = server.url(path);
    auto tab = window.state()->openTab(*Url::parse(address), select, nullptr, nullptr);
    // `waitForPage` can't succeed without a web view, so one is asked for even when the tab is
    // opened unselected.
    tab->ensureWebView();
    EXPECT_TRUE(waitForPage(*tab, address)) << address;
    return tab;
}

// Idle alone isn't enough: a tab showing /a that was just sent to /b may not have begun loading,
// and only the address tells the two apart. View and tab are both asked because the tab's state
// can lag behind WebKit's. Returns false after the default 20 seconds.
bool LiveWindowFixture::waitForPage(BrowserTab& tab, const std::string& address) {
    return runMainLoopUntil([&] {
        auto* view = webViewOf(tab);
        return view && !webkit_web_view_is_loading(WEBKIT_WEB_VIEW(view)) && !tab.isLoading() && tab.url() &&
               tab.url()->absoluteString() == address;
    });
}

GtkWidget* LiveWindowFixture::webViewOf(const BrowserTab& tab) {
    // The cast gives null both for a tab without a page and for a page of another kind. The widget
    // still belongs to the page, so callers must not unref it.
    auto* page = dynamic_cast<WebKitWebPage*>(tab.webView().get());
    return page ? page->widget() : nullptr;
}

}  // namespace quarn::test
