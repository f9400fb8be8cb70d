/*
 * Tests the history store on a real SQLite database: recording and merging visits, suggestions and
 * lists, removal, and loading. Rows are written through the store and also straight into the
 * table, because the store's in-memory index has to follow writes it did not make. The reference
 * answers come from plain statements on the same table, run by suggestBySQL and listBySQL or
 * inside the tests, and are compared in content and order. RandomHistory supplies repeatable rows
 * and kTexts awkward search texts; the bigger tests compare again after stages of edits, open
 * transactions and rollbacks.
 */
#include "library/HistoryStore.hpp"

#include "app/ProfileDatabase.hpp"
#include "base/Url.hpp"
#include "support/ScratchFolder.hpp"
#include "sync/HistorySyncBridge.hpp"

#include <gtest/gtest.h>

#include <random>

using namespace quarn;
using namespace std::chrono_literals;

namespace quarn {
// Readable failures.
void PrintTo(const HistorySuggestion& s, std::ostream* out) {
    *out << "{" << ::testing::PrintToString(s.url) << ", " << ::testing::PrintToString(s.title) << ", "
         << s.visitCount << ", " << std::fixed << secondsSince1970(s.lastVisit) << "}";
}
// Without std::fixed a stream shows six digits, so times around 1700000000 would print alike as
// 1.7e+09 and hide the difference that failed the test.
void PrintTo(const HistoryEntry& e, std::ostream* out) {
    *out << "{" << e.id << ", " << ::testing::PrintToString(e.url) << ", " << ::testing::PrintToString(e.title)
         << ", " << std::fixed << secondsSince1970(e.visitedAt) << "}";
}
}  // namespace quarn

namespace {

Url url(std::string_view text) {
    auto parsed = Url::parse(text);
    EXPECT_TRUE(parsed) << text;
    return *parsed;
}

Date at(double seconds) { return dateFromSecondsSince1970(seconds); }

// A whole number of seconds, so adding whole offsets stays exact in a double and the times read
// from the table can be compared with ==.
constexpr double kStart = 1'700'000'000;

struct HistoryFixture : ::testing::Test {
    // GoogleTest builds a new fixture for each test, so rows and ids start afresh. db has to be
    // declared before store, since members are initialised in this order and the store takes the
    // connection.
    std::shared_ptr<SQLiteDatabase> db = openProfileDatabase(std::nullopt);
    HistoryStore store{db};

    // Leaves out the id: rows() returns the rows in id order, so a comparison covers the order of
    // insertion but not the id values.
    struct Row {
        std::string url, title;
        double visitedAt;
        friend bool operator==(const Row&, const Row&) = default;
    };
    std::vector<Row> rows() {
        std::vector<Row> out;
        for (const auto& r : db->query("SELECT url, title, visited_at FROM history ORDER BY id"))
            out.push_back({*r.at("url").asText(), *r.at("title").asText(), *r.at("visited_at").asNumber()});
        return out;
    }
    // Writes past the store: nothing is merged within 30 seconds, the scheme is not checked, and
    // the store has to notice the row by itself. In a new table the ids count up from 1 in the
    // order of these calls.
    void insert(const std::string& address, const std::string& title, double seconds) {
        db->execute("INSERT INTO history(url, title, visited_at) VALUES(?,?,?)", {address, title, seconds});
    }
};

// The text searches as plain SQL, to compare the store's answers with.
const std::string kSuggestSQL =
    "SELECT url, MAX(title) AS title, COUNT(*) AS visits, MAX(visited_at) AS last FROM history\n"
    "WHERE url LIKE ? ESCAPE '\\' OR title LIKE ? ESCAPE '\\'\n"
    "GROUP BY url ORDER BY visits DESC, last DESC LIMIT ?";
const std::string kListSQL =
    "SELECT id, url, title, visited_at FROM history\n"
    "WHERE url LIKE ? ESCAPE '\\' OR title LIKE ? ESCAPE '\\'\n"
    "ORDER BY visited_at DESC, id DESC LIMIT ?";

// Escaping makes %, _ and the backslash stand for themselves, and the two outer % signs let the
// text match anywhere: 50% becomes %50\%%. The text is used untrimmed, unlike in the store, so
// callers must not pass blanks at its ends.
std::vector<HistorySuggestion> suggestBySQL(SQLiteDatabase& db, std::string_view text, int64_t limit) {
    std::string pattern = "%" + escapeLikePattern(text) + "%";
    std::vector<HistorySuggestion> out;
    for (const auto& r : db.query(kSuggestSQL, {pattern, pattern, limit}))
        out.push_back({*r.at("url").asText(), *r.at("title").asText(), *r.at("visits").asInt(),
                       dateFromSecondsSince1970(*r.at("last").asNumber())});
    return out;
}

std::vector<HistoryEntry> listBySQL(SQLiteDatabase& db, std::string_view text, int64_t limit) {
    std::string pattern = "%" + escapeLikePattern(text) + "%";
    std::vector<HistoryEntry> out;
    for (const auto& r : db.query(kListSQL, {pattern, pattern, limit}))
        out.push_back({*r.at("id").asInt(), *r.at("url").asText(), *r.at("title").asText(),
                       dateFromSecondsSince1970(*r.at("visited_at").asNumber())});
    return out;
}

}  // namespace

// --- Recording ------------------------------------------------------------------

