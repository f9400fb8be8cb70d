/*
 * Checks a delay that runs one step after a wait and what happens to that step when the wait is
 * cancelled, restarted or destroyed. The manual scheduler moves time only when told to, so the
 * tests can stop just before and at the moment a step is due.
 */
#include "design/CancellableDelay.hpp"
#include "support/ManualScheduler.hpp"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using quarn::CancellableDelay;
using quarn::test::ManualScheduler;

TEST(CancellableDelay, RunsTheStepAfterTheWait) {
    // Without a cancel the two behaviours must not differ.
    for (auto behaviour : {CancellableDelay::OnCancel::neverRuns, CancellableDelay::OnCancel::runsAtOnce}) {
        ManualScheduler s;
        CancellableDelay delay(s, behaviour);
        int runs = 0;
        delay.start(700ms, [&] { ++runs; });
        EXPECT_TRUE(delay.isWaiting());
        s.advance(699ms);
        EXPECT_EQ(runs, 0);
        s.advance(1ms);
        EXPECT_EQ(runs, 1);
        EXPECT_FALSE(delay.isWaiting());
        // Matters most for runsAtOnce, where a late cancel could otherwise run the step a second
        // time.
        delay.cancel();  // after it ran: nothing more
        s.advance(1s);
        EXPECT_EQ(runs, 1);
    }
}

TEST(CancellableDelay, NeverRunsDropsTheStep) {
    ManualScheduler s;
    CancellableDelay delay(s, CancellableDelay::OnCancel::neverRuns);
    int runs = 0;
    delay.start(700ms, [&] { ++runs; });
    s.advance(300ms);
    delay.cancel();
    s.advance(1s);
    EXPECT_EQ(runs, 0);
}

TEST(CancellableDelay, RunsAtOnceEndsTheWaitEarlyExactlyOnce) {
    ManualScheduler s;
    CancellableDelay delay(s, CancellableDelay::OnCancel::runsAtOnce);
    std::vector<std::string> log;
    delay.start(8s, [&] { log.push_back("first"); });
    s.advance(1s);
    delay.cancel();
    EXPECT_TRUE(log.empty()) << "the step never runs inside cancel()";
    // Runs what is due without moving time, so the step came from the cancel and not from the 8 s
    // wait.
    s.runPending();
    EXPECT_EQ(log, std::vector<std::string>{"first"});
    // Passes the original due time at 8 s: the old wait must not fire again.
    s.advance(10s);
    EXPECT_EQ(log.size(), 1u);
}

TEST(CancellableDelay, RestartingCancelsTheRunningWaitWithItsBehaviour) {
    ManualScheduler s;
    CancellableDelay early(s, CancellableDelay::OnCancel::runsAtOnce);
    CancellableDelay dropped(s, CancellableDelay::OnCancel::neverRuns);
    std::vector<std::string> log;
    early.start(5s, [&] { log.push_back("a1"); });
    dropped.start(5s, [&] { log.push_back("b1"); });
    s.advance(1s);
    early.start(5s, [&] { log.push_back("a2"); });
    dropped.start(5s, [&] { log.push_back("b2"); });
    s.runPending();
    EXPECT_EQ(log, std::vector<std::string>{"a1"});
    // Reaches 6 s, when both second steps are due. The dropped b1 would have been due at 5 s, so
    // its absence shows it was cancelled.
    s.advance(5s);
    EXPECT_EQ(log, (std::vector<std::string>{"a1", "a2", "b2"}));
}

TEST(CancellableDelay, DestroyingDropsAWaitingStep) {
    ManualScheduler s;
    int runs = 0;
    {
        // Even runsAtOnce drops its step on destruction, unlike on cancel(), so a step never runs
        // after the delay's owner is gone.
        CancellableDelay delay(s, CancellableDelay::OnCancel::runsAtOnce);
        delay.start(1s, [&] { ++runs; });
    }
    s.advance(2s);
    EXPECT_EQ(runs, 0);
}
