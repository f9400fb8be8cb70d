// The search service's client-side costs: a served page (a full cache of 60
// pages, the lookup on the client's queue and the delivery on the main thread),
// reading a page of 20 web results, and the words and highlight segments of a
// result title. No targets are set for these; the figures are for comparison
// between runs.
//
//   make bench && build/SearchBench

#include "account/BackendClient.hpp"
#include "search/SearchClient.hpp"
#include "search/SearchPage.hpp"
#include "search/SearchResultsAddress.hpp"
#include "support/WaitableScheduler.hpp"
#include "support/account/FakeBackend.hpp"
#include "support/search/FakeSearchRoutes.hpp"

#include <benchmark/benchmark.h>

#include <optional>
#include <string>

using namespace quarn;

namespace {

SearchQuery query(int i) { return SearchQuery{.query = "query " + std::to_string(i)}; }

// One served search: the lookup on the client's queue, the delivery on the main thread.
void BM_SearchClientHit(benchmark::State& state) {
    test::FakeBackend backend;
    test::WaitableScheduler scheduler;
    auto backendClient =
        std::make_shared<BackendClient>(scheduler, backend.configuration(), [] { return std::nullopt; },
                                        backend.clientOptions());
    SearchClient client(scheduler, backendClient);
    auto run = [&](const SearchQuery& q) {
        bool done = false;
        client.search(q, false, [&](BackendResult<SearchPage> result) {
            if (!result) state.SkipWithError("a search failed");
            done = true;
        });
        scheduler.runUntil([&] { return done; });
    };
    for (int i = 0; i < 60; ++i) run(query(i));
    int next = 0;
    for (auto _ : state) run(query(next++ % 60));
    if (backend.requests().size() != 60) state.SkipWithError("a hit went to the backend");
}
BENCHMARK(BM_SearchClientHit)->Unit(benchmark::kMicrosecond);

void BM_ReadSearchPage(benchmark::State& state) {
    Json page = test::FakeSearchRoutes::page("black holes", "web", 1, 1);
    Json results = Json::array();
    for (int i = 0; i < 20; ++i) {
        Json r = page["results"][0];
        r["id"] = std::to_string(i);
        r["publishedDate"] = "2024-05-01T10:20:30Z";
        results.push_back(std::move(r));
    }
    page["results"] = std::move(results);
    const std::string text = json::write(page);
    for (auto _ : state) benchmark::DoNotOptimize(SearchPage::fromJson(json::parse(text)));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadSearchPage)->Unit(benchmark::kMicrosecond);

const char* const kTitle = "Searching for the Caf\xC3\xA9 search engines of 2024: a guide to r\xC3\xA9sultats and more";

void BM_QueryTerms(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(queryTerms(kTitle));
}
BENCHMARK(BM_QueryTerms)->Unit(benchmark::kMicrosecond);

void BM_HighlightRanges(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(highlightRanges(kTitle, "search cafe 2024"));
}
BENCHMARK(BM_HighlightRanges)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
