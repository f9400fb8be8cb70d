/*
 * Follows a window's link peek from the hovered link to the action chosen on it. openPeek creates
 * a model and starts a load on a fake source, which records the call and answers only when the
 * test tells it to. In that gap a test can replace or close the peek and then deliver a late
 * answer. Other tests pick entries of orbitLinkActions by id, run them, and check the tabs, the
 * canvas, the copied text and the toast.
 */
#include "windows/BrowserWindowState.hpp"

#include "canvas/CanvasController.hpp"
#include "design/AnimationTransaction.hpp"
#include "peek/PeekModel.hpp"
#include "support/peek/FakeLinkPreviewSource.hpp"
#include "support/windows/CommandWindowFixture.hpp"
#include "tabs/BrowserTab.hpp"

#include <gtest/gtest.h>

using namespace quarn;
using namespace quarn::test;

namespace {

// The rectangle and the flag are fixed, so two hovers made here differ only by address and text
// and can be compared as a whole.
HoveredLink hoverOn(const std::string& address, std::string text = "Link") {
    return HoveredLink{url(address), std::move(text), Rect{0.1, 0.1, 0.2, 0.05}, true};
}

// Summary, excerpt and the rest stay empty. A test fills in just the field it is about, as the
// canvas test does with the excerpt.
LinkPreview preview(const std::string& address, std::string title) {
    return LinkPreview{url(address), url(address), std::move(title), "", "", std::nullopt, "",
                       LinkPreview::Content::page};
}

struct PeekTest : CommandTest {
    FakeLinkPreviewSource previews;
    // The environment gets a plain pointer and the fixture keeps the source. It is set in the
    // constructor, before a test body can open a peek.
    PeekTest() { env.previewSource = &previews; }

    // The ids keep the order of the list, so comparing them checks the order of the entries too.
    std::vector<std::string> actionIDs() {
        std::vector<std::string> ids;
        for (const auto& action : state->orbitLinkActions()) ids.push_back(action.id);
        return ids;
    }
    // Returns a copy, so a test can hold an action and run it after the window has changed. An
    // unknown id records a failure and gives back an empty item.
    VeruMenuItem action(const std::string& id) {
        for (auto& action : state->orbitLinkActions())
            if (action.id == id) return action;
        ADD_FAILURE() << "no action " << id;
        return {};
    }
};

}  // namespace

TEST_F(PeekTest, TheSameAddressKeepsItsPeekAndAnotherReplacesIt) {
    open("https://page.example/");
    state->openPeek(hoverOn("https://a.example/"));
    // Holding the model keeps it alive after it has been replaced, so its task and phase can still
    // be looked at.
    auto first = state->peek();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->linkText, "Link");
    EXPECT_EQ(state->peekLink(), hoverOn("https://a.example/"));

    // The same address again, even hovered with other text: nothing new.
    state->openPeek(hoverOn("https://a.example/", "Other"));
    // Compares pointers: the address alone decides, so the new text neither makes a model nor
    // starts a second load.
    EXPECT_EQ(state->peek(), first);
    EXPECT_EQ(previews.calls.size(), 1u);

    state->openPeek(hoverOn("https://b.example/"));
    ASSERT_TRUE(state->peek());
    EXPECT_NE(state->peek(), first);
    EXPECT_TRUE(first->task().isCancelled()) << "a second link cancels the first load";
    EXPECT_EQ(previews.calls.size(), 2u);
    EXPECT_EQ(state->peekLink()->url, url("https://b.example/"));

    // The first load's late answer changes nothing.
    previews.answer(0, preview("https://a.example/", "A"));
    EXPECT_EQ(first->state().phase, PeekModel::Phase::loading);
}

TEST_F(PeekTest, OpeningAndClosingAreAnimated) {
    open("https://page.example/");
    std::vector<std::optional<MotionToken>> tokens;
    // The observer runs while the value is being changed, so the current transaction is the one
    // the change was made in. A change outside a transaction would be recorded as nullopt and fail
    // the comparison.
    state->peek.observe([&](const auto&) {
        auto* transaction = AnimationTransaction::current();
        tokens.push_back(transaction ? transaction->token : std::nullopt);
    });
    state->openPeek(hoverOn("https://a.example/"));
    state->closePeek();
    EXPECT_EQ(tokens, (std::vector<std::optional<MotionToken>>{MotionToken::spring, MotionToken::quick}));
    EXPECT_FALSE(state->peekLink());
}

