// Resident memory of the real program against a bare gtkmm + WebKit window
// (bench/programs/BareWebWindow) showing the same loopback article page. Each
// program runs on a home and storage root of its own; once its page has loaded
// and the memory of its process tree has settled, the resident memory of the
// UI process, the web processes, the network process and the whole tree is
// read from /proc. The browser then opens the page in one tab more, and the
// growth of its UI process is read the same way. The browser is measured on a
// fresh root and again on a root it has been started on once before.
//
// Runs once with a GPU render node visible (when the machine has one) and once
// with it hidden: a private mount namespace lays an empty folder over /dev/dri
// (as root, else inside a user namespace). The rendering variables the
// test environment sets (GSK_RENDERER, LIBGL_ALWAYS_SOFTWARE, …) are removed
// for every program, so each one chooses as it would on a desktop.
//
// The bare window is measured twice: with the toolkit's and the engine's
// defaults, and matched to what the browser chooses without a render node
// (GTK's cairo renderer, no hardware acceleration of the page). Targets without
// a render node, against the matched bare window: UI ≤ 1.1×, web ≤ 1.05×,
// whole tree ≤ 1.1×; one tab more grows the UI process by ≤ 5 MB. The summary
// ends with the UI process's resident memory by mapping (each library's code
// and data, heap, anonymous, shared memory) beside the matched bare window's.
//
//   make bench && xvfb-run -a -s "-screen 0 1440x900x24" build/MemoryBench

#include "support/LoopbackServer.hpp"
#include "support/ScratchFolder.hpp"
#include "support/e2e/QuarnProcess.hpp"
#include "windows/SessionSnapshot.hpp"
#include "windows/SessionStore.hpp"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace quarn;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr auto kLoadTimeout = 90s;
// Settled: the tree's resident memory moved by at most this much over the window.
constexpr long kSettledSpreadKB = 2 * 1024;
constexpr size_t kSettledSamples = 10;  // one every 500 ms: 5 s
constexpr auto kSettleTimeout = 90s;

fs::path programFolder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

// ---------------------------------------------------------------------------
// The page
// ---------------------------------------------------------------------------

std::string figure(int hue) {
    std::ostringstream svg;
    svg << "<svg xmlns='http://www.w3.org/2000/svg' width='640' height='300' viewBox='0 0 640 300'>"
        << "<defs><linearGradient id='g' x1='0' x2='1'><stop offset='0' stop-color='hsl(" << hue
        << ",60%,55%)'/><stop offset='1' stop-color='hsl(" << (hue + 60) % 360 << ",60%,35%)'/></linearGradient></defs>"
        << "<rect width='640' height='300' fill='url(#g)'/>";
    for (int i = 0; i < 12; ++i)
        svg << "<circle cx='" << 40 + i * 50 << "' cy='" << 150 + (i % 3 - 1) * 60 << "' r='" << 18 + i % 4 * 6
            << "' fill='rgba(255,255,255,0.35)'/>";
    svg << "</svg>";
    return svg.str();
}

