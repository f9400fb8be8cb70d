/*
 * Puts the web views of real tabs side by side in one plain GTK window and drives them by running
 * the main loop until a condition holds. A tab is created first, gets its view when shown or
 * loaded, and is then waited for, both in WebKit and in the tab's own model. Scripts run either
 * directly in the page or through the tab.
 */
#include "support/gui/TabGuiFixture.hpp"

#include "support/gui/GuiTest.hpp"
#include "support/gui/WebViewTesting.hpp"
#include "tabs/SitePermissionStore.hpp"

namespace quarn::test {

// The box is homogeneous, so views share the width evenly: two in a 1000 wide window get about 500
// each.
TabGuiFixture::TabGuiFixture()
    : dataStores(folder.path()), profile(ProfileContext::open(Profile{}, folder / "profile", dataStores)) {
    window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 1000, 600);
    box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_box_set_homogeneous(GTK_BOX(box), TRUE);
    gtk_window_set_child(GTK_WINDOW(window), box);
    gtk_window_present(GTK_WINDOW(window));
}

TabGuiFixture::~TabGuiFixture() { gtk_window_destroy(GTK_WINDOW(window)); }

// Ordinary tabs share the fixture's profile, while openPrivate is called anew for each private
// tab.
std::shared_ptr<BrowserTab> TabGuiFixture::makeTab(bool isPrivate) {
    return BrowserTab::create(isPrivate ? ProfileContext::openPrivate(*profile, dataStores) : profile, environment,
                              platform);
}

// Throws when the tab has no view yet, so call show() or ensureWebView() first.
WebKitWebPage& TabGuiFixture::pageOf(const BrowserTab& tab) {
    auto* page = dynamic_cast<WebKitWebPage*>(tab.webView().get());
    if (!page) throw std::logic_error("the tab has no WebKit view");
    return *page;
}

WebKitWebPage& TabGuiFixture::show(BrowserTab& tab) {
    tab.ensureWebView();
    auto& page = pageOf(tab);
    // A widget can have only one parent, so a view shown before is not appended again. This makes
    // repeated calls harmless.
    if (!gtk_widget_get_parent(page.widget())) {
        gtk_widget_set_hexpand(page.widget(), TRUE);
        gtk_box_append(GTK_BOX(box), page.widget());
    }
    return page;
}

bool TabGuiFixture::waitForPage(BrowserTab& tab, const std::string& address) {
    // The engine and the tab's model are both asked, as the engine may finish before the model has
    // taken in the result.
    return runMainLoopUntil([&] {
        return tab.webView() && !webkit_web_view_is_loading(viewOf(tab)) && !tab.isLoading() && tab.url() &&
               tab.url()->absoluteString() == address;
    });
}

::testing::AssertionResult TabGuiFixture::loadAndWait(BrowserTab& tab, const std::string& address) {
    // The load is requested before the view is shown; show() then makes sure there is a view in
    // the window.
    tab.load(*Url::parse(address), true);
    show(tab);
    // A failed load passes this wait only if the tab still reports `address`. The checks below
    // then tell an error or a lost page process from success.
    if (!waitForPage(tab, address)) return ::testing::AssertionFailure() << "the load of " << address << " never ended";
    if (const auto& error = tab.error())
        return ::testing::AssertionFailure() << "the load of " << address << " failed: " << error->domain << " "
                                             << error->code << " " << error->detail;
    if (tab.crashed()) return ::testing::AssertionFailure() << "the page's process ended while loading " << address;
    return ::testing::AssertionSuccess();
}

bool TabGuiFixture::waitForTitle(BrowserTab& tab, const std::string& title) {
    return runMainLoopUntil([&] { return tab.title() == title; });
}

std::string TabGuiFixture::evaluateInPage(const BrowserTab& tab, const std::string& script) {
    return evaluate(viewOf(tab), script);
}

void TabGuiFixture::pageRoundTrip(const BrowserTab& tab) {
    EXPECT_EQ(evaluateInPage(tab, "'here'"), "here");
    EXPECT_TRUE(runPendingWork());
}

std::optional<std::string> TabGuiFixture::evaluateInTab(BrowserTab& tab, const std::string& script) {
    bool done = false;
    std::optional<std::string> result;
    // The callback may bring an empty result, so `done` and not `result` tells that it has run.
    tab.evaluatePageScript(script, [&](std::optional<std::string> value) {
        result = std::move(value);
        done = true;
    });
    runMainLoopUntil([&] { return done; });
    return result;
}

void TabGuiFixture::serve(const std::string& path, std::string html) {
    // The handler owns the text, because requests arrive after serve() has returned.
    server.get(path, [html = std::move(html)](const httplib::Request&, httplib::Response& res) {
        res.set_content(html, "text/html");
    });
}

}  // namespace quarn::test
