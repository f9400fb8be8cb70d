// Address-bar searches on a large profile: 100,000 visits of about 20,000 addresses
// and 10,000 bookmarks. Prints the median and 95th percentile per call of
// HistoryStore.suggest, HistoryStore.listEntries with a text and BookmarkStore.search,
// and checks first that the history searches give exactly the rows of their SQL
// statements for a table of texts. Then types queries into the address bar of a
// window over that profile one character at a time, and times the full rebuild of
// the suggestions after each keystroke (AddressBarModel.updateSuggestions): the
// target is a 95th percentile of at most 5 ms, and no keystroke over 16 ms.
//
//   make bench && build/HistoryBench

#include "app/ProfileContext.hpp"
#include "app/ProfileDatabase.hpp"
#include "library/AddressBarModel.hpp"
#include "library/BookmarkStore.hpp"
#include "library/HistoryStore.hpp"
#include "support/FakeWebsiteDataStores.hpp"
#include "support/ScratchFolder.hpp"
#include "support/windows/FakeWindowEnvironment.hpp"
#include "tabs/BrowserTab.hpp"
#include "windows/BrowserWindowState.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

using namespace quarn;
using Clock = std::chrono::steady_clock;

namespace {

// Must not be below kAddresses: the first kAddresses visits take one address each, and only the
// other 80,000 are spread by popularity.
constexpr int kVisits = 100'000;
constexpr int kAddresses = 20'000;
constexpr int kBookmarks = 10'000;

// Each word must start with a lowercase ASCII letter, because capitalised() shifts the first
// character by arithmetic. A word listed twice, such as "market", is drawn twice as often.
const std::vector<std::string> kWords = {
    "news",    "travel",  "recipe",  "docs",    "search",   "music",   "video",   "cloud",   "garden",  "market",
    "photo",   "github",  "weather", "sports",  "science",  "health",  "finance", "games",   "books",   "movies",
    "coffee",  "python",  "rust",    "linux",   "kernel",   "design",  "shop",    "mail",    "maps",    "social",
    "forum",   "wiki",    "blog",    "learn",   "course",   "city",    "train",   "flight",  "hotel",   "island",
    "mountain", "river",  "ocean",   "planet",  "rocket",   "energy",  "solar",   "wind",    "paper",   "pencil",
    "guitar",  "piano",   "violin",  "drum",    "theatre",  "opera",   "poem",    "story",   "novel",   "author",
    "history", "museum",  "castle",  "bridge",  "tower",    "street",  "market",  "bakery",  "cheese",  "bread",
    "pasta",   "pizza",   "salad",   "soup",    "cake",     "cookie",  "tea",     "juice",   "water",   "milk",
    "phone",   "laptop",  "tablet",  "camera",  "printer",  "router",  "server",  "network", "browser", "editor",
    "compiler", "debugger", "library", "package", "release", "update", "security", "privacy", "account", "profile"};

// Reads the second field of statm, the resident pages, and counts 4 KiB for each. The first field
// is read only to get past it. Gives 0 when the file can't be opened or parsed.
long residentKilobytes() {
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return resident * 4;
}

// Within this namespace the name hides quarn::Profile, which is why window() has to spell that one
// out.
struct Profile {
    quarn::test::ScratchFolder dir;
    std::shared_ptr<SQLiteDatabase> db;
    std::unique_ptr<HistoryStore> history;
    std::unique_ptr<BookmarkStore> bookmarks;
    std::vector<std::string> urls;
    // Both times are taken from the same start, so loadMilliseconds includes
    // constructMilliseconds.
    double constructMilliseconds = 0;
    double loadMilliseconds = 0;
    std::vector<double> lockWaits;  // the main thread's waits for the connection while loading
    // A difference of the whole process's resident memory, so an estimate rather than the mirror's
    // exact size.
    long mirrorKilobytes = 0;
};

// Built on the first call and shared by the benchmarks, the checks and window(). It is never
// deleted, so nothing is torn down at exit. The rows go in through plain SQL before the
// HistoryStore exists, so that its load has the full table to read.
Profile& profile() {
    static Profile* built = [] {
        auto* built = new Profile;
        Profile& p = *built;
        // A fixed seed keeps the data the same from run to run. All draws below share this
        // generator, so one more or one fewer shifts everything generated after it.
        std::mt19937 random(20261216);
        auto word = [&] { return kWords[random() % kWords.size()]; };
        auto capitalised = [](std::string w) {
            w[0] = static_cast<char>(w[0] - 'a' + 'A');
            return w;
        };
        std::vector<std::string> hosts;
        const char* tlds[] = {".com", ".org", ".net", ".io", ".dev", ".co.uk"};
        for (int i = 0; i < 2000; ++i)
            hosts.push_back((random() % 3 ? "www." : "") + word() + word() + std::to_string(i % 7) + tlds[random() % 6]);
        std::vector<std::string> titles;
        for (int i = 0; i < kAddresses; ++i) {
            // Squaring a number in [0, 1) favours the low indexes: 0.5 gives 0.25 × 2000 = 500, so
            // half the addresses fall on the first quarter of the hosts. The largest draw, 0.9999,
            // gives 1999, still in range.
            std::string url = "https://" + hosts[static_cast<size_t>(std::pow(random() % 10000 / 10000.0, 2) * 2000)];
            int depth = 1 + static_cast<int>(random() % 3);
            for (int d = 0; d < depth; ++d) url += "/" + word();
            if (random() % 3 == 0) url += "?id=" + std::to_string(random() % 100000);
            // urls[u] and titles[u] belong together; the visits and bookmarks below rely on both
            // vectors growing in step.
            p.urls.push_back(url);
            std::string title = capitalised(word());
            // The bound is drawn again at each check, so the number of added words is not uniform:
            // one always, a second with probability 3/4, a third after that with 1/2, a fourth
            // with 1/4, never a fifth.
            for (int k = 0; k < 1 + static_cast<int>(random() % 4); ++k) title += " " + word();
            titles.push_back(title + " | " + capitalised(word()));
        }

        p.db = openProfileDatabase(p.dir.path() / "profile.sqlite");
        // One transaction for all the inserts; otherwise SQLite would commit each of the 110,000
        // rows by itself.
        p.db->execute("BEGIN");
        // Seconds since 1970. A visit comes at most 200 s after the one before, so the last lies
        // below 1,690,000,000, earlier than the visits SuggestAfterRecordedVisit adds.
        double t = 1'670'000'000;
        std::uniform_real_distribution<double> gap(1, 600);
        // The cube favours low indexes even more than the square does for hosts: a draw of 0.5
        // gives 0.125 × 20,000 = 2,500, so half of the later visits go to the first 2,500
        // addresses.
        for (int i = 0; i < kVisits; ++i) {
            // Every address once, the rest by a Zipf-like popularity.
            size_t u = i < kAddresses ? static_cast<size_t>(i)
                                      : static_cast<size_t>(std::pow(random() % 100000 / 100000.0, 3) * kAddresses);
            // About one visit in ten carries a changed title, so an address can have several. That
            // gives the MAX(title) of kSuggestSQL something to choose between.
            std::string title = random() % 10 ? titles[u] : titles[u] + " (updated)";
            t += gap(random) / 3;
            p.db->execute("INSERT INTO history(url, title, visited_at) VALUES(?,?,?)", {p.urls[u], title, t});
        }
        std::vector<std::string> folders;
        for (int i = 0; i < kBookmarks; ++i) {
            // Every fiftieth row is a folder: 200 folders and 9,800 addresses. Row 0 is one, so a
            // parent is available from row 1 on.
            bool folder = i % 50 == 0;
            std::string id = "B" + std::to_string(i);
            std::optional<std::string> parent;
            // About three in four rows get a parent, picked from the folders inserted so far. A
            // folder joins that list only after its own row is written, so no folder can contain
            // itself, directly or through others.
            if (!folders.empty() && random() % 4) parent = folders[random() % folders.size()];
            std::string tags;
            // Drawn again at each check, like the title words: no tag in 1/3 of the cases, one in
            // 4/9, two in 2/9.
            for (int k = 0; k < static_cast<int>(random() % 3); ++k) tags += (tags.empty() ? "" : ",") + word();
            size_t u = random() % kAddresses;
            p.db->execute("INSERT INTO bookmarks(id, parent_id, is_folder, title, url, position, created_at, tags) "
                          "VALUES(?,?,?,?,?,?,?,?)",
                          {id, SQLValue::optionalText(parent), folder ? 1 : 0, folder ? capitalised(word()) : titles[u],
                           folder ? SQLValue() : SQLValue(p.urls[u]), i, 1'600'000'000.0 + i * 60,
                           folder ? "" : tags});
            if (folder) folders.push_back(id);
        }
        // Committed before any store is created; the separate connection that window() opens could
        // not see uncommitted rows.
        p.db->execute("COMMIT");

        // Loading the in-memory mirror: how long, and how long the main thread may wait
        // for the connection meanwhile.
        const long rssBefore = residentKilobytes();
        auto start = Clock::now();
        p.history = std::make_unique<HistoryStore>(p.db);
        p.constructMilliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        // Plays the main thread while the mirror loads: takes the connection's lock, lets it go at
        // once and records how long that took. The pause between tries keeps this loop from
        // competing for the lock all the time. If loading ends before the first check, lockWaits
        // stays empty.
        while (!p.history->isMirrorLoaded()) {
            auto before = Clock::now();
            { std::lock_guard guard(p.db->lock()); }
            p.lockWaits.push_back(std::chrono::duration<double, std::milli>(Clock::now() - before).count());
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        p.loadMilliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        // Ascending order is what lets main read quantiles by index.
        std::sort(p.lockWaits.begin(), p.lockWaits.end());
        // Taken before the BookmarkStore is created, so that the bookmarks don't count towards the
        // mirror.
        p.mirrorKilobytes = residentKilobytes() - rssBefore;
        p.bookmarks = std::make_unique<BookmarkStore>(p.db);
        return built;
    }();
    return *built;
}

// The WHERE runs before the grouping, so visits counts only the matching rows. For "updated", an
// address visited ten times with one "(updated)" title counts as one visit. Equal counts are
// ordered by the latest visit.
const std::string kSuggestSQL =
    "SELECT url, MAX(title) AS title, COUNT(*) AS visits, MAX(visited_at) AS last FROM history\n"
    "WHERE url LIKE ? ESCAPE '\\' OR title LIKE ? ESCAPE '\\'\n"
    "GROUP BY url ORDER BY visits DESC, last DESC LIMIT ?";
// One row per visit, without grouping; the id settles the order of visits with equal times, so the
// expected order is never ambiguous.
const std::string kListSQL =
    "SELECT id, url, title, visited_at FROM history\n"
    "WHERE url LIKE ? ESCAPE '\\' OR title LIKE ? ESCAPE '\\'\n"
    "ORDER BY visited_at DESC, id DESC LIMIT ?";

// The escaping makes % and _ in the text match themselves, with the backslash the statement names.
// The columns are dereferenced unchecked, which holds because every history row is inserted with
// an address, a title and a time.
std::vector<HistorySuggestion> suggestBySQL(const std::string& text, int64_t limit) {
    std::string pattern = "%" + escapeLikePattern(text) + "%";
    std::vector<HistorySuggestion> out;
    for (const auto& r : profile().db->query(kSuggestSQL, {pattern, pattern, limit}))
        out.push_back({*r.at("url").asText(), *r.at("title").asText(), *r.at("visits").asInt(),
                       dateFromSecondsSince1970(*r.at("last").asNumber())});
    return out;
}

std::vector<HistoryEntry> listBySQL(const std::string& text, int64_t limit) {
    std::string pattern = "%" + escapeLikePattern(text) + "%";
    std::vector<HistoryEntry> out;
    for (const auto& r : profile().db->query(kListSQL, {pattern, pattern, limit}))
        out.push_back({*r.at("id").asInt(), *r.at("url").asText(), *r.at("title").asText(),
                       dateFromSecondsSince1970(*r.at("visited_at").asNumber())});
    return out;
}

// One-, three- and six-letter texts and one that matches nothing.
const char* kTexts[] = {"s", "doc", "travel", "qxzjvk"};

// Times each call; reports the median and the 95th percentile in microseconds
// (and the slowest call when asked).
template <typename F>
void timeCalls(benchmark::State& state, F&& call, bool withMaximum = false) {
    // The figures come from these samples, not from the library's own timing. At least one
    // iteration is needed. With 200 samples the 95th percentile is the one at index 190; with 5 it
    // is index 4, the slowest.
    std::vector<double> micros;
    for (auto _ : state) {
        auto start = Clock::now();
        benchmark::DoNotOptimize(call());
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p95_us"] = micros[std::min(micros.size() - 1, micros.size() * 95 / 100)];
    if (withMaximum) state.counters["max_us"] = micros.back();
}

void Suggest(benchmark::State& state) {
    // The benchmark's argument is an index into kTexts, so the DenseRange at registration must
    // stay within that array.
    std::string text = kTexts[state.range(0)];
    state.SetLabel(text);
    timeCalls(state, [&] { return profile().history->suggest(text, 5); });
}

void ListEntries(benchmark::State& state) {
    std::string text = kTexts[state.range(0)];
    state.SetLabel(text);
    timeCalls(state, [&] { return profile().history->listEntries(text, 300); });
}

void ListEntriesWithoutText(benchmark::State& state) {
    timeCalls(state, [&] { return profile().history->listEntries("", 300); });
}

void BookmarkSearch(benchmark::State& state) {
    std::string text = kTexts[state.range(0)];
    state.SetLabel(text);
    timeCalls(state, [&] { return profile().bookmarks->search(text, 3); });
}

// The statements as written, run by SQLite, for comparison.
void SuggestStatement(benchmark::State& state) {
    // Same texts and limit as Suggest, so the two can be compared row by row. The counters stay in
    // microseconds although the benchmark is registered in milliseconds.
    std::string text = kTexts[state.range(0)];
    state.SetLabel(text);
    timeCalls(state, [&] { return suggestBySQL(text, 5); });
}

void ListEntriesStatement(benchmark::State& state) {
    std::string text = kTexts[state.range(0)];
    state.SetLabel(text);
    timeCalls(state, [&] { return listBySQL(text, 300); });
}

// A keystroke right after a visit was recorded: the new row is applied first.
void SuggestAfterRecordedVisit(benchmark::State& state) {
    int i = 0;
    timeCalls(state, [&] {
        // Inserted through the connection, not through the store, and inside the timed call, so
        // the figure covers the insert and the search. Braced values are evaluated left to right:
        // the time already sees the incremented i, and the first call writes urls[0] at
        // 1,700,000,001.
        profile().db->execute("INSERT INTO history(url, title, visited_at) VALUES(?,?,?)",
                              {profile().urls[i++ % kAddresses], "again", 1'700'000'000.0 + i});
        return profile().history->suggest("doc", 5);
    });
}

// A window over the large profile, as the address bar sees it: its own
// connection to the profile database (history mirror loaded), 40 open tabs on
// addresses of the profile and a few hundred past searches.
struct Window {
    // Declared before dataStores and model, which are initialised with its clock.
    quarn::test::FakeWindowEnvironment env;
    quarn::test::FakeWebsiteDataStores dataStores{env.clock()};
    quarn::test::FakeSearchHistoryLibrary pastSearches;
    std::shared_ptr<ProfileContext> context;
    std::shared_ptr<BrowserWindowState> state;
    AddressBarModel model{env.clock()};
    double bookmarkLoadMilliseconds = 0;
};

// Built on the first call and kept to the end of the process. It needs profile() first, for the
// database file and for the addresses its tabs open.
Window& window() {
    static Window* built = [] {
        auto* w = new Window;
        auto& p = profile();
        w->context = ProfileContext::open(quarn::Profile{}, p.dir.path(), w->dataStores);
        // Otherwise the first keystrokes would be timed while the history is still loading.
        w->context->history->waitUntilMirrorLoaded();
        w->state = BrowserWindowState::create(w->env, w->context);
        w->env.windows.push_back(w->state);
        std::mt19937 random(7);
        for (int i = 0; i < 40; ++i) {
            const auto& address = p.urls[random() % p.urls.size()];
            auto tab = w->state->openTab(Url::parse(address), i == 0, nullptr, nullptr);
            tab->title = kWords[random() % kWords.size()] + " " + kWords[random() % kWords.size()];
        }
        for (int i = 0; i < 300; ++i)
            w->pastSearches.queries.push_back(kWords[random() % kWords.size()] + " " + kWords[random() % kWords.size()]);
        // env keeps a pointer to a member of the same Window, so the two live equally long.
        w->env.searchHistoryInUse = &w->pastSearches;
        w->model.isEditing = true;
        w->model.userTyped = true;
        // The first search reads the bookmarks into memory.
        auto start = Clock::now();
        // Done here so that no timed keystroke pays for that read; main prints its time
        // separately.
        w->context->bookmarks->search("warm", 3);
        w->bookmarkLoadMilliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        return w;
    }();
    return *built;
}

// What a user types, one character at a time: words of titles, a host, an
// address with its scheme, a search of several words and a misspelling.
const std::vector<std::string> kTypedQueries = {"github",          "weather forecast",     "docs.python",
                                                "https://www.news", "recipe pasta cheese", "linux kernel release",
                                                "travl",            "coffee"};

// Gives every prefix of every query: "travl" becomes t, tr, tra, trav, travl. The cut is by bytes,
// so the queries must stay ASCII. The present ones make 99 steps.
std::vector<std::string> keystrokes() {
    std::vector<std::string> steps;
    for (const auto& query : kTypedQueries)
        for (size_t length = 1; length <= query.size(); ++length) steps.push_back(query.substr(0, length));
    return steps;
}

void UpdateSuggestionsPerKeystroke(benchmark::State& state) {
    auto& w = window();
    const auto steps = keystrokes();
    size_t next = 0;
    timeCalls(
        state,
        [&] {
            // Starts over after the last step: 1,000 iterations go through the 99 steps ten times
            // and then take the first ten again.
            w.model.text = steps[next++ % steps.size()];
            w.model.updateSuggestions(*w.state);
            return w.model.suggestions().size();
        },
        true);
    state.SetLabel(std::to_string(steps.size()) + " keystrokes of " + std::to_string(kTypedQueries.size()) + " queries");
}

// A keystroke right after a bookmark was edited: the edited row is read again
// first. Only the keystroke is timed, not the edit's write.
void UpdateSuggestionsAfterBookmarkEdit(benchmark::State& state) {
    auto& w = window();
    // Throws if the search finds no bookmark. The same one is edited throughout, with a new title
    // each time, so every update really changes the row.
    auto bookmark = w.context->bookmarks->search("", 1).at(0);
    int i = 0;
    std::vector<double> micros;
    for (auto _ : state) {
        bookmark.title = "Edited " + std::to_string(i++);
        // Before the clock starts, so the counters leave the write out. The library's own time
        // column still includes it.
        w.context->bookmarks->update(bookmark);
        auto start = Clock::now();
        w.model.text = "github";
        w.model.updateSuggestions(*w.state);
        benchmark::DoNotOptimize(w.model.suggestions().size());
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p95_us"] = micros[std::min(micros.size() - 1, micros.size() * 95 / 100)];
    state.counters["max_us"] = micros.back();
}

// Fixed iteration counts decide how many samples the percentiles rest on, instead of leaving that
// to the library.
BENCHMARK(UpdateSuggestionsPerKeystroke)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(UpdateSuggestionsAfterBookmarkEdit)->Iterations(50)->Unit(benchmark::kMicrosecond);
BENCHMARK(Suggest)->DenseRange(0, 3)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(ListEntries)->DenseRange(0, 3)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(ListEntriesWithoutText)->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BookmarkSearch)->DenseRange(0, 3)->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(SuggestStatement)->DenseRange(0, 3)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(ListEntriesStatement)->DenseRange(0, 3)->Iterations(5)->Unit(benchmark::kMillisecond);
// Registered last because the visits it adds stay in the history and would change what the other
// benchmarks search.
BENCHMARK(SuggestAfterRecordedVisit)->Iterations(200)->Unit(benchmark::kMicrosecond);

// Compares whole result lists, so a different order fails as much as a different row, and stops at
// the first difference. It has to run before the benchmarks, while the table is still as
// generated.
bool resultsMatchTheStatements() {
    // Covers both letter cases, pieces of addresses, text found only in titles ("|", "updated"),
    // the LIKE wildcards as plain characters, and a text without matches.
    const std::vector<std::string> texts = {"s",      "S",     "e",      "doc",   "DOC",    "travel", "qxzjvk", "https",
                                            ".com/",  "?id=1", "|",      "news",  "updated", "www.",  "%",      "_",
                                            "github", "id=99", "Recipe", "o",     "x"};
    int compared = 0;
    for (const auto& text : texts) {
        for (int64_t limit : {5, 300}) {
            if (profile().history->suggest(text, limit) != suggestBySQL(text, limit)) {
                std::fprintf(stderr, "suggest(\"%s\", %lld) differs from its statement\n", text.c_str(),
                             static_cast<long long>(limit));
                return false;
            }
            if (profile().history->listEntries(text, limit) != listBySQL(text, limit)) {
                std::fprintf(stderr, "listEntries(\"%s\", %lld) differs from its statement\n", text.c_str(),
                             static_cast<long long>(limit));
                return false;
            }
            // Two searches per text and limit: 21 texts × 2 limits × 2 = 84.
            compared += 2;
        }
    }
    std::printf("%d searches (%zu texts, limits 5 and 300) give exactly the rows of their statements\n", compared,
                texts.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    auto& p = profile();
    std::printf("profile: %lld visits, %zu addresses, %lld bookmarks\n",
                static_cast<long long>(p.history->countEntries()), p.history->fetchDistinctURLs().size(),
                static_cast<long long>(p.db->query("SELECT COUNT(*) AS n FROM bookmarks").front().at("n").asInt().value()));
    // The cap turns q = 1.0 into the last sample, the maximum. With 300 samples, 0.5 reads index
    // 150, 0.99 index 297 and 1.0 index 299. Without samples it gives 0.
    auto wait = [&](double q) { return p.lockWaits.empty() ? 0.0 : p.lockWaits[std::min(p.lockWaits.size() - 1, static_cast<size_t>(q * p.lockWaits.size()))]; };
    std::printf("store created in %.2f ms; mirror loaded after %.1f ms off the main thread\n", p.constructMilliseconds,
                p.loadMilliseconds);
    std::printf("memory of the mirror: about %.1f MB\n", p.mirrorKilobytes / 1024.0);
    std::printf("main thread's waits for the connection meanwhile: median %.3f ms, p99 %.2f ms, max %.2f ms (%zu samples)\n",
                wait(0.5), wait(0.99), wait(1.0), p.lockWaits.size());
    // Ends before any benchmark runs: timings of searches that return other rows would mean
    // nothing.
    if (!resultsMatchTheStatements()) return 1;
    // The first call of window(), so building it falls here and not inside a benchmark.
    std::printf("window's bookmarks read into memory on the first search in %.1f ms\n",
                window().bookmarkLoadMilliseconds);
    benchmark::RunSpecifiedBenchmarks();

    // Removal comes after the benchmarks because it takes away the history they search.
    auto start = Clock::now();
    int64_t removed = p.history->removeDomain(p.urls[0].substr(8, p.urls[0].find('/', 8) - 8));
    std::printf("removeDomain took %.1f ms (%lld visits)\n",
                std::chrono::duration<double, std::milli>(Clock::now() - start).count(), static_cast<long long>(removed));
    start = Clock::now();
    // Clears what removeDomain left, so the count printed is lower than the total by that host's
    // visits.
    int64_t deleted = p.history->clear();
    std::printf("clear() of %lld visits took %.1f ms\n", static_cast<long long>(deleted),
                std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    benchmark::Shutdown();
    return 0;
}