// An article of about 40 paragraphs with two figures, a sidebar and web fonts
// left out (nothing leaves the machine). Tells the server when it has loaded
// and painted twice, naming the caller by the query it was opened with.
std::string articlePage() {
    std::ostringstream html;
    html << "<!doctype html><html lang='en'><head><meta charset='utf-8'>"
            "<meta name='viewport' content='width=device-width'><title>On the Keeping of Lighthouses</title>"
            "<style>body{font:17px/1.6 serif;margin:0;color:#222;background:#fafaf7}"
            "header{background:#1d3557;color:#fff;padding:24px 10%}nav a{color:#cde;margin-right:16px}"
            "main{display:grid;grid-template-columns:1fr 260px;gap:40px;padding:32px 10%}"
            "aside{font:14px/1.5 sans-serif;border-left:1px solid #ddd;padding-left:20px}"
            "figure{margin:24px 0}figure img{width:100%;border-radius:8px;box-shadow:0 4px 18px rgba(0,0,0,.2)}"
            "h2{font-family:sans-serif;color:#1d3557}blockquote{border-left:4px solid #e63946;margin:0;padding:4px 16px;"
            "background:#fff}</style></head><body>"
            "<header><nav><a href='#'>News</a><a href='#'>Coast</a><a href='#'>History</a><a href='#'>About</a></nav>"
            "<h1>On the Keeping of Lighthouses</h1><p>A long read about lamps, lenses and the people who tend them.</p>"
            "</header><main><article>";
    const char* sentences[] = {
        "The keeper climbed the hundred and twelve steps twice a night, trimming the wick and winding the clockwork "
        "that turned the lens. ",
        "Fog came in from the west most evenings in late summer, and with it the long low note of the horn. ",
        "Supplies arrived by boat on the first Monday of the month, weather permitting, which it often did not. ",
        "Each log entry recorded the wind, the sea state, the ships that passed and the oil that was burned. ",
        "The lens itself, a beehive of glass prisms, bent a flame no larger than a hand into a beam seen for miles. ",
    };
    for (int paragraph = 0; paragraph < 40; ++paragraph) {
        if (paragraph % 8 == 0) html << "<h2>Part " << paragraph / 8 + 1 << "</h2>";
        if (paragraph == 6 || paragraph == 22)
            html << "<figure><img src='/figure-" << paragraph << ".svg' alt=''><figcaption>Figure " << paragraph
                 << "</figcaption></figure>";
        if (paragraph == 14) html << "<blockquote>Keep the light, and the light keeps them.</blockquote>";
        html << "<p>";
        for (int s = 0; s < 5; ++s) html << sentences[(paragraph + s) % 5];
        html << "<a href='#p" << paragraph << "'>more</a></p>";
    }
    html << "</article><aside><h3>Related</h3><ul>";
    for (int i = 0; i < 12; ++i) html << "<li><a href='#r" << i << "'>Related story number " << i << "</a></li>";
    html << "</ul></aside></main><script>"
            "addEventListener('load', function () {"
            "  requestAnimationFrame(function () { requestAnimationFrame(function () {"
            "    fetch('/loaded' + location.search);"
            "  }); });"
            "});</script></body></html>";
    return html.str();
}

void servePage(test::LoopbackServer& server) {
    const std::string page = articlePage();
    server.get("/article", [page](const httplib::Request&, httplib::Response& res) { res.set_content(page, "text/html"); });
    for (int n : {6, 22}) {
        const std::string svg = figure(n * 15);
        server.get("/figure-" + std::to_string(n) + ".svg",
                   [svg](const httplib::Request&, httplib::Response& res) { res.set_content(svg, "image/svg+xml"); });
    }
    server.get("/loaded", [](const httplib::Request&, httplib::Response& res) { res.set_content("", "text/plain"); });
}

bool pageLoaded(const test::LoopbackServer& server, const std::string& who) {
    for (const auto& request : server.requestsTo("/loaded"))
        if (request.target == "/loaded?who=" + who) return true;
    return false;
}

// ---------------------------------------------------------------------------
// Process trees
// ---------------------------------------------------------------------------

struct ProcessInfo {
    pid_t pid = 0;
    pid_t parent = 0;
    std::string name;
};

std::vector<ProcessInfo> allProcesses() {
    std::vector<ProcessInfo> out;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text;
        if (!std::getline(stat, text)) continue;
        // pid (comm) state ppid …; the name may hold spaces and parentheses.
        const auto open = text.find('('), close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream rest(text.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        out.push_back({std::stoi(name), parent, text.substr(open + 1, close - open - 1)});
    }
    return out;
}

// A field of /proc/<pid>/status or smaps_rollup in kB; 0 when the process is gone.
long kilobytes(pid_t pid, const char* file, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
    return 0;
}

// Resident kB of one group of mappings of a process: a library's code,
// its data, the heap, anonymous memory, shared memory segments.
struct MappingGroup {
    long rssKB = 0;
    long privateDirtyKB = 0;
};

// The UI process's mappings grouped by what they hold, to show where its
// memory is beside the bare window's.
std::map<std::string, MappingGroup> mappingGroups(pid_t pid) {
    std::map<std::string, MappingGroup> groups;
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
    std::string line, group;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        if (std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < line.find(' ')) {
            // address perms offset dev inode [path]
            std::istringstream header(line);
            std::string range, perms, offset, device, inode, path;
            header >> range >> perms >> offset >> device >> inode;
            std::getline(header >> std::ws, path);
            if (path.empty()) {
                group = "anonymous";
            } else if (path[0] == '[') {
                group = path;
            } else if (path.rfind("/SYSV", 0) == 0) {
                group = "SysV shared memory";
            } else if (path.rfind("/memfd:", 0) == 0) {
                group = "memfd " + path.substr(7, path.find(' ') - 7);
            } else {
                const std::string name = fs::path(path).filename().string();
                group = name + (perms.find('x') != std::string::npos ? " code" : " data");
            }
            continue;
        }
        if (line.rfind("Rss:", 0) == 0) groups[group].rssKB += std::atol(line.c_str() + 4);
        else if (line.rfind("Private_Dirty:", 0) == 0) groups[group].privateDirtyKB += std::atol(line.c_str() + 14);
    }
    return groups;
}

