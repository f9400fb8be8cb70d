#include "base/IcuUse.hpp"
#include "support/gui/FreshProcess.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/LiveWindowFixture.hpp"
#include "tabs/BrowserTab.hpp"
#include "views/app/BrowserWindow.hpp"
#include "views/app/BrowserWindowController.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace quarn {
namespace {

using namespace std::chrono_literals;

class StartUpLocaleDataGui : public test::LiveWindowFixture {};

// A window showing a long page from a loopback address (its security state
// reads the host's characters; a long page has a reading progress for focus
// mode) sets up no locale formatter or break iterator: their data stays
// unloaded until something shown needs a localized number or date.
TEST_F(StartUpLocaleDataGui, AWindowWithALoadedPageSetsUpNoLocaleServices) {
    if (icuUse::servicesMade() > 0) {
        ASSERT_FALSE(test::inFreshProcess()) << "made before the test began";
        test::runCurrentTestInFreshProcess();
        return;
    }
    serve("/long", "<html><head><title>A long read</title></head><body style='margin:0'>"
                   "<div style='height:9000px'><h1>A long read</h1></div></body></html>");
    auto window = openWindow();
    ASSERT_TRUE(window);
    ASSERT_TRUE(test::waitForFrame(window->window()));
    auto tab = openPage(*window, "/long");
    ASSERT_TRUE(tab);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return tab->isLongPage(); }, 10s));
    ASSERT_TRUE(test::waitForFrame(window->window()));
    EXPECT_EQ(icuUse::servicesMade(), 0u);
}

}  // namespace
}  // namespace quarn
