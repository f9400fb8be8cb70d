#pragma once

#include "app/SQLiteDatabase.hpp"
#include "library/HistoryIndex.hpp"
#include "library/TableLoader.hpp"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace quarn {

// Keeps a HistoryIndex equal to the history table of one connection, whoever
// writes the table (the history store, the sync bridge, the history panel).
//
// Temporary triggers (in the connection's temp schema, so the file's schema is
// untouched) copy every insert, update and delete of `history` into a temporary
// change table; the mirror applies those changes before it answers. The change
// table is trimmed by the triggers themselves, so reading it changes nothing on
// the connection (not even the change count of the last statement).
//
// The table is loaded in chunks of rows: the first chunk at construction, the rest on
// the thread of a TableLoader, which holds the connection's lock only while it reads
// a chunk, so a large history never holds the main thread. Until the load completes
// the index cannot answer.
//
// One mirror per connection: a second one would trim changes the first has not
// read; the first notices the gap and loads again.
class HistoryMirror {
public:
    enum class Answer {
        answered,     // fn ran on an up-to-date index
        loading,      // the table is still being loaded
        unavailable,  // no index (set-up failed) or a transaction is open: ask the table
    };

    explicit HistoryMirror(std::shared_ptr<SQLiteDatabase> db);
    ~HistoryMirror();
    HistoryMirror(const HistoryMirror&) = delete;
    HistoryMirror& operator=(const HistoryMirror&) = delete;

    // Runs fn under the connection's lock with the index brought up to date.
    Answer withIndex(const std::function<void(HistoryIndex&)>& fn);

    // Empties the history table with deleteAll (which runs "DELETE FROM history" and
    // returns its change count) and the index with it. Without the triggers in the way,
    // SQLite drops the rows at once instead of recording each deletion.
    int64_t emptyTable(const std::function<int64_t()>& deleteAll);

    bool isLoaded() const { return loader_.isLoaded(); }
    // Calls fn once the load has completed or cannot complete: at once when that is
    // already so, else on the loader's thread.
    void whenLoaded(std::function<void()> fn) { loader_.whenLoaded(std::move(fn)); }
    // Blocks until the load has completed (or cannot complete).
    void waitUntilLoaded() { loader_.waitUntilLoaded(); }

    // Rows per load chunk; each chunk holds the connection's lock once.
    static constexpr int64_t kChunkRows = 500;

private:
    struct Trim;

    bool setUp();
    void tearDown();
    // With the lock held: applies pending changes for the rows loaded so far.
    void catchUp();
    struct LoadedRow {
        int64_t id;
        std::string url;
        std::string title;
        double visitedAt;
    };
    struct Chunk {
        std::vector<LoadedRow> rows;
        bool last = false;
        uint64_t generation = 0;
    };
    // With the connection's lock held: applies pending changes and reads the next rows.
    Chunk readChunk();
    // Without the connection's lock: adds the rows to the index.
    void putChunk(const Chunk& chunk);
    void restartLoad();
    // With the connection's lock held: the loader's next chunk (see TableLoader).
    std::optional<std::function<void()>> readNext();
    void becomeUnavailable();

    std::shared_ptr<SQLiteDatabase> db_;
    std::shared_ptr<Trim> trim_;
    // The index is built by the loader without holding the connection; everything
    // else touches it with the connection's lock held too (that lock first).
    std::mutex indexMutex_;
    HistoryIndex index_;
    uint64_t loadGeneration_ = 0;  // guarded by indexMutex_
    std::atomic<bool> available_{false};
    int64_t consumed_ = 0;        // last change applied
    int64_t seenChanges_ = -1;    // the connection's total change count when last caught up
    int64_t cursor_ = 0;          // rows with an id up to here are in the index
    TableLoader loader_;
};

}  // namespace quarn