TEST_F(HistoryFixture, VisitsWithin30SecondsOfTheNewestRowCoalesce) {
    // offset counts in seconds from kStart, and recorded is the expected result of recordVisit. A
    // visit merged into the newest row also counts as recorded.
    struct Visit {
        const char* url;
        const char* title;
        double offset;
        bool recorded;
    };
    // A visit to the newest row's address less than 30 seconds after it moves that row's time
    // instead of adding a row. The gap is measured from the moved time: with visits at 0, 29 and
    // 60 the first two merge at 29, and 60 - 29 = 31 starts a new row. A clock set back gives a
    // gap of -100, which is below 30 and merges too, leaving the earlier time.
    struct Case {
        const char* name;
        std::vector<Visit> visits;
        std::vector<Row> expected;
    } cases[] = {
        {"29 s apart, then 31 s",
         {{"https://a.example/", "A", 0, true}, {"https://a.example/", "A", 29, true}, {"https://a.example/", "A", 60, true}},
         {{"https://a.example/", "A", kStart + 29}, {"https://a.example/", "A", kStart + 60}}},
        {"exactly 30 s is a new visit",
         {{"https://a.example/", "A", 0, true}, {"https://a.example/", "A", 30, true}},
         {{"https://a.example/", "A", kStart}, {"https://a.example/", "A", kStart + 30}}},
        {"empty title keeps the old one, a new title replaces it",
         {{"https://a.example/", "Old", 0, true}, {"https://a.example/", "", 5, true}, {"https://a.example/", "New", 10, true}},
         {{"https://a.example/", "New", kStart + 10}}},
        {"a clock set back still coalesces",
         {{"https://a.example/", "A", 0, true}, {"https://a.example/", "A", -100, true}},
         {{"https://a.example/", "A", kStart - 100}}},
        {"only the newest row is compared",
         {{"https://a.example/", "A", 0, true}, {"https://b.example/", "B", 1, true}, {"https://a.example/", "A", 2, true}},
         {{"https://a.example/", "A", kStart}, {"https://b.example/", "B", kStart + 1}, {"https://a.example/", "A", kStart + 2}}},
        {"a fragment makes another address",
         {{"https://a.example/x", "A", 0, true}, {"https://a.example/x#y", "A", 1, true}},
         {{"https://a.example/x", "A", kStart}, {"https://a.example/x#y", "A", kStart + 1}}},
        {"only http and https are recorded",
         {{"HTTP://A.example/", "A", 0, true},
          {"file:///tmp/x.html", "F", 1, false},
          {"about:blank", "", 2, false},
          {"zododezozod://search?q=x", "S", 3, false},
          {"data:text/plain,hi", "D", 4, false}},
         {{"http://a.example/", "A", kStart}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the first visit of a case could merge into the last row of the case
        // before.
        store.clear();
        for (const auto& v : c.visits)
            EXPECT_EQ(store.recordVisit(url(v.url), v.title, at(kStart + v.offset)), v.recorded) << v.url;
        EXPECT_EQ(rows(), c.expected);
    }
}

TEST_F(HistoryFixture, RecordVisitReportsAFailedInsert) {
    db->execute("DROP TABLE history");
    EXPECT_FALSE(store.recordVisit(url("https://a.example/"), "A", at(kStart)));
}

TEST_F(HistoryFixture, UpdateTitleChangesTheNewestRowOfTheAddress) {
    insert("https://a.example/", "first", kStart);
    insert("https://a.example/", "second", kStart + 100);
    insert("https://b.example/", "other", kStart + 200);
    // Renames the row at kStart + 100, the newest one for this address. The older row keeps its
    // title, and the newer row of another address is not touched.
    store.updateTitle("renamed", url("https://a.example/"));
    // An empty title changes nothing, and an address without rows does not gain one.
    store.updateTitle("", url("https://b.example/"));
    store.updateTitle("nobody", url("https://c.example/"));
    EXPECT_EQ(rows(), (std::vector<Row>{{"https://a.example/", "first", kStart},
                                        {"https://a.example/", "renamed", kStart + 100},
                                        {"https://b.example/", "other", kStart + 200}}));
}

TEST_F(HistoryFixture, ClearRemovesTheRangeAndCountsIt) {
    // Visits 2 minutes, 2 hours, 2 days and 20 days before "now".
    const double now = kStart;
    // Each range below reaches one age further: 3600 seconds back covers the visit of 120, 10800
    // also that of 7200, 604800 also that of 172800, and having no bound takes the fourth.
    const double ages[] = {120, 7200, 2 * 86400, 20 * 86400};
    struct Case {
        const char* range;
        std::optional<double> since;
        int64_t deleted;
    } cases[] = {
        {"last hour", now - 3600, 1},
        {"today (midnight 3 hours ago)", now - 3 * 3600, 2},
        {"last 7 days", now - 604800, 3},
        {"all time", std::nullopt, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range);
        for (double age : ages) insert("https://a.example/" + std::to_string(age), "t", now - age);
        EXPECT_EQ(store.clear(c.since ? std::optional<Date>(at(*c.since)) : std::nullopt), c.deleted);
        EXPECT_EQ(store.countEntries(), 4 - c.deleted);
        // What is left is still found by the text search.
        EXPECT_EQ(store.listEntries("a.example", 10).size(), static_cast<size_t>(4 - c.deleted));
        store.clear();
        EXPECT_TRUE(store.listEntries("a.example", 10).empty());
    }
}

// --- Reading ---------------------------------------------------------------------

TEST_F(HistoryFixture, SuggestGroupsByAddress) {
    insert("https://alpha.example/", "Alpha", kStart);
    insert("https://alpha.example/", "beta", kStart + 1);
    insert("https://alpha.example/", "Beta", kStart + 2);
    insert("https://other.example/", "x", kStart + 10);
    auto suggestions = store.suggest("example", 5);
    ASSERT_EQ(suggestions.size(), 2u);
    // Lower-case letters sort after capitals, so MAX(title) is "beta".
    EXPECT_EQ(suggestions[0], (HistorySuggestion{"https://alpha.example/", "beta", 3, at(kStart + 2)}));
    EXPECT_EQ(suggestions[1], (HistorySuggestion{"https://other.example/", "x", 1, at(kStart + 10)}));
}

TEST_F(HistoryFixture, SuggestCountsOnlyTheRowsThatMatch) {
    // The address does not hold the text; only one of its titles does.
    insert("https://a.example/", "Recipes", kStart);
    insert("https://a.example/", "Home", kStart + 5);
    insert("https://a.example/", "recipes again", kStart + 1);
    // The row titled Home is left out of the count and of the time, so the result is 2 visits and
    // kStart + 1, not 3 and kStart + 5. The title is the greater of the two matching ones, and r
    // sorts after R.
    EXPECT_EQ(store.suggest("recipe", 5),
              (std::vector<HistorySuggestion>{{"https://a.example/", "recipes again", 2, at(kStart + 1)}}));
}

TEST_F(HistoryFixture, SuggestOrdersByVisitsThenNewestAndHonoursTheLimit) {
    // The latest visit in the table, but a single one, so this address still ends up last. The two
    // addresses with two visits each are ordered by their last visit, kStart + 4 before kStart +
    // 2.
    insert("https://one.example/", "", kStart + 50);
    for (int i = 0; i < 3; ++i) insert("https://three.example/", "", kStart + i);
    insert("https://two.example/", "", kStart + 1);
    insert("https://two.example/", "", kStart + 2);
    insert("https://newer-two.example/", "", kStart + 3);
    insert("https://newer-two.example/", "", kStart + 4);
    auto urls = [](const std::vector<HistorySuggestion>& list) {
        std::vector<std::string> out;
        for (const auto& s : list) out.push_back(s.url);
        return out;
    };
    EXPECT_EQ(urls(store.suggest("example", 5)),
              (std::vector<std::string>{"https://three.example/", "https://newer-two.example/", "https://two.example/",
                                        "https://one.example/"}));
    EXPECT_EQ(store.suggest("example", 2).size(), 2u);
}

TEST_F(HistoryFixture, SuggestTextsAreMatchedLiterally) {
    insert("https://a.example/save-50%25", "Save 50% now", kStart);
    insert("https://a.example/5000", "Save 5000 now", kStart + 1);
    insert("https://a.example/snake_case", "snake_case", kStart + 2);
    insert("https://a.example/snakeXcase", "snakeXcase", kStart + 3);
    insert("https://a.example/", "C:\\dir", kStart + 4);
    insert("https://a.example/", "C:dir", kStart + 5);

    // A text of blanks gives no suggestions, while listEntries takes the same text as no filter
    // and lists the newest visits.
    EXPECT_TRUE(store.suggest("   ", 5).empty());
    EXPECT_TRUE(store.suggest("\t", 5).empty());
    auto titles = [&](std::string_view text) {
        std::vector<std::string> out;
        for (const auto& e : store.listEntries(text, 10)) out.push_back(e.title);
        return out;
    };
    // As wildcards these texts would find more: 50% would also match Save 5000 now, and snake_
    // would match snakeXcase. The backslash is the escape sign itself and has to be escaped as
    // well.
    EXPECT_EQ(titles("50%"), (std::vector<std::string>{"Save 50% now"}));
    EXPECT_EQ(titles("snake_"), (std::vector<std::string>{"snake_case"}));
    EXPECT_EQ(titles(":\\"), (std::vector<std::string>{"C:\\dir"}));
    // Blanks and tabs around the text do not count; ASCII case does not matter.
    EXPECT_EQ(titles(" \tSAVE 50% "), (std::vector<std::string>{"Save 50% now"}));
}

TEST_F(HistoryFixture, ListEntriesNewestFirstWithIdsBreakingTies) {
    insert("https://a.example/1", "", kStart);
    insert("https://a.example/2", "", kStart + 10);
    insert("https://a.example/3", "", kStart + 10);
    insert("https://b.example/4", "", kStart + 5);
    auto ids = [](const std::vector<HistoryEntry>& list) {
        std::vector<int64_t> out;
        for (const auto& e : list) out.push_back(e.id);
        return out;
    };
    // Ids match the order of insertion, 1 to 4. Rows 2 and 3 share the time kStart + 10, so the
    // greater id goes first, then row 4 at + 5 and row 1.
    EXPECT_EQ(ids(store.listEntries("", 10)), (std::vector<int64_t>{3, 2, 4, 1}));
    EXPECT_EQ(ids(store.listEntries("  ", 2)), (std::vector<int64_t>{3, 2}));
    EXPECT_EQ(ids(store.listEntries("a.example", 10)), (std::vector<int64_t>{3, 2, 1}));
    EXPECT_EQ(ids(store.listEntries("a.example", 1)), (std::vector<int64_t>{3}));
    EXPECT_EQ(store.listEntries("a.example", 10)[0],
              (HistoryEntry{3, "https://a.example/3", "", at(kStart + 10)}));
}

TEST_F(HistoryFixture, SyncReadersAnswerFromTheTable) {
    EXPECT_EQ(store.countEntries(), 0);
    EXPECT_FALSE(store.fetchLastVisit("https://a.example/"));
    insert("https://a.example/", "A", kStart);
    insert("https://a.example/", "A", kStart + 100);
    insert("https://b.example/", "B", kStart + 50);
    EXPECT_EQ(store.countVisits("https://a.example/", at(kStart)), 1);
    EXPECT_EQ(store.fetchLastVisit("https://a.example/"), at(kStart + 100));
    EXPECT_EQ(store.fetchDistinctURLs(), (std::set<std::string>{"https://a.example/", "https://b.example/"}));
    EXPECT_EQ(store.countEntries(), 3);
    auto grouped = store.querySuggestions(
        "SELECT url, MAX(title) AS title, COUNT(*) AS visits, MAX(visited_at) AS last FROM history\n"
        "GROUP BY url ORDER BY last DESC LIMIT ?",
        {10});
    EXPECT_EQ(grouped, (std::vector<HistorySuggestion>{{"https://a.example/", "A", 2, at(kStart + 100)},
                                                       {"https://b.example/", "B", 1, at(kStart + 50)}}));
    // A statement that SQLite rejects gives an empty list instead of an error.
    EXPECT_TRUE(store.querySuggestions("SELECT nonsense", {}).empty());
}

TEST_F(HistoryFixture, ClearingEverythingLeavesNoVisitForTheSuggestionsToBringBack) {
    // Visits the suggestions have not read yet when the history is cleared:
    // neither they nor the cleared rows may come back with the next visit.
    store.waitUntilMirrorLoaded();
    // Brings the index up to date with the empty table, so the two visits recorded next are still
    // waiting to be read when clear runs.
    ASSERT_EQ(store.suggest("example", 10).size(), 0u);
    store.recordVisit(url("https://a.example/"), "A", at(kStart));
    store.recordVisit(url("https://b.example/"), "B", at(kStart + 100));
    ASSERT_EQ(store.clear(), 2);
    store.recordVisit(url("https://c.example/"), "C", at(kStart + 200));
    EXPECT_EQ(store.suggest("example", 10),
              (std::vector<HistorySuggestion>{{"https://c.example/", "C", 1, at(kStart + 200)}}));
    EXPECT_EQ(store.suggest("example", 10), suggestBySQL(*db, "example", 10));
    EXPECT_EQ(store.listEntries("", 10), listBySQL(*db, "", 10));
}

TEST_F(HistoryFixture, ReadsFailQuietly) {
    db->execute("DROP TABLE history");
    EXPECT_TRUE(store.suggest("a", 5).empty());
    EXPECT_TRUE(store.listEntries("a", 5).empty());
    // The call without a text takes another path than the one above: it reads the newest visits
    // from the table and does not search the index.
    EXPECT_TRUE(store.listEntries("", 5).empty());
    EXPECT_EQ(store.countEntries(), 0);
    EXPECT_EQ(store.clear(), 0);
    EXPECT_TRUE(store.fetchDistinctURLs().empty());
    EXPECT_EQ(store.removeDomain("a.example"), 0);
}

// --- Removing a site ------------------------------------------------------------

TEST_F(HistoryFixture, RemoveDomainDeletesTheHostAndItsSubdomainsOnly) {
    // The host ends before a colon, slash, question mark or hash sign, and what stands in front of
    // an @ is a user name: example.com in that place does not make the row part of the site. The
    // ftp row is on the right host and stays, because the removal covers http and https.
    struct Case {
        const char* url;
        bool removed;
    } cases[] = {
        {"https://example.com", true},
        {"https://example.com/", true},
        {"http://example.com/path?q=1", true},
        {"https://example.com:8443/x", true},
        {"https://example.com?x=1", true},
        {"https://example.com#top", true},
        {"https://www.example.com/", true},
        {"http://a.b.c.example.com:81/", true},
        {"https://user@example.com/", true},
        {"https://EXAMPLE.COM/upper", true},
        // Look-alikes on other hosts stay.
        {"https://notexample.com/", false},
        {"https://example.com.evil.net/", false},
        {"https://example.community/", false},
        {"https://other.net/redirect?to=www.example.com/", false},
        {"https://other.net/www.example.com/page", false},
        {"https://other.net/?u=https://example.com/", false},
        {"https://example.com@attacker.net/", false},
        {"ftp://example.com/", false},
    };
    for (const auto& c : cases) insert(c.url, "", kStart);

    EXPECT_EQ(store.removeDomain("Example.COM"), 10);
    std::set<std::string> left;
    for (const auto& row : rows()) left.insert(row.url);
    for (const auto& c : cases) EXPECT_EQ(left.contains(c.url), !c.removed) << c.url;
    // The in-memory search sees the deletion at once.
    EXPECT_EQ(store.suggest("example.com", 20).size(), 8u);
    // The eight rows that stay hold the text example.com too, so a removal by text search would
    // have taken them. The second call finds no more rows of the site and returns 0.
    EXPECT_EQ(store.removeDomain("example.com"), 0);
}

// --- The in-memory index gives exactly what the statements give ------------------

namespace {

// Addresses and titles with mixed case, LIKE's special characters, non-ASCII
// text, zero bytes and bytes that are not UTF-8.
struct RandomHistory {
    // The same seed gives the same rows on each run, so a failure can be repeated. The standard
    // leaves the distribution's method open, so another standard library may build other rows from
    // it.
    explicit RandomHistory(uint32_t seed) : random(seed) {}

    std::string pick(const std::vector<std::string>& from) {
        return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(random)];
    }

    std::string address() {
        // The literal is split after \xBC because a hex escape takes in the hex digits that follow
        // it, and the c of cher is one.
        static const std::vector<std::string> hosts = {"example.com", "Example.org", "news.site.net", "b\xC3\xBC" "cher.de",
                                                       "a_b.test", "50%.off", "docs.dev", "x.io"};
        static const std::vector<std::string> paths = {"",       "/",          "/a",       "/A/b?q=1",  "/snake_case",
                                                       "/50%25", "/back\\slash", "/\xC3\xA9t\xC3\xA9", "/Z",  "/docs/Intro"};
        // About one address in five gets a number below 40 at its end. The choice is small enough
        // for addresses to repeat in 3000 rows, which gives groups with several visits.
        return std::string(random() % 2 ? "https://" : "http://") + pick(hosts) + pick(paths) +
               (random() % 5 == 0 ? "/" + std::to_string(random() % 40) : "");
    }

    std::string title() {
        // The title with a zero byte is built with its length, 10, since a plain literal would end
        // at the zero. Several titles are not valid UTF-8, and pairs such as Beta and beta test
        // which title is the greatest of a group.
        static const std::vector<std::string> titles = {
            "",        "Home",          "home",          "HOME page",        "Docs",        "snake_case rules",
            "50% off", "C:\\Windows",   "Caf\xC3\xA9",   "CAF\xC3\x89",      "\xC3\xA9t\xC3\xA9",
            std::string("nul\0inside", 10), "odd \xC3\x28 byte", "\xFF\xFE", "stray \xA9 byte", "news",
            "Beta",    "beta",          "Alpha",         "\xEF\xBF\xBF nonchar",
            "\xD0\x9C\xD0\xB8\xD1\x80 \xD0\xBC\xD0\xB8\xD1\x80", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"};
        return pick(titles);
    }

    std::mt19937 random;
};

// SQLite's LIKE folds the case of ASCII letters only, so CAFé finds Café but not CAFÉ, and the
// index has to follow that. Some texts are half a character or hold a zero byte. The empty text is
// absent, because suggest gives nothing for it while the statement would match the whole table.
const std::vector<std::string> kTexts = {
    "a",    "A",       "e",      "example", "EXAMPLE.COM", "exa",    "/",         "%",       "_",     "\\",
    "50%",  "50%25",   "snake_", "c:\\",    "caf\xC3\xA9", "CAF\xC3\xA9", "\xC3\xA9", "\xC3", "\xA9", "\xC3\xA9t",
    "nul",  std::string("nul\0", 4), std::string("\0", 1), std::string("l\0x", 3), "ome", "zzzz-nothing",
    "https://", ".com/", "beta", "\xEF\xBF\xBD", "\xFF", "odd \xC3", "x.io/3", "docs/intro", "?q=1"};

}  // namespace

TEST_F(HistoryFixture, IndexAnswersEqualTheStatementsThroughOutsideWrites) {
    RandomHistory history(7);
    double t = kStart;
    for (int i = 0; i < 3000; ++i) {
        // Some visits share a time so that ties in both orderings occur.
        if (history.random() % 4) t += 1 + history.random() % 100;
        insert(history.address(), history.title(), t);
    }
    auto compareAll = [&](const char* stage) {
        SCOPED_TRACE(stage);
        for (const auto& text : kTexts) {
            // A negative LIMIT means no limit in SQLite, so -1 compares the complete answers,
            // while 5 and 300 test where they are cut.
            for (int64_t limit : {5, 300, -1}) {
                // The statement names no order for addresses that tie on visits and last visit, so
                // this also requires the store to put them in the order SQLite returns. A failed
                // ASSERT leaves the lambda, not the test.
                ASSERT_EQ(store.suggest(text, limit), suggestBySQL(*db, text, limit))
                    << "suggest " << ::testing::PrintToString(text) << " limit " << limit;
                ASSERT_EQ(store.listEntries(text, limit), listBySQL(*db, text, limit))
                    << "list " << ::testing::PrintToString(text) << " limit " << limit;
            }
        }
        // The newest visits, with no text.
        for (int64_t limit : {5, 300, -1}) ASSERT_EQ(store.listEntries("", limit), listBySQL(*db, "", limit));
    };
    compareAll("loaded");

    // Writers that bypass the store: the sync bridge, the history panel, the start page.
    for (int i = 0; i < 200; ++i) insert(history.address(), history.title(), t + i);
    db->execute("DELETE FROM history WHERE id % 7 = 0");
    db->execute("DELETE FROM history WHERE url = ?", {std::string("https://docs.dev/docs/Intro")});
    db->execute("UPDATE history SET title = 'Renamed', visited_at = visited_at + 1 WHERE id % 11 = 0");
    // Moves rows from many addresses to a single one, so old groups shrink and a new one grows
    // without a row being added.
    db->execute("UPDATE history SET url = 'https://moved.example/' WHERE id % 13 = 0");
    compareAll("after outside writes");
    // Rows written again unchanged, then some of them deleted.
    db->execute("UPDATE history SET title = title WHERE id % 17 = 0");
    compareAll("after rewriting rows unchanged");
    // Multiples of 34 are the even multiples of 17, so the rows deleted here were rewritten
    // unchanged just before.
    db->execute("DELETE FROM history WHERE id % 34 = 0");
    compareAll("after deleting rewritten rows");

    // A rolled-back transaction leaves nothing behind.
    db->execute("BEGIN");
    db->execute("DELETE FROM history");
    insert("https://rolled-back.example/", "x", t);
    EXPECT_EQ(store.suggest("a", -1), suggestBySQL(*db, "a", -1));  // answered by the table inside the transaction
    db->execute("ROLLBACK");
    compareAll("after a rollback");

    // Deleting most rows makes the index drop its removed texts.
    db->execute("DELETE FROM history WHERE id % 10 != 0");
    compareAll("after deleting most rows");
}

// A text typed one key at a time, also at its start, with keys taken back and
// rows written between keys: every answer is the statement's.
TEST_F(HistoryFixture, IndexAnswersEqualTheStatementsAsATextIsTyped) {
    RandomHistory history(11);
    double t = kStart;
    for (int i = 0; i < 3000; ++i) {
        if (history.random() % 4) t += 1 + history.random() % 100;
        insert(history.address(), history.title(), t);
    }
    // Gives the prefixes byte by byte, so a text with accents also passes through half a
    // character, as when ü is cut after its first byte.
    auto keys = [](const std::string& text) {
        std::vector<std::string> typed;
        for (size_t n = 1; n <= text.size(); ++n) typed.push_back(text.substr(0, n));
        return typed;
    };
    struct Case {
        const char* what;
        std::vector<std::string> typed;
    };
    // Within a case the texts follow one another on the same store. Some grow at the end, some at
    // the start, and some get shorter again, so an answer reused from the text before must still
    // hold when the new text matches more rows than the old one.
    const Case cases[] = {
        {"an address", keys("https://example.com/docs/intro")},
        {"typed at both ends", {"o", "om", "ome", "Home", "Home p", "HOME PAGE", "ome page"}},
        {"non-ASCII", keys("b\xC3\xBC" "cher.de/\xC3\xA9t\xC3\xA9")},
        {"LIKE's characters", keys("snake_case 50%25 c:\\")},
        {"a stray byte, then whole", {"\xC3", "\xC3\xA9", "\xC3\xA9t", "caf\xC3\xA9"}},
        {"a zero byte", {"nu", "nul", std::string("nul\0", 4), std::string("nul\0i", 5), "nul", "nul i"}},
        {"keys taken back", {"d", "do", "doc", "docs", "doc", "docs/", "do", "docs/i"}},
        // A needle's rare byte away from its start: hits at the very start and end of
        // texts, and a needle that only spans the end of one text and the start of the next.
        {"rare byte inside", {"ht", "htt", "http", "https:/", "ttps://b", "ps://ex", "le.com/z"}},
        {"text edges", {"e", "e/", "ge", "age", "page", "l", "/", "/z", "z", "zh", "o/3", "io/3"}},
        {"across texts", {"page http", "ehttp", "a https://", "\xC3\xA9tb", "nullhome", "sdocs"}},
        {"case and accents", keys("CAF\xC3\x89 \xC3\xA9T\xC3\xA9")},
        {"non-Latin", {"\xD0\xBC", "\xD0\xBC\xD0\xB8\xD1\x80", "\xD0\x9C\xD0\xB8\xD1\x80", "\xD1\x80 \xD0\xBC",
                       "\xE6\x9C\xAC", "\xE6\x9C\xAC\xE8\xAA\x9E", "\xAC\xE8"}},
    };
    // The first round leaves the table alone between the texts, and the second changes it, so an
    // answer kept from the text before may be out of date.
    for (bool writes : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (writes ? ", with writes" : ""));
            for (size_t k = 0; k < c.typed.size(); ++k) {
                const std::string& text = c.typed[k];
                // The store trims spaces off a text, which the statement does not.
                if (text.back() == ' ') continue;
                if (writes && k % 2 == 1) {
                    // A row matching the next text only by title, one only by address, and rows gone.
                    t += 1;
                    insert(history.address(), c.typed.back(), t);
                    insert("https://typed.example/" + c.typed.back(), history.title(), t);
                    // SQLite's random() is not tied to the seed above, so the rows picked differ
                    // from run to run. The comparison still holds, as both answers describe the
                    // same table.
                    db->execute("DELETE FROM history WHERE id IN (SELECT id FROM history ORDER BY random() LIMIT 5)");
                    db->execute("UPDATE history SET title = ? WHERE id IN (SELECT id FROM history ORDER BY random() "
                                "LIMIT 3)",
                                {history.title()});
                }
                for (int64_t limit : {5, 300, -1}) {
                    ASSERT_EQ(store.suggest(text, limit), suggestBySQL(*db, text, limit))
                        << "suggest " << ::testing::PrintToString(text) << " limit " << limit;
                    ASSERT_EQ(store.listEntries(text, limit), listBySQL(*db, text, limit))
                        << "list " << ::testing::PrintToString(text) << " limit " << limit;
                }
            }
        }
    }
}