struct TreeMemory {
    long uiKB = 0;
    long webKB = 0;  // all web content processes
    long networkKB = 0;
    long otherKB = 0;  // sandbox helpers and anything else below the UI process
    long treeKB = 0;
    long treePssKB = 0;  // shared pages counted once
    int webProcesses = 0;
    std::map<std::string, MappingGroup> uiMappings;
};

TreeMemory measureTree(pid_t root) {
    const auto processes = allProcesses();
    std::vector<ProcessInfo> tree;
    std::vector<pid_t> frontier = {root};
    while (!frontier.empty()) {
        const pid_t pid = frontier.back();
        frontier.pop_back();
        for (const auto& process : processes) {
            if (process.pid == pid) tree.push_back(process);
            if (process.parent == pid) frontier.push_back(process.pid);
        }
    }
    TreeMemory memory;
    for (const auto& process : tree) {
        const long rss = kilobytes(process.pid, "status", "VmRSS");
        memory.treeKB += rss;
        memory.treePssKB += kilobytes(process.pid, "smaps_rollup", "Pss");
        if (process.pid == root) {
            memory.uiKB += rss;
            memory.uiMappings = mappingGroups(root);
        } else if (process.name.rfind("WebKitWebProces", 0) == 0) {
            memory.webKB += rss;
            ++memory.webProcesses;
        } else if (process.name.rfind("WebKitNetworkPr", 0) == 0) {
            memory.networkKB += rss;
        } else {
            memory.otherKB += rss;
        }
    }
    return memory;
}

