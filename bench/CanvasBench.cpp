// A large canvas board: 5,000 cards, 2,000 connections and 50 groups (board
// files are not held to the 2,000-card limit of CanvasBoard.addCard). Times
// reading and decoding its file, encoding and writing it atomically,
// CanvasBoard.search and CanvasBoard.snap (which runs on every drag step), and
// at 2,000 cards how long a save and a drag step keep the main thread.
// Prints the median and 95th percentile of each against its target.
//
//   make bench && build/CanvasBench

#include "base/Files.hpp"
#include "canvas/CanvasBoardWriter.hpp"
#include "canvas/CanvasController.hpp"
#include "canvas/CanvasStore.hpp"
#include "support/ManualScheduler.hpp"
#include "support/ScratchFolder.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>

using namespace quarn;
using Clock = std::chrono::steady_clock;

namespace {

// The queries in Search rely on this list: "plan", "museum" and "idea" are in it and "zzz" is not,
// so changing the words changes how many cards match.
const char* const kWords[] = {"plan",   "trip",    "paper",  "design", "garden", "recipe", "meeting", "budget",
                              "notes",  "travel",  "kernel", "photo",  "music",  "island", "market",  "review",
                              "draft",  "summary", "idea",   "sketch", "flight", "hotel",  "museum",  "bridge"};

// Takes the generator by reference so each call continues its sequence; a copy would give every
// card the same words. A count of zero gives an empty string.
std::string words(std::mt19937& random, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        if (i) out += ' ';
        out += kWords[random() % std::size(kWords)];
    }
    return out;
}

// The fixed seed repeats the same words, group choices and connections in every run, so timings
// stay comparable; only the ids differ. Any card needs at least one group, and any connection at
// least one card, since the random picks take a remainder by those sizes.
CanvasBoard makeBoard(int cardCount, int connectionCount, int groupCount) {
    std::mt19937 random(7);
    CanvasBoard board;
    board.id = Uuid::random();
    board.name = "Large board";
    board.createdAt = CanvasBoard::now();
    board.modifiedAt = board.createdAt;
    for (int g = 0; g < groupCount; ++g)
        board.groups.push_back({Uuid::random(), "Group " + std::to_string(g + 1), g % 6});
    const auto& kinds = kCanvasCardKindCases;
    for (int i = 0; i < cardCount; ++i) {
        CanvasCard card;
        card.id = Uuid::random();
        card.kind = kinds[i % std::size(kinds)].value;
        card.title = words(random, 4);
        card.text = (i % 3 == 0) ? words(random, 40) : "";
        if (card.kind == CanvasCard::Kind::link || card.kind == CanvasCard::Kind::pdf)
            card.url = "https://" + std::string(kWords[random() % std::size(kWords)]) + ".example/" +
                       std::to_string(i);
        if (card.kind == CanvasCard::Kind::image) card.asset = Uuid::random().toString() + ".png";
        auto size = CanvasBoard::defaultCardSize(card.kind);
        // Lays the cards out in rows of 70, 300 apart across and 240 down. Card 2500 falls in
        // column 50 of row 35, at x 15080 and y 8480.
        card.x = (i % 70) * 300.0 + 80;
        card.y = (i / 70) * 240.0 + 80;
        card.width = size.width;
        card.height = size.height;
        card.colorIndex = i % 6;
        if (i % 4 == 0) card.groupID = board.groups[random() % board.groups.size()].id;
        card.createdAt = board.createdAt;
        card.modifiedAt = board.createdAt;
        board.cards.push_back(std::move(card));
    }
    for (int i = 0; i < connectionCount; ++i) {
        // These references stay valid because the card list no longer grows at this point.
        const auto& from = board.cards[random() % board.cards.size()];
        const auto& to = board.cards[random() % board.cards.size()];
        board.connections.push_back({Uuid::random(), from.id, to.id, i % 5 == 0 ? "because" : ""});
    }
    return board;
}

// Built on first use and then shared. The benchmarks fetch it before timeCalls starts, so building
// it is never part of a sample.
const CanvasBoard& largeBoard() {
    static const CanvasBoard board = makeBoard(5000, 2000, 50);
    return board;
}

test::ScratchFolder& scratch() {
    static test::ScratchFolder folder("quarn-canvas-bench");
    return folder;
}

std::filesystem::path largeBoardFile() {
    // The lambda runs once, when the static is initialized, so the file is written a single time
    // and later calls only return its path.
    static const auto file = [] {
        auto path = scratch() / "large.json";
        CanvasStore::writeBoardFile(path, largeBoard());
        return path;
    }();
    return file;
}

// Filled by timeCalls and read by main, which finds entries by name. The names must match main's
// target table exactly, because a name without samples is skipped there without a message.
std::map<std::string, std::vector<double>> samples;  // milliseconds per call

template <typename F>
void timeCalls(benchmark::State& state, const char* name, F&& call) {
    // Looked up before the loop so that the map search is not timed; references into a std::map
    // stay valid when other entries are added.
    auto& out = samples[name];
    for (auto _ : state) {
        auto start = Clock::now();
        call();
        auto elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        out.push_back(elapsed);
        // The library expects seconds here, while the samples hold milliseconds. The value is used
        // because the benchmarks are registered with UseManualTime.
        state.SetIterationTime(elapsed / 1000);
    }
}

