/*
 * Checks a scheduler against the kernel's boot-time clock and the GLib main loop. Calls are queued
 * with a delay, and the test then turns the loop until a flag or a list filled by those calls
 * shows that they ran.
 */
#include "platform/gtk/BootTimeScheduler.hpp"

#include "support/gui/GuiTest.hpp"

#include <gtest/gtest.h>

#include <time.h>

#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using namespace quarn;

namespace {

Scheduler::Clock::time_point bootTime() {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return Scheduler::Clock::time_point(std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec));
}

}  // namespace

TEST(BootTimeScheduler, NowIsTheBootTimeClock) {
    BootTimeScheduler scheduler;
    // Direct readings on either side bracket the scheduler's. A clock with another starting point,
    // such as wall time, would fall outside them.
    const auto before = bootTime();
    const auto now = scheduler.now();
    const auto after = bootTime();
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
}

TEST(BootTimeScheduler, CallsRunOnTheMainLoopInDueOrderAfterTheirDelayAndCancelledOnesNever) {
    BootTimeScheduler scheduler;
    std::vector<std::string> ran;
    std::vector<Scheduler::Clock::time_point> ranAt;
    const auto note = [&](std::string name) {
        return [&, name] {
            ran.push_back(name);
            ranAt.push_back(scheduler.now());
        };
    };
    const auto start = scheduler.now();
    // Queued out of due order, so the order of running cannot simply be the order of queuing.
    scheduler.after(60ms, note("60 ms"));
    Task cancelled = scheduler.after(10ms, note("cancelled"));
    scheduler.after(30ms, note("30 ms"));
    Task cancelledLast = scheduler.after(90ms, note("cancelled last"));
    scheduler.after(0ms, note("at once"));
    cancelled.cancel();
    cancelledLast.cancel();

    ASSERT_TRUE(test::runMainLoopUntil([&] { return ran.size() == 3; }));
    EXPECT_EQ(ran, (std::vector<std::string>{"at once", "30 ms", "60 ms"}));
    // Only lower bounds are checked, as a busy machine may run a call late. Index 0 is the 0 ms
    // call.
    EXPECT_GE(ranAt[1] - start, 30ms);
    EXPECT_GE(ranAt[2] - start, 60ms);

    // The cancelled last call's time passes without it.
    bool later = false;
    // 120 ms from here lies past the 90 ms call's due time, which was counted from an earlier
    // moment.
    scheduler.after(120ms, [&] { later = true; });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return later; }));
    EXPECT_EQ(ran.size(), 3u);
}

TEST(BootTimeScheduler, ACallMadeFromAnotherThreadRunsOnTheMainLoop) {
    BootTimeScheduler scheduler;
    bool ran = false;
    std::thread::id ranOn;
    std::thread([&] {
        scheduler.after(20ms, [&] {
            ranOn = std::this_thread::get_id();
            ran = true;
        });
    }).join();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return ran; }));
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}
