#pragma once

#include "library/HistoryEntry.hpp"
#include "library/HistorySuggestion.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quarn {

// An in-memory copy of the history table that answers the two text searches of
// the history store without scanning the table. Rows are grouped by address and,
// within an address, by title, so that a search matches each distinct address
// and each distinct (address, title) pair once instead of every visit.
//
// Matching follows SQLite's `x LIKE '%' || escaped(text) || '%' ESCAPE '\'`
// exactly: ASCII letters compare without case, everything else exactly; both
// sides end at their first zero byte (so a text holding one matches as a
// suffix); texts that are not well-formed UTF-8 are compared character by
// character the way SQLite decodes them.
//
// Not thread-safe: the owner serialises all use.
class HistoryIndex {
public:
    HistoryIndex();
    ~HistoryIndex();
    HistoryIndex(const HistoryIndex&) = delete;
    HistoryIndex& operator=(const HistoryIndex&) = delete;

    void clear();
    // Inserts the row, or replaces the row with that id.
    void put(int64_t id, std::string_view url, std::string_view title, double visitedAt);
    void remove(int64_t id);
    bool contains(int64_t id) const;
    size_t rowCount() const;

    // The rows of
    //   SELECT url, MAX(title) AS title, COUNT(*) AS visits, MAX(visited_at) AS last FROM history
    //   WHERE url LIKE p OR title LIKE p GROUP BY url ORDER BY visits DESC, last DESC LIMIT limit
    // with p built from `text`; groups that tie on visits and last come in address order,
    // as SQLite's sorter yields them. A negative limit means no limit.
    std::vector<HistorySuggestion> suggest(std::string_view text, int64_t limit);

    // The rows of
    //   SELECT id, url, title, visited_at FROM history WHERE url LIKE p OR title LIKE p
    //   ORDER BY visited_at DESC, id DESC LIMIT limit
    std::vector<HistoryEntry> listEntries(std::string_view text, int64_t limit);
    // The rows of
    //   SELECT id, url, title, visited_at FROM history ORDER BY visited_at DESC, id DESC LIMIT limit
    std::vector<HistoryEntry> newestEntries(int64_t limit);

    // The rows of the same grouped statement over the whole table (no WHERE), ordered
    //   mostVisited:      ORDER BY visits DESC, last DESC LIMIT limit
    //   recentlyVisited:  ORDER BY last DESC LIMIT limit
    // with ties in address order, as SQLite yields them. A negative limit means no limit.
    std::vector<HistorySuggestion> mostVisited(int64_t limit);
    std::vector<HistorySuggestion> recentlyVisited(int64_t limit);

    // The rows of
    //   SELECT url, (SELECT h2.title FROM history h2 WHERE h2.url = history.url
    //                ORDER BY h2.visited_at DESC LIMIT 1) AS title,
    //          COUNT(*) AS visits, MAX(visited_at) AS last FROM history
    //   GROUP BY url HAVING MAX(visited_at) > since ORDER BY last DESC LIMIT limit
    // read from the newest visit backwards, so a few thousand changed addresses cost
    // a walk over their visits instead of a grouping of the whole table. Addresses
    // that tie on last come in address order, and of visits that tie on time the
    // oldest row gives the title, as SQLite yields them. A negative limit means no limit.
    std::vector<HistorySuggestion> newestAddresses(double since, int64_t limit);

    // Every distinct address.
    std::unordered_set<std::string> urls() const;

private:
    struct Needle;
    class TextColumn;

    struct Visit {
        int64_t id;
        double visitedAt;
    };
    // What the searches read for every candidate is kept in small parallel records
    // (stats), apart from the texts and visit lists, so a search over thousands of
    // addresses stays within a few cache lines per address.
    struct Address {
        std::string url;
        std::vector<uint32_t> groups;  // live title groups
    };
    struct AddressStats {
        int64_t rowCount = 0;
        double lastVisit = 0;
        uint32_t bestTitle = 0;  // the group with the greatest title
        uint32_t slot = 0;       // in the address column
        bool lastStale = false;  // lastVisit or bestTitle must be computed again
        bool bestStale = false;
    };
    struct TitleGroup {
        std::string title;
        std::vector<Visit> visits;
    };
    struct GroupStats {
        uint32_t address = 0;
        uint32_t rowCount = 0;
        double lastVisit = 0;
        bool lastStale = false;
        uint32_t slot = 0;  // in the title column
    };
    struct RowRef {
        uint32_t group;
        uint32_t position;  // in the group's visits
    };
    struct TimeKey {
        double visitedAt;
        int64_t id;
        uint32_t group;
        // Oldest first: earlier time, then lower id.
        bool operator<(const TimeKey& other) const {
            if (visitedAt != other.visitedAt) return visitedAt < other.visitedAt;
            return id < other.id;
        }
    };

    uint32_t addressFor(std::string_view url);
    uint32_t groupFor(uint32_t address, std::string_view title);
    void releaseGroup(uint32_t group);
    void addToTimeline(const TimeKey& key);
    void removeFromTimeline(const TimeKey& key);
    // Merges late rows and drops tombstones.
    void settleTimeline();
    double groupLastVisit(uint32_t group);
    const AddressStats& addressStats(uint32_t address);

    HistorySuggestion suggestionOf(uint32_t address);
    // Marks the matching addresses and the matching title groups of unmatched
    // addresses; a text that holds the last one is looked for among its matches.
    void match(const Needle& needle);

    std::vector<Address> addresses_;
    std::vector<AddressStats> addressStats_;
    std::vector<uint32_t> freeAddresses_;
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, uint32_t, TextHash, std::equal_to<>> addressByURL_;
    std::vector<TitleGroup> groups_;
    std::vector<GroupStats> groupStats_;
    std::vector<uint32_t> freeGroups_;
    std::unordered_map<int64_t, RowRef> rows_;
    // Every row by time, oldest first; removed rows stay as tombstones until compacted,
    // rows that arrive out of order wait in timelineLate_ until the next search.
    std::vector<TimeKey> timeline_;
    std::vector<TimeKey> timelineLate_;
    size_t timelineRemoved_ = 0;
    std::unique_ptr<TextColumn> urlColumn_;
    std::unique_ptr<TextColumn> titleColumn_;

    // Scratch of the last match(): marks equal to generation_ when matched.
    uint32_t generation_ = 0;
    std::vector<uint32_t> addressMark_;
    std::vector<uint32_t> groupMark_;
    std::vector<uint32_t> matchedAddresses_;
    std::vector<uint32_t> matchedGroups_;  // title matches of unmatched addresses
    int64_t matchedRows_ = 0;
    // The last match's text when a longer one can be matched among its matches
    // (plain, no zero byte), and the rows' changes it saw.
    std::string narrowable_;
    uint64_t changes_ = 0;
    uint64_t changesAtMatch_ = 0;
};

}  // namespace quarn