TEST_F(HistoryFixture, NewestAddressesEqualTheGroupedStatement) {
    // The statement is the sync bridge's own. The store is handed it as well, and its answer must
    // equal what SQLite returns for the same bounds.
    const std::string sql(HistorySyncBridge::kCaptureSQL);
    RandomHistory history(11);
    double t = kStart;
    for (int i = 0; i < 3000; ++i) {
        // Many visits share a time, within an address and across addresses.
        if (history.random() % 3 == 0) t += 1 + history.random() % 50;
        insert(history.address(), history.title(), t);
    }
    // The tryFetch calls return an optional, and the asserts below demand a value, so the index is
    // fully loaded first.
    store.waitUntilMirrorLoaded();
    auto bySQL = [&](double since, int64_t limit) {
        std::vector<HistorySuggestion> out;
        for (const auto& r : db->query(sql, {since, limit}))
            out.push_back({*r.at("url").asText(), *r.at("title").asText(), *r.at("visits").asInt(),
                           dateFromSecondsSince1970(*r.at("last").asNumber())});
        return out;
    };
    auto distinctBySQL = [&] {
        std::unordered_set<std::string> out;
        for (const auto& r : db->query("SELECT DISTINCT url FROM history")) out.insert(*r.at("url").asText());
        return out;
    };
    auto compareAll = [&](const char* stage) {
        SCOPED_TRACE(stage);
        // t is the time of the last generated visit, so the bounds run from before the first row,
        // over times that rows really have, to one past that visit. This shows whether a row at
        // exactly the bound is treated the same way on both sides.
        for (double since : {HistorySyncBridge::kDistantPast, kStart, t - 2000, t - 1, t, t + 1}) {
            for (int64_t limit : {0, 1, 7, 40, 4000, -1}) {
                const auto answer = store.tryFetchNewestAddresses(sql, since, limit);
                ASSERT_TRUE(answer.has_value());
                ASSERT_EQ(*answer, bySQL(since, limit)) << "since " << std::fixed << since << " limit " << limit;
            }
        }
        const auto urls = store.tryFetchDistinctURLs();
        ASSERT_TRUE(urls.has_value());
        ASSERT_EQ(*urls, distinctBySQL());
    };
    compareAll("loaded");

    db->execute("DELETE FROM history WHERE id % 7 = 0");
    db->execute("UPDATE history SET title = 'Renamed', visited_at = visited_at + 1 WHERE id % 11 = 0");
    db->execute("UPDATE history SET url = 'https://moved.example/' WHERE id % 13 = 0");
    // These rows get the highest ids but step back in time by 3 seconds each, so newest by id and
    // newest by time are no longer the same.
    for (int i = 0; i < 100; ++i) insert(history.address(), history.title(), t - i * 3);
    compareAll("after outside writes");

    // A transaction that has only begun, as a sync slice's does, and one that wrote.
    db->execute("BEGIN IMMEDIATE");
    compareAll("in a transaction that changed nothing");
    insert("https://in-transaction.example/", "x", t + 5);
    db->execute("DELETE FROM history WHERE id % 5 = 0");
    compareAll("in a transaction that wrote");
    db->execute("ROLLBACK");
    compareAll("after a rollback");
}