TEST_F(PeekTest, ClosingCancelsTheLoad) {
    open("https://page.example/");
    state->openPeek(hoverOn("https://a.example/"));
    auto model = state->peek();
    state->closePeek();
    EXPECT_FALSE(state->peek());
    EXPECT_TRUE(model->task().isCancelled());
    // A failure this time, where the replaced peek above got a success: a cancelled model must not
    // move to a failed phase either.
    previews.answer(0, std::unexpected(LinkPreviewError::failed));
    EXPECT_EQ(model->state().phase, PeekModel::Phase::loading);
}

// Only a page that is itself local may preview local addresses.
TEST_F(PeekTest, LocalPreviewsFollowTheSelectedPage) {
    struct Case {
        std::optional<std::string> page;  // none: no tab at all
        bool allowLocal;
    };
    // Loopback, localhost, a .local name, a private network address and a file count as local.
    // Blank, data and blob pages do not, nor does a window without a tab.
    const std::vector<Case> cases = {
        {std::nullopt, false},
        {"https://public.example/", false},
        {"http://127.0.0.1:8080/", true},
        {"http://localhost/", true},
        {"https://printer.local/", true},
        {"http://192.168.1.4/", true},
        {"file:///tmp/page.html", true},
        {"about:blank", false},
        {"data:text/html,hi", false},
        {"blob:https://public.example/1234", false},
        {"zododezozod://results?q=x", false},
    };
    for (const auto& c : cases) {
        // A new window for each case. In a single window the repeated address would keep its first
        // peek, and no further call would be made.
        auto window = makeWindow(context);
        if (c.page) open(*c.page, true, window);
        // The link is the same local address each time, so only the page can change the answer.
        window->openPeek(hoverOn("http://127.0.0.1:9/"));
        ASSERT_FALSE(previews.calls.empty());
        EXPECT_EQ(previews.calls.back().allowLocal, c.allowLocal) << c.page.value_or("(no tab)");
        EXPECT_FALSE(previews.calls.back().skipCache);
    }
}

TEST_F(PeekTest, APrivateWindowSkipsTheCache) {
    auto window = makeWindow(ProfileContext::openPrivate(*context, dataStores));
    open("https://page.example/", true, window);
    window->openPeek(hoverOn("https://a.example/"));
    ASSERT_EQ(previews.calls.size(), 1u);
    EXPECT_TRUE(previews.calls[0].skipCache);
}

TEST_F(PeekTest, ActionListsFollowTheWindow) {
    EXPECT_TRUE(state->orbitLinkActions().empty()) << "no peek, no actions";

    auto tab = open("https://page.example/");
    state->openPeek(hoverOn("https://a.example/"));
    const std::vector<std::string> plain = {"open", "newtab", "compare", "canvas", "copy"};
    EXPECT_EQ(actionIDs(), plain);
    for (const auto& action : state->orbitLinkActions()) {
        EXPECT_TRUE(action.isEnabled);
        EXPECT_FALSE(action.isDestructive);
    }

    // Puts the tab into a group, which adds one entry just before "copy", titled with the group's
    // name.
    state->createGroup("Research", tab);
    EXPECT_EQ(actionIDs(), (std::vector<std::string>{"open", "newtab", "compare", "canvas", "group", "copy"}));
    EXPECT_EQ(action("group").title, "Research");
    EXPECT_EQ(action("group").symbol, "square.stack.3d.up");

    auto privateWindow = makeWindow(ProfileContext::openPrivate(*context, dataStores));
    open("https://page.example/", true, privateWindow);
    privateWindow->openPeek(hoverOn("https://a.example/"));
    std::vector<std::string> ids;
    for (const auto& action : privateWindow->orbitLinkActions()) ids.push_back(action.id);
    // The tab in the private window has no group, so its list equals the plain one: being private
    // removes no entry.
    EXPECT_EQ(ids, plain);
}

