#include "design/VeruHaptics.hpp"
#include "design/components/VeruChip.hpp"
#include "design/components/VeruEnvironment.hpp"
#include "design/components/VeruSearchField.hpp"
#include "design/components/VeruStyleProvider.hpp"
#include "design/Veru.hpp"
#include "flow/views/ConstellationCardView.hpp"
#include "flow/views/ConstellationGround.hpp"
#include "flow/views/ConstellationHalos.hpp"
#include "flow/views/ConstellationLinks.hpp"
#include "flow/views/ConstellationView.hpp"
#include "support/RecordingHapticPerformer.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/KeyPresses.hpp"
#include "support/gui/PointerClicks.hpp"
#include "support/gui/Screenshots.hpp"
#include "support/gui/WidgetLookup.hpp"
#include "support/flow/ConstellationItems.hpp"

#include <gdk/x11/gdkx.h>
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>

using namespace quarn;
using test::runMainLoopUntil;
using test::runPendingWork;

namespace {

Uuid id(int n) {
    return test::constellationID(n);
}

ConstellationItem tab(int n, std::optional<std::string> url, std::optional<int> group = std::nullopt) {
    return test::constellationTab(n, std::move(url), group);
}

// Groups 1 (tabs 1–3) and 2 (4, 5), the site example.org (6, 7), one loose tab.
std::vector<ConstellationItem> window() {
    return {tab(1, "https://a.example/", 1), tab(2, "https://b.example/", 1), tab(3, "https://c.example/", 1),
            tab(4, "https://d.example/", 2), tab(5, std::nullopt, 2),     tab(6, "https://www.example.org/x"),
            tab(7, "https://example.org/y"), tab(8, "https://alone.example.net/")};
}

struct Calls {
    std::vector<Uuid> opened;
    std::vector<std::set<Uuid>> closed;
    std::vector<std::set<Uuid>> grouped;
    std::vector<std::pair<Uuid, std::string>> moved;
    int newTabs = 0;
    int dismissals = 0;
};

// Runs xdotool pointer actions with the pointer first put on `local` of `widget`.
bool pointerAt(Gtk::Widget& widget, Point local, const std::string& actions) {
    if (!test::waitForFrame(widget)) return false;
    GtkNative* native = gtk_widget_get_native(widget.gobj());
    GdkSurface* surface = gtk_native_get_surface(native);
    if (!surface || !GDK_IS_X11_SURFACE(surface)) return false;
    graphene_point_t in = GRAPHENE_POINT_INIT(static_cast<float>(local.x), static_cast<float>(local.y));
    graphene_point_t at;
    if (!gtk_widget_compute_point(widget.gobj(), GTK_WIDGET(native), &in, &at)) return false;
    double ox = 0, oy = 0;
    gtk_native_get_surface_transform(native, &ox, &oy);
    const auto xid = std::to_string(gdk_x11_surface_get_xid(surface));
    const int x = static_cast<int>(at.x + ox), y = static_cast<int>(at.y + oy);
    const auto command = "xdotool windowraise " + xid + " mousemove --window " + xid + " " + std::to_string(x + 1) +
                         " " + std::to_string(y + 1) + " mousemove --sync --window " + xid + " " +
                         std::to_string(x) + " " + std::to_string(y) + " " + actions;
    if (std::system(command.c_str()) != 0) return false;
    gdk_display_sync(widget.get_display()->gobj());
    return true;
}

// A press at `from`, moved in steps to `to` (in the widget's points), released.
bool dragWithin(Gtk::Widget& widget, Point from, Point to) {
    std::string actions = "mousedown 1";
    const int steps = 8;
    for (int i = 1; i <= steps; ++i) {
        // Relative moves from the press point keep the window's coordinates.
        const double dx = (to.x - from.x) * i / steps, dy = (to.y - from.y) * i / steps;
        actions += " sleep 0.02 mousemove_relative --sync -- " + std::to_string(static_cast<int>(std::lround(
                       i == 1 ? dx : dx - (to.x - from.x) * (i - 1) / steps))) +
                   " " + std::to_string(static_cast<int>(std::lround(i == 1 ? dy : dy - (to.y - from.y) * (i - 1) / steps)));
    }
    actions += " mouseup 1";
    return pointerAt(widget, from, actions);
}

Point middleOf(Gtk::Widget& widget, Gtk::Widget& within) {
    graphene_point_t in = GRAPHENE_POINT_INIT(static_cast<float>(widget.get_width() / 2.0),
                                              static_cast<float>(widget.get_height() / 2.0));
    graphene_point_t out;
    gtk_widget_compute_point(widget.gobj(), within.gobj(), &in, &out);
    return {out.x, out.y};
}

class ConstellationViewGui : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Accessible states are kept only by a test AT context, chosen when the
        // process makes its first widget.
        g_setenv("GTK_A11Y", "test", TRUE);
    }

    // `made` sees the view before its window is shown.
    void show(std::vector<ConstellationItem> items = window(), MotionPolicy policy = {},
              std::function<Glib::RefPtr<Gdk::Texture>(const Uuid&)> thumbnail = nullptr,
              const std::function<void()>& made = nullptr) {
        VeruStyleProvider::install();
        ConstellationController::Callbacks callbacks{
            [this](const Uuid& i) { calls.opened.push_back(i); },
            [this](const std::set<Uuid>& s) { calls.closed.push_back(s); },
            [this](const std::set<Uuid>& s) { calls.grouped.push_back(s); },
            [this](const Uuid& i, const ConstellationMap::Cluster& c) { calls.moved.push_back({i, c.id}); },
            [this] { ++calls.newTabs; },
            [this] { ++calls.dismissals; },
            nullptr};
        view = Gtk::make_managed<ConstellationView>(
            ConstellationView::Inputs{std::move(items), id(1), false, std::move(thumbnail), nullptr},
                                                    std::move(callbacks), false);
        VeruEnvironment::overridePolicy(*view, policy);
        if (made) made();
        win.set_default_size(1100, 760);
        win.set_child(*view);
        win.present();
        ASSERT_TRUE(runMainLoopUntil([&] { return view->controller().appeared() && view->has_focus(); }));
        ASSERT_TRUE(test::waitForFrame(*view));
    }

    // The card nearest the middle of the map that a pointer there would reach.
    ConstellationCardView* cardNearestTheMiddle() {
        auto& layer = view->mapLayer();
        ConstellationCardView* middle = nullptr;
        double best = 1e9;
        for (auto* card : view->cards()) {
            const Point at = middleOf(*card, layer);
            const double d = std::hypot(at.x - layer.get_width() / 2.0, at.y - layer.get_height() / 2.0);
            if (d < best && layer.pick(at.x, at.y, Gtk::PickFlags::DEFAULT) == card) best = d, middle = card;
        }
        return middle;
    }

    // A window of 200 tabs over 40 sites, every card made and the entrance over.
    void showTwoHundredTabs() {
        auto items = window();
        for (int n = 9; n <= 200; ++n) items.push_back(tab(n, "https://site" + std::to_string(n % 40) + ".example/"));
        ASSERT_NO_FATAL_FAILURE(show(items));
        ASSERT_TRUE(runMainLoopUntil([&] { return view->hasAllCards() && view->hasEntered(); }));
        ASSERT_TRUE(test::waitForFrame(*view));
    }

    ConstellationCardView& card(int n) { return *view->cardFor(id(n)); }

    bool clickCard(int n, const std::string& modifier = "") {
        auto& layer = view->mapLayer();
        const Point at = middleOf(card(n), layer);
        const std::string click = modifier.empty() ? "click 1" : "keydown " + modifier + " click 1 keyup " + modifier;
        return pointerAt(layer, at, click);
    }

    bool keys(const std::string& names) { return test::pressKeys(win.gobj(), names); }

    Calls calls;
    Gtk::Window win;
    ConstellationView* view = nullptr;
};

}  // namespace

TEST_F(ConstellationViewGui, WheelPansAndCtrlWheelZooms) {
    show();
    auto& layer = view->mapLayer();
    const Point empty{40, layer.get_height() / 2.0};
    const auto before = view->controller().viewport();
    ASSERT_TRUE(pointerAt(layer, empty, "click 4"));  // wheel up: content moves down
    ASSERT_TRUE(runMainLoopUntil([&] { return view->controller().viewport().offset != before.offset; }));
    EXPECT_GT(view->controller().viewport().offset.height, before.offset.height);
    EXPECT_DOUBLE_EQ(view->controller().viewport().scale, before.scale);

    const double scale = view->controller().viewport().scale;
    ASSERT_TRUE(pointerAt(layer, empty, "keydown ctrl click 5 keyup ctrl"));
    ASSERT_TRUE(runMainLoopUntil([&] { return view->controller().viewport().scale != scale; }));
    EXPECT_NEAR(view->controller().viewport().scale, scale * 0.94, 1e-9);
}

TEST_F(ConstellationViewGui, DragFromEmptySpacePans) {
    show();
    auto& layer = view->mapLayer();
    const Point from{40, layer.get_height() / 2.0};
    ASSERT_EQ(layer.pick(from.x, from.y, Gtk::PickFlags::DEFAULT), &layer);
    const auto before = view->controller().viewport().offset;
    ASSERT_TRUE(dragWithin(layer, from, {from.x + 80, from.y + 40}));
    ASSERT_TRUE(runMainLoopUntil([&] { return !view->controller().viewport().baseOffset &&
                                              view->controller().viewport().offset != before; }));
    EXPECT_NEAR(view->controller().viewport().offset.width - before.width, 80, 2);
    EXPECT_NEAR(view->controller().viewport().offset.height - before.height, 40, 2);
}

