// The Content Blocker section of the settings window.
//
// ListUpdate40k: "Update" pressed on a list of 40,000 hosts served over HTTPS
// from this process, until the section shows the outcome and the content
// rules are compiled again. Reported: the longest time the main loop was kept
// from running (a 2 ms timer measures the gaps between its turns), per update,
// until the new rules are compiled; target: no stall over 16 ms. The parts of the work on the main thread are
// timed on their own as well: ParseList (reading the downloaded text, now done
// off the main thread) and StoreList (the state with the new hosts assigned:
// the write of block-lists.json queued, compilation asked for).
//
// Prints the median, 95th percentile and maximum in milliseconds. Numbers
// depend on the machine's load.
//
//   make bench && xvfb-run -a build/SettingsListsBench

#include "GuiBench.hpp"
#include "app/AppEnvironment.hpp"
#include "app/InMemorySecretStore.hpp"
#include "platform/gtk/GlibScheduler.hpp"
#include "platform/webkit/WebKitContentRuleStore.hpp"
#include "platform/webkit/WebKitWebsiteDataStores.hpp"
#include "support/LoopbackServer.hpp"
#include "support/ScratchFolder.hpp"
#include "support/tabs/FakeDownloadPrompts.hpp"
#include "support/tabs/FakeFileLauncher.hpp"
#include "tabs/BlockListParser.hpp"
#include "tabs/ContentBlockerService.hpp"
#include "views/app/BrowserWindowHost.hpp"
#include "views/app/SettingsWindow.hpp"
#include "views/settings/BlockerSettings.hpp"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <vector>

using namespace quarn;
using Clock = std::chrono::steady_clock;
using quarn::bench::spinUntil;

namespace {

constexpr int kHosts = 40'000;

std::string listBody() {
    std::string body = "# bench list\n";
    for (int i = 0; i < kHosts; ++i) body += "0.0.0.0 host" + std::to_string(i) + ".tracker.example\n";
    return body;
}

struct Fixture {
    test::ScratchFolder root{"quarn-settings-lists-bench"};
    test::LoopbackServer server{test::LoopbackServer::Scheme::Https};
    GlibScheduler scheduler;
    WebKitWebsiteDataStores dataStores{root.path()};
    std::shared_ptr<BrowserWindowHost> host = std::make_shared<BrowserWindowHost>();
    std::unique_ptr<AppEnvironment> environment;
    SettingsWindow* window = nullptr;
    const std::string body = listBody();
    Uuid list;
    std::atomic<int> served = 0;

    Fixture() {
        // Every answer differs by one host, so every update compiles new rules.
        server.get("/hosts", [this](const httplib::Request&, httplib::Response& res) {
            // It sorts first, so it is among the hosts kept.
            res.set_content("0.0.0.0 a-round" + std::to_string(++served) + ".example\n" + body,
                            "application/octet-stream");
        });
        environment = std::make_unique<AppEnvironment>(
            root.path(), std::make_shared<InMemorySecretStore>(),
            AppEnvironment::Platform{
                .scheduler = scheduler,
                .dataStores = dataStores,
                .contentRules = WebKitContentRuleStore::create(root.path() / std::string(kContentRulesFolderName)),
                .downloadPrompts = std::make_shared<test::FakeDownloadPrompts>(),
                .fileLauncher = std::make_shared<test::FakeFileLauncher>(),
                .appearance = nullptr,
                .windows = host,
                .blockListHttp = {.trustedCertificatesPem = server.certificatePem()}});
        auto lists = environment->blockLists();
        list = lists.addCustomList(server.url("/hosts")).id;
        environment->setBlockLists(lists);
        environment->settingsSection = SettingsSection::blocker;
        window = new SettingsWindow(*environment, std::make_shared<test::FakeFileLauncher>());
        window->present();
        spinUntil([&] { return window->get_mapped(); });
        settle();
    }

    BlockerSettings& section() { return *dynamic_cast<BlockerSettings*>(window->view().sectionView()); }
    void settle() {
        spinUntil([&] { return !environment->blocker().isCompiling(); });
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }
};

Fixture& fixture() {
    static auto* f = new Fixture();
    return *f;
}

// The longest gap between turns of a 2 ms timer while `work` runs the loop.
double longestStallMs(const std::function<void()>& work) {
    struct Gaps {
        gint64 last = g_get_monotonic_time();
        gint64 longest = 0;
    } gaps;
    const guint timer = g_timeout_add(2, [](gpointer data) -> gboolean {
        auto* g = static_cast<Gaps*>(data);
        const gint64 now = g_get_monotonic_time();
        g->longest = std::max(g->longest, now - g->last);
        g->last = now;
        return G_SOURCE_CONTINUE;
    }, &gaps);
    work();
    g_source_remove(timer);
    // The timer's own period is no stall.
    return std::max<double>(0, static_cast<double>(gaps.longest) / 1000.0 - 2.0);
}

void report(benchmark::State& state, std::vector<double> samples, const char* unit) {
    std::sort(samples.begin(), samples.end());
    if (samples.empty()) return;
    state.counters[std::string("median_") + unit] = samples[samples.size() / 2];
    state.counters[std::string("p95_") + unit] = samples[std::min(samples.size() - 1, samples.size() * 95 / 100)];
    state.counters[std::string("max_") + unit] = samples.back();
}

void ListUpdate40k(benchmark::State& state) {
    auto& f = fixture();
    std::vector<double> stalls;
    for (auto _ : state) {
        BlockListSource source = f.environment->blockLists().sources.front();
        const auto compiledBefore = f.environment->blocker().compiledIdentifier();
        stalls.push_back(longestStallMs([&] {
            f.section().updateList(source);
            spinUntil([&] { return !f.section().state().updating; });
            // Until the new rules are compiled and installed.
            spinUntil([&] {
                return !f.environment->blocker().isCompiling() &&
                       f.environment->blocker().compiledIdentifier() != compiledBefore;
            });
        }));
        const auto& message = f.section().state().message;
        if (!message || message->find(" domains loaded") == std::string::npos) state.SkipWithError(message.value_or("no outcome").c_str());
        f.settle();
    }
    report(state, std::move(stalls), "stall_ms");
}

void ParseList(benchmark::State& state) {
    auto& f = fixture();
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto hosts = parseBlockList(f.body);
        benchmark::DoNotOptimize(hosts);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    report(state, std::move(times), "ms");
}

void StoreList(benchmark::State& state) {
    auto& f = fixture();
    const auto hosts = parseBlockList(f.body);
    std::vector<double> times;
    int round = 0;
    for (auto _ : state) {
        auto lists = f.environment->blockLists();
        auto changed = hosts;
        changed.front() = "a-round" + std::to_string(++round) + ".example";  // a different state every time
        lists.storeDownload(f.list, std::move(changed), std::chrono::system_clock::now());
        const auto start = Clock::now();
        f.environment->setBlockLists(std::move(lists));
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        const auto compiledBefore = f.environment->blocker().compiledIdentifier();
        spinUntil([&] {
            return !f.environment->blocker().isCompiling() &&
                   f.environment->blocker().compiledIdentifier() != compiledBefore;
        });
        f.settle();
    }
    report(state, std::move(times), "ms");
}

}  // namespace

BENCHMARK(ListUpdate40k)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseList)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(StoreList)->Iterations(10)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return quarn::bench::runGuiBenchmarks(argc, argv); }
