// First sync of a large profile through the history and bookmark bridges, over
// loopback HTTPS against the fake backend. Device A holds 50,000 visits over
// 10,000 addresses and 5,000 bookmarks in 250 folders; device B is empty. A's
// first sync (capture and push), then B's (pull, merge into the mirror, apply to
// the profile), each in the order of a sync run on a GLib main loop, while a
// heartbeat every 5 ms asks the history store for suggestions as the address bar
// does. Prints the median cost per record over 5 runs against the target of
// 150 µs, and the longest gap between heartbeats against 16 ms.
//
//   make bench && build/SyncBridgesBench

#include "app/ProfileDatabase.hpp"
#include "platform/gtk/GlibScheduler.hpp"
#include "support/ScratchFolder.hpp"
#include "support/account/FakeBackend.hpp"
#include "support/sync/FakeSyncServer.hpp"
#include "sync/BookmarkSyncBridge.hpp"
#include "sync/HistorySyncBridge.hpp"
#include "sync/SyncEngine.hpp"

#include <benchmark/benchmark.h>
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace quarn;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kVisits = 50'000;
constexpr int kAddresses = 10'000;
constexpr int kBookmarks = 5'000;
constexpr int kFolders = 250;
constexpr double kTargetMicros = 150;
constexpr double kGapTargetMillis = 16;

std::vector<double> firstMicros, secondMicros;
double longestGapMillis = 0;

struct Device {
    Device(Scheduler& scheduler, test::FakeBackend& backend, const std::filesystem::path& folder,
           const std::string& token, const SecretKey& key)
        : profile(openProfileDatabase(folder / "profile.sqlite")),
          history(profile),
          bookmarks(profile),
          mirror(folder / "sync.sqlite"),
          client(scheduler, backend.configuration(), [token] { return std::optional<std::string>(token); },
                 backend.clientOptions()),
          engine(scheduler, mirror, client, [key] { return std::optional<SecretKey>(key); }),
          historyBridge(history, mirror),
          bookmarkBridge(bookmarks, mirror) {}
    std::shared_ptr<SQLiteDatabase> profile;
    HistoryStore history;
    BookmarkStore bookmarks;
    SyncDatabase mirror;
    BackendClient client;
    SyncEngine engine;
    HistorySyncBridge historyBridge;
    BookmarkSyncBridge bookmarkBridge;
};

// A's profile as it stands when the browser starts: filled before its stores exist,
// so the history index loads it the way it loads at launch.
void fill(SQLiteDatabase& db) {
    const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    db.execute("BEGIN");
    for (int i = 0; i < kVisits; ++i) {
        const int address = i % kAddresses;
        db.execute("INSERT INTO history(url, title, visited_at) VALUES(?,?,?)",
                   {"https://host" + std::to_string(address % 900) + ".example/page/" + std::to_string(address),
                    "A page title of ordinary length " + std::to_string(address), now - 86400.0 * 30 + i * 40.0});
    }
    for (int f = 0; f < kFolders; ++f)
        db.execute("INSERT INTO bookmarks(id, parent_id, is_folder, title, url, position, created_at, tags) "
                   "VALUES(?,NULL,1,?,NULL,?,?,'')",
                   {"folder-" + std::to_string(f), "Folder " + std::to_string(f), f, now - 1000.0});
    for (int i = 0; i < kBookmarks; ++i)
        db.execute("INSERT INTO bookmarks(id, parent_id, is_folder, title, url, position, created_at, tags) "
                   "VALUES(?,?,0,?,?,?,?,'reading,work')",
                   {"bookmark-" + std::to_string(i), "folder-" + std::to_string(i % kFolders),
                    "Bookmark " + std::to_string(i), "https://bookmarked" + std::to_string(i) + ".example/",
                    i / kFolders, now - 500.0});
    db.execute("COMMIT");
}