TEST_F(ConstellationViewGui, ClickOpensAndCtrlClickPicks) {
    show();
    ASSERT_TRUE(clickCard(2, "ctrl"));
    ASSERT_TRUE(runMainLoopUntil([&] { return view->controller().picked() == std::set<Uuid>{id(2)}; }));
    EXPECT_TRUE(calls.opened.empty());
    EXPECT_TRUE(view->selectionBarShown());
    EXPECT_EQ(view->selectionLabel().get_text(), "1 selected");
    EXPECT_FALSE(view->groupButton().get_sensitive());

    ASSERT_TRUE(clickCard(3));  // a plain click while picking picks too
    ASSERT_TRUE(runMainLoopUntil([&] { return view->controller().picked().size() == 2; }));
    EXPECT_TRUE(view->groupButton().get_sensitive());
    ASSERT_TRUE(test::clickWidget(GTK_WIDGET(view->groupButton().gobj())));
    ASSERT_TRUE(runMainLoopUntil([&] { return calls.grouped.size() == 1; }));
    EXPECT_EQ(calls.grouped[0], (std::set<Uuid>{id(2), id(3)}));
    EXPECT_TRUE(view->controller().picked().empty());

    ASSERT_TRUE(clickCard(4));
    ASSERT_TRUE(runMainLoopUntil([&] { return calls.opened.size() == 1; }));
    EXPECT_EQ(calls.opened[0], id(4));
    EXPECT_EQ(view->controller().cursor(), id(4));
}

TEST_F(ConstellationViewGui, SelectionBarClosesAndClears) {
    show();
    ASSERT_TRUE(clickCard(6, "shift"));
    ASSERT_TRUE(runMainLoopUntil([&] { return view->selectionBarShown() && !view->selectionBarMoving(); }));
    ASSERT_TRUE(test::clickWidget(GTK_WIDGET(view->closeButton().gobj())));
    ASSERT_TRUE(runMainLoopUntil([&] { return calls.closed.size() == 1; }));
    EXPECT_EQ(calls.closed[0], std::set<Uuid>{id(6)});
    ASSERT_TRUE(clickCard(7, "ctrl"));
    ASSERT_TRUE(runMainLoopUntil([&] { return view->selectionBarShown() && !view->selectionBarMoving(); }));
    ASSERT_TRUE(test::clickWidget(GTK_WIDGET(view->clearButton().gobj())));
    ASSERT_TRUE(runMainLoopUntil([&] { return !view->selectionBarShown(); }));
    EXPECT_EQ(calls.closed.size(), 1u);
}

TEST_F(ConstellationViewGui, CardDroppedOnAnotherGroupMovesItOnce) {
    auto haptics = std::make_shared<test::RecordingHapticPerformer>();
    VeruHaptics::setPerformer(haptics);
    show();
    auto& layer = view->mapLayer();
    const auto& map = view->controller().map();
    const auto* target = map.clusterContaining(id(4));
    const Point from = middleOf(card(1), layer);
    // Aim between the group's two cards, inside its halo.
    const Point centre = view->controller().screenPoint(target->center);
    const Point to{centre.x + 1, centre.y + target->radius * view->controller().viewport().scale * 0.5};
    ASSERT_TRUE(dragWithin(layer, from, to));
    ASSERT_TRUE(runMainLoopUntil([&] { return !calls.moved.empty(); }));
    ASSERT_TRUE(runPendingWork());
    EXPECT_EQ(calls.moved, (std::vector<std::pair<Uuid, std::string>>{{id(1), target->id}}));
    EXPECT_EQ(haptics->alignments, 1);
    EXPECT_TRUE(calls.opened.empty());  // no click after a drag
    EXPECT_FALSE(view->controller().dragging());
    const auto offset = view->controller().viewport().offset;
    EXPECT_EQ(offset, (VeruViewport::Size{0, 0}));  // the canvas did not pan
    VeruHaptics::setPerformer(nullptr);
}

TEST_F(ConstellationViewGui, KeyboardMovesPicksOpensClosesAndLeaves) {
    show();
    EXPECT_EQ(view->controller().cursor(), id(1));
    const auto right = view->controller().map().neighbor(id(1), 1, 0);
    ASSERT_TRUE(right);
    ASSERT_TRUE(keys("Right"));
    ASSERT_TRUE(runMainLoopUntil([&] { return view->controller().cursor() == right; }));
    ASSERT_TRUE(runMainLoopUntil([&] { return card(static_cast<int>(right->bytes()[15])).state().isCursor; }));
    ASSERT_TRUE(keys("space"));
    ASSERT_TRUE(runMainLoopUntil([&] { return view->controller().picked() == std::set<Uuid>{*right}; }));
    ASSERT_TRUE(keys("Return"));
    ASSERT_TRUE(runMainLoopUntil([&] { return calls.opened == std::vector<Uuid>{*right}; }));
    ASSERT_TRUE(keys("Escape"));
    ASSERT_TRUE(runMainLoopUntil([&] { return view->controller().picked().empty(); }));
    ASSERT_TRUE(runPendingWork());
    EXPECT_EQ(calls.dismissals, 0);
    ASSERT_TRUE(keys("BackSpace"));
    ASSERT_TRUE(runMainLoopUntil([&] { return calls.closed.size() == 1; }));
    EXPECT_EQ(calls.closed[0], std::set<Uuid>{*right});
    ASSERT_TRUE(keys("Escape"));
    ASSERT_TRUE(runMainLoopUntil([&] { return calls.dismissals == 1; }));
}

TEST_F(ConstellationViewGui, SlashSearchesDimsOpensAndEscapeReturns) {
    show();
    ASSERT_TRUE(keys("slash"));
    ASSERT_TRUE(runMainLoopUntil([&] { return view->searchField().isFocused(); }));
    ASSERT_TRUE(runMainLoopUntil([&] { return !card(1).state().isCursor; }));  // the field holds the keyboard
    ASSERT_TRUE(keys("e x a m p l e period o r g"));
    ASSERT_TRUE(runMainLoopUntil([&] { return view->controller().query() == "example.org"; }));
    ASSERT_TRUE(runMainLoopUntil([&] { return card(1).state().isDimmed && !card(6).state().isDimmed; }));
    ASSERT_TRUE(keys("Return"));
    ASSERT_TRUE(runMainLoopUntil([&] { return calls.opened == std::vector<Uuid>{id(6)}; }));
    ASSERT_TRUE(keys("Escape"));
    ASSERT_TRUE(runMainLoopUntil([&] { return view->controller().query().empty() && view->has_focus(); }));
    EXPECT_EQ(calls.dismissals, 0);
    ASSERT_TRUE(runMainLoopUntil([&] { return card(1).state().isCursor && !card(1).state().isDimmed; }));
}

TEST_F(ConstellationViewGui, MenuEntriesActAndCopyTheLink) {
    show();
    auto& layer = view->mapLayer();
    ASSERT_TRUE(pointerAt(layer, middleOf(card(1), layer), "click 3"));
    ASSERT_TRUE(runMainLoopUntil([&] { return view->openMenu() && view->openMenu()->get_mapped(); }));
    auto* copy = test::findWidgetByName(view->openMenu()->gobj(), "Copy Link");
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(test::findWidgetByName(view->openMenu()->gobj(), "Close Tab"));
    ASSERT_TRUE(test::clickWidget(copy));
    bool done = false;
    std::string text;
    view->get_clipboard()->read_text_async([&](const Glib::RefPtr<Gio::AsyncResult>& result) {
        text = view->get_clipboard()->read_text_finish(result);
        done = true;
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return done; }));
    EXPECT_EQ(text, "https://a.example/");

    view->controller().togglePick(id(1));
    view->controller().togglePick(id(2));
    view->showCardMenu(id(1));
    ASSERT_TRUE(runMainLoopUntil([&] { return view->openMenu()->get_mapped(); }));
    EXPECT_TRUE(test::findWidgetByName(view->openMenu()->gobj(), "Group 2 Tabs"));
    auto* close = test::findWidgetByName(view->openMenu()->gobj(), "Close 2 Tabs");
    ASSERT_NE(close, nullptr);
    ASSERT_TRUE(test::clickWidget(close));
    ASSERT_TRUE(runMainLoopUntil([&] { return calls.closed.size() == 1; }));
    EXPECT_EQ(calls.closed[0], (std::set<Uuid>{id(1), id(2)}));
}

