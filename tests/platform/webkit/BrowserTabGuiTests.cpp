/*
 * Drives real browser tabs in a GTK window against a loopback server, and checks them from three
 * sides: the tab's own properties, the engine's view, and the requests the server saw. A test sets
 * up the environment and routes, makes a tab, shows or loads it, then runs the main loop until the
 * expected change arrives, because the engine's answers come back through that loop. Scripts run
 * either in the page's world or in the tab's internal one, which separates what pages can see from
 * what the browser sees. Later tests take views away again by suspending or tearing down and check
 * what the tab keeps.
 */
#include "platform/webkit/WebKitContentRuleStore.hpp"
#include "platform/webkit/WebKitPageConfiguration.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/TabGuiFixture.hpp"
#include "tabs/Image.hpp"
#include "tabs/SitePermissionStore.hpp"
#include "tabs/UserAgent.hpp"

#include <gtest/gtest.h>

using namespace quarn;
using namespace quarn::test;
using namespace std::chrono_literals;

namespace {

class BrowserTabGui : public TabGuiFixture {
protected:
    // The routes exist before a test body runs, so a test can load either page as its first step.
    BrowserTabGui() {
        serve("/a", "<!doctype html><title>Page A</title><p>first page</p>");
        // The needle is what the find test searches for, and pageGlobal is what it uses to tell
        // the two script worlds apart.
        serve("/b", "<!doctype html><title>Page B</title><p>second page with a needle in it</p>"
                    "<script>var pageGlobal = 'page';</script>");
    }
};

}  // namespace

TEST_F(BrowserTabGui, MadeOnFirstUseWithBridgeAndUserScriptsBeforeTheFirstLoad) {
    // Settings and scripts are in place before show(), since the view is made there and its first
    // document must already be subject to them.
    environment.currentSettings.userScriptsEnabled = true;
    UserScript mark;
    mark.source = "document.documentElement.setAttribute('data-user-script', 'ran');";
    mark.hosts = {"127.0.0.1"};
    mark.runAt = UserScript::RunAt::documentStart;
    environment.scripts = {mark};
    // The blanks and the tab around the value must be trimmed: the request below is expected to
    // carry exactly QuarnTest/1.0.
    environment.currentSettings.customUserAgent = "  QuarnTest/1.0\t";

    auto tab = makeTab();
    tab->url = Url::parse(server.url("/a"));
    EXPECT_FALSE(tab->webView());  // a restored tab is only an address
    show(*tab);
    ASSERT_TRUE(waitForPage(*tab, server.url("/a")));

    // The very first document already had the bridge and the user script.
    ASSERT_EQ(server.requestsTo("/a").size(), 1u);
    // The script marks the document element, and the document is shared between worlds, so the
    // mark can be read from the page. The bridge's global lives in the tab's world, where it is
    // true, while the page sees undefined.
    EXPECT_EQ(evaluateInPage(*tab, "document.documentElement.getAttribute('data-user-script')"), "ran");
    EXPECT_EQ(evaluateInTab(*tab, "String(window.__qrnVeru === true)"), "true");
    EXPECT_EQ(evaluateInPage(*tab, "typeof window.__qrnVeru"), "undefined");
    EXPECT_TRUE(waitForTitle(*tab, "Page A"));
    EXPECT_EQ(tab->security(), SecurityState::local);  // plain http to this computer
    EXPECT_EQ(tab->progress(), 1.0);
    // Index 0 is valid because the test has already asserted that exactly one request arrived.
    EXPECT_EQ(server.requestsTo("/a")[0].headers.get("User-Agent"), "QuarnTest/1.0");

    // Clearing the custom user agent gives the browser's own back.
    pageOf(*tab).setCustomUserAgent(std::nullopt);
    tab->reload(false);
    // Waits on the server's count, because the address is the same before and after a reload and
    // would not show that the second request was made.
    ASSERT_TRUE(runMainLoopUntil([&] { return server.requestsTo("/a").size() == 2; }));
    EXPECT_EQ(server.requestsTo("/a")[1].headers.get("User-Agent"), browserUserAgent(hostMachine()));
}

