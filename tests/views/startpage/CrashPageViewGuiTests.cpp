/*
 * Checks what a tab shows after its web process has died. The expected message depends on the
 * tab's crash count, tested first as a plain function, then by killing the process of a live tab
 * and reloading through the page's button, and last by setting the count directly on the tab. The
 * live tests share one pattern: change the tab, run the main loop until the change shows, then
 * find the widgets under the window's content area.
 */
#include "design/components/StateView.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/LiveWindowFixture.hpp"
#include "support/gui/PointerClicks.hpp"
#include "support/gui/WidgetLookup.hpp"
#include "views/startpage/CrashPageView.hpp"
#include "views/window/BrowserRootView.hpp"
#include "views/window/TabContentView.hpp"
#include "views/window/WebViewHost.hpp"
#include "windows/BrowserWindowState.hpp"

#include <gtest/gtest.h>
#include <gtkmm.h>
#include <webkit/webkit.h>

using namespace quarn;
using namespace quarn::test;

namespace {

bool showsText(Gtk::Widget& root, const std::string& text) {
    // The whole label text has to match, so a message that merely contains the expected one does
    // not count.
    for (auto* label : descendants<Gtk::Label>(root))
        if (std::string(label->get_text()) == text) return true;
    return false;
}

const std::string kShort = "The web content process for this tab quit unexpectedly. Other tabs are not affected.";
const std::string kLong =
    "The page has crashed several times. It may use more memory than available, or contain a fault. Other tabs are "
    "not affected.";

}  // namespace

// The wording switches at the third crash: 2 still gives the short message, 3 gives the long one,
// and 40 shows that it stays long.
TEST(CrashPageView, MessageByCrashCount) {
    for (int count : {0, 1, 2}) EXPECT_EQ(CrashPageView::message(count), kShort) << count;
    for (int count : {3, 4, 40}) EXPECT_EQ(CrashPageView::message(count), kLong) << count;
}

class CrashPageGui : public LiveWindowFixture {};

TEST_F(CrashPageGui, RepeatedCrashesLengthenTheMessageAndReloadPageShowsThePageAgain) {
    serve("/story", "<title>Story</title><p>story");
    auto window = openWindow();
    ASSERT_TRUE(window);
    auto tab = openPage(*window, "/story");
    // Looked up afresh after waits, since running the main loop may replace widgets. Gives null
    // when the tab has no content view.
    auto contentView = [&]() -> TabContentView* {
        for (auto* view : descendants<TabContentView>(window->rootView()->contentArea()))
            if (view->tab() == tab) return view;
        return nullptr;
    };

    // The count has to survive successful reloads: the third kill expects 3 and the long message,
    // although the page loaded properly after the first two.
    struct Step {
        int crashCount;
        const std::string& message;
    } steps[] = {{1, kShort}, {2, kShort}, {3, kLong}, {4, kLong}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.crashCount);
        GtkWidget* webView = webViewOf(*tab);
        ASSERT_TRUE(webView);
        webkit_web_view_terminate_web_process(WEBKIT_WEB_VIEW(webView));
        // The crash is noticed through the main loop, so the checks below have to wait for it.
        ASSERT_TRUE(runMainLoopUntil([&] { return tab->crashed(); }));
        EXPECT_EQ(tab->crashCount(), step.crashCount);
        TabContentView* view = contentView();
        ASSERT_TRUE(view);
        auto* page = dynamic_cast<CrashPageView*>(view->crashPage());
        ASSERT_TRUE(page);
        EXPECT_EQ(page->stateView().symbol().symbol(), "bolt.trianglebadge.exclamationmark");
        EXPECT_TRUE(showsText(*page, "This page stopped responding"));
        EXPECT_TRUE(showsText(*page, step.message));
        EXPECT_EQ(view->webViewHost()->get_opacity(), 0);

        // "Reload Page", clicked: the page again, from an ordinary reload.
        ASSERT_TRUE(page->stateView().button());
        ASSERT_TRUE(waitForFrame(*page));
        view = contentView();
        ASSERT_TRUE(view);
        page = dynamic_cast<CrashPageView*>(view->crashPage());
        ASSERT_TRUE(page);
        // The opening load already asked for /story, so a non-empty list proves nothing. Only a
        // growing count shows that the click caused a new request.
        const size_t requestsBefore = server.requestsTo("/story").size();
        ASSERT_TRUE(clickWidget(GTK_WIDGET(page->stateView().button()->gobj())));
        ASSERT_TRUE(runMainLoopUntil([&] { return server.requestsTo("/story").size() > requestsBefore; }));
        ASSERT_TRUE(waitForPage(*tab, server.url("/story")));
        EXPECT_FALSE(tab->crashed());
        view = contentView();
        ASSERT_TRUE(view);
        EXPECT_EQ(view->crashPage(), nullptr);
        EXPECT_EQ(view->webViewHost()->get_opacity(), 1);
        // Looks at the newest request. A request without the header passes, as the loop then has
        // nothing to check.
        for (const auto& value : server.requestsTo("/story").back().headers.getAll("Cache-Control"))
            EXPECT_EQ(value.find("no-cache"), std::string::npos) << value;
    }
}

TEST_F(CrashPageGui, TheShownPageFollowsTheCount) {
    serve("/story", "<title>Story</title><p>story");
    auto window = openWindow();
    auto tab = openPage(*window, "/story");
    // The count is set before the crash flag, so the page already finds 2 when it appears.
    tab->crashCount = 2;
    tab->crashed = true;
    CrashPageView* page = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] {
        auto pages = descendants<CrashPageView>(window->rootView()->contentArea());
        return !pages.empty() && (page = pages.front());
    }));
    EXPECT_TRUE(showsText(*page, kShort));
    tab->crashCount = 3;
    // No main loop runs after the change, so the page already on screen has to update itself at
    // once.
    EXPECT_TRUE(page->showsLongMessage());
    EXPECT_TRUE(showsText(*page, kLong));
    EXPECT_FALSE(showsText(*page, kShort));
}
