/*
 * Checks the header of a split pane: the content SplitHeaderContent::make reads from a tab, and
 * the back, forward, swap and close actions. The fixture opens two tabs and splits the window, so
 * each fixture test starts with one selected tab and one partner. Navigation acts on the tab it is
 * given, while swap and close act on the window state.
 */
#include "windows/presenters/SplitHeaderContent.hpp"

#include "support/tabs/FakeWebPage.hpp"
#include "support/windows/CommandWindowFixture.hpp"
#include "tabs/ReaderArticle.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using namespace quarn;
using namespace quarn::test;

namespace {

class SplitHeaderTest : public CommandTest {
protected:
    // Declared before partner, which is opened in the background, so this tab holds the selection
    // when the split begins.
    std::shared_ptr<BrowserTab> selected = open("https://one.example/");
    std::shared_ptr<BrowserTab> partner = open("https://two.example/", false);

    SplitHeaderTest() { state->openSplit(partner); }

    // Looks for an exact call name in the log of the tab's fake page.
    static bool called(const std::shared_ptr<BrowserTab>& tab, const std::string& call) {
        return std::ranges::count(page(tab).calls, call) > 0;
    }
};

}  // namespace

TEST(SplitHeaderSymbolTest, EverySecurityStateHasItsSymbol) {
    EXPECT_EQ(SplitHeaderContent::symbolFor(SecurityState::none), "magnifyingglass");
    EXPECT_EQ(SplitHeaderContent::symbolFor(SecurityState::secure), "lock.fill");
    EXPECT_EQ(SplitHeaderContent::symbolFor(SecurityState::mixed), "lock.trianglebadge.exclamationmark");
    EXPECT_EQ(SplitHeaderContent::symbolFor(SecurityState::insecure), "exclamationmark.triangle.fill");
    EXPECT_EQ(SplitHeaderContent::symbolFor(SecurityState::local), "desktopcomputer");
}

TEST_F(SplitHeaderTest, ShowsThePanesOwnTab) {
    // The two tabs get opposite canGoBack values, so content read from the selected tab by mistake
    // would fail.
    selected->canGoBack = true;
    partner->canGoBack = false;
    partner->canGoForward = true;
    partner->security = SecurityState::none;
    auto content = SplitHeaderContent::make(*partner);
    EXPECT_FALSE(content.canGoBack);
    EXPECT_TRUE(content.canGoForward);
    EXPECT_EQ(content.securitySymbol, "magnifyingglass");
    EXPECT_EQ(content.placeText, "two.example");

    // A file address has no host to show, so the place text falls back to the display title.
    partner->url = url("file:///home/user/notes.html");
    partner->title = "My notes";
    content = SplitHeaderContent::make(*partner);
    EXPECT_EQ(content.placeText, partner->displayTitle());
    EXPECT_NE(content.placeText, "");
}

TEST_F(SplitHeaderTest, BackAndForwardLeaveReaderAndErrorThenMoveThePane) {
    partner->ensureWebView();
    partner->readerArticle = std::make_shared<ReaderArticle>();
    partner->error = PageError{};
    SplitHeaderContent::goBack(*partner);
    EXPECT_EQ(partner->readerArticle(), nullptr);
    EXPECT_FALSE(partner->error().has_value());
    EXPECT_TRUE(called(partner, "back"));
    EXPECT_FALSE(called(selected, "back"));

    // Set again because goBack has just cleared it; goForward has to clear it by itself.
    partner->error = PageError{};
    SplitHeaderContent::goForward(*partner);
    EXPECT_FALSE(partner->error().has_value());
    EXPECT_TRUE(called(partner, "forward"));
}

TEST_F(SplitHeaderTest, SwapExchangesThePanesAndCloseEndsTheSplit) {
    SplitHeaderContent::swap(*state);
    EXPECT_EQ(state->selectedTab(), partner);
    EXPECT_EQ(state->splitTab(), selected);

    // After the swap the partner is the selected tab, so closing the split keeps it and not the
    // tab that was selected at first.
    SplitHeaderContent::close(*state);
    EXPECT_FALSE(state->splitTabID().has_value());
    EXPECT_EQ(state->selectedTab(), partner);

    // Without a partner a swap changes nothing.
    SplitHeaderContent::swap(*state);
    EXPECT_EQ(state->selectedTab(), partner);
    EXPECT_FALSE(state->splitTabID().has_value());
}