TEST_F(BrowserTabGui, TheBlockersRulesApplyToTheFirstLoad) {
    auto store = WebKitContentRuleStore::create(folder / "ContentRules");
    std::shared_ptr<const CompiledRuleList> rules;
    // The raw string keeps both backslashes, JSON turns them into one, and the filter becomes
    // blocked\.js with a literal dot.
    store->compile("test-rules", R"([{"trigger": {"url-filter": "blocked\\.js"}, "action": {"type": "block"}}])",
                   [&](ContentRuleStore::CompileResult result) {
                       // A failed assertion in here leaves the lambda, not the test. The rules
                       // then stay null, and the assertion after the wait ends the test.
                       ASSERT_TRUE(result) << result.error();
                       rules = *result;
                   });
    ASSERT_TRUE(runMainLoopUntil([&] { return rules != nullptr; }));
    environment.contentBlocker.ruleList = std::make_shared<const CompiledRules>(CompiledRules{"test-rules", {rules}});  // as if the blocker had compiled it

    serve("/scripts", "<!doctype html><title>Scripts</title>"
                      "<script src='/blocked.js'></script><script src='/allowed.js'></script>");
    // Both scripts are served the same way, so the rule is the one thing that can make their
    // request counts differ.
    for (const char* path : {"/blocked.js", "/allowed.js"})
        server.get(path, [](const httplib::Request&, httplib::Response& res) { res.set_content("1;", "text/javascript"); });

    auto tab = makeTab();
    tab->url = Url::parse(server.url("/scripts"));
    show(*tab);
    ASSERT_TRUE(waitForPage(*tab, server.url("/scripts")));
    // The allowed script shows that the page's scripts were fetched at all. Without it, zero
    // requests for the blocked one would prove nothing.
    EXPECT_EQ(server.requestsTo("/allowed.js").size(), 1u);
    EXPECT_EQ(server.requestsTo("/blocked.js").size(), 0u);
}

TEST_F(BrowserTabGui, SuspendAndRestoreReturnToThePageWithItsHistory) {
    auto tab = makeTab();
    ASSERT_TRUE(loadAndWait(*tab, server.url("/a")));
    ASSERT_TRUE(loadAndWait(*tab, server.url("/b")));
    ASSERT_TRUE(waitForTitle(*tab, "Page B"));
    // The back state is awaited before suspending, so that the saved state is taken from a tab
    // that has /a behind /b.
    ASSERT_TRUE(runMainLoopUntil([&] { return tab->canGoBack(); }));

    // Suspending drops the view but keeps the title and a saved state, from which the view is
    // rebuilt when the tab is shown again.
    tab->suspend();
    EXPECT_FALSE(tab->webView());
    EXPECT_TRUE(tab->isSuspended());
    ASSERT_TRUE(tab->savedInteractionState);
    EXPECT_EQ(tab->title(), "Page B");
    EXPECT_EQ(gtk_widget_get_first_child(box), nullptr);  // taken out of the window

    // The snapshot carries the state; a new tab restored from it comes back the same.
    auto snapshot = tab->makeSnapshot();
    ASSERT_TRUE(snapshot.interactionState);
    // The second tab gets nothing but the snapshot's address, title and state, as a tab from an
    // earlier session would.
    auto restored = makeTab();
    restored->url = Url::parse(*snapshot.url);
    restored->title = snapshot.title;
    restored->savedInteractionState = snapshot.interactionState;

    // The suspended tab and the one built from its snapshot must pass the same checks.
    for (auto& t : {tab, restored}) {
        show(*t);
        ASSERT_TRUE(waitForPage(*t, server.url("/b")));
        ASSERT_TRUE(runMainLoopUntil([&] { return t->canGoBack(); }));
        // The saved state is used up by the restore. From then on the live view holds the history.
        EXPECT_FALSE(t->savedInteractionState);
        // Going back from /b lands on /a and leaves /b ahead, which proves that the history itself
        // came back and not just the address.
        webkit_web_view_go_back(viewOf(*t));
        ASSERT_TRUE(waitForPage(*t, server.url("/a")));
        EXPECT_TRUE(waitForTitle(*t, "Page A"));
        EXPECT_TRUE(t->canGoForward());
    }
}

