#pragma once

#include "base/Dates.hpp"
#include "base/LocaleFormat.hpp"
#include "library/HistoryEntry.hpp"
#include "windows/presenters/KeyedRows.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

class BrowserWindowState;
class HistoryStore;
class Scheduler;

// What the history panel shows: the newest visits (at most 300) under day
// headings, one flat list of heading and visit rows, and the count of every
// visit of the profile; and what its rows do. Read afresh on every change of
// the query and of the window's history revision.
struct HistoryPanelContent {
    static constexpr int64_t kLimit = 300;

    enum class State {
        privateNotice,  // a private window: nothing is read
        loading,        // a text search while the store still loads its history
        list,
        empty,          // "No history yet" or "No result"
    };

    struct Row {
        // A heading row has no visit.
        std::optional<HistoryEntry> visit;
        std::string heading;  // the day of a heading row
        std::string time;     // the time of day of a visit row

        KeyedRow keyed() const;
        // The visit's title, or its address when the title is empty.
        std::string displayTitle() const;
    };

    struct Group {
        std::string heading;
        std::vector<HistoryEntry> visits;
    };

    State state = State::empty;
    std::vector<Row> rows;
    std::string emptyTitle;
    int64_t count = 0;
    std::string footer;  // "%d visits"

    std::vector<KeyedRow> keyedRows() const;

    // A private window's panel reads nothing.
    static HistoryPanelContent load(bool isPrivate, HistoryStore& history, std::string_view query,
                                    const DayFormatter& days, Date now);
    // The visits by day in list order: days in the order first seen, each with its
    // visits in list order; two visits share a day exactly when their headings match.
    static std::vector<Group> groupByDay(const std::vector<HistoryEntry>& visits, const DayFormatter& days, Date now);

    // ---- Actions
    // In a new selected tab when asked or when the window has no selected tab,
    // else in the selected tab as the user's own load. An unreadable address does nothing.
    static void open(BrowserWindowState& state, const HistoryEntry& visit, bool inNewTab);
    // The host "Delete All Visits to %@" names; none for an unreadable address or one without a host.
    static std::optional<std::string> siteHost(const HistoryEntry& visit);
    // Deletes this one visit and every Flow node of its address.
    static void deleteVisit(BrowserWindowState& state, const HistoryEntry& visit);
    // Deletes the visits to the host and its subdomains, and the site's Flow nodes.
    static void deleteAllVisits(BrowserWindowState& state, const std::string& host);
    static void clearHistory(BrowserWindowState& state);
};

// Keeps the history panel's content: read again on demand and, when a search
// came while the store was still loading its history, once more when the store
// says the load is complete. `changed` runs after every read.
class HistoryPanelModel {
public:
    using Clock = std::function<Date()>;

    HistoryPanelModel(HistoryStore& history, bool isPrivate, Scheduler& scheduler, Clock now,
                      std::function<void()> changed);
    ~HistoryPanelModel();
    HistoryPanelModel(const HistoryPanelModel&) = delete;
    HistoryPanelModel& operator=(const HistoryPanelModel&) = delete;

    void reload(std::string_view query);
    const HistoryPanelContent& content() const { return content_; }

private:
    HistoryStore& history_;
    bool isPrivate_;
    Scheduler& scheduler_;
    Clock now_;
    std::function<void()> changed_;
    std::shared_ptr<const DayFormatter> days_ = DayFormatter::local();
    std::string query_;
    HistoryPanelContent content_;
    bool waitingForLoad_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quarn
