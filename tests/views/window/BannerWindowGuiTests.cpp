/*
 * Checks the permission and notice banners inside a real browser window whose tabs are WebKit
 * views. A prompt or notice is set on the tab, by a page's camera request or by the test itself,
 * and the window builds a banner for it. The test finds that banner by widget name, answers it,
 * and follows the result back to the page, the tab or the stored decisions. Page, tab and window
 * take turns on the main loop, so most steps wait with a time limit. A banner goes away with its
 * prompt or notice, so it has to be looked up again for the next one.
 */
#include "app/ProfileContext.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/KeyPresses.hpp"
#include "support/gui/LiveWindowFixture.hpp"
#include "support/gui/WebViewTesting.hpp"
#include "support/gui/WidgetLookup.hpp"
#include "tabs/BrowserTab.hpp"
#include "tabs/SitePermissionStore.hpp"
#include "views/app/BrowserWindow.hpp"
#include "views/window/NoticeBanner.hpp"
#include "views/window/PermissionBanner.hpp"
#include "windows/BrowserWindowState.hpp"

#include <gtest/gtest.h>
#include <gtkmm/checkbutton.h>

#include <chrono>

using namespace quarn;
using namespace quarn::test;
using namespace std::chrono_literals;

namespace {

// The banners of a tab in one real browser window with WebKit tabs.
class BannerWindowGui : public LiveWindowFixture {
protected:
    // Members are initialised in the order they are declared, so this must stay above `state`,
    // which is bound through it.
    std::shared_ptr<BrowserWindowController> controller = openWindow();
    BrowserWindowState& state = *controller->state();

    // Gives null both when no widget has the name and when it is of another type, so waits can use
    // it to test for presence or absence. The window owns the widget, and the pointer must not be
    // kept once the banner may have gone.
    template <typename View>
    View* find(const char* name) {
        GtkWidget* widget = findWidgetByName(GTK_WIDGET(controller->window().gobj()), name);
        return widget ? dynamic_cast<View*>(Glib::wrap(widget)) : nullptr;
    }
    GtkWindow* window() { return GTK_WINDOW(controller->window().gobj()); }
    // Waits for the script to finish, dropping its value, so that the next step finds the page
    // already changed.
    static void run(BrowserTab& tab, const std::string& script) {
        bool done = false;
        tab.evaluatePageScript(script, [&](const std::optional<std::string>&) { done = true; });
        runMainLoopUntil([&] { return done; }, 10s);
    }
};

// Has no script, so the page itself asks for nothing and the test alone raises prompts and
// notices.
constexpr const char* kPage = "<html><head><title>A page</title></head><body><p>A page.</p></body></html>";

}  // namespace

TEST_F(BannerWindowGui, ACameraRequestShowsThePermissionBannerAndItsAnswerReachesThePage) {
    serve("/camera", "<html><head><title>Camera</title></head><body><p>camera</p></body></html>");
    auto tab = openPage(*controller, "/camera");
    // Stand-in devices for the virtual display, on this tab's own view only.
    WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(webViewOf(*tab)));
    webkit_settings_set_enable_media_stream(settings, TRUE);
    webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
    // The script's value is its last expression, 'asked', so evaluating it returns while the
    // request is still pending. The outcome comes later through the document title: "granted", or
    // "refused " and the error's name. Stopping the tracks ends the capture as soon as it is
    // granted.
    const std::string ask =
        "navigator.mediaDevices.getUserMedia({video: true}).then("
        "  s => { s.getTracks().forEach(t => t.stop()); document.title = 'granted'; },"
        "  e => { document.title = 'refused ' + e.name; }); 'asked'";

    struct Case {
        const char* name;
        bool remember;
        bool allow;
        const char* title;
    };
    // The order matters. The second request must bring up a prompt again, which shows that the
    // refusal before it was not remembered; a remembered answer has to come last.
    const Case cases[] = {
        {"Deny, not remembered", false, false, "refused NotAllowedError"},
        {"Allow, remembered", true, true, "granted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the title left by the load or the previous case, so the wait for `c.title` can
        // only be met by this request's outcome.
        run(*tab, "document.title = 'waiting'");
        EXPECT_EQ(evaluate(WEBKIT_WEB_VIEW(webViewOf(*tab)), ask), "asked");
        ASSERT_TRUE(runMainLoopUntil([&] { return tab->permissionPrompt().has_value(); }, 10s));
        PermissionBanner* banner = nullptr;
        // The tab has its prompt before the window has built and shown the banner, hence a second
        // wait. The lookup is repeated on each pass and leaves the banner in `banner`.
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return (banner = find<PermissionBanner>("permission-banner")) && banner->get_mapped(); }, 5s));
        banner->rememberBox().set_active(c.remember);
        g_signal_emit_by_name((c.allow ? banner->allowButton() : banner->denyButton()).gobj(), "clicked");
        EXPECT_TRUE(runMainLoopUntil([&] { return tab->title() == c.title; }, 10s)) << tab->title();
        EXPECT_FALSE(tab->permissionPrompt());
        // The old banner must be gone before the next case, or the lookup there could find it
        // instead of the new one.
        EXPECT_TRUE(runMainLoopUntil([&] { return !find<PermissionBanner>("permission-banner"); }, 5s));
    }
    // The decision is filed under the bare host of the loopback server, without scheme or port.
    EXPECT_EQ(tab->profile->permissions->decision(SitePermission::camera, "127.0.0.1"), PermissionDecision::allow);
}