TEST_F(BrowserTabGui, AStateWithoutAnAddressFallsBackToLoadingTheAddress) {
    auto tab = makeTab();
    tab->url = Url::parse(server.url("/b"));
    // Arbitrary bytes that the engine cannot restore from, so the address set above is all the tab
    // has to go on.
    tab->savedInteractionState = Bytes{'n', 'o', 't', ' ', 'w', 'e', 'b', 'k', 'i', 't'};
    show(*tab);
    ASSERT_TRUE(waitForPage(*tab, server.url("/b")));
    EXPECT_TRUE(waitForTitle(*tab, "Page B"));
    EXPECT_FALSE(tab->userInitiatedURL);  // restoring is not the user asking
}

TEST_F(BrowserTabGui, ZoomIsClampedAndStoredForTheSite) {
    auto tab = makeTab();
    ASSERT_TRUE(loadAndWait(*tab, server.url("/a")));
    // A value below the range is raised to 0.3, and 7 further down is lowered to 5.0. The clamped
    // value, not the requested one, is what gets stored, under the host without its port.
    tab->setPageZoom(0.1);
    EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(viewOf(*tab)), 0.3);
    EXPECT_EQ(profile->permissions->zoom("127.0.0.1"), 0.3);
    tab->setPageZoom(7);
    EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(viewOf(*tab)), 5.0);
    EXPECT_EQ(profile->permissions->zoom("127.0.0.1"), 5.0);
    tab->setPageZoom(1.0);
    EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(viewOf(*tab)), 1.0);
    // Zoom 1.0 removes the entry instead of storing 1.0, so the site has no zoom of its own again.
    EXPECT_FALSE(profile->permissions->zoom("127.0.0.1"));
}

TEST_F(BrowserTabGui, TheTitleStaysWhileTheNextPageLoadsWithoutOne) {
    // Atomic because the server's handler reads it on another thread while the test sets it from
    // the main one.
    std::atomic<bool> release{false};
    // A page without a title that stalls until released.
    const std::string head = "<!doctype html><p>" + std::string(2048, ' ') + "arriving";
    const std::string tail = "</p>";
    server.get("/slow", [&](const httplib::Request&, httplib::Response& res) {
        // The declared length covers head and tail, so after the head alone the engine still waits
        // for more and the load stays open.
        res.set_content_provider(head.size() + tail.size(), "text/html",
                                 [&](size_t offset, size_t, httplib::DataSink& sink) {
                                     // The first call has offset 0 and sends the head. The next
                                     // one starts at the head's length and so falls through to the
                                     // wait.
                                     if (offset == 0) return sink.write(head.data(), head.size());
                                     // Looks at the flag about every 10 ms. A shutdown of the
                                     // server ends the wait too, so the handler does not depend on
                                     // the release alone.
                                     while (!release && !server.waitForShutdown(10ms)) {
                                     }
                                     return sink.write(tail.data(), tail.size());
                                 });
    });
    auto tab = makeTab();
    ASSERT_TRUE(loadAndWait(*tab, server.url("/a")));
    ASSERT_TRUE(waitForTitle(*tab, "Page A"));

    tab->load(*Url::parse(server.url("/slow")), true);
    // Committed and still loading: the engine has no title, the tab keeps the old one.
    ASSERT_TRUE(runMainLoopUntil([&] {
        return tab->url() && tab->url()->absoluteString() == server.url("/slow") && tab->isLoading();
    }));
    ASSERT_TRUE(runMainLoopUntil([&] {
        // The engine may report a missing title as null or as an empty string, and both count as
        // none.
        const char* engineTitle = webkit_web_view_get_title(viewOf(*tab));
        return (!engineTitle || !*engineTitle) && webkit_web_view_is_loading(viewOf(*tab));
    }));
    ASSERT_TRUE(runPendingWork());  // what the engine's change set off has run
    EXPECT_TRUE(tab->isLoading());
    EXPECT_EQ(tab->title(), "Page A");

    release = true;
    ASSERT_TRUE(waitForPage(*tab, server.url("/slow")));
    // Once the load has ended without a title the old one is dropped, and the display title falls
    // back to the host.
    EXPECT_EQ(tab->title(), "");
    EXPECT_EQ(tab->displayTitle(), "127.0.0.1");
}

