// The canvas bridge with nothing to do: synced boards of 5,000 cards in all
// (five boards of 1,000), already pushed and taken by the server. Times a push
// and a pull that change nothing, each sliced on a main loop as a sync run's
// hooks run them: the longest slice (how long the main thread is kept at a
// time, target 16 ms) and the slices together (target 100 ms), over 7 runs,
// and checks that neither writes anything (no row of the mirror, no board file).
//
//   make bench && build/CanvasSyncBench

#include "app/SQLiteDates.hpp"
#include "base/Scheduler.hpp"
#include "canvas/CanvasStore.hpp"
#include "canvas/CanvasSyncBridge.hpp"
#include "support/ScratchFolder.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>

using namespace quarn;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kBoards = 5;
constexpr int kCardsPerBoard = 1000;
constexpr int kRuns = 7;
constexpr double kSliceTargetMillis = 16;
constexpr double kTotalTargetMillis = 100;

// A main loop of its own that times every call it runs.
class TimedLoop : public Scheduler {
public:
    void post(std::function<void()> fn) override { queue_.push_back(std::move(fn)); }
    Task after(Duration, std::function<void()> fn) override {
        queue_.push_back(std::move(fn));
        return {};
    }
    Clock::time_point now() const override { return Clock::now(); }

    // Runs until the queue is empty; answers the longest call and the sum, in ms.
    std::pair<double, double> run() {
        double longest = 0, total = 0;
        while (!queue_.empty()) {
            auto fn = std::move(queue_.front());
            queue_.pop_front();
            const auto start = Clock::now();
            fn();
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            longest = std::max(longest, ms);
            total += ms;
        }
        return {longest, total};
    }

private:
    std::deque<std::function<void()>> queue_;
};

CanvasBoard makeBoard(int index, int64_t now) {
    CanvasBoard board;
    board.id = Uuid::random();
    board.name = "Board " + std::to_string(index);
    board.isSynced = true;
    board.createdAt = *dateFromMillisecondsSince1970(static_cast<double>(now - 86400000));
    board.modifiedAt = *dateFromMillisecondsSince1970(static_cast<double>(now));
    for (int i = 0; i < kCardsPerBoard; ++i) {
        CanvasCard card;
        card.id = Uuid::random();
        card.kind = i % 3 == 0 ? CanvasCard::Kind::link : CanvasCard::Kind::note;
        card.title = "A card title of ordinary length " + std::to_string(i);
        card.text = std::string(160, 'x');
        if (card.kind == CanvasCard::Kind::link) card.url = "https://example" + std::to_string(i) + ".test/page";
        card.x = (i % 40) * 260.0;
        card.y = (i / 40) * 180.0;
        card.width = 240;
        card.height = 140;
        card.colorIndex = i % 6;
        card.createdAt = *dateFromMillisecondsSince1970(static_cast<double>(now - 86400000 + i * 1000));
        card.modifiedAt = card.createdAt;
        board.cards.push_back(std::move(card));
    }
    for (int i = 0; i + 1 < 200; i += 2)
        board.connections.push_back({Uuid::random(), board.cards[i].id, board.cards[i + 1].id, ""});
    return board;
}

struct Measure {
    std::vector<double> longest, total;
    bool wrote = false;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

bool report(const char* name, const Measure& m) {
    const double longest = median(m.longest), total = median(m.total);
    const double worst = *std::max_element(m.longest.begin(), m.longest.end());
    const bool met = longest <= kSliceTargetMillis && total <= kTotalTargetMillis && !m.wrote;
    std::printf("%s: longest slice median %5.1f ms (worst %5.1f, target %.0f), all slices median %6.1f ms "
                "(target %.0f), %s: %s\n",
                name, longest, worst, kSliceTargetMillis, total, kTotalTargetMillis,
                m.wrote ? "WROTE" : "wrote nothing", met ? "met" : "MISSED");
    return met;
}

}  // namespace

int main() {
    test::ScratchFolder folder("canvas-sync-bench");
    auto store = std::make_shared<CanvasStore>(folder / "Canvas");
    SyncDatabase mirror(folder / "sync.sqlite");
    CanvasSyncBridge bridge(store, mirror);
    // Whole milliseconds, as every time the program stamps on a board.
    const int64_t now = millisecondsSince1970(std::chrono::system_clock::now());
    for (int i = 0; i < kBoards; ++i) store->save(makeBoard(i, now));
    store->waitForWrites();

    // The first push writes everything; the server takes it.
    bridge.pushBoards();
    int64_t seq = 0;
    for (const auto& row : mirror.pendingRecords(1'000'000)) mirror.acknowledge(row, "id-" + row.key, ++seq);
    if (mirror.liveRecordCount(CanvasSyncBridge::kCollection) != kBoards * (kCardsPerBoard + 1)) {
        std::fprintf(stderr, "the first push wrote %lld records\n",
                     static_cast<long long>(mirror.liveRecordCount(CanvasSyncBridge::kCollection)));
        return 2;
    }

    int saves = 0;
    store->signalBoardChanged().connect([&](const Uuid&) { ++saves; });
    TimedLoop loop;
    Measure push, pull;
    for (int run = 0; run < kRuns; ++run) {
        for (auto* m : {&push, &pull}) {
            const auto changes = sqlite3_total_changes64(mirror.db().handle());
            const int savesBefore = saves;
            bool done = false;
            if (m == &push) bridge.pushBoards(loop, [&] { done = true; });
            else bridge.pullBoards(loop, [&] { done = true; });
            const auto [longest, total] = loop.run();
            if (!done) return 2;
            m->longest.push_back(longest);
            m->total.push_back(total);
            if (sqlite3_total_changes64(mirror.db().handle()) != changes || saves != savesBefore) {
                std::fprintf(stderr, "%s wrote: %lld rows, %d boards saved\n", m == &push ? "push" : "pull",
                             static_cast<long long>(sqlite3_total_changes64(mirror.db().handle()) - changes),
                             saves - savesBefore);
                m->wrote = true;
            }
        }
    }
    const bool pushMet = report("push, nothing changed", push);
    const bool pullMet = report("pull, nothing changed", pull);
    return pushMet && pullMet ? 0 : 1;
}
