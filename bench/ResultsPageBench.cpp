// The results page in a window under GTK's cairo renderer, its pages served
// over loopback HTTP by the fake backend and delivered on the main thread:
// - first page: from the page's arrival on the main thread to the end of the
//   first frame that shows it; a web page of 10 rows with an answer and 6
//   related searches (target p95 <= 50 ms), 50 image tiles with cached
//   thumbnails and 20 video cards (targets p95 <= 100 ms);
// - appending a web page: the longest the main loop keeps input waiting, from
//   asking for the page until a frame shows all its rows, target under 16 ms;
//   an append that rebuilds an existing row is reported as an error;
// - 500 image tiles: every frame while scrolling and resizing, under 16 ms;
//   a drag of the window's edge, each frame at a width not seen before,
//   reported with its layout and paint apart.
// Median and p95 are printed as counters, in milliseconds. Figures depend on
// the machine's load.
//
//   make bench && tests/support/run-on-own-display build/ResultsPageBench

#include "GuiBench.hpp"

#include "account/BackendClient.hpp"
#include "platform/gtk/GObjectPtr.hpp"
#include "platform/gtk/GlibScheduler.hpp"
#include "platform/gtk/TextureImage.hpp"
#include "search/SearchClient.hpp"
#include "search/SearchContext.hpp"
#include "search/SearchPageModel.hpp"
#include "search/views/SearchResultsView.hpp"
#include "support/account/FakeBackend.hpp"
#include "support/search/FakeSearchRoutes.hpp"
#include "app/RemoteImageSource.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glibmm/main.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using namespace quarn;
using Reply = test::FakeBackend::Reply;

namespace {

// Thumbnails already in the cache: every address gets the same small picture at once.
class CachedThumbnails : public RemoteImageSource {
public:
    CachedThumbnails() {
        GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 220, 160);
        gdk_pixbuf_fill(pixbuf, 0x3366ffff);
        image_ = std::make_shared<TextureImage>(GObjectPtr<GdkTexture>::adopt(gdk_texture_new_for_pixbuf(pixbuf)));
        g_object_unref(pixbuf);
    }
    std::shared_ptr<const Image> cachedImage(const std::string&) const override { return image_; }
    RemoteImageRequest image(const std::string&, ImageCompletion completion) override {
        completion(image_);
        return {};
    }

private:
    std::shared_ptr<const Image> image_;
};

// Pages by type: "web" 10 rows with an answer, "images" 50 tiles (500 for the
// query "many"), "videos" 20 cards. Web pages go on; the others end.
Json pageFor(const std::string& query, const std::string& type, int64_t page) {
    Json out = test::FakeSearchRoutes::page(query, type, page, 0);
    const int count = type == "web" ? 10 : type == "videos" ? 20 : query == "many" ? 500 : 50;
    Json results = Json::array();
    for (int i = 0; i < count; ++i) {
        const std::string id = type.substr(0, 1) + std::to_string(page) + "-" + std::to_string(i);
        if (type == "web")
            results.push_back({{"id", id},
                               {"title", query + " result " + std::to_string(i)},
                               {"url", "https://pages.example/" + id},
                               {"domain", "pages.example"},
                               {"snippet", "A snippet about " + query + " that runs over more than one line of the "
                                           "results column, as most of them do."}});
        else if (type == "images")
            results.push_back({{"id", id},
                               {"imageURL", "https://images.example/" + id + ".jpg"},
                               {"imageDomain", "images.example"},
                               {"width", 400 + (i % 4) * 80},
                               {"height", 300 + (i % 3) * 90},
                               {"provider", "fake"}});
        else
            results.push_back({{"id", id},
                               {"url", "https://videos.example/" + id},
                               {"title", query + " video " + std::to_string(i)},
                               {"platform", "youtube"},
                               {"thumbnail", "https://images.example/" + id + ".jpg"},
                               {"durationSeconds", 75 + i},
                               {"publishedDate", "2024-05-01"},
                               {"verifiedBy", "fake"}});
    }
    out["results"] = std::move(results);
    out["pageSize"] = count;
    out["hasMore"] = type == "web";
    return out;
}

// One page in one window, its search served by the fake backend.
struct Page {
    test::FakeBackend backend;
    GlibScheduler scheduler;
    std::shared_ptr<BackendClient> backendClient =
        std::make_shared<BackendClient>(scheduler, backend.configuration(), [] { return std::nullopt; },
                                        backend.clientOptions());
    SearchClient client{scheduler, backendClient};
    CachedThumbnails thumbnails;
    std::shared_ptr<SearchContext> context = [this] {
        auto c = std::make_shared<SearchContext>();
        c->client = &client;
        c->preferences = [] { return SearchPreferences{}; };
        return c;
    }();
    std::shared_ptr<SearchPageModel> model = SearchPageModel::create(context);
    Gtk::Window window;
    SearchResultsView* view = nullptr;
    // When the current answer reached the main thread (µs, monotonic), 0 before.
    gint64 arrived = 0;

