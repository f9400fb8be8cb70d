// The Flow screen in a real window under Xvfb: pointer, wheel and keys through
// the X server, the real clipboard, and trails made by the trail's own
// recording operations.
#include "design/Veru.hpp"
#include "design/components/VeruAppearance.hpp"
#include "design/components/VeruEmptyState.hpp"
#include "design/components/VeruEnvironment.hpp"
#include "design/components/VeruStyleProvider.hpp"
#include "design/components/VeruSurface.hpp"
#include "flow/views/FlowMapView.hpp"
#include "flow/views/FlowNodeCard.hpp"
#include "flow/views/FlowTreeView.hpp"
#include "flow/views/JourneyRow.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/KeyPresses.hpp"
#include "support/gui/PointerClicks.hpp"
#include "support/gui/Screenshots.hpp"
#include "support/gui/WidgetLookup.hpp"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

using namespace quarn;
using namespace quarn::test;

namespace {

// Taking the base class by reference selects the GtkWidget* form of gobj() for buttons, trees and
// windows alike, which is what the pointer helpers and GTK calls below take.
GtkWidget* widget(Gtk::Widget& w) {
    return w.Gtk::Widget::gobj();
}

// One fixed instant plus an offset, so the recorded visits have a known order that does not depend
// on when the test runs.
Date at(int minutes) {
    return Date(std::chrono::seconds(1'800'000'000)) + std::chrono::minutes(minutes);
}

// Two journeys recorded by one tab: S (S, S1), then R with a fork at R and at A
// (R → A → A1, A → A2, R → B). The tab stands on A1.
struct Recorded {
    FlowTrail trail;
    Uuid tab = Uuid::random();
    // Keyed by the short name given to visit(). A repeated name overwrites its entry, so "a1"
    // holds what the second visit returned.
    std::map<std::string, FlowNode> nodes;

    Recorded() {
        // The first visit and each typed one begin a journey, while a link hangs the page under
        // the one where the tab's cursor stands. Recording also moves the cursor to the page, so a
        // fork needs moveCursor back to the parent first.
        auto visit = [&](const std::string& name, FlowTransition how, int minute) {
            nodes[name] = trail.recordVisit("https://" + name + ".example/page", name, tab, how, at(minute));
        };
        visit("s", FlowTransition::typed(), 0);
        visit("s1", FlowTransition::link(), 1);
        visit("r", FlowTransition::typed(), 10);
        visit("a", FlowTransition::link(), 11);
        visit("a2", FlowTransition::link(), 12);
        // Without this step "b" would hang under "a2", where the last visit left the cursor, and
        // "r" would not be a fork.
        trail.moveCursor(tab, nodes["r"].id);
        visit("b", FlowTransition::link(), 13);
        trail.moveCursor(tab, nodes["a"].id);
        visit("a1", FlowTransition::link(), 14);
        // The cursor must return to "a" so that the same address comes from the same parent. That
        // adds to the existing step's count instead of making a new one, so the whole trail has 7
        // steps: s, s1, r, a, a2, b and a1.
        trail.moveCursor(tab, nodes["a"].id);
        visit("a1", FlowTransition::link(), 15);  // a second visit: ×2
    }
    // Throws if the tab has no cursor, which cannot happen here because the constructor always
    // records visits.
    Uuid current() const { return trail.cursor.at(tab); }
};

// A chain of `count` pages, each followed by a link from the one before.
FlowTrail chain(int count, Uuid tab, std::vector<Uuid>* ids = nullptr) {
    // Only page 0 is typed, so the whole chain is one journey. When `ids` is given it receives the
    // pages in order, so ids[150] is "Page 150". Page i is recorded at minute i.
    FlowTrail trail;
    for (int i = 0; i < count; ++i) {
        const auto node = trail.recordVisit("https://p" + std::to_string(i) + ".example/", "Page " + std::to_string(i),
                                            tab, i == 0 ? FlowTransition::typed() : FlowTransition::link(), at(i));
        if (ids) ids->push_back(node.id);
    }
    return trail;
}

// Each test gets a new fixture and so starts with empty callback records. The tests drive the view
// through real input and then wait on the main loop for the effect, since nothing is delivered
// until the loop runs.
class FlowMapGui : public ::testing::Test {
protected:
    FlowMapGui() { VeruStyleProvider::install(); }
    ~FlowMapGui() override {
        // The window goes first, taking the view with it. Work still queued then runs in the
        // destructor body, while the members that the callbacks write to through `this` still
        // exist.
        window_.reset();
        runPendingWork();
    }

    // The view in its own shown window, with recorded callbacks.
    FlowMapView& show(FlowTrail trail, std::optional<Uuid> current, bool isPrivate = false, bool isRecording = true,
                      std::optional<MotionPolicy> policy = std::nullopt) {
        // Calling show() again replaces the earlier window and destroys the view in it, so
        // references from the first call must not be used afterwards.
        window_ = std::make_unique<Gtk::Window>();
        window_->set_default_size(1100, 560);
        FlowMapView::Callbacks callbacks{
            [this](const FlowNode& node, bool newTab) { opened.emplace_back(node.id, newTab); },
            [this](const Uuid& root) { forgotten.push_back(root); },
            [this] { ++dismissed; },
        };
        // The managed view belongs to the window once it is set as its child. The returned
        // reference is therefore good only as long as window_ holds that window.
        view_ = Gtk::make_managed<FlowMapView>(std::move(trail), current, isPrivate, isRecording, callbacks);
        // The policy is set before the view is shown, so that the very first frame of the entrance
        // already follows it.
        if (policy) VeruEnvironment::overridePolicy(*view_, policy);
        window_->set_child(*view_);
        window_->present();
        // An EXPECT and not an ASSERT, because the ASSERT macros return without a value and cannot
        // be used in a function that returns one.
        EXPECT_TRUE(waitForFrame(*window_));
        return *view_;
    }
    bool treeAppeared() {
        // The tree is looked up anew on every turn of the loop, as it may not exist yet or may be
        // replaced while waiting.
        return runMainLoopUntil([&] { return view_->tree() && view_->tree()->hasAppeared(); });
    }
    // Waits for the menu item titled `title` of a shown popover menu and clicks it.
    bool clickMenuItem(Gtk::PopoverMenu& menu, const std::string& title) {
        GtkWidget* item = nullptr;
        runMainLoopUntil([&] {
            // Cleared on each try, so that a widget found on an earlier turn is never clicked
            // after the menu has changed.
            item = nullptr;
            // An unmapped menu cannot take a click, so its items do not count until it is on
            // screen.
            if (!menu.get_mapped()) return false;
            for (auto* widget : descendants<Gtk::Widget>(menu)) {
                GObject* object = G_OBJECT(widget->gobj());
                // The widgets GTK builds for menu items have no public class to look for, so they
                // are recognised by their "text" property. Asking first matters, because reading a
                // property that a class lacks logs a warning.
                if (!g_object_class_find_property(G_OBJECT_GET_CLASS(object), "text")) continue;
                gchar* text = nullptr;
                // g_object_get hands over a copy of the string, which may be null. Hence the null
                // test before comparing and the g_free on every pass.
                g_object_get(object, "text", &text, nullptr);
                const bool match = text && title == text;
                g_free(text);
                if (match) item = widget->gobj();
            }
            return item != nullptr;
        });
        // False both when the item did not turn up in time and when the click failed, so callers
        // assert on one result.
        return item && clickWidget(item);
    }
    std::string clipboardText() {
        // Stays empty until the read has finished, which tells a clipboard holding an empty text
        // from one that has not answered yet.
        std::optional<std::string> text;
        window_->get_clipboard()->read_text_async([&](const Glib::RefPtr<Gio::AsyncResult>& result) {
            text = window_->get_clipboard()->read_text_finish(result);
        });
        // Runs the main loop inside the call, since the clipboard answers asynchronously. If no
        // answer comes, the test is marked failed and the result is an empty string.
        EXPECT_TRUE(runMainLoopUntil([&] { return text.has_value(); }));
        return text.value_or("");
    }

    // The page asked for and whether it was to open in a new tab, in the order of the requests.
    std::vector<std::pair<Uuid, bool>> opened;
    // Root pages of the journeys the user asked to forget. The view only reports them; taking them
    // out of the trail is left to the test.
    std::vector<Uuid> forgotten;
    int dismissed = 0;
    std::unique_ptr<Gtk::Window> window_;
    // Borrowed: the widget is owned by window_ and goes with it.
    FlowMapView* view_ = nullptr;
};

TEST_F(FlowMapGui, EmptyTrailShowsTheMessageOfItsCase) {
    auto& view = show({}, std::nullopt, true, true);
    ASSERT_NE(view.emptyState(), nullptr);
    EXPECT_EQ(view.tree(), nullptr);
    EXPECT_EQ(view.countsLabel().get_text(), "0 steps · 0 journeys");
    // All label texts of the empty state are gathered, so the checks do not depend on the order or
    // nesting of its labels.
    std::vector<std::string> texts;
    for (auto* label : descendants<Gtk::Label>(*view.emptyState())) texts.push_back(label->get_text());
    EXPECT_NE(std::ranges::find(texts, "In private browsing the path is kept in memory only and disappears with the "
                                       "window."),
              texts.end());
    EXPECT_NE(std::ranges::find(texts, "No path yet"), texts.end());
    EXPECT_NE(findWidgetByName(GTK_WIDGET(view.gobj()), "flow-map"), nullptr);
    // Escape leaves from anywhere in the window.
    ASSERT_TRUE(pressKeys(window_->gobj(), "Escape"));
    EXPECT_TRUE(runMainLoopUntil([&] { return dismissed == 1; }));
    // The callback only counts and does not close the window, so the button can be tried after
    // Escape and must bring the count to 2.
    ASSERT_TRUE(clickWidget(findWidgetByName(GTK_WIDGET(view.gobj()), "flow-done")));
    EXPECT_TRUE(runMainLoopUntil([&] { return dismissed == 2; }));
}

// Covers the first display when the tab stands on a1, which is not a root: the view has to climb
// to r to choose the journey and its row.
TEST_F(FlowMapGui, TreeOfTheCurrentJourneyWithCardsPathAndCentring) {
    Recorded r;
    auto& view = show(r.trail, r.current());
    ASSERT_TRUE(treeAppeared());
    EXPECT_EQ(view.model().shownRoot(), r.nodes["r"].id) << "the journey the tab stands in";
    ASSERT_EQ(view.journeyButtons().size(), 2u);
    EXPECT_TRUE(view.journeyRow(r.nodes["r"].id)->isSelected());
    EXPECT_FALSE(view.journeyRow(r.nodes["s"].id)->isSelected());

    auto* tree = view.tree();
    auto* current = tree->card(r.current());
    ASSERT_NE(current, nullptr);
    EXPECT_TRUE(current->isCurrent());
    ASSERT_NE(current->countLabel(), nullptr);
    EXPECT_EQ(current->countLabel()->get_text(), "×2");
    EXPECT_TRUE(tree->card(r.nodes["a"].id)->isFork());
    EXPECT_FALSE(tree->card(r.nodes["b"].id)->isFork());
    EXPECT_EQ(tree->card(r.nodes["b"].id)->subtitleLabel().get_text(), "b.example");
    EXPECT_EQ(tree->cardButton(r.nodes["b"].id)->get_name(), "flow-node");
    // Every line of this small tree is in view and stroked.
    EXPECT_TRUE(runMainLoopUntil([&] { return tree->lastStrokedLines() == 4; }));
    // The cards slide in and settle.
    EXPECT_TRUE(runMainLoopUntil([&] { return tree->entranceProgress(r.nodes["a2"].id) == 1; }));
}

TEST_F(FlowMapGui, FirstShowCentresTheCurrentCardOfAWideJourney) {
    const Uuid tab = Uuid::random();
    std::vector<Uuid> ids;
    FlowTrail trail = chain(300, tab, &ids);
    // Halfway along the chain, so the card can be centred without the scrolling being stopped by
    // either end of the map.
    const Uuid last = ids[150];
    auto& view = show(trail, last);
    ASSERT_TRUE(treeAppeared());
    const Rect area = view.tree()->visibleArea();
    const Point centre = FlowMapModel::cardCentre(*view.model().placement(last));
    EXPECT_NEAR(area.x + area.width / 2, centre.x, 1);
    EXPECT_NE(view.tree()->card(last), nullptr);
    // With a window 1100 wide and 300 pages in one row, a card for each page would fail this at
    // once.
    EXPECT_LT(view.tree()->cardCount(), 40u) << "cards exist only near the visible area";
}

TEST_F(FlowMapGui, WidestJourneyScrollsToItsEndAndDraws) {
    const Uuid tab = Uuid::random();
    // 401 pages are recorded but 400 are placed, as checked below, so the chain goes one page past
    // what the map takes.
    auto& view = show(chain(401, tab), std::nullopt);
    ASSERT_TRUE(treeAppeared());
    auto* tree = view.tree();
    auto h = tree->get_hadjustment();
    // The full scrollable width: 92,856 over 400 placed pages is about 232 for each column, so
    // roughly five columns fit the window.
    EXPECT_EQ(h->get_upper(), 92'856);
    EXPECT_EQ(h->get_value(), 0) << "no current card: nothing scrolls";
    // Near the end, then the wheel takes it the rest of the way.
    h->set_value(h->get_upper() - h->get_page_size() - 40);
    ASSERT_TRUE(waitForFrame(*tree));
    // Three clicks of X button 7, which is how the X server reports a wheel turned to the right.
    ASSERT_TRUE(clickWidget(widget(*tree), 3, 7));
    // The largest value an adjustment can take is its upper bound less one page, so this is the
    // end exactly and the wheel may not pass it.
    ASSERT_TRUE(runMainLoopUntil([&] { return h->get_value() == h->get_upper() - h->get_page_size(); }));
    const auto& placed = view.model().map().placed;
    ASSERT_EQ(placed.size(), 400u);
    // Cards are made as the view moves, so the last one may arrive a little later, while the first
    // must have gone by then.
    EXPECT_TRUE(runMainLoopUntil([&] { return tree->card(placed.back().id()) != nullptr; }));
    EXPECT_EQ(tree->card(placed.front().id()), nullptr);
    EXPECT_TRUE(waitForFrame(*tree));
    EXPECT_GT(tree->lastStrokedLines(), 0u);
    // The chain has 399 lines, so a count below ten shows that lines outside the view are skipped.
    EXPECT_LT(tree->lastStrokedLines(), 10u);
}

// One root with `count` children and a page after the last, where the tab
// stands: lines fanning out over many rows, the path a curve then a straight
// line in its gradient.
FlowTrail fan(int count, Uuid tab) {
    FlowTrail trail;
    const auto root = trail.recordVisit("https://root.example/", "Root", tab, FlowTransition::typed(), at(0));
    for (int i = 0; i < count; ++i) {
        // Back to the root before each child, or the children would form a chain instead of a fan.
        trail.moveCursor(tab, root.id);
        trail.recordVisit("https://c" + std::to_string(i) + ".example/", "Child " + std::to_string(i), tab,
                          FlowTransition::link(), at(i + 1));
    }
    // The cursor is left on the last child, so this page continues that row. With 24 children the
    // path is Root, Child 23, End: one curve down to the last row and one straight line along it.
    trail.recordVisit("https://end.example/", "End", tab, FlowTransition::link(), at(count + 1));
    return trail;
}

// The lines as one stroke each over the whole view, the way a single drawing
// would paint them: straight and curved, grey and in the path's gradient, and
// cut where the view ends.
TEST_F(FlowMapGui, LinesLookAsStrokedOverTheWholeView) {
    // Each case is shown in a window of its own. The reference picture is drawn with plain cairo
    // from the model's curves and compared pixel by pixel with what the tree painted.
    struct Case {
        const char* name;
        FlowTrail trail;
        std::optional<Uuid> current;
    };
    Recorded r;
    const Uuid tab = Uuid::random();
    FlowTrail wide = fan(24, tab);
    std::vector<Case> cases;
    cases.push_back({"forks", r.trail, r.current()});
    cases.push_back({"fan scrolled to its last child", wide, wide.cursor.at(tab)});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& view = show(c.trail, c.current);
        ASSERT_TRUE(treeAppeared());
        auto* tree = view.tree();
        const auto& placed = view.model().map().placed;
        // The reference uses the final positions from the model, so every entrance has to be
        // finished before the picture is taken.
        ASSERT_TRUE(runMainLoopUntil([&] {
            return std::ranges::all_of(placed, [&](const auto& e) { return tree->entranceProgress(e.id()) == 1; });
        }));
        // Only the lines are compared: the cards and their shadows go.
        for (const auto& entry : placed)
            if (auto* button = tree->cardButton(entry.id())) button->set_child_visible(false);
        // The hidden buttons show in the picture only after another frame has been drawn.
        ASSERT_TRUE(waitForFrame(*tree));
        const Rect area = tree->visibleArea();
        // Makes sure that this case really tests drawing with an offset. At y = 0 a mistake in
        // applying the scroll position would go unnoticed.
        if (std::string(c.name) != "forks") ASSERT_GT(area.y, 0) << "the view is scrolled";
        const WidgetPixels picture = widgetPixels(*tree);
        ASSERT_EQ(picture.width, static_cast<int>(area.width));
        ASSERT_EQ(picture.height, static_cast<int>(area.height));

        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, picture.width, picture.height);
        cairo_t* cr = cairo_create(surface);
        // Curves are given in map coordinates. Shifting by the visible area's origin puts a point
        // at area.y on row 0 of the picture, and whatever lies outside the surface is cut off by
        // cairo.
        cairo_translate(cr, -area.x, -area.y);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        // The colour is resolved for the tree's own light or dark scheme, so the comparison holds
        // under either.
        const Rgba grey = Veru::primary.resolve(VeruAppearance::schemeOf(*tree)).opacity(0.18);
        size_t curves = 0, onPath = 0, straightOnPath = 0;
        for (const auto& e : view.model().edgeCurves()) {
            cairo_move_to(cr, e.start.x, e.start.y);
            cairo_curve_to(cr, e.control1.x, e.control1.y, e.control2.x, e.control2.y, e.end.x, e.end.y);
            if (e.onPath) {
                // The gradient runs from the line's start to its end in map coordinates, so a line
                // partly out of view keeps the colours of its whole length.
                cairo_pattern_t* gradient = cairo_pattern_create_linear(e.start.x, e.start.y, e.end.x, e.end.y);
                cairo_pattern_add_color_stop_rgb(gradient, 0, Veru::violet.red, Veru::violet.green, Veru::violet.blue);
                cairo_pattern_add_color_stop_rgb(gradient, 1, Veru::cyan.red, Veru::cyan.green, Veru::cyan.blue);
                cairo_set_source(cr, gradient);
                // The context holds its own reference to the source, so ours can be dropped before
                // the stroke.
                cairo_pattern_destroy(gradient);
                cairo_set_line_width(cr, 2.2);
                // Equal start and end heights mean a straight line. The two counters prove that
                // the fan really contains both kinds in the gradient.
                onPath += e.start.y != e.end.y;
                straightOnPath += e.start.y == e.end.y;
            } else {
                cairo_set_source_rgba(cr, grey.red, grey.green, grey.blue, grey.alpha);
                cairo_set_line_width(cr, 1.3);
            }
            curves += e.start.y != e.end.y;
            // Stroking clears the path, so every line is painted separately and overlapping
            // half-transparent greys add up as they do for single strokes.
            cairo_stroke(cr);
        }
        cairo_destroy(cr);
        // Cairo may hold back drawing; the pixels may be read directly only after a flush.
        cairo_surface_flush(surface);
        EXPECT_GT(curves, 0u);
        if (std::string(c.name) != "forks") {
            EXPECT_EQ(onPath, 1u);
            EXPECT_EQ(straightOnPath, 1u);
        }

        const auto* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        int differing = 0, inked = 0;
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x) {
                uint32_t expected;
                // Rows are `stride` bytes apart, which can be more than width × 4. Copying the
                // four bytes reads a pixel without casting the byte pointer to another type.
                std::memcpy(&expected, data + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4, 4);
                const uint32_t actual = picture.at(x, y);
                // The surface starts fully transparent, so a nonzero value marks a pixel touched
                // by a line.
                inked += expected != 0;
                for (int shift = 0; shift < 32; shift += 8) {
                    const int a = static_cast<int>((actual >> shift) & 0xff), b = static_cast<int>((expected >> shift) & 0xff);
                    // Each of the four 8-bit channels may be off by 2 for rounding: 120 against
                    // 122 passes, 120 against 123 does not. The break keeps a pixel from being
                    // counted more than once.
                    if (std::abs(a - b) > 2) {
                        ++differing;
                        break;
                    }
                }
            }
        cairo_surface_destroy(surface);
        // Two blank pictures would also match, so a fair amount of ink is required.
        EXPECT_GT(inked, 500);
        EXPECT_EQ(differing, 0);
    }
}

TEST_F(FlowMapGui, LongJourneyListComesInBatchesInOrderAndEveryRowPicks) {
    // 60 journeys of one tab, each a typed page; the tab stands on the newest.
    FlowTrail trail;
    const Uuid tab = Uuid::random();
    for (int i = 0; i < 60; ++i)
        trail.recordVisit("https://j" + std::to_string(i) + ".example/", "Journey " + std::to_string(i), tab,
                          FlowTransition::typed(), at(i));
    window_ = std::make_unique<Gtk::Window>();
    window_->set_default_size(1100, 560);
    // Built here and not through show(), which runs the main loop until a frame is drawn. By then
    // later batches could already have been added, and the first one could not be counted.
    view_ = Gtk::make_managed<FlowMapView>(trail, trail.cursor.at(tab), false, true, FlowMapView::Callbacks{});
    const auto& journeys = view_->model().journeys();
    ASSERT_EQ(journeys.size(), 60u);
    EXPECT_EQ(view_->journeyButtons().size(), FlowMapView::kJourneyRowsPerBatch) << "only the first rows at once";
    window_->set_child(*view_);
    window_->present();
    // The remaining rows are added while the main loop runs, so the order is checked only when the
    // view reports that all are there.
    ASSERT_TRUE(runMainLoopUntil([&] { return view_->hasAllJourneyRows(); }));
    ASSERT_EQ(view_->journeyButtons().size(), journeys.size());
    // The list's buttons follow the journeys' order, each once, each holding its own row.
    Gtk::Widget* sibling = view_->journeyButtons().front();
    for (size_t i = 0; i < journeys.size(); ++i) {
        SCOPED_TRACE(i);
        auto* button = view_->journeyButtons()[i];
        EXPECT_EQ(button, sibling);
        ASSERT_NE(view_->journeyRow(journeys[i].id()), nullptr);
        EXPECT_TRUE(view_->journeyRow(journeys[i].id())->is_ancestor(*button));
        EXPECT_EQ(view_->journeyRow(journeys[i].id())->isSelected(), view_->model().isShown(journeys[i]));
        sibling = button->get_next_sibling();
    }
    // Nothing follows the last row, so the container holds no leftover or additional child.
    EXPECT_EQ(sibling, nullptr);
    // A row made in a later batch picks its journey like the first ones.
    const Uuid last = journeys.back().id();
    // The last journey must not be picked already, or activating its row would prove nothing.
    ASSERT_NE(view_->model().selectedRoot(), std::optional<Uuid>(last));
    // Activation needs no pointer position, so the row does not have to be scrolled into view.
    view_->journeyButtons().back()->activate();
    EXPECT_TRUE(runMainLoopUntil([&] { return view_->model().selectedRoot() == std::optional<Uuid>(last); }));
    EXPECT_TRUE(view_->journeyRow(last)->isSelected());
}

TEST_F(FlowMapGui, RowClickSwitchesTheTreeAndReplaysItsEntrance) {
    Recorded r;
    auto& view = show(r.trail, r.current());
    ASSERT_TRUE(treeAppeared());
    bool firstGone = false;
    // The old tree's destruction is observed directly. Comparing pointers would not do, because a
    // new tree may be given the address of the old one.
    view.tree()->signal_destroy().connect([&] { firstGone = true; });
    ASSERT_TRUE(clickWidget(widget(*view.journeyButtons()[1])));  // S, the older journey
    ASSERT_TRUE(runMainLoopUntil([&] { return firstGone && view.tree(); }));
    auto* fresh = view.tree();
    EXPECT_EQ(view.model().selectedRoot(), r.nodes["s"].id);
    EXPECT_TRUE(view.journeyRow(r.nodes["s"].id)->isSelected());
    EXPECT_FALSE(view.journeyRow(r.nodes["r"].id)->isSelected());
    ASSERT_TRUE(treeAppeared());
    EXPECT_TRUE(fresh->isEntering(r.nodes["s1"].id)) << "the new tree runs its entrance again";
    EXPECT_NE(fresh->card(r.nodes["s1"].id), nullptr);
    EXPECT_EQ(fresh->card(r.current()), nullptr) << "the other journey's cards are gone";
    EXPECT_TRUE(runMainLoopUntil([&] { return fresh->entranceProgress(r.nodes["s1"].id) == 1; }));
}

TEST_F(FlowMapGui, CardClickGoesBackAndMenuBranchesOrCopies) {
    Recorded r;
    auto& view = show(r.trail, r.current());
    ASSERT_TRUE(treeAppeared());
    auto* tree = view.tree();
    // Waits until the card has stopped moving, so that the click lands on it.
    ASSERT_TRUE(runMainLoopUntil([&] { return tree->entranceProgress(r.nodes["b"].id) == 1; }));

    ASSERT_TRUE(clickWidget(widget(*tree->cardButton(r.nodes["b"].id))));
    ASSERT_TRUE(runMainLoopUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened[0], std::pair(r.nodes["b"].id, false));

    // Button 3 opens the context menu on the card.
    ASSERT_TRUE(clickWidget(widget(*tree->cardButton(r.nodes["a"].id)), 1, 3));
    ASSERT_TRUE(clickMenuItem(tree->nodeMenu(), "Branch in a New Tab"));
    ASSERT_TRUE(runMainLoopUntil([&] { return opened.size() == 2; }));
    EXPECT_EQ(opened[1], std::pair(r.nodes["a"].id, true));

    // Puts a different text on the clipboard, so the address found later can only come from Copy
    // Link.
    window_->get_clipboard()->set_text("something else");
    // The same popover serves every card. While it is still mapped for the previous card,
    // clickMenuItem could pick an item of that menu.
    ASSERT_TRUE(runMainLoopUntil([&] { return !tree->nodeMenu().get_mapped(); }));
    ASSERT_TRUE(clickWidget(widget(*tree->cardButton(r.nodes["a2"].id)), 1, 3));
    ASSERT_TRUE(clickMenuItem(tree->nodeMenu(), "Copy Link"));
    // The copy may reach the clipboard a little after the click, so it is read again until the
    // address appears.
    EXPECT_TRUE(runMainLoopUntil([&] { return clipboardText() == "https://a2.example/page"; }));
    EXPECT_EQ(opened.size(), 2u) << "copying opens nothing";
}

TEST_F(FlowMapGui, ForgetKeepsOrClearsThePick) {
    Recorded r;
    // No tab position is given, so a selected root can only come from the user's pick.
    auto& view = show(r.trail, std::nullopt);
    ASSERT_TRUE(treeAppeared());
    // The host removes the journey and hands over a new snapshot at once.
    FlowTrail trail = r.trail;
    // Acts as the host does: opens the row's menu, waits for the request, removes the journey from
    // its own copy of the trail and passes that to update(). A failed ASSERT in here leaves only
    // the lambda, and the test goes on.
    auto forgetAndUpdate = [&](const std::string& name) {
        const size_t before = forgotten.size();
        Gtk::Button* button = nullptr;
        // The button is looked up by the row it contains, because positions shift once a journey
        // has been removed.
        for (auto* each : view.journeyButtons())
            if (view.journeyRow(r.nodes[name].id)->is_ancestor(*each)) button = each;
        EXPECT_NE(button, nullptr) << name;
        if (!button) return;
        ASSERT_TRUE(clickWidget(widget(*button), 1, 3));
        ASSERT_TRUE(clickMenuItem(view.journeyRowMenu(), "Forget This Journey"));
        ASSERT_TRUE(runMainLoopUntil([&] { return forgotten.size() == before + 1; }));
        EXPECT_EQ(forgotten.back(), r.nodes[name].id);
        trail.removeJourney(forgotten.back());
        view.update(trail, std::nullopt);
    };
    // Journeys are listed newest first, so index 1 is S, begun at minute 0, after R, begun at
    // minute 10.
    ASSERT_TRUE(clickWidget(widget(*view.journeyButtons()[1])));  // pick S
    ASSERT_TRUE(runMainLoopUntil([&] { return view.model().selectedRoot() == r.nodes["s"].id; }));
    forgetAndUpdate("r");
    EXPECT_EQ(view.model().selectedRoot(), r.nodes["s"].id) << "another journey: the pick stays";
    forgetAndUpdate("s");
    EXPECT_EQ(view.model().selectedRoot(), std::nullopt) << "the picked journey: the pick goes";
    EXPECT_NE(view.emptyState(), nullptr);
}

TEST_F(FlowMapGui, NewSnapshotKeepsThePickAndItsTree) {
    Recorded r;
    auto& view = show(r.trail, r.current());
    ASSERT_TRUE(treeAppeared());
    ASSERT_TRUE(clickWidget(widget(*view.journeyButtons()[1])));  // pick S
    ASSERT_TRUE(runMainLoopUntil([&] { return view.model().selectedRoot() == r.nodes["s"].id; }));
    ASSERT_TRUE(treeAppeared());
    auto* tree = view.tree();
    FlowTrail trail = r.trail;
    // The tab goes back into S before the link is recorded, so the new page extends the picked
    // journey and not R.
    trail.moveCursor(r.tab, r.nodes["s1"].id);
    const FlowNode added = trail.recordVisit("https://s2.example/", "s2", r.tab, FlowTransition::link(), at(30));
    view.update(trail, added.id);
    EXPECT_EQ(view.model().selectedRoot(), r.nodes["s"].id);
    // A rebuilt tree would play its entrance again, which the checks on the added card below also
    // rule out.
    EXPECT_EQ(view.tree(), tree) << "the same journey keeps its tree";
    // The seven recorded steps and the new one; a link adds no journey.
    EXPECT_EQ(view.countsLabel().get_text(), "8 steps · 2 journeys");
    ASSERT_TRUE(runMainLoopUntil([&] { return tree->card(added.id) != nullptr; }));
    EXPECT_FALSE(tree->isEntering(added.id)) << "a new card stands in place";
    EXPECT_EQ(tree->entranceProgress(added.id), 1);
    EXPECT_TRUE(tree->card(added.id)->isCurrent());
}

TEST_F(FlowMapGui, ReducedMotionFadesWithoutSliding) {
    Recorded r;
    auto& view = show(r.trail, r.current(), false, true, MotionPolicy{.reduceMotion = true});
    ASSERT_TRUE(treeAppeared());
    auto* tree = view.tree();
    const Uuid deep = r.nodes["a2"].id;
    // Every frame of the entrance keeps the card in its column.
    ASSERT_TRUE(runMainLoopUntil([&] {
        // These checks sit inside the wait, so they run on every turn until the fade ends. Looking
        // only at the end would miss a card that slid and came to rest in the right place.
        EXPECT_EQ(tree->entranceShift(deep), 0);
        const auto* button = tree->cardButton(deep);
        const Rect frame = FlowMapModel::cardFrame(*view.model().placement(deep));
        // The card may not have been made yet on the first turns.
        if (button) {
            graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0), inTree;
            EXPECT_TRUE(gtk_widget_compute_point(const_cast<GtkWidget*>(GTK_WIDGET(button->gobj())),
                                                 widget(*tree), &origin, &inTree));
            // compute_point gives a position within the visible part of the tree. Adding the
            // scroll offset turns it into map coordinates, in which the card's frame is given.
            EXPECT_NEAR(inTree.x + tree->visibleArea().x, frame.x, 1);
        }
        return tree->entranceProgress(deep) == 1;
    }));
}

