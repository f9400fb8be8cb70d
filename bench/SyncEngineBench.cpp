// Sync runs over loopback HTTPS against the fake backend (answers uncompressed): one device pushes 9,000
// dirty history rows, then a second device pulls and applies all 9,000 into its
// own mirror. Prints the median per record over 5 runs against the target of
// 75 µs each way, and the longest a reader of each mirror (standing in for the
// main thread, one lookup by key per millisecond) waited for the connection's lock
// against its target of 16 ms.
//
//   make bench && build/SyncEngineBench

#include "support/ScratchFolder.hpp"
#include "support/WaitableScheduler.hpp"
#include "support/account/FakeBackend.hpp"
#include "support/sync/FakeSyncServer.hpp"
#include "sync/HistorySyncItem.hpp"
#include "sync/SyncEngine.hpp"
#include "sync/SyncPayloadEncoder.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

using namespace quarn;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRecords = 9'000;
constexpr double kTargetMicros = 75;
constexpr double kLockTargetMillis = 16;

// Each iteration of PushThenPull adds one value to both, already divided by the number of records.
std::vector<double> pushMicros, pullMicros;
// A maximum over both devices and all iterations, so a single long wait decides the result.
double longestLockWaitMillis = 0;

// Reads the mirror once a millisecond until stopped, keeping the longest wait for its lock.
class Reader {
public:
    // The thread starts in the initialiser list and uses the mirror by reference, so the mirror
    // must outlive the reader.
    explicit Reader(SyncDatabase& mirror)
        : thread_([this, &mirror] {
              while (!stop_.load()) {
                  const auto start = Clock::now();
                  {
                      std::lock_guard lock(mirror.db().lock());
                      // Taken once the lock is held and before the lookup, so it covers the wait
                      // alone and not the time the query needs.
                      const double waited = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                      longest_ = std::max(longest_, waited);
                      // This key is row 1 of the pushed history: the first device holds it from
                      // the start, the second only once the pull has stored it.
                      benchmark::DoNotOptimize(mirror.record("history", "https://host1.example/page/1"));
                  }
                  // The sleep comes after the guard's scope; inside it the reader would itself
                  // hold the lock for a millisecond each round and slow the sync being timed.
                  std::this_thread::sleep_for(1ms);
              }
          }) {}
    // Call exactly once, and before destruction, since destroying a joinable std::thread
    // terminates the program. longest_ is a plain double, so it may be read only after join() has
    // ended the thread that writes it.
    double stop() {
        stop_ = true;
        thread_.join();
        return longest_;
    }

private:
    std::atomic<bool> stop_{false};
    double longest_ = 0;
    // Declared last because members are initialised in declaration order: the thread reads stop_
    // and longest_ as soon as it starts.
    std::thread thread_;
};

// The engine is built from references to the mirror and the client, so both are declared before
// it: they exist when it is constructed and are destroyed after it. The token and the key are
// captured by copy, because the callbacks are used after the constructor's arguments may be gone.
struct Device {
    Device(test::WaitableScheduler& scheduler, test::FakeBackend& backend, const std::filesystem::path& file,
           const std::string& token, const SecretKey& key)
        : mirror(file),
          client(scheduler, backend.configuration(), [token] { return std::optional<std::string>(token); },
                 backend.clientOptions()),
          engine(scheduler, mirror, client, [key] { return std::optional<SecretKey>(key); }) {}
    SyncDatabase mirror;
    BackendClient client;
    SyncEngine engine;
};

// Seconds of one whole run, with the reader's longest wait folded in.
double timedRun(test::WaitableScheduler& scheduler, Device& device) {
    Reader reader(device.mirror);
    // The outer optional tells whether the callback has run, the value inside it whether the sync
    // succeeded.
    std::optional<SyncEngine::Outcome<SyncReport>> outcome;
    const auto start = Clock::now();
    device.engine.sync([&](SyncEngine::Outcome<SyncReport> o) { outcome = std::move(o); });
    scheduler.runUntil([&] { return outcome.has_value(); }, 600s);
    // Read before the reader is stopped, as joining it can take the rest of its sleep and would be
    // counted as sync time.
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    longestLockWaitMillis = std::max(longestLockWaitMillis, reader.stop());
    // Covers both a run that did not finish within 600 seconds and one that reported a failure.
    // Exit code 2 keeps this apart from the 1 that main returns for a missed target.
    if (!outcome || !*outcome) {
        std::fprintf(stderr, "the run failed\n");
        std::exit(2);
    }
    return seconds;
}

// Backend, account and both mirror files are new in each iteration, so the second device always
// starts empty and pulls the full set. The two devices share one key but have their own tokens.
void PushThenPull(benchmark::State& state) {
    for (auto _ : state) {
        test::FakeBackend backend({.compressJson = false});
        test::FakeSyncServer server(backend);
        test::WaitableScheduler scheduler;
        test::ScratchFolder folder("sync-engine-bench");
        const SecretKey key = SecretKey::random();
        const auto account = server.newAccount(key);
        Device first(scheduler, backend, folder / "first.sqlite", account.firstToken, key);
        Device second(scheduler, backend, folder / "second.sqlite", account.secondToken, key);

        first.mirror.db().execute("BEGIN");
        for (int i = 0; i < kRecords; ++i) {
            const std::string url = "https://host" + std::to_string(i % 700) + ".example/page/" + std::to_string(i);
            const double at = 1'700'000'000.0 + i;
            HistorySyncItem item{url, "A page title of ordinary length " + std::to_string(i),
                                 *dateFromMillisecondsSince1970(at * 1000), 1 + i % 40};
            first.mirror.upsertLocal("history", url, syncPayloadEncoder.encode(item).value(), at);
        }
        first.mirror.db().execute("COMMIT");

        // The push has to come first, as it puts on the server what the second device pulls. A run
        // of 0.45 s over 9,000 records gives 50 µs per record.
        pushMicros.push_back(timedRun(scheduler, first) * 1e6 / kRecords);
        pullMicros.push_back(timedRun(scheduler, second) * 1e6 / kRecords);
        // A pull that stored too few rows would look fast, so a wrong count ends the program
        // instead of yielding a figure.
        if (second.mirror.liveRecordCount("history") != kRecords) {
            std::fprintf(stderr, "the second mirror holds %lld records\n",
                         static_cast<long long>(second.mirror.liveRecordCount("history")));
            std::exit(2);
        }
    }
}

BENCHMARK(PushThenPull)->Iterations(5)->Unit(benchmark::kSecond);

// Takes a copy, so sorting leaves the caller's samples in order. Five values give index 2, the
// middle one.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const double push = median(pushMicros), pull = median(pullMicros);
    const bool pushMet = push <= kTargetMicros, pullMet = pull <= kTargetMicros;
    const bool lockMet = longestLockWaitMillis <= kLockTargetMillis;
    std::printf("push %d rows:        median %6.1f us per record, target %4.0f us: %s\n", kRecords, push,
                kTargetMicros, pushMet ? "met" : "MISSED");
    std::printf("pull+apply %d rows:  median %6.1f us per record, target %4.0f us: %s\n", kRecords, pull,
                kTargetMicros, pullMet ? "met" : "MISSED");
    std::printf("longest reader wait for the mirror's lock: %.2f ms, target %.0f ms: %s\n", longestLockWaitMillis,
                kLockTargetMillis, lockMet ? "met" : "MISSED");
    benchmark::Shutdown();
    return pushMet && pullMet && lockMet ? 0 : 1;
}
