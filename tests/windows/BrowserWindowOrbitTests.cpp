/*
 * Covers the ring of commands a window shows around the pointer: the context it is given, how it
 * opens and closes, and how a chosen command is carried out. The ring is a flag on the window
 * state, and showing it has to agree with the palette, the peek and the overlay, which are fields
 * of the same state. The order of effects matters as much as the result, so the test class listens
 * to the signals and writes one list that whole sequences are compared with.
 */
#include "design/AnimationTransaction.hpp"
#include "peek/PeekModel.hpp"
#include "support/windows/CommandWindowFixture.hpp"
#include "tabs/ReaderArticle.hpp"

#include <gtest/gtest.h>

using namespace quarn;
using namespace quarn::test;

namespace {

// The steps of a window as they happen: each change of the ring's flag with
// its motion token, each request for the page's keyboard focus, each change
// of the overlay.
class OrbitTest : public CommandTest {
public:
    std::vector<std::string> steps;
    std::vector<sigc::connection> connections;

    // Recording starts with this call, so a test can do its preparation first and keep those steps
    // out of the list.
    void record() {
        // The token is read inside the signal handler, while the transaction around the change is
        // still current. Both a change without a transaction and a transaction without a token
        // read as "none".
        auto token = [] {
            const auto* transaction = AnimationTransaction::current();
            return transaction && transaction->token ? std::string(rawValue(*transaction->token)) : "none";
        };
        connections.push_back(state->orbitVisible.signalChanged().connect([this, token](bool shown) {
            steps.push_back(std::string(shown ? "show " : "hide ") + token());
        }));
        connections.push_back(state->pageFocusRequest.signalChanged().connect(
            [this](int) { steps.push_back("page focus"); }));
        connections.push_back(state->veruOverlay.signalChanged().connect(
            [this](VeruOverlay overlay) { steps.push_back("overlay " + std::string(rawValue(overlay))); }));
    }
    ~OrbitTest() override {
        // The handlers write to the steps of this object, while the window belongs to the base
        // fixture and is destroyed later. Disconnecting first keeps a late signal from reaching a
        // vector that no longer exists.
        for (auto& connection : connections) connection.disconnect();
    }
};

}  // namespace

TEST_F(OrbitTest, ContextDescribesTheSelectedTabAndWindow) {
    EXPECT_EQ(state->orbitContext(), OrbitContext{}) << "no tab: no page";

    open("https://a.example/");
    auto results = open("zododezozod://results?q=black%20holes");
    OrbitContext context = state->orbitContext();
    EXPECT_TRUE(context.hasPage);
    EXPECT_TRUE(context.isSearchResults);
    EXPECT_EQ(context.tabCount, 2);
    EXPECT_FALSE(context.isCompact);
    EXPECT_FALSE(context.hasReader);
    EXPECT_FALSE(context.isPrivate);
    EXPECT_FALSE(context.isSignedIn);
    EXPECT_FALSE(context.hasOtherDevices);

    // The upper-case scheme and host still have to count as a web page.
    auto page = open("HTTPS://B.example/");
    page->readerArticle = std::make_shared<const ReaderArticle>();
    env.currentSettings.aiEnabled = true;
    context = state->orbitContext();
    EXPECT_TRUE(context.hasPage);
    EXPECT_FALSE(context.isSearchResults);
    EXPECT_TRUE(context.hasReader);
    EXPECT_TRUE(context.aiEnabled);
    EXPECT_EQ(context.tabCount, 3);

    auto blank = state->openTab(std::nullopt, true, nullptr, nullptr);
    context = state->orbitContext();
    // A blank tab is selected, so the page flags fall back although three tabs with addresses are
    // still open.
    EXPECT_FALSE(context.hasPage);
    EXPECT_FALSE(context.isSearchResults);

    // The local variable named context hides the fixture's profile, so the profile is reached
    // through this.
    auto privateWindow = makeWindow(ProfileContext::openPrivate(*this->context, dataStores));
    EXPECT_TRUE(privateWindow->orbitContext().isPrivate);
}