TEST_F(BannerWindowGui, EscapeDeniesThePendingPrompt) {
    serve("/page", kPage);
    auto tab = openPage(*controller, "/page");
    // Shared with the prompt: the window's teardown may still answer it after the test body.
    auto answersHeld = std::make_shared<std::vector<std::pair<bool, bool>>>();
    auto& answers = *answersHeld;
    // The tab holds the prompt and the prompt holds the closure, so a shared pointer to the tab in
    // there would form a cycle and keep the tab alive.
    std::weak_ptr<BrowserTab> weakTab = tab;
    tab->permissionPrompt = PermissionPrompt{Uuid::random(), "127.0.0.1", {SitePermission::microphone},
                                             [answersHeld, weakTab](bool allow, bool remember) {
                                                 answersHeld->emplace_back(allow, remember);
                                                 // Answering does not by itself empty the tab's
                                                 // prompt here; the closure does it. The lock fails
                                                 // harmlessly if the answer comes after the tab has
                                                 // gone.
                                                 if (auto held = weakTab.lock()) held->permissionPrompt = std::nullopt;
                                             }};
    PermissionBanner* banner = nullptr;
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return (banner = find<PermissionBanner>("permission-banner")) && banner->get_mapped(); }, 5s));
    banner->rememberBox().set_active(true);
    // Puts the focus on the box rather than on a button, to show that Escape denies from there as
    // well.
    banner->rememberBox().grab_focus();
    ASSERT_TRUE(pressKeys(window(), "Escape"));
    ASSERT_TRUE(runMainLoopUntil([&] { return !answers.empty(); }, 5s));
    // Escape passes the ticked box on: not allowed, but remembered, and answered just once.
    EXPECT_EQ(answers, (std::vector<std::pair<bool, bool>>{{false, true}}));
}

TEST_F(BannerWindowGui, ABlockedPopupNoticeOffersAlwaysAllowWhichStoresTheDecision) {
    serve("/page", kPage);
    auto tab = openPage(*controller, "/page");
    // The notice as the navigation layer raises it for a blocked pop-up window.
    tab->notice = TabNotice{.symbol = "hand.raised", .text = "Pop-up window blocked",
                            .action = TabNotice::AllowPopups{"127.0.0.1"}};
    NoticeBanner* banner = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] { return (banner = find<NoticeBanner>("notice-banner")) && banner->get_mapped(); },
                                 5s));
    ASSERT_TRUE(banner->alwaysAllowButton());
    g_signal_emit_by_name(banner->alwaysAllowButton()->gobj(), "clicked");
    EXPECT_EQ(tab->profile->permissions->decision(SitePermission::popups, "127.0.0.1"), PermissionDecision::allow);
    // The decision and the cleared notice are both in place when the click returns; only the
    // banner's removal needs the main loop.
    EXPECT_FALSE(tab->notice());
    EXPECT_TRUE(runMainLoopUntil([&] { return !find<NoticeBanner>("notice-banner"); }, 5s));

    // Showing another tab in the banner's place clears a notice still shown.
    tab->notice = TabNotice{.symbol = "hand.raised", .text = "Pop-up window blocked"};
    // The existence of the banner is enough here, since nothing on it is pressed.
    ASSERT_TRUE(runMainLoopUntil([&] { return find<NoticeBanner>("notice-banner") != nullptr; }, 5s));
    openPage(*controller, "/page");
    // The first tab is still held by `tab`, so its notice can be read after another tab has taken
    // its place. The clearing follows the banner's removal, so it is awaited.
    EXPECT_TRUE(runMainLoopUntil([&] { return !tab->notice(); }, 5s));
}
