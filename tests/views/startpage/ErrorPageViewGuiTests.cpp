/*
 * Checks the page a tab shows when a load fails. Errors come from real failed loads against
 * loopback servers and an unresolvable name, or are assigned to the tab where a failure cannot be
 * produced. The fixture keeps one window and its state, and finds the tab's content view and error
 * page from there, while a shared helper compares the page with the error. Further tests cover the
 * details section, the retry button and a crash on top of an error.
 */
#include "design/components/StateView.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/LiveWindowFixture.hpp"
#include "support/gui/PointerClicks.hpp"
#include "support/gui/WidgetLookup.hpp"
#include "tabs/PageErrorLook.hpp"
#include "views/startpage/CrashPageView.hpp"
#include "views/startpage/ErrorPageView.hpp"
#include "views/window/BrowserRootView.hpp"
#include "views/window/TabContentView.hpp"
#include "views/window/WebViewHost.hpp"
#include "windows/BrowserWindowState.hpp"

#include <gtest/gtest.h>
#include <gtkmm.h>
#include <webkit/webkit.h>

#include <memory>
#include <string>
#include <vector>

using namespace quarn;
using namespace quarn::test;

namespace {

std::vector<std::string> labelTexts(Gtk::Widget& root) {
    std::vector<std::string> texts;
    for (auto* label : descendants<Gtk::Label>(root)) texts.push_back(std::string(label->get_text()));
    return texts;
}

bool contains(const std::vector<std::string>& texts, const std::string& text) {
    // Matches one whole label, not a part of it.
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// A port nothing listens on any more.
int freedPort() {
    // The port number is read before the server is destroyed on return, which is what leaves the
    // port without a listener.
    LoopbackServer gone;
    return gone.port();
}

class ErrorPageGui : public LiveWindowFixture {
protected:
    // A failed assertion here also keeps the test body from running, so the tests can use window
    // and state without checking them.
    void SetUp() override {
        window = openWindow();
        ASSERT_TRUE(window);
        state = window->state();
    }

    TabContentView* contentViewOf(const std::shared_ptr<BrowserTab>& tab) {
        for (auto* view : descendants<TabContentView>(window->rootView()->contentArea()))
            if (view->tab() == tab) return view;
        return nullptr;
    }
    // The error page the tab's content area shows, once it shows one.
    ErrorPageView* waitForErrorPage(const std::shared_ptr<BrowserTab>& tab) {
        // The outcome of the wait is not reported here: if no error page turns up, the result is
        // null and the caller has to check it. An error page already showing is accepted whatever
        // error it shows.
        ErrorPageView* page = nullptr;
        runMainLoopUntil([&] {
            auto* view = contentViewOf(tab);
            page = view ? dynamic_cast<ErrorPageView*>(view->errorPage()) : nullptr;
            return page != nullptr;
        });
        return page;
    }
    std::shared_ptr<BrowserTab> openFailing(const std::string& address) {
        // The address has to parse, as the result is dereferenced unchecked.
        auto tab = state->openTab(*Url::parse(address), true, nullptr, nullptr);
        tab->ensureWebView();
        // Fatal assertions need a function returning void, so a timeout is recorded as a failure
        // and the tab is returned all the same.
        EXPECT_TRUE(runMainLoopUntil([&] { return tab->error().has_value(); })) << address;
        return tab;
    }

    std::shared_ptr<BrowserWindowController> window;
    std::shared_ptr<BrowserWindowState> state;
};

// What the page shows for an error: kind, symbol, title, message, button, host line, details.
void expectPageFor(ErrorPageView& page, const PageError& error, const char* symbol, const char* host) {
    // The cases do not state whether a retry button is expected; that is taken from PageErrorLook
    // for the error's kind.
    const auto look = PageErrorLook::of(error.kind);
    EXPECT_EQ(page.stateView().symbol().symbol(), symbol);
    const auto texts = labelTexts(page.stateView());
    EXPECT_TRUE(contains(texts, PageError::title(error.kind)));
    EXPECT_TRUE(contains(texts, PageError::message(error.kind)));
    EXPECT_EQ(page.stateView().hasButton(), look.offersRetry);
    // A null host means that the label must not exist at all, not that it is empty. The fatal
    // assertion leaves this helper but not the calling test.
    if (host) {
        ASSERT_TRUE(page.hostLabel());
        EXPECT_EQ(std::string(page.hostLabel()->get_text()), host);
        EXPECT_TRUE(page.hostLabel()->get_selectable());
    } else {
        EXPECT_EQ(page.hostLabel(), nullptr);
    }
    EXPECT_EQ(std::string(page.detailsGroup().get_label()), "Technical details");
    EXPECT_FALSE(page.showsDetails());
    // For code 24 in g-io-error-quark with detail "Timed out" this expects "g-io-error-quark 24",
    // a line break and "Timed out". The text is readable although the section is still folded.
    EXPECT_EQ(std::string(page.detailsLabel().get_text()), error.domain + " " + std::to_string(error.code) + "\n" + error.detail);
    EXPECT_TRUE(page.detailsLabel().get_selectable());
}

}  // namespace

TEST_F(ErrorPageGui, RealFailuresShowTheirPages) {
    // Declared outside the loop so that it is still listening when the last case connects. That
    // case expects the load to fail over TLS, so the "hi" page should not be shown.
    LoopbackServer https(LoopbackServer::Scheme::Https);
    https.get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("hi", "text/html"); });
    // The refused case uses a port just given up. Names under .invalid are reserved and do not
    // resolve, which makes the host failure repeatable.
    struct Case {
        std::string address;
        PageError::Kind kind;
        const char* symbol;
        const char* host;
    } cases[] = {
        {"http://127.0.0.1:" + std::to_string(freedPort()) + "/refused", PageError::Kind::connection, "xmark.octagon",
         "127.0.0.1"},
        {"http://no-such-host.invalid/", PageError::Kind::hostNotFound, "questionmark.circle", "no-such-host.invalid"},
        {https.url("/"), PageError::Kind::tls, "lock.slash", "127.0.0.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        auto tab = openFailing(c.address);
        // Fatal, because the next lines dereference the error.
        ASSERT_TRUE(tab->error());
        EXPECT_EQ(tab->error()->kind, c.kind) << tab->error()->domain << " " << tab->error()->code;
        ErrorPageView* page = waitForErrorPage(tab);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->error(), *tab->error());
        EXPECT_FALSE(tab->error()->domain.empty());
        EXPECT_FALSE(tab->error()->detail.empty());
        expectPageFor(*page, *tab->error(), c.symbol, c.host);
        // The web view's host stays in place behind the error page and is hidden by its opacity.
        EXPECT_EQ(contentViewOf(tab)->webViewHost()->get_opacity(), 0);
    }
}