// One sync run as the coordinator makes it, on the main loop; the heartbeat runs
// beside it. Answers the seconds it took.
double run(GlibScheduler& scheduler, Device& device) {
    bool done = false, failed = false;
    struct Heartbeat {
        Clock::time_point last;
        double longest = 0;
        HistoryStore* history;
    } beat{Clock::now(), 0, &device.history};
    const guint heartbeat = g_timeout_add(5, +[](gpointer data) -> gboolean {
        auto* beat = static_cast<Heartbeat*>(data);
        const auto now = Clock::now();
        beat->longest = std::max(beat->longest, std::chrono::duration<double, std::milli>(now - beat->last).count());
        beat->last = now;
        benchmark::DoNotOptimize(beat->history->suggest("page", 8));
        return G_SOURCE_CONTINUE;
    }, &beat);

    const auto start = Clock::now();
    // Capture, the engine, then apply, each bridge sliced on the main loop.
    const auto applyBookmarks = [&](bool changed) {
        if (!changed) {
            done = true;
            return;
        }
        device.bookmarkBridge.apply(scheduler, [&] { done = true; });
    };
    device.historyBridge.capture(scheduler, [&] {
        device.bookmarkBridge.capture(scheduler, [&] {
            device.engine.sync([&](SyncEngine::Outcome<SyncReport> outcome) {
                if (!outcome) {
                    failed = done = true;
                    return;
                }
                const bool bookmarksChanged = outcome->changedCollections.contains("bookmarks");
                if (outcome->changedCollections.contains("history"))
                    device.historyBridge.apply(scheduler, [&, bookmarksChanged] { applyBookmarks(bookmarksChanged); });
                else
                    applyBookmarks(bookmarksChanged);
            });
        });
    });
    while (!done) g_main_context_iteration(nullptr, TRUE);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    g_source_remove(heartbeat);
    longestGapMillis = std::max(longestGapMillis, beat.longest);
    if (failed) {
        std::fprintf(stderr, "the run failed\n");
        std::exit(2);
    }
    return seconds;
}

void FirstSync(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        test::FakeBackend backend({.compressJson = false});
        test::FakeSyncServer server(backend);
        GlibScheduler scheduler;
        test::ScratchFolder folder("sync-bridges-bench");
        const SecretKey key = SecretKey::random();
        const auto account = server.newAccount(key);
        fill(*openProfileDatabase(folder / "a" / "profile.sqlite"));
        Device a(scheduler, backend, folder / "a", account.firstToken, key);
        Device b(scheduler, backend, folder / "b", account.secondToken, key);
        a.history.waitUntilMirrorLoaded();
        state.ResumeTiming();

        const double first = run(scheduler, a);
        const auto sent = a.mirror.liveRecordCount("history") + a.mirror.liveRecordCount("bookmarks");
        firstMicros.push_back(first * 1e6 / static_cast<double>(sent));
        const double second = run(scheduler, b);
        const auto applied = b.bookmarks.fetch("SELECT * FROM bookmarks").size() +
                             b.history.fetchDistinctURLs().size();
        secondMicros.push_back(second * 1e6 / static_cast<double>(sent));
        if (static_cast<int64_t>(applied) != sent) {
            std::fprintf(stderr, "B holds %zu of %lld records\n", applied, static_cast<long long>(sent));
            std::exit(2);
        }
    }
}

BENCHMARK(FirstSync)->Iterations(5)->Unit(benchmark::kSecond);

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const double first = median(firstMicros), second = median(secondMicros);
    const bool firstMet = first <= kTargetMicros, secondMet = second <= kTargetMicros;
    const bool gapMet = longestGapMillis <= kGapTargetMillis;
    std::printf("A's first sync (capture, push):            median %6.1f us per record, target %4.0f us: %s\n", first,
                kTargetMicros, firstMet ? "met" : "MISSED");
    std::printf("B's first sync (pull, merge, apply):       median %6.1f us per record, target %4.0f us: %s\n", second,
                kTargetMicros, secondMet ? "met" : "MISSED");
    std::printf("longest gap between 5 ms heartbeats: %.1f ms, target %.0f ms: %s\n", longestGapMillis,
                kGapTargetMillis, gapMet ? "met" : "MISSED");
    benchmark::Shutdown();
    return firstMet && secondMet && gapMet ? 0 : 1;
}
