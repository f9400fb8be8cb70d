// The assistant's answers and consent sheet.
//
// - MarkdownLines: a 64 kB answer of about 1,500 lines holding every
//   construct, read into lines and styled runs. Target: at most 5 ms.
// - ShowAnswer: the same answer shown in an answer text view. The counter
//   `longest_turn_ms` is the longest single main-loop turn while the view
//   fills and lays out its first frame. Target: no turn over 16 ms.
// - ConsentSheet: from Summarize on a 1 MB page (the provider choice and the
//   page script answering at once) to the consent sheet's first frame: the
//   preparation off the main thread, then the sheet. Target: p95 at most 150 ms.
//
//   make bench && xvfb-run -a build/AssistantPanelBench
#include "GuiBench.hpp"
#include "assistant/AIConversationStore.hpp"
#include "assistant/IntelligencePanelModel.hpp"
#include "assistant/MarkdownLines.hpp"
#include "assistant/views/ConsentSheet.hpp"
#include "assistant/views/MarkdownText.hpp"
#include "platform/gtk/GlibScheduler.hpp"

#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <chrono>

using namespace quarn;
using Clock = std::chrono::steady_clock;
using quarn::bench::spinUntil;

namespace {

// About 64 kB in about 1,500 lines: headings, bullets, tables, paragraphs
// with every inline construct, entities, HTML and blank lines.
std::string largeAnswer() {
    const char* lines[] = {
        "## Section heading with **bold**",
        "- A bullet with *emphasis* and `code` and ~~struck~~ words in it",
        "  * An indented bullet with a [link to somewhere](https://example.com/path) inside",
        "| Column | Value with **literal** asterisks | More |",
        "|---|---|---|",
        "A paragraph with **strong**, *em*, `inline code`, <https://auto.example/x> and ![alt text](https://i.test/a.png).",
        "Entities &amp; &lt;tags&gt; &#169; and raw <b>html</b> stay as typed; 1. not a list; > not a quote.",
        "",
        "# Short",
        "- one",
        "* two **b**",
        "|a|b|",
        "Plain *i*.",
        "",
        "---",
        "1. item",
        "> quote",
        "Line.",
    };
    std::string text;
    for (size_t i = 0; text.size() < 64 * 1024; ++i) {
        text += lines[i % std::size(lines)];
        text += '\n';
    }
    return text;
}

void MarkdownLinesOfALargeAnswer(benchmark::State& state) {
    const std::string answer = largeAnswer();
    size_t lines = 0;
    for (auto _ : state) {
        auto result = markdownLines(answer);
        lines = result.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["lines"] = double(lines);
    state.counters["bytes"] = double(answer.size());
}

void ShowAnswer(benchmark::State& state) {
    static auto* window = new Gtk::Window();
    static auto* scroller = new Gtk::ScrolledWindow();
    window->set_default_size(372, 800);
    scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    window->set_child(*scroller);
    window->present();
    spinUntil([&] { return window->get_mapped(); });
    const std::string answer = largeAnswer();
    // Once before timing: the first text view of the process loads its fonts.
    auto* warmUp = Gtk::make_managed<MarkdownText>(answer);
    scroller->set_child(*warmUp);
    spinUntil([&] { return warmUp->isFilled(); });
    quarn::bench::nextFrameMicroseconds(*warmUp);
    double longest = 0;
    for (auto _ : state) {
        // A send clears the earlier answer a turn before the new one arrives.
        state.PauseTiming();
        scroller->unset_child();
        g_main_context_iteration(nullptr, FALSE);
        state.ResumeTiming();
        auto start = Clock::now();
        auto* view = Gtk::make_managed<MarkdownText>(answer);
        scroller->set_child(*view);
        double turn = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        longest = std::max(longest, turn);
        // Every further turn of the main loop until the text is in and drawn.
        while (!view->isFilled()) {
            start = Clock::now();
            g_main_context_iteration(nullptr, TRUE);
            longest = std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        longest = std::max(longest, quarn::bench::nextFrameMicroseconds(*view) / 1000.0);
    }
    state.counters["longest_turn_ms"] = longest;
}

void ConsentSheetFromSummarize(benchmark::State& state) {
    static GlibScheduler scheduler;
    static AIConversationStore history(std::nullopt, scheduler);
    std::string page;
    while (page.size() < 1024 * 1024) page += "Lorem ipsum dolor sit amet, consectetur adipiscing elit. ";
    AIProviderConfig provider;
    provider.name = "Local";
    provider.baseURL = "http://127.0.0.1:11434/v1";
    provider.model = "m";
    AppSettings settings;
    settings.aiProviders = {provider};

    IntelligencePanelModel::Services services;
    services.mainThread = &scheduler;
    services.history = &history;
    services.settings = [settings] { return settings; };
    services.chooseProvider = [provider](auto done) { done(provider); };
    services.sendChatRequest = [](const AIPreparedRequest&, const AIProviderConfig&, auto) { return HttpCall(); };
    services.evaluatePageScript = [&page](const std::string&, auto done) { done(page); };
    services.displayTitle = [] { return std::string("A large page"); };
    services.url = [] { return Url::parse("https://large.example/page"); };
    services.isPrivate = [] { return false; };
    IntelligencePanelModel model(services);

    // Once before timing: the first sheet of the process loads its styles and symbols.
    model.startAction(AIAction::summarize());
    spinUntil([&] { return model.pending().has_value(); });
    auto* first = new ConsentSheet(*model.pending(), [] {}, [] {});
    first->present();
    quarn::bench::nextFrameMicroseconds(*first);
    model.cancelPending();
    first->hide();
    delete first;

    std::vector<double> times;
    for (auto _ : state) {
        const auto start = Clock::now();
        model.startAction(AIAction::summarize());
        spinUntil([&] { return model.pending().has_value(); });
        auto* sheet = new ConsentSheet(*model.pending(), [] {}, [] {});
        sheet->present();
        quarn::bench::nextFrameMicroseconds(*sheet);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        state.PauseTiming();
        model.cancelPending();
        sheet->hide();
        delete sheet;
        state.ResumeTiming();
    }
    std::sort(times.begin(), times.end());
    state.counters["p95_ms"] = times[std::min(times.size() - 1, size_t(double(times.size()) * 0.95))];
}

}  // namespace

BENCHMARK(MarkdownLinesOfALargeAnswer)->Unit(benchmark::kMillisecond);
BENCHMARK(ShowAnswer)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(ConsentSheetFromSummarize)->Iterations(20)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return quarn::bench::runGuiBenchmarks(argc, argv); }
