#pragma once

#include "startpage/StartPageSource.hpp"
#include "startpage/StartPageTile.hpp"

#include <string>
#include <vector>

namespace quarn {

// A workspace as its chip shows it.
struct WorkspaceChip {
    Workspace workspace;
    int64_t tabCount = 0;
    bool isActive = false;
};

// One figure of the privacy card: symbol name, value and caption.
struct PrivacyCell {
    std::string symbol;
    std::string value;
    std::string caption;
    bool operator==(const PrivacyCell&) const = default;
};

// One section of the start page with the data its view shows, already
// filtered, ordered and cut. Only the list of its kind is filled.
struct StartPageSection {
    enum class Kind {
        handoffs,
        workspaces,
        favorites,
        workspaceFavorites,
        frequentlyVisited,
        recentlyVisited,
        recentSearches,
        otherDevices,
        recentSessions,
        bookmarks,
        readingList,
        recentlyClosed,
        privacyCard,
        privacyNote,
    };

    Kind kind;
    std::string title;  // the localised label of a tile section
    std::vector<StartPageTile> tiles;
    std::vector<HandoffItem> handoffs;
    std::vector<WorkspaceChip> workspaces;
    std::vector<SearchHistoryItem> searches;
    std::vector<PortalDevice> devices;
    std::vector<NamedSession> sessions;
    std::vector<ReadingItem> readingItems;
    std::vector<TabSnapshot> closedTabs;
    std::vector<PrivacyCell> cells;
    std::string note;
};

// What the start page of a window that is not private shows below its search
// field: the sections in their fixed order, each only when it is switched on
// and has something to show. Nothing is kept between calls.
class StartPageSections {
public:
    static constexpr size_t kHandoffLimit = 2;
    static constexpr int64_t kMostVisitedLimit = 8;
    static constexpr int64_t kRecentlyVisitedQueryLimit = 16;
    static constexpr size_t kRecentlyVisitedLimit = 8;
    static constexpr size_t kSearchLimit = 10;
    static constexpr size_t kDeviceLimit = 2;
    static constexpr size_t kSessionLimit = 3;
    static constexpr size_t kBookmarkLimit = 8;
    static constexpr size_t kReadingLimit = 5;
    static constexpr size_t kClosedTabLimit = 5;

    // None in a private window.
    static std::vector<StartPageSection> build(const StartPageSource& source);

    // The title of a history tile: the row's title, else the host of its
    // address, else the address text itself.
    static std::string displayTitle(const HistorySuggestion& row);
    // The system symbol of a hand-off's sending platform.
    static std::string handoffSymbol(const std::string& platform);
    // The second line of a hand-off banner: its first tab's title, else that
    // tab's address; empty without tabs.
    static std::string handoffSubtitle(const HandoffItem& item);
    // The localised word for a sync phase.
    static std::string syncPhaseWord(const SyncCoordinator::Phase& phase);
    static std::vector<PrivacyCell> privacyCells(const StartPageSource& source);
    static std::string privacyNote(bool isSignedIn, bool syncEnabled);
};

}  // namespace quarn