TEST_F(ErrorPageGui, FailuresThatCannotBeMadeHereShowFromTheirErrors) {
    serve("/page", "<title>Page</title><p>page");
    // A page that loads properly gives the tab a live content view, on which the errors below are
    // then set by hand.
    auto tab = openPage(*window, "/page");
    // The last two cases reach a missing host line in different ways: one error has no address at
    // all, the other has about:blank, an address without a host.
    struct Case {
        PageError error;
        const char* symbol;
        const char* host;
    } cases[] = {
        {{Url::parse("https://offline.example/a"), PageError::Kind::offline, -1009, "g-io-error-quark", "Offline"},
         "wifi.slash", "offline.example"},
        {{Url::parse("https://slow.example/"), PageError::Kind::timeout, 24, "g-io-error-quark", "Timed out"},
         "clock.badge.exclamationmark", "slow.example"},
        // Nothing the engine reports is a blocked navigation: the browser's own refusals come as this.
        {{Url::parse("https://blocked.example/"), PageError::Kind::blocked, 0, "d", "Blocked"}, "hand.raised",
         "blocked.example"},
        {{std::nullopt, PageError::Kind::other, 1, "d", "no address"}, "exclamationmark.triangle", nullptr},
        {{Url::parse("about:blank"), PageError::Kind::other, 2, "d", "no host"}, "exclamationmark.triangle", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol);
        // The same tab takes one error after another. From the second case on, an error page is
        // already there, so it is the comparison below that shows the page has followed the
        // change.
        tab->error = c.error;
        ErrorPageView* page = waitForErrorPage(tab);
        ASSERT_TRUE(page);
        expectPageFor(*page, c.error, c.symbol, c.host);
    }
    // The engine's minus sign stays.
    tab->error = cases[0].error;
    EXPECT_EQ(std::string(waitForErrorPage(tab)->detailsLabel().get_text()), "g-io-error-quark -1009\nOffline");
}

