// Link-preview extraction on 600,000-byte pages: an ordinary page, and hostile pages
// of the same size that make backtracking patterns quadratic (50,000 unclosed <p,
// <script, <!-- and <meta openers; one attribute name of 200,000 letters). Each page
// is decoded (previewText) and extracted (extractPagePreview) as the loader does.
// The target: every page at most 20 ms, and at most 3x the ordinary page in the same
// run. The summary after the benchmarks prints the medians and the verdict.
//
//   make bench && build/LinkPreviewBench

#include "base/Url.hpp"
#include "peek/LinkPreviewExtraction.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace quarn;
using Clock = std::chrono::steady_clock;

namespace {

constexpr size_t kPageBytes = 600'000;

std::string repeat(std::string_view piece, size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

std::string padded(std::string page) {
    if (page.size() < kPageBytes) page += std::string(kPageBytes - page.size(), ' ');
    page.resize(kPageBytes);
    return page;
}

const std::string& head() {
    static const std::string text =
        "<!DOCTYPE html><html lang=\"de\"><head><meta charset=\"utf-8\">"
        "<meta property=\"og:title\" content=\"Ein Artikel &amp; seine Geschichte\">"
        "<meta name=\"description\" content=\"Worüber dieser Artikel berichtet, in einem Satz.\">"
        "<meta property=\"og:site_name\" content=\"Beispiel Zeitung\">"
        "<meta property=\"og:image\" content=\"/bilder/titel.jpg\">"
        "<title>Ein Artikel – Beispiel Zeitung</title>"
        "<script>window.config = {a: 1, b: \"<p>nicht hier</p>\"};</script>"
        "<style>body { font-family: serif } p { margin: 0 }</style></head><body>";
    return text;
}

// What a long article looks like: navigation, a header, many paragraphs with inline
// markup and entities, scripts and comments between them, a footer.
std::string ordinaryPage() {
    std::string page = head() + "<header><nav><ul><li><a href=\"/\">Start</a></li><li><a href=\"/politik\">Politik"
                                "</a></li></ul></nav></header><main><article>";
    const std::string paragraph =
        "<p class=\"text\">Die Gemeinde hat am Dienstag über den <a href=\"/haushalt\">Haushalt</a> beraten; "
        "dabei ging es um Straßen, Schulen &amp; Brücken, um &bdquo;Zukunft&ldquo; und um das, was "
        "übrig bleibt, wenn alles bezahlt ist &ndash; so die Bürgermeisterin.</p>\n"
        "<!-- Anzeige --><div class=\"ad\"><script>render('ad')</script></div>\n";
    while (page.size() + paragraph.size() < kPageBytes - 200) page += paragraph;
    page += "</article></main><footer><p>Impressum</p></footer></body></html>";
    return padded(page);
}

std::string hostile(std::string_view junk, size_t times) {
    return padded(head() + "<p>" + std::string(80, 'k') + "</p>" + repeat(junk, times));
}

struct Page {
    const char* name;
    std::string bytes;
};

const std::vector<Page>& pages() {
    static const std::vector<Page> all = {
        {"ordinary", ordinaryPage()},
        {"50,000 unclosed <p", hostile("<p", 50'000)},
        {"50,000 unclosed <script", hostile("<script", 50'000)},
        {"50,000 unclosed <!--", hostile("<!--", 50'000)},
        {"50,000 unclosed <meta", hostile("<meta", 50'000)},
        {"200,000-letter attribute name", hostile("<meta " + std::string(200'000, 'a'), 1)},
    };
    return all;
}

LinkPreview extractOnce(const std::string& bytes) {
    static const Url url = *Url::parse("https://example.com/artikel");
    return extractPagePreview(previewText(bytes, "text/html; charset=utf-8"), url, url);
}

void Extract(benchmark::State& state) {
    const Page& page = pages()[static_cast<size_t>(state.range(0))];
    state.SetLabel(page.name);
    for (auto _ : state) benchmark::DoNotOptimize(extractOnce(page.bytes));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.bytes.size()));
}

double medianMilliseconds(const std::string& bytes, int runs) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(extractOnce(bytes));
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

BENCHMARK(Extract)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nMedian of 21 runs per 600,000-byte page (limit 20 ms and 3x the ordinary page):\n");
    const double ordinary = medianMilliseconds(pages()[0].bytes, 21);
    bool ok = ordinary <= 20.0;
    std::printf("  %-32s %7.2f ms\n", pages()[0].name, ordinary);
    for (size_t i = 1; i < pages().size(); ++i) {
        const double ms = medianMilliseconds(pages()[i].bytes, 21);
        const bool within = ms <= 20.0 && ms <= 3.0 * ordinary;
        ok = ok && within;
        std::printf("  %-32s %7.2f ms  %.2fx %s\n", pages()[i].name, ms, ms / ordinary, within ? "" : "OVER");
    }
    std::printf("%s\n", ok ? "All within the limits." : "Some page is over its limit.");
    return ok ? 0 : 1;
}
