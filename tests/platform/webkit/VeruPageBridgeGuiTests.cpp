#include "platform/webkit/WebKitWebPage.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/PageMessageCounter.hpp"
#include "support/gui/TabGuiFixture.hpp"
#include "support/gui/WebViewTesting.hpp"
#include "tabs/VeruPageScript.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace quarn;
using namespace quarn::test;
using namespace std::chrono_literals;

namespace {

// A link with an inner element, and a page tall enough to scroll.
constexpr const char* kFixture = R"(<!doctype html><title>Bridge</title>
<style>body { margin: 0; } #long { height: 5000px; } a { display: inline-block; margin: 40px 0 0 80px; }</style>
<a id="link" href="/target" aria-label="Label"><span id="inner">Inner</span> text</a>
<a id="bare" href="/bare" aria-label="Only a label"><img width="20" height="20"></a>
<p id="plain">plain text</p>
<div id="long"></div>)";

constexpr const char* kShortFixture = R"(<!doctype html><title>Short</title><p>short</p>)";

class VeruPageBridgeGui : public TabGuiFixture {
public:
    VeruPageBridgeGui() {
        serve("/fixture", kFixture);
        serve("/short", kShortFixture);
    }
    // Dispatches a DOM event from the page's own world, as user input would arrive.
    static void dispatch(BrowserTab& tab, const std::string& target, const std::string& event,
                         const std::string& init = "{bubbles: true}") {
        evaluateInPage(tab, "document.querySelector('" + target + "').dispatchEvent(new " + event + "); 'ok'");
    }
};

}  // namespace

TEST_F(VeruPageBridgeGui, ReportsHoverAltPressAndLeaving) {
    auto tab = makeTab();
    ASSERT_TRUE(loadAndWait(*tab, server.url("/fixture")));
    PageMessageCounter counter(viewOf(*tab));

    dispatch(*tab, "#link", "MouseEvent('mouseover', {bubbles: true})");
    ASSERT_TRUE(runMainLoopUntil([&] { return tab->hovered().has_value(); }));
    const HoveredLink link = *tab->hovered();
    EXPECT_EQ(link.url.absoluteString(), server.url("/target"));
    EXPECT_EQ(link.text, "Inner text");
    EXPECT_FALSE(link.optionHeld);
    const double width = gtk_widget_get_width(pageOf(*tab).widget());
    EXPECT_NEAR(link.unitRect.x, 80 / width, 1e-6);
    EXPECT_GT(link.unitRect.width, 0);
    EXPECT_LE(link.unitRect.width, 1);

    // Moving onto the inner element of the same link reports nothing new. A report is
    // sent while the event is dispatched, so it arrives before the dispatching script's
    // result does.
    const int reported = counter.counts["hover"];
    dispatch(*tab, "#inner", "MouseEvent('mouseover', {bubbles: true})");
    ASSERT_TRUE(runPendingWork());
    EXPECT_EQ(counter.counts["hover"], reported);

    // Alt pressed over the link: a new report with the flag.
    dispatch(*tab, "#link", "KeyboardEvent('keydown', {bubbles: true, altKey: true, key: 'Alt'})");
    ASSERT_TRUE(runMainLoopUntil([&] { return tab->hovered() && tab->hovered()->optionHeld; }));

    // Leaving the inner element for the rest of the link: none, then the link again.
    dispatch(*tab, "#inner", "MouseEvent('mouseleave')");
    dispatch(*tab, "#link", "MouseEvent('mouseover', {bubbles: true})");
    ASSERT_TRUE(runMainLoopUntil([&] { return counter.counts["hover"] == reported + 3; }));
    ASSERT_TRUE(runPendingWork());
    ASSERT_TRUE(tab->hovered());
    EXPECT_EQ(tab->hovered()->url, link.url);

    // Leaving the link clears it.
    dispatch(*tab, "#link", "MouseEvent('mouseleave')");
    ASSERT_TRUE(runMainLoopUntil([&] { return !tab->hovered().has_value(); }));

    // A link without text reports its label.
    dispatch(*tab, "#bare", "MouseEvent('mouseover', {bubbles: true})");
    ASSERT_TRUE(runMainLoopUntil([&] { return tab->hovered().has_value(); }));
    EXPECT_EQ(tab->hovered()->text, "Only a label");

    // A press on a link remembers where, in units of the viewport.
    dispatch(*tab, "#inner", "MouseEvent('mousedown', {bubbles: true, clientX: 100, clientY: 50})");
    ASSERT_TRUE(runMainLoopUntil([&] { return tab->lastPress.has_value(); }));
    EXPECT_EQ(tab->lastPress->url.absoluteString(), server.url("/target"));
    EXPECT_NEAR(tab->lastPress->point.x, 100 / width, 1e-6);
    EXPECT_TRUE(tab->recentPressPoint(Url::parse(server.url("/elsewhere"))));
    // A press outside any link is no press.
    tab->lastPress.reset();
    dispatch(*tab, "#plain", "MouseEvent('mousedown', {bubbles: true})");
    ASSERT_TRUE(runPendingWork());
    EXPECT_FALSE(tab->lastPress);
}

