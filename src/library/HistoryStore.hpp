#pragma once

#include "app/SQLiteDatabase.hpp"
#include "app/SQLiteDates.hpp"
#include "base/Scheduler.hpp"
#include "library/HistoryEntry.hpp"
#include "library/HistoryMirror.hpp"
#include "library/HistorySuggestion.hpp"

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace quarn {

class Url;

// The visit history of one profile: the `history` table of its database. No error
// leaves the store: failed reads give empty results, 0 or nothing.
//
// The two text searches (suggest, listEntries with a text) run on every keystroke,
// so they are answered from an in-memory mirror of the table that gives exactly the
// rows of their SQL statements. While a large history is still being loaded into it
// (a fraction of a second after the store is made), they return empty lists rather
// than hold the main thread.
class HistoryStore {
public:
    explicit HistoryStore(std::shared_ptr<SQLiteDatabase> db);

    const std::shared_ptr<SQLiteDatabase>& db() const { return db_; }

    // Only http and https addresses are kept.
    static bool isRecordable(const Url& address);

    // Records a visit, or moves the newest row to `time` when it is the same address
    // visited less than 30 seconds before. True when a row was written.
    bool recordVisit(const Url& address, const std::string& title, Date time);
    // Sets the title of the newest visit of the address; nothing for an empty title.
    void updateTitle(const std::string& title, const Url& address);
    // Deletes every visit, or those at or after `since`; returns the number deleted.
    int64_t clear(std::optional<Date> since = std::nullopt);

    // Addresses whose address or title contains the text, grouped, most visited first.
    std::vector<HistorySuggestion> suggest(std::string_view text, int64_t limit);
    // Visits whose address or title contains the text (every visit for a blank text), newest first.
    // `loading`, when given, tells whether an empty answer only means that the
    // in-memory mirror is still being loaded (see whenLoaded).
    std::vector<HistoryEntry> listEntries(std::string_view text, int64_t limit, bool* loading = nullptr);
    // Deletes one visit; whether a row went.
    bool removeVisit(int64_t id);
    // Deletes the http and https visits of the host and of its subdomains; returns the number deleted.
    int64_t removeDomain(std::string_view host);

    // The start page's grouped statements over the whole table, answered from the
    // in-memory mirror with the statements' own rows and order (kMostVisited and
    // kRecentlyVisited, run on the table while the mirror is not ready).
    static const std::string kMostVisited;
    static const std::string kRecentlyVisited;
    std::vector<HistorySuggestion> mostVisited(int64_t limit);
    std::vector<HistorySuggestion> recentlyVisited(int64_t limit);
    // Deletes every visit of exactly this address text; the number deleted.
    int64_t removeURL(const std::string& url);

    // Runs a caller's grouped statement yielding url, title, visits and last.
    std::vector<HistorySuggestion> querySuggestions(const std::string& sql, const std::vector<SQLValue>& values);
    std::expected<std::vector<HistorySuggestion>, SQLiteError> tryQuerySuggestions(const std::string& sql,
                                                                                   const std::vector<SQLValue>& values);
    // The rows of `sql`, a grouped statement bound to (since, limit) that gives each
    // address visited after `since` with the title of its newest visit, its number of
    // visits and its newest visit, newest first (see HistoryIndex::newestAddresses).
    // Answered from the in-memory mirror when it can, which takes milliseconds where
    // the statement groups the whole table.
    std::expected<std::vector<HistorySuggestion>, SQLiteError> tryFetchNewestAddresses(const std::string& sql,
                                                                                       double since, int64_t limit);
    int64_t countVisits(const std::string& address, Date after);
    std::optional<Date> fetchLastVisit(const std::string& address);
    std::set<std::string> fetchDistinctURLs();
    // The same, reporting a failed read instead of passing it off as an empty history:
    // what decides a deletion must come from this form.
    std::expected<std::unordered_set<std::string>, SQLiteError> tryFetchDistinctURLs();
    int64_t countEntries();

    // Runs fn on the main thread through `scheduler` once the in-memory mirror has been
    // loaded (or cannot be), at once (posted) when that is already so. The caller
    // guards its own lifetime; the scheduler must outlive the load.
    void whenLoaded(Scheduler& scheduler, std::function<void()> fn);

    // For tests and benchmarks: whether the in-memory mirror is loaded, and waiting for it.
    bool isMirrorLoaded() const { return mirror_->isLoaded(); }
    void waitUntilMirrorLoaded() { mirror_->waitUntilLoaded(); }

private:
    std::vector<HistorySuggestion> grouped(const std::string& sql, int64_t limit,
                                           std::vector<HistorySuggestion> (HistoryIndex::*answer)(int64_t));

    // The in-memory mirror keeps answering when the table no longer reads (a damaged
    // or locked file); the reads that report a failure ask the table first, so they
    // report it all the same.
    std::optional<SQLiteError> probeTable();

    std::shared_ptr<SQLiteDatabase> db_;
    std::unique_ptr<HistoryMirror> mirror_;
};

}  // namespace quarn
