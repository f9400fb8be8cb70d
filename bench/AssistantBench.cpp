// The assistant's work on the main thread: preparing a request from page texts
// of 100 kB, 1 MB and 5 MB in four scripts (Latin, CJK, Latin with combining
// marks, emoji sequences) with the default limit of 24,000 characters, and
// appending an answer to a full history of 200 entries whose answers are 16 kB
// each (the main thread's part of it). Reports the median and 95th percentile per
// call in microseconds; the target is at most 16 ms at the 95th percentile for
// 1 MB and for an append.
//
// Also the provider choice with prefer-local on, from the call to its answer on the
// main thread: three local providers whose ports refuse connections, then a fourth
// that answers its models request. Target: at most 20 ms in all.
//
//   make bench && build/AssistantBench

#include "app/AppSettings.hpp"
#include "app/InMemorySecretStore.hpp"
#include "assistant/AIConversationStore.hpp"
#include "assistant/AIPreparedRequest.hpp"
#include "assistant/AssistantSession.hpp"
#include "support/ClosedPort.hpp"
#include "support/ManualScheduler.hpp"
#include "support/ScratchFolder.hpp"
#include "support/WaitableScheduler.hpp"
#include "support/assistant/FakeModelEndpoint.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

using namespace quarn;
using Clock = std::chrono::steady_clock;

namespace {

const char* kScriptNames[] = {"latin", "cjk", "combining", "emoji"};
const char* kPieces[] = {
    "The quick brown fox jumps over the lazy dog. ",
    "\xE6\xB5\x8F\xE8\xA7\x88\xE5\x99\xA8\xE6\x98\xBE\xE7\xA4\xBA\xE7\xBD\x91\xE9\xA1\xB5\xE3\x80\x82",  // 浏览器显示网页。
    "a\xCC\x8A" "e\xCC\x81" "o\xCC\x88\xCC\x81" "n\xCC\x83 ",
    "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7 \xF0\x9F\x87\xAB\xF0\x9F\x87\xB7 "
    "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD ",
};

std::string pageText(size_t bytes, int script) {
    std::string text;
    text.reserve(bytes + 64);
    while (text.size() < bytes) text += kPieces[script];
    return text;
}

template <typename F>
void timeCalls(benchmark::State& state, F&& call) {
    std::vector<double> micros;
    for (auto _ : state) {
        auto start = Clock::now();
        call();
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p95_us"] = micros[std::min(micros.size() - 1, micros.size() * 95 / 100)];
}

// range(0): the page size in kB; range(1): the script.
void PrepareRequest(benchmark::State& state) {
    auto script = static_cast<int>(state.range(1));
    PageContext page{"A page", "https://example.com/page", pageText(static_cast<size_t>(state.range(0)) * 1000, script)};
    state.SetLabel(kScriptNames[script]);
    timeCalls(state, [&] {
        auto prepared = prepareRequest(AIAction::summarize(), page, 24000, "English",
                                       "0F8C2B64-3E1A-4C7B-9D2E-5A6B7C8D9E0F");
        benchmark::DoNotOptimize(prepared);
    });
}

void AppendToFullHistory(benchmark::State& state) {
    test::ScratchFolder folder;
    test::ManualScheduler scheduler;
    AIConversationStore store(folder / "intelligence-history.json", scheduler);
    AIConversationEntry entry;
    entry.pageTitle = "A page";
    entry.pageHost = "example.com";
    entry.action = "Summarize";
    entry.answer = pageText(16 * 1024, 0);
    entry.providerName = "Local";
    std::vector<AIConversationEntry> full(AIConversationStore::kMaxEntries, entry);
    for (auto& e : full) e.id = Uuid::random();
    store.store().save(full);
    // The main thread's part: the list changes in memory, encoding and writing
    // run on the store's queue.
    timeCalls(state, [&] {
        entry.id = Uuid::random();
        store.append(entry);
    });
    store.flush();
}

void ChooseProviderPreferLocal(benchmark::State& state) {
    test::ClosedPort down[3];
    test::FakeModelEndpoint answering(AIProviderKind::openAICompatible, "/v1");
    AppSettings settings;
    settings.aiPreferLocal = true;
    for (const auto& port : down) {
        AIProviderConfig provider = answering.provider();
        provider.baseURL = "http://127.0.0.1:" + std::to_string(port.port()) + "/v1";
        settings.aiProviders.push_back(provider);
    }
    settings.aiProviders.push_back(answering.provider());
    const std::string expected = settings.aiProviders.back().id;

    test::WaitableScheduler main;
    InMemorySecretStore secrets;
    AssistantSession session(main);
    timeCalls(state, [&] {
        std::optional<std::optional<AIProviderConfig>> chosen;
        session.chooseProvider(settings, secrets, [&](std::optional<AIProviderConfig> c) { chosen = std::move(c); });
        main.runUntil([&] { return chosen.has_value(); });
        if (!chosen || !*chosen || (*chosen)->id != expected) state.SkipWithError("wrong provider chosen");
    });
}

}  // namespace

BENCHMARK(ChooseProviderPreferLocal)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(PrepareRequest)
    ->ArgsProduct({{100, 1000, 5000}, {0, 1, 2, 3}})
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(AppendToFullHistory)->Iterations(50)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