// Waits until the tree's resident memory holds still; its last reading, or
// nothing when it never settled.
std::optional<TreeMemory> settledTree(pid_t root) {
    std::deque<long> window;
    const auto deadline = std::chrono::steady_clock::now() + kSettleTimeout;
    TreeMemory last;
    while (std::chrono::steady_clock::now() < deadline) {
        last = measureTree(root);
        window.push_back(last.treeKB);
        if (window.size() > kSettledSamples) window.pop_front();
        if (window.size() == kSettledSamples &&
            *std::max_element(window.begin(), window.end()) - *std::min_element(window.begin(), window.end()) <=
                kSettledSpreadKB)
            return last;
        std::this_thread::sleep_for(500ms);  // the sampling period
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Runs
// ---------------------------------------------------------------------------

bool machineHasRenderNode() {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/dev/dri", error))
        if (entry.path().filename().string().rfind("renderD", 0) == 0) return true;
    return false;
}

// The command that starts `program`, with /dev/dri hidden when asked and present.
std::pair<std::string, std::vector<std::string>> command(const std::string& program, std::vector<std::string> arguments,
                                                         bool hideRenderNode) {
    if (!hideRenderNode || !fs::exists("/dev/dri")) return {program, std::move(arguments)};
    // Without root, a user namespace gives the right to mount inside it.
    std::vector<std::string> wrapped = {"--mount"};
    if (geteuid() != 0) wrapped.push_back("--map-root-user");
    for (const char* part : {"--", "sh", "-c", "mount -t tmpfs none /dev/dri && exec \"$0\" \"$@\""})
        wrapped.push_back(part);
    wrapped.push_back(program);
    wrapped.insert(wrapped.end(), arguments.begin(), arguments.end());
    return {"unshare", wrapped};
}

// Rendering choices of the test environment, removed so each program makes its own.
const std::map<std::string, std::string> kDesktopEnvironment = {
    {"GSK_RENDERER", ""},
    {"LIBGL_ALWAYS_SOFTWARE", ""},
    {"WEBKIT_DISABLE_DMABUF_RENDERER", ""},
    {"WEBKIT_DISABLE_COMPOSITING_MODE", ""},
};

struct Result {
    std::string scenario;
    std::string program;
    std::optional<TreeMemory> memory;
    std::optional<TreeMemory> withOneTabMore;
};

std::vector<Result> results;
test::LoopbackServer* server = nullptr;

std::string pageAddress(const std::string& who) { return server->url("/article?who=" + who); }

// The last session: one window with the article, opened as `who`, as its one tab.
void saveSession(const test::QuarnProcess& app, const std::string& who) {
    TabSnapshot tab;
    tab.url = pageAddress(who);
    tab.title = "On the Keeping of Lighthouses";
    WindowSnapshot window;
    window.selectedTabID = tab.id;
    window.tabs.push_back(tab);
    SessionSnapshot session;
    session.windows.push_back(window);
    SessionStore(app.dataDir() / "Sessions").save(session);
}

// A later start finds the root as the first start left it (compiled content
// rules, databases, caches), as every start but a user's first does.
Result runBrowser(const std::string& scenario, bool hide, bool laterStart) {
    Result result{scenario, laterStart ? "quarn (later start)" : "quarn", std::nullopt, std::nullopt};
    const std::string who = "quarn-" + std::to_string(results.size());
    auto [program, arguments] = command((programFolder() / "quarn").string(), {}, hide);
    test::QuarnProcess app(program);
    for (const auto& [key, value] : kDesktopEnvironment) app.environment[key] = value;

    if (laterStart) {
        const std::string first = who + "-first";
        saveSession(app, first);
        app.launch(arguments);
        if (!test::waitUntil([&] { return pageLoaded(*server, first); }, kLoadTimeout)) return result;
        app.activateAction("quit");
        if (!app.waitForExit(20s)) return result;
    }
    saveSession(app, who);
    app.launch(arguments);
    if (!test::waitUntil([&] { return pageLoaded(*server, who); }, kLoadTimeout)) return result;
    result.memory = settledTree(app.pid());

    const std::string second = who + "-second";
    app.callIntent("OpenAddress", pageAddress(second));
    if (test::waitUntil([&] { return pageLoaded(*server, second); }, kLoadTimeout))
        result.withOneTabMore = settledTree(app.pid());

    app.activateAction("quit");
    app.waitForExit(20s);
    return result;
}

Result runBare(const std::string& scenario, bool hide, bool matched) {
    Result result{scenario, matched ? "bare window (matched)" : "bare window (defaults)", std::nullopt, std::nullopt};
    const std::string who = "bare-" + std::to_string(results.size());
    std::vector<std::string> arguments = {pageAddress(who)};
    if (matched) arguments.push_back("--no-hardware-acceleration");
    auto [program, wrapped] = command((programFolder() / "BareWebWindow").string(), arguments, hide);
    test::QuarnProcess app(program);
    for (const auto& [key, value] : kDesktopEnvironment) app.environment[key] = value;
    if (matched) app.environment["GSK_RENDERER"] = "cairo";
    app.launch(wrapped);
    if (!test::waitUntil([&] { return pageLoaded(*server, who); }, kLoadTimeout)) return result;
    result.memory = settledTree(app.pid());
    return result;
}

void report(benchmark::State& state, const Result& result) {
    results.push_back(result);
    if (!result.memory) {
        state.SkipWithError("the page did not load, or memory never settled");
        return;
    }
    const auto& m = *result.memory;
    state.counters["ui_MB"] = static_cast<double>(m.uiKB) / 1024;
    state.counters["web_MB"] = static_cast<double>(m.webKB) / 1024;
    state.counters["network_MB"] = static_cast<double>(m.networkKB) / 1024;
    state.counters["tree_MB"] = static_cast<double>(m.treeKB) / 1024;
    state.counters["tree_PSS_MB"] = static_cast<double>(m.treePssKB) / 1024;
    if (result.withOneTabMore)
        state.counters["ui_one_tab_more_MB"] = static_cast<double>(result.withOneTabMore->uiKB - m.uiKB) / 1024;
}

void registerScenario(const std::string& scenario, bool hide) {
    benchmark::RegisterBenchmark((scenario + "/quarn").c_str(), [scenario, hide](benchmark::State& state) {
        for (auto _ : state) report(state, runBrowser(scenario, hide, false));
    })->Iterations(1);
    benchmark::RegisterBenchmark((scenario + "/quarn-later-start").c_str(), [scenario, hide](benchmark::State& state) {
        for (auto _ : state) report(state, runBrowser(scenario, hide, true));
    })->Iterations(1);
    benchmark::RegisterBenchmark((scenario + "/bare-defaults").c_str(), [scenario, hide](benchmark::State& state) {
        for (auto _ : state) report(state, runBare(scenario, hide, false));
    })->Iterations(1);
    benchmark::RegisterBenchmark((scenario + "/bare-matched").c_str(), [scenario, hide](benchmark::State& state) {
        for (auto _ : state) report(state, runBare(scenario, hide, true));
    })->Iterations(1);
}

double mb(long kb) { return static_cast<double>(kb) / 1024; }

// The groups of mappings whose resident memory differs by at least half a
// megabyte between two readings, largest difference first.
void printMappingDifferences(const std::string& title, const char* firstName,
                             const std::map<std::string, MappingGroup>& first, const char* secondName,
                             const std::map<std::string, MappingGroup>& second) {
    std::vector<std::pair<long, std::string>> differences;
    for (const auto& [name, group] : first) {
        const auto other = second.find(name);
        differences.push_back({group.rssKB - (other == second.end() ? 0 : other->second.rssKB), name});
    }
    for (const auto& [name, group] : second)
        if (!first.count(name)) differences.push_back({-group.rssKB, name});
    std::sort(differences.begin(), differences.end(),
              [](const auto& x, const auto& y) { return std::labs(x.first) > std::labs(y.first); });
    std::printf("\n%s (MB)\n", title.c_str());
    std::printf("%-40s %9s %9s %9s %12s %12s\n", "mapping", firstName, secondName, "extra",
                (std::string(firstName) + " dirty").c_str(), (std::string(secondName) + " dirty").c_str());
    const MappingGroup none;
    for (const auto& [extra, name] : differences) {
        if (std::labs(extra) < 512) break;
        const auto x = first.find(name);
        const auto y = second.find(name);
        const auto& a = x == first.end() ? none : x->second;
        const auto& b = y == second.end() ? none : y->second;
        std::printf("%-40s %9.1f %9.1f %+9.1f %12.1f %12.1f\n", name.substr(0, 40).c_str(), mb(a.rssKB), mb(b.rssKB),
                    mb(extra), mb(a.privateDirtyKB), mb(b.privateDirtyKB));
    }
}

bool isBrowser(const Result& result) { return result.program.starts_with("quarn"); }

void printSummary() {
    std::printf("\n%-26s %-24s %8s %8s %8s %8s %8s %9s %10s\n", "scenario", "program", "UI MB", "web MB", "net MB",
                "other MB", "tree MB", "tree PSS", "+1 tab UI");
    for (const auto& r : results) {
        if (!r.memory) {
            std::printf("%-26s %-24s (no reading)\n", r.scenario.c_str(), r.program.c_str());
            continue;
        }
        const auto& m = *r.memory;
        std::printf("%-26s %-24s %8.1f %8.1f %8.1f %8.1f %8.1f %9.1f", r.scenario.c_str(), r.program.c_str(), mb(m.uiKB),
                    mb(m.webKB), mb(m.networkKB), mb(m.otherKB), mb(m.treeKB), mb(m.treePssKB));
        if (r.withOneTabMore)
            std::printf(" %+10.1f", mb(r.withOneTabMore->uiKB - m.uiKB));
        std::printf("\n");
    }
    // Ratios against both bare windows of the same scenario.
    for (const auto& browser : results) {
        if (!isBrowser(browser) || !browser.memory) continue;
        for (const auto& bare : results) {
            if (bare.scenario != browser.scenario || isBrowser(bare) || !bare.memory) continue;
            const auto& q = *browser.memory;
            const auto& b = *bare.memory;
            std::printf("%s: %s / %s: UI %.2f×, web %.2f×, tree %.2f×\n", browser.scenario.c_str(),
                        browser.program.c_str(), bare.program.c_str(), static_cast<double>(q.uiKB) / static_cast<double>(b.uiKB),
                        static_cast<double>(q.webKB) / static_cast<double>(b.webKB),
                        static_cast<double>(q.treeKB) / static_cast<double>(b.treeKB));
        }
    }
    // Where the UI process's memory differs from the matched bare window's,
    // and where one tab more put its growth.
    for (const auto& browser : results) {
        if (!isBrowser(browser) || !browser.memory) continue;
        for (const auto& bare : results) {
            if (bare.scenario != browser.scenario || bare.program != "bare window (matched)" || !bare.memory) continue;
            printMappingDifferences(browser.scenario + ": UI process by mapping, " + browser.program +
                                        " against the matched bare window",
                                    "quarn", browser.memory->uiMappings, "bare", bare.memory->uiMappings);
        }
        if (browser.withOneTabMore)
            printMappingDifferences(browser.scenario + ": quarn's UI process by mapping, one tab more against one tab",
                                    "two", browser.withOneTabMore->uiMappings, "one", browser.memory->uiMappings);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "MemoryBench needs a display (run it under xvfb-run)\n");
        return 1;
    }
    test::LoopbackServer pages;
    servePage(pages);
    server = &pages;

    if (machineHasRenderNode()) {
        registerScenario("render node visible", false);
        registerScenario("render node hidden", true);
    } else {
        std::fprintf(stderr, "this machine has no GPU render node: only the run without one is measured\n");
        registerScenario("no render node", false);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    return results.empty() ? 1 : 0;
}
