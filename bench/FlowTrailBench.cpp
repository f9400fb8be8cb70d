// The Flow trail's operations on a 1,000-node trail whose every journey has a
// tab standing in it (one journey a chain 400 deep) and on a 10,000-node trail
// loaded from flow.json. Prints the median and 95th percentile per call of
// recordVisit (each transition with the pruning it triggers), updateTitle,
// makeJourneys, removeURL and forgetSite, then encoding and writing the file
// apart, and what a change through the FlowStore costs the calling thread.
// Targets: a 95th percentile of at most 1 ms at 1,000 nodes and 16 ms at
// 10,000, and ten times the nodes at most fifteen times the time (printed for
// the loaded file and for a 10,000-node trail of the small one's shape).
//
//   make bench && build/FlowTrailBench

#include "flow/FlowStore.hpp"
#include "support/ScratchFolder.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace quarn;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kSamples = 200;

struct Figures {
    double median = 0;
    double p95 = 0;
};

Date at(int seconds) {
    return Date(std::chrono::seconds(1'800'000'000 + seconds));
}

// Times `run` on a fresh copy of `base` each time (the copy is not timed).
Figures time(const FlowTrail& base, const std::function<void(FlowTrail&, int)>& run, int samples = kSamples) {
    std::vector<double> ms;
    for (int i = 0; i < samples; ++i) {
        // Copied as FlowStore::change copies the stored trail.
        FlowTrail trail;
        trail.nodes.reserve(base.nodes.size() + 1);
        trail = base;
        const auto start = Clock::now();
        run(trail, i);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        benchmark::DoNotOptimize(trail);
    }
    std::ranges::sort(ms);
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 95 / 100)]};
}

std::string site(int i) {
    return "site" + std::to_string(i % 97) + ".example";
}

struct Sample {
    FlowTrail trail;
    std::vector<Uuid> tabs;
    Uuid chainTab;
    Uuid chainLeaf;
    std::string chainMiddleURL;
};

// `journeys` journeys besides one chain `chainDepth` deep; every journey has a
// tab standing on one of its nodes. Pages repeat across journeys, as they do.
Sample makeTrail(int nodes, int chainDepth, int journeys, unsigned seed) {
    std::mt19937 random(seed);
    Sample s;
    int clock = 0;
    s.chainTab = Uuid::random();
    std::optional<Uuid> parent;
    for (int i = 0; i < chainDepth; ++i) {
        FlowNode node{.url = "https://" + site(i) + "/chain/" + std::to_string(i),
                      .title = "Chain " + std::to_string(i),
                      .parentID = parent,
                      .tabID = s.chainTab,
                      .visitedAt = at(clock++)};
        parent = node.id;
        s.trail.nodes.push_back(node);
    }
    s.chainLeaf = *parent;
    s.chainMiddleURL = s.trail.nodes[static_cast<size_t>(chainDepth / 2)].url;
    s.trail.cursor[s.chainTab] = s.chainLeaf;

    const int rest = nodes - chainDepth;
    std::vector<size_t> rootsAt;
    for (int j = 0; j < journeys; ++j) {
        const Uuid tab = Uuid::random();
        s.tabs.push_back(tab);
        rootsAt.push_back(s.trail.nodes.size());
        FlowNode root{.url = "https://" + site(j) + "/", .title = "", .tabID = tab, .visitedAt = at(clock++)};
        s.trail.nodes.push_back(root);
        s.trail.cursor[tab] = root.id;
    }
    for (int i = journeys; i < rest; ++i) {
        // A page under a random earlier node of a random journey.
        const size_t journey = random() % rootsAt.size();
        const size_t from = rootsAt[journey];
        const size_t pick = from + random() % (s.trail.nodes.size() - from);
        const auto& under = s.trail.nodes[pick];
        FlowNode node{.url = "https://" + site(static_cast<int>(random() % 500)) + "/p/" + std::to_string(random() % 3000),
                      .title = "Page",
                      .parentID = under.id,
                      .tabID = under.tabID,
                      .visitedAt = at(clock++)};
        s.trail.nodes.push_back(node);
        if (random() % 4 == 0) s.trail.cursor[*node.tabID] = node.id;
    }
    return s;
}

void report(const char* what, const Figures& f) {
    std::printf("  %-44s median %8.3f ms   p95 %8.3f ms\n", what, f.median, f.p95);
}

