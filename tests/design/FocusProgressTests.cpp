#include "design/FocusProgress.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quarn {
namespace {

TEST(FocusProgressTest, PercentageRoundsHalvesUpAndClamps) {
    struct Case {
        double progress;
        int percent;
        const char* text;
    };
    const Case cases[] = {
        {-0.5, 0, "0 %"},  {0, 0, "0 %"},        {0.004, 0, "0 %"},   {0.005, 1, "1 %"},
        {0.426, 43, "43 %"}, {0.995, 100, "100 %"}, {1, 100, "100 %"}, {1.2, 100, "100 %"},
        {1.5, 100, "100 %"}, {std::numeric_limits<double>::quiet_NaN(), 0, "0 %"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.progress);
        EXPECT_EQ(FocusProgress::percent(c.progress), c.percent);
        EXPECT_EQ(FocusProgress::percentageText(c.progress), c.text);
    }
}

TEST(FocusProgressTest, MinutesLeftOnlyFromOneMinute) {
    EXPECT_EQ(FocusProgress::minutesLeftText(std::nullopt), std::nullopt);
    EXPECT_EQ(FocusProgress::minutesLeftText(0), std::nullopt);
    EXPECT_EQ(FocusProgress::minutesLeftText(-3), std::nullopt);
    EXPECT_EQ(FocusProgress::minutesLeftText(1), "1 min left");
    EXPECT_EQ(FocusProgress::minutesLeftText(12), "12 min left");
}

TEST(FocusProgressTest, TrailFillWidth) {
    struct Case {
        double progress;
        double width;
        double thickness;
        double fill;
    };
    const Case cases[] = {
        {0, 400, 3, 0},          // only the track
        {-1, 400, 3, 0},
        {0.0005, 400, 3, 0.2},   // below the stub threshold: no stub, less than a point
        {0.001, 400, 3, 0.4},    // not past it: the plain share
        {0.002, 400, 3, 6},      // a stub of twice the thickness
        {0.01, 400, 3, 6},       // the stub is still wider than the share
        {0.25, 400, 3, 100},
        {1, 400, 3, 400},
        {1.5, 400, 3, 400},      // never wider than the trail
        {0.5, 0, 2, 4},          // no room, still a stub
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.progress);
        EXPECT_DOUBLE_EQ(FocusProgress::trailFillWidth(c.progress, c.width, c.thickness), c.fill);
    }
}

}  // namespace
}  // namespace quarn
