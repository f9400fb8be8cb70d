// The history and bookmarks panels over a large profile: 100,000 visits of
// 20,000 addresses and 10,000 bookmarks in 500 folders, each panel on screen
// in a window. Each step is what a user does: opening the panel, typing a
// filter one key at a time, deleting a visit, reloading the bookmarks after an
// edit. What is timed is the main thread's work of the step (store reads,
// grouping, the splice into the list model) plus the layout of the frame that
// follows; the same with that frame's paint is reported beside it. Prints the
// median, 95th percentile and maximum per kind of step. Target (work and
// layout): a 95th percentile of at most 8 ms and no step over 16 ms.
//
// The window is what a browser window is when its user opens a panel: the
// design system's root installed, an address field and the sidebar's panel
// buttons drawn and the first frame shown. What is first done in the process for a panel (its first
// load, its widgets' classes, its symbols) stays in the first opening, which
// counts in the figures like every other.
//
//   make bench && xvfb-run -a build/LibraryPanelsBench

#include "GuiBench.hpp"
#include "app/ProfileContext.hpp"
#include "app/ProfileDatabase.hpp"
#include "design/components/VeruIconButton.hpp"
#include "design/components/VeruRoot.hpp"
#include "library/BookmarkStore.hpp"
#include "library/HistoryStore.hpp"
#include "platform/gtk/GlibScheduler.hpp"
#include "support/FakeWebsiteDataStores.hpp"
#include "support/ScratchFolder.hpp"
#include "support/windows/FakeWindowEnvironment.hpp"
#include "views/sidebar/BookmarksPanel.hpp"
#include "views/sidebar/HistoryPanel.hpp"
#include "windows/BrowserWindowState.hpp"
#include "windows/presenters/BookmarksPanelContent.hpp"
#include "windows/presenters/HistoryPanelContent.hpp"

#include <benchmark/benchmark.h>
#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <chrono>
#include <random>

using namespace quarn;
using Clock = std::chrono::steady_clock;

namespace {

using quarn::bench::nextFrameTimes;
using quarn::bench::spinUntil;

constexpr int kVisits = 100'000;
constexpr int kAddresses = 20'000;
constexpr int kBookmarks = 10'000;
constexpr int kFolders = 500;

const char* const kWords[] = {"docs",    "guide",   "news",     "recipe",  "travel", "music",   "video",
                              "compiler", "release", "security", "privacy", "update", "account", "library"};

// Writes the profile database before the context opens it, in one transaction.
void fillProfile(const std::filesystem::path& file) {
    auto db = openProfileDatabase(file);
    std::mt19937 random(7);
    auto word = [&] { return std::string(kWords[random() % std::size(kWords)]); };
    db->execute("BEGIN");
    std::vector<std::string> urls;
    std::vector<std::string> titles;
    for (int i = 0; i < kAddresses; ++i) {
        urls.push_back("https://site" + std::to_string(i % 2000) + ".example/" + word() + "/" + std::to_string(i));
        titles.push_back(word() + " " + word() + " " + std::to_string(i));
    }
    const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    for (int i = 0; i < kVisits; ++i) {
        const size_t u = i < kAddresses ? static_cast<size_t>(i) : random() % kAddresses;
        db->execute("INSERT INTO history(url, title, visited_at) VALUES(?,?,?)",
                    {urls[u], titles[u], now - (kVisits - i) * 60.0});
    }
    for (int f = 0; f < kFolders; ++f)
        db->execute("INSERT INTO bookmarks(id, parent_id, is_folder, title, url, position, created_at, tags) "
                    "VALUES(?,NULL,1,?,NULL,?,?, '')",
                    {"folder-" + std::to_string(f), "Folder " + word(), f, now - 1e6 + f});
    for (int b = 0; b < kBookmarks; ++b)
        db->execute("INSERT INTO bookmarks(id, parent_id, is_folder, title, url, position, created_at, tags) "
                    "VALUES(?,?,0,?,?,?,?,?)",
                    {"bookmark-" + std::to_string(b), "folder-" + std::to_string(b % kFolders), titles[b % kAddresses],
                     urls[b % kAddresses], b / kFolders, now - 1e5 + b, b % 7 == 0 ? word() : std::string()});
    db->execute("COMMIT");
}

struct Fixture {
    test::ScratchFolder scratch{"quarn-library-bench"};
    GlibScheduler scheduler;
    test::FakeWindowEnvironment env;
    test::FakeWebsiteDataStores dataStores{env.clock()};
    std::shared_ptr<ProfileContext> context;
    std::shared_ptr<BrowserWindowState> state;
    Gtk::Window* window = nullptr;
    // Under the panel buttons: the panel shown.
    Gtk::Box* sidebar = nullptr;
    Gtk::Widget* shown = nullptr;

    Fixture() {
        std::filesystem::create_directories(scratch / "profile");
        fillProfile(scratch / "profile" / "profile.sqlite");
        context = ProfileContext::open(Profile{}, scratch / "profile", dataStores);
        context->history->waitUntilMirrorLoaded();
        context->bookmarks->waitUntilMirrorLoaded();
        state = BrowserWindowState::create(env, context);
        env.windows.push_back(state);
        window = new Gtk::Window();
        window->set_default_size(280, 900);
        VeruRoot::install(*window);
        sidebar = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
        auto* address = Gtk::make_managed<Gtk::Entry>();
        address->set_text("https://site0.example/docs/0");
        sidebar->append(*address);
        auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 2);
        buttons->set_homogeneous(true);
        for (const char* symbol : {"square.on.square", "bookmark", "clock", "eyeglasses", "laptopcomputer.and.iphone",
                                   "note.text", "tray.full"})
            buttons->append(*Gtk::make_managed<VeruIconButton>(symbol, symbol, false, std::nullopt, 28, [] {}));
        sidebar->append(*buttons);
        window->set_child(*sidebar);
        window->present();
        spinUntil([&] { return buttons->get_mapped(); });
        nextFrameTimes(*buttons);
    }

