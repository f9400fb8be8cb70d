#pragma once

#include "base/Dates.hpp"
#include "base/Scheduler.hpp"
#include "library/HistoryStore.hpp"
#include "library/HistorySuggestion.hpp"
#include "sync/SyncDatabase.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quarn {

// Carries the profile's visit history to and from the "history" collection of the
// sync mirror, one record per address. capture runs before the engine's run and
// turns local visits and deletions into pending changes; apply runs after a run
// that changed the collection and writes the live records back as visits.
//
// Deletions travel to every device, so nothing is ever deleted on the strength of
// a read that failed: such a step is skipped and the known-key list kept.
//
// Both run on the main thread, either at once or sliced: a few milliseconds at a
// time with the main loop running in between, `done` called at the end. The bridge
// must outlive a sliced run; two runs of one bridge never overlap.
class HistorySyncBridge {
public:
    using Clock = std::function<Date()>;

    static constexpr int64_t kDefaultLimit = 4000;
    static inline const std::string kCollection = "history";
    // The changed addresses since a time: the title of the newest visit, the number
    // of visits and the newest visit, newest first.
    static constexpr std::string_view kCaptureSQL =
        "SELECT url, (SELECT h2.title FROM history h2 WHERE h2.url = history.url ORDER BY h2.visited_at DESC LIMIT 1) "
        "AS title,\n"
        "       COUNT(*) AS visits, MAX(visited_at) AS last FROM history\n"
        "GROUP BY url HAVING MAX(visited_at) > ? ORDER BY last DESC LIMIT ?";
    // "history.capturedAt" before the first capture: the start of year 1, so every visit counts.
    static constexpr double kDistantPast = -62135596800.0;
    // A stored visit this much earlier than the local one still counts as the same.
    static constexpr double kCaptureTolerance = 0.001;
    // A local visit this much earlier than a record's still counts as the same.
    static constexpr double kApplyTolerance = 1.0;

    HistorySyncBridge(HistoryStore& history, SyncDatabase& mirror, int64_t limit = kDefaultLimit,
                      Clock clock = nullptr);

    void capture();
    void apply();
    void capture(Scheduler& scheduler, std::function<void()> done);
    void apply(Scheduler& scheduler, std::function<void()> done);

    // "history.capturedAt" as stored: shortest decimal text that reads back as the same double.
    static std::string formatSeconds(double seconds);
    // The stored value; none unless the whole text is one finite number.
    static std::optional<double> parseSeconds(std::string_view text);

private:
    class CaptureJob;
    class ApplyJob;

    void captureRow(const HistorySuggestion& row);
    bool insertVisit(const std::string& url, const std::string& title, Date visitedAt);
    Date now() const;

    HistoryStore& history_;
    SyncDatabase& mirror_;
    int64_t limit_;
    Clock clock_;
};

}  // namespace quarn