std::vector<Figures> measure(const Sample& s, const char* title) {
    std::printf("%s: %zu nodes, %zu journeys, %zu cursor entries\n", title, s.trail.nodes.size(),
                s.trail.makeJourneys().size(), s.trail.cursor.size());
    std::vector<Figures> all;
    const std::string leafURL = s.trail.node(s.chainLeaf)->url;
    const std::string chainRootURL = s.trail.nodes.front().url;
    const auto row = [&](const char* what, const std::function<void(FlowTrail&, int)>& run) {
        all.push_back(time(s.trail, run));
        report(what, all.back());
    };
    row("recordVisit link, new page (+ prune)", [&](FlowTrail& t, int i) {
        t.recordVisit("https://new.example/" + std::to_string(i), "New", s.chainTab, FlowTransition::link(), at(1 << 30));
    });
    row("recordVisit typed (+ prune)", [&](FlowTrail& t, int i) {
        t.recordVisit("https://typed.example/" + std::to_string(i), "", s.tabs[0], FlowTransition::typed(), at(1 << 30));
    });
    row("recordVisit revisit up the chain", [&](FlowTrail& t, int) {
        t.recordVisit(chainRootURL, "", s.chainTab, FlowTransition::revisit(), at(1 << 30));
    });
    row("recordVisit revisit, not found (+ prune)", [&](FlowTrail& t, int) {
        t.recordVisit("https://nowhere.example/", "", s.chainTab, FlowTransition::revisit(), at(1 << 30));
    });
    row("recordVisit reload", [&](FlowTrail& t, int) {
        t.recordVisit(leafURL, "", s.chainTab, FlowTransition::revisit(), at(1 << 30));
    });
    row("updateTitle", [&](FlowTrail& t, int i) { t.updateTitle("Title " + std::to_string(i), s.chainTab); });
    row("makeJourneys", [&](FlowTrail& t, int) { benchmark::DoNotOptimize(t.makeJourneys()); });
    row("removeURL (middle of the chain)", [&](FlowTrail& t, int) { t.removeURL(s.chainMiddleURL); });
    row("forgetSite (about 1% of the nodes)", [&](FlowTrail& t, int i) { t.forgetSite(site(i)); });
    return all;
}

void ioFigures(const FlowTrail& trail, const char* title) {
    test::ScratchFolder folder("quarn-flow-bench");
    std::vector<double> encode, write, change;
    FlowStore store(folder / "flow.json");
    store.save(trail);
    store.waitUntilWritten();
    for (int i = 0; i < 40; ++i) {
        auto start = Clock::now();
        const std::string bytes = encodeForFileStore(trail);
        encode.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        benchmark::DoNotOptimize(bytes);
        start = Clock::now();
        store.store.writeCurrent();  // the current trail: the same size as `trail`
        write.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        start = Clock::now();
        store.change([&](FlowTrail& t) { t.updateTitle("Title " + std::to_string(i), t.cursor.begin()->first); });
        change.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        store.waitUntilWritten();
    }
    const auto figures = [](std::vector<double>& ms) {
        std::ranges::sort(ms);
        return Figures{ms[ms.size() / 2], ms[ms.size() * 95 / 100]};
    };
    std::printf("%s:\n", title);
    report("encode flow.json", figures(encode));
    report("write flow.json (atomic, fsync; on the store's thread)", figures(write));
    report("FlowStore.change as the caller sees it", figures(change));
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const Sample small = makeTrail(1000, 400, 40, 1);
    const auto smallFigures = measure(small, "1,000 nodes, all journeys protected");

    // The large trail comes from a file, as a profile's would.
    test::ScratchFolder folder("quarn-flow-bench");
    const Sample generated = makeTrail(10000, 400, 1500, 2);
    FlowStore(folder / "flow.json").save(generated.trail);
    const auto start = Clock::now();
    FlowStore loaded(folder / "flow.json");
    std::printf("10,000-node flow.json loaded in %.1f ms\n",
                std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    Sample large = generated;
    large.trail = loaded.trail();
    const auto largeFigures = measure(large, "10,000 nodes loaded");

    // The loaded file has far more journeys for its size (15% of its nodes
    // against 4%), so its growth mixes size with shape; a trail of the small
    // one's shape ten times over shows the growth with size alone.
    const Sample scaled = makeTrail(10000, 400, 400, 3);
    const auto scaledFigures = measure(scaled, "10,000 nodes, the 1,000's shape ten times over");

    // The median's growth too: p95s of a few microseconds swing with the machine's load.
    const auto growth = [&](const char* title, const std::vector<Figures>& large) {
        std::printf("growth of the p95, 10x nodes, %s:", title);
        for (size_t i = 0; i < smallFigures.size(); ++i)
            std::printf(" %.1fx", large[i].p95 / std::max(smallFigures[i].p95, 0.001));
        std::printf("\ngrowth of the median, 10x nodes, %s:", title);
        for (size_t i = 0; i < smallFigures.size(); ++i)
            std::printf(" %.1fx", large[i].median / std::max(smallFigures[i].median, 0.001));
        std::printf("\n");
    };
    growth("loaded file", largeFigures);
    growth("same shape", scaledFigures);

    ioFigures(small.trail, "1,000 nodes");
    ioFigures(large.trail, "10,000 nodes");
    benchmark::Shutdown();
    return 0;
}