// Each card is one button for assistive technologies, with actions to open it
// and to close only its own tab; neither touches the pick.
TEST_F(ConstellationViewGui, CardsAreOneAccessibleButtonThatOpensAndClosesItsTab) {
    show();
    view->controller().togglePick(id(2));
    view->controller().togglePick(id(4));
    const std::set<Uuid> picked{id(2), id(4)};
    auto& four = card(4);
    auto* accessible = GTK_ACCESSIBLE(four.gobj());
    EXPECT_EQ(gtk_accessible_get_accessible_role(accessible), GTK_ACCESSIBLE_ROLE_BUTTON);
    const auto noError = [](char* error) {
        const std::string text = error ? error : "";
        g_free(error);
        return text;
    };
    EXPECT_EQ(noError(gtk_test_accessible_check_property(accessible, GTK_ACCESSIBLE_PROPERTY_LABEL,
                                                         four.item().title.c_str())), "");
    // Never hovered, the card has no close button: its actions are all there is.
    EXPECT_EQ(four.closeButton(), nullptr);
    for (GtkWidget* child = gtk_widget_get_first_child(four.gobj()); child; child = gtk_widget_get_next_sibling(child))
        EXPECT_NE(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(child)), GTK_ACCESSIBLE_ROLE_BUTTON);

    EXPECT_TRUE(gtk_widget_activate_action(GTK_WIDGET(four.gobj()), "card.close-tab", nullptr));
    ASSERT_EQ(calls.closed, (std::vector<std::set<Uuid>>{{id(4)}}));
    EXPECT_EQ(view->controller().picked(), picked);
    EXPECT_TRUE(calls.opened.empty());

    EXPECT_TRUE(gtk_widget_activate_action(GTK_WIDGET(four.gobj()), "card.open", nullptr));
    EXPECT_EQ(calls.opened, std::vector<Uuid>{id(4)});
    EXPECT_EQ(view->controller().picked(), picked);
    EXPECT_EQ(calls.closed.size(), 1u);

    // Hovered, the close button appears to the pointer only: hidden from
    // assistive technologies, drawn above the card's glyphs, and the card keeps
    // its role, name and actions.
    auto& layer = view->mapLayer();
    ASSERT_TRUE(pointerAt(layer, middleOf(four, layer), ""));
    ASSERT_TRUE(runMainLoopUntil([&] { return four.showsCloseButton(); }));
    ASSERT_NE(four.closeButton(), nullptr);
    EXPECT_EQ(gtk_widget_get_last_child(four.gobj()), GTK_WIDGET(four.closeButton()->gobj()));
    EXPECT_EQ(noError(gtk_test_accessible_check_state(GTK_ACCESSIBLE(four.closeButton()->gobj()),
                                                      GTK_ACCESSIBLE_STATE_HIDDEN, TRUE)), "");
    EXPECT_EQ(gtk_accessible_get_accessible_role(accessible), GTK_ACCESSIBLE_ROLE_BUTTON);
    EXPECT_EQ(noError(gtk_test_accessible_check_property(accessible, GTK_ACCESSIBLE_PROPERTY_LABEL,
                                                         four.item().title.c_str())), "");
    EXPECT_TRUE(gtk_widget_activate_action(GTK_WIDGET(four.gobj()), "card.close-tab", nullptr));
    EXPECT_EQ(calls.closed, (std::vector<std::set<Uuid>>{{id(4)}, {id(4)}}));
}

// Cards reached only by the keyboard, full ones and the rows of a lightweight
// map, never get a close button and still close by key and by their action.
TEST_F(ConstellationViewGui, CardsReachedByKeyboardCloseWithoutTheirCloseButton) {
    struct Case {
        const char* name;
        int tabs;
    };
    for (const Case& c : {Case{"full cards", 8}, Case{"rows of a lightweight map", 70}}) {
        SCOPED_TRACE(c.name);
        std::vector<ConstellationItem> items = window();
        for (int n = 9; n <= c.tabs; ++n) items.push_back(tab(n, std::nullopt));
        calls = {};
        show(items);
        ASSERT_TRUE(runMainLoopUntil([&] { return view->hasAllCards(); }));
        // The pointer on empty ground hovers no card.
        auto& layer = view->mapLayer();
        ASSERT_TRUE(pointerAt(layer, {20, 300}, ""));
        const auto right = view->controller().map().neighbor(id(1), 1, 0);
        ASSERT_TRUE(right);
        ASSERT_TRUE(keys("Right"));
        ASSERT_TRUE(runMainLoopUntil([&] { return view->controller().cursor() == right; }));
        auto* reached = view->cardFor(*right);
        ASSERT_NE(reached, nullptr);
        ASSERT_TRUE(runMainLoopUntil([&] { return reached->state().isCursor; }));
        EXPECT_EQ(reached->state().lightweight, c.tabs > 60);
        EXPECT_EQ(reached->closeButton(), nullptr);
        ASSERT_TRUE(keys("BackSpace"));
        ASSERT_TRUE(runMainLoopUntil([&] { return calls.closed.size() == 1; }));
        EXPECT_EQ(calls.closed[0], std::set<Uuid>{*right});
        EXPECT_TRUE(gtk_widget_activate_action(GTK_WIDGET(reached->gobj()), "card.close-tab", nullptr));
        ASSERT_EQ(calls.closed.size(), 2u);
        EXPECT_EQ(calls.closed[1], std::set<Uuid>{*right});
        EXPECT_TRUE(calls.opened.empty());
    }
}

// The zoom and fit buttons move the map over time, the cards with it: each frame
// shows card 4 where the controller places it then.
TEST_F(ConstellationViewGui, ZoomAndFitButtonsMoveTheMapOverFrames) {
    show();
    auto& c = view->controller();
    auto* zoomIn = view->searchField().get_next_sibling()->get_next_sibling();
    auto* fit = zoomIn->get_next_sibling();
    struct Frame {
        double scale;
        Point card, state;
    };
    std::vector<Frame> frames;
    std::function<void()> record = [&] {
        frames.push_back({c.shownScale(), middleOf(card(4), view->mapLayer()), c.card(3)->center});
    };
    auto* clock = gtk_widget_get_frame_clock(GTK_WIDGET(view->gobj()));
    const gulong handler = g_signal_connect_swapped(
        clock, "after-paint", G_CALLBACK(+[](std::function<void()>* f) { (*f)(); }), &record);
    for (auto* button : {zoomIn, fit}) {
        frames.clear();
        const double from = c.shownScale();
        // As the button's action ends, a move has started and nothing jumped. Frames
        // in between show it, but a loaded machine may draw none until it has ended.
        std::optional<std::pair<bool, double>> atClick;
        auto clicked = static_cast<Gtk::Button*>(button)->signal_clicked().connect(
            [&] { atClick = {c.isMoving(), c.shownScale()}; }, true);
        ASSERT_TRUE(test::clickWidget(GTK_WIDGET(button->gobj())));
        ASSERT_TRUE(runMainLoopUntil([&] { return c.viewport().scale != from && !c.isMoving(); }));
        ASSERT_TRUE(test::waitForFrame(*view));
        clicked.disconnect();
        const double to = c.viewport().scale;
        ASSERT_TRUE(atClick);
        EXPECT_TRUE(atClick->first);
        EXPECT_DOUBLE_EQ(atClick->second, from);
        for (const auto& f : frames) {
            EXPECT_NEAR(f.card.x, f.state.x, 1);
            EXPECT_NEAR(f.card.y, f.state.y, 1);
        }
        EXPECT_DOUBLE_EQ(frames.back().scale, to);
    }
    g_signal_handler_disconnect(clock, handler);
}

TEST_F(ConstellationViewGui, HoverShowsTheCloseButton) {
    show();
    auto& layer = view->mapLayer();
    ASSERT_TRUE(pointerAt(layer, middleOf(card(4), layer), ""));
    ASSERT_TRUE(runMainLoopUntil([&] { return card(4).showsCloseButton(); }));
    ASSERT_NE(card(4).closeButton(), nullptr);
    ASSERT_TRUE(test::clickWidget(GTK_WIDGET(card(4).closeButton()->gobj())));
    ASSERT_TRUE(runMainLoopUntil([&] { return calls.closed.size() == 1; }));
    EXPECT_EQ(calls.closed[0], std::set<Uuid>{id(4)});
    EXPECT_TRUE(calls.opened.empty());
    ASSERT_TRUE(pointerAt(layer, {20, 300}, ""));
    ASSERT_TRUE(runMainLoopUntil([&] { return !card(4).showsCloseButton(); }));
}

