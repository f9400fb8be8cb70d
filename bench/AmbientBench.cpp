// One frame of the ambient backgrounds for a 1920 × 1080 view, as the start
// page paints it on the main thread: the field of aurora, liquid and cosmos on
// its quarter-size canvas, and the 150 stars of cosmos at full size. Prints
// the median and 95th percentile per theme. Target: p95 ≤ 2 ms.
//
//   make bench && build/AmbientBench

#include "design/AmbientPainter.hpp"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace quarn;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// What the view does per frame: the field into a fresh quarter-size surface,
// and for cosmos the stars onto the full-size layer.
void paintOneFrame(AmbientTheme theme, double time, cairo_t* stars) {
    const AmbientPainter::Look look{theme, ColorScheme::light, false};
    cairo_surface_t* field = AmbientPainter::renderField(kWidth, kHeight, time, look);
    benchmark::DoNotOptimize(field);
    cairo_surface_destroy(field);
    if (theme == AmbientTheme::cosmos) AmbientPainter::paintStars(stars, kWidth, kHeight, time);
}

void BM_AmbientFrame(benchmark::State& state) {
    const auto theme = static_cast<AmbientTheme>(state.range(0));
    cairo_surface_t* layer = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* stars = cairo_create(layer);
    std::vector<double> millis;
    double time = 8.1e8;  // seconds since 2001: a date in 2026
    for (auto _ : state) {
        const auto start = Clock::now();
        paintOneFrame(theme, time, stars);
        millis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        time += 0.05;
    }
    cairo_destroy(stars);
    cairo_surface_destroy(layer);
    std::sort(millis.begin(), millis.end());
    const double median = millis[millis.size() / 2];
    const double p95 = millis[std::min(millis.size() - 1, millis.size() * 95 / 100)];
    state.counters["median_ms"] = median;
    state.counters["p95_ms"] = p95;
}

}  // namespace

BENCHMARK(BM_AmbientFrame)
    ->Arg(static_cast<int>(AmbientTheme::aurora))
    ->Arg(static_cast<int>(AmbientTheme::liquid))
    ->Arg(static_cast<int>(AmbientTheme::cosmos))
    ->Iterations(400)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
