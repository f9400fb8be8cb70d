#pragma once

#include "base/Dates.hpp"
#include "canvas/CanvasSyncBridge.hpp"
#include "library/SearchHistoryLibrary.hpp"
#include "search/SearchPreferences.hpp"
#include "sync/DeviceTabs.hpp"
#include "sync/FavoriteItem.hpp"
#include "sync/HandoffItem.hpp"
#include "sync/ReadingItem.hpp"
#include "sync/RemoteTab.hpp"
#include "sync/SearchHistoryItem.hpp"
#include "sync/SyncDatabase.hpp"
#include "sync/SyncPayloadDecoder.hpp"
#include "sync/SyncedPreferences.hpp"
#include "windows/FavoritesLibrary.hpp"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quarn {

// Typed reads and writes of the synchronised collections that have no local
// store of their own (search preferences, device tabs, favorites, the reading
// list, hand-offs, the search history). The mirror is their only store: a write
// is a pending local change that the next sync run pushes; a collection is read
// again only when its rows changed since the last read (the start page of every
// new tab reads them all), and then only records whose payload changed are decoded
// again. Records that do not decode count as absent. The library schedules no sync itself. Main thread only; copies share
// the mirror and what was decoded.
class SyncedLibrary : public FavoritesLibrary, public SearchHistoryLibrary {
public:
    using Clock = std::function<Date()>;

    static constexpr size_t kOpenTabLimit = 200;
    static constexpr size_t kClosedTabLimit = 25;

    explicit SyncedLibrary(SyncDatabase& mirror, Clock clock = nullptr);

    SyncDatabase& mirror() const { return mirror_; }

    // The payload of a live record; none when absent, deleted or not decodable.
    template <typename T>
    std::optional<T> item(const std::string& collection, const std::string& key) const {
        const auto record = mirror_.record(collection, key);
        if (!record || record->deleted) return std::nullopt;
        auto decoded = syncPayloadDecoder.decode<T>(record->json);
        if (!decoded) return std::nullopt;
        return std::move(*decoded);
    }

    // The decodable payloads of a collection's live records, newest change first.
    template <typename T>
    std::vector<T> items(const std::string& collection) const {
        std::vector<T> out;
        for (const auto& item : sharedItems<T>(collection)) out.push_back(*item);
        return out;
    }

    // The same without copying them: each payload is the one the library keeps, and
    // it never changes, whatever the mirror does afterwards.
    template <typename T>
    std::vector<std::shared_ptr<const T>> sharedItems(const std::string& collection) const {
        const auto records = decodedRecords<T>(collection);
        std::vector<std::shared_ptr<const T>> out;
        out.reserve(records->size());
        for (const auto& record : *records)
            if (record.value) out.push_back(record.value);
        return out;
    }
    // The same, reporting a failed read instead of passing it off as an empty
    // collection. With `liveKeys`, also the keys of every live record, those whose
    // payload does not decode included: a key is absent only when it has no live row.
    template <typename T>
    SyncDatabase::Result<std::vector<T>> tryItems(const std::string& collection,
                                                  std::unordered_set<std::string>* liveKeys = nullptr) const {
        auto records = mirror_.tryLiveRecords(collection);
        if (!records) return std::unexpected(records.error());
        std::vector<T> out;
        out.reserve(records->size());
        for (auto& record : *records) {
            if (auto decoded = syncPayloadDecoder.decode<T>(record.json)) out.push_back(std::move(*decoded));
            if (liveKeys) liveKeys->insert(std::move(record.key));
        }
        return out;
    }

    // Search preferences.
    SearchPreferences preferences() const;
    std::optional<SyncedPreferences> storedPreferences() const;
    // Written only when a field differs from what is stored (or from the defaults
    // while nothing is stored).
    void storePreferences(const SearchPreferences& preferences);

    // This device's open and recently closed tabs, cut to their limits. A record
    // is rewritten only when its tabs (for "tabs" also the device name) changed.
    void storeDeviceTabs(const std::vector<RemoteTab>& openTabs, const std::vector<RemoteTab>& closedTabs,
                         const std::string& deviceID, const std::string& deviceName, const std::string& platform);
    // Devices with tabs in the collection, but the one left out, newest first.
    std::vector<DeviceTabs> deviceTabs(const std::optional<std::string>& excludedDeviceID,
                                       const std::string& collection) const;
    // The same records, shared with what the library decoded rather than copied.
    std::vector<std::shared_ptr<const DeviceTabs>> sharedDeviceTabs(const std::optional<std::string>& excludedDeviceID,
                                                                    const std::string& collection) const;
    std::vector<DeviceTabs> otherDevicesTabs(const std::optional<std::string>& excludedDeviceID) const;
    std::vector<DeviceTabs> otherDevicesClosedTabs(const std::optional<std::string>& excludedDeviceID) const;

