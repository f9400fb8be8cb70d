// Launch time of the real program: the quarn binary is launched N times, each
// time on a fresh storage root with QRNPerfLog on, and the launch-to-first-
// window time it writes to perf-launch.json is collected. Prints every run and
// the median. Needs a display (for example under xvfb-run).
//
//   make bench && xvfb-run -a build/LaunchBench [runs, default 7]

#include "support/ScratchFolder.hpp"
#include "support/e2e/QuarnProcess.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

using namespace quarn;
using namespace std::chrono_literals;

namespace {

std::string quarnBinary() {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "quarn").string();
}

// One launch on a fresh root; the written time, or nothing when the run failed.
std::optional<long long> launchOnce() {
    test::QuarnProcess app(quarnBinary());
    app.launch({"-QRNPerfLog", "YES"});
    const auto file = app.dataDir() / "perf-launch.json";
    std::smatch match;
    std::string text;
    const std::regex format("\\{\"launchToFirstWindowMs\": ([0-9]+)\\}\n");
    const bool written = test::waitUntil(
        [&] {
            if (!std::filesystem::exists(file)) return false;
            text = test::readText(file);
            return std::regex_match(text, match, format);
        },
        60s);
    app.activateAction("quit");
    app.waitForExit(20s);
    if (!written) return std::nullopt;
    return std::stoll(match[1].str());
}

std::vector<long long> results;

void LaunchToFirstWindow(benchmark::State& state) {
    for (auto _ : state) {
        auto ms = launchOnce();
        if (!ms) {
            state.SkipWithError("no perf-launch.json was written");
            return;
        }
        results.push_back(*ms);
        state.SetIterationTime(static_cast<double>(*ms) / 1000.0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 7;
    if (argc > 1 && argv[1][0] != '-') runs = std::max(1, std::atoi(argv[1]));
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "LaunchBench needs a display (run it under xvfb-run)\n");
        return 1;
    }
    benchmark::RegisterBenchmark("LaunchToFirstWindow", LaunchToFirstWindow)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(runs)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    if (results.empty()) return 1;
    std::vector<long long> sorted = results;
    std::sort(sorted.begin(), sorted.end());
    const size_t n = sorted.size();
    const double median = n % 2 ? static_cast<double>(sorted[n / 2])
                                : (static_cast<double>(sorted[n / 2 - 1]) + static_cast<double>(sorted[n / 2])) / 2;
    std::printf("launchToFirstWindowMs over %zu launches:", n);
    for (long long ms : results) std::printf(" %lld", ms);
    std::printf("\nmedian launchToFirstWindowMs: %.0f\n", median);
    return 0;
}
