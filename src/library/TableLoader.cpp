#include "library/TableLoader.hpp"

#include <sqlite3.h>

namespace quarn {

TableLoader::TableLoader(SQLiteDatabase& db, Read read) : db_(db), read_(std::move(read)) {}

TableLoader::~TableLoader() { stop(); }

void TableLoader::start() {
    if (running_ || stop_) return;
    if (thread_.joinable()) thread_.join();  // finished: it only exits after clearing the flag
    running_ = true;
    thread_ = std::thread([this] { run(); });
}

void TableLoader::stop() {
    stop_ = true;
    notify();
    if (thread_.joinable()) thread_.join();
}

void TableLoader::run() {
    for (;;) {
        std::optional<std::function<void()>> put;
        {
            std::unique_lock guard(db_.lock());
            if (stop_) {
                running_ = false;
                return;
            }
            if (!sqlite3_get_autocommit(db_.handle())) {
                // Someone's transaction is open: its changes may still roll back.
                guard.unlock();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            put = read_();
            if (!put) {
                running_ = false;
                return;
            }
        }
        // What the piece is put into does not need the connection.
        if (*put) (*put)();
        // A thread that was kept waiting for the connection takes it first.
        db_.lock().letWaitersIn();
    }
}

void TableLoader::setLoaded(bool loaded) {
    loaded_ = loaded;
    notify();
}

void TableLoader::giveUp() {
    gaveUp_ = true;
    notify();
}

void TableLoader::notify() {
    std::vector<std::function<void()>> due;
    {
        std::lock_guard guard(mutex_);
        if (loaded_.load() || gaveUp_.load()) due.swap(waiting_);
        callingBack_ = !due.empty();
    }
    // Waiters wake after the callbacks: whoever waited until the table loaded
    // then also finds what those posted.
    for (auto& fn : due) fn();
    {
        std::lock_guard guard(mutex_);
        callingBack_ = false;
    }
    changed_.notify_all();
}

void TableLoader::whenLoaded(std::function<void()> fn) {
    {
        std::lock_guard guard(mutex_);
        if (!loaded_.load() && !gaveUp_.load()) {
            waiting_.push_back(std::move(fn));
            return;
        }
    }
    fn();
}

void TableLoader::waitUntilLoaded() {
    std::unique_lock guard(mutex_);
    changed_.wait(guard, [this] { return (loaded_.load() || gaveUp_.load() || stop_.load()) && !callingBack_; });
}

}  // namespace quarn
