/*
 * Checks the zoom arithmetic of a canvas viewport and the dot grid drawn from it. A pinch works
 * from the scale and offset stored when its gesture began, until ending the gesture drops them.
 * The grid takes its pitch from spacing times scale and its origin from the viewport's offset, so
 * dots stay evenly spread at every zoom tested here.
 */
#include "design/GridPattern.hpp"
#include "design/VeruViewport.hpp"

#include <gtest/gtest.h>

using namespace quarn;

TEST(VeruViewport, PinchClampsAndKeepsTheAnchorFixed) {
    const struct {
        const char* name;
        double magnification;
        VeruViewport::Point anchor;
        double expectedScale;
        VeruViewport::Size expectedOffset;
    } cases[] = {
        // From scale 1, offset (10, −20), bounds 0.2 … 3.
        {"clamped above", 10, {0, 0}, 3, {30, -60}},
        {"clamped below", 0.01, {0, 0}, 0.2, {2, -4}},
        {"inside bounds", 2, {0, 0}, 2, {20, -40}},
        {"anchor elsewhere", 2, {100, 50}, 2, {100 - 2 * 90, 50 - 2 * 70}},
    };
    for (const auto& c : cases) {
        VeruViewport v{1, {10, -20}, std::nullopt, std::nullopt};
        // The offset must follow the clamped ratio, not the requested one: asking for 10 gives 3,
        // so 10 becomes 30. In general it is anchor − (anchor − base offset) × ratio, as in 100 −
        // 90 × 2 = −80.
        v.pinch(c.magnification, c.anchor, 0.2, 3);
        EXPECT_DOUBLE_EQ(v.scale, c.expectedScale) << c.name;
        EXPECT_DOUBLE_EQ(v.offset.width, c.expectedOffset.width) << c.name;
        EXPECT_DOUBLE_EQ(v.offset.height, c.expectedOffset.height) << c.name;
        EXPECT_EQ(v.baseScale, 1.0) << c.name;
    }
}

TEST(VeruViewport, ChangesOfOneGestureStartFromItsBase) {
    VeruViewport v;
    v.offset = {5, 5};
    v.pinch(1.5, {0, 0}, 0.18, 2.2);
    // Were it applied to the current scale, 1.5 × 2 would give 3 and clamp to 2.2. From the base
    // it is 2, and the offset goes from 5 to 10.
    v.pinch(2.0, {0, 0}, 0.18, 2.2);  // magnification is since the gesture began
    EXPECT_DOUBLE_EQ(v.scale, 2.0);
    EXPECT_DOUBLE_EQ(v.offset.width, 10);
}

TEST(VeruViewport, EndingAGestureMakesTheNextStartFromTheNewScale) {
    VeruViewport v;
    v.pinch(2, {0, 0}, 0.2, 3);
    v.endGesture();
    EXPECT_EQ(v.baseScale, std::nullopt);
    EXPECT_EQ(v.baseOffset, std::nullopt);
    // The new gesture's base is the reached scale 2, so 2 × 1.25 = 2.5; a base left over from
    // before would give 1.25.
    v.pinch(1.25, {0, 0}, 0.2, 3);
    EXPECT_DOUBLE_EQ(v.scale, 2.5);
}

TEST(GridPattern, PitchDoublesUntilAtLeast18) {
    const struct {
        double spacing, scale, step;
    } cases[] = {
        {4, 1, 32},      // 4 doubled three times
        {24, 0.5, 24},   // 12 doubled once
        {18, 1, 18},
        {20, 3, 60},
        {1, 0.01, 20.48},
    };
    for (const auto& c : cases) {
        VeruViewport v;
        v.scale = c.scale;
        // The pitch starts at spacing × scale: 1 × 0.01 needs eleven doublings, since ten reach
        // just 10.24. Pitches of 18 or more are kept, so 60 is not halved.
        EXPECT_DOUBLE_EQ(GridPattern::make(v, c.spacing, 100, 100).step, c.step) << c.spacing << " " << c.scale;
    }
}

TEST(GridPattern, DotsCoverTheCanvasWithANegativeOffset) {
    VeruViewport v;
    v.offset = {-130, 7};
    const auto pattern = GridPattern::make(v, 20, 200, 100);
    // x0 = fmod(100 − 130, 20) = −10 (sign of the dividend); y0 = fmod(57, 20) = 17.
    EXPECT_DOUBLE_EQ(pattern.originX, -10);
    EXPECT_DOUBLE_EQ(pattern.originY, 17);
    const auto dots = pattern.dots(200, 100);
    double minX = 1e9, maxX = -1e9;
    for (const auto& d : dots) {
        minX = std::min(minX, d.x);
        maxX = std::max(maxX, d.x);
    }
    // Dots must begin left of the canvas and reach its right edge, or scrolling would show a bare
    // strip.
    EXPECT_LT(minX, 0);
    EXPECT_GE(maxX, 200);
    EXPECT_DOUBLE_EQ(minX, -30);  // x0 − step
}

TEST(GridPattern, BadSpacingDoesNotLoopForever) {
    VeruViewport v;
    // Doubling zero or a negative pitch can't reach 18, so such a spacing has to fall back to a
    // pitch of 18 directly.
    EXPECT_DOUBLE_EQ(GridPattern::make(v, 0, 10, 10).step, 18);
    EXPECT_DOUBLE_EQ(GridPattern::make(v, -4, 10, 10).step, 18);
}