TEST_F(ErrorPageGui, DetailsUnfoldOnAClickFoldAgainAndTryAgainMakesAnOrdinaryRequest) {
    // The number is kept because a server is started on this same port later, so that the retry
    // can succeed at the unchanged address.
    const int port = freedPort();
    const std::string address = "http://127.0.0.1:" + std::to_string(port) + "/story";
    auto tab = openFailing(address);
    ErrorPageView* page = waitForErrorPage(tab);
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitForFrame(*page));
    // Fetched again, since the page may have been replaced while the frame was awaited.
    page = waitForErrorPage(tab);
    ASSERT_TRUE(page);

    Gtk::Widget* title = page->detailsGroup().get_label_widget();
    ASSERT_TRUE(title);
    // Clicks the title itself instead of setting the expanded state, so the pointer path is tested
    // too.
    ASSERT_TRUE(clickWidget(GTK_WIDGET(title->gobj())));
    ASSERT_TRUE(runMainLoopUntil([&] { return page->showsDetails(); }));
    ASSERT_TRUE(waitForFrame(*page));
    EXPECT_TRUE(page->detailsLabel().get_mapped());
    // Unfolding must not widen the section beyond 420, however long the detail text is.
    EXPECT_LE(page->detailsGroup().get_width(), 420);

    // Away to another tab and back: the page comes on screen folded.
    auto other = state->openTab(std::nullopt, true, nullptr, nullptr);
    // The order of the conditions matters: the page is asked whether it is mapped only while the
    // tab still has a content view.
    ASSERT_TRUE(runMainLoopUntil([&] { return !page || !contentViewOf(tab) || !page->get_mapped(); }));
    state->selectTab(tab);
    page = waitForErrorPage(tab);
    ASSERT_TRUE(page);
    ASSERT_TRUE(runMainLoopUntil([&] { return page->get_mapped(); }));
    EXPECT_FALSE(page->showsDetails());

    // The server comes back where it was; the retry is an ordinary load.
    LoopbackServer back(LoopbackServer::Scheme::Http, port);
    // The handler has to be in place before the click. It serves the path that failed earlier.
    back.get("/story", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<title>Story</title><p>story", "text/html");
    });
    ASSERT_TRUE(page->stateView().button());
    ASSERT_TRUE(waitForFrame(*page));
    page = waitForErrorPage(tab);
    ASSERT_TRUE(page);
    ASSERT_TRUE(clickWidget(GTK_WIDGET(page->stateView().button()->gobj())));
    // The request seen by the server proves that the click started a load; the wait after it
    // covers the browser's side.
    ASSERT_TRUE(runMainLoopUntil([&] { return !back.requestsTo("/story").empty(); }));
    ASSERT_TRUE(waitForPage(*tab, address));
    // The streamed text dereferences the error, which is fine because it is evaluated only when
    // the expectation fails, that is, when there is an error.
    EXPECT_FALSE(tab->error()) << tab->error()->domain << " " << tab->error()->code << " " << tab->error()->detail;
    TabContentView* view = contentViewOf(tab);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->errorPage(), nullptr);
    EXPECT_EQ(view->webViewHost()->get_opacity(), 1);
    const auto requests = back.requestsTo("/story");
    // This server is new, so its list holds nothing from the failed load: one click must give
    // exactly one request. Fatal because the first element is read next.
    ASSERT_EQ(requests.size(), 1u);
    for (const char* name : {"Cache-Control", "Pragma"})
        for (const auto& value : requests[0].headers.getAll(name))
            EXPECT_EQ(value.find("no-cache"), std::string::npos) << name << ": " << value;
}

TEST_F(ErrorPageGui, ACrashedTabOverAnErrorShowsTheCrashPage) {
    auto tab = openFailing("http://127.0.0.1:" + std::to_string(freedPort()) + "/");
    ASSERT_TRUE(waitForErrorPage(tab));
    webkit_web_view_terminate_web_process(WEBKIT_WEB_VIEW(webViewOf(*tab)));
    ASSERT_TRUE(runMainLoopUntil([&] { return tab->crashed(); }));
    TabContentView* view = contentViewOf(tab);
    ASSERT_TRUE(view);
    // The error page is still there after the crash, so both pages exist at once and the crash
    // page has to lie on top.
    ASSERT_TRUE(view->errorPage());
    auto* crash = dynamic_cast<CrashPageView*>(view->crashPage());
    ASSERT_TRUE(crash);
    // Picking works on allocated sizes, so the crash page needs its layout first.
    ASSERT_TRUE(runMainLoopUntil([&] { return crash->get_width() > 0; }));
    GtkWidget* picked =
        gtk_widget_pick(GTK_WIDGET(view->gobj()), view->get_width() / 2.0, view->get_height() / 2.0, GTK_PICK_DEFAULT);
    // The pick may return a child such as a label, hence the ancestor test. A widget does not
    // count as its own ancestor, so the page itself is compared separately.
    EXPECT_TRUE(picked && (picked == GTK_WIDGET(crash->gobj()) || gtk_widget_is_ancestor(picked, GTK_WIDGET(crash->gobj()))));
}
