/*
 * Exercises the find bar and the focus overlays by sending key presses and page scrolls to a
 * window, then reading back both the widgets and the window state. A test serves a page, opens it,
 * performs a command, looks the overlay up by widget name and waits until it is mapped before
 * using it. Page loads, scroll reports and find results arrive through the main loop, so steps
 * that depend on them spin it until a condition holds. A check that directly follows an action,
 * with no wait between, demands that the change happens within that call.
 */
#include "design/FocusProgress.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/KeyPresses.hpp"
#include "support/gui/LiveWindowFixture.hpp"
#include "support/gui/PageMessageCounter.hpp"
#include "support/gui/WidgetLookup.hpp"
#include "tabs/BrowserTab.hpp"
#include "views/app/BrowserWindow.hpp"
#include "views/window/FindBar.hpp"
#include "views/window/FocusPill.hpp"
#include "views/window/FocusTrail.hpp"
#include "windows/BrowserWindowState.hpp"

#include <gtest/gtest.h>

#include <chrono>

using namespace quarn;
using namespace quarn::test;
using namespace std::chrono_literals;

namespace {

// One real browser window with WebKit tabs over the loopback server.
class WindowOverlaysGui : public LiveWindowFixture {
protected:
    // Members initialise in declaration order, so this one must stay above state, which is reached
    // through it. The window is therefore open before a test body starts.
    std::shared_ptr<BrowserWindowController> controller = openWindow();
    BrowserWindowState& state = *controller->state();

    template <typename View>
    View* find(const char* name) {
        GtkWidget* widget = findWidgetByName(GTK_WIDGET(controller->window().gobj()), name);
        // Glib::wrap() hands back the C++ object already tied to the widget, which lets the cast
        // find the derived view. Null means either no widget of that name or one of another type,
        // so tests assert the pointer first.
        return widget ? dynamic_cast<View*>(Glib::wrap(widget)) : nullptr;
    }
    GtkWindow* window() { return GTK_WINDOW(controller->window().gobj()); }
    // Runs a script in the tab's page and waits for it.
    static void run(BrowserTab& tab, const std::string& script) {
        bool done = false;
        // The script's result is dropped, so tests wait for the script's effect on the tab rather
        // than trusting this call to report it.
        tab.evaluatePageScript(script, [&](const std::optional<std::string>&) { done = true; });
        runMainLoopUntil([&] { return done; }, 10s);
    }
};

constexpr const char* kHay =
    "<html><head><title>Hay</title></head><body><p>Hay, hay and a needle in the hay.</p></body></html>";
// The tall block gives the page a long way to scroll, which isLongPage() and the midpoint scroll
// need.
constexpr const char* kLongRead =
    "<html><head><title>A long read</title></head><body style='margin:0'>"
    "<div style='height:9000px;background:linear-gradient(#fdfdfd,#dde6f3)'><h1>A long read</h1></div>"
    "</body></html>";
constexpr const char* kShortRead = "<html><head><title>A short read</title></head><body><p>Short.</p></body></html>";

}  // namespace

TEST_F(WindowOverlaysGui, NotFoundShowsOnlyForTextThePageLacks) {
    serve("/hay", kHay);
    openPage(*controller, "/hay");
    state.performCommand(CommandID::findInPage);
    auto* bar = find<FindBar>("find-bar");
    ASSERT_TRUE(bar);
    // Keys are sent to the window and reach the field only once it holds the focus; being mapped
    // is not enough.
    ASSERT_TRUE(runMainLoopUntil([&] { return bar->get_mapped() && bar->fieldHasFocus(); }, 5s));

    // Return on an empty field searches nothing.
    ASSERT_TRUE(pressKeys(window(), "Return"));
    // A search that must not happen cannot be waited for, so pending work is drained before
    // looking for a result.
    ASSERT_TRUE(runPendingWork());
    EXPECT_EQ(state.findFound(), std::nullopt);
    EXPECT_FALSE(bar->showsNotFound());

    // The page contains "hay" but not "haystack", so matching only the start of the query must
    // count as a miss.
    bar->field().set_text("haystack");
    ASSERT_TRUE(pressKeys(window(), "Return"));
    // The result is optional, and an unset value does not equal false, so the wait ends only on a
    // reported miss.
    ASSERT_TRUE(runMainLoopUntil([&] { return state.findFound() == false; }, 10s));
    EXPECT_TRUE(bar->showsNotFound());

    bar->field().set_text("needle");
    EXPECT_FALSE(bar->showsNotFound()) << "a changed query hides it before any search";
    ASSERT_TRUE(pressKeys(window(), "shift+Return"));
    ASSERT_TRUE(runMainLoopUntil([&] { return state.findFound() == true; }, 10s));
    EXPECT_FALSE(bar->showsNotFound());

    ASSERT_TRUE(pressKeys(window(), "Escape"));
    ASSERT_TRUE(runMainLoopUntil([&] { return !state.findVisible(); }, 5s));
    EXPECT_FALSE(bar->get_visible());
    // Closing the bar keeps the query.
    EXPECT_EQ(state.findQuery(), "needle");
}