TEST_F(PeekTest, EachActionDoesItsWorkAndClosesThePeek) {
    const Url target = url("https://a.example/story");
    struct Case {
        std::string id;
        std::function<void(const std::shared_ptr<BrowserTab>& page)> check;
    };
    const std::vector<Case> cases = {
        {"open",
         [&](const auto& page) {
             // Still one tab, because "open" loads the link in the page's own tab.
             EXPECT_EQ(state->tabs().size(), 1u);
             EXPECT_EQ(page->url(), target);
             EXPECT_NE(page->userInitiatedURL, target) << "not a load the user asked for";
         }},
        {"newtab",
         [&](const auto& page) {
             ASSERT_EQ(state->tabs().size(), 2u);
             EXPECT_EQ(state->tabs()[1]->url(), target);
             EXPECT_EQ(state->tabs()[1]->openerID(), page->id);
             // The new tab stays behind the page, which is recorded as its opener.
             EXPECT_EQ(state->selectedTabID(), page->id);
             EXPECT_EQ(toast(), "Opened in a background tab");
         }},
        {"compare",
         [&](const auto& page) {
             ASSERT_EQ(state->tabs().size(), 2u);
             EXPECT_EQ(state->tabs()[1]->url(), target);
             EXPECT_EQ(state->selectedTabID(), page->id);
             // The page stays selected and the new tab becomes the other half of the split.
             EXPECT_EQ(state->splitTabID(), state->tabs()[1]->id);
         }},
        {"copy",
         [&](const auto&) {
             EXPECT_EQ(handle->copied, std::vector<std::string>{"https://a.example/story"});
             EXPECT_EQ(toast(), "Link copied");
         }},
    };
    for (const auto& c : cases) {
        for (auto tab : state->tabs()) state->closeTab(tab);
        // The cases share one window, so the toast and the copied texts are cleared, or a result
        // from an earlier case could pass for this one.
        state->toast = std::nullopt;
        handle->copied.clear();
        auto page = open("https://page.example/");
        ASSERT_EQ(state->tabs().size(), 1u) << c.id;
        state->openPeek(hoverOn(target.absoluteString()));
        // Looked up while the peek is open, as the list is empty without one.
        action(c.id).action();
        EXPECT_FALSE(state->peek()) << c.id;
        EXPECT_FALSE(state->peekLink()) << c.id;
        SCOPED_TRACE(c.id);
        c.check(page);
    }
}

TEST_F(PeekTest, ToCanvasAddsALinkCardWithThePreviewsText) {
    open("https://page.example/");
    // Loaded: the preview's title, and its excerpt where it has no summary.
    state->openPeek(hoverOn("https://a.example/story", "Link text"));
    auto loaded = preview("https://a.example/story", "Story");
    loaded.excerpt = "First paragraph";
    previews.answer(0, loaded);
    action("canvas").action();
    EXPECT_FALSE(state->peek());
    auto controller = state->existingCanvasController();
    // Nothing earlier in this test asks for a canvas, so the action itself has to have provided
    // the controller.
    ASSERT_TRUE(controller);
    ASSERT_EQ(controller->board().cards.size(), 1u);
    const CanvasCard card = controller->board().cards[0];
    EXPECT_EQ(card.kind, CanvasCard::Kind::link);
    EXPECT_EQ(card.title, "Story");
    EXPECT_EQ(card.text, "First paragraph");
    EXPECT_EQ(card.url, "https://a.example/story");
    EXPECT_EQ(controller->selection(), std::set<Uuid>{card.id});
    EXPECT_FALSE(controller->isSavePending()) << "written at once";
    EXPECT_EQ(toast(), "Added to canvas “My canvas”");

    // Still loading: the link's text, no description.
    state->openPeek(hoverOn("https://b.example/", "Other link"));
    action("canvas").action();
    // The second card joins the first on the same board. Its load was never answered, so the title
    // comes from the link's text.
    ASSERT_EQ(controller->board().cards.size(), 2u);
    EXPECT_EQ(controller->board().cards[1].title, "Other link");
    EXPECT_EQ(controller->board().cards[1].text, "");
}

