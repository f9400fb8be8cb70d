// The sync mirror at the size of a long-used account: 100,000 rows in a WAL file,
// 9,000 of them dirty. Times the reads that run on the main thread or once per push
// batch and prints the median and 95th percentile per call against their targets:
// dirtyCount (read after every sync request) at most 1 ms, pendingRecords(200) at
// most 10 ms, record by key at most 50 µs.
//
//   make bench && build/SyncDatabaseBench

#include "app/SQLiteDates.hpp"
#include "support/ScratchFolder.hpp"
#include "sync/HistorySyncItem.hpp"
#include "sync/SyncDatabase.hpp"
#include "sync/SyncPayloadEncoder.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>

using namespace quarn;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRows = 100'000;
// The marking loop in mirror() needs this to be no larger than kRows: it counts distinct rows and
// would never reach a higher number.
constexpr int kDirty = 9'000;

struct Mirror {
    quarn::test::ScratchFolder dir;
    std::unique_ptr<SyncDatabase> db;
    // Holds one entry per inserted row, so RecordByKey draws only keys that were stored.
    std::vector<std::pair<std::string, std::string>> keys;  // (collection, key)
};

// The rows are written while the function-local static is initialised, on the first call; later
// calls return the same object. main makes that first call, which keeps the building out of the
// benchmarks' timings.
Mirror& mirror() {
    static Mirror* built = [] {
        auto* m = new Mirror;
        m->db = std::make_unique<SyncDatabase>(m->dir / "sync.sqlite");
        // The fixed seed gives the same generator output on each run, so runs measure comparable
        // data.
        std::mt19937 random(20261216);
        std::vector<bool> dirty(kRows, false);
        // An index drawn twice does not advance marked, so the loop ends with exactly 9,000
        // distinct rows flagged.
        for (int marked = 0; marked < kDirty;) {
            size_t i = random() % kRows;
            if (!dirty[i]) {
                dirty[i] = true;
                ++marked;
            }
        }
        // Four of the seven entries are history, so a uniform draw puts about 57,000 of the
        // 100,000 rows there.
        const char* collections[] = {"history", "history", "history", "history", "bookmarks", "searches", "reading"};
        std::uniform_real_distribution<double> spread(0, 86400.0 * 365 * 3);
        // One transaction spans the whole fill; outside it SQLite would commit the writes one by
        // one, which is far slower.
        m->db->db().execute("BEGIN");
        for (int i = 0; i < kRows; ++i) {
            std::string collection = collections[random() % std::size(collections)];
            // Hosts repeat, but the row number at the end keeps each key distinct, so no insert
            // lands on an earlier row.
            std::string key = "https://host" + std::to_string(random() % 5000) + ".example/page/" + std::to_string(i);
            double modifiedAt = 1'700'000'000.0 + spread(random);
            HistorySyncItem item{key, "A page title of ordinary length " + std::to_string(i),
                                 dateFromSecondsSince1970(modifiedAt), 1 + static_cast<int64_t>(random() % 40)};
            std::string json = syncPayloadEncoder.encode(item).value();
            m->db->storeRemote(collection, key, json, modifiedAt, i + 1, false, "R" + std::to_string(i));
            // A flagged row is first stored as remote and then written locally with a time one
            // second later, so the local write is the newer of the two.
            if (dirty[static_cast<size_t>(i)]) m->db->upsertLocal(collection, key, json, modifiedAt + 1);
            m->keys.emplace_back(collection, key);
        }
        m->db->db().execute("COMMIT");
        return m;
    }();
    return *built;
}

// Filled by timeCalls and read by main, which finds an entry only if the name passed there equals
// the one in its targets table.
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
    // The index is rounded down and capped at the last sample: 2,000 samples give index 1,900, 300
    // give 285. At least one sample is needed, which the fixed iteration counts provide.
    state.counters["p95_us"] = micros[std::min(micros.size() - 1, micros.size() * 95 / 100)];
    p95Micros[name] = state.counters["p95_us"];
}

void DirtyCount(benchmark::State& state) {
    timeCalls(state, "dirtyCount", [] { return mirror().db->dirtyCount(); });
}

void PendingRecords(benchmark::State& state) {
    // Taking only the size means the records are also destroyed inside the timed call.
    timeCalls(state, "pendingRecords(200)", [] { return mirror().db->pendingRecords(200).size(); });
}

void RecordByKey(benchmark::State& state) {
    std::mt19937 random(7);
    timeCalls(state, "record", [&] {
        const auto& [collection, key] = mirror().keys[random() % mirror().keys.size()];
        return mirror().db->record(collection, key).has_value();
    });
}

BENCHMARK(DirtyCount)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(PendingRecords)->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(RecordByKey)->Iterations(20000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    auto start = Clock::now();
    auto& m = mirror();
    std::printf("mirror: %lld rows, %lld dirty, built in %.1f s\n",
                static_cast<long long>(m.db->fetchRecords("SELECT collection, key FROM records").size()),
                static_cast<long long>(m.db->dirtyCount()),
                std::chrono::duration<double>(Clock::now() - start).count());
    benchmark::RunSpecifiedBenchmarks();
    const std::pair<const char*, double> targets[] = {
        {"dirtyCount", 1000}, {"pendingRecords(200)", 10000}, {"record", 50}};
    bool met = true;
    for (const auto& [name, target] : targets) {
        auto it = p95Micros.find(name);
        // A benchmark left out by a command-line filter has no entry; it is skipped and does not
        // count as missed.
        if (it == p95Micros.end()) continue;
        bool ok = it->second <= target;
        met = met && ok;
        std::printf("%-20s p95 %9.1f us, target %7.0f us: %s\n", name, it->second, target, ok ? "met" : "MISSED");
    }
    benchmark::Shutdown();
    return met ? 0 : 1;
}
