#include "design/PeekLayerRules.hpp"

#include "support/ManualScheduler.hpp"

#include <gtest/gtest.h>

#include <memory>

using namespace quarn;
using namespace std::chrono_literals;
using quarn::test::ManualScheduler;

// ---------------------------------------------------------------------------
// Placement
// ---------------------------------------------------------------------------

TEST(PeekCardPlacementTest, AboveOrBelowTheLinkAndInsideTheSides) {
    constexpr double w = 1000, h = 800, cw = 340;
    struct Case {
        const char* name;
        Rect unit;
        PeekCardPlacement expected;
    };
    const std::vector<Case> cases = {
        // Middle at 0.40 × h: upper; the card hangs 8 below the link.
        {"upper, centred", {0.45, 0.39, 0.1, 0.02}, {true, 500 - 170, 328 + 8, 800 - 328 - 20}},
        // Middle exactly at 0.52 × h counts as lower: the slot ends 20 above the link's top.
        {"at the boundary", {0.45, 0.51, 0.1, 0.02}, {false, 330, 12, 408 - 20}},
        {"just above the boundary", {0.45, 0.509, 0.1, 0.02}, {true, 330, 423.2 + 8, 800 - 423.2 - 20}},
        // Near the trailing edge the card's trailing edge is 12 from it.
        {"trailing edge", {0.95, 0.1, 0.04, 0.02}, {true, 1000 - 340 - 12, 96 + 8, 800 - 96 - 20}},
        {"leading edge", {0.0, 0.1, 0.04, 0.02}, {true, 12, 104, 684}},
        // Close to the bottom the slot keeps its least height and may leave the layer.
        {"near the bottom", {0.45, 0.97, 0.1, 0.02}, {false, 330, 12, 756}},
        {"a tall lower link", {0.45, 0.6, 0.1, 0.39}, {false, 330, 12, 460}},
        {"upper, slot at its least", {0.45, 0.1, 0.1, 0.75}, {true, 330, 688, 120}},
    };
    for (const auto& c : cases) {
        const auto placed = placeCard(c.unit, w, h, cw);
        EXPECT_EQ(placed.upper, c.expected.upper) << c.name;
        EXPECT_NEAR(placed.x, c.expected.x, 1e-9) << c.name;
        EXPECT_NEAR(placed.slotY, c.expected.slotY, 1e-9) << c.name;
        EXPECT_NEAR(placed.slotHeight, c.expected.slotHeight, 1e-9) << c.name;
    }
    // Narrower than the card and its margins: it starts 12 from the leading edge.
    EXPECT_EQ(placeCard({0.5, 0.1, 0.1, 0.02}, 300, 800, cw).x, 12);
    // A slot never lower than 120.
    EXPECT_EQ(placeCard({0.5, 0.9, 0.1, 0.09}, 1000, 130, cw).slotHeight, 120);
}

// ---------------------------------------------------------------------------
// Hover rules
// ---------------------------------------------------------------------------

namespace {

HoveredLink hoverOn(const char* address, bool alt) {
    return HoveredLink{*Url::parse(address), "Link", Rect{0.1, 0.1, 0.1, 0.02}, alt};
}

struct HoverTest : ::testing::Test {
    ManualScheduler clock;
    std::optional<HoveredLink> hovered;
    std::optional<HoveredLink> peek;
    bool peekOnHover = false;
    int opens = 0, closes = 0;
    std::unique_ptr<PeekHoverRules> rules = std::make_unique<PeekHoverRules>(
        clock, PeekHoverRules::Hooks{
                   [this] { return hovered; },
                   [this] { return peek.has_value(); },
                   [this] { return peekOnHover; },
                   [this](const HoveredLink& l) {
                       ++opens;
                       peek = l;
                   },
                   [this] {
                       ++closes;
                       peek.reset();
                   },
               });

    void hover(std::optional<HoveredLink> l) {
        hovered = std::move(l);
        rules->hoverChanged();
    }
};

}  // namespace

TEST_F(HoverTest, AltOpensAtOnceAndRestingOnlyWithTheSetting) {
    hover(hoverOn("https://a.example/", true));
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(peek->url, *Url::parse("https://a.example/"));

    // Without Alt and without the setting nothing ever opens.
    hover(hoverOn("https://b.example/", false));
    clock.advance(5s);
    EXPECT_EQ(opens, 1);

    peekOnHover = true;
    hover(hoverOn("https://c.example/", false));
    clock.advance(749ms);
    EXPECT_EQ(opens, 1);
    clock.advance(1ms);
    EXPECT_EQ(opens, 2);
    EXPECT_EQ(peek->url, *Url::parse("https://c.example/"));
}

TEST_F(HoverTest, CrossingALinkQuicklyOpensNothing) {
    peekOnHover = true;
    hover(hoverOn("https://a.example/", false));
    clock.advance(500ms);
    hover(std::nullopt);
    clock.advance(2s);
    EXPECT_EQ(opens, 0);

    // Another link in between is not the same link either.
    hover(hoverOn("https://a.example/", false));
    clock.advance(400ms);
    hover(hoverOn("https://b.example/", false));
    clock.advance(400ms);
    EXPECT_EQ(opens, 0);
    clock.advance(350ms);
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(peek->url, *Url::parse("https://b.example/"));
}

TEST_F(HoverTest, LeavingTheLinkClosesAfterTheWaitUnlessOnTheCard) {
    hover(hoverOn("https://a.example/", true));
    hover(std::nullopt);
    clock.advance(379ms);
    EXPECT_EQ(closes, 0);
    clock.advance(1ms);
    EXPECT_EQ(closes, 1);

    // Reaching the card within the wait keeps the peek.
    hover(hoverOn("https://a.example/", true));
    hover(std::nullopt);
    clock.advance(200ms);
    rules->setOverCard(true);
    clock.advance(2s);
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(peek);

    // Leaving the card for a place without a link closes after 0.3 s.
    rules->setOverCard(false);
    clock.advance(299ms);
    EXPECT_EQ(closes, 1);
    clock.advance(1ms);
    EXPECT_EQ(closes, 2);
}

TEST_F(HoverTest, BackOnTheCardOrALinkKeepsThePeek) {
    hover(hoverOn("https://a.example/", true));
    hover(std::nullopt);
    rules->setOverCard(true);
    rules->setOverCard(false);
    clock.advance(100ms);
    rules->setOverCard(true);  // back on the card
    clock.advance(1s);
    EXPECT_EQ(closes, 0);

    // From the card onto a link: that link is hovered when the card is left.
    hover(hoverOn("https://a.example/", false));
    rules->setOverCard(false);
    clock.advance(1s);
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(peek);
}

TEST_F(HoverTest, WaitsOfRulesThatAreGoneDoNothing) {
    hover(hoverOn("https://a.example/", true));
    hover(std::nullopt);
    rules->setOverCard(true);
    rules->setOverCard(false);  // the card-leave wait runs
    rules.reset();
    clock.advance(5s);
    EXPECT_EQ(closes, 0);
}
