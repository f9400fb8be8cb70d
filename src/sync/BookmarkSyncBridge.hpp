#pragma once

#include "base/Dates.hpp"
#include "base/Scheduler.hpp"
#include "library/BookmarkStore.hpp"
#include "sync/SyncDatabase.hpp"

#include <functional>
#include <string>
#include <string_view>

namespace quarn {

// Carries the profile's bookmark tree to and from the "bookmarks" collection of
// the sync mirror, one record per bookmark or folder, keyed by its id. capture
// runs before the engine's run, apply after a run that changed the collection.
//
// Deletions travel to every device, so a local bookmark is deleted only when it
// was known (seen live and local after the last capture or apply) and has no
// live record now, and never after a read that failed.
//
// Both run on the main thread, either at once or sliced: a few milliseconds at a
// time with the main loop running in between, `done` called at the end. The bridge
// must outlive a sliced run; two runs of one bridge never overlap.
class BookmarkSyncBridge {
public:
    using Clock = std::function<Date()>;

    static inline const std::string kCollection = "bookmarks";
    static constexpr std::string_view kSelectAll = "SELECT * FROM bookmarks ORDER BY parent_id, position, created_at";

    BookmarkSyncBridge(BookmarkStore& bookmarks, SyncDatabase& mirror, Clock clock = nullptr);

    void capture();
    void apply();
    void capture(Scheduler& scheduler, std::function<void()> done);
    void apply(Scheduler& scheduler, std::function<void()> done);

private:
    class CaptureJob;
    class ApplyJob;

    Date now() const;

    BookmarkStore& bookmarks_;
    SyncDatabase& mirror_;
    Clock clock_;
};

}  // namespace quarn
