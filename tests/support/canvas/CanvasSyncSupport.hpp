#pragma once

#include "app/SQLiteDates.hpp"
#include "canvas/CanvasBoard.hpp"
#include "canvas/CanvasSyncBridge.hpp"
#include "sync/SyncDatabase.hpp"

#include <sqlite3.h>

#include <string>
#include <vector>

namespace quarn::test {

// Through milliseconds, so that a fraction such as 0.25 s stays exact.
inline Date secondsAt(double seconds) { return *dateFromMillisecondsSince1970(seconds * 1000); }

// A text card created and last changed at the given time.
inline CanvasCard canvasCard(std::string title, double seconds, double x = 0) {
    CanvasCard card;
    card.id = Uuid::random();
    card.kind = CanvasCard::Kind::text;
    card.title = std::move(title);
    card.text = "text of " + card.title;
    card.x = x;
    card.y = 40;
    card.width = 240;
    card.height = 140;
    card.createdAt = secondsAt(seconds);
    card.modifiedAt = card.createdAt;
    return card;
}

inline CanvasBoard canvasBoard(std::string name, std::vector<CanvasCard> cards, bool synced, double seconds) {
    CanvasBoard board;
    board.id = Uuid::random();
    board.name = std::move(name);
    board.cards = std::move(cards);
    board.isSynced = synced;
    board.createdAt = secondsAt(seconds);
    board.modifiedAt = board.createdAt;
    return board;
}

// The titles of a board's cards, in its order.
inline std::vector<std::string> cardTitles(const CanvasBoard& board) {
    std::vector<std::string> titles;
    for (const auto& card : board.cards) titles.push_back(card.title);
    return titles;
}

// Rows of the mirror changed so far on this connection: inserts, updates and deletes.
inline int64_t mirrorChanges(SyncDatabase& mirror) { return sqlite3_total_changes64(mirror.db().handle()); }

// The keys of the collection's live rows, sorted.
inline std::vector<std::string> liveCanvasKeys(SyncDatabase& mirror) {
    std::vector<std::string> keys;
    for (const auto& row : mirror.liveRecords(CanvasSyncBridge::kCollection)) keys.push_back(row.key);
    std::sort(keys.begin(), keys.end());
    return keys;
}

// The collection's tombstoned keys, sorted.
inline std::vector<std::string> tombstonedCanvasKeys(SyncDatabase& mirror) {
    std::vector<std::string> keys;
    for (const auto& row :
         mirror.fetchRecords("SELECT * FROM records WHERE collection = 'canvas' AND deleted = 1 ORDER BY key"))
        keys.push_back(row.key);
    return keys;
}

}  // namespace quarn::test
