// Bookmark file reading and writing on hostile sizes: titles made of escapes, one
// attribute with many tags, deep nesting and a file of many bookmarks. Each should
// grow linearly with its input (compare the 1 MB and 4 MB runs).
// Run: make bench && build/BookmarksHTMLBench

#include "library/BookmarksHTML.hpp"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace quarn;

namespace {

// Reserves the full length up front, so building a multi-megabyte input costs one allocation and
// no regrowth. Zero `times` gives an empty string.
std::string repeated(std::string_view piece, size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// A title of `megabytes` MB of "&lt;".
void BM_ReadEscapedTitle(benchmark::State& state) {
    // "&lt;" is four bytes, so shifting by 18 gives 262,144 copies, or 1 MiB, per unit of the
    // argument; argument 4 gives 1,048,576 copies.
    const std::string file =
        "<A HREF=\"https://a/\">" + repeated("&lt;", static_cast<size_t>(state.range(0)) << 18) + "</A>";
    for (auto _ : state) benchmark::DoNotOptimize(parseBookmarksHTML(file));
    // Reports throughput: if reading is linear, bytes per second stay about the same for both
    // arguments.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_ReadEscapedTitle)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_WriteTitleOfSpecialCharacters(benchmark::State& state) {
    std::vector<BookmarkNode> nodes;
    // "<" is a single byte, hence the shift by 20 for the same 1 MiB per unit.
    nodes.push_back({Bookmark{"", std::nullopt, false, repeated("<", static_cast<size_t>(state.range(0)) << 20),
                              "https://a/", {}, 0, {}}});
    for (auto _ : state) benchmark::DoNotOptimize(bookmarksHTMLDocument(nodes));
}
BENCHMARK(BM_WriteTitleOfSpecialCharacters)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_ReadManyTags(benchmark::State& state) {
    std::string tags;
    // The number makes each tag distinct, so dropping duplicates can't shorten the list. The last
    // comma leaves an empty entry at the end.
    for (int64_t i = 0; i < state.range(0); ++i) tags += "tag" + std::to_string(i) + ",";
    const std::string file = "<A HREF=\"https://a/\" TAGS=\"" + tags + "\">t</A>";
    for (auto _ : state) benchmark::DoNotOptimize(parseBookmarksHTML(file));
}
BENCHMARK(BM_ReadManyTags)->Arg(12'500)->Arg(50'000)->Unit(benchmark::kMillisecond);

// Writes all openings before all closings, so each folder lies inside the one before it, next to
// one bookmark. Two levels give a folder holding A and a second folder, which holds its own A.
std::string nestedFolders(int64_t levels) {
    return repeated("<DT><H3 ADD_DATE=\"1\">F</H3>\n<DL><p>\n<DT><A HREF=\"https://a/\" ADD_DATE=\"2\">A</A>\n",
                    static_cast<size_t>(levels)) +
           repeated("</DL><p>\n", static_cast<size_t>(levels));
}

void BM_ReadAndWriteDeepNesting(benchmark::State& state) {
    const std::string file = nestedFolders(state.range(0));
    // The parsed tree is a temporary, so its destruction is timed along with the reading and
    // writing.
    for (auto _ : state) benchmark::DoNotOptimize(bookmarksHTMLDocument(parseBookmarksHTML(file)));
}
// The arguments are nesting levels: code that recursed once per level would go 40,000 calls deep.
BENCHMARK(BM_ReadAndWriteDeepNesting)->Arg(10'000)->Arg(40'000)->Unit(benchmark::kMillisecond);

// A large real-world shape: 20,000 bookmarks in 200 folders.
void BM_ReadLargeCollection(benchmark::State& state) {
    std::string file = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n";
    for (int f = 0; f < 200; ++f) {
        file += "<DT><H3 ADD_DATE=\"1700000000\" LAST_MODIFIED=\"1700000001\">Folder " + std::to_string(f) +
                "</H3>\n<DL><p>\n";
        // The folder number in the query keeps the 20,000 addresses distinct, although the 100
        // host names recur in every folder.
        for (int b = 0; b < 100; ++b)
            file += "    <DT><A HREF=\"https://site" + std::to_string(b) + ".example/page?id=" + std::to_string(f) +
                    "&amp;x=1\" ADD_DATE=\"1700000000\" ICON=\"data:image/png;base64,iVBORw0KGgo=\" TAGS=\"a,b\">"
                    "Page &amp; title " + std::to_string(b) + "</A>\n";
        file += "</DL><p>\n";
    }
    file += "</DL><p>\n";
    for (auto _ : state) benchmark::DoNotOptimize(parseBookmarksHTML(file));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_ReadLargeCollection)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