    Page() {
        backend.route("POST", "/api/search", test::FakeBackend::Access::open, test::FakeBackend::Body::json,
                      [](test::FakeBackend::Call& call) {
                          return Reply::ok(pageFor(call.text("query"), call.text("type"),
                                                   call.json.at("page").get<int64_t>()));
                      });
        // Connected before the view's own handlers, so the time is taken before it redraws anything.
        auto mark = [this](const auto&) {
            if (!arrived) arrived = g_get_monotonic_time();
        };
        model->web.signalChanged().connect(mark);
        model->images.signalChanged().connect(mark);
        model->videos.signalChanged().connect(mark);
        model->phase.signalChanged().connect(mark);
        view = Gtk::make_managed<SearchResultsView>(model, SearchActions{}, nullptr, 0, 0, &thumbnails);
        window.set_default_size(1200, 900);
        window.set_child(*view);
        show();
    }

    void show() {
        if (view->get_mapped()) return;
        window.present();
        bench::spinUntil([&] { return view->get_mapped(); });
        bench::nextFrameMicroseconds(*view);
    }

    // The end of the first frame painted after the current answer arrived.
    double arrivalToFrameMs() {
        GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(view->gobj()));
        gint64 painted = 0;
        struct Watch {
            Page* page;
            gint64* painted;
        } watch{this, &painted};
        const gulong id = g_signal_connect_swapped(
            clock, "after-paint", G_CALLBACK(+[](Watch* w) {
                if (w->page->arrived && !*w->painted) *w->painted = g_get_monotonic_time();
            }),
            &watch);
        bench::spinUntil([&] { return painted != 0; });
        g_signal_handler_disconnect(clock, id);
        return double(painted - arrived) / 1000.0;
    }

    // Searches; the placeholders are up and the answer is on its way (it
    // cannot arrive before the main loop runs again).
    void submit(const std::string& query, SearchKind kind) {
        model->submitSearch(query, kind);
        arrived = 0;
    }
};

// One benchmark's page on screen while it runs, hidden after: the windows of
// the benchmarks before would otherwise stay up, and any frame they draw runs
// on the same main loop, inside this one's frames and stalls.
struct OnScreen {
    Page& page;
    explicit OnScreen(Page& p) : page(p) { page.show(); }
    ~OnScreen() { page.window.set_visible(false); }
    OnScreen(const OnScreen&) = delete;
};

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

void report(benchmark::State& state, const std::vector<double>& samples) {
    state.counters["median_ms"] = percentile(samples, 0.5);
    state.counters["p95_ms"] = percentile(samples, 0.95);
    state.counters["max_ms"] = percentile(samples, 1.0);
}

void firstPage(benchmark::State& state, SearchKind kind) {
    static Page page;
    const OnScreen shown(page);
    std::vector<double> samples;
    int serial = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new text each time: no answer comes from the client's cache.
        page.submit("query " + std::to_string(serial++), kind);
        if (kind == SearchKind::web)
            page.model->related = std::vector<std::string>{"deep sea", "sea creatures", "deep ocean", "ocean life",
                                                           "sea floor", "deep water"};
        state.ResumeTiming();
        bench::spinUntil([&] { return page.arrived != 0; });
        samples.push_back(page.arrivalToFrameMs());
        if (page.view->shownContent() != SearchResultsPresenter::Content::results)
            state.SkipWithError("the page did not show its results");
    }
    report(state, samples);
}

void BM_FirstWebPage(benchmark::State& state) { firstPage(state, SearchKind::web); }
void BM_FirstImagesPage(benchmark::State& state) { firstPage(state, SearchKind::images); }
void BM_FirstVideosPage(benchmark::State& state) { firstPage(state, SearchKind::videos); }
BENCHMARK(BM_FirstWebPage)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_FirstImagesPage)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_FirstVideosPage)->Unit(benchmark::kMillisecond)->Iterations(40);

