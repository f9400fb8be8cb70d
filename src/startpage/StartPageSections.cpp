/*
 * Turns the data of a StartPageSource into the ordered list of sections the start page shows, and
 * supplies the tile menus and short texts that go with them. build() takes the sections one after
 * another in display order; apart from the hand-offs, each depends on a switch in the settings,
 * and its data is read only when that switch is on. Two results are carried between blocks: the
 * active workspace, whose favorites are shown later, and the most visited rows, which are left out
 * of the recent ones. The removal mark put on a tile here decides which removal its menu offers.
 */
#include "startpage/StartPageSections.hpp"

#include "base/I18n.hpp"
#include "base/Url.hpp"

#include <algorithm>
#include <unordered_set>

namespace quarn {

using Kind = StartPageSection::Kind;
using Removal = StartPageTile::Removal;

// A tile from the synchronised favorites returns early with its own removal entry, whatever
// `isFavorite` says, so it never offers adding as well. A history tile that is not a favorite gets
// four entries: open, copy, add to favorites and remove from history. A tile marked none that is
// already a favorite keeps just the first two.
std::vector<TileMenuItem> tileMenu(const StartPageTile& tile, bool isFavorite) {
    std::vector<TileMenuItem> items{TileMenuItem::openInNewTab, TileMenuItem::copyLink};
    if (tile.removal == Removal::favorite) {
        items.push_back(TileMenuItem::removeFromFavorites);
        return items;
    }
    if (!isFavorite) items.push_back(TileMenuItem::addToFavorites);
    if (tile.removal == Removal::history) items.push_back(TileMenuItem::removeFromHistory);
    return items;
}

std::string label(TileMenuItem item) {
    switch (item) {
        case TileMenuItem::openInNewTab: return tr("Open in New Tab");
        case TileMenuItem::copyLink: return tr("Copy Link");
        case TileMenuItem::removeFromFavorites: return tr("Remove from Favorites");
        case TileMenuItem::addToFavorites: return tr("Add to Favorites");
        case TileMenuItem::removeFromHistory: return tr("Remove from History");
    }
    // Reached only by a value outside the enumerators. The switch has no default, so compilers
    // that check enum switches can warn when a new entry lacks a label.
    return {};
}

namespace {

StartPageSection section(Kind kind, std::string title = {}) {
    // Only the kind is given; the lists and the note start empty, and the caller fills the one
    // that belongs to the kind.
    StartPageSection s{.kind = kind};
    s.title = std::move(title);
    return s;
}

std::vector<StartPageTile> historyTiles(const std::vector<HistorySuggestion>& rows) {
    std::vector<StartPageTile> tiles;
    tiles.reserve(rows.size());
    // The history mark is what makes tileMenu offer removal from history for these tiles.
    for (const auto& row : rows) tiles.push_back({StartPageSections::displayTitle(row), row.url, Removal::history});
    return tiles;
}

}  // namespace

std::string StartPageSections::displayTitle(const HistorySuggestion& row) {
    if (!row.title.empty()) return row.title;
    // An address that does not parse, or that has no host, as a local file's may not, falls
    // through to the full text.
    if (auto url = Url::parse(row.url); url && !url->host().empty()) return url->host();
    return row.url;
}

std::string StartPageSections::handoffSymbol(const std::string& platform) {
    if (platform == "linux") return "desktopcomputer";
    if (platform == "macos") return "laptopcomputer";
    if (platform == "ipados") return "ipad";
    // Any other platform text, the empty one included, gets this symbol.
    return "iphone";
}

std::string StartPageSections::handoffSubtitle(const HandoffItem& item) {
    // front() on an empty list is undefined, so this check must come first.
    if (item.tabs.empty()) return {};
    const RemoteTab& first = item.tabs.front();
    return first.title.empty() ? first.url : first.title;
}

std::string StartPageSections::syncPhaseWord(const SyncCoordinator::Phase& phase) {
    using Case = SyncCoordinator::Phase::Case;
    switch (phase.kind) {
        case Case::off: return tr("Off");
        case Case::signedOut: return tr("Signed out");
        case Case::waitingForKey: return tr("Waiting");
        // Idle and syncing share one word, so the card's text does not change while a sync runs.
        case Case::idle:
        case Case::syncing: return tr("Encrypted");
        case Case::offline: return tr("Offline");
        case Case::failed: return tr("Error");
    }
    return {};
}

std::vector<PrivacyCell> StartPageSections::privacyCells(const StartPageSource& source) {
    const AppSettings settings = source.settings();
    // The rule count is read only while the blocker is on; otherwise the cell says so in place of
    // a number.
    const std::string rules = settings.contentBlockerEnabled ? std::to_string(source.ruleCount()) : tr("Off");
    return {
        {"shield.lefthalf.filled", rules, tr("blocking rules")},
        {"clock", std::to_string(source.historyCount()), tr("visits kept on this computer")},
        {"arrow.triangle.2.circlepath", syncPhaseWord(source.syncPhase()), "Quarn Sync"},  // a name: not translated
    };
}

std::string StartPageSections::privacyNote(bool isSignedIn, bool syncEnabled) {
    // Both conditions are needed: a signed-in user with sync switched off gets the note that says
    // data stays on this computer.
    if (isSignedIn && syncEnabled)
        return tr("No telemetry. What you synchronize is encrypted on this computer before it leaves it.");
    return tr("Quarn Browser sends no telemetry. History, bookmarks and notes stay on this computer.");
}

std::vector<StartPageSection> StartPageSections::build(const StartPageSource& source) {
    std::vector<StartPageSection> sections;
    // Returns before any other read of the source, so a private window touches neither history nor
    // the library.
    if (source.isPrivate()) return sections;
    const AppSettings settings = source.settings();
    const StartPageSettings& show = settings.startPage;

    if (auto handoffs = source.incomingHandoffs(); !handoffs.empty()) {
        // Keeps the front of the list, so the order in which the source returns the items decides
        // which two remain.
        if (handoffs.size() > kHandoffLimit) handoffs.resize(kHandoffLimit);
        auto s = section(Kind::handoffs);
        s.handoffs = std::move(handoffs);
        sections.push_back(std::move(s));
    }

    std::optional<Workspace> active;
    // Either switch needs the workspaces: the chips list them all, while the workspace favorites
    // need only the active one. `active` stays empty if no ID matches.
    if (show.showWorkspaces || show.showFavorites) {
        const auto workspaces = source.workspaces();
        const Uuid activeID = source.activeWorkspaceID();
        for (const auto& workspace : workspaces)
            if (workspace.id == activeID) active = workspace;
        // A single workspace gets no chips, yet `active` has already been found for the favorites
        // below.
        if (show.showWorkspaces && workspaces.size() >= 2) {
            auto s = section(Kind::workspaces);
            for (const auto& workspace : workspaces)
                s.workspaces.push_back({workspace, source.tabCount(workspace.id), workspace.id == activeID});
            sections.push_back(std::move(s));
        }
    }

    if (show.showSyncedFavorites) {
        auto favorites = source.favorites();
        sortFavoriteItems(favorites);
        if (!favorites.empty()) {
            auto s = section(Kind::favorites, tr("Favorites"));
            for (const auto& favorite : favorites) s.tiles.push_back({favorite.title, favorite.url, Removal::favorite});
            sections.push_back(std::move(s));
        }
    }

    // Tests `active` before reading through it. These tiles carry no removal mark, since the
    // favorites here belong to the workspace and not to the synchronised library.
    if (show.showFavorites && active && !active->favorites.empty()) {
        auto s = section(Kind::workspaceFavorites, tr("Workspace favorites"));
        for (const auto& favorite : active->favorites) s.tiles.push_back({favorite.title, favorite.url, Removal::none});
        sections.push_back(std::move(s));
    }

    // The most visited rows are read once and serve both sections.
    std::vector<HistorySuggestion> mostVisited;
    // With this switch off the list stays empty, so the recently visited section below leaves
    // nothing out.
    if (show.showTopSites) mostVisited = source.mostVisited(kMostVisitedLimit);
    if (!mostVisited.empty()) {
        auto s = section(Kind::frequentlyVisited, tr("Frequently visited"));
        s.tiles = historyTiles(mostVisited);
        sections.push_back(std::move(s));
    }

    if (show.showRecentlyVisited) {
        std::unordered_set<std::string> shown;
        for (const auto& row : mostVisited) shown.insert(row.url);
        std::vector<HistorySuggestion> recent;
        // More rows are read than shown because some may be skipped: with 8 addresses already
        // shown and 16 rows of different addresses, at least 8 are left to fill the section.
        for (auto& row : source.recentlyVisited(kRecentlyVisitedQueryLimit)) {
            if (shown.contains(row.url)) continue;
            recent.push_back(std::move(row));
            if (recent.size() == kRecentlyVisitedLimit) break;
        }
        if (!recent.empty()) {
            auto s = section(Kind::recentlyVisited, tr("Recently visited"));
            s.tiles = historyTiles(recent);
            sections.push_back(std::move(s));
        }
    }

    // The switch alone is not enough: when the preferences keep no search history, the section
    // stays away even if past searches are still stored.
    if (show.showRecentSearches && source.searchPreferences().keepSearchHistory) {
        if (auto searches = source.recentSearches(kSearchLimit); !searches.empty()) {
            auto s = section(Kind::recentSearches);
            s.searches = std::move(searches);
            sections.push_back(std::move(s));
        }
    }

    if (show.showOtherDevices) {
        auto s = section(Kind::otherDevices);
        for (auto& device : source.otherDevices()) {
            // Skipped before the count, so a device without tabs does not use up one of the two
            // places.
            if (device.tabs.empty()) continue;
            s.devices.push_back(std::move(device));
            if (s.devices.size() == kDeviceLimit) break;
        }
        if (!s.devices.empty()) sections.push_back(std::move(s));
    }

    if (show.showRecentSessions) {
        if (auto sessions = source.namedSessions(); !sessions.empty()) {
            // The check matters because resize() on a shorter list would add empty sessions
            // instead of cutting.
            if (sessions.size() > kSessionLimit) sessions.resize(kSessionLimit);
            auto s = section(Kind::recentSessions);
            s.sessions = std::move(sessions);
            sections.push_back(std::move(s));
        }
    }

    if (show.showBookmarks) {
        auto s = section(Kind::bookmarks, tr("Bookmarks"));
        for (const auto& bookmark : source.bookmarks(kBookmarkLimit)) {
            // A tile needs an address, and the optional one is read just below, so entries without
            // it must be skipped here.
            if (bookmark.isFolder || !bookmark.url) continue;
            s.tiles.push_back({bookmark.title, *bookmark.url, Removal::none});
            if (s.tiles.size() == kBookmarkLimit) break;
        }
        if (!s.tiles.empty()) sections.push_back(std::move(s));
    }

    if (show.showReadingList) {
        auto items = source.readingItems();
        // Sorting must come before the loop, which stops at five unread items; in the other order
        // the cut would follow the source's order.
        sortReadingItems(items);
        auto s = section(Kind::readingList);
        for (auto& item : items) {
            if (item.isRead) continue;
            s.readingItems.push_back(std::move(item));
            if (s.readingItems.size() == kReadingLimit) break;
        }
        if (!s.readingItems.empty()) sections.push_back(std::move(s));
    }

    if (show.showRecentlyClosed) {
        if (auto closed = source.recentlyClosed(); !closed.empty()) {
            if (closed.size() > kClosedTabLimit) closed.resize(kClosedTabLimit);
            auto s = section(Kind::recentlyClosed);
            s.closedTabs = std::move(closed);
            sections.push_back(std::move(s));
        }
    }

    if (show.showPrivacyDashboard) {
        // Needs no check for emptiness, as privacyCells() returns three cells whatever the source
        // says.
        auto s = section(Kind::privacyCard);
        s.cells = privacyCells(source);
        sections.push_back(std::move(s));
    }

    if (show.showPrivacyNote) {
        auto s = section(Kind::privacyNote);
        s.note = privacyNote(source.isSignedIn(), settings.syncEnabled);
        sections.push_back(std::move(s));
    }
    return sections;
}

}  // namespace quarn
