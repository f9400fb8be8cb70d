#pragma once

#include "sync/SyncDatabase.hpp"
#include "sync/SyncPayloadDecoder.hpp"

#include <iterator>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace quarn {

// The live records of a collection read a piece per step, then put in the order of
// SyncDatabase::tryLiveRecords: a large collection never costs one long step.
class LiveRecordsReader {
public:
    static constexpr int64_t kRecordsPerStep = 200;

    LiveRecordsReader(SyncDatabase& mirror, std::string collection)
        : mirror_(mirror), collection_(std::move(collection)) {}

    // One piece a call; true while some remain. A failed read ends it.
    bool step() {
        auto piece = mirror_.tryLiveRecordsAfter(collection_, after_, kRecordsPerStep);
        if (!piece) {
            failed_ = true;
            return false;
        }
        const bool last = static_cast<int64_t>(piece->size()) < kRecordsPerStep;
        if (!piece->empty()) after_ = piece->back().key;
        std::move(piece->begin(), piece->end(), std::back_inserter(records_));
        if (!last) return true;
        SyncDatabase::sortNewestChangeFirst(records_);
        return false;
    }

    bool failed() const { return failed_; }
    std::vector<SyncRecord>& records() { return records_; }

private:
    SyncDatabase& mirror_;
    std::string collection_;
    std::optional<std::string> after_;
    bool failed_ = false;
    std::vector<SyncRecord> records_;
};

// The live records of a collection decoded one per step: the same items in the same
// order, and the same live keys, as SyncedLibrary::tryItems, without one long step
// over thousands of records.
template <typename T>
class LiveItemsReader {
public:
    LiveItemsReader(SyncDatabase& mirror, std::string collection) : records_(mirror, std::move(collection)) {}

    // The read a piece at a time, then one record a call; true while some remain.
    // A failed read ends it.
    bool step() {
        if (!read_) {
            if (records_.step()) return true;
            if (records_.failed()) return false;
            read_ = true;
            items_.reserve(records_.records().size());
            keys_.reserve(records_.records().size());
            return !records_.records().empty();
        }
        auto& records = records_.records();
        if (next_ < records.size()) {
            auto& record = records[next_++];
            if (auto decoded = syncPayloadDecoder.decode<T>(record.json)) items_.push_back(std::move(*decoded));
            liveKeys_.insert(record.key);
            keys_.push_back(std::move(record.key));
        }
        return next_ < records.size();
    }

    bool failed() const { return records_.failed(); }
    // Every live key, also of records that do not decode.
    std::unordered_set<std::string>& liveKeys() { return liveKeys_; }
    // The same keys, newest change first.
    const std::vector<std::string>& liveKeysInOrder() const { return keys_; }
    std::vector<T>& items() { return items_; }

private:
    LiveRecordsReader records_;
    bool read_ = false;
    size_t next_ = 0;
    std::vector<T> items_;
    std::unordered_set<std::string> liveKeys_;
    std::vector<std::string> keys_;
};

}  // namespace quarn
