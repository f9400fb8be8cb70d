#include "sync/HistorySyncBridge.hpp"

#include "app/SQLiteDates.hpp"
#include "base/Url.hpp"
#include "sync/HistorySyncItem.hpp"
#include "sync/LiveItemsReader.hpp"
#include "sync/SlicedWork.hpp"
#include "sync/SyncKnownKeys.hpp"
#include "sync/SyncPayloadDecoder.hpp"
#include "sync/SyncPayloadEncoder.hpp"
#include "sync/SyncedLibrary.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <unordered_map>

namespace quarn {

namespace {

constexpr const char* kInsertVisit = "INSERT INTO history(url, title, visited_at) VALUES(?,?,?)";
constexpr const char* kDeleteAddress = "DELETE FROM history WHERE url = ?";

bool isWebAddress(const std::string& text) {
    const auto url = Url::parse(text);
    return url && HistoryStore::isRecordable(*url);
}

}  // namespace

HistorySyncBridge::HistorySyncBridge(HistoryStore& history, SyncDatabase& mirror, int64_t limit, Clock clock)
    : history_(history), mirror_(mirror), limit_(limit), clock_(std::move(clock)) {}

Date HistorySyncBridge::now() const { return clock_ ? clock_() : std::chrono::system_clock::now(); }

std::string HistorySyncBridge::formatSeconds(double seconds) {
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, seconds);
    return error == std::errc() ? std::string(buffer, end) : std::string();
}