TEST_F(OrbitTest, ToggleShowsAroundThePointerAndHidesAgain) {
    open("https://a.example/");
    record();
    // Set after recording starts, yet it leaves no entry: the list follows the ring, the page
    // focus and the overlay only.
    state->paletteVisible = true;
    handle->pointer = Point{200, 100};

    state->toggleOrbit();
    EXPECT_TRUE(state->orbitVisible());
    EXPECT_FALSE(state->paletteVisible()) << "the ring hides the palette";
    EXPECT_EQ(state->orbitAnchor(), (Point{200, 100})) << "window coordinates are already y-down";

    state->toggleOrbit();
    EXPECT_FALSE(state->orbitVisible());
    // Showing and hiding use different motion tokens, and neither direction asks for the page's
    // focus.
    EXPECT_EQ(steps, (std::vector<std::string>{"show spring", "hide quick"}));

    // Off the window: no anchor, also after a shown one.
    handle->pointer = std::nullopt;
    state->toggleOrbit();
    EXPECT_TRUE(state->orbitVisible());
    EXPECT_EQ(state->orbitAnchor(), std::nullopt);
    state->toggleOrbit();

    // A window not on screen has no pointer either.
    auto offscreen = makeWindow(context);
    offscreen->toggleOrbit();
    EXPECT_TRUE(offscreen->orbitVisible());
    EXPECT_EQ(offscreen->orbitAnchor(), std::nullopt);
}

TEST_F(OrbitTest, ToggleClosesThePeekBothWays) {
    open("https://a.example/");
    auto link = HoveredLink{url("https://b.example/"), "B", Rect{0.1, 0.1, 0.2, 0.05}, true};
    state->openPeek(link);
    ASSERT_TRUE(state->peek());
    state->toggleOrbit();
    EXPECT_FALSE(state->peek());
    EXPECT_FALSE(state->peekLink());

    // The ring is still visible from the toggle above, so this peek opens while it is shown and
    // the next toggle is the hiding one.
    state->openPeek(link);
    state->toggleOrbit();
    EXPECT_FALSE(state->orbitVisible());
    EXPECT_FALSE(state->peek()) << "hiding the ring closes the peek too";
}

TEST_F(OrbitTest, RunningACommandHidesThenFocusesThePageThenPerforms) {
    open("https://a.example/");
    state->toggleOrbit();
    // Starts after the ring is shown, so the first entry is the hiding.
    record();
    state->runOrbitCommand(CommandID::showFlow);
    // The command comes last: focusing the page after it would take the keyboard from whatever the
    // command has just opened.
    EXPECT_EQ(steps, (std::vector<std::string>{"hide quick", "page focus", "overlay flow"}));

    // An unavailable command (no split to swap) hides the ring and does nothing else.
    steps.clear();
    state->toggleOrbit();
    state->runOrbitCommand(CommandID::swapSplit);
    // The ring goes and the page gets the focus whether or not the command can run; only the final
    // step is missing.
    EXPECT_EQ(steps, (std::vector<std::string>{"show spring", "hide quick", "page focus"}));
    EXPECT_EQ(state->veruOverlay(), VeruOverlay::flow);
}

TEST_F(OrbitTest, TypingHandsOverToThePalette) {
    open("https://a.example/");
    state->toggleOrbit();
    // What the ring does with typed text.
    state->palettePrefill = std::string("a");
    // The test never sets paletteVisible. The prefill followed by closing the ring has to be
    // enough to bring the palette up, with the typed text kept.
    withAnimation(MotionToken::expressive, [&] { state->closeOrbit(); });
    EXPECT_FALSE(state->orbitVisible());
    EXPECT_TRUE(state->paletteVisible());
    EXPECT_EQ(state->palettePrefill(), "a");
}

TEST_F(OrbitTest, OverlaysAndThePaletteHideTheRing) {
    open("https://a.example/");
    for (auto hide : std::vector<std::function<void()>>{
             [&] { state->toggleOverlay(VeruOverlay::flow); },
             [&] { state->performCommand(CommandID::commandPalette); },
             [&] { state->performCommand(CommandID::searchTabs); },
         }) {
        // Each route starts from the same state. An open palette would make the palette command
        // close it instead of opening it.
        state->paletteVisible = false;
        state->veruOverlay = VeruOverlay::none;
        state->toggleOrbit();
        ASSERT_TRUE(state->orbitVisible());
        hide();
        EXPECT_FALSE(state->orbitVisible());
    }
    // Holds after the last route, searchTabs, so the ring gives way to the palette and does not
    // take it along.
    EXPECT_TRUE(state->paletteVisible());
}