TEST_F(FlowMapGui, CompactSizeClassListsTheJourney) {
    Recorded r;
    auto& view = show(r.trail, r.current());
    view.setSizeClass(UserInterfaceSizeClass::compact);
    EXPECT_EQ(view.tree(), nullptr);
    // Depth first, with siblings in the order of their visits: a2 at minute 12 comes before a1 at
    // minute 14. That makes index 3 the current page a1.
    ASSERT_EQ(view.compactRows().size(), 5u);  // r, a, a2, a1, b
    ASSERT_NE(view.journeyMenuButton(), nullptr);
    EXPECT_TRUE(view.journeyMenuButton()->get_visible());
    ASSERT_TRUE(clickWidget(widget(*view.compactRows()[3])));
    ASSERT_TRUE(runMainLoopUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened[0], std::pair(r.current(), false));
    ASSERT_TRUE(clickWidget(widget(*view.compactForgetButton())));
    ASSERT_TRUE(runMainLoopUntil([&] { return forgotten.size() == 1; }));
    EXPECT_EQ(forgotten[0], r.nodes["r"].id);
    // Taking the size class away again brings the tree back in the same view.
    view.setSizeClass(std::nullopt);
    EXPECT_NE(view.tree(), nullptr);
}

// A chain of 120 pages of mixed looks: every 4th a document, every 5th a fork
// (a side page below it), every 7th visited twice; the tab stands on page 60.
FlowTrail mixedChain(Uuid tab, std::vector<Uuid>& ids) {
    FlowTrail trail;
    for (int i = 0; i < 120; ++i) {
        const std::string url = "https://p" + std::to_string(i) + ".example/" + (i % 4 == 3 ? "paper.pdf" : "");
        const auto how = i == 0 ? FlowTransition::typed() : FlowTransition::link();
        const auto node = trail.recordVisit(url, "Page " + std::to_string(i), tab, how, at(2 * i));
        // The cursor goes back to the page before, since `ids` does not hold page i yet, and the
        // same address is recorded again from the same parent. Page 6 is the first, so `ids` is
        // never empty here.
        if (i % 7 == 6) {
            trail.moveCursor(tab, ids.back());
            trail.recordVisit(url, "Page " + std::to_string(i), tab, how, at(2 * i + 1));
        }
        ids.push_back(node.id);
        if (i % 5 == 4) {
            trail.recordVisit("https://side" + std::to_string(i) + ".example/", "Side " + std::to_string(i), tab,
                              FlowTransition::link(), at(2 * i + 1));
            // Without this the next page would hang under the side page and the chain would leave
            // its row.
            trail.moveCursor(tab, node.id);
        }
    }
    trail.moveCursor(tab, ids[60]);
    return trail;
}