// The bar springs in from the bottom edge as it fades, and back out; with reduced
// motion it stays in place and only fades, on a short ease (no overshoot).
TEST_F(ConstellationViewGui, SelectionBarMovesInAndOutWithTheEnvironmentsMotion) {
    for (const bool reduce : {false, true}) {
        SCOPED_TRACE(reduce ? "reduced motion" : "full motion");
        show(window(), MotionPolicy{reduce, false, false});
        struct Frame {
            double progress, top, opacity, controlsTop;
            gint64 time;
        };
        std::vector<Frame> frames;
        const auto topOf = [&](Gtk::Widget& w) {
            graphene_point_t in = GRAPHENE_POINT_INIT(0.0f, 0.0f), out;
            gtk_widget_compute_point(w.gobj(), view->gobj(), &in, &out);
            return static_cast<double>(out.y);
        };
        auto* controls = view->searchField().get_parent();
        auto* clock = gtk_widget_get_frame_clock(GTK_WIDGET(view->gobj()));
        const auto record = [&] {
            if (view->selectionBar().get_child_visible())
                frames.push_back({view->selectionBarProgress(), topOf(view->selectionBar()),
                                  view->selectionBar().get_opacity(), topOf(*controls),
                                  gdk_frame_clock_get_frame_time(clock)});
        };
        auto recorder = std::make_shared<std::function<void()>>(record);
        const gulong handler = g_signal_connect_swapped(
            clock, "after-paint", G_CALLBACK(+[](std::function<void()>* f) { (*f)(); }), recorder.get());
        // The moves are timed: a loaded machine may draw no frame until one has ended.
        // What they start from is seen as they start; their course, when frames came
        // close enough together to show it.
        const auto dense = [&] {
            if (frames.size() < 3) return false;
            for (size_t i = 1; i < frames.size(); ++i)
                if (frames[i].time - frames[i - 1].time > 40'000) return false;
            return true;
        };

        std::optional<double> atShow;
        auto shown = view->selectionBar().signal_map().connect([&] { atShow = view->selectionBarProgress(); });
        ASSERT_TRUE(clickCard(2, "ctrl"));
        ASSERT_TRUE(runMainLoopUntil([&] { return view->selectionBarShown() && !view->selectionBarMoving(); }));
        ASSERT_TRUE(test::waitForFrame(*view));
        shown.disconnect();
        ASSERT_TRUE(atShow);
        EXPECT_LT(*atShow, 0.9);  // shown where its move starts, not in place
        ASSERT_FALSE(frames.empty());
        const Frame rest = frames.back();
        EXPECT_DOUBLE_EQ(rest.progress, 1);
        EXPECT_DOUBLE_EQ(rest.opacity, 1);
        const double height = view->get_height();
        double most = 0;
        bool below = false;
        for (const auto& f : frames) {
            most = std::max(most, f.progress);
            EXPECT_NEAR(f.controlsTop, rest.controlsTop, 0.5);  // the controls row stays put
            EXPECT_NEAR(f.opacity, std::clamp(f.progress, 0.0, 1.0), 1.0 / 255);  // kept in 8 bits
            const double expectedTop = reduce ? rest.top : rest.top + (1 - f.progress) * (height - rest.top);
            EXPECT_NEAR(f.top, expectedTop, 1.0);
            below = below || f.top > rest.top + 20;
        }
        if (reduce) {
            EXPECT_LE(most, 1.0);  // an ease, not a spring
        } else if (dense()) {
            EXPECT_GT(most, 1.002);  // the spring goes past its place and back
            EXPECT_TRUE(below);
        }

        frames.clear();
        std::optional<std::pair<bool, bool>> atClear;
        auto cleared = view->clearButton().signal_clicked().connect(
            [&] { atClear = {view->selectionBar().get_child_visible(), view->selectionBarMoving()}; }, true);
        ASSERT_TRUE(test::clickWidget(GTK_WIDGET(view->clearButton().gobj())));
        ASSERT_TRUE(runMainLoopUntil([&] { return !view->selectionBar().get_child_visible(); }));
        cleared.disconnect();
        ASSERT_TRUE(atClear);
        EXPECT_TRUE(atClear->first);   // still shown as it starts to go
        EXPECT_TRUE(atClear->second);  // and on its way out
        if (dense()) {
            EXPECT_LT(frames.back().opacity, 1);
            if (!reduce) EXPECT_GT(frames.back().top, rest.top + 5);
        }
        g_signal_handler_disconnect(clock, handler);
        win.unset_child();
        view = nullptr;
    }
}

// A card shows its tab's icon, else the site's first letter in the tint on the
// tint at 20 %, in the title bar (14), in the picture area while there is no
// page picture (30, centred) and in the compact row (16); glyphs are hidden from
// assistive technologies.
TEST(ConstellationCardGlyphs, TheIconOrTheSitesLetterOnTheTintAtEachSize) {
    // Accessible states are kept only by a test AT context, chosen when the
    // process makes its first widget.
    g_setenv("GTK_A11Y", "test", TRUE);
    VeruStyleProvider::install();
    const auto solid = [](int size, uint8_t r, uint8_t g, uint8_t b) {
        std::vector<uint8_t> pixels;
        for (int i = 0; i < size * size; ++i) pixels.insert(pixels.end(), {r, g, b, 255});
        return Glib::RefPtr<Gdk::Texture>(Gdk::MemoryTexture::create(
            size, size, Gdk::MemoryTexture::Format::R8G8B8A8, Glib::Bytes::create(pixels.data(), pixels.size()), size * 4));
    };
    const auto icon = solid(16, 250, 200, 0);
    const auto page = solid(8, 30, 90, 200);
    struct Place {
        int x, y, side;
    };
    const struct {
        const char* what;
        bool row;
        std::optional<int> group;
        bool hasIcon, hasPage;
        std::vector<Place> glyphs;  // the title bar's or row's first
    } cases[] = {
        {"full card, letter", false, 2, false, false, {{8, 118, 14}, {85, 40, 30}}},
        {"full card, icon", false, 2, true, false, {{8, 118, 14}, {85, 40, 30}}},
        {"full card with a page picture", false, 4, true, true, {{8, 118, 14}}},
        {"row, letter", true, 2, false, false, {{9, 7, 16}}},
        {"row without a group, letter in cyan", true, std::nullopt, false, false, {{9, 7, 16}}},
        {"row, icon", true, 2, true, false, {{9, 7, 16}}},
    };
    const auto level = [](double c) { return static_cast<int>(std::lround(c * 255)); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ConstellationItem item = tab(1, "https://www.hello.example/a", c.group);
        const Rgba tint = c.group ? Veru::paletteColor(*c.group % 6) : Veru::cyan;
        auto* card = Gtk::make_managed<ConstellationCardView>(item, ConstellationMap::CardSize{200, 140}, nullptr, nullptr);
        ConstellationController::Card state;
        state.id = item.id;
        state.lightweight = c.row;
        card->setState(state);
        card->setImages(c.hasPage ? page : nullptr, c.hasIcon ? icon : nullptr);
        card->set_halign(Gtk::Align::START);
        card->set_valign(Gtk::Align::START);
        card->set_margin(24);
        Gtk::Window win;
        win.set_default_size(260, 200);
        win.set_child(*card);
        win.present();
        ASSERT_TRUE(test::waitForFrame(*card));
        ASSERT_FALSE(card->isHovering());
        ASSERT_EQ(card->get_height(), c.row ? 30 : 140);
        EXPECT_EQ(card->picture() != nullptr, c.row) << "rows are drawn from their kept picture";

        std::vector<VeruSiteGlyph*> glyphs{&card->glyph()};
        if (card->pictureGlyph() && card->pictureGlyph()->get_visible()) glyphs.push_back(card->pictureGlyph());
        ASSERT_EQ(glyphs.size(), c.glyphs.size());
        const auto shown = test::widgetPixels(*card);
        const auto rgb = [&](int x, int y) {
            const uint32_t p = shown.at(x, y);
            return std::array<int, 3>{static_cast<int>(p >> 16 & 0xff), static_cast<int>(p >> 8 & 0xff),
                                      static_cast<int>(p & 0xff)};
        };
        const auto near = [](std::array<int, 3> a, std::array<int, 3> b, int within) {
            for (int i = 0; i < 3; ++i)
                if (std::abs(a[i] - b[i]) > within) return false;
            return true;
        };
        for (size_t g = 0; g < glyphs.size(); ++g) {
            auto& glyph = *glyphs[g];
            const Place at = c.glyphs[g];
            SCOPED_TRACE("glyph of side " + std::to_string(at.side));
            EXPECT_EQ(glyph.size(), at.side);
            EXPECT_EQ(glyph.letter(), "H");
            EXPECT_EQ(glyph.showsImage(), c.hasIcon);
            graphene_rect_t bounds;
            ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(glyph.gobj()), GTK_WIDGET(card->gobj()), &bounds));
            EXPECT_FLOAT_EQ(bounds.origin.x + bounds.size.width / 2, at.x + at.side / 2.0f);
            EXPECT_FLOAT_EQ(bounds.origin.y + bounds.size.height / 2, at.y + at.side / 2.0f);
            EXPECT_TRUE(gtk_test_accessible_has_state(GTK_ACCESSIBLE(glyph.gobj()), GTK_ACCESSIBLE_STATE_HIDDEN));
            char* error = gtk_test_accessible_check_state(GTK_ACCESSIBLE(glyph.gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE);
            EXPECT_EQ(error, nullptr) << error;
            g_free(error);

            // What is drawn: the card's ground around the square, the icon or the tile and letter in it.
            const auto ground = rgb(at.x - 3, at.y + at.side / 2);
            EXPECT_TRUE(near(rgb(at.x + at.side / 2, at.y - 2), ground, 2)) << "nothing above the square";
            if (c.hasIcon) {
                EXPECT_TRUE(near(rgb(at.x + at.side / 2, at.y + at.side / 2), {250, 200, 0}, 3));
                continue;
            }
            const std::array<int, 3> fill{(level(tint.red) * 2 + ground[0] * 8 + 5) / 10,
                                          (level(tint.green) * 2 + ground[1] * 8 + 5) / 10,
                                          (level(tint.blue) * 2 + ground[2] * 8 + 5) / 10};
            EXPECT_TRUE(near(rgb(at.x + 1, at.y + at.side / 2), fill, 3)) << "the tile, beside the letter";
            // The inkiest pixel of the square lies between the tile and the tint.
            const std::array<int, 3> ink{level(tint.red), level(tint.green), level(tint.blue)};
            double best = 0;
            std::array<int, 3> inkiest{};
            for (int y = at.y; y < at.y + at.side; ++y)
                for (int x = at.x; x < at.x + at.side; ++x) {
                    double along = 0, length = 0;
                    for (int i = 0; i < 3; ++i) {
                        along += (rgb(x, y)[i] - fill[i]) * (ink[i] - fill[i]);
                        length += (ink[i] - fill[i]) * (ink[i] - fill[i]);
                    }
                    if (along / length > best) {
                        best = along / length;
                        inkiest = rgb(x, y);
                    }
                }
            EXPECT_GT(best, 0.6) << "a letter in the tint";
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(inkiest[i], fill[i] + best * (ink[i] - fill[i]), 12) << "channel " << i;
        }
        if (c.hasPage) {
            EXPECT_TRUE(near(rgb(100, 55), {30, 90, 200}, 3)) << "the page fills the picture area";
            EXPECT_FALSE(card->pictureGlyph() && card->pictureGlyph()->get_visible());
        }
    }
}

