#include "sync/BookmarkSyncBridge.hpp"

#include "app/SQLiteDates.hpp"
#include "sync/BookmarkSyncItem.hpp"
#include "sync/BookmarkTableReader.hpp"
#include "sync/LiveItemsReader.hpp"
#include "sync/SlicedWork.hpp"
#include "sync/SyncKnownKeys.hpp"
#include "sync/SyncPayloadDecoder.hpp"
#include "sync/SyncPayloadEncoder.hpp"
#include "sync/SyncedLibrary.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <unordered_set>

namespace quarn {

namespace {

constexpr const char* kDeleteBookmark = "DELETE FROM bookmarks WHERE id = ?";

std::unordered_set<std::string> idsOf(const std::vector<Bookmark>& bookmarks) {
    std::unordered_set<std::string> ids;
    ids.reserve(bookmarks.size());
    for (const auto& bookmark : bookmarks) ids.insert(bookmark.id);
    return ids;
}

}  // namespace

BookmarkSyncBridge::BookmarkSyncBridge(BookmarkStore& bookmarks, SyncDatabase& mirror, Clock clock)
    : bookmarks_(bookmarks), mirror_(mirror), clock_(std::move(clock)) {}

Date BookmarkSyncBridge::now() const { return clock_ ? clock_() : std::chrono::system_clock::now(); }

// The apply's steps: the live records, then the local table, each a piece at a
// time; the deletions, one at a time; the table again and the placement passes, one
// bookmark at a time; the table once more and the known list.
class BookmarkSyncBridge::ApplyJob {
public:
    explicit ApplyJob(BookmarkSyncBridge& bridge) : bridge_(bridge) {}

    bool step() {
        switch (phase_) {
            case Phase::read: {
                if (reader_.step()) return true;
                if (reader_.failed()) return false;  // nothing deleted, the known list kept
                remote_ = std::move(reader_.items());
                table_.emplace(bridge_.bookmarks_);
                phase_ = Phase::readLocal;
                return true;
            }
            case Phase::readLocal: {
                if (table_->step()) return true;
                // Deleted elsewhere: known here and without a live record now. A bookmark
                // made since the last capture is not known, and one whose record does not
                // decode still has a live row: both stay.
                if (!table_->failed()) {
                    const auto& liveIDs = reader_.liveKeys();
                    const auto known = knownKeys(bridge_.mirror_, SyncDatabase::kBookmarksKnownKey);
                    for (const auto& bookmark : table_->bookmarks())
                        if (known.contains(bookmark.id) && !liveIDs.contains(bookmark.id))
                            deletions_.push_back(bookmark.id);
                }
                phase_ = Phase::deletions;
                return true;
            }
            case Phase::deletions:
                if (next_ < deletions_.size()) {
                    // The cascade on parent_id takes a folder's descendants with it.
                    try {
                        bridge_.bookmarks_.db()->execute(kDeleteBookmark, {deletions_[next_]});
                    } catch (const SQLiteError&) {
                    }
                    ++next_;
                    return true;
                }
                table_.emplace(bridge_.bookmarks_);
                phase_ = Phase::prepare;
                return true;
            case Phase::prepare:
                if (table_->step()) return true;
                for (const auto& item : remote_) remoteIDs_.insert(item.id);
                // An unreadable table places every bookmark as if none were here yet.
                if (!table_->failed()) present_ = idsOf(table_->bookmarks());
                // Folders first, then by position; equal ones keep the newest change first.
                for (const auto& item : remote_) unplaced_.push_back(&item);
                std::stable_sort(unplaced_.begin(), unplaced_.end(), [](const auto* a, const auto* b) {
                    if (a->isFolder != b->isFolder) return a->isFolder;
                    return a->position < b->position;
                });
                next_ = 0;
                phase_ = Phase::place;
                return true;
            case Phase::place:
                if (next_ < unplaced_.size()) {
                    placeOrDefer(*unplaced_[next_++]);
                    return true;
                }
                if (!deferred_.empty() && deferred_.size() == unplaced_.size()) {
                    // Nothing placed: what remains names each other as parents (two devices
                    // moved two folders into each other). Left unwritten, it would later be
                    // tombstoned everywhere; the first goes to the top level, the rest follow.
                    place(*deferred_.front(), std::nullopt);
                    deferred_.erase(deferred_.begin());
                }
                unplaced_ = std::move(deferred_);
                deferred_.clear();
                next_ = 0;
                if (unplaced_.empty()) {
                    table_.emplace(bridge_.bookmarks_);
                    phase_ = Phase::finish;
                }
                return true;
            case Phase::finish:
                if (table_->step()) return true;
                if (!table_->failed())
                    storeKnownKeys(bridge_.mirror_, SyncDatabase::kBookmarksKnownKey, reader_.liveKeysInOrder(),
                                   idsOf(table_->bookmarks()));
                return false;
        }
        return false;
    }

private:
    void placeOrDefer(const BookmarkSyncItem& item) {
        std::optional<std::string> parent = item.parentID;
        // A parent that is no live record: the bookmark goes to the top level.
        if (parent && !remoteIDs_.contains(*parent)) parent.reset();
        if (parent && !present_.contains(*parent)) {
            deferred_.push_back(&item);
            return;
        }
        place(item, std::move(parent));
    }

