/*
 * Builds the reading-list panel from the library's items and turns row actions into changes of the
 * sync mirror. load passes the items to make, which sorts them, filters them into rows and picks
 * the empty text. Opening an item and setting its read mark share one write helper, while remove
 * goes to the mirror itself; each of these also requests a sync.
 */
#include "windows/presenters/ReadingListPanelContent.hpp"

#include "app/BrowserServices.hpp"
#include "app/SQLiteDates.hpp"
#include "base/I18n.hpp"
#include "base/LocaleFormat.hpp"
#include "base/Url.hpp"
#include "sync/SyncDatabase.hpp"
#include "sync/SyncPayloadEncoder.hpp"
#include "sync/SyncedLibrary.hpp"
#include "tabs/BrowserTab.hpp"
#include "windows/BrowserWindowState.hpp"
#include "windows/WindowHandle.hpp"

#include <algorithm>

namespace quarn {

namespace {

const std::string kReading = "reading";

// The whole item as a local change under its address; the revision and the
// sync request follow even when the payload could not be encoded.
void write(BrowserServices& services, const ReadingItem& item, Date now) {
    // Without a payload the mirror keeps what it had for this address.
    if (const auto payload = syncPayloadEncoder.encode(item))
        services.mirror().upsertLocal(kReading, item.url, *payload, secondsSince1970(now));
    services.requestSync(ReadingListPanelContent::kSyncDelay);
}

}  // namespace

KeyedRow ReadingListPanelContent::Row::keyed() const {
    // The first string depends on the address alone and so survives a new title or read mark. The
    // second changes with anything the row displays, including the relative time inside detail.
    return {"item:" + item.url, title + '\n' + detail + '\n' + (item.isRead ? "read" : "unread")};
}

std::vector<KeyedRow> ReadingListPanelContent::keyedRows() const {
    std::vector<KeyedRow> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(row.keyed());
    return out;
}

std::vector<ReadingItem> ReadingListPanelContent::ordered(std::vector<ReadingItem> items) {
    // The comparison must stay strict, as the sort requires: times 5, 9, 5 give 9 first, then the
    // two 5s in the order they came.
    std::stable_sort(items.begin(), items.end(),
                     [](const ReadingItem& a, const ReadingItem& b) { return a.addedAt > b.addedAt; });
    return items;
}

std::string ReadingListPanelContent::detail(const ReadingItem& item, Date now) {
    const auto address = Url::parse(item.url);
    return trFormat("%s · %s", {address ? address->host() : std::string(),
                                formatRelativeDate(item.addedAt, now, RelativeDateStyle::abbreviated)});
}

ReadingListPanelContent ReadingListPanelContent::make(std::vector<ReadingItem> libraryItems, bool showsRead,
                                                      Date now) {
    ReadingListPanelContent content;
    // Keeps the read items too, since the choice of empty text below depends on them.
    content.items = ordered(std::move(libraryItems));
    for (const auto& item : content.items) {
        if (item.isRead && !showsRead) continue;
        content.rows.push_back({item, item.title.empty() ? item.url : item.title, detail(item, now)});
    }
    // Two read items with showsRead false leave no rows but a filled items list, hence "Everything
    // is read". With showsRead true, rows can be empty only when items is.
    if (content.rows.empty())
        content.emptyTitle = content.items.empty() ? tr("Nothing saved for later") : tr("Everything is read");
    return content;
}

ReadingListPanelContent ReadingListPanelContent::load(const SyncedLibrary& library, bool showsRead, Date now) {
    return make(library.readingItems(), showsRead, now);
}

void ReadingListPanelContent::open(BrowserWindowState& state, BrowserServices& services, const ReadingItem& item,
                                   Date now) {
    const auto address = Url::parse(item.url);
    if (!address) return;
    if (auto selected = state.selectedTab())
        selected->load(*address, true);
    else
        state.openTab(*address, true, nullptr, nullptr);
    // Also when it was read already: opening always writes the read mark.
    ReadingItem read = item;
    read.isRead = true;
    write(services, read, now);
}

void ReadingListPanelContent::openInNewTab(BrowserWindowState& state, const ReadingItem& item) {
    if (const auto address = Url::parse(item.url)) state.openTab(*address, true, nullptr, nullptr);
}

void ReadingListPanelContent::setRead(BrowserServices& services, const ReadingItem& item, bool isRead, Date now) {
    // The whole item is copied because write encodes a complete item, not just the changed flag.
    ReadingItem changed = item;
    changed.isRead = isRead;
    write(services, changed, now);
}

void ReadingListPanelContent::remove(BrowserServices& services, const ReadingItem& item, Date now) {
    // Uses the same kind and address as write, so it reaches the entry that write made.
    services.mirror().deleteLocal(kReading, item.url, secondsSince1970(now));
    services.requestSync(kSyncDelay);
}

void ReadingListPanelContent::copyLink(BrowserWindowState& state, const ReadingItem& item) {
    // Without a window nothing is copied.
    if (auto* window = state.window()) window->copyText(item.url);
}

}  // namespace quarn