TEST_F(ConstellationViewGui, NewItemsKeepTheStateAndLightViewComesAtSixtyOne) {
    show();
    view->controller().togglePick(id(2));
    view->controller().zoomIn();
    const double scale = view->controller().viewport().scale;
    std::vector<ConstellationItem> many = window();
    for (int n = 9; n <= 61; ++n) many.push_back(tab(n, std::nullopt));
    view->setInputs({many, id(1), false, nullptr, nullptr});
    ASSERT_TRUE(test::waitForFrame(*view));
    EXPECT_DOUBLE_EQ(view->controller().viewport().scale, scale);
    EXPECT_EQ(view->controller().picked(), std::set<Uuid>{id(2)});
    EXPECT_TRUE(view->lightViewChip().get_visible());
    EXPECT_EQ(view->countsLabel().get_text(), "61 tabs · 3 constellations");
    many.pop_back();
    view->setInputs({many, id(1), false, nullptr, nullptr});
    EXPECT_FALSE(view->lightViewChip().get_visible());
    EXPECT_TRUE(test::findWidgetByName(view->gobj(), "constellation-done"));
    EXPECT_TRUE(test::findWidgetByName(view->gobj(), "constellation-search"));
    EXPECT_TRUE(view->hasZoomButtons());
    view->setCompact(true);
    EXPECT_FALSE(view->hasZoomButtons());
}

TEST_F(ConstellationViewGui, ThumbnailsAreAskedOnlyWhileTheMapIsNotLightweight) {
    std::vector<uint8_t> pixels(4 * 4 * 4, 200);
    const auto picture =
        Gdk::MemoryTexture::create(4, 4, Gdk::MemoryTexture::Format::R8G8B8A8, Glib::Bytes::create(pixels.data(), pixels.size()), 16);
    int asked = 0;
    show(window(), {}, [&](const Uuid&) {
        ++asked;
        return picture;
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return card(1).hasThumbnail(); }));
    EXPECT_GT(asked, 0);
    std::vector<ConstellationItem> many = window();
    for (int n = 9; n <= 61; ++n) many.push_back(tab(n, std::nullopt));
    view->setInputs({many, id(1), false, [&](const Uuid&) {
                         ++asked;
                         return picture;
                     },
                     nullptr});
    ASSERT_TRUE(runMainLoopUntil([&] { return !card(1).hasThumbnail(); }));
    asked = 0;
    view->controller().zoomIn();
    ASSERT_TRUE(test::waitForFrame(*view));
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(card(1).state().lightweight);
}

TEST_F(ConstellationViewGui, CardsEnterOnceAndLateTabsAppearAtOnce) {
    show();
    ASSERT_TRUE(runMainLoopUntil([&] {
        for (auto* each : view->cards())
            if (each->state().opacity < 1 || each->get_opacity() < 1) return false;
        return true;
    }));
    auto items = window();
    items.push_back(tab(9, "https://late.example/"));
    view->setInputs({items, id(1), false, nullptr, nullptr});
    ASSERT_TRUE(test::waitForFrame(*view));
    EXPECT_DOUBLE_EQ(card(9).state().opacity, 1);
    EXPECT_DOUBLE_EQ(card(9).state().scale, ConstellationController::cardScaleFactor(view->controller().viewport().scale));
}

// Most cards of a large map start their entrance together: their pictures are
// painted ahead while they wait, a few a frame, and the frame a card first shows
// on only copies its picture.
TEST_F(ConstellationViewGui, CardsWaitingForTheirEntrancePaintTheirPicturesAheadAFewAFrame) {
    auto items = window();
    for (int n = 9; n <= 200; ++n) items.push_back(tab(n, "https://site" + std::to_string(n % 40) + ".example/"));
    std::map<ConstellationCardView*, const cairo_surface_t*> ahead;  // pictures painted before the card showed
    size_t mostInAFrame = 0, shownAsPainted = 0, shownPaintedAgain = 0;
    guint tick = 0;
    const auto watch = [&] {
        tick = gtk_widget_add_tick_callback(
            GTK_WIDGET(view->gobj()),
            [](GtkWidget*, GdkFrameClock*, gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_CONTINUE;
            },
            new std::function<void()>([&] {
                size_t painted = 0;
                for (auto* card : view->cards()) {
                    const auto* picture = card->picture();
                    const auto found = ahead.find(card);
                    if (card->get_opacity() == 0) {
                        if (picture && found == ahead.end()) ++painted, ahead.emplace(card, picture->image.get());
                    } else if (found != ahead.end() && found->second) {
                        ++(picture && picture->image.get() == found->second ? shownAsPainted : shownPaintedAgain);
                        found->second = nullptr;  // counted once
                    }
                }
                mostInAFrame = std::max(mostInAFrame, painted);
            }),
            [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    };
    ASSERT_NO_FATAL_FAILURE(show(items, {}, nullptr, watch));
    ASSERT_TRUE(runMainLoopUntil([&] { return view->hasEntered(); }));
    ASSERT_TRUE(test::waitForFrame(*view));
    gtk_widget_remove_tick_callback(GTK_WIDGET(view->gobj()), tick);
    EXPECT_FALSE(ahead.empty()) << "no picture painted ahead";
    EXPECT_LE(mostInAFrame, 8u);
    EXPECT_GT(shownAsPainted, 0u);
    EXPECT_EQ(shownPaintedAgain, 0u);
}

TEST_F(ConstellationViewGui, CardsBeyondTheFirstBatchComeOnLaterFramesInOrderAndOpenTheirTabs) {
    auto items = window();
    const int count = static_cast<int>(ConstellationView::kCardsBuiltPerFrame) * 2 + 10;  // three batches
    for (int n = 9; n <= count; ++n) items.push_back(tab(n, "https://site" + std::to_string(n % 7) + ".example/"));
    show(items, {}, nullptr, [&] {
        EXPECT_EQ(view->cards().size(), ConstellationView::kCardsBuiltPerFrame) << "one batch before the first frame";
        EXPECT_FALSE(view->hasAllCards());
        EXPECT_EQ(view->cardFor(id(count)), nullptr);
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return view->hasAllCards(); }));
    ASSERT_EQ(view->cards().size(), items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(view->cards()[i]->item().id, items[i].id) << "card " << i;
        EXPECT_EQ(view->cards()[i]->get_parent(), &view->cardPlane()) << "card " << i;
    }
    ASSERT_TRUE(runMainLoopUntil([&] { return view->hasEntered(); }));
    ASSERT_TRUE(test::waitForFrame(*view));
    EXPECT_TRUE(card(count).get_mapped());
    EXPECT_DOUBLE_EQ(card(count).state().opacity, 1);

    // The last tab's card, made in the last batch, draws on top and takes its click.
    ASSERT_TRUE(clickCard(count));
    ASSERT_TRUE(runMainLoopUntil([&] { return calls.opened.size() == 1; }));
    EXPECT_EQ(calls.opened[0], id(count));
}

// Cards come nearest the view's middle first, a few a frame, and none far from
// the view while one in it waits: after a zoom in, and again after a pan to cards
// still waiting. Once all are made, the plane holds them in item order.
TEST_F(ConstellationViewGui, CardsComeNearestTheViewFirstAFewAFrame) {
    auto items = window();
    for (int n = 9; n <= 400; ++n) items.push_back(tab(n, "https://site" + std::to_string(n % 40) + ".example/"));
    ASSERT_NO_FATAL_FAILURE(show(items, MotionPolicy{true, false, false}));
    auto& c = view->controller();
    auto& layer = view->mapLayer();
    // Zoomed in, most cards lie far outside the view.
    c.pinchChanged(3);
    c.pinchEnded();

    const double width = layer.get_width(), height = layer.get_height();
    const double sure = std::min(width, height) / 2;  // surely near: within the view's inscribed circle
    const auto distance = [&](size_t i) {
        const auto at = c.restingCenter(i);
        return at ? std::hypot(at->x - width / 2, at->y - height / 2) : 1e12;
    };
    const auto inView = [&](size_t i) {
        const auto at = c.restingCenter(i);
        return at && at->x > 0 && at->y > 0 && at->x < width && at->y < height;
    };
    // Beyond the margin of cards near the view, by a card's size.
    const auto far = [&](size_t i) {
        const auto at = c.restingCenter(i);
        const double s = ConstellationController::cardScaleFactor(c.shownScale());
        const double mx = width / 2 + ConstellationView::kNearMargin + c.cardSize().width * s;
        const double my = height / 2 + ConstellationView::kNearMargin + c.cardSize().height * s;
        return at && (std::abs(at->x - width / 2) > mx || std::abs(at->y - height / 2) > my);
    };
    std::set<Uuid> made;
    for (auto* card : view->cards()) made.insert(card->item().id);
    std::vector<std::string> faults;
    int framesMaking = 0, pans = 0;
    size_t farMade = 0;
    const auto check = [&] {
        std::vector<size_t> fresh, waiting;
        std::set<Uuid> now;
        for (auto* card : view->cards()) now.insert(card->item().id);
        for (size_t i = 0; i < c.items().size(); ++i) {
            if (!now.contains(c.items()[i].id)) waiting.push_back(i);
            else if (!made.contains(c.items()[i].id)) fresh.push_back(i);
        }
        made = std::move(now);
        if (fresh.empty()) return;
        ++framesMaking;
        if (fresh.size() > ConstellationView::kNearCardsPerFrame + ConstellationView::kFarCardsPerFrame)
            faults.push_back(std::to_string(fresh.size()) + " cards made for one frame");
        double nearestWaiting = 1e12;
        bool inViewWaits = false;
        for (size_t i : waiting) {
            if (distance(i) <= sure) nearestWaiting = std::min(nearestWaiting, distance(i));
            inViewWaits = inViewWaits || inView(i);
        }
        for (size_t i : fresh) {
            if (distance(i) > nearestWaiting)
                faults.push_back("card " + std::to_string(i) + " made while a nearer one waits");
            if (far(i)) {
                ++farMade;
                if (inViewWaits) faults.push_back("far card " + std::to_string(i) + " made while one in view waits");
            }
        }
        // Once the view is filled and some far cards came, a pan to cards still waiting.
        if (pans == 0 && farMade > 0 && !inViewWaits) {
            ++pans;
            c.scrollWheel(-width * 1.5, 0, false);
        }
    };
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(layer.gobj()));
    struct Hook {
        std::function<void()>* check;
        static void run(GdkFrameClock*, gpointer data) { (*static_cast<Hook*>(data)->check)(); }
    };
    std::function<void()> each = check;
    Hook hook{&each};
    const gulong handler = g_signal_connect(clock, "after-paint", G_CALLBACK(&Hook::run), &hook);
    const bool all = runMainLoopUntil([&] { return view->hasAllCards(); });
    g_signal_handler_disconnect(clock, handler);
    ASSERT_TRUE(all);
    EXPECT_EQ(faults, std::vector<std::string>{});
    EXPECT_EQ(pans, 1) << "the view never filled before the far cards came";
    EXPECT_GT(framesMaking, 1);

    // Later tabs pick above earlier ones: the plane's children in item order after the chips.
    std::vector<GtkWidget*> children;
    for (GtkWidget* w = gtk_widget_get_first_child(GTK_WIDGET(view->cardPlane().gobj())); w;
         w = gtk_widget_get_next_sibling(w))
        if (GTK_IS_WIDGET(w) && dynamic_cast<ConstellationCardView*>(Glib::wrap(w))) children.push_back(w);
    ASSERT_EQ(children.size(), items.size());
    for (size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(children[i], GTK_WIDGET(view->cardFor(items[i].id)->gobj())) << "child " << i;
}

// While a zoom runs and the map shows its kept picture scaled, no card is made:
// they come again once the scale rests.
TEST_F(ConstellationViewGui, CardsWaitWhileAZoomRuns) {
    auto items = window();
    for (int n = 9; n <= 400; ++n) items.push_back(tab(n, "https://site" + std::to_string(n % 40) + ".example/"));
    ASSERT_NO_FATAL_FAILURE(show(items, MotionPolicy{true, false, false}));
    auto& c = view->controller();
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(view->mapLayer().gobj()));
    size_t cards = view->cards().size();
    bool stretched = false;
    int stretchedFrames = 0, steps = 0;
    std::vector<std::string> faults;
    std::function<void()> each = [&] {
        const bool now = view->pictureStretch() != 1;
        if (now && stretched) {
            ++stretchedFrames;
            if (view->cards().size() != cards)
                faults.push_back(std::to_string(view->cards().size() - cards) + " cards made in a zoom's frame");
        }
        stretched = now;
        cards = view->cards().size();
        // A zoom in step each frame: the kept picture keeps covering the view.
        if (steps < 40 && !view->hasAllCards()) {
            c.scrollWheel(0, 1, true);
            ++steps;
        }
    };
    struct Hook {
        static void run(GdkFrameClock*, gpointer data) { (*static_cast<std::function<void()>*>(data))(); }
    };
    const gulong handler = g_signal_connect(clock, "after-paint", G_CALLBACK(&Hook::run), &each);
    const bool zoomed = runMainLoopUntil([&] { return steps >= 40 || view->hasAllCards(); });
    g_signal_handler_disconnect(clock, handler);
    ASSERT_TRUE(zoomed);
    EXPECT_EQ(faults, std::vector<std::string>{});
    EXPECT_GE(stretchedFrames, 5);
    EXPECT_FALSE(view->hasAllCards()) << "every card came before the zoom";
    ASSERT_TRUE(runMainLoopUntil([&] { return view->hasAllCards(); }));
}

