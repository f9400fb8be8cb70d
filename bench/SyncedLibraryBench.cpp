// The synchronised search history at 1,000 stored searches, in a mirror file that
// also holds the other collections of a used account. The address bar asks
// matchingSearches after each typing pause on the main thread, and each call
// decodes the whole "searches" collection: p95 at most 8 ms for a 1-, 3- and
// 6-letter text and for a text that matches nothing. recordSearch (one read and
// one write per submitted search) at most 1 ms p95.
//
//   make bench && build/SyncedLibraryBench

#include "base/Text.hpp"
#include "support/ScratchFolder.hpp"
#include "sync/HistorySyncItem.hpp"
#include "sync/SearchHistoryItem.hpp"
#include "sync/SyncDatabase.hpp"
#include "sync/SyncPayloadEncoder.hpp"
#include "sync/SyncedLibrary.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace quarn;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kSearches = 1'000;
constexpr int kHistoryRows = 20'000;

// The library is built on a reference to the database, so db is declared first and would be
// destroyed last of the two.
struct Library {
    quarn::test::ScratchFolder dir{"synced-library-bench"};
    std::unique_ptr<SyncDatabase> db;
    std::unique_ptr<SyncedLibrary> library;
};

// Fills the mirror on the first call and hands out the same object afterwards. main calls it
// before the benchmarks run, so the first timed call does not pay for the 21,000 inserts.
Library& library() {
    static Library* built = [] {
        auto* l = new Library;
        l->db = std::make_unique<SyncDatabase>(l->dir / "sync.sqlite");
        l->library = std::make_unique<SyncedLibrary>(*l->db);
        std::mt19937 random(20261216);
        // Queries of two to four words of everyday searches, some accented and capitalised.
        const char* words[] = {"weather", "recipe", "crème", "brûlée", "train", "times", "Zürich", "hotel",
                               "news",    "python", "error", "guitar", "chords", "best",  "cheap", "flights",
                               "Café",    "near",   "me",    "how",    "to",     "learn", "rust",  "garden",
                               "tomato",  "soup",   "movie", "review", "open",   "hours", "bank",  "holiday"};
        // Both bounds are inclusive, hence the size minus one: pick yields 0 to 31 for the 32
        // words.
        std::uniform_int_distribution<int> pick(0, std::size(words) - 1), length(2, 4), count(1, 30);
        l->db->db().execute("BEGIN");
        for (int i = 0; i < kSearches; ++i) {
            std::string query;
            for (int w = length(random); w > 0; --w) query += std::string(query.empty() ? "" : " ") + words[pick(random)];
            // The same words can be drawn again, but the number makes each query distinct, so the
            // collection really holds 1,000 searches.
            query += " " + std::to_string(i);
            // Searches lie ten minutes apart, so the 1,000 of them span just under a week.
            const double used = 1'700'000'000.0 + i * 600.0;
            SearchHistoryItem item{count(random), *dateFromMillisecondsSince1970(used * 1000), query};
            // The key is the lower-cased query while the item keeps its capitals, so a query
            // starting with "Zürich" is stored under a key starting with a small z.
            l->db->storeRemote("searches", text::toLower(query), syncPayloadEncoder.encode(item).value(), used, i + 1,
                               false, "S" + std::to_string(i));
        }
        for (int i = 0; i < kHistoryRows; ++i) {
            const std::string url = "https://host" + std::to_string(i % 700) + ".example/page/" + std::to_string(i);
            const double visited = 1'700'000'000.0 + i;
            HistorySyncItem item{url, "A page title " + std::to_string(i), *dateFromMillisecondsSince1970(visited * 1000),
                                 1};
            // The numbering continues after the searches: these rows get 1,001 to 21,000, so no
            // number is used twice across the two collections.
            l->db->storeRemote("history", url, syncPayloadEncoder.encode(item).value(), visited, kSearches + i + 1,
                               false, "H" + std::to_string(i));
        }
        // Ends the transaction that covers both loops, which spares a separate commit for each of
        // the inserts.
        l->db->db().execute("COMMIT");
        return l;
    }();
    return *built;
}

std::map<std::string, double> p95Micros;

template <typename F>
void timeCalls(benchmark::State& state, const std::string& name, F&& call) {
    std::vector<double> micros;
    for (auto _ : state) {
        auto start = Clock::now();
        benchmark::DoNotOptimize(call());
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    // With 200 samples this is index 190, so the ten slowest calls may lie above the reported
    // value without affecting it.
    state.counters["p95_us"] = micros[std::min(micros.size() - 1, micros.size() * 95 / 100)];
    p95Micros[name] = state.counters["p95_us"];
}

void Matching(benchmark::State& state, const std::string& typed) {
    // The typed text is part of the name, so each of the four variants keeps its own entry and is
    // judged separately in main.
    timeCalls(state, "matchingSearches(\"" + typed + "\")",
              [&] { return library().library->matchingSearches(typed, 4).size(); });
}

void RecordSearch(benchmark::State& state) {
    int i = 0;
    // Half new queries, half ones already stored (a read that finds a record).
    timeCalls(state, "recordSearch", [&] {
        // The text is built inside the timed call, so its small cost is included. Calls 0 and 1
        // give "new search 0" and "weather 0", calls 2 and 3 the same texts with 1.
        const std::string query = (i % 2 ? "weather " : "new search ") + std::to_string(i / 2);
        ++i;
        library().library->recordSearch(query);
        // The counter is returned only to give DoNotOptimize a value.
        return i;
    });
}

// Several words in the list begin with c, "weathe" is the start of "weather", and no word contains
// a q, so the last text finds nothing.
BENCHMARK_CAPTURE(Matching, one_letter, std::string("c"))->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Matching, three_letters, std::string("cre"))->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Matching, six_letters, std::string("weathe"))->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Matching, no_match, std::string("qqqqqq"))->Iterations(200)->Unit(benchmark::kMillisecond);
// Registered last because it writes to the mirror that Matching reads; run earlier, it would
// change the collection those calls decode.
BENCHMARK(RecordSearch)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    auto start = Clock::now();
    auto& l = library();
    std::printf("mirror: %lld searches among %lld rows, built in %.1f s\n",
                static_cast<long long>(l.db->liveRecordCount("searches")),
                static_cast<long long>(l.db->fetchRecords("SELECT collection, key FROM records").size()),
                std::chrono::duration<double>(Clock::now() - start).count());
    benchmark::RunSpecifiedBenchmarks();
    bool met = true;
    // Only benchmarks that ran have an entry, so a filtered run is judged on those alone. The map
    // is sorted by name, which puts the matchingSearches lines before recordSearch.
    for (const auto& [name, p95] : p95Micros) {
        // Targets are in microseconds, like the samples: 1 ms for recordSearch and 8 ms for any
        // other name, so a new benchmark gets the 8 ms target unless it is added here.
        const double target = name == "recordSearch" ? 1000 : 8000;
        const bool ok = p95 <= target;
        met = met && ok;
        std::printf("%-30s p95 %9.1f us, target %7.0f us: %s\n", name.c_str(), p95, target, ok ? "met" : "MISSED");
    }
    benchmark::Shutdown();
    // One missed target is enough for exit code 1, which lets a script detect it without reading
    // the output.
    return met ? 0 : 1;
}