// Cards scrolled out are handed to the pages scrolled in: each shows its own
// page's title, host, kind, fork, count and current state, and opens its own
// page; back where it started the map looks as it did.
TEST_F(FlowMapGui, CardsHandedToOtherPagesShowAndOpenTheirOwn) {
    const Uuid tab = Uuid::random();
    std::vector<Uuid> ids;
    FlowTrail trail = mixedChain(tab, ids);
    auto& view = show(trail, ids[60]);
    ASSERT_TRUE(treeAppeared());
    auto* tree = view.tree();
    const FlowMapModel& model = view.model();
    const auto& placed = model.map().placed;
    // Only pages that have a card at the moment count, as the rest have no entrance to wait for.
    auto settled = [&] {
        return runMainLoopUntil([&] {
            return std::ranges::all_of(placed, [&](const auto& e) {
                return !tree->cardButton(e.id()) || tree->entranceProgress(e.id()) == 1;
            });
        });
    };
    ASSERT_TRUE(settled());
    // Every page in view has a card that shows that page and nothing of another.
    auto checkCards = [&] {
        const Rect area = tree->visibleArea();
        size_t checked = 0;
        for (const auto& entry : placed) {
            const Rect frame = FlowMapModel::cardFrame(entry);
            // Pages wholly outside the visible area are passed over, as they need not have a card.
            // One that just touches the edge still counts as in view.
            if (frame.x + frame.width < area.x || frame.x > area.x + area.width || frame.y + frame.height < area.y ||
                frame.y > area.y + area.height)
                continue;
            const FlowNode& node = entry.node;
            SCOPED_TRACE(node.title);
            auto* card = tree->card(node.id);
            ASSERT_NE(card, nullptr);
            ++checked;
            EXPECT_EQ(card->node().id, node.id);
            EXPECT_EQ(card->titleLabel().get_text().raw(), node.displayTitle());
            EXPECT_EQ(card->subtitleLabel().get_text().raw(), FlowMapModel::cardSubtitle(node));
            EXPECT_EQ(card->isCurrent(), model.isCurrent(node));
            EXPECT_EQ(card->surface().isLuminous(), model.isCurrent(node));
            EXPECT_EQ(card->isFork(), model.isFork(node.id));
            EXPECT_EQ(card->forkBadge() != nullptr, model.isFork(node.id));
            const auto count = FlowMapModel::visitCount(node);
            // The label must be absent for a page without a count, so a card that showed "×2"
            // before may not keep it.
            ASSERT_EQ(card->countLabel() != nullptr, count.has_value());
            if (count) {
                EXPECT_EQ(card->countLabel()->get_text().raw(), *count);
            }
            EXPECT_TRUE(tree->cardButton(node.id)->get_child_visible());
        }
        // Guards against a check that passes because every page was skipped.
        EXPECT_GE(checked, 4u);
    };
    {
        SCOPED_TRACE("first show");
        checkCards();
    }
    const double startX = tree->get_hadjustment()->get_value(), startY = tree->get_vadjustment()->get_value();
    // Scrolling to 0 has to be a real move, or no card would change hands.
    ASSERT_GT(startX, 0);
    ASSERT_TRUE(waitForFrame(*tree));  // laid out where the entrance ended
    const WidgetPixels before = widgetPixels(*tree);
    // Remembers which page each button shows now, so a button found later with another page is
    // known to have been reused.
    std::map<Gtk::Button*, Uuid> shown;
    for (const auto& entry : placed)
        if (auto* button = tree->cardButton(entry.id())) shown[button] = entry.id();

    // To the first pages, where every card comes from the ones around page 60.
    tree->get_hadjustment()->set_value(0);
    tree->get_vadjustment()->set_value(0);
    ASSERT_TRUE(waitForFrame(*tree));
    {
        SCOPED_TRACE("at the start");
        checkCards();
    }
    std::vector<Uuid> handedOn;  // pages now shown by a card that showed another
    for (const auto& entry : placed)
        if (auto* button = tree->cardButton(entry.id()); button && shown.contains(button) && shown[button] != entry.id())
            handedOn.push_back(entry.id());
    ASSERT_GE(handedOn.size(), 2u) << "the cards were handed on, not made anew";
    // Spare cards count too. If 10 were shown before, cards in use and in reserve together must
    // stay below 20.
    EXPECT_LT(tree->cardCount() + tree->spareCardCount(), 2 * shown.size()) << "no more cards than two windows' worth";

    // A handed-on card opens its new page, by pointer and by keyboard.
    ASSERT_TRUE(settled());
    ASSERT_TRUE(clickWidget(widget(*tree->cardButton(handedOn[0]))));
    ASSERT_TRUE(runMainLoopUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened[0], std::pair(handedOn[0], false));
    tree->cardButton(handedOn[1])->grab_focus();
    ASSERT_TRUE(pressKeys(window_->gobj(), "Return"));
    ASSERT_TRUE(runMainLoopUntil([&] { return opened.size() == 2; }));
    EXPECT_EQ(opened[1], std::pair(handedOn[1], false));
    ASSERT_TRUE(clickWidget(widget(*tree->cardButton(handedOn[0])), 1, 3));
    ASSERT_TRUE(clickMenuItem(tree->nodeMenu(), "Branch in a New Tab"));
    ASSERT_TRUE(runMainLoopUntil([&] { return opened.size() == 3; }));
    EXPECT_EQ(opened[2], std::pair(handedOn[0], true));

    // Back to page 60: the same picture, its current card glowing at once.
    window_->unset_focus();
    ASSERT_TRUE(moveTo(widget(*window_), 0, 0));
    tree->get_hadjustment()->set_value(startX);
    tree->get_vadjustment()->set_value(startY);
    ASSERT_TRUE(waitForFrame(*tree));
    {
        SCOPED_TRACE("back");
        checkCards();
    }
    const WidgetPixels after = widgetPixels(*tree);
    ASSERT_EQ(after.width, before.width);
    ASSERT_EQ(after.height, before.height);
    int differing = 0;
    for (int y = 0; y < before.height; ++y)
        for (int x = 0; x < before.width; ++x) differing += before.at(x, y) != after.at(x, y);
    // No tolerance here, unlike the comparison of lines: the same view painted both pictures, so
    // every pixel has to match.
    EXPECT_EQ(differing, 0);
}

}  // namespace