namespace {

// The largest difference of a channel between two pictures of the same size.
int worstPixelDifference(const test::WidgetPixels& a, const test::WidgetPixels& b) {
    if (a.width != b.width || a.height != b.height) return 255;
    int worst = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        for (int shift = 0; shift < 32; shift += 8)
            worst = std::max(worst, std::abs(static_cast<int>((a.pixels[i] >> shift) & 0xff) -
                                             static_cast<int>((b.pixels[i] >> shift) & 0xff)));
    return worst;
}

}  // namespace

// After pans (within the kept picture and past it) and zooms, the map shows what
// a painting made afresh shows, cards that came into view included; every card
// sits where the controller puts it, and the one under the pointer takes the click.
TEST_F(ConstellationViewGui, PannedAndZoomedMapsShowWhatAFreshPaintingShowsAndCardsTakeTheirClicks) {
    ASSERT_NO_FATAL_FAILURE(showTwoHundredTabs());
    auto& layer = view->mapLayer();
    auto& c = view->controller();
    const double width = layer.get_width(), height = layer.get_height();
    const auto inView = [&](Point p) { return p.x > 0 && p.y > 0 && p.x < width && p.y < height; };
    const auto cardsInView = [&] {
        std::set<Uuid> ids;
        for (size_t i = 0; i < c.items().size(); ++i)
            if (const auto card = c.card(i); card && inView(card->center)) ids.insert(card->id);
        return ids;
    };
    const struct {
        const char* what;
        std::function<void()> move;
        bool bringsCards;
    } steps[] = {
        {"a pan of a few points", [&] { c.scrollWheel(6, 4, false); }, false},
        {"a pan past the kept picture", [&] { c.scrollWheel(-700, 450, false); }, true},
        {"a zoom in", [&] { c.zoomIn(); }, false},
        {"a zoom out and a pan", [&] { c.zoomOut(); c.scrollWheel(300, -200, false); }, true},
        {"zooms until the cards grow", [&] { for (int i = 0; i < 5; ++i) c.zoomIn(); }, false},
    };
    for (const auto& step : steps) {
        const auto before = cardsInView();
        step.move();
        ASSERT_TRUE(runMainLoopUntil([&] { return !c.isMoving(); })) << step.what;  // zoom buttons animate
        ASSERT_TRUE(test::waitForFrame(*view)) << step.what;
        const auto after = cardsInView();
        if (step.bringsCards)
            ASSERT_TRUE(std::ranges::any_of(after, [&](const Uuid& i) { return !before.contains(i); }))
                << step.what << ": no card came into view";
        const auto shown = test::widgetPixels(layer);
        const size_t paints = view->planePaints();
        // The same state, painted anew: the keyboard's mark goes and comes back.
        c.setKeyboard(false);
        c.setKeyboard(true);
        ASSERT_TRUE(test::waitForFrame(*view)) << step.what;
        ASSERT_GT(view->planePaints(), paints) << step.what;
        EXPECT_LE(worstPixelDifference(shown, test::widgetPixels(layer)), 2) << step.what;

        // Cards sit where the controller puts them, small ones drawn from pictures
        // painted for their scale on screen; the one nearest the middle takes the click.
        ConstellationCardView* nearest = nullptr;
        double best = 1e9;
        for (auto* card : view->cards()) {
            const Point at = middleOf(*card, layer);
            if (inView(at) && card->picture())
                EXPECT_NEAR(card->picture()->factor, card->state().scale * card->get_scale_factor(), 1e-9) << step.what;
            EXPECT_NEAR(at.x, card->state().center.x, 1) << step.what;
            EXPECT_NEAR(at.y, card->state().center.y, 1) << step.what;
            const double d = std::hypot(at.x - width / 2, at.y - height / 2);
            if (d < best && layer.pick(at.x, at.y, Gtk::PickFlags::DEFAULT) == card) best = d, nearest = card;
        }
        ASSERT_NE(nearest, nullptr) << step.what;
        const size_t opened = calls.opened.size();
        ASSERT_TRUE(pointerAt(layer, middleOf(*nearest, layer), "click 1")) << step.what;
        ASSERT_TRUE(runMainLoopUntil([&] { return calls.opened.size() == opened + 1; })) << step.what;
        EXPECT_EQ(calls.opened.back(), nearest->item().id) << step.what;
    }
    // A pan past a picture of the view alone paints one with a margin; pans
    // within that only move it.
    ASSERT_TRUE(test::waitForFrame(*view));
    c.scrollWheel(40, 0, false);
    ASSERT_TRUE(test::waitForFrame(*view));
    const size_t paints = view->planePaints();
    for (const auto& [dx, dy] : {std::pair{5.0, 3.0}, std::pair{-60.0, 40.0}, std::pair{100.0, -80.0}}) {
        c.scrollWheel(dx, dy, false);
        ASSERT_TRUE(test::waitForFrame(*view));
    }
    EXPECT_EQ(view->planePaints(), paints);
}