    // Favorites, the reading list and hand-offs.
    std::vector<FavoriteItem> favorites() const;
    bool isFavorite(const std::string& url) const;
    // The favorite of this address: the stored one when there is one, else a new
    // one placed after the others.
    FavoriteItem addFavorite(const std::string& title, const std::string& url) override;
    // Removes every favorite of exactly this address.
    void removeFavorite(const std::string& url) override;
    bool hasFavorite(const std::string& url) const override { return isFavorite(url); }
    std::vector<ReadingItem> readingItems() const;
    // Adds the page, or marks it unread again with a new added time.
    void addReadingItem(const std::string& title, const std::string& url);
    std::vector<HandoffItem> handoffItems() const;

    // Canvas records, written by the canvas bridge: a header, or every live header
    // or card record of the collection, newest change first. A payload is of a kind
    // only when it holds every key of that kind.
    std::optional<CanvasSyncBridge::BoardHeader> canvasBoardHeader(const std::string& collection,
                                                                   const std::string& key) const {
        return item<CanvasSyncBridge::BoardHeader>(collection, key);
    }
    std::vector<CanvasSyncBridge::BoardHeader> canvasBoardHeaders(const std::string& collection) const {
        return items<CanvasSyncBridge::BoardHeader>(collection);
    }
    std::vector<CanvasSyncBridge::CardRecord> canvasCardRecords(const std::string& collection) const {
        return items<CanvasSyncBridge::CardRecord>(collection);
    }

    // Search history.
    // Counts one more search of the cleaned query under its lower-cased key.
    void recordSearch(std::string_view query);
    // Past searches containing the typed text (folded) but not equal to it: those
    // starting with it first, then by count and last use.
    std::vector<SearchHistoryItem> matchingSearches(std::string_view text, size_t limit) const override;
    // Queries sharing a significant term with the query, most recent first.
    std::vector<std::string> relatedSearches(std::string_view query, size_t limit) const;
    std::vector<SearchHistoryItem> recentSearches(size_t limit) const;
    // Deletes the past search stored under the query in lower case.
    void removeSearch(std::string_view query);
    std::optional<SearchPreferences> storedSearchPreferences() const override;

private:
    Date now() const;

    SyncDatabase& mirror_;
    Clock clock_;

    // A live record as last read: its payload none when it does not decode.
    template <typename T>
    struct DecodedRecord {
        std::string key;
        std::string json;
        std::shared_ptr<const T> value;
    };

    // The live records of a collection, newest change first. Read again only when
    // the collection's stamp changed, and then a record whose payload is the same
    // text as before keeps what was decoded from it. A failed read is empty and
    // kept for nothing.
    template <typename T>
    std::shared_ptr<const std::vector<DecodedRecord<T>>> decodedRecords(const std::string& collection) const {
        using Records = std::vector<DecodedRecord<T>>;
        // The stamp is read first: a change made meanwhile makes the next read look again.
        const auto stamp = mirror_.collectionStamp(collection);
        const Decoded::Key slotKey{collection, std::type_index(typeid(T))};
        std::shared_ptr<const Records> known;
        {
            std::lock_guard guard(decoded_->mutex);
            if (auto found = decoded_->collections.find(slotKey); found != decoded_->collections.end()) {
                known = std::static_pointer_cast<const Records>(found->second.records);
                if (stamp && found->second.stamp == *stamp) return known;
            }
        }
        auto rows = mirror_.tryLiveRecords(collection);
        if (!rows) return std::make_shared<const Records>();
        std::unordered_map<std::string_view, const DecodedRecord<T>*> byKey;
        if (known) {
            byKey.reserve(known->size());
            for (const auto& record : *known) byKey.emplace(record.key, &record);
        }
        auto fresh = std::make_shared<Records>();
        fresh->reserve(rows->size());
        for (auto& row : *rows) {
            std::shared_ptr<const T> value;
            if (auto found = byKey.find(row.key); found != byKey.end() && found->second->json == row.json) {
                value = found->second->value;
            } else if (auto decoded = syncPayloadDecoder.decode<T>(row.json)) {
                value = std::make_shared<const T>(std::move(*decoded));
            }
            fresh->push_back({std::move(row.key), std::move(row.json), std::move(value)});
        }
        std::lock_guard guard(decoded_->mutex);
        decoded_->collections[slotKey] = {stamp, fresh};
        return fresh;
    }

    // What was last read of each collection, per payload type, and the
    // collection's stamp then (none when it could not be read).
    struct Decoded {
        using Key = std::pair<std::string, std::type_index>;
        struct Collection {
            std::optional<SyncDatabase::CollectionStamp> stamp;
            std::shared_ptr<const void> records;
        };
        std::mutex mutex;
        std::map<Key, Collection> collections;
    };
    std::shared_ptr<Decoded> decoded_ = std::make_shared<Decoded>();
};

}  // namespace quarn