    void place(const BookmarkSyncItem& item, std::optional<std::string> parent) {
        auto bookmark = item.bookmark();
        bookmark.parentID = std::move(parent);
        bridge_.bookmarks_.upsert(bookmark);
        present_.insert(item.id);
    }

    enum class Phase { read, readLocal, deletions, prepare, place, finish };
    BookmarkSyncBridge& bridge_;
    Phase phase_ = Phase::read;
    LiveItemsReader<BookmarkSyncItem> reader_{bridge_.mirror_, kCollection};
    std::optional<BookmarkTableReader> table_;
    std::vector<BookmarkSyncItem> remote_;
    std::vector<std::string> deletions_;
    std::unordered_set<std::string> remoteIDs_;
    std::unordered_set<std::string> present_;
    std::vector<const BookmarkSyncItem*> unplaced_;
    std::vector<const BookmarkSyncItem*> deferred_;
    size_t next_ = 0;
};

// The capture's steps: the local tree, read a piece at a time, then written one
// bookmark at a time; the live records, read a piece at a time, then scanned one at
// a time; then the known list, or an apply when a record arrived that the local
// tree lacks.
class BookmarkSyncBridge::CaptureJob {
public:
    explicit CaptureJob(BookmarkSyncBridge& bridge) : bridge_(bridge) {}

    bool step() {
        switch (phase_) {
            case Phase::read: {
                if (table_.step()) return true;
                // Without the local tree there is nothing to write and nothing to compare with.
                if (table_.failed()) return false;
                local_ = std::move(table_.bookmarks());
                localIDs_ = idsOf(local_);
                phase_ = Phase::bookmarks;
                return true;
            }
            case Phase::bookmarks:
                if (next_ < local_.size()) {
                    write(local_[next_++]);
                    return true;
                }
                phase_ = Phase::scanRead;
                return true;
            case Phase::scanRead: {
                if (liveReader_.step()) return true;
                if (liveReader_.failed()) return false;
                live_ = std::move(liveReader_.records());
                liveKeys_.reserve(live_.size());
                known_ = knownKeys(bridge_.mirror_, SyncDatabase::kBookmarksKnownKey);
                next_ = 0;
                phase_ = Phase::scan;
                return true;
            }
            case Phase::scan:
                if (next_ < live_.size()) {
                    const auto& key = live_[next_++].key;
                    liveKeys_.push_back(key);
                    if (localIDs_.contains(key)) return true;
                    if (known_.contains(key))
                        bridge_.mirror_.deleteLocal(kCollection, key, secondsSince1970(bridge_.now()));
                    else
                        arrived_ = true;
                    return true;
                }
                if (arrived_) {
                    apply_ = std::make_unique<ApplyJob>(bridge_);  // writes the known list itself
                    phase_ = Phase::apply;
                    return true;
                }
                storeKnownKeys(bridge_.mirror_, SyncDatabase::kBookmarksKnownKey, liveKeys_, localIDs_);
                return false;
            case Phase::apply:
                return apply_->step();
        }
        return false;
    }

private:
    void write(const Bookmark& bookmark) {
        const auto item = BookmarkSyncItem::fromBookmark(bookmark);
        if (const auto record = bridge_.mirror_.record(kCollection, bookmark.id); record && !record->deleted) {
            const auto stored = syncPayloadDecoder.decode<BookmarkSyncItem>(record->json);
            if (stored && *stored == item) return;
        }
        const auto json = syncPayloadEncoder.encode(item);
        if (!json) return;
        bridge_.mirror_.upsertLocal(kCollection, bookmark.id, *json, secondsSince1970(bridge_.now()));
    }

    enum class Phase { read, bookmarks, scanRead, scan, apply };
    BookmarkSyncBridge& bridge_;
    Phase phase_ = Phase::read;
    BookmarkTableReader table_{bridge_.bookmarks_};
    std::vector<Bookmark> local_;
    std::unordered_set<std::string> localIDs_;
    LiveRecordsReader liveReader_{bridge_.mirror_, kCollection};
    std::vector<SyncRecord> live_;
    std::vector<std::string> liveKeys_;
    std::unordered_set<std::string> known_;
    bool arrived_ = false;
    std::unique_ptr<ApplyJob> apply_;
    size_t next_ = 0;
};

namespace {

template <typename Job>
std::shared_ptr<SlicedWork> workOf(std::shared_ptr<Job> job, BookmarkStore& bookmarks, SyncDatabase& mirror) {
    return std::make_shared<SlicedWork>(std::vector<SQLiteDatabase*>{bookmarks.db().get(), &mirror.db()},
                                        [job] { return job->step(); });
}

}  // namespace

void BookmarkSyncBridge::capture() { workOf(std::make_shared<CaptureJob>(*this), bookmarks_, mirror_)->runAll(); }

void BookmarkSyncBridge::apply() { workOf(std::make_shared<ApplyJob>(*this), bookmarks_, mirror_)->runAll(); }

void BookmarkSyncBridge::capture(Scheduler& scheduler, std::function<void()> done) {
    workOf(std::make_shared<CaptureJob>(*this), bookmarks_, mirror_)->runSliced(scheduler, std::move(done));
}

void BookmarkSyncBridge::apply(Scheduler& scheduler, std::function<void()> done) {
    workOf(std::make_shared<ApplyJob>(*this), bookmarks_, mirror_)->runSliced(scheduler, std::move(done));
}

}  // namespace quarn