void ReadAndDecode(benchmark::State& state) {
    auto file = largeBoardFile();
    timeCalls(state, "read and decode 5,000 cards", [&] {
        auto read = files::readWholeFile(file);
        benchmark::DoNotOptimize(CanvasStore::decodeBoard(read.bytes));
    });
}

void EncodeAndWrite(benchmark::State& state) {
    // Every iteration writes to the same path, so all writes after the first replace an existing
    // file.
    auto file = scratch() / "written.json";
    const auto& board = largeBoard();
    timeCalls(state, "encode and write 5,000 cards", [&] { CanvasStore::writeBoardFile(file, board); });
}

// The encoding alone, to tell it from the disk's share of the write.
void Encode(benchmark::State& state) {
    const auto& board = largeBoard();
    timeCalls(state, "encode 5,000 cards",
              [&] { benchmark::DoNotOptimize(CanvasBoardWriter::write(board)); });
}

void Search(benchmark::State& state) {
    const auto& board = largeBoard();
    // Mixes a lower-case word, a capitalized one, one with spaces around it, a piece of the link
    // and pdf addresses, and one that no card contains. The 500 iterations run each query 100
    // times.
    const char* queries[] = {"plan", "Museum", "  idea ", "example/12", "zzz"};
    size_t next = 0;
    timeCalls(state, "search 5,000 cards",
              [&] { benchmark::DoNotOptimize(board.search(queries[next++ % std::size(queries)])); });
}

void Snap(benchmark::State& state) {
    const auto& board = largeBoard();
    std::set<Uuid> dragged = {board.cards[2500].id};
    double step = 0;
    timeCalls(state, "snap among 5,000 cards", [&] {
        // Moves the frame a little each time, so successive calls meet different neighbours. Over
        // 2,000 iterations it travels 3,000 across, which is ten card columns, and 1,500 down.
        step += 1.5;
        Rect frame{board.cards[2500].x + step, board.cards[2500].y + step / 2, 250, 112};
        benchmark::DoNotOptimize(board.snap(frame, dragged, 8));
    });
}

// What a save costs the main thread at 2,000 cards: the store copies the
// board; its own thread encodes and writes it.
void SaveOnMainThread(benchmark::State& state) {
    auto board = makeBoard(2000, 800, 20);
    CanvasStore store(scratch() / "Canvas");
    timeCalls(state, "save 2,000 cards (main thread)", [&] { store.save(board); });
    // Waits outside the timed calls, so the writing thread's remaining work is not in the samples
    // and does not run on into the next benchmark.
    store.waitForWrites();
}

// One drag step of one card on a 2,000-card board through the controller.
void DragStep(benchmark::State& state) {
    auto store = std::make_shared<CanvasStore>(std::nullopt);
    // The board is saved before the controller is created on this store, so that the controller
    // has it to open.
    store->save(makeBoard(2000, 800, 20));
    test::ManualScheduler scheduler;
    CanvasController controller(store, scheduler);
    const auto& card = controller.board().cards[1000];
    // Copies the card's position before any move. Every call passes this same start with a growing
    // offset, so offsets are totals rather than increments: the third call places the card 3 from
    // where it began, not 6.
    std::map<Uuid, Point> start = {{card.id, {card.x, card.y}}};
    double step = 0;
    timeCalls(state, "drag step at 2,000 cards (main thread)", [&] {
        step += 1;
        controller.moveCards(start, step, step);
    });
}

// The fixed iteration count is also the number of samples behind the percentiles. With 30 samples,
// the 95th percentile is the second slowest.
BENCHMARK(ReadAndDecode)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(EncodeAndWrite)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Encode)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Search)->Iterations(500)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Snap)->Iterations(2000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(SaveOnMainThread)->Iterations(100)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(DragStep)->Iterations(300)->UseManualTime()->Unit(benchmark::kMillisecond);

// Sorts its own copy, so the samples keep their order. Picks an existing value without
// interpolating: for 30 values, 0.5 gives index 15 and 0.95 gives index 28. The minimum keeps p =
// 1 within range. `values` must not be empty, which main checks before calling.
double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(p * values.size()))];
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Targets are in milliseconds, like the samples, even for the benchmarks whose library report
    // uses microseconds.
    const std::pair<const char*, double> targets[] = {
        {"read and decode 5,000 cards", 100},          {"encode and write 5,000 cards", 60},
        {"encode 5,000 cards", 60},                    {"search 5,000 cards", 2},                     {"snap among 5,000 cards", 0.5},
        {"save 2,000 cards (main thread)", 16},        {"drag step at 2,000 cards (main thread)", 16},
    };
    bool met = true;
    for (const auto& [name, target] : targets) {
        auto it = samples.find(name);
        // A benchmark left out by a command-line filter has no samples; it is passed over and does
        // not count as missed.
        if (it == samples.end() || it->second.empty()) continue;
        double median = percentile(it->second, 0.5), p95 = percentile(it->second, 0.95);
        // The 95th percentile decides, not the median, so a benchmark with a fast median still
        // misses if its slow calls exceed the target.
        bool ok = p95 <= target;
        met = met && ok;
        std::printf("%-40s median %8.3f ms, p95 %8.3f ms, target %6.1f ms: %s\n", name, median, p95, target,
                    ok ? "met" : "MISSED");
    }
    benchmark::Shutdown();
    // One missed target makes the exit status 1, so a script can detect it without reading the
    // table.
    return met ? 0 : 1;
}