    // A step's work with the next frame's layout, and with its paint too.
    struct Cost {
        double laidOut = 0;
        double painted = 0;
    };
    // Shows a new panel in the window; the time to make it and lay out and draw its first frame.
    template <class Panel, class... Args>
    Cost show(Panel*& panel, Args&&... args) {
        const auto start = Clock::now();
        panel = Gtk::make_managed<Panel>(std::forward<Args>(args)...);
        panel->set_vexpand(true);
        if (shown) sidebar->remove(*shown);
        sidebar->append(*panel);
        shown = panel;
        const double made = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        spinUntil([&] { return panel->get_mapped(); });
        const auto frame = nextFrameTimes(*panel);
        return {made + frame.laidOut, made + frame.painted};
    }
    // A step's own work and the layout and paint of the next frame.
    Cost step(Gtk::Widget& panel, const std::function<void()>& action) {
        const auto start = Clock::now();
        action();
        const double work = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        const auto frame = nextFrameTimes(panel);
        return {work + frame.laidOut, work + frame.painted};
    }
};

Fixture& fixture() {
    static Fixture* built = new Fixture;
    return *built;
}

void summarise(benchmark::State& state, const std::vector<Fixture::Cost>& costs) {
    auto put = [&](const std::string& prefix, std::vector<double> micros) {
        std::sort(micros.begin(), micros.end());
        state.counters[prefix + "median_us"] = micros[micros.size() / 2];
        state.counters[prefix + "p95_us"] = micros[std::min(micros.size() - 1, micros.size() * 95 / 100)];
        state.counters[prefix + "max_us"] = micros.back();
    };
    std::vector<double> laidOut, painted;
    for (const auto& c : costs) {
        laidOut.push_back(c.laidOut);
        painted.push_back(c.painted);
    }
    put("", laidOut);
    put("painted_", painted);
}

const std::string kTyped = "security update 1";

void HistoryOpenPanel(benchmark::State& state) {
    auto& f = fixture();
    std::vector<Fixture::Cost> micros;
    for (auto _ : state) {
        HistoryPanel* panel = nullptr;
        micros.push_back(f.show(panel, *f.state, f.scheduler));
    }
    summarise(state, micros);
}
BENCHMARK(HistoryOpenPanel)->Iterations(20)->Unit(benchmark::kMillisecond);

void HistoryTypeFilter(benchmark::State& state) {
    auto& f = fixture();
    HistoryPanel* panel = nullptr;
    f.show(panel, *f.state, f.scheduler);
    std::vector<Fixture::Cost> micros;
    for (auto _ : state) {
        for (size_t n = 1; n <= kTyped.size(); ++n)
            micros.push_back(f.step(*panel, [&] { panel->query() = kTyped.substr(0, n); }));
        panel->query() = "";
    }
    summarise(state, micros);
}
BENCHMARK(HistoryTypeFilter)->Iterations(5)->Unit(benchmark::kMillisecond);

void HistoryDeleteVisit(benchmark::State& state) {
    auto& f = fixture();
    HistoryPanel* panel = nullptr;
    f.show(panel, *f.state, f.scheduler);
    std::vector<Fixture::Cost> micros;
    for (auto _ : state) {
        const auto visit = *panel->content().rows.at(1).visit;
        micros.push_back(f.step(*panel, [&] { HistoryPanelContent::deleteVisit(*f.state, visit); }));
    }
    summarise(state, micros);
}
BENCHMARK(HistoryDeleteVisit)->Iterations(50)->Unit(benchmark::kMillisecond);

void BookmarksOpenPanel(benchmark::State& state) {
    auto& f = fixture();
    std::vector<Fixture::Cost> micros;
    for (auto _ : state) {
        BookmarksPanel* panel = nullptr;
        micros.push_back(f.show(panel, *f.state));
    }
    summarise(state, micros);
}
BENCHMARK(BookmarksOpenPanel)->Iterations(20)->Unit(benchmark::kMillisecond);

void BookmarksTypeSearch(benchmark::State& state) {
    auto& f = fixture();
    BookmarksPanel* panel = nullptr;
    f.show(panel, *f.state);
    std::vector<Fixture::Cost> micros;
    for (auto _ : state) {
        for (size_t n = 1; n <= kTyped.size(); ++n)
            micros.push_back(f.step(*panel, [&] { panel->query() = kTyped.substr(0, n); }));
        panel->query() = "";
    }
    summarise(state, micros);
}
BENCHMARK(BookmarksTypeSearch)->Iterations(5)->Unit(benchmark::kMillisecond);

void BookmarksReloadAfterEdit(benchmark::State& state) {
    auto& f = fixture();
    BookmarksPanel* panel = nullptr;
    f.show(panel, *f.state);
    std::vector<Fixture::Cost> micros;
    int round = 0;
    for (auto _ : state) {
        auto edited = f.context->bookmarks->fetch("SELECT * FROM bookmarks WHERE id = 'bookmark-3'").at(0);
        edited.title = "Edited " + std::to_string(++round);
        micros.push_back(f.step(*panel, [&] {
            f.context->bookmarks->update(edited);
            f.state->bookmarksRevision = f.state->bookmarksRevision() + 1;
        }));
    }
    summarise(state, micros);
}
BENCHMARK(BookmarksReloadAfterEdit)->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return quarn::bench::runGuiBenchmarks(argc, argv); }
