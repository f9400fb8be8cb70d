/*
 * Turns typed payloads into records of a shared mirror database and back, with one named
 * collection for each kind of data. Reads of whole collections go through the header's templates,
 * which keep decoded payloads and hand out copies or shared pointers; sorting, filtering and
 * limits are applied here afterwards. Writes encode the payload and stamp it with the injected
 * clock. Where a write depends on what is already stored, it first reads through a helper that
 * keeps a failed read distinct from a missing record.
 */
#include "sync/SyncedLibrary.hpp"

#include "base/Text.hpp"
#include "base/Url.hpp"
#include "base/Uuid.hpp"
#include "search/SearchResultsAddress.hpp"
#include "sync/SyncPayloadEncoder.hpp"

#include <algorithm>
#include <chrono>
#include <limits>
#include <unordered_set>

namespace quarn {

namespace {

const std::string kPrefs = "prefs";
const std::string kTabs = "tabs";
const std::string kClosed = "closed";
const std::string kFavorites = "favorites";
const std::string kReading = "reading";
const std::string kHandoff = "handoff";
const std::string kSearches = "searches";

// The mirror takes change times as seconds with a fraction, so 1500 ms becomes 1.5.
double secondsSince1970(Date date) { return fractionalMillisecondsSince1970(date) / 1000.0; }

// Taking the smaller of size and limit keeps the end iterator inside the vector: 3 tabs with a
// limit of 200 give 3, 230 tabs give the first 200.
std::vector<RemoteTab> firstTabs(const std::vector<RemoteTab>& tabs, size_t limit) {
    return {tabs.begin(), tabs.begin() + static_cast<std::ptrdiff_t>(std::min(tabs.size(), limit))};
}

// A live record as stored: `live` false when absent or deleted, `payload`
// none when it does not decode (which a store always rewrites).
template <typename T>
struct Stored {
    bool live = false;
    std::optional<T> payload;
    bool undecodable() const { return live && !payload; }
};

// The stored record, or the read's error. A write that is skipped when nothing
// changed is skipped only after a read that worked: a failed read never passes
// for "unchanged" or "absent".
template <typename T>
SyncDatabase::Result<Stored<T>> tryStored(SyncDatabase& mirror, const std::string& collection,
                                          const std::string& key) {
    auto record = mirror.tryRecord(collection, key);
    if (!record) return std::unexpected(record.error());
    Stored<T> stored;
    // The outer result carries a read error, the inner optional a missing row. A deleted row is
    // treated like a missing one, so `live` stays false for both.
    if (!*record || (*record)->deleted) return stored;
    stored.live = true;
    if (auto decoded = syncPayloadDecoder.decode<T>((*record)->json)) stored.payload = std::move(*decoded);
    return stored;
}

// A payload that cannot be encoded leaves the mirror as it was, and the caller gets no sign of it.
template <typename T>
void write(SyncDatabase& mirror, const std::string& collection, const std::string& key, const T& payload,
           Date modifiedAt) {
    const auto encoded = syncPayloadEncoder.encode(payload);
    if (!encoded) return;
    mirror.upsertLocal(collection, key, *encoded, secondsSince1970(modifiedAt));
}

}  // namespace

SyncedLibrary::SyncedLibrary(SyncDatabase& mirror, Clock clock) : mirror_(mirror), clock_(std::move(clock)) {}

// An empty clock falls back to the system time.
Date SyncedLibrary::now() const { return clock_ ? clock_() : std::chrono::system_clock::now(); }

// ---------------------------------------------------------------------------
// Preferences

std::optional<SyncedPreferences> SyncedLibrary::storedPreferences() const {
    // The collection holds a single record, so its name doubles as the key.
    return item<SyncedPreferences>(kPrefs, kPrefs);
}

SearchPreferences SyncedLibrary::preferences() const {
    const auto stored = storedPreferences();
    return stored ? stored->search : SearchPreferences{};
}

// Unlike preferences(), this keeps "nothing usable stored" apart from stored values that happen to
// equal the defaults.
std::optional<SearchPreferences> SyncedLibrary::storedSearchPreferences() const {
    const auto stored = storedPreferences();
    if (!stored) return std::nullopt;
    return stored->search;
}

void SyncedLibrary::storePreferences(const SearchPreferences& preferences) {
    // Default preferences over an absent record are skipped, so they create no record. A failed
    // read or an undecodable record does not pass the test below and leads to a write.
    const auto stored = tryStored<SyncedPreferences>(mirror_, kPrefs, kPrefs);
    if (stored && !stored->undecodable() &&
        preferences == (stored->payload ? stored->payload->search : SearchPreferences{}))
        return;
    write(mirror_, kPrefs, kPrefs, SyncedPreferences{preferences}, now());
}

// ---------------------------------------------------------------------------
// Device tabs

void SyncedLibrary::storeDeviceTabs(const std::vector<RemoteTab>& openTabs, const std::vector<RemoteTab>& closedTabs,
                                    const std::string& deviceID, const std::string& deviceName,
                                    const std::string& platform) {
    // The platform and the time never count as a change.
    const Date written = now();
    // The cut comes before the comparison: the stored list is already cut, so 230 open tabs
    // compared whole would never equal the stored 200 and would be written on each call.
    const auto open = firstTabs(openTabs, kOpenTabLimit);
    const auto storedOpen = tryStored<DeviceTabs>(mirror_, kTabs, deviceID);
    const bool openUnchanged = storedOpen && storedOpen->payload && storedOpen->payload->tabs == open &&
                               storedOpen->payload->deviceName == deviceName;
    // An absent record counts as changed, so even an empty list of open tabs creates one. The same
    // instant goes into the payload and the record's change time.
    if (!openUnchanged) write(mirror_, kTabs, deviceID, DeviceTabs{deviceID, deviceName, platform, open, written}, written);

    const auto closed = firstTabs(closedTabs, kClosedTabLimit);
    const auto storedClosed = tryStored<DeviceTabs>(mirror_, kClosed, deviceID);
    // An empty list creates no record, but empties one that exists.
    const bool closedUnchanged = storedClosed && (storedClosed->payload ? storedClosed->payload->tabs == closed
                                                                        : !storedClosed->live && closed.empty());
    // A live record that does not decode has no payload but is still live, so it is rewritten even
    // when the list is empty. A new device name alone does not rewrite this record.
    if (!closedUnchanged)
        write(mirror_, kClosed, deviceID, DeviceTabs{deviceID, deviceName, platform, closed, written},
              written);
}

std::vector<DeviceTabs> SyncedLibrary::deviceTabs(const std::optional<std::string>& excludedDeviceID,
                                                  const std::string& collection) const {
    std::vector<DeviceTabs> devices;
    for (const auto& device : sharedDeviceTabs(excludedDeviceID, collection)) devices.push_back(*device);
    return devices;
}

std::vector<std::shared_ptr<const DeviceTabs>> SyncedLibrary::sharedDeviceTabs(
    const std::optional<std::string>& excludedDeviceID, const std::string& collection) const {
    auto devices = sharedItems<DeviceTabs>(collection);
    // Devices whose list was emptied still have a live record, so they are dropped here rather
    // than shown without tabs.
    std::erase_if(devices, [&](const auto& device) {
        return device->tabs.empty() || (excludedDeviceID && device->deviceID == *excludedDeviceID);
    });
    // The order follows the time inside the payload, not the mirror's change order, which only
    // settles ties because the sort is stable.
    std::stable_sort(devices.begin(), devices.end(), [](const auto& a, const auto& b) {
        return a->updatedAt > b->updatedAt;
    });
    return devices;
}

std::vector<DeviceTabs> SyncedLibrary::otherDevicesTabs(const std::optional<std::string>& excludedDeviceID) const {
    return deviceTabs(excludedDeviceID, kTabs);
}

std::vector<DeviceTabs> SyncedLibrary::otherDevicesClosedTabs(
    const std::optional<std::string>& excludedDeviceID) const {
    return deviceTabs(excludedDeviceID, kClosed);
}

// ---------------------------------------------------------------------------
// Favorites, reading list, hand-offs

std::vector<FavoriteItem> SyncedLibrary::favorites() const { return items<FavoriteItem>(kFavorites); }

// Addresses are compared as exact text, so a trailing slash makes a different favorite.
bool SyncedLibrary::isFavorite(const std::string& url) const {
    return std::ranges::any_of(favorites(), [&](const FavoriteItem& item) { return item.url == url; });
}

FavoriteItem SyncedLibrary::addFavorite(const std::string& title, const std::string& url) {
    auto stored = favorites();
    // Records are keyed by id, not address, so several may hold the same address; sorting first
    // settles which of them is returned.
    sortFavoriteItems(stored);
    for (const auto& item : stored)
        if (item.url == url) return item;

    FavoriteItem made;
    made.id = Uuid::random().toString();
    made.url = url;
    made.title = title;
    if (made.title.empty()) {
        const auto address = Url::parse(url);
        made.title = address && !address->host().empty() ? address->host() : url;
    }
    if (!stored.empty()) {
        // The new item goes one past the highest position, 7 giving 8. The first favorite keeps
        // the default position, as an empty list has no maximum to dereference.
        const auto highest = std::ranges::max_element(stored, {}, &FavoriteItem::position);
        // Saturates instead of overflowing on a position written by another device.
        made.position = highest->position + (highest->position < std::numeric_limits<int64_t>::max() ? 1 : 0);
    }
    made.isPinned = false;
    write(mirror_, kFavorites, made.id, made, now());
    return made;
}

void SyncedLibrary::removeFavorite(const std::string& url) {
    // The loop runs over its own copy, so deleting records in the mirror does not disturb it.
    auto stored = favorites();
    sortFavoriteItems(stored);
    for (const auto& item : stored) {
        // A tombstone for the server, or nothing when the server never had it.
        if (item.url == url) mirror_.deleteLocal(kFavorites, item.id, secondsSince1970(now()));
    }
}

std::vector<ReadingItem> SyncedLibrary::readingItems() const { return items<ReadingItem>(kReading); }

void SyncedLibrary::addReadingItem(const std::string& title, const std::string& url) {
    const Date added = now();
    // The address is the key, so adding a page twice replaces its entry instead of making a second
    // one.
    write(mirror_, kReading, url, ReadingItem{added, false, title, url}, added);
}

std::vector<HandoffItem> SyncedLibrary::handoffItems() const { return items<HandoffItem>(kHandoff); }

// ---------------------------------------------------------------------------
// Search history

void SyncedLibrary::recordSearch(std::string_view query) {
    const std::string cleaned = cleanSearchText(query);
    if (cleaned.empty()) return;
    // Spellings that differ only in case share one record: "Cats" counted 4 times and then "cats"
    // gives a count of 5, shown in the latest spelling.
    const std::string key = text::toLower(cleaned);
    // A stored count that could not be read is not restarted at one.
    const auto stored = tryStored<SearchHistoryItem>(mirror_, kSearches, key);
    if (!stored) return;
    const Date used = now();
    // An absent or undecodable record counts from zero, so this search becomes the first.
    const int64_t count = stored->payload ? stored->payload->count : 0;
    write(mirror_, kSearches, key, SearchHistoryItem{count + 1, used, cleaned}, used);
}

std::vector<SearchHistoryItem> SyncedLibrary::matchingSearches(std::string_view text, size_t limit) const {
    const std::string typed = text::foldForMatching(text::trimSpaces(text));
    // Empty text would be found at position 0 of every query and so match the whole history.
    if (typed.empty() || limit == 0) return {};

    struct Match {
        SearchHistoryItem item;
        bool startsWith;
    };
    std::vector<Match> matches;
    for (auto& item : items<SearchHistoryItem>(kSearches)) {
        const std::string folded = text::foldForMatching(item.query);
        if (folded == typed) continue;  // typed in full: nothing to offer
        const size_t at = folded.find(typed);
        if (at == std::string::npos) continue;
        // `folded` was made before the item is moved away, and `at` is kept as a flag because the
        // sort needs it later.
        matches.push_back({std::move(item), at == 0});
    }
    // A prefix match outranks any count: for "ca", "cat" used once comes before "scar" used 9
    // times. Among equals, the higher count and then the later use wins.
    std::stable_sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) {
        if (a.startsWith != b.startsWith) return a.startsWith;
        if (a.item.count != b.item.count) return a.item.count > b.item.count;
        return a.item.lastUsed > b.item.lastUsed;
    });
    std::vector<SearchHistoryItem> out;
    for (auto& match : matches) {
        if (out.size() == limit) break;
        out.push_back(std::move(match.item));
    }
    return out;
}