// As cards come in, and as one is hovered and left, the places of the kept
// picture that changed are painted again: the map shows what a fresh painting shows.
// Pans just past the kept picture, each way, keep what it held of the halos and
// links and paint the rest: the map shows what a painting made afresh shows.
TEST_F(ConstellationViewGui, PansPastTheKeptPictureShowWhatAFreshPaintingShows) {
    ASSERT_NO_FATAL_FAILURE(showTwoHundredTabs());
    auto& layer = view->mapLayer();
    auto& c = view->controller();
    // Zoomed in, so that halos and links lie beyond the view on every side.
    for (int i = 0; i < 3; ++i) c.zoomIn();
    ASSERT_TRUE(runMainLoopUntil([&] { return !c.isMoving(); }));
    ASSERT_TRUE(runMainLoopUntil([&] { return view->pictureStretch() == 1 && view->hasAllCards(); }));
    c.scrollWheel(30, 20, false);  // a picture with a margin
    ASSERT_TRUE(test::waitForFrame(*view));
    const struct {
        const char* what;
        double dx, dy;
    } pans[] = {
        {"right", 300, 0}, {"down", 0, 290}, {"left and up", -310, -280}, {"up and right", 170, -300},
    };
    for (const auto& pan : pans) {
        const size_t paints = view->planePaints();
        c.scrollWheel(pan.dx, pan.dy, false);
        ASSERT_TRUE(test::waitForFrame(*view)) << pan.what;
        ASSERT_GT(view->planePaints(), paints) << pan.what << ": the pan stayed within the picture";
        const auto shown = test::widgetPixels(layer);
        // The same view painted anew: a pan far away, and back.
        for (const double dx : {4000.0, -4000.0}) {
            c.scrollWheel(dx, 0, false);
            ASSERT_TRUE(test::waitForFrame(*view)) << pan.what;
        }
        EXPECT_LE(worstPixelDifference(shown, test::widgetPixels(layer)), 2) << pan.what;
    }
}

TEST_F(ConstellationViewGui, MapsFillingInAndHoveredCardsShowWhatAFreshPaintingShows) {
    auto items = window();
    for (int n = 9; n <= 200; ++n) items.push_back(tab(n, "https://site" + std::to_string(n % 40) + ".example/"));
    ASSERT_NO_FATAL_FAILURE(show(items, MotionPolicy{true, false, false}));
    ASSERT_TRUE(runMainLoopUntil([&] { return view->hasAllCards(); }));
    ASSERT_TRUE(test::waitForFrame(*view));
    auto& layer = view->mapLayer();
    auto& c = view->controller();
    // The same state, painted anew: the keyboard's mark goes and comes back.
    const auto differenceFromAFreshPainting = [&] {
        const auto shown = test::widgetPixels(layer);
        const size_t paints = view->planePaints();
        c.setKeyboard(false);
        c.setKeyboard(true);
        EXPECT_TRUE(test::waitForFrame(*view));
        EXPECT_GT(view->planePaints(), paints);
        return worstPixelDifference(shown, test::widgetPixels(layer));
    };
    EXPECT_LE(differenceFromAFreshPainting(), 2) << "filled in";

    // The row nearest the middle, hovered: it grows over its neighbours.
    ConstellationCardView* middle = cardNearestTheMiddle();
    ASSERT_NE(middle, nullptr);
    ASSERT_TRUE(pointerAt(layer, middleOf(*middle, layer), ""));
    ASSERT_TRUE(runMainLoopUntil([&] { return middle->isHovering(); }));
    ASSERT_TRUE(test::waitForFrame(*view));
    const auto hovered = test::widgetPixels(layer);
    ASSERT_TRUE(pointerAt(layer, {20, 300}, ""));
    ASSERT_TRUE(runMainLoopUntil([&] { return !middle->isHovering(); }));
    ASSERT_TRUE(test::waitForFrame(*view));
    const auto left = test::widgetPixels(layer);
    EXPECT_LE(differenceFromAFreshPainting(), 2) << "left";
    ASSERT_TRUE(pointerAt(layer, middleOf(*middle, layer), ""));
    ASSERT_TRUE(runMainLoopUntil([&] { return middle->isHovering(); }));
    ASSERT_TRUE(test::waitForFrame(*view));
    EXPECT_LE(worstPixelDifference(hovered, test::widgetPixels(layer)), 2) << "hovered again";
    EXPECT_LE(differenceFromAFreshPainting(), 2) << "hovered";
    EXPECT_GT(worstPixelDifference(hovered, left), 2) << "the hover shows";
}

// Pan frames keep the drawings of the cards the view did not place again: a card
// that draws anew by itself while the map moves shows as it draws once the pan
// rests, as a painting made afresh shows it.
TEST_F(ConstellationViewGui, ACardDrawnAnewDuringAPanShowsOnceThePanRests) {
    ASSERT_NO_FATAL_FAILURE(showTwoHundredTabs());
    auto& layer = view->mapLayer();
    auto& c = view->controller();
    ConstellationCardView* middle = cardNearestTheMiddle();
    ASSERT_NE(middle, nullptr);
    // Wheel pans have no end: nothing but the rest itself draws the map again.
    c.scrollWheel(4, 0, false);
    ASSERT_TRUE(test::waitForFrame(*view));
    const auto before = test::widgetPixels(layer);
    auto item = middle->item();
    item.title = "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW";
    middle->setItem(item);
    c.scrollWheel(4, 0, false);
    for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(test::waitForFrame(*view));
    const auto rested = test::widgetPixels(layer);

    // The same view painted anew: a pan far away, and back.
    const size_t paints = view->planePaints();
    for (const double dx : {4000.0, -4000.0}) {
        c.scrollWheel(dx, 0, false);
        ASSERT_TRUE(test::waitForFrame(*view));
    }
    for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(test::waitForFrame(*view));
    ASSERT_GT(view->planePaints(), paints);
    EXPECT_LE(worstPixelDifference(rested, test::widgetPixels(layer)), 2);
    // The renamed card shows: the picture is not the last one moved over.
    c.scrollWheel(-4, 0, false);
    ASSERT_TRUE(test::waitForFrame(*view));
    EXPECT_GT(worstPixelDifference(before, test::widgetPixels(layer)), 2);
}

// A running zoom shows the kept picture scaled where it covers the view, and its
// cards take their clicks where they show; once the scale rests the map is laid
// out and painted afresh. Changes of the cards alone (a hover) keep the painted
// halos and links, changes of the marks (a search) paint them anew.
TEST_F(ConstellationViewGui, RunningZoomsShowThePictureScaledAndRestedMapsShowAFreshPainting) {
    ASSERT_NO_FATAL_FAILURE(showTwoHundredTabs());
    auto& layer = view->mapLayer();
    auto& c = view->controller();
    const double width = layer.get_width(), height = layer.get_height();
    // Shows what a painting made afresh shows: of a region painted anew (a pan far
    // away and back), or of changed marks (the keyboard's mark goes and comes back).
    const auto expectFresh = [&](const std::string& what, bool byPan = true) {
        const auto shown = test::widgetPixels(layer);
        const size_t paints = view->planePaints();
        if (byPan) {
            for (const double dx : {4000.0, -4000.0}) {
                c.scrollWheel(dx, 0, false);
                ASSERT_TRUE(test::waitForFrame(*view)) << what;
            }
        } else {
            c.setKeyboard(false);
            c.setKeyboard(true);
        }
        ASSERT_TRUE(test::waitForFrame(*view)) << what;
        ASSERT_GT(view->planePaints(), paints) << what;
        EXPECT_LE(worstPixelDifference(shown, test::widgetPixels(layer)), 2) << what;
    };
    // The card the controller places nearest the middle is the one picked there.
    const auto expectPicks = [&](const std::string& what) {
        std::optional<ConstellationController::Card> nearest;
        for (size_t i = 0; i < c.items().size(); ++i)
            if (const auto card = c.card(i);
                card && (!nearest || std::hypot(card->center.x - width / 2, card->center.y - height / 2) <
                                         std::hypot(nearest->center.x - width / 2, nearest->center.y - height / 2)))
                nearest = card;
        ASSERT_TRUE(nearest) << what;
        Gtk::Widget* picked = layer.pick(nearest->center.x, nearest->center.y, Gtk::PickFlags::DEFAULT);
        while (picked && !dynamic_cast<ConstellationCardView*>(picked)) picked = picked->get_parent();
        ASSERT_NE(picked, nullptr) << what;
        EXPECT_EQ(static_cast<ConstellationCardView*>(picked)->item().id, nearest->id) << what;
    };
    // A fresh painting for a new scale has a margin around the view; one for a pan
    // far away and back (as `expectFresh` makes) has one around the view there.
    const struct {
        const char* what;
        std::function<void()> zoom;
        bool stretched;  // shows the kept picture scaled while it runs
    } steps[] = {
        {"wheel zooms in", [&] { for (int i = 0; i < 14; ++i) c.scrollWheel(0, 1, true); }, true},
        {"a wheel zoom out within the margin", [&] { c.scrollWheel(0, -1, true); }, true},
        {"a pinch out past the margin", [&] { c.pinchChanged(0.4); }, false},
    };
    for (const auto& step : steps) {
        const size_t paints = view->planePaints();
        const double from = c.shownScale();
        step.zoom();
        ASSERT_NE(c.shownScale(), from) << step.what;
        ASSERT_TRUE(test::waitForFrame(*view)) << step.what;
        EXPECT_EQ(view->pictureStretch() != 1, step.stretched) << step.what;
        if (step.stretched) {
            EXPECT_NEAR(view->pictureStretch(), c.shownScale() / from, 1e-9) << step.what;
            EXPECT_EQ(view->planePaints(), paints) << step.what;
        }
        expectPicks(step.what);
        if (c.viewport().baseScale) c.pinchEnded();
        ASSERT_TRUE(runMainLoopUntil([&] { return view->pictureStretch() == 1; })) << step.what;
        ASSERT_TRUE(test::waitForFrame(*view)) << step.what;
        EXPECT_GT(view->planePaints(), paints) << step.what;
        EXPECT_EQ(c.shownScale(), c.viewport().scale) << step.what;
        for (auto* card : view->cards())
            if (const auto placed = c.card(card->state().index)) {
                EXPECT_NEAR(middleOf(*card, layer).x, placed->center.x, 1) << step.what;
                EXPECT_NEAR(middleOf(*card, layer).y, placed->center.y, 1) << step.what;
            }
        expectPicks(step.what);
        expectFresh(step.what);
    }

    ConstellationCardView* hovered = nullptr;
    for (auto* card : view->cards())
        if (const Point at = middleOf(*card, layer); at.x > 100 && at.y > 100 && at.x < width - 100 && at.y < height - 150)
            hovered = card;
    ASSERT_NE(hovered, nullptr);
    ASSERT_TRUE(pointerAt(layer, middleOf(*hovered, layer), ""));
    ASSERT_TRUE(runMainLoopUntil([&] { return hovered->isHovering(); }));
    ASSERT_TRUE(test::waitForFrame(*view));
    expectFresh("a hovered card", false);

    c.setQuery("site3");
    ASSERT_TRUE(test::waitForFrame(*view));
    expectFresh("a search");
}

