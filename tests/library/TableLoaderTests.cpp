#include "library/TableLoader.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace quarn {
namespace {

// Whoever waits until the table has loaded finds the callbacks that were waiting
// for it already called: a panel waiting on the load then finds the news its
// callback posted.
TEST(TableLoader, WaitingEndsOnlyAfterTheWaitingCallbacksWereCalled) {
    SQLiteDatabase db;
    TableLoader* self = nullptr;
    int pieces = 0;
    TableLoader loader(db, [&]() -> std::optional<std::function<void()>> {
        if (pieces++ == 0) return [] {};
        self->setLoaded(true);
        return std::nullopt;
    });
    self = &loader;

    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<bool> waitEnded{false};
    bool endedDuringCallback = false;
    bool callbackDone = false;
    loader.whenLoaded([&] {
        // A waiter that ended now would have missed what this callback does.
        std::unique_lock guard(mutex);
        endedDuringCallback = changed.wait_for(guard, std::chrono::milliseconds(300), [&] { return waitEnded.load(); });
        callbackDone = true;
        changed.notify_all();
    });
    {
        std::unique_lock hold(db.lock());
        loader.start();
    }
    loader.waitUntilLoaded();
    {
        std::lock_guard guard(mutex);
        waitEnded = true;
    }
    changed.notify_all();
    {
        std::unique_lock guard(mutex);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(20), [&] { return callbackDone; }));
        EXPECT_FALSE(endedDuringCallback);
    }
    EXPECT_TRUE(loader.isLoaded());

    // Once loaded, a new callback is called at once and waiting returns at once.
    bool calledAtOnce = false;
    loader.whenLoaded([&] { calledAtOnce = true; });
    EXPECT_TRUE(calledAtOnce);
    loader.waitUntilLoaded();
}

}  // namespace
}  // namespace quarn
