#pragma once

#include "sync/SyncDatabase.hpp"
#include "sync/SyncPayloadDecoder.hpp"

#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace quarn {

// The live records of a collection decoded one per step: the same items in the same
// order, and the same live keys, as SyncedLibrary::tryItems, without one long step
// over thousands of records.
template <typename T>
class LiveItemsReader {
public:
    LiveItemsReader(SyncDatabase& mirror, std::string collection)
        : mirror_(mirror), collection_(std::move(collection)) {}

    // The read, then one record a call; true while some remain. A failed read ends it.
    bool step() {
        if (!records_) {
            auto records = mirror_.tryLiveRecords(collection_);
            if (!records) {
                failed_ = true;
                return false;
            }
            records_ = std::move(*records);
            items_.reserve(records_->size());
            return !records_->empty();
        }
        if (next_ < records_->size()) {
            auto& record = (*records_)[next_++];
            if (auto decoded = syncPayloadDecoder.decode<T>(record.json)) items_.push_back(std::move(*decoded));
            liveKeys_.insert(std::move(record.key));
        }
        return next_ < records_->size();
    }

    bool failed() const { return failed_; }
    // Every live key, also of records that do not decode.
    std::unordered_set<std::string>& liveKeys() { return liveKeys_; }
    std::vector<T>& items() { return items_; }

private:
    SyncDatabase& mirror_;
    std::string collection_;
    std::optional<std::vector<SyncRecord>> records_;
    size_t next_ = 0;
    bool failed_ = false;
    std::vector<T> items_;
    std::unordered_set<std::string> liveKeys_;
};

}  // namespace quarn