namespace {

using ConstellationHalos::Halo;

// A ground of `width` x `height` points at `scale`: night, and a light in a corner.
std::shared_ptr<cairo_surface_t> haloGround(int width, int height, int scale) {
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width * scale, height * scale);
    cairo_surface_set_device_scale(image, scale, scale);
    cairo_t* cr = cairo_create(image);
    cairo_set_source_rgb(cr, Veru::night.red, Veru::night.green, Veru::night.blue);
    cairo_paint(cr);
    cairo_set_source_rgba(cr, Veru::violet.red, Veru::violet.green, Veru::violet.blue, 0.3);
    cairo_rectangle(cr, 0, 0, width / 3.0, height / 3.0);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(image);
    return {image, cairo_surface_destroy};
}

std::vector<uint8_t> pixelsOf(cairo_surface_t* image) {
    cairo_surface_flush(image);
    const uint8_t* data = cairo_image_surface_get_data(image);
    return {data, data + static_cast<size_t>(cairo_image_surface_get_stride(image)) * cairo_image_surface_get_height(image)};
}

// The ground with `halos` drawn afresh over it, as the map once painted every frame.
std::vector<uint8_t> freshHalos(cairo_surface_t* ground, const std::vector<Halo>& halos) {
    double scale = 1, unused = 1;
    cairo_surface_get_device_scale(ground, &scale, &unused);
    const int width = cairo_image_surface_get_width(ground), height = cairo_image_surface_get_height(ground);
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_surface_set_device_scale(image, scale, scale);
    cairo_t* cr = cairo_create(image);
    cairo_set_source_surface(cr, ground, 0, 0);
    cairo_paint(cr);
    for (const auto& halo : halos) ConstellationHalos::draw(cr, halo);
    cairo_destroy(cr);
    auto pixels = pixelsOf(image);
    cairo_surface_destroy(image);
    return pixels;
}

// How far a painted halo may be from cairo's, in levels of a channel.
constexpr int kHaloLevels = 2;

int worstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int worst = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return a.size() == b.size() ? worst : 255;
}

}  // namespace

// Halos painted straight onto the pixels show what cairo's gradients of them
// show: centres on and within pixels, at both scales, overlapping, cut by the
// edges, over a ground that is not even. Each pixel is rounded once a halo:
// within a level, two where halos overlap.
TEST(ConstellationHalos, PaintedHalosShowWhatGradientsShow) {
    struct Case {
        const char* what;
        std::vector<Halo> halos;
        int scale;
    };
    const Case cases[] = {
        {"a centre on a pixel corner", {{{100, 90}, 60, Veru::paletteColor(0)}}, 1},
        {"a centre within a pixel", {{{100.37, 90.81}, 47.6, Veru::paletteColor(2)}}, 1},
        {"at twice the scale", {{{100.37, 90.5}, 47.6, Veru::paletteColor(3)}}, 2},
        {"a small halo", {{{60.5, 140.25}, 6.3, Veru::paletteColor(6)}}, 1},
        {"overlapping halos", {{{80.25, 80}, 55, Veru::paletteColor(1)}, {{130, 110.5}, 70.2, Veru::paletteColor(4)}}, 1},
        {"halos cut by the edges", {{{10.5, 190}, 40, Veru::paletteColor(5)}, {{215, -20}, 60, Veru::paletteColor(1)}}, 1},
        {"a halo larger than the image", {{{110, 100}, 400, Veru::paletteColor(2)}}, 1},
        {"no halos", {}, 1},
    };
    for (const auto& c : cases) {
        const auto ground = haloGround(220, 200, c.scale);
        const auto fresh = freshHalos(ground.get(), c.halos);
        ConstellationHalos::paint(ground.get(), c.halos);
        EXPECT_LE(worstDifference(pixelsOf(ground.get()), fresh), kHaloLevels) << c.what;
    }
}

// The ground's pixels, computed straight away, show what cairo's gradients of it
// show: both lights, at both scales, in views smaller and larger than the corner's
// light and wider than the middle's glow reaches, private or not. Each pixel is
// rounded as cairo rounds it, but the steps of a light are not cairo's: within a
// level, two for a few pixels.
TEST(ConstellationGround, PaintedGroundShowsWhatGradientsShow) {
    struct Case {
        const char* what;
        int width, height, scale;
        bool isPrivate;
    };
    const Case cases[] = {
        {"a small view", 320, 200, 1, false},
        {"a view past the corner's light", 900, 760, 1, false},
        {"a view wider than the glow reaches", 2000, 120, 1, false},
        {"at twice the scale", 410, 230, 2, false},
        {"a private view", 640, 380, 1, true},
        {"an odd size", 333, 97, 1, false},
    };
    for (const auto& c : cases) {
        const auto painted = ConstellationGround::paint(c.width, c.height, c.scale, c.isPrivate);
        ASSERT_EQ(cairo_image_surface_get_width(painted.get()), c.width * c.scale) << c.what;
        ASSERT_EQ(cairo_image_surface_get_height(painted.get()), c.height * c.scale) << c.what;
        double sx = 0, sy = 0;
        cairo_surface_get_device_scale(painted.get(), &sx, &sy);
        EXPECT_EQ(sx, c.scale) << c.what;
        cairo_surface_t* drawn = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, c.width * c.scale, c.height * c.scale);
        cairo_surface_set_device_scale(drawn, c.scale, c.scale);
        cairo_t* cr = cairo_create(drawn);
        ConstellationGround::draw(cr, c.width, c.height, c.isPrivate);
        cairo_destroy(cr);
        EXPECT_LE(worstDifference(pixelsOf(painted.get()), pixelsOf(drawn)), 2) << c.what;
        cairo_surface_destroy(drawn);
    }
}

// Links painted straight onto the pixels cover what cairo's strokes of them
// cover: the same ink in all (within 3%), and each pixel within a quarter of the
// line's alpha (cairo counts a pixel's cover in quarter-pixel rows), or two
// fifths at the dash ends of a slanted line (cut across the line by cairo, along
// the pixel column here).
TEST(ConstellationLinks, PaintedLinksCoverWhatStrokesCover) {
    using ConstellationLinks::Line;
    const Rgba cyan = Veru::cyan.opacity(0.55), white{1, 1, 1, 0.2};
    const struct {
        const char* what;
        Line line;
        int scale;
    } cases[] = {
        {"level", {{10, 40.5}, {150, 40.5}, white, 1, false}, 1},
        {"upright", {{60.5, 5}, {60.5, 110}, white, 1, false}, 1},
        {"shallow", {{5, 20}, {150, 70}, cyan, 1.4, false}, 1},
        {"steep, drawn backwards", {{90, 115}, {40, 4}, cyan, 1.4, false}, 1},
        {"dashed level", {{10.5, 60.5}, {140.5, 60.5}, cyan, 1.4, true}, 1},
        {"dashed slanted backwards", {{150, 100}, {20, 10}, cyan, 1.4, true}, 1},
        {"at twice the scale", {{5, 20}, {150, 70}, cyan, 1.4, true}, 2},
        {"leaving the picture", {{-40, -30}, {200, 150}, white, 1, false}, 1},
    };
    for (const auto& c : cases) {
        const auto image = [&](bool stroked) {
            cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 160 * c.scale, 120 * c.scale);
            cairo_surface_set_device_scale(surface, c.scale, c.scale);
            if (stroked) {
                cairo_t* cr = cairo_create(surface);
                ConstellationLinks::stroke(cr, c.line);
                cairo_destroy(cr);
            } else {
                ConstellationLinks::paint(surface, {c.line});
            }
            auto pixels = pixelsOf(surface);
            cairo_surface_destroy(surface);
            return pixels;
        };
        const auto painted = image(false), stroked = image(true);
        ASSERT_EQ(painted.size(), stroked.size());
        double inkPainted = 0, inkStroked = 0;
        int worst = 0;
        for (size_t i = 3; i < painted.size(); i += 4) {  // alpha
            inkPainted += painted[i];
            inkStroked += stroked[i];
            worst = std::max(worst, std::abs(int(painted[i]) - int(stroked[i])));
        }
        EXPECT_GT(inkStroked, 0) << c.what;
        EXPECT_NEAR(inkPainted, inkStroked, inkStroked * 0.03) << c.what;
        const bool slantedDashes = c.line.dashed && c.line.from.y != c.line.to.y;
        EXPECT_LE(worst, static_cast<int>(c.line.color.alpha * 255 * (slantedDashes ? 0.4 : 0.25))) << c.what;
    }
}