std::vector<std::string> SyncedLibrary::relatedSearches(std::string_view query, size_t limit) const {
    // A query that yields no terms has nothing to share, so it has no related searches.
    const auto termList = queryTerms(query);
    if (termList.empty() || limit == 0) return {};
    const std::unordered_set<std::string> terms(termList.begin(), termList.end());
    const std::string folded = text::foldForMatching(query);

    std::vector<SearchHistoryItem> related;
    for (auto& item : items<SearchHistoryItem>(kSearches)) {
        if (text::foldForMatching(item.query) == folded) continue;
        const auto itemTerms = queryTerms(item.query);
        // One shared term is enough, and sharing more does not raise the rank; only the last use
        // orders the result.
        if (std::ranges::any_of(itemTerms, [&](const std::string& term) { return terms.contains(term); }))
            related.push_back(std::move(item));
    }
    std::stable_sort(related.begin(), related.end(),
                     [](const SearchHistoryItem& a, const SearchHistoryItem& b) { return a.lastUsed > b.lastUsed; });
    std::vector<std::string> out;
    for (auto& item : related) {
        if (out.size() == limit) break;
        out.push_back(std::move(item.query));
    }
    return out;
}

std::vector<SearchHistoryItem> SyncedLibrary::recentSearches(size_t limit) const {
    if (limit == 0) return {};
    auto recent = items<SearchHistoryItem>(kSearches);
    std::stable_sort(recent.begin(), recent.end(),
                     [](const SearchHistoryItem& a, const SearchHistoryItem& b) { return a.lastUsed > b.lastUsed; });
    // The size check matters because resize would otherwise pad a shorter list with blank items.
    if (recent.size() > limit) recent.resize(limit);
    return recent;
}

// The text is only lower-cased here, while recordSearch also cleans it before making the key, so
// pass the query as it was stored.
void SyncedLibrary::removeSearch(std::string_view query) {
    mirror_.deleteLocal(kSearches, text::toLower(query), secondsSince1970(now()));
}

}  // namespace quarn
