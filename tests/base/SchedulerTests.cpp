#include "base/DebouncedTask.hpp"
#include "support/ManualScheduler.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>

using namespace std::chrono_literals;
using quarn::DebouncedTask;
using quarn::test::ManualScheduler;

TEST(ManualScheduler, RunsInDueOrderAndSkipsCancelled) {
    ManualScheduler s;
    std::string order;
    s.after(20ms, [&] { order += "c"; });
    auto t = s.after(10ms, [&] { order += "x"; });
    s.after(10ms, [&] { order += "b"; });
    s.post([&] { order += "a"; });
    t.cancel();
    EXPECT_EQ(s.advance(5ms), 1u);
    EXPECT_EQ(order, "a");
    s.advance(100ms);
    EXPECT_EQ(order, "abc");
    EXPECT_EQ(s.pendingCount(), 0u);
}

TEST(ManualScheduler, PostFromAnotherThreadRunsOnRunPending) {
    ManualScheduler s;
    bool ran = false;
    std::thread([&] { s.post([&] { ran = true; }); }).join();
    EXPECT_FALSE(ran);
    s.runPending();
    EXPECT_TRUE(ran);
}

TEST(DebouncedTask, CancelAndReplaceRunsOnlyTheLast) {
    ManualScheduler s;
    DebouncedTask d(s);
    int value = 0;
    d.schedule(2000ms, [&] { value = 1; });
    s.advance(1500ms);
    d.schedule(2000ms, [&] { value = 2; });
    EXPECT_TRUE(d.isPending());
    s.advance(1500ms);
    EXPECT_EQ(value, 0);
    s.advance(500ms);
    EXPECT_EQ(value, 2);
    EXPECT_FALSE(d.isPending());
}

TEST(DebouncedTask, CancelledOrDestroyedNeverRuns) {
    ManualScheduler s;
    int value = 0;
    {
        DebouncedTask d(s);
        d.schedule(10ms, [&] { value = 1; });
    }
    DebouncedTask d2(s);
    d2.schedule(10ms, [&] { value = 2; });
    d2.cancel();
    s.advance(1s);
    EXPECT_EQ(value, 0);
}
