/*
 * Runs a step function repeatedly in time-limited slices, either back to back or one per scheduler
 * callback, with each slice holding a transaction on every given connection.
 */
#include "sync/SlicedWork.hpp"

#include "app/LockedTransaction.hpp"

#include <sqlite3.h>

#include <mutex>
#include <utility>

namespace quarn {

SlicedWork::SlicedWork(std::vector<SQLiteDatabase*> connections, Step step, std::function<void()> start)
    : connections_(std::move(connections)), step_(std::move(step)), start_(std::move(start)) {}

bool SlicedWork::runSlice() {
    // Exchanging the callback for null first makes later slices skip it.
    if (auto start = std::exchange(start_, nullptr)) start();
    std::vector<std::unique_ptr<LockedTransaction>> transactions;
    for (auto* db : connections_) transactions.push_back(std::make_unique<LockedTransaction>(*db));
    const auto end = std::chrono::steady_clock::now() + kSliceBudget;
    bool more = true;
    while (more && std::chrono::steady_clock::now() < end) more = step_();
    return more;
}

void SlicedWork::runAll() {
    while (runSlice()) {
    }
}

void SlicedWork::runSliced(Scheduler& scheduler, std::function<void()> done) {
    // The captured shared_ptr keeps this object alive between slices, so it must already be owned
    // by one; the scheduler is held by reference and must outlive them.
    scheduler.post([self = shared_from_this(), &scheduler, done = std::move(done)]() mutable {
        if (self->runSlice())
            self->runSliced(scheduler, std::move(done));
        else if (done)
            done();
    });
}

}  // namespace quarn