TEST_F(BrowserTabGui, FindScriptsAndThumbnails) {
    auto tab = makeTab();
    ASSERT_TRUE(loadAndWait(*tab, server.url("/b")));

    // Turns the callback into a return value. If no answer comes in time the optional stays empty,
    // which equals neither true nor false, so the expectation fails either way.
    auto find = [&](const std::string& text) {
        std::optional<bool> found;
        tab->find(text, false, [&](bool result) { found = result; });
        runMainLoopUntil([&] { return found.has_value(); });
        return found;
    };
    EXPECT_EQ(find("NEEDLE"), true);  // case is ignored
    EXPECT_EQ(find("needle"), true);  // again, wrapping around
    EXPECT_EQ(find("haystack"), false);
    EXPECT_EQ(find(""), false);

    // The internal world shares the document but not the page's globals, either way.
    EXPECT_EQ(evaluateInPage(*tab, "typeof pageGlobal"), "string");
    EXPECT_EQ(evaluateInTab(*tab, "typeof pageGlobal"), "undefined");
    // Sets a global in the internal world and returns the title as the last expression. This shows
    // that the document is shared, and the next line shows that the global is not.
    EXPECT_EQ(evaluateInTab(*tab, "window.internalGlobal = 'mine'; document.title"), "Page B");
    EXPECT_EQ(evaluateInPage(*tab, "typeof internalGlobal"), "undefined");
    EXPECT_EQ(evaluateInTab(*tab, "42"), std::nullopt);                  // not text
    EXPECT_EQ(evaluateInTab(*tab, "throw new Error('no')"), std::nullopt);  // an error

    // The capture needs a view that has been laid out, so the test waits for a real width first.
    ASSERT_TRUE(runMainLoopUntil([&] { return pageOf(*tab).width() > 10; }));
    tab->captureThumbnail();
    ASSERT_TRUE(runMainLoopUntil([&] { return tab->thumbnail() != nullptr; }));
    EXPECT_EQ(tab->thumbnail()->displayWidth(), 320);
    // The thumbnail is 320 wide in display units. At a scale factor of 2 it holds 640 pixels
    // across.
    EXPECT_EQ(tab->thumbnail()->pixelWidth(), 320 * gtk_widget_get_scale_factor(window));

    // A view out of any window gives no thumbnail.
    auto hidden = makeTab();
    hidden->ensureWebView();
    hidden->captureThumbnail();
    EXPECT_FALSE(hidden->thumbnail());
}

