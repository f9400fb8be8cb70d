#include "sync/BookmarkSyncBridge.hpp"

#include "app/SQLiteDates.hpp"
#include "sync/BookmarkSyncItem.hpp"
#include "sync/SyncKnownKeys.hpp"
#include "sync/SyncPayloadDecoder.hpp"
#include "sync/SyncPayloadEncoder.hpp"
#include "sync/SyncedLibrary.hpp"

#include <algorithm>
#include <chrono>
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

void BookmarkSyncBridge::capture() {
    // Without the local tree there is nothing to write and nothing to compare with.
    const auto local = bookmarks_.tryFetch(std::string(kSelectAll));
    if (!local) return;
    const auto localIDs = idsOf(*local);

    for (const auto& bookmark : *local) {
        const auto item = BookmarkSyncItem::fromBookmark(bookmark);
        if (const auto record = mirror_.record(kCollection, bookmark.id); record && !record->deleted) {
            const auto stored = syncPayloadDecoder.decode<BookmarkSyncItem>(record->json);
            if (stored && *stored == item) continue;
        }
        const auto json = syncPayloadEncoder.encode(item);
        if (!json) continue;
        mirror_.upsertLocal(kCollection, bookmark.id, *json, secondsSince1970(now()));
    }

    const auto live = mirror_.tryLiveRecords(kCollection);
    if (!live) return;
    const auto known = knownKeys(mirror_, SyncDatabase::kBookmarksKnownKey);
    bool arrived = false;
    for (const auto& record : *live) {
        if (localIDs.contains(record.key)) continue;
        if (known.contains(record.key))
            mirror_.deleteLocal(kCollection, record.key, secondsSince1970(now()));
        else
            arrived = true;
    }
    if (arrived)
        apply();  // writes the known list itself
    else
        storeKnownKeys(mirror_, kCollection, SyncDatabase::kBookmarksKnownKey, localIDs);
}

void BookmarkSyncBridge::apply() {
    std::unordered_set<std::string> liveIDs;
    const auto remote = SyncedLibrary(mirror_).tryItems<BookmarkSyncItem>(kCollection, &liveIDs);
    if (!remote) return;

    // Deleted elsewhere: known here and without a live record now. A bookmark made
    // since the last capture is not known, and one whose record does not decode
    // still has a live row: both stay. The cascade on parent_id takes a folder's
    // descendants with it.
    if (const auto local = bookmarks_.tryFetch(std::string(kSelectAll))) {
        const auto known = knownKeys(mirror_, SyncDatabase::kBookmarksKnownKey);
        for (const auto& bookmark : *local) {
            if (!known.contains(bookmark.id) || liveIDs.contains(bookmark.id)) continue;
            try {
                bookmarks_.db()->execute(kDeleteBookmark, {bookmark.id});
            } catch (const SQLiteError&) {
            }
        }
    }

    std::unordered_set<std::string> remoteIDs;
    for (const auto& item : *remote) remoteIDs.insert(item.id);
    auto present = idsOf(bookmarks_.fetch(std::string(kSelectAll)));

    // Folders first, then by position; equal ones keep the newest change first.
    std::vector<const BookmarkSyncItem*> unplaced;
    unplaced.reserve(remote->size());
    for (const auto& item : *remote) unplaced.push_back(&item);
    std::stable_sort(unplaced.begin(), unplaced.end(), [](const auto* a, const auto* b) {
        if (a->isFolder != b->isFolder) return a->isFolder;
        return a->position < b->position;
    });

    const auto place = [&](const BookmarkSyncItem& item, std::optional<std::string> parent) {
        auto bookmark = item.bookmark();
        bookmark.parentID = std::move(parent);
        bookmarks_.upsert(bookmark);
        present.insert(item.id);
    };
    while (!unplaced.empty()) {
        std::vector<const BookmarkSyncItem*> deferred;
        for (const auto* item : unplaced) {
            std::optional<std::string> parent = item->parentID;
            // A parent that is no live record: the bookmark goes to the top level.
            if (parent && !remoteIDs.contains(*parent)) parent.reset();
            if (parent && !present.contains(*parent)) {
                deferred.push_back(item);
                continue;
            }
            place(*item, std::move(parent));
        }
        // Nothing placed: what remains names each other as parents (two devices moved
        // two folders into each other). Left unwritten, it would be tombstoned by the
        // next capture everywhere; the first goes to the top level and the rest can follow.
        if (deferred.size() == unplaced.size()) {
            place(*deferred.front(), std::nullopt);
            deferred.erase(deferred.begin());
        }
        unplaced = std::move(deferred);
    }

    if (const auto local = bookmarks_.tryFetch(std::string(kSelectAll)))
        storeKnownKeys(mirror_, kCollection, SyncDatabase::kBookmarksKnownKey, idsOf(*local));
}

}  // namespace quarn
