// The developer panel over a large page: 500 links and a DOM source beyond
// the 400,000-character display cut.
//
// - ShowSource: choosing the Source section: building it, then the layout
//   and paint of its first frame (main-thread work). Target: at most 50 ms.
// - ScrollSource: frames while the source view scrolls by a page at a time.
//   Target: no frame over 16 ms.
// - FilterKeystroke: one keystroke in the link filter over 500 links, the
//   filtering and the list's rebinding, then its frame. Target: a 95th
//   percentile of at most 4 ms for the handling.
//
//   make bench && xvfb-run -a build/DeveloperPanelBench

#include "GuiBench.hpp"
#include "app/ProfileContext.hpp"
#include "support/FakeWebsiteDataStores.hpp"
#include "support/ScratchFolder.hpp"
#include "support/windows/FakeWindowEnvironment.hpp"
#include "tabs/BrowserTab.hpp"
#include "views/panels/DeveloperPanel.hpp"
#include "windows/BrowserWindowState.hpp"

#include <gtkmm/adjustment.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <chrono>

using namespace quarn;
using Clock = std::chrono::steady_clock;
using quarn::bench::spinUntil;

namespace {

struct Fixture {
    test::ScratchFolder scratch{"quarn-developer-bench"};
    test::FakeWindowEnvironment env;
    test::FakeWebsiteDataStores dataStores{env.clock()};
    std::shared_ptr<ProfileContext> context = ProfileContext::open(Profile{}, scratch / "profile", dataStores);
    std::shared_ptr<BrowserWindowState> state = BrowserWindowState::create(env, context);
    std::shared_ptr<BrowserTab> tab;
    Gtk::Window* window = nullptr;
    DeveloperPanel* panel = nullptr;

    Fixture() {
        tab = state->openTab(*Url::parse("https://www.example.com/"), true, nullptr, nullptr);
        tab->ensureWebView();
        window = new Gtk::Window();
        window->set_default_size(372, 800);
        panel = Gtk::make_managed<DeveloperPanel>(tab, *state);
        window->set_child(*panel);
        window->present();

        PageMetadata metadata;
        metadata.title = "A large page";
        for (int i = 0; i < 500; ++i)
            metadata.links.push_back({"Link number " + std::to_string(i) + (i % 3 ? " news" : " about"),
                                      "https://www.example.com/section/" + std::to_string(i % 17) + "/item-" +
                                          std::to_string(i),
                                      i % 5 ? "" : "nofollow", i % 7 == 0});
        // Lines of markup as a page serialises them, 420,000 characters in all.
        std::string source;
        while (source.size() < 420'000)
            source += "<div class=\"row\"><a href=\"/section/item\">An item of the list</a> <span>text</span></div>\n";
        answer(metadata.toJson().dump());
        answer(source);
        spinUntil([&] { return !panel->model().loading(); });
        quarn::bench::nextFrameMicroseconds(*panel);
    }
    void answer(const std::string& result) {
        auto& page = *env.platform.lastPage();
        for (auto& request : page.scripts)
            if (request.done) {
                auto done = std::move(request.done);
                request.done = nullptr;
                done(result);
                return;
            }
    }
};

Fixture& fixture() {
    static Fixture* built = new Fixture;
    return *built;
}

void summarise(benchmark::State& state, std::vector<double>& micros, const char* prefix) {
    std::sort(micros.begin(), micros.end());
    state.counters[std::string(prefix) + "median_us"] = micros[micros.size() / 2];
    state.counters[std::string(prefix) + "p95_us"] = micros[std::min(micros.size() - 1, micros.size() * 95 / 100)];
    state.counters[std::string(prefix) + "max_us"] = micros.back();
}

void ShowSource(benchmark::State& state) {
    auto& f = fixture();
    std::vector<double> shows;
    for (auto _ : state) {
        f.panel->sectionButton(0).set_active(true);
        quarn::bench::nextFrameMicroseconds(*f.panel);
        // The building of the section, then its first frame's layout and paint.
        const auto start = Clock::now();
        f.panel->sectionButton(3).set_active(true);
        const double building = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        shows.push_back(building + quarn::bench::nextFrameMicroseconds(*f.panel));
    }
    summarise(state, shows, "");
}

void ScrollSource(benchmark::State& state) {
    auto& f = fixture();
    f.panel->sectionButton(3).set_active(true);
    quarn::bench::nextFrameMicroseconds(*f.panel);
    auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(f.panel->sourceView()->get_parent());
    auto adjustment = scroller->get_vadjustment();
    std::vector<double> frames;
    double position = 0;
    for (auto _ : state) {
        position += adjustment->get_page_size();
        if (position > adjustment->get_upper() - adjustment->get_page_size()) position = 0;
        adjustment->set_value(position);
        frames.push_back(quarn::bench::nextFrameMicroseconds(*f.panel));
    }
    summarise(state, frames, "frame_");
}

void FilterKeystroke(benchmark::State& state) {
    auto& f = fixture();
    f.panel->sectionButton(1).set_active(true);
    quarn::bench::nextFrameMicroseconds(*f.panel);
    const std::string typed = "news/item";
    std::vector<double> handling;
    std::vector<double> frames;
    size_t step = 0;
    for (auto _ : state) {
        // Types the text one character at a time, then clears it.
        const size_t length = step++ % (typed.size() + 1);
        const auto start = Clock::now();
        f.panel->model().linkFilter = typed.substr(0, length);
        handling.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        frames.push_back(quarn::bench::nextFrameMicroseconds(*f.panel));
    }
    summarise(state, handling, "");
    summarise(state, frames, "frame_");
}

BENCHMARK(ShowSource)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(ScrollSource)->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(FilterKeystroke)->Iterations(500)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return quarn::bench::runGuiBenchmarks(argc, argv); }
