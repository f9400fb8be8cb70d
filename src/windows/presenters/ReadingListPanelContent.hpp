#pragma once

#include "base/Dates.hpp"
#include "sync/ReadingItem.hpp"
#include "windows/presenters/KeyedRows.hpp"

#include <optional>
#include <string>
#include <vector>

namespace quarn {

class BrowserServices;
class BrowserWindowState;
class SyncedLibrary;

// What the reading-list panel shows: the reading items, newest added first,
// filtered to the unread ones unless all are asked for, or an empty state; and
// what its rows do. Every write goes straight to the sync mirror as a local
// change, then raises the library revision (which redraws the panel) and asks
// for a sync in 4 seconds.
struct ReadingListPanelContent {
    static constexpr double kSyncDelay = 4;

    struct Row {
        ReadingItem item;
        std::string title;   // the item's title, else its address
        std::string detail;  // host · relative time

        KeyedRow keyed() const;
    };

    // Every item in list order; the rows are those shown.
    std::vector<ReadingItem> items;
    std::vector<Row> rows;
    // Without rows: "Nothing saved for later" or "Everything is read".
    std::string emptyTitle;

    std::vector<KeyedRow> keyedRows() const;

    // Items in the library's order (most recently modified first), sorted by
    // addedAt, newest first; equal times keep the library's order.
    static std::vector<ReadingItem> ordered(std::vector<ReadingItem> items);
    static ReadingListPanelContent make(std::vector<ReadingItem> libraryItems, bool showsRead, Date now);
    static ReadingListPanelContent load(const SyncedLibrary& library, bool showsRead, Date now);
    // "host  ·  2 hr. ago"; the host is empty for an unreadable address.
    static std::string detail(const ReadingItem& item, Date now);

    // ---- Actions
    // Loads the item in the selected tab (in a new selected tab without one),
    // then writes it back as read. An unreadable address does nothing at all.
    static void open(BrowserWindowState& state, BrowserServices& services, const ReadingItem& item, Date now);
    // A new selected tab; nothing is written.
    static void openInNewTab(BrowserWindowState& state, const ReadingItem& item);
    static void setRead(BrowserServices& services, const ReadingItem& item, bool isRead, Date now);
    // A tombstone, or no row at all when the server never had the item.
    static void remove(BrowserServices& services, const ReadingItem& item, Date now);
    static void copyLink(BrowserWindowState& state, const ReadingItem& item);
};

}  // namespace quarn
