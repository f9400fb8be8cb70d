// Content blocker costs at the largest size: building the rule document for
// 40,000 hosts, and WebKit compiling it. Run: make bench && build/ContentRulesBench

#include "platform/webkit/WebKitContentRuleStore.hpp"
#include "support/ScratchFolder.hpp"
#include "tabs/BlockListParser.hpp"
#include "tabs/ContentRules.hpp"

#include <benchmark/benchmark.h>
#include <glib.h>

#include <string>
#include <vector>

namespace {

// The number in each name keeps the 40,000 hosts distinct, ads0 to ads39999, so dropping
// duplicates can't shrink the input.
std::vector<std::string> manyHosts() {
    std::vector<std::string> hosts;
    for (int i = 0; i < 40'000; ++i) hosts.push_back("ads" + std::to_string(i) + ".tracker-network.example");
    return hosts;
}

// The list is put together before the loop, so just the parsing is timed.
void BM_ParseBlockList40000(benchmark::State& state) {
    std::string list = "# hosts\n";
    for (const auto& host : manyHosts()) list += "0.0.0.0 " + host + "\n";
    for (auto _ : state) benchmark::DoNotOptimize(quarn::parseBlockList(list));
}
BENCHMARK(BM_ParseBlockList40000)->Unit(benchmark::kMillisecond);

// A round covers the document and the identifier computed from its text; the host list is made
// beforehand.
void BM_BuildRuleDocument40000(benchmark::State& state) {
    const auto hosts = manyHosts();
    for (auto _ : state) {
        auto document = quarn::buildRuleDocument(true, true, hosts, {"site.example"});
        benchmark::DoNotOptimize(quarn::ruleListIdentifier(document.text));
    }
}
BENCHMARK(BM_BuildRuleDocument40000)->Unit(benchmark::kMillisecond);

// The compile answers through a callback, so each round runs the default main context until done
// is set, and the callback's references to locals stay valid.
void BM_WebKitCompile40000(benchmark::State& state) {
    quarn::test::ScratchFolder folder("quarn-bench");
    auto store = quarn::WebKitContentRuleStore::create(folder / "ContentRules");
    const auto text = quarn::buildRuleDocument(true, true, manyHosts(), {"site.example"}).text;
    const auto identifier = quarn::ruleListIdentifier(text);
    for (auto _ : state) {
        bool done = false;
        store->compile(identifier, text, [&](quarn::ContentRuleStore::CompileResult result) {
            if (!result) state.SkipWithError(result.error().c_str());
            // Set after a failure too, or the wait below would never end.
            done = true;
        });
        while (!done) g_main_context_iteration(nullptr, TRUE);
    }
}
// The wait may sleep in the main loop, which uses no CPU time, so the wall clock is what counts.
BENCHMARK(BM_WebKitCompile40000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
