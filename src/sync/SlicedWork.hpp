#pragma once

#include "app/SQLiteDatabase.hpp"
#include "base/Scheduler.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace quarn {

// Main-thread work of many small steps (a sync bridge's capture or apply). Run
// sliced, it does a few milliseconds of steps at a time and gives the main loop
// back in between, so a large first sync never freezes the window. Each slice's
// writes on the given connections form one transaction, committed before the
// loop runs again: a statement committed alone costs several times more, and the
// address bar's in-memory mirrors skip rows of a transaction still open.
class SlicedWork : public std::enable_shared_from_this<SlicedWork> {
public:
    // Does a little of the work; true while some remains.
    using Step = std::function<bool()>;

    static constexpr std::chrono::milliseconds kSliceBudget{4};

    // `start`, when given, runs once just before the first slice opens its transactions,
    // in the same main-loop turn: a read that an in-memory mirror answers only outside
    // a transaction (the history index) goes there instead of into a step.
    SlicedWork(std::vector<SQLiteDatabase*> connections, Step step, std::function<void()> start = nullptr);

    // All of it now, slice after slice, without yielding.
    void runAll();
    // Slice by slice on the scheduler's loop; `done` runs there after the last one.
    void runSliced(Scheduler& scheduler, std::function<void()> done);

private:
    // One slice; true while work remains.
    bool runSlice();

    std::vector<SQLiteDatabase*> connections_;
    Step step_;
    std::function<void()> start_;
};

}  // namespace quarn
