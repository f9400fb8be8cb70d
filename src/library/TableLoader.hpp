#pragma once

#include "app/SQLiteDatabase.hpp"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace quarn {

// Loads a table into memory a piece at a time on a thread of its own, which holds
// the connection's lock only while it reads a piece (about a millisecond), so a
// large table never holds the main thread; and tells those waiting when the load
// is done or cannot be done.
//
// The owner does the reading: `read` runs with the connection's lock held and no
// transaction open (whose changes could still roll back), and gives what to do
// with the piece once the lock is released, or nothing when there is nothing left
// to read, which ends the thread.
class TableLoader {
public:
    using Read = std::function<std::optional<std::function<void()>>()>;

    TableLoader(SQLiteDatabase& db, Read read);
    ~TableLoader();
    TableLoader(const TableLoader&) = delete;
    TableLoader& operator=(const TableLoader&) = delete;

    // With the connection's lock held: runs the thread unless it runs already (a
    // running thread goes on for as long as `read` gives pieces).
    void start();
    // Ends the thread and wakes those waiting; without the connection's lock, and
    // before anything `read` touches goes.
    void stop();

    bool isLoaded() const { return loaded_.load(); }
    // Marks the load done (waking those waiting) or begun again.
    void setLoaded(bool loaded);
    // The load cannot complete: wakes those waiting, for good.
    void giveUp();
    bool gaveUp() const { return gaveUp_.load(); }
    // Calls fn once the load is done or cannot be done: at once when that is
    // already so, else on the loading thread.
    void whenLoaded(std::function<void()> fn);
    // Blocks until the load is done or cannot be done, and the callbacks that
    // were waiting for it have been called.
    void waitUntilLoaded();

private:
    void run();
    void notify();

    SQLiteDatabase& db_;
    Read read_;
    bool running_ = false;  // guarded by the connection's lock
    std::thread thread_;
    std::atomic<bool> loaded_{false};
    std::atomic<bool> gaveUp_{false};
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::function<void()>> waiting_;  // guarded by mutex_
    bool callingBack_ = false;  // guarded by mutex_: the waiting callbacks are being called
};

}  // namespace quarn