std::optional<double> HistorySyncBridge::parseSeconds(std::string_view text) {
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

bool HistorySyncBridge::insertVisit(const std::string& url, const std::string& title, Date visitedAt) {
    try {
        history_.db()->execute(kInsertVisit, {url, title, secondsSince1970(visitedAt)});
        return true;
    } catch (const SQLiteError&) {
        return false;
    }
}

// ---------------------------------------------------------------------------
// Capture

// The capture's steps: the changed addresses and the local ones, read before any
// transaction opens (the history index answers outside one, where the statements
// would read the whole table); then the changed addresses, one row at a time; then
// the live records, a piece at a time, scanned for local deletions and for records
// that never reached local history, one record at a time; then the meta entries.
class HistorySyncBridge::CaptureJob {
public:
    explicit CaptureJob(HistorySyncBridge& bridge) : bridge_(bridge) {}

    void read() {
        auto& mirror = bridge_.mirror_;
        const auto stored = mirror.metaValue(SyncDatabase::kHistoryCapturedAtKey);
        const double since = (stored ? parseSeconds(*stored) : std::nullopt).value_or(kDistantPast);
        captureStart_ = secondsSince1970(bridge_.now());
        auto rows = bridge_.history_.tryFetchNewestAddresses(std::string(kCaptureSQL), since, bridge_.limit_);
        // Without the changed rows the lower bound stays, so the next capture reads them.
        rowsRead_ = rows.has_value();
        if (rows) rows_ = std::move(*rows);
        // An unreadable history is not an empty one: taking it for one would
        // delete every known address on every device. The old known list stays.
        auto local = bridge_.history_.tryFetchDistinctURLs();
        localRead_ = local.has_value();
        if (local) local_ = std::move(*local);
    }

    bool step() {
        switch (phase_) {
            case Phase::rows:
                if (next_ < rows_.size()) {
                    bridge_.captureRow(rows_[next_++]);
                    return true;
                }
                phase_ = localRead_ ? Phase::scanLive : Phase::finish;
                return true;
            case Phase::scanLive: {
                if (liveReader_.step()) return true;
                if (liveReader_.failed()) {
                    phase_ = Phase::finish;
                    return true;
                }
                live_ = std::move(liveReader_.records());
                liveKeys_.reserve(live_.size());
                known_ = knownKeys(bridge_.mirror_, SyncDatabase::kHistoryKnownKey);
                scanning_ = true;
                next_ = 0;
                phase_ = Phase::scan;
                return true;
            }
            case Phase::scan:
                if (next_ < live_.size()) {
                    scan(live_[next_++]);
                    return true;
                }
                phase_ = Phase::finish;
                return true;
            case Phase::finish:
                if (scanning_) storeKnownKeys(bridge_.mirror_, SyncDatabase::kHistoryKnownKey, liveKeys_, local_);
                if (rowsRead_)
                    bridge_.mirror_.setMetaValue(SyncDatabase::kHistoryCapturedAtKey, formatSeconds(captureStart_));
                return false;
        }
        return false;
    }

private:
    void scan(const SyncRecord& record) {
        liveKeys_.push_back(record.key);
        if (local_.contains(record.key)) return;
        if (known_.contains(record.key)) {
            bridge_.mirror_.deleteLocal(kCollection, record.key, captureStart_);
            return;
        }
        // Arrived while no apply ran.
        const auto item = syncPayloadDecoder.decode<HistorySyncItem>(record.json);
        if (!item || !isWebAddress(item->url)) return;
        if (bridge_.insertVisit(item->url, item->title, item->lastVisit)) local_.insert(item->url);
    }

    enum class Phase { rows, scanLive, scan, finish };
    HistorySyncBridge& bridge_;
    Phase phase_ = Phase::rows;
    double captureStart_ = 0;
    bool rowsRead_ = false;
    bool localRead_ = false;
    bool scanning_ = false;
    std::vector<HistorySuggestion> rows_;
    size_t next_ = 0;
    std::unordered_set<std::string> local_;
    LiveRecordsReader liveReader_{bridge_.mirror_, kCollection};
    std::vector<SyncRecord> live_;
    std::vector<std::string> liveKeys_;
    std::unordered_set<std::string> known_;
};

void HistorySyncBridge::captureRow(const HistorySuggestion& row) {
    const double last = secondsSince1970(row.lastVisit);
    std::optional<HistorySyncItem> stored;
    if (const auto record = mirror_.record(kCollection, row.url); record && !record->deleted) {
        if (auto decoded = syncPayloadDecoder.decode<HistorySyncItem>(record->json)) stored = std::move(*decoded);
    }
    if (stored && secondsSince1970(stored->lastVisit) >= last - kCaptureTolerance) return;

    HistorySyncItem item;
    item.url = row.url;
    item.title = !row.title.empty() ? row.title : stored ? stored->title : std::string();
    item.lastVisit = row.lastVisit;
    item.visitCount = stored ? stored->visitCount +
                                   std::max<int64_t>(1, history_.countVisits(row.url, stored->lastVisit))
                             : row.visitCount;
    const auto json = syncPayloadEncoder.encode(item);
    if (!json) return;
    mirror_.upsertLocal(kCollection, row.url, *json, last);
}

// ---------------------------------------------------------------------------
// Apply

// The apply's steps: the local addresses, read before any transaction opens (the
// history index answers outside one); the live records, a piece at a time; the
// deletions of known addresses without a live record, one at a time; the visits
// of the live records, one record at a time; the known list. The local addresses
// are kept up to date along the way rather than read again after the writes,
// where the index cannot answer and the read would take the whole table at once.
class HistorySyncBridge::ApplyJob {
public:
    explicit ApplyJob(HistorySyncBridge& bridge) : bridge_(bridge) {}

    void read() {
        if (auto local = bridge_.history_.tryFetchDistinctURLs()) local_ = std::move(*local);
    }

    bool step() {
        switch (phase_) {
            case Phase::read: {
                if (reader_.step()) return true;
                if (reader_.failed()) return false;  // nothing deleted, the known list kept
                const auto& liveKeys = reader_.liveKeys();
                const auto& items = reader_.items();
                // Deleted elsewhere: the address has no live record any more. A record
                // that is live but does not decode deletes nothing.
                for (auto& address : knownKeys(bridge_.mirror_, SyncDatabase::kHistoryKnownKey))
                    if (!liveKeys.contains(address)) deletions_.push_back(address);
                // Newest change first, so the newest record of an address wins.
                std::unordered_set<std::string> seen;
                for (const auto& item : items)
                    if (seen.insert(item.url).second) visits_.push_back(&item);
                phase_ = Phase::deletions;
                return true;
            }
            case Phase::deletions:
                if (next_ < deletions_.size()) {
                    try {
                        bridge_.history_.db()->execute(kDeleteAddress, {deletions_[next_]});
                        if (local_) local_->erase(deletions_[next_]);
                    } catch (const SQLiteError&) {
                    }
                    ++next_;
                    return true;
                }
                next_ = 0;
                phase_ = Phase::visits;
                return true;
            case Phase::visits:
                if (next_ < visits_.size()) {
                    visit(*visits_[next_++]);
                    return true;
                }
                phase_ = Phase::finish;
                return true;
            case Phase::finish:
                if (local_)
                    storeKnownKeys(bridge_.mirror_, SyncDatabase::kHistoryKnownKey, reader_.liveKeysInOrder(), *local_);
                return false;
        }
        return false;
    }

private:
    void visit(const HistorySyncItem& item) {
        if (!isWebAddress(item.url)) return;
        const auto newest = bridge_.history_.fetchLastVisit(item.url);
        if (newest && secondsSince1970(*newest) >= secondsSince1970(item.lastVisit) - kApplyTolerance) return;
        if (bridge_.insertVisit(item.url, item.title, item.lastVisit) && local_) local_->insert(item.url);
    }

    enum class Phase { read, deletions, visits, finish };
    HistorySyncBridge& bridge_;
    Phase phase_ = Phase::read;
    LiveItemsReader<HistorySyncItem> reader_{bridge_.mirror_, kCollection};
    std::vector<std::string> deletions_;
    std::vector<const HistorySyncItem*> visits_;
    // None when it could not be read: the known list then stays as it was.
    std::optional<std::unordered_set<std::string>> local_;
    size_t next_ = 0;
};

// ---------------------------------------------------------------------------
// Running

namespace {

template <typename Job>
std::shared_ptr<SlicedWork> workOf(std::shared_ptr<Job> job, HistoryStore& history, SyncDatabase& mirror,
                                   std::function<void()> start = nullptr) {
    return std::make_shared<SlicedWork>(std::vector<SQLiteDatabase*>{history.db().get(), &mirror.db()},
                                        [job] { return job->step(); }, std::move(start));
}

}  // namespace

void HistorySyncBridge::capture() {
    auto job = std::make_shared<CaptureJob>(*this);
    workOf(job, history_, mirror_, [job] { job->read(); })->runAll();
}

void HistorySyncBridge::apply() {
    auto job = std::make_shared<ApplyJob>(*this);
    workOf(job, history_, mirror_, [job] { job->read(); })->runAll();
}

void HistorySyncBridge::capture(Scheduler& scheduler, std::function<void()> done) {
    auto job = std::make_shared<CaptureJob>(*this);
    workOf(job, history_, mirror_, [job] { job->read(); })->runSliced(scheduler, std::move(done));
}

void HistorySyncBridge::apply(Scheduler& scheduler, std::function<void()> done) {
    auto job = std::make_shared<ApplyJob>(*this);
    workOf(job, history_, mirror_, [job] { job->read(); })->runSliced(scheduler, std::move(done));
}

}  // namespace quarn
