#include "sync/SlicedWork.hpp"

#include <sqlite3.h>

#include <mutex>

namespace quarn {

namespace {

// A transaction on one connection for one slice, holding the connection's lock
// so that another thread's statements wait rather than land inside it. Joins a
// transaction that is already open.
class SliceTransaction {
public:
    explicit SliceTransaction(SQLiteDatabase& db) : db_(db), lock_(db.lock()) {
        if (sqlite3_get_autocommit(db_.handle()) == 0) return;
        try {
            db_.execute("BEGIN IMMEDIATE");
            owns_ = true;
        } catch (const SQLiteError&) {
            // Without a transaction each statement commits on its own: slower, still correct.
        }
    }
    ~SliceTransaction() {
        if (!owns_) return;
        try {
            db_.execute("COMMIT");
        } catch (const SQLiteError&) {
            try {
                db_.execute("ROLLBACK");
            } catch (const SQLiteError&) {
            }
        }
    }
    SliceTransaction(const SliceTransaction&) = delete;
    SliceTransaction& operator=(const SliceTransaction&) = delete;

private:
    SQLiteDatabase& db_;
    std::unique_lock<std::recursive_mutex> lock_;
    bool owns_ = false;
};

}  // namespace

SlicedWork::SlicedWork(std::vector<SQLiteDatabase*> connections, Step step)
    : connections_(std::move(connections)), step_(std::move(step)) {}

bool SlicedWork::runSlice() {
    std::vector<std::unique_ptr<SliceTransaction>> transactions;
    for (auto* db : connections_) transactions.push_back(std::make_unique<SliceTransaction>(*db));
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
    scheduler.post([self = shared_from_this(), &scheduler, done = std::move(done)]() mutable {
        if (self->runSlice())
            self->runSliced(scheduler, std::move(done));
        else if (done)
            done();
    });
}

}  // namespace quarn
