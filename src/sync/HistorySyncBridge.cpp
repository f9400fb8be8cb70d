#include "sync/HistorySyncBridge.hpp"

#include "app/SQLiteDates.hpp"
#include "base/Url.hpp"
#include "sync/HistorySyncItem.hpp"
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

void HistorySyncBridge::capture() {
    const auto stored = mirror_.metaValue(SyncDatabase::kHistoryCapturedAtKey);
    const double capturedSince = (stored ? parseSeconds(*stored) : std::nullopt).value_or(kDistantPast);
    const double captureStart = secondsSince1970(now());

    const auto rows = history_.tryQuerySuggestions(std::string(kCaptureSQL), {capturedSince, limit_});
    // Without the changed rows the lower bound stays, so the next capture reads them.
    if (rows)
        for (const auto& row : *rows) captureRow(row);

    scanMirror(captureStart);
    if (rows) mirror_.setMetaValue(SyncDatabase::kHistoryCapturedAtKey, formatSeconds(captureStart));
}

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

void HistorySyncBridge::scanMirror(double captureStart) {
    // An unreadable history is not an empty one: taking it for one would delete
    // every known address on every device. The old known list stays as it is.
    auto local = history_.tryFetchDistinctURLs();
    if (!local) return;
    const auto live = mirror_.tryLiveRecords(kCollection);
    if (!live) return;
    const auto known = knownKeys(mirror_, SyncDatabase::kHistoryKnownKey);

    for (const auto& record : *live) {
        if (local->contains(record.key)) continue;
        if (known.contains(record.key)) {
            mirror_.deleteLocal(kCollection, record.key, captureStart);
            continue;
        }
        // Arrived while no apply ran.
        const auto item = syncPayloadDecoder.decode<HistorySyncItem>(record.json);
        if (!item || !isWebAddress(item->url)) continue;
        if (insertVisit(item->url, item->title, item->lastVisit)) local->insert(item->url);
    }
    storeKnownKeys(mirror_, kCollection, SyncDatabase::kHistoryKnownKey, *local);
}

// ---------------------------------------------------------------------------
// Apply

void HistorySyncBridge::apply() {
    std::unordered_set<std::string> liveKeys;
    const auto items = SyncedLibrary(mirror_).tryItems<HistorySyncItem>(kCollection, &liveKeys);
    if (!items) return;

    // Deleted elsewhere: the address has no live record any more. A record that is
    // live but does not decode deletes nothing.
    for (const auto& address : knownKeys(mirror_, SyncDatabase::kHistoryKnownKey)) {
        if (liveKeys.contains(address)) continue;
        try {
            history_.db()->execute(kDeleteAddress, {address});
        } catch (const SQLiteError&) {
        }
    }

    // Newest change first, so the newest record of an address wins.
    std::unordered_map<std::string, const HistorySyncItem*> byAddress;
    for (const auto& item : *items) byAddress.try_emplace(item.url, &item);
    for (const auto& [address, item] : byAddress) {
        if (!isWebAddress(address)) continue;
        const auto newest = history_.fetchLastVisit(address);
        if (newest && secondsSince1970(*newest) >= secondsSince1970(item->lastVisit) - kApplyTolerance) continue;
        insertVisit(item->url, item->title, item->lastVisit);
    }

    if (const auto local = history_.tryFetchDistinctURLs())
        storeKnownKeys(mirror_, kCollection, SyncDatabase::kHistoryKnownKey, *local);
}

}  // namespace quarn