TEST(HistoryStoreLoading, LargeHistoryLoadsInTheBackgroundWhileOthersWrite) {
    // Declared first and so destroyed last, after the store and the connection that use a file
    // inside it.
    quarn::test::ScratchFolder dir;
    auto db = openProfileDatabase(dir.path() / "profile.sqlite");
    RandomHistory history(11);
    // Five full chunks and a part of a sixth, so loading takes several rounds and ends on a chunk
    // that is not full.
    const int rowsBefore = static_cast<int>(HistoryMirror::kChunkRows) * 5 + 17;
    db->execute("BEGIN");
    for (int i = 0; i < rowsBefore; ++i)
        db->execute("INSERT INTO history(url, title, visited_at) VALUES(?,?,?)",
                    {history.address(), history.title(), kStart + i});
    db->execute("COMMIT");

    // While this lock is held, the loading thread cannot read further chunks, which keeps the
    // half-loaded state still for the checks. The calls below use the connection from this same
    // thread, so the lock has to admit its holder again.
    std::unique_lock holdConnection(db->lock());
    HistoryStore store(db);
    // The first chunk is loaded at once; the rest waits for the connection.
    EXPECT_FALSE(store.isMirrorLoaded());
    EXPECT_TRUE(store.suggest("example", 5).empty());  // answers nothing rather than scan the table
    EXPECT_TRUE(store.listEntries("example", 5).empty());
    EXPECT_EQ(store.listEntries("", 5), listBySQL(*db, "", 5));  // the newest visits need no text search
    holdConnection.unlock();
    // Writes racing the loader: new rows, deletions of loaded and unloaded rows, updates.
    for (int i = 0; i < 300; ++i) {
        // 37 addresses take turns, 31 seconds apart and later than the rows before, so none of
        // these visits merges and each one adds a row.
        store.recordVisit(url("https://racing.example/" + std::to_string(i % 37)), "Racing", at(kStart + rowsBefore + i * 31));
        // The step of 97 spreads the ids over the range from 1 to rowsBefore, so deletions can hit
        // rows the loader has read and rows it has not. The + 1 is needed because ids start at 1.
        if (i % 3 == 0) db->execute("DELETE FROM history WHERE id = ?", {(i * 97) % rowsBefore + 1});
        if (i % 5 == 0)
            db->execute("UPDATE history SET title = 'changed' WHERE id = ?", {(i * 193) % rowsBefore + 1});
    }
    // A racing write must end up in the index once, whether it came before or after its row was
    // loaded; the comparisons with the table below would show a lost or doubled row.
    store.waitUntilMirrorLoaded();
    ASSERT_TRUE(store.isMirrorLoaded());
    for (const auto& text : kTexts) {
        ASSERT_EQ(store.suggest(text, 5), suggestBySQL(*db, text, 5)) << ::testing::PrintToString(text);
        ASSERT_EQ(store.listEntries(text, 300), listBySQL(*db, text, 300)) << ::testing::PrintToString(text);
    }
    EXPECT_EQ(store.listEntries("", 300), listBySQL(*db, "", 300));
}