TEST_F(VeruPageBridgeGui, ReportsReadingProgressAfterTheFirstDelayAndWhileScrolling) {
    auto tab = makeTab();
    tab->load(*Url::parse(server.url("/fixture")), true);
    show(*tab);
    PageMessageCounter counter(viewOf(*tab));
    ASSERT_TRUE(waitForPage(*tab, server.url("/fixture")));

    // The first report comes by itself, 300 ms after the script started.
    ASSERT_TRUE(runMainLoopUntil([&] { return tab->isLongPage(); }));
    EXPECT_EQ(counter.counts["scroll"], 1);
    EXPECT_EQ(tab->readingProgress(), 0);

    evaluateInPage(*tab, "window.scrollTo(0, (document.scrollingElement.scrollHeight - innerHeight) / 2); 'ok'");
    ASSERT_TRUE(runMainLoopUntil([&] { return std::abs(tab->readingProgress() - 0.5) < 0.01; }));
    const int scrolls = counter.counts["scroll"];

    // A step under the page's threshold sends nothing.
    evaluateInPage(*tab, "window.scrollBy(0, 2); 'ok'");
    ASSERT_TRUE(waitForRenderingUpdates(viewOf(*tab)));  // the scroll event, then the measuring frame
    ASSERT_TRUE(runPendingWork());
    EXPECT_EQ(counter.counts["scroll"], scrolls);

    // The very bottom is always reported as 1.
    evaluateInPage(*tab, "window.scrollTo(0, document.scrollingElement.scrollHeight); 'ok'");
    ASSERT_TRUE(runMainLoopUntil([&] { return tab->readingProgress() == 1.0; }));
    EXPECT_TRUE(tab->isLongPage());

    // A page no taller than the window: progress 0, not long.
    ASSERT_TRUE(loadAndWait(*tab, server.url("/short")));
    ASSERT_TRUE(runMainLoopUntil([&] { return counter.counts["scroll"] > scrolls + 1 && !tab->isLongPage(); }));
    EXPECT_EQ(tab->readingProgress(), 0);
}

TEST_F(VeruPageBridgeGui, ASecondInjectionDoesNothing) {
    auto tab = makeTab();
    ASSERT_TRUE(loadAndWait(*tab, server.url("/fixture")));
    PageMessageCounter counter(viewOf(*tab));
    EXPECT_EQ(evaluateInTab(*tab, veruPageScript() + "; 'again'"), "again");

    dispatch(*tab, "#link", "MouseEvent('mouseover', {bubbles: true})");
    ASSERT_TRUE(runMainLoopUntil([&] { return counter.counts["hover"] >= 1; }));
    ASSERT_TRUE(runPendingWork());
    EXPECT_EQ(counter.counts["hover"], 1);
}

TEST_F(VeruPageBridgeGui, TwoTabsMessagesNeverCross) {
    auto first = makeTab();
    auto second = makeTab();
    ASSERT_TRUE(loadAndWait(*first, server.url("/fixture")));
    ASSERT_TRUE(loadAndWait(*second, server.url("/fixture")));  // now the one shown

    dispatch(*first, "#link", "MouseEvent('mouseover', {bubbles: true})");
    ASSERT_TRUE(runMainLoopUntil([&] { return first->hovered().has_value(); }));
    dispatch(*second, "#bare", "MouseEvent('mouseover', {bubbles: true})");
    ASSERT_TRUE(runMainLoopUntil([&] { return second->hovered().has_value(); }));
    ASSERT_TRUE(runPendingWork());
    EXPECT_EQ(first->hovered()->url.absoluteString(), server.url("/target"));
    EXPECT_EQ(second->hovered()->url.absoluteString(), server.url("/bare"));

    dispatch(*second, "#bare", "MouseEvent('mouseleave')");
    ASSERT_TRUE(runMainLoopUntil([&] { return !second->hovered().has_value(); }));
    ASSERT_TRUE(runPendingWork());
    EXPECT_TRUE(first->hovered().has_value());
}

TEST_F(VeruPageBridgeGui, PageScriptsCannotReachTheBridge) {
    auto tab = makeTab();
    ASSERT_TRUE(loadAndWait(*tab, server.url("/fixture")));
    EXPECT_EQ(evaluateInPage(*tab, "typeof window.__qrnVeruPost"), "undefined");
    EXPECT_EQ(evaluateInTab(*tab, "typeof window.__qrnVeruPost"), "function");
}
