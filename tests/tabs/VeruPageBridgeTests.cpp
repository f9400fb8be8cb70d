/*
 * Checks the bridge that carries hover messages from web pages to browser tabs, with a fake
 * platform, fake pages and a fake script controller. One test installs the page script. The other
 * gives two tabs a web view each, feeds JSON messages straight into receive() and reads the result
 * back from each tab's hovered(). The tabs are found through VeruPageBridge::shared(), so the
 * routing test uses that object and not one of its own.
 */
#include "support/tabs/FakeEngineEnvironment.hpp"
#include "support/tabs/FakeTabPlatform.hpp"
#include "support/tabs/TestProfiles.hpp"
#include "tabs/BrowserTab.hpp"
#include "tabs/VeruPageBridge.hpp"
#include "tabs/VeruPageScript.hpp"

#include <gtest/gtest.h>

using namespace quarn;
using namespace quarn::test;

namespace {

// Only the href differs between calls, so the host read back from hovered() tells which message
// was the last to be accepted.
Json hoverOf(const char* href) {
    return Json{{"t", "hover"}, {"href", href}, {"x", 0}, {"y", 0}, {"w", 10}, {"h", 10}, {"vw", 100}, {"vh", 100}};
}

}  // namespace

TEST(VeruPageBridge, InstallsIntoAControllerOnce) {
    VeruPageBridge bridge;
    auto controller = std::make_shared<FakeUserScriptController>();
    bridge.install(controller);
    bridge.install(controller);
    ASSERT_EQ(controller->scripts.size(), 1u);
    EXPECT_EQ(controller->scripts[0], veruPageBridgeScript());

    // A controller that already runs the script gets no second copy.
    auto prepared = std::make_shared<FakeUserScriptController>();
    prepared->scripts = {veruPageBridgeScript()};
    bridge.install(prepared);
    EXPECT_EQ(prepared->scripts.size(), 1u);
}

TEST(VeruPageBridge, RoutesEachPagesMessagesToItsOwnTab) {
    FakeTabPlatform platform;
    FakeEngineEnvironment environment;
    TestProfiles profiles(platform.clock);
    auto profile = profiles.persistent;

    auto first = BrowserTab::create(profile, environment, platform);
    auto second = BrowserTab::create(profile, environment, platform);
    auto firstPage = first->ensureWebView();
    auto secondPage = second->ensureWebView();
    auto& bridge = VeruPageBridge::shared();
    EXPECT_EQ(bridge.tab(*firstPage), first);
    EXPECT_EQ(bridge.tab(*secondPage), second);

    bridge.receive(*firstPage, true, hoverOf("https://one.example/"));
    bridge.receive(*secondPage, true, hoverOf("https://two.example/"));
    EXPECT_EQ(first->hovered()->url.host(), "one.example");
    EXPECT_EQ(second->hovered()->url.host(), "two.example");

    // Other frames, other bodies, and pages without a tab are ignored.
    bridge.receive(*firstPage, false, hoverOf("https://frame.example/"));
    // The right page and a true flag are not enough: a body that is an array and not an object is
    // dropped too.
    bridge.receive(*firstPage, true, Json::array({"hover"}));
    FakeWebPage stray;
    bridge.receive(stray, true, hoverOf("https://stray.example/"));
    EXPECT_EQ(first->hovered()->url.host(), "one.example");
    EXPECT_EQ(second->hovered()->url.host(), "two.example");

    // A torn-down page reaches its tab no more, and a tab that went away is forgotten.
    first->tearDownWebView();
    bridge.receive(*firstPage, true, hoverOf("https://after.example/"));
    EXPECT_FALSE(first->hovered());
    // The page has to outlive its tab here, because the bridge is still called with a reference to
    // it after the reset.
    auto keep = secondPage;
    second.reset();
    EXPECT_EQ(bridge.tab(*secondPage), nullptr);
    // Nothing is left to compare; the call just has to return without reaching for the destroyed
    // tab.
    bridge.receive(*secondPage, true, hoverOf("https://late.example/"));
}