TEST_F(BrowserTabGui, AViewForAWindowThePageOpensLoadsNothingItself) {
    serve("/opener", "<!doctype html><title>Opener</title>"
                     "<a id='link' href='/opened' target='_blank'>open</a>");
    serve("/opened", "<!doctype html><title>Opened</title><a href='https://example.com/x'>x</a>");
    auto opener = makeTab();
    ASSERT_TRUE(loadAndWait(*opener, server.url("/opener")));

    // Stands in for the navigation policy: a new tab from the configuration WebKit hands in.
    struct Opening {
        // The signal handler is a plain function pointer and cannot capture, so it reaches
        // makeTab() through this pointer.
        BrowserTabGui* fixture;
        std::shared_ptr<BrowserTab> tab;
    } opening{this, nullptr};
    g_signal_connect(viewOf(*opener), "create",
                     G_CALLBACK(+[](WebKitWebView* view, WebKitNavigationAction*, gpointer data) -> GtkWidget* {
                         auto* opening = static_cast<Opening*>(data);
                         opening->tab = opening->fixture->makeTab();
                         // The new view must be related to the opener, as WebKit requires of the
                         // widget returned from "create".
                         opening->tab->ensureWebView(WebKitPageConfiguration::relatedTo(view));
                         return pageOf(*opening->tab).widget();
                     }),
                     &opening);
    auto& opened = opening.tab;
    // The script below runs without a user gesture, and WebKit would not let it open a window by
    // default.
    webkit_settings_set_javascript_can_open_windows_automatically(webkit_web_view_get_settings(viewOf(*opener)), TRUE);
    // The trailing 'ok' makes the script's result a plain string instead of the window object.
    evaluateInPage(*opener, "window.open('/opened'); 'ok'");

    ASSERT_TRUE(runMainLoopUntil([&] { return opened != nullptr; }));
    EXPECT_FALSE(opened->userInitiatedURL);
    EXPECT_FALSE(opened->url());  // the engine loads it, not the tab
    auto* openedView = viewOf(*opened);
    // WebKit sends a related view's messages through its opener's manager, so they share it.
    EXPECT_EQ(webkit_web_view_get_user_content_manager(openedView),
              webkit_web_view_get_user_content_manager(viewOf(*opener)));
    show(*opened);
    ASSERT_TRUE(waitForPage(*opened, server.url("/opened")));
    // One request means that showing the tab did not load the address a second time on top of the
    // engine's own load.
    EXPECT_EQ(server.requestsTo("/opened").size(), 1u);
    EXPECT_TRUE(waitForTitle(*opened, "Opened"));

    // Each view's bridge reports to its own tab over the shared manager.
    evaluateInPage(*opened, "document.querySelector('a').dispatchEvent(new MouseEvent('mouseover', {bubbles: true})); 'ok'");
    // The dispatched mouseover stands in for a pointer. The bridge in the page reports the link,
    // and the tab publishes it as hovered.
    ASSERT_TRUE(runMainLoopUntil([&] { return opened->hovered().has_value(); }));
    EXPECT_EQ(opened->hovered()->url.absoluteString(), "https://example.com/x");
    evaluateInPage(*opener, "document.querySelector('a').dispatchEvent(new MouseEvent('mouseover', {bubbles: true})); 'ok'");
    ASSERT_TRUE(runMainLoopUntil([&] { return opener->hovered().has_value(); }));
    EXPECT_EQ(opener->hovered()->url.absoluteString(), server.url("/opened"));
    // The opener's report must leave the other tab's value alone. If messages were matched by
    // manager instead of by view, this would now be the opener's link.
    EXPECT_EQ(opened->hovered()->url.absoluteString(), "https://example.com/x");
}

TEST_F(BrowserTabGui, TearingDownAnswersAPendingPromptWithDeny) {
    auto tab = makeTab();
    ASSERT_TRUE(loadAndWait(*tab, server.url("/a")));
    // Records each answer as a pair of allow and remember, so a prompt answered twice would show
    // up as well.
    std::vector<std::pair<bool, bool>> answers;
    tab->permissionPrompt = PermissionPrompt{Uuid::random(), "127.0.0.1", {SitePermission::camera},
                                             [&](bool allow, bool remember) { answers.emplace_back(allow, remember); }};
    // A suspend would take away the page that is waiting for the answer, so the tab refuses it
    // while a prompt is open.
    tab->suspend();  // not while asking
    EXPECT_TRUE(tab->webView());

    tab->tearDownWebView();
    // Exactly one answer: denied, and not remembered, since the user did not choose anything.
    EXPECT_EQ(answers, (std::vector<std::pair<bool, bool>>{{false, false}}));
    EXPECT_FALSE(tab->permissionPrompt());
    EXPECT_FALSE(tab->webView());
    EXPECT_EQ(gtk_widget_get_first_child(box), nullptr);
}