TEST_F(WindowOverlaysGui, FocusModeShowsThePillAndTheTrailFollowsScrolling) {
    serve("/long", kLongRead);
    auto tab = openPage(*controller, "/long");
    state.performCommand(CommandID::toggleFocusMode);
    ASSERT_TRUE(state.focusMode());

    auto* pill = find<FocusPill>("focus-pill");
    auto* trail = find<FocusTrail>("focus-trail");
    ASSERT_TRUE(pill && trail);
    ASSERT_TRUE(runMainLoopUntil([&] { return pill->get_mapped(); }, 5s));
    EXPECT_TRUE(runMainLoopUntil([&] { return pill->title() == "A long read"; }, 5s)) << pill->title();

    // Half the scrollable distance: a 9000 px document in a 900 px viewport scrolls to 4050. The
    // wait accepts anything above 0.3, so it does not depend on the window's exact height.
    run(*tab, "window.scrollTo(0, (document.documentElement.scrollHeight - window.innerHeight) / 2)");
    ASSERT_TRUE(runMainLoopUntil([&] { return tab->isLongPage() && tab->readingProgress() > 0.3; }, 10s));
    EXPECT_TRUE(runMainLoopUntil([&] { return trail->get_mapped() && trail->get_width() > 400; }, 5s))
        << "the trail spans the content area";
    EXPECT_NEAR(trail->progress(), tab->readingProgress(), 1e-9);
    // The expected text comes from the helper because the exact midpoint varies with the window
    // size.
    EXPECT_EQ(pill->percentageText(), FocusProgress::percentageText(tab->readingProgress()));

    run(*tab, "window.scrollTo(0, document.documentElement.scrollHeight)");
    ASSERT_TRUE(runMainLoopUntil([&] { return tab->readingProgress() == 1.0; }, 10s));
    EXPECT_EQ(trail->progress(), 1.0);
    EXPECT_EQ(pill->percentageText(), "100 %");
    // The progress value is checked at once, but the painted fill gets time to catch up.
    EXPECT_TRUE(runMainLoopUntil([&] { return trail->drawnFillWidth() == trail->get_width(); }, 5s));

    // With the trail setting off there is no trail and the pill shows no progress.
    AppSettings settings = environment->settings();
    // Only this field of the copy changes, and the whole set goes back, so the other settings keep
    // their values.
    settings.focusTrailEnabled = false;
    environment->setSettings(settings);
    EXPECT_FALSE(trail->get_visible());
    EXPECT_EQ(pill->percentageText(), std::nullopt);

    // The exit control leaves focus mode and the chrome comes back.
    g_signal_emit_by_name(pill->exitButton().gobj(), "clicked");
    // Emitting the signal runs its handlers before returning. The trail was already hidden by the
    // setting, so the pill's visibility is what shows the effect of the exit.
    EXPECT_FALSE(state.focusMode());
    EXPECT_FALSE(pill->get_visible());
    EXPECT_FALSE(trail->get_visible());
}

TEST_F(WindowOverlaysGui, AShortPageGetsNoTrailAndThePillMenuRunsCommands) {
    serve("/short", kShortRead);
    const std::string address = server.url("/short");
    // The tab is opened step by step so that the counter is attached before the page has loaded;
    // attached later, it could miss the only report.
    auto tab = state.openTab(*Url::parse(address), true, nullptr, nullptr);
    tab->ensureWebView();
    // The page measures itself a moment after it starts, and reports even when it is short.
    PageMessageCounter reports(WEBKIT_WEB_VIEW(webViewOf(*tab)));
    ASSERT_TRUE(waitForPage(*tab, address));
    state.performCommand(CommandID::toggleFocusMode);
    auto* pill = find<FocusPill>("focus-pill");
    auto* trail = find<FocusTrail>("focus-trail");
    ASSERT_TRUE(pill && trail);
    ASSERT_TRUE(runMainLoopUntil([&] { return pill->get_mapped() && pill->title() == "A short read"; }, 5s));
    // Before the first report, a tab that is not long proves nothing, since the page has not been
    // measured yet.
    ASSERT_TRUE(runMainLoopUntil([&] { return reports.counts["scroll"] >= 1; }));
    ASSERT_TRUE(runPendingWork());
    EXPECT_FALSE(tab->isLongPage());
    EXPECT_FALSE(trail->get_visible());
    EXPECT_EQ(pill->percentageText(), std::nullopt);

    // "Open Location…" from the pill's menu leaves focus mode for the address field.
    pill->openContextMenu();
    ASSERT_TRUE(pill->contextMenu());
    // Requests are counted, so the value from before the action is needed to see exactly one more.
    const int request = state.addressFocusRequest();
    // Returns false when no action of this name can be reached from the pill, so this also checks
    // that the menu's actions are installed.
    EXPECT_TRUE(gtk_widget_activate_action(GTK_WIDGET(pill->gobj()), "focus.openLocation", nullptr));
    EXPECT_EQ(state.addressFocusRequest(), request + 1);
    EXPECT_FALSE(state.focusMode());
}