// The longest the main loop keeps input waiting: a timer at the priority of
// input events ticks every millisecond while the loop is free, and a gap
// between two ticks is a stretch the loop was held (by work of input's
// priority or above, or by a frame once begun).
struct StallWatch {
    gint64 last = g_get_monotonic_time();
    gint64 longest = 0;
    int ticks = 0;
    guint source = g_timeout_add_full(G_PRIORITY_DEFAULT, 1, +[](gpointer data) -> gboolean {
        auto* watch = static_cast<StallWatch*>(data);
        const gint64 now = g_get_monotonic_time();
        watch->longest = std::max(watch->longest, now - watch->last);
        watch->last = now;
        ++watch->ticks;
        return G_SOURCE_CONTINUE;
    }, this, nullptr);
    StallWatch() = default;
    StallWatch(const StallWatch&) = delete;
    ~StallWatch() { g_source_remove(source); }
    // Closes the stretch under way with the next tick; the longest, in milliseconds.
    double longestMs() {
        const int seen = ticks;
        bench::spinUntil([&] { return ticks > seen; });
        return double(longest) / 1000.0;
    }
};

// Each further web page: from asking for it until its rows are all built and
// a frame has shown them, the longest stretch the main loop was held.
void BM_AppendWebPage(benchmark::State& state) {
    static Page page;
    const OnScreen shown(page);
    std::vector<double> samples;
    int serial = 0;
    for (auto _ : state) {
        state.PauseTiming();
        page.submit("append " + std::to_string(serial++), SearchKind::web);
        bench::spinUntil([&] { return page.arrived != 0 && page.view->shownContent() ==
                                                               SearchResultsPresenter::Content::results; });
        bench::nextFrameMicroseconds(*page.view);
        state.ResumeTiming();
        for (int p = 2; p <= 4; ++p) {
            Gtk::Widget* firstRow = page.view->resultWidget(page.model->web().front().id);
            const size_t before = page.model->web().size();
            StallWatch watch;
            page.model->loadMore();
            bench::spinUntil([&] {
                return page.model->web().size() > before && page.view->resultWidgetCount() == page.model->web().size();
            });
            bench::nextFrameMicroseconds(*page.view);
            samples.push_back(watch.longestMs());
            if (page.view->resultWidgetCount() != page.model->web().size())
                state.SkipWithError("the appended page was not shown");
            if (page.view->resultWidget(page.model->web().front().id) != firstRow)
                state.SkipWithError("an existing row was rebuilt");
        }
    }
    report(state, samples);
}
BENCHMARK(BM_AppendWebPage)->Unit(benchmark::kMillisecond)->Iterations(10);

// 500 tiles: a frame per scroll step down and back up, and per width change.
// The resize frames are also reported apart (resize_*), with the main
// thread's CPU time per frame (cpu_*), steadier than wall time on a busy machine.
void BM_ScrollAndResize500Tiles(benchmark::State& state) {
    static Page page;
    const OnScreen shown(page);
    page.submit("many", SearchKind::images);
    bench::spinUntil([&] { return page.view->resultWidgetCount() == 500; });
    bench::nextFrameMicroseconds(*page.view);
    std::vector<double> samples, resizes, cpu, resizeCpu, resizeLayout;
    auto adjustment = page.view->scroller().get_vadjustment();
    for (auto _ : state) {
        for (int step = 0; step <= 40; ++step) {
            const double end = adjustment->get_upper() - adjustment->get_page_size();
            adjustment->set_value(end * (step <= 20 ? step : 40 - step) / 20.0);
            const double start = bench::threadMicros();
            samples.push_back(bench::nextFrameMicroseconds(*page.view) / 1000.0);
            cpu.push_back((bench::threadMicros() - start) / 1000.0);
        }
        for (int width : {1000, 800, 1400, 1200}) {
            const double start = bench::threadMicros();
            page.window.set_default_size(width, 900);
            const auto times = bench::nextFrameTimes(*page.view);
            cpu.push_back((bench::threadMicros() - start) / 1000.0);
            resizeCpu.push_back(cpu.back());
            samples.push_back(times.painted / 1000.0);
            resizes.push_back(times.painted / 1000.0);
            resizeLayout.push_back(times.laidOut / 1000.0);
        }
    }
    report(state, samples);
    state.counters["cpu_median_ms"] = percentile(cpu, 0.5);
    state.counters["cpu_max_ms"] = percentile(cpu, 1.0);
    state.counters["resize_median_ms"] = percentile(resizes, 0.5);
    state.counters["resize_max_ms"] = percentile(resizes, 1.0);
    state.counters["resize_layout_median_ms"] = percentile(resizeLayout, 0.5);
    state.counters["resize_cpu_median_ms"] = percentile(resizeCpu, 0.5);
    state.counters["resize_cpu_max_ms"] = percentile(resizeCpu, 1.0);
}
BENCHMARK(BM_ScrollAndResize500Tiles)->Unit(benchmark::kMillisecond)->Iterations(3);

// One frame's wall and main-thread CPU times in milliseconds, whole and split
// at the end of layout.
struct SplitFrame {
    double wall = 0, wallLayout = 0, cpu = 0, cpuLayout = 0;
};

