/*
 * Shows the permission banner, the notice banner and the find bar one at a time in a bare GTK
 * window and checks how they and the tab or window state behind them affect each other. A test
 * sets up the state, shows a view built from it, then presses buttons or keys and reads both
 * sides. GTK runs for real, so mapping, focus and key delivery are awaited through the main loop.
 * Pages and time are fake: searches collect in `page(tab).finds` until the test calls `done`, and
 * notices expire only when the test moves `env.clock()`.
 */
#include "views/window/FindBar.hpp"
#include "views/window/NoticeBanner.hpp"
#include "views/window/PermissionBanner.hpp"

#include "app/ProfileContext.hpp"
#include "design/components/VeruIconButton.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/KeyPresses.hpp"
#include "support/gui/WidgetLookup.hpp"
#include "support/windows/CommandWindowFixture.hpp"
#include "tabs/SitePermissionStore.hpp"

#include <gtest/gtest.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <chrono>
#include <functional>

using namespace quarn;
using namespace quarn::test;
using namespace std::chrono_literals;

namespace {

// The window's fake tabs and find state, with a GTK window to show a view in.
class BannerViewsGui : public CommandTest {
protected:
    BannerViewsGui() {
        window.set_default_size(700, 300);
        window.present();
    }
    // Takes the view down while the tabs, find state and clock it was built on still exist: the
    // base fixture is destroyed only after this body and the window member.
    ~BannerViewsGui() override { window.unset_child(); }

    // Takes a managed widget, so the window owns it and the returned reference is good only until
    // the child is replaced or unset. Waiting for a width as well as for mapping matters to tests
    // that read the layout or send keys straight afterwards.
    template <typename View>
    View& show(View* view) {
        window.set_child(*view);
        runMainLoopUntil([&] { return view->get_mapped() && view->get_width() > 0; }, 5s);
        return *view;
    }
    // Runs the GTK work that removal sets off but leaves `env.clock()` alone, so a test can look
    // at the state between the two.
    void removeShown() {
        window.unset_child();
        ASSERT_TRUE(runPendingWork());
    }
    // Emitting the signal runs the handlers before this returns, so a test can check their effects
    // on the next line without a main loop wait. It needs neither a pointer nor focus.
    static void click(Gtk::Button& button) { g_signal_emit_by_name(button.gobj(), "clicked"); }

    TabNotice notice(TabNotice::Action action = TabNotice::None{}) {
        return TabNotice{.symbol = "hand.raised", .text = "Pop-up window blocked", .action = std::move(action)};
    }

    Gtk::Window window;
};

// Each answer is added as an (allow, remember) pair. The closure holds `answers` by reference, so
// the vector must outlive every call of it.
PermissionPrompt cameraPrompt(std::string host, std::vector<std::pair<bool, bool>>& answers) {
    return PermissionPrompt{Uuid::random(), std::move(host), {SitePermission::camera},
                            [&answers](bool allow, bool remember) { answers.emplace_back(allow, remember); }};
}

}  // namespace

