/*
 * Checks two banner models: one asks for site permissions and hands its answer to a callback, the
 * other times a tab's notice and clears it. The permission tests work on a prompt value alone,
 * with no fixture. The notice tests share one open tab and move env.clock() by hand, so seconds
 * pass without waiting. A test sets tab->notice, lets the model follow it, then reads the same
 * property back to see whether the model cleared it.
 */
#include "tabs/NoticeBannerModel.hpp"
#include "tabs/PermissionBannerModel.hpp"

#include "app/ProfileContext.hpp"
#include "support/windows/CommandWindowFixture.hpp"
#include "tabs/SitePermissionStore.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace quarn::test {
namespace {

using namespace std::chrono_literals;

// Leaves resolve unset: the text test never answers a prompt, and the answering test assigns its
// own callback.
PermissionPrompt prompt(std::string host, std::vector<SitePermission> permissions) {
    PermissionPrompt p;
    p.host = std::move(host);
    p.permissions = std::move(permissions);
    return p;
}

TEST(PermissionBannerTest, SymbolAndTitle) {
    struct Case {
        PermissionPrompt prompt;
        const char* symbol;
        const char* title;
    };
    // The camera decides the symbol when both devices are asked for, and an empty host turns into
    // "This page".
    const Case cases[] = {
        {prompt("meet.example", {SitePermission::camera, SitePermission::microphone}), "video.fill",
         "meet.example wants to use your camera and microphone"},
        {prompt("meet.example", {SitePermission::microphone}), "mic.fill",
         "meet.example wants to use your microphone"},
        {prompt("", {SitePermission::camera}), "video.fill", "This page wants to use your camera"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(PermissionBannerModel::symbol(c.prompt), c.symbol);
        EXPECT_EQ(PermissionBannerModel::title(c.prompt), c.title);
    }
}

TEST(PermissionBannerTest, AnswersOnceWithTheRememberBox) {
    struct Case {
        const char* name;
        bool remember;
        std::function<void(PermissionBannerModel&)> press;
        bool allow;
    };
    const Case cases[] = {
        {"Allow", true, [](PermissionBannerModel& b) { b.allow(); }, true},
        {"Deny", false, [](PermissionBannerModel& b) { b.deny(); }, false},
        {"Escape", true, [](PermissionBannerModel& b) { b.escape(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each call of resolve adds one (allow, remember) pair, so a second answer would show up
        // as an extra element.
        std::vector<std::pair<bool, bool>> answers;
        auto p = prompt("a.example", {SitePermission::camera});
        p.resolve = [&](bool allow, bool remember) { answers.emplace_back(allow, remember); };
        PermissionBannerModel banner(std::move(p));
        // Set before the press, because the answer carries the box along. Escape with the box
        // ticked must give {false, true}: a refusal that still passes on remember.
        banner.remember = c.remember;
        c.press(banner);
        banner.allow();  // a second press after the answer
        EXPECT_EQ(answers, (std::vector<std::pair<bool, bool>>{{c.allow, c.remember}}));
        EXPECT_TRUE(banner.isAnswered());
    }
}

class NoticeBannerTest : public CommandTest {
protected:
    std::shared_ptr<BrowserTab> tab = open("https://a.example/");

    // The id is not set here. The tests rely on two notices having different ids, since their
    // other fields are equal.
    TabNotice notice(TabNotice::Action action = TabNotice::None{}) {
        TabNotice n;
        n.symbol = "hand.raised";
        n.text = "Pop-up window blocked";
        n.action = std::move(action);
        return n;
    }
};

TEST_F(NoticeBannerTest, ExpiresAfterEightSeconds) {
    tab->notice = notice();
    NoticeBannerModel banner(tab, env.clock());
    // One millisecond short of the limit; the next step reaches exactly 8000 ms, where the notice
    // must already be gone.
    env.clock().advance(7999ms);
    EXPECT_TRUE(tab->notice().has_value());
    env.clock().advance(1ms);
    EXPECT_FALSE(tab->notice().has_value());
    EXPECT_FALSE(banner.isWaiting());
}

TEST_F(NoticeBannerTest, AReplacingNoticeGetsItsOwnEightSeconds) {
    tab->notice = notice();
    NoticeBannerModel banner(tab, env.clock());
    env.clock().advance(5s);
    auto second = notice();
    tab->notice = second;
    // Ten seconds after the first notice, but only five into the second. A timer left over from
    // the first would have cleared it at eight.
    env.clock().advance(5s);
    ASSERT_TRUE(tab->notice().has_value());
    EXPECT_EQ(tab->notice()->id, second.id);
    env.clock().advance(3s);
    EXPECT_FALSE(tab->notice().has_value());
}

TEST_F(NoticeBannerTest, SameNoticeSetAgainKeepsItsTime) {
    auto first = notice();
    tab->notice = first;
    NoticeBannerModel banner(tab, env.clock());
    env.clock().advance(5s);
    // Only the text changes and the id stays, so the running time counts on: 5 s + 3 s reaches the
    // limit.
    first.text = "Two pop-up windows blocked";
    tab->notice = first;
    env.clock().advance(3s);
    EXPECT_FALSE(tab->notice().has_value());
}

TEST_F(NoticeBannerTest, LeavingTheScreenClearsTheNoticeAtOnce) {
    tab->notice = notice();
    {
        // The inner scope destroys the model after two seconds, so the clearing comes from its
        // destructor and not from the timer.
        NoticeBannerModel banner(tab, env.clock());
        env.clock().advance(2s);
    }
    EXPECT_FALSE(tab->notice().has_value());
}

TEST_F(NoticeBannerTest, LeavingHandsOverTheNoticeAndFollowsNoLaterOne) {
    auto first = notice();
    tab->notice = first;
    NoticeBannerModel banner(tab, env.clock());
    EXPECT_EQ(banner.leave(), first.id);
    EXPECT_TRUE(tab->notice().has_value()) << "its owner clears it";

    // A later notice is neither timed nor cleared by the model that left.
    auto second = notice();
    tab->notice = second;
    env.clock().advance(9s);
    EXPECT_EQ(tab->notice(), second);
    // The ids are compared first: first.id no longer matches the current notice, so nothing is
    // cleared.
    NoticeBannerModel::clearIfStill(*tab, first.id);
    EXPECT_EQ(tab->notice(), second);
    NoticeBannerModel::clearIfStill(*tab, second.id);
    EXPECT_FALSE(tab->notice().has_value());
}

TEST_F(NoticeBannerTest, AlwaysAllowStoresThePopupDecision) {
    tab->notice = notice(TabNotice::AllowPopups{"pop.example"});
    NoticeBannerModel banner(tab, env.clock());
    EXPECT_TRUE(banner.showsAlwaysAllow());
    banner.alwaysAllow();
    EXPECT_EQ(tab->profile->permissions->decision(SitePermission::popups, "pop.example"), PermissionDecision::allow);
    EXPECT_FALSE(tab->notice().has_value());
}

TEST_F(NoticeBannerTest, PlainNoticeOffersOnlyDismiss) {
    tab->notice = notice();
    NoticeBannerModel banner(tab, env.clock());
    EXPECT_FALSE(banner.showsAlwaysAllow());
    // Without an AllowPopups action this does nothing, and the notice even stays on the tab.
    banner.alwaysAllow();
    EXPECT_TRUE(tab->notice().has_value());
    banner.dismiss();
    EXPECT_FALSE(tab->notice().has_value());
    EXPECT_FALSE(banner.isWaiting());
}

}  // namespace
}  // namespace quarn::test