// Runs the main loop through the frame that lays `widget` out at `width`:
// its wall times from its own update, its CPU from `cpuStart` (thread CPU, µs),
// so a frame at the old width while the window server resizes counts as CPU.
SplitFrame frameAtWidth(Gtk::Widget& widget, int width, double cpuStart) {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(widget.gobj());
    struct Marks {
        Gtk::Widget* widget;
        int width;
        double cpuStart;
        gint64 update = 0, laidOut = 0, painted = 0;
        double cpuLaidOut = 0, cpuPainted = 0;
    } marks{&widget, width, cpuStart};
    const gulong onUpdate = g_signal_connect_swapped(
        clock, "update", G_CALLBACK(+[](Marks* m) { if (!m->laidOut) m->update = g_get_monotonic_time(); }), &marks);
    // Connected after the window's own layout handler, so it runs when layout is done.
    const gulong onLayout = g_signal_connect_swapped(clock, "layout", G_CALLBACK(+[](Marks* m) {
        if (m->laidOut || m->widget->get_width() != m->width) return;
        m->laidOut = g_get_monotonic_time();
        m->cpuLaidOut = bench::threadMicros();
    }), &marks);
    const gulong onPaint = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](Marks* m) {
        if (!m->laidOut || m->painted) return;
        m->painted = g_get_monotonic_time();
        m->cpuPainted = bench::threadMicros();
    }), &marks);
    bench::spinUntil([&] { return marks.painted != 0; });
    g_signal_handler_disconnect(clock, onUpdate);
    g_signal_handler_disconnect(clock, onLayout);
    g_signal_handler_disconnect(clock, onPaint);
    if (!marks.painted) return {};
    const gint64 update = marks.update ? marks.update : marks.laidOut;
    return {double(marks.painted - update) / 1000.0, double(marks.laidOut - update) / 1000.0,
            (marks.cpuPainted - cpuStart) / 1000.0, (marks.cpuLaidOut - cpuStart) / 1000.0};
}

void reportSpread(benchmark::State& state, const std::string& name, const std::vector<double>& values) {
    state.counters[name + "_median_ms"] = percentile(values, 0.5);
    state.counters[name + "_p95_ms"] = percentile(values, 0.95);
    state.counters[name + "_max_ms"] = percentile(values, 1.0);
}

// 500 tiles while the window's edge is dragged: a frame per step of 3 px, each
// at a width the widgets have not been measured at (every run starts a pixel
// lower). Per frame: wall time (frame_*), the main thread's CPU from the size
// change to the end of paint (cpu_*), and either split at the end of layout
// (layout_*, paint_* for wall; cpu_layout_*, cpu_paint_*).
void BM_DragResize500Tiles(benchmark::State& state) {
    static Page page;
    const OnScreen shown(page);
    page.submit("many", SearchKind::images);
    bench::spinUntil([&] { return page.view->resultWidgetCount() == 500; });
    page.view->scroller().get_vadjustment()->set_value(0);
    page.window.set_default_size(1400, 900);
    bench::spinUntil([&] { return page.view->get_width() == 1400; });
    bench::nextFrameMicroseconds(*page.view);
    std::vector<double> wall, layout, paint, cpu, cpuLayout, cpuPaint;
    int run = 0;
    for (auto _ : state) {
        for (int step = 1; step <= 200; ++step) {
            const int width = 1400 - 3 * step - run % 3;
            const double start = bench::threadMicros();
            page.window.set_default_size(width, 900);
            const SplitFrame frame = frameAtWidth(*page.view, width, start);
            if (frame.wall == 0) {
                state.SkipWithError("the window did not reach its new width");
                return;
            }
            wall.push_back(frame.wall);
            layout.push_back(frame.wallLayout);
            paint.push_back(frame.wall - frame.wallLayout);
            cpu.push_back(frame.cpu);
            cpuLayout.push_back(frame.cpuLayout);
            cpuPaint.push_back(frame.cpu - frame.cpuLayout);
        }
        ++run;
        page.window.set_default_size(1400, 900);
        bench::spinUntil([&] { return page.view->get_width() == 1400; });
        bench::nextFrameMicroseconds(*page.view);
    }
    reportSpread(state, "frame", wall);
    reportSpread(state, "layout", layout);
    reportSpread(state, "paint", paint);
    reportSpread(state, "cpu", cpu);
    reportSpread(state, "cpu_layout", cpuLayout);
    reportSpread(state, "cpu_paint", cpuPaint);
}
BENCHMARK(BM_DragResize500Tiles)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return quarn::bench::runGuiBenchmarks(argc, argv); }
