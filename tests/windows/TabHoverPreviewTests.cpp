/*
 * Checks when a tab's hover preview opens and closes, driving the time by hand instead of waiting.
 * setHovering takes whether the pointer is over the chip and whether that chip is selected.
 * Starting to hover begins a 700 ms wait, and leaving ends the wait as well as an open preview.
 */
#include "windows/TabHoverPreview.hpp"

#include "support/ManualScheduler.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace quarn {
namespace {

using namespace std::chrono_literals;

class TabHoverPreviewTest : public ::testing::Test {
protected:
    test::ManualScheduler clock;
    TabHoverPreview preview{clock};
};

TEST_F(TabHoverPreviewTest, OpensAfterTheRestingTimeOnAnUnselectedChip) {
    preview.setHovering(true, false);
    clock.advance(699ms);
    EXPECT_FALSE(preview.showsPreview());
    clock.advance(1ms);
    EXPECT_TRUE(preview.showsPreview());
    preview.setHovering(false, false);
    EXPECT_FALSE(preview.showsPreview());  // at once
}

TEST_F(TabHoverPreviewTest, LeavingEarlyOpensNothing) {
    preview.setHovering(true, false);
    clock.advance(500ms);
    preview.setHovering(false, false);
    preview.setHovering(true, false);  // a fresh wait
    clock.advance(500ms);
    // The clock has moved 1000 ms in total, but the wait counts from the second entry: 500 ms
    // here, 700 ms after the next step.
    EXPECT_FALSE(preview.showsPreview());
    clock.advance(200ms);
    EXPECT_TRUE(preview.showsPreview());
}

TEST_F(TabHoverPreviewTest, SelectedChipNeverPreviews) {
    preview.setHovering(true, true);
    clock.advance(5s);
    EXPECT_FALSE(preview.showsPreview());
}

TEST_F(TabHoverPreviewTest, DismissedPopoverStaysClosedWhileHovering) {
    preview.setHovering(true, false);
    clock.advance(1s);
    preview.popoverDismissed();
    preview.setHovering(true, false);  // no change of hovering: no new wait
    clock.advance(1s);
    EXPECT_FALSE(preview.showsPreview());
}

TEST(TabHoverPreviewLifetimeTest, ChipLeavingDropsTheWait) {
    test::ManualScheduler clock;
    {
        TabHoverPreview preview{clock};
        preview.setHovering(true, false);
    }
    // The clock outlives the preview, so a callback still queued in it would run here against a
    // destroyed object.
    EXPECT_NO_FATAL_FAILURE(clock.advance(1s));
}

}  // namespace
}  // namespace quarn