// The box and the choice are independent: the state of the box travels with a refusal just as with
// an allowance, and Escape gives the same answer as an unremembered Deny.
TEST_F(BannerViewsGui, PermissionBannerAnswersOnceWithTheRememberBox) {
    struct Case {
        const char* name;
        bool remember;
        std::function<void(PermissionBanner&, Gtk::Window&)> press;
        bool allow;
    };
    const Case cases[] = {
        {"Allow", true, [](PermissionBanner& b, Gtk::Window&) { click(b.allowButton()); }, true},
        {"Deny", true, [](PermissionBanner& b, Gtk::Window&) { click(b.denyButton()); }, false},
        {"Escape", false, [](PermissionBanner&, Gtk::Window& w) { ASSERT_TRUE(pressKeys(w.gobj(), "Escape")); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<bool, bool>> answers;
        // The empty host makes the title fall back to "This page" where a site would otherwise be
        // named.
        auto& banner = show(Gtk::make_managed<PermissionBanner>(cameraPrompt("", answers)));
        auto* title = dynamic_cast<Gtk::Label*>(
            Glib::wrap(findWidgetByName(GTK_WIDGET(banner.gobj()), "permission-title")));
        ASSERT_TRUE(title);
        EXPECT_EQ(title->get_text(), "This page wants to use your camera");
        EXPECT_EQ(banner.get_width(), PermissionBanner::width);

        // The box must be set before the press, since the answer carries its state at that moment.
        banner.rememberBox().set_active(c.remember);
        c.press(banner, window);
        // A clicked button has answered by now, but the Escape key is only delivered as the main
        // loop runs.
        ASSERT_TRUE(runMainLoopUntil([&] { return !answers.empty(); }, 5s));
        click(banner.allowButton());  // a late press after the answer
        ASSERT_TRUE(runPendingWork());
        // Comparing the whole vector proves that there was a single answer. In the Deny case the
        // late Allow press would otherwise add {true, true} after {false, true}.
        EXPECT_EQ(answers, (std::vector<std::pair<bool, bool>>{{c.allow, c.remember}}));
        removeShown();
    }
}

TEST_F(BannerViewsGui, AlwaysAllowStoresThePopupDecisionAndClearsTheNotice) {
    // The page's host differs from the pop-up's on purpose: the decision must be stored under
    // "pop.example", the host in the notice's action, and not under "a.example".
    auto tab = open("https://a.example/");
    tab->notice = notice(TabNotice::AllowPopups{"pop.example"});
    auto& banner = show(Gtk::make_managed<NoticeBanner>(*tab->notice(), tab));
    EXPECT_EQ(banner.textLabel().get_text(), "Pop-up window blocked");
    ASSERT_TRUE(banner.alwaysAllowButton());

    click(*banner.alwaysAllowButton());
    EXPECT_EQ(tab->profile->permissions->decision(SitePermission::popups, "pop.example"), PermissionDecision::allow);
    EXPECT_FALSE(tab->notice());
}

TEST_F(BannerViewsGui, APlainNoticeOffersOnlyDismiss) {
    auto tab = open("https://a.example/");
    tab->notice = notice();
    auto& banner = show(Gtk::make_managed<NoticeBanner>(*tab->notice(), tab));
    // With the action left at `None` there is no host to store a decision for, so the banner has
    // no such button.
    EXPECT_FALSE(banner.alwaysAllowButton());
    EXPECT_EQ(banner.textLabel().get_lines(), 2);

    click(banner.dismissButton());
    EXPECT_FALSE(tab->notice());
    EXPECT_FALSE(context->permissions->decision(SitePermission::popups, "a.example")) << "dismissing stores nothing";
}

// Timeline: the first notice starts at 0 s and would end at 8 s. The second starts at 5 s, is
// still there at 10 s and ends at 13 s.
TEST_F(BannerViewsGui, ANoticeExpiresAfterEightSecondsAndAReplacementIsShownInPlace) {
    auto tab = open("https://a.example/");
    tab->notice = notice();
    auto& banner = show(Gtk::make_managed<NoticeBanner>(*tab->notice(), tab));
    env.clock().advance(5s);

    // Another notice takes the banner's place with its own eight seconds.
    auto second = notice(TabNotice::AllowPopups{"pop.example"});
    second.text = "Two pop-up windows blocked";
    tab->notice = second;
    // The same banner object changes its text at once, without being shown again, and gains the
    // button that the first notice lacked.
    EXPECT_EQ(banner.textLabel().get_text(), "Two pop-up windows blocked");
    EXPECT_TRUE(banner.alwaysAllowButton());
    env.clock().advance(5s);
    // At 10 s the first notice's eight seconds are over. If its timer were still in force, it
    // would have cleared the second notice here.
    ASSERT_TRUE(tab->notice());
    EXPECT_EQ(tab->notice()->id, second.id);
    env.clock().advance(3s);
    EXPECT_FALSE(tab->notice());
}

// Clearing is put off to the clock's pending work when the banner goes, so by the time it runs the
// tab may already hold another notice.
TEST_F(BannerViewsGui, ABannerLeavingTheScreenClearsItsNotice) {
    auto tab = open("https://a.example/");
    tab->notice = notice();
    show(Gtk::make_managed<NoticeBanner>(*tab->notice(), tab));
    removeShown();
    EXPECT_TRUE(tab->notice().has_value()) << "not while the widgets are taken down";
    env.clock().runPending();
    EXPECT_FALSE(tab->notice().has_value());

    // A banner replaced by a new one for a new notice leaves that notice alone.
    tab->notice = notice();
    show(Gtk::make_managed<NoticeBanner>(*tab->notice(), tab));
    removeShown();
    // Set while the removed banner's clearing is still waiting on the clock. When `runPending`
    // gets to it, it must see that the tab's notice is no longer its own.
    auto next = notice();
    tab->notice = next;
    show(Gtk::make_managed<NoticeBanner>(next, tab));
    env.clock().runPending();
    EXPECT_EQ(tab->notice(), next);
    env.clock().advance(8s);
    EXPECT_FALSE(tab->notice().has_value()) << "the new banner times its own notice";
}

TEST_F(BannerViewsGui, FindBarShowsNotFoundOnlyAfterAFailedSearchForText) {
    auto tab = open("https://a.example/");
    state->findVisible = true;
    auto& bar = show(Gtk::make_managed<FindBar>(*state));
    EXPECT_TRUE(runMainLoopUntil([&] { return bar.fieldHasFocus(); }, 5s)) << "opening puts the caret in the field";

    // Return with an empty field searches nothing.
    ASSERT_TRUE(pressKeys(window.gobj(), "Return"));
    // Gives a search started by mistake the time to reach the page before the list is checked for
    // being empty.
    ASSERT_TRUE(runPendingWork());
    EXPECT_TRUE(page(tab).finds.empty());
    EXPECT_FALSE(bar.showsNotFound());

    // Setting the text counts as typing: the query reaches the window state at once, before any
    // search is asked for.
    bar.field().set_text("needle");
    EXPECT_EQ(state->findQuery(), "needle");
    ASSERT_TRUE(pressKeys(window.gobj(), "Return"));
    ASSERT_TRUE(runMainLoopUntil([&] { return page(tab).finds.size() == 1; }, 5s));
    EXPECT_FALSE(page(tab).finds.back().backwards);
    EXPECT_FALSE(bar.showsNotFound()) << "nothing shows before the page answers";
    // The test answers in the page's place; false means that no match was found.
    page(tab).finds.back().done(false);
    EXPECT_TRUE(bar.showsNotFound());

    // One more letter hides it before any new search.
    bar.field().set_text("needles");
    EXPECT_FALSE(bar.showsNotFound());
    // An empty optional means that no outcome is known for the present query, which is different
    // from false, a search that failed.
    EXPECT_EQ(state->findFound(), std::nullopt);

    // Shift-Return searches backwards; a match shows nothing.
    ASSERT_TRUE(pressKeys(window.gobj(), "shift+Return"));
    ASSERT_TRUE(runMainLoopUntil([&] { return page(tab).finds.size() == 2; }, 5s));
    EXPECT_TRUE(page(tab).finds.back().backwards);
    page(tab).finds.back().done(true);
    EXPECT_FALSE(bar.showsNotFound());

    // A query cleared from elsewhere shows in the field, and never "Not found".
    state->findFound = false;
    state->findQuery = "";
    EXPECT_EQ(bar.field().get_text(), "");
    // A failed outcome arriving after the query was cleared must stay hidden too, because "Not
    // found" needs both a false result and some text.
    state->findFound = false;
    EXPECT_FALSE(bar.showsNotFound());
}

TEST_F(BannerViewsGui, FindBarButtonsSearchBothWaysAndCloseKeepsTheQuery) {
    auto tab = open("https://a.example/");
    state->findVisible = true;
    // Set before the bar is built, to show that a new bar takes over the query already in the
    // state.
    state->findQuery = "hay";
    auto& bar = show(Gtk::make_managed<FindBar>(*state));
    EXPECT_EQ(bar.field().get_text(), "hay");

    click(bar.previousButton());
    click(bar.nextButton());
    ASSERT_EQ(page(tab).finds.size(), 2u);
    EXPECT_TRUE(page(tab).finds[0].backwards);
    EXPECT_FALSE(page(tab).finds[1].backwards);
    // Only the second search is answered, so the outcome checked after closing is that of the
    // latest one.
    page(tab).finds[1].done(false);

    click(bar.closeButton());
    EXPECT_FALSE(state->findVisible());
    EXPECT_EQ(state->findQuery(), "hay");
    EXPECT_TRUE(bar.showsNotFound()) << "the last search's outcome stays with its query";

    // Escape in the field closes as well.
    state->findVisible = true;
    // The key goes to whatever has the focus, so the field must hold it for this to test Escape in
    // the field.
    bar.field().grab_focus();
    ASSERT_TRUE(pressKeys(window.gobj(), "Escape"));
    EXPECT_TRUE(runMainLoopUntil([&] { return !state->findVisible(); }, 5s));
}