TEST(HistoryStoreLoading, SecondStoreOnOneConnectionAnswersFromTheTable) {
    auto db = openProfileDatabase(std::nullopt);
    HistoryStore first(db);
    {
        HistoryStore second(db);
        second.recordVisit(url("https://a.example/"), "A", at(kStart));
        second.recordVisit(url("https://other.net/?a.example/"), "A", at(kStart + 100));
        EXPECT_EQ(second.suggest("a.example", 5).size(), 2u);
        // Only the row whose host is a.example goes; the other has the text in its query and
        // stays.
        EXPECT_EQ(second.removeDomain("a.example"), 1);
        second.recordVisit(url("https://a.example/"), "A", at(kStart + 200));
    }
    // The first store's change feed survived the second store.
    first.recordVisit(url("https://b.example/"), "B", at(kStart + 300));
    EXPECT_EQ(first.suggest("example", 5), suggestBySQL(*db, "example", 5));
    // The three are the a.example visit recorded again, the other.net row and b.example. Two of
    // them were written through the second store.
    EXPECT_EQ(first.suggest("example", 5).size(), 3u);
}

TEST(HistoryStoreLoading, ChangeCountOfTheConnectionIsNotDisturbed) {
    auto db = openProfileDatabase(std::nullopt);
    HistoryStore store(db);
    db->execute("INSERT INTO history(url, title, visited_at) VALUES('https://a.example/', '', 1), "
                "('https://b.example/', '', 2)");
    store.suggest("example", 5);  // applies the recorded changes
    // SELECT changes no row, so execute still reports the count of the last write, the insert of
    // two rows. If the store had written to the database while applying the changes, that 2 could
    // be replaced.
    EXPECT_EQ(db->execute("SELECT 1"), 2);
}

