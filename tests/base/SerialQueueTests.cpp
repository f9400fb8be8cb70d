#include "base/SerialQueue.hpp"
#include "support/WaitableScheduler.hpp"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using quarn::SerialQueue;
using quarn::test::WaitableScheduler;

namespace {

// Signals when the job holding it is destroyed without having run.
struct DropWitness {
    std::shared_ptr<std::promise<void>> dropped;
    ~DropWitness() {
        if (dropped) dropped->set_value();
    }
};

}  // namespace

TEST(SerialQueue, RunsJobsInOrderOffTheMainThreadAndDeliversThroughTheScheduler) {
    WaitableScheduler scheduler;
    SerialQueue queue(scheduler);
    const auto mainThread = std::this_thread::get_id();

    std::vector<std::thread::id> workers;  // touched by jobs only, one at a time
    std::vector<int> delivered;
    bool deliveredOnMain = true;
    constexpr int kJobs = 50;
    for (int i = 0; i < kJobs; ++i) {
        queue.async(
            [&workers, i] {
                workers.push_back(std::this_thread::get_id());
                return i;
            },
            [&, mainThread](int value) {
                deliveredOnMain = deliveredOnMain && std::this_thread::get_id() == mainThread;
                delivered.push_back(value);
            });
    }

    ASSERT_TRUE(scheduler.waitForPending());
    EXPECT_TRUE(delivered.empty()) << "results wait for the main thread to run them";

    ASSERT_TRUE(scheduler.runUntil([&] { return delivered.size() == kJobs; }));
    for (int i = 0; i < kJobs; ++i) EXPECT_EQ(delivered[i], i);
    EXPECT_TRUE(deliveredOnMain);
    ASSERT_EQ(workers.size(), size_t(kJobs));
    for (auto id : workers) {
        EXPECT_EQ(id, workers.front()) << "one thread for all jobs";
        EXPECT_NE(id, mainThread);
    }
}

TEST(SerialQueue, CarriesMoveOnlyResultsAndVoidWork) {
    WaitableScheduler scheduler;
    SerialQueue queue(scheduler);
    std::unique_ptr<int> got;
    bool voidDone = false;
    queue.async([] { return std::make_unique<int>(7); }, [&](std::unique_ptr<int> value) { got = std::move(value); });
    queue.async([] {}, [&] { voidDone = true; });
    ASSERT_TRUE(scheduler.runUntil([&] { return voidDone; }));
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, 7);
}

TEST(SerialQueue, DestructionDropsWaitingJobsFinishesTheRunningOneAndDropsUndeliveredResults) {
    WaitableScheduler scheduler;
    auto queue = std::make_unique<SerialQueue>(scheduler);

    bool firstDelivered = false;
    queue->async([] { return 1; }, [&](int) { firstDelivered = true; });

    std::promise<void> started, release;
    bool runningFinished = false;
    queue->async([&] {
        started.set_value();
        release.get_future().wait();
        runningFinished = true;
    });

    auto witness = std::make_shared<DropWitness>();
    witness->dropped = std::make_shared<std::promise<void>>();
    auto droppedSignal = witness->dropped->get_future();
    bool waitingRan = false;
    queue->async([&waitingRan, witness = std::move(witness)] { waitingRan = true; });

    started.get_future().wait();
    ASSERT_TRUE(scheduler.waitForPending()) << "the first result is posted, not yet run";

    std::thread destroyer([&] { queue.reset(); });
    // The waiting job is let go while the running one is still blocked...
    ASSERT_EQ(droppedSignal.wait_for(10s), std::future_status::ready);
    // ...and the destructor waits for the running one.
    release.set_value();
    destroyer.join();

    EXPECT_TRUE(runningFinished);
    EXPECT_FALSE(waitingRan);
    scheduler.runPending();
    EXPECT_FALSE(firstDelivered) << "no result reaches an owner that is gone";
}

TEST(SerialQueue, OwnerReleasedFromInsideItsOwnJobDoesNotDeadlock) {
    struct Owner {
        explicit Owner(WaitableScheduler& s) : queue(s) {}
        ~Owner() { destroyedOn.set_value(std::this_thread::get_id()); }
        std::promise<std::thread::id> destroyedOn;
        SerialQueue queue;
    };
    WaitableScheduler scheduler;
    auto owner = std::make_shared<Owner>(scheduler);
    auto destroyedOn = owner->destroyedOn.get_future();
    std::promise<void> release;
    std::thread::id worker;
    owner->queue.async([&, keep = owner] {
        worker = std::this_thread::get_id();
        release.get_future().wait();
    });
    owner.reset();  // the job now holds the last reference
    release.set_value();
    ASSERT_EQ(destroyedOn.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(destroyedOn.get(), worker);
}

TEST(SerialQueue, WaitForJobsReturnsOnceEveryEarlierJobHasRun) {
    WaitableScheduler scheduler;
    SerialQueue queue(scheduler);
    std::promise<void> release;
    auto released = release.get_future().share();
    std::vector<int> ran;  // written by jobs only, read after the wait
    queue.async([released] { released.wait(); });
    for (int i = 0; i < 20; ++i) queue.async([&ran, i] { ran.push_back(i); });

    std::thread opener([&release] { release.set_value(); });
    queue.waitForJobs();
    opener.join();
    std::vector<int> expected(20);
    for (int i = 0; i < 20; ++i) expected[static_cast<size_t>(i)] = i;
    EXPECT_EQ(ran, expected);

    // From one of its own jobs the wait returns at once instead of waiting for itself.
    std::promise<void> inner;
    queue.async([&queue, &inner] {
        queue.waitForJobs();
        inner.set_value();
    });
    inner.get_future().wait();
    queue.waitForJobs();  // an idle queue returns too
}
