// Per-record sync cryptography on one core: sealing and opening a 300-byte
// envelope, each including the record key's derivation and the base64 text,
// and naming a record. Prints the median and 95th percentile per call; the
// target is a 95th percentile of at most 15 µs for sealing and for opening.
//
//   make bench && build/SyncCryptoBench

#include "sync/SyncCrypto.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace quarn;
using Clock = std::chrono::steady_clock;

namespace {

const SecretKey& accountKey() {
    static const SecretKey key = SecretKey::random();
    return key;
}

// A history envelope of 300 bytes: key, time and the payload as a JSON string.
std::string envelope() {
    std::string text = R"({"k":"https://weather.example.org/forecast/","m":1765900000000,"v":"{\"title\":\"Forecast )";
    const std::string_view end = R"(\"}"})";
    text.append(300 - text.size() - end.size(), 'x');
    return text.append(end);
}

constexpr std::string_view kIdentifier = "FRQ7p8_HUmBc5mFX07ACfmAa";

template <typename F>
void timeCalls(benchmark::State& state, F&& call) {
    std::vector<double> micros;
    micros.reserve(static_cast<size_t>(state.max_iterations));
    for (auto _ : state) {
        auto start = Clock::now();
        benchmark::DoNotOptimize(call());
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p95_us"] = micros[std::min(micros.size() - 1, micros.size() * 95 / 100)];
}

void SealRecord(benchmark::State& state) {
    const std::string clear = envelope();
    state.SetLabel(std::to_string(clear.size()) + " bytes");
    timeCalls(state, [&] { return SyncCrypto::sealRecord(accountKey(), "history", kIdentifier, 1, clear); });
}

void OpenRecord(benchmark::State& state) {
    const std::string clear = envelope();
    const std::string payload = SyncCrypto::sealRecord(accountKey(), "history", kIdentifier, 1, clear);
    state.SetLabel(std::to_string(clear.size()) + " bytes");
    timeCalls(state, [&] {
        auto opened = SyncCrypto::openRecord(accountKey(), "history", kIdentifier, 1, payload);
        if (!opened || *opened != clear) state.SkipWithError("the record did not open");
        return opened;
    });
}

void RecordIdentifier(benchmark::State& state) {
    timeCalls(state, [&] {
        return SyncCrypto::recordIdentifier("https://weather.example.org/forecast/", "history", accountKey());
    });
}

BENCHMARK(SealRecord)->Iterations(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(OpenRecord)->Iterations(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(RecordIdentifier)->Iterations(20000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::printf("envelope: %zu bytes\n", envelope().size());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