// The start page's two grouped statements: the store answers them from its
// in-memory index with the rows and order that the statements give on the table.
TEST_F(HistoryFixture, StartPageQueriesEqualTheirStatementsWithTiesAndEdits) {
    // Ties on visits and last visit, equal times across addresses, several titles
    // per address (the greatest wins) and an empty title.
    insert("https://b.example/", "Beta", kStart + 10);
    insert("https://a.example/", "Alpha", kStart + 10);
    insert("https://c.example/", "", kStart + 10);
    insert("https://d.example/", "Delta old", kStart + 1);
    insert("https://d.example/", "Delta", kStart + 2);
    insert("https://e.example/", "Echo", kStart + 5);
    insert("https://e.example/", "Echo", kStart + 5);
    insert("https://f.example/", "Foxtrot", kStart + 20);
    // Twelve addresses share four times, three each, which brings the table to 18 addresses.
    // Limits such as 8 then cut inside a group of ties, where a different order would show.
    for (int i = 0; i < 12; ++i) insert("https://g" + std::to_string(i) + ".example/", "G", kStart + 3 + (i % 4));
    auto both = [&](int64_t limit) {
        EXPECT_EQ(store.mostVisited(limit), store.querySuggestions(HistoryStore::kMostVisited, {limit})) << limit;
        EXPECT_EQ(store.recentlyVisited(limit), store.querySuggestions(HistoryStore::kRecentlyVisited, {limit}))
            << limit;
        // The privacy card's visit count.
        EXPECT_EQ(store.countEntries(), db->query("SELECT COUNT(*) AS n FROM history").front().at("n").asInt());
    };
    store.waitUntilMirrorLoaded();
    for (int64_t limit : {1, 2, 3, 8, 16, 100}) both(limit);

    // Edits made on the table behind the store's back show in its answers.
    db->execute("UPDATE history SET visited_at = ? WHERE url = 'https://c.example/'", {kStart + 30});
    db->execute("DELETE FROM history WHERE url = 'https://f.example/'");
    // Gives a.example a second visit at its old time, so it rises in the ranking by visits while
    // its last visit stays the same.
    insert("https://a.example/", "Alpha", kStart + 10);
    for (int64_t limit : {1, 3, 8, 16}) both(limit);
    // Rows of a transaction still open count as the statement counts them; once rolled back, no longer.
    db->execute("BEGIN");
    insert("https://h.example/", "Hotel", kStart + 40);
    both(8);
    db->execute("ROLLBACK");
    both(8);

    const auto recent = store.recentlyVisited(3);
    ASSERT_EQ(recent.size(), 3u);
    EXPECT_EQ(recent[0].url, "https://c.example/");
    // a and b tie on their last visit: address order.
    EXPECT_EQ(recent[1].url, "https://a.example/");
    EXPECT_EQ(recent[2].url, "https://b.example/");
    const auto most = store.mostVisited(3);
    ASSERT_EQ(most.size(), 3u);
    EXPECT_EQ(most[0].url, "https://a.example/");
    EXPECT_EQ(most[1].url, "https://e.example/");  // two visits each: the latest first
    EXPECT_EQ(most[2].url, "https://d.example/");
    EXPECT_EQ(most[2].title, "Delta old");  // the greatest title in text order
}

TEST_F(HistoryFixture, RemoveURLDeletesExactlyThatAddressAndLeavesTheSuggestions) {
    store.recordVisit(url("https://a.example/page"), "Page", at(kStart));
    // 100 seconds later, so it is a second row and not merged with the first; the removal below
    // has to count both.
    store.recordVisit(url("https://a.example/page"), "Page", at(kStart + 100));
    store.recordVisit(url("https://a.example/page?x"), "Other page", at(kStart + 200));
    store.waitUntilMirrorLoaded();
    ASSERT_EQ(store.suggest("page", 10).size(), 2u);

    EXPECT_EQ(store.removeURL("https://a.example/page"), 2);
    const auto left = store.suggest("page", 10);
    ASSERT_EQ(left.size(), 1u);
    // The address with ?x starts with the removed one and stays, as the whole address has to
    // match.
    EXPECT_EQ(left[0].url, "https://a.example/page?x");
    EXPECT_EQ(store.mostVisited(8), left);
    EXPECT_EQ(store.removeURL("https://nowhere.example/"), 0);
}
