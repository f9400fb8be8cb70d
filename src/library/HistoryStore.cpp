/*
 * Records, lists, counts and deletes visits in the `history` table, answering many of its reads
 * from the in-memory index instead of SQL. Such a read asks the mirror through withIndex, and when
 * the index cannot answer it either runs the equivalent statement or, for a text search during the
 * load, returns nothing. Writes go to the table and leave it to the mirror to bring the index into
 * step. So each statement and the index call paired with it must give the same rows in the same
 * order. SQLiteError is caught around the statements and becomes an empty result, or the error
 * side of an expected in the try forms.
 */
#include "library/HistoryStore.hpp"

#include "base/Text.hpp"
#include "base/Url.hpp"

#include <sqlite3.h>

namespace quarn {

namespace {

// MAX(title) takes the greatest title in text order, not the newest: visits titled "", "Alpha" and
// "Beta" give one row with "Beta" and a count of 3. An empty title thus shows only when the
// address has no other.
const std::string kSuggest =
    "SELECT url, MAX(title) AS title, COUNT(*) AS visits, MAX(visited_at) AS last FROM history\n"
    "WHERE url LIKE ? ESCAPE '\\' OR title LIKE ? ESCAPE '\\'\n"
    "GROUP BY url ORDER BY visits DESC, last DESC LIMIT ?";
// The id settles the order of visits with the same time, so the rows that fit under the limit do
// not vary between runs.
const std::string kListMatching =
    "SELECT id, url, title, visited_at FROM history\n"
    "WHERE url LIKE ? ESCAPE '\\' OR title LIKE ? ESCAPE '\\'\n"
    "ORDER BY visited_at DESC, id DESC LIMIT ?";
const std::string kListAll =
    "SELECT id, url, title, visited_at FROM history ORDER BY visited_at DESC, id DESC LIMIT ? OFFSET ?";

// Changes only the bytes A to Z. Bytes of multi-byte UTF-8 characters lie outside that range, so
// they pass through intact.
std::string asciiLowercased(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    return out;
}

// A missing column and a value that is not text both read as an empty string, so one odd row
// cannot fail a whole list.
std::string textCell(const SQLiteDatabase::Row& row, const char* column) {
    auto it = row.find(column);
    if (it == row.end()) return {};
    auto* text = it->second.asText();
    return text ? *text : std::string();
}

int64_t intCell(const SQLiteDatabase::Row& row, const char* column) {
    auto it = row.find(column);
    return it == row.end() ? 0 : it->second.asTruncatedInt().value_or(0);
}

// A missing or non-numeric time becomes the start of 1970, which sorts as the oldest visit.
Date dateCell(const SQLiteDatabase::Row& row, const char* column) {
    auto it = row.find(column);
    return dateFromSecondsSince1970(it == row.end() ? 0 : it->second.asNumber().value_or(0));
}

// Fills the fields by position, so the order here must follow the declaration of
// HistorySuggestion. Columns are found by name: a statement that forgets an alias such as `visits`
// gets 0 there, not an error.
HistorySuggestion suggestionFrom(const SQLiteDatabase::Row& row) {
    return {textCell(row, "url"), textCell(row, "title"), intCell(row, "visits"), dateCell(row, "last")};
}

HistoryEntry entryFrom(const SQLiteDatabase::Row& row) {
    return {intCell(row, "id"), textCell(row, "url"), textCell(row, "title"), dateCell(row, "visited_at")};
}

}  // namespace

// The mirror is built from db_, since the parameter has already been moved from. This relies on
// db_ being declared before mirror_.
HistoryStore::HistoryStore(std::shared_ptr<SQLiteDatabase> db)
    : db_(std::move(db)), mirror_(std::make_unique<HistoryMirror>(db_)) {}

bool HistoryStore::isRecordable(const Url& address) {
    const std::string scheme = asciiLowercased(address.scheme());
    return scheme == "http" || scheme == "https";
}

// Compares the visit with the row of the highest id only. Going from A to B and back to A within
// ten seconds therefore leaves three rows, while reloading A leaves one.
bool HistoryStore::recordVisit(const Url& address, const std::string& title, Date time) {
    if (!isRecordable(address)) return false;
    const std::string& text = address.absoluteString();
    const double seconds = secondsSince1970(time);
    // Held across the read and the write, so no other holder of the lock can add a newer row
    // between them.
    std::lock_guard guard(db_->lock());

    std::vector<SQLiteDatabase::Row> newest;
    // A failed read leaves `newest` empty, and the visit is then tried as a plain insert.
    try {
        newest = db_->query("SELECT id, url, visited_at FROM history ORDER BY id DESC LIMIT 1");
    } catch (const SQLiteError&) {
    }
    if (!newest.empty()) {
        const auto& row = newest.front();
        auto url = row.find("url"), visitedAt = row.find("visited_at"), id = row.find("id");
        // With a stored time of 1000, a visit at 1029 moves the row and one at 1030 inserts a new
        // one. As each move also resets the stored time, visits at 1000, 1020 and 1040 all end up
        // in one row.
        if (url != row.end() && url->second.asText() && *url->second.asText() == text && visitedAt != row.end() &&
            visitedAt->second.asNumber() && seconds - *visitedAt->second.asNumber() < 30 && id != row.end() &&
            id->second.asNumber()) {
            try {
                // The title is bound twice, once for the test and once for the value. An empty
                // title keeps the stored one, so a reload whose title is not yet known does not
                // erase it.
                db_->execute("UPDATE history SET visited_at = ?, title = CASE WHEN ? = '' THEN title ELSE ? END "
                             "WHERE id = ?",
                             {seconds, title, title, id->second});
            } catch (const SQLiteError&) {
            }
            return true;
        }
    }
    try {
        db_->execute("INSERT INTO history(url, title, visited_at) VALUES(?,?,?)", {text, title, seconds});
        return true;
    } catch (const SQLiteError&) {
        return false;
    }
}

// The subquery picks the highest id for the address, so older visits keep the titles they had. If
// the address has no visit, the id compares with NULL and no row changes.
void HistoryStore::updateTitle(const std::string& title, const Url& address) {
    if (title.empty()) return;
    try {
        db_->execute(
            "UPDATE history SET title = ? WHERE id = (SELECT id FROM history WHERE url = ? ORDER BY id DESC LIMIT 1)",
            {title, address.absoluteString()});
    } catch (const SQLiteError&) {
    }
}

// Deleting everything goes through the mirror, which empties the index along with the table. A
// deletion from a point in time is an ordinary statement, and its bound is inclusive: a visit at
// exactly `since` goes too.
int64_t HistoryStore::clear(std::optional<Date> since) {
    try {
        if (!since) return mirror_->emptyTable([this] { return db_->execute("DELETE FROM history"); });
        return db_->execute("DELETE FROM history WHERE visited_at >= ?", {secondsSince1970(*since)});
    } catch (const SQLiteError&) {
        return 0;
    }
}

std::vector<HistorySuggestion> HistoryStore::suggest(std::string_view text, int64_t limit) {
    auto trimmed = text::trimSpaces(text);
    if (trimmed.empty()) return {};
    // The wildcards at both ends let the text match anywhere: "news" becomes "%news%", which
    // counts as 6 bytes against the limit below.
    const std::string pattern = "%" + escapeLikePattern(trimmed) + "%";
    std::vector<HistorySuggestion> result;
    {
        // Covers the limit check and the index search. The -1 passed to sqlite3_limit reads the
        // limit without changing it. Checking before the index is asked keeps its answer equal to
        // that of the statement, which would fail on such a pattern.
        std::lock_guard guard(db_->lock());
        // SQLite refuses a longer pattern, which fails the statement.
        if (static_cast<int64_t>(pattern.size()) > sqlite3_limit(db_->handle(), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1))
            return {};
        // Only `unavailable` goes on to the statement below, after the block has released the
        // lock. While loading, the empty list is returned at once, as scanning a large table on
        // each keystroke would be slow.
        switch (mirror_->withIndex([&](HistoryIndex& index) { result = index.suggest(trimmed, limit); })) {
            case HistoryMirror::Answer::answered:
                return result;
            case HistoryMirror::Answer::loading:
                return {};
            case HistoryMirror::Answer::unavailable:
                break;
        }
    }
    try {
        // The pattern is bound once for the address and once for the title.
        for (const auto& row : db_->query(kSuggest, {pattern, pattern, limit})) result.push_back(suggestionFrom(row));
    } catch (const SQLiteError&) {
        return {};
    }
    return result;
}

// The two kinds of request treat a loading index differently: a blank text falls back to the
// table, while a search returns nothing and sets `loading`.
std::vector<HistoryEntry> HistoryStore::listEntries(std::string_view text, int64_t limit, bool* loading) {
    // Reset first, so that a value left from an earlier call cannot be taken for this answer on
    // any of the return paths.
    if (loading) *loading = false;
    auto trimmed = text::trimSpaces(text);
    std::vector<HistoryEntry> result;
    try {
        if (trimmed.empty()) {
            // The panel asks for these at every opening; the table answers only while the index loads.
            {
                std::lock_guard guard(db_->lock());
                if (mirror_->withIndex([&](HistoryIndex& index) { result = index.newestEntries(limit); }) ==
                    HistoryMirror::Answer::answered)
                    return result;
            }
            for (const auto& row : db_->query(kListAll, {limit, 0})) result.push_back(entryFrom(row));
            return result;
        }
        const std::string pattern = "%" + escapeLikePattern(trimmed) + "%";
        {
            std::lock_guard guard(db_->lock());
            // `loading` stays false here, because waiting for the index would not make an overlong
            // pattern match.
            if (static_cast<int64_t>(pattern.size()) >
                sqlite3_limit(db_->handle(), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1))
                return {};
            switch (mirror_->withIndex([&](HistoryIndex& index) { result = index.listEntries(trimmed, limit); })) {
                case HistoryMirror::Answer::answered:
                    return result;
                case HistoryMirror::Answer::loading:
                    if (loading) *loading = true;
                    return {};
                case HistoryMirror::Answer::unavailable:
                    break;
            }
        }
        for (const auto& row : db_->query(kListMatching, {pattern, pattern, limit})) result.push_back(entryFrom(row));
    } catch (const SQLiteError&) {
        return {};
    }
    return result;
}

// Must order rows as HistoryIndex::mostVisited does, since either may answer. Of two addresses
// with 3 visits each, the one visited last comes first.
const std::string HistoryStore::kMostVisited =
    "SELECT url, MAX(title) AS title, COUNT(*) AS visits, MAX(visited_at) AS last FROM history\n"
    "GROUP BY url ORDER BY visits DESC, last DESC LIMIT ?";
const std::string HistoryStore::kRecentlyVisited =
    "SELECT url, MAX(title) AS title, COUNT(*) AS visits, MAX(visited_at) AS last FROM history\n"
    "GROUP BY url ORDER BY last DESC LIMIT ?";

// `sql` and `answer` have to describe the same list: the load state alone decides which of them
// runs, and the caller is not told.
std::vector<HistorySuggestion> HistoryStore::grouped(const std::string& sql, int64_t limit,
                                                     std::vector<HistorySuggestion> (HistoryIndex::*answer)(int64_t)) {
    std::vector<HistorySuggestion> result;
    {
        std::lock_guard guard(db_->lock());
        if (mirror_->withIndex([&](HistoryIndex& index) { result = (index.*answer)(limit); }) ==
            HistoryMirror::Answer::answered)
            return result;
    }
    // Still loading or unavailable: the table answers (once, shortly after start).
    return querySuggestions(sql, {limit});
}

std::vector<HistorySuggestion> HistoryStore::mostVisited(int64_t limit) {
    return grouped(kMostVisited, limit, &HistoryIndex::mostVisited);
}

std::vector<HistorySuggestion> HistoryStore::recentlyVisited(int64_t limit) {
    return grouped(kRecentlyVisited, limit, &HistoryIndex::recentlyVisited);
}

int64_t HistoryStore::removeURL(const std::string& url) {
    // The mirror's triggers carry the deletion into the index, and so into the address bar.
    try {
        return db_->execute("DELETE FROM history WHERE url = ?", {url});
    } catch (const SQLiteError&) {
        return 0;
    }
}

// An id that no longer exists changes 0 rows and gives false, as a failed statement does.
bool HistoryStore::removeVisit(int64_t id) {
    try {
        return db_->execute("DELETE FROM history WHERE id = ?", {id}) > 0;
    } catch (const SQLiteError&) {
        return false;
    }
}

void HistoryStore::whenLoaded(Scheduler& scheduler, std::function<void()> fn) {
    // The mirror may call back on its loader's thread, so the callback only posts. It owns a copy
    // of fn but holds the scheduler by reference.
    mirror_->whenLoaded([&scheduler, fn = std::move(fn)] { scheduler.post(fn); });
}

// Collects candidate rows, keeps those whose parsed host fits, then deletes them by id. The lock
// is held from search to deletion, so the rows judged are the rows deleted.
int64_t HistoryStore::removeDomain(std::string_view host) {
    const std::string h = asciiLowercased(host);
    // An empty host would turn the search pattern into "%%", which matches every address.
    if (h.empty()) return 0;
    // The leading dot keeps the match on a label boundary: for "example.com", "news.example.com"
    // fits and "notexample.com" does not.
    const std::string subdomainSuffix = "." + h;
    std::lock_guard guard(db_->lock());

    // The text search only narrows the rows down; the parsed host decides, so that an
    // address merely mentioning the host in its path or query stays.
    std::vector<std::pair<int64_t, std::string>> candidates;
    // This search also matches titles, unlike the fallback statement. The host test below drops
    // those extra rows, so both paths delete the same visits.
    auto answer = mirror_->withIndex([&](HistoryIndex& index) {
        for (auto& entry : index.listEntries(h, -1)) candidates.emplace_back(entry.id, std::move(entry.url));
    });
    // Loading counts as no answer here: taking its empty result would report 0 deletions while
    // matching rows stay in the table.
    if (answer != HistoryMirror::Answer::answered) {
        try {
            for (const auto& row : db_->query("SELECT id, url FROM history WHERE url LIKE ? ESCAPE '\\'",
                                              {"%" + escapeLikePattern(h) + "%"}))
                candidates.emplace_back(intCell(row, "id"), textCell(row, "url"));
        } catch (const SQLiteError&) {
            return 0;
        }
    }
    std::vector<int64_t> ids;
    for (const auto& [id, text] : candidates) {
        auto url = Url::parse(text);
        // Addresses that do not parse, or have another scheme, are left in the table even if their
        // text contains the host.
        if (!url || !isRecordable(*url)) continue;
        const std::string rowHost = asciiLowercased(url->host());
        if (rowHost == h || rowHost.ends_with(subdomainSuffix)) ids.push_back(id);
    }
    if (ids.empty()) return 0;

    // One statement, so one transaction, whatever the number of rows.
    std::string idList = "[";
    // The list holds more than the bracket once an id is in it, which decides the comma: ids 4 and
    // 9 give "[4,9]".
    for (int64_t id : ids) idList += (idList.size() > 1 ? "," : "") + std::to_string(id);
    idList += "]";
    try {
        // json_each turns the array back into rows, so one bound value carries any number of ids
        // without meeting SQLite's limit on parameters.
        return db_->execute("DELETE FROM history WHERE id IN (SELECT value FROM json_each(?))", {idList});
    } catch (const SQLiteError&) {
        return 0;
    }
}

std::vector<HistorySuggestion> HistoryStore::querySuggestions(const std::string& sql,
                                                              const std::vector<SQLValue>& values) {
    return tryQuerySuggestions(sql, values).value_or(std::vector<HistorySuggestion>());
}

std::expected<std::vector<HistorySuggestion>, SQLiteError> HistoryStore::tryQuerySuggestions(
    const std::string& sql, const std::vector<SQLValue>& values) {
    std::vector<HistorySuggestion> result;
    try {
        for (const auto& row : db_->query(sql, values)) result.push_back(suggestionFrom(row));
    } catch (const SQLiteError& error) {
        return std::unexpected(error);
    }
    return result;
}

// LIMIT 0 reads no rows, yet preparing the statement still fails if the table or one of the four
// columns is missing. An empty optional means success.
std::optional<SQLiteError> HistoryStore::probeTable() {
    try {
        db_->query("SELECT id, url, title, visited_at FROM history LIMIT 0");
    } catch (const SQLiteError& error) {
        return error;
    }
    return std::nullopt;
}

// The statement must take `since` as its first parameter and `limit` as its second. It also runs
// while the index is loading, so an incomplete load never looks like an empty history.
std::expected<std::vector<HistorySuggestion>, SQLiteError> HistoryStore::tryFetchNewestAddresses(
    const std::string& sql, double since, int64_t limit) {
    if (auto failure = probeTable()) return std::unexpected(*failure);
    std::vector<HistorySuggestion> result;
    if (mirror_->withIndex([&](HistoryIndex& index) { result = index.newestAddresses(since, limit); }) ==
        HistoryMirror::Answer::answered)
        return result;
    return tryQuerySuggestions(sql, {since, limit});
}

// The bound is exclusive: a visit at exactly `after` is not counted.
int64_t HistoryStore::countVisits(const std::string& address, Date after) {
    try {
        auto rows = db_->query("SELECT COUNT(*) AS n FROM history WHERE url = ? AND visited_at > ?",
                               {address, secondsSince1970(after)});
        return rows.empty() ? 0 : intCell(rows.front(), "n");
    } catch (const SQLiteError&) {
        return 0;
    }
}

// MAX over no rows still yields one row, holding NULL. The number check turns that into nothing,
// so an address never visited is not dated 1970.
std::optional<Date> HistoryStore::fetchLastVisit(const std::string& address) {
    try {
        auto rows = db_->query("SELECT MAX(visited_at) AS last FROM history WHERE url = ?", {address});
        if (rows.empty()) return std::nullopt;
        auto it = rows.front().find("last");
        if (it == rows.front().end() || !it->second.asNumber()) return std::nullopt;
        return dateFromSecondsSince1970(*it->second.asNumber());
    } catch (const SQLiteError&) {
        return std::nullopt;
    }
}

std::set<std::string> HistoryStore::fetchDistinctURLs() {
    std::set<std::string> urls;
    try {
        for (const auto& row : db_->query("SELECT DISTINCT url FROM history")) {
            auto it = row.find("url");
            if (it != row.end() && it->second.asText()) urls.insert(*it->second.asText());
        }
    } catch (const SQLiteError&) {
        return {};
    }
    return urls;
}

std::expected<std::unordered_set<std::string>, SQLiteError> HistoryStore::tryFetchDistinctURLs() {
    std::unordered_set<std::string> urls;
    if (auto failure = probeTable()) return std::unexpected(*failure);
    if (mirror_->withIndex([&](HistoryIndex& index) { urls = index.urls(); }) == HistoryMirror::Answer::answered)
        return urls;
    try {
        // Held for the whole stepping loop. The statement is declared after the guard, so it is
        // destroyed while the lock is still held.
        std::lock_guard guard(db_->lock());
        auto statement = db_->prepare("SELECT DISTINCT url FROM history");
        for (;;) {
            const int rc = sqlite3_step(statement.get());
            if (rc == SQLITE_DONE) break;
            // Any other code ends the read with an error, so a set cut short is never returned as
            // complete.
            if (rc != SQLITE_ROW) throw db_->error(rc);
            // The type is checked before the text is fetched, because sqlite3_column_text may
            // convert the value and make its type meaningless.
            if (sqlite3_column_type(statement.get(), 0) != SQLITE_TEXT) continue;
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0));
            // The byte count is asked for after the text, so it measures the UTF-8 form, and an
            // address with an embedded zero byte keeps its full length.
            urls.emplace(text, static_cast<size_t>(sqlite3_column_bytes(statement.get(), 0)));
        }
    } catch (const SQLiteError& error) {
        return std::unexpected(error);
    }
    return urls;
}

int64_t HistoryStore::countEntries() {
    // The privacy card asks on every start page; counting the table scans all of it.
    int64_t count = 0;
    {
        std::lock_guard guard(db_->lock());
        // While the index is loading the table is counted instead, so a partial row count is never
        // shown.
        if (mirror_->withIndex([&](HistoryIndex& index) { count = static_cast<int64_t>(index.rowCount()); }) ==
            HistoryMirror::Answer::answered)
            return count;
    }
    try {
        auto rows = db_->query("SELECT COUNT(*) AS n FROM history");
        return rows.empty() ? 0 : intCell(rows.front(), "n");
    } catch (const SQLiteError&) {
        return 0;
    }
}

}  // namespace quarn
