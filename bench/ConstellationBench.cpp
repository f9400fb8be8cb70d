// The tab constellation's headless work at 1,000 and 2,000 tabs, in three
// windows: a realistic one (30 groups, the other tabs over 300 sites with a long
// tail), one group per tab, and sites of two tabs each. Prints the median and
// 95th percentile of building the whole map, of a viewport step (one pan change
// and the card placement a frame needs) and of matchingItemIDs, and the growth
// from 1,000 to 2,000 tabs.
// Targets: the map at most 16 ms at 2,000 in every window, growing at most 2.5x;
// a viewport step at most 1 ms and matchingItemIDs at most 2 ms at 2,000, each
// growing at most 2.2x.
//
//   make bench && build/ConstellationBench

#include "ConstellationFixtures.hpp"
#include "flow/ConstellationController.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace quarn;
using Clock = std::chrono::steady_clock;
using bench::groupPerTab;
using bench::realistic;
using bench::twoTabSites;

namespace {

struct Figures {
    double median = 0;
    double p95 = 0;
};

Figures time(const std::function<void(int)>& run, int samples) {
    std::vector<double> ms;
    for (int i = 0; i < samples; ++i) {
        const auto start = Clock::now();
        run(i);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::ranges::sort(ms);
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 95 / 100)]};
}

struct Row {
    Figures map, step, match;
};

Row measure(const std::vector<ConstellationItem>& items) {
    Row row;
    row.map = time([&](int) { benchmark::DoNotOptimize(ConstellationMap(items, {168, 118})); }, 15);
    ConstellationController controller(items, items.front().id, false, {});
    controller.setCanvasSize({1600, 1000});
    controller.appearStep();
    benchmark::DoNotOptimize(controller.map());
    row.step = time(
        [&](int i) {
            controller.panChanged(i % 40, -(i % 30));
            double sum = 0;
            for (size_t k = 0; k < items.size(); ++k) sum += controller.card(k)->center.x;
            benchmark::DoNotOptimize(sum);
        },
        200);
    const char* queries[] = {"topic 4", "SITE12", "group 7", "page 99", "nothing matches this"};
    row.match = time([&](int i) { benchmark::DoNotOptimize(matchingItemIDs(items, queries[i % 5])); }, 100);
    return row;
}

void print(const char* what, Figures f) {
    std::printf("  %-22s median %8.3f ms   p95 %8.3f ms\n", what, f.median, f.p95);
}

}  // namespace

int main(int, char**) {
    const struct {
        const char* name;
        std::vector<ConstellationItem> (*make)(int);
    } windows[] = {{"realistic window", realistic}, {"one group per tab", groupPerTab}, {"two-tab sites", twoTabSites}};
    for (const auto& window : windows) {
        Row rows[2];
        for (int k = 0; k < 2; ++k) {
            const int count = k == 0 ? 1000 : 2000;
            rows[k] = measure(window.make(count));
            std::printf("%s, %d tabs:\n", window.name, count);
            print("whole map", rows[k].map);
            print("viewport step + cards", rows[k].step);
            print("matchingItemIDs", rows[k].match);
        }
        std::printf("  growth 1,000 -> 2,000 (median): map %.2fx, step %.2fx, match %.2fx\n\n",
                    rows[1].map.median / rows[0].map.median, rows[1].step.median / rows[0].step.median,
                    rows[1].match.median / rows[0].match.median);
    }
    return 0;
}