TEST_F(PeekTest, TheGroupActionOpensInTheGroupInTheBackground) {
    auto page = open("https://page.example/");
    // The page has to be in a group first, or there would be no "group" entry to run.
    auto group = state->createGroup("Research", page);
    state->openPeek(hoverOn("https://a.example/"));
    action("group").action();
    ASSERT_EQ(state->tabs().size(), 2u);
    EXPECT_EQ(state->tabs()[1]->groupID(), group.id);
    EXPECT_EQ(state->selectedTabID(), page->id);
    EXPECT_FALSE(state->peek());
}

TEST_F(PeekTest, OpenWithoutASelectedTabOnlyCloses) {
    // A window whose peek outlived its tabs' selection.
    auto tab = open("https://page.example/");
    state->openPeek(hoverOn("https://a.example/"));
    auto openAction = action("open");
    // The selection is cleared directly, because closing the tab would dismiss the peek as well.
    // The action was fetched beforehand and runs without a tab to load into.
    state->selectedTabID = std::nullopt;
    openAction.action();
    EXPECT_FALSE(state->peek());
    // No new tab is opened as a substitute, and the old one keeps its address.
    EXPECT_EQ(state->tabs().size(), 1u);
    EXPECT_EQ(tab->url(), url("https://page.example/"));
}

TEST_F(PeekTest, ActionsOfAClosedWindowDoNothing) {
    // The window shares the fixture's handle, so a copy that still went through would show up in
    // its list.
    auto window = makeWindow(context, handle);
    open("https://page.example/", true, window);
    window->openPeek(hoverOn("https://a.example/"));
    // "copy" is the last entry of the list. It is taken as a copy, so it outlives the window.
    auto copy = window->orbitLinkActions().back();
    window->tearDownTabs();
    // The newest window is the last in the list. Removing it there and resetting the local pointer
    // releases both of the test's references.
    env.windows.pop_back();
    window.reset();
    copy.action();
    EXPECT_TRUE(handle->copied.empty());
}

TEST_F(PeekTest, ClosingATabDismissesThePeek) {
    auto tab = open("https://page.example/");
    tab->hovered = hoverOn("https://a.example/");
    // The command peeks the selected tab's hovered link.
    ASSERT_TRUE(state->canPerformCommand(CommandID::peekLink));
    state->performCommand(CommandID::peekLink);
    ASSERT_TRUE(state->peek());
    EXPECT_EQ(state->peek()->url, url("https://a.example/"));

    // Opened in the background, so the tab closed next is neither the selected one nor the one
    // with the hovered link.
    open("https://other.example/", false);
    state->closeTab(state->tabs()[1]);
    EXPECT_FALSE(state->peek()) << "closing any tab dismisses the peek";
}

TEST(PeekLinkTitle, FallsBackFromPreviewToTextToHostToAddress) {
    auto model = [](const char* text) { return PeekModel::create(url("https://a.example/x"), text); };
    FakeLinkPreviewSource source;
    auto loaded = model("Text");
    loaded->load(source, false, false);
    // Both models load from one source, so answer 0 belongs to the first and answer 1 to the
    // second.
    source.answer(0, preview("https://a.example/x", "Preview title"));
    auto untitled = model("Text");
    untitled->load(source, false, false);
    source.answer(1, preview("https://a.example/x", ""));

    EXPECT_EQ(BrowserWindowState::linkTitle(loaded.get(), url("https://a.example/x")), "Preview title");
    EXPECT_EQ(BrowserWindowState::linkTitle(untitled.get(), url("https://a.example/x")), "Text");
    // Without a preview title or link text the host is used. The temporary model lives until the
    // call has returned, so the plain pointer stays valid.
    EXPECT_EQ(BrowserWindowState::linkTitle(model("").get(), url("https://a.example/x")), "a.example");
    EXPECT_EQ(BrowserWindowState::linkTitle(nullptr, url("https://a.example/x")), "a.example");
    // A file address has no host, so the whole address is the last resort.
    EXPECT_EQ(BrowserWindowState::linkTitle(nullptr, url("file:///tmp/x.html")), "file:///tmp/x.html");
}
