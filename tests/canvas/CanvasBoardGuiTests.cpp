#include "canvas/CanvasController.hpp"
#include "canvas/CanvasStore.hpp"
#include "canvas/CanvasZoom.hpp"
#include "canvas/views/CanvasBoardSurface.hpp"
#include "canvas/views/CanvasCardView.hpp"
#include "canvas/views/CanvasConnectionLayer.hpp"
#include "design/NoHapticPerformer.hpp"
#include "design/VeruHaptics.hpp"
#include "design/components/ScrollWheelReader.hpp"
#include "design/components/VeruChip.hpp"
#include "design/components/VeruEmptyState.hpp"
#include "design/components/VeruEnvironment.hpp"
#include "design/components/VeruGrid.hpp"
#include "design/components/VeruIconButton.hpp"
#include "design/components/VeruStyleProvider.hpp"
#include "design/components/VeruSurface.hpp"
#include "platform/gtk/GlibScheduler.hpp"
#include "platform/gtk/PixbufPngEncoder.hpp"
#include "support/RecordingHapticPerformer.hpp"
#include "support/ScratchFolder.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/KeyPresses.hpp"
#include "support/gui/PaintedPixels.hpp"
#include "support/gui/PointerClicks.hpp"
#include "support/gui/Screenshots.hpp"
#include "support/gui/WidgetLookup.hpp"
#include "support/gui/TestPictures.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <sys/stat.h>

using namespace quarn;
using namespace std::chrono_literals;
using Kind = CanvasCard::Kind;
using test::runMainLoopUntil;
namespace fs = std::filesystem;

namespace {

// A JPEG or PNG of w × h pixels made by gdk-pixbuf.
std::string imageBytes(int w, int h, const char* type) { return test::pictureBytes(w, h, 0x3366ccff, type); }

const std::string kPngSignature("\x89PNG\r\n\x1a\n", 8);

// A plain window hosting the board surface over a real controller and store.
class CanvasBoardGuiTest : public ::testing::Test {
protected:
    test::ScratchFolder root{"quarn-canvas-gui"};
    GlibScheduler scheduler;
    std::shared_ptr<CanvasStore> store = std::make_shared<CanvasStore>(root / "Canvas");
    std::unique_ptr<CanvasController> controller = std::make_unique<CanvasController>(store, scheduler);
    std::shared_ptr<test::RecordingHapticPerformer> haptics = std::make_shared<test::RecordingHapticPerformer>();
    std::vector<std::string> opened;
    std::unique_ptr<Gtk::Window> window;
    CanvasBoardSurface* board = nullptr;

    void SetUp() override {
        VeruHaptics::setPerformer(haptics);
        VeruStyleProvider::install();
    }
    void TearDown() override {
        window.reset();
        controller.reset();
        VeruHaptics::setPerformer(std::make_shared<NoHapticPerformer>());
    }

    void show(int width = 1000, int height = 700) {
        window = std::make_unique<Gtk::Window>();
        window->set_default_size(width, height);
        board = Gtk::make_managed<CanvasBoardSurface>(
            *controller, [this](const Url& url) { opened.push_back(url.absoluteString()); }, scheduler);
        window->set_child(*board);
        window->present();
        ASSERT_TRUE(test::waitForFrame(*board));
        ASSERT_TRUE(runMainLoopUntil([&] { return board->get_width() > 0; }));
    }
    Uuid add(Kind kind, Point centre, std::string title = "", std::optional<std::string> url = {},
             std::optional<std::string> asset = {}) {
        std::optional<CanvasCard> added;
        controller->mutate([&](CanvasBoard& b) { added = b.addCard(kind, title, "", url, asset, centre); });
        return added->id;
    }
    const CanvasCard& card(const Uuid& id) { return *controller->board().findCard(id); }
    GtkWidget* viewOf(const Uuid& id) {
        auto* view = board->cardView(id);
        return view ? GTK_WIDGET(view->gobj()) : nullptr;
    }
    GtkWidget* surface() { return GTK_WIDGET(board->surface().gobj()); }
    bool press(const std::string& keys) { return test::pressKeys(GTK_WINDOW(window->gobj()), keys); }
    // A surface point of a canvas point.
    Point screen(Point canvas) { return board->transform().toScreen(canvas); }
    // Sets the viewport and waits for the surface to be laid out with it.
    void setViewport(double scale, double dx = 0, double dy = 0) {
        VeruViewport v;
        v.scale = scale;
        v.offset = {dx, dy};
        controller->viewport = v;
        ASSERT_TRUE(test::waitForFrame(*board));
    }
    std::optional<CanvasBoard> boardOnDisk() {
        store->waitForWrites();
        auto file = root / "Canvas" / (controller->board().id.toString() + ".json");
        if (!fs::exists(file)) return std::nullopt;
        return CanvasStore::decodeBoard(test::readText(file));
    }
};

TEST_F(CanvasBoardGuiTest, ClicksSelectAndBackgroundClears) {
    auto a = add(Kind::text, {-300, 0}, "a");
    auto b = add(Kind::text, {0, 0}, "b");
    auto c = add(Kind::link, {300, 0}, "c", "https://c.example/");
    show();
    setViewport(1);
    // A double click on a link card opens its address. First: a card's click
    // gesture counts a double click from the first press of a series, so a
    // click on it just before would cut the pair in two.
    ASSERT_TRUE(test::clickAt(viewOf(c), 30, 30, 2));
    ASSERT_TRUE(runMainLoopUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened[0], "https://c.example/");

    ASSERT_TRUE(test::clickWidget(viewOf(a)));
    ASSERT_TRUE(runMainLoopUntil([&] { return controller->selection() == std::set<Uuid>{a}; }));
    ASSERT_TRUE(runMainLoopUntil([&] { return board->cardView(a)->isHovering(); }));
    ASSERT_TRUE(test::clickAt(viewOf(b), 20, 20, 1, "ctrl"));
    ASSERT_TRUE(runMainLoopUntil([&] { return controller->selection() == std::set<Uuid>{a, b}; }));
    ASSERT_TRUE(test::clickAt(viewOf(c), 20, 20, 1, "shift"));
    ASSERT_TRUE(runMainLoopUntil([&] { return controller->selection().size() == 3; }));
    EXPECT_TRUE(board->cardView(b)->surface().isLuminous());
    // Ctrl toggles it out again; clicked elsewhere on the card, so that the two
    // clicks on it never make a double click.
    ASSERT_TRUE(test::clickAt(viewOf(b), 90, 60, 1, "ctrl"));
    ASSERT_TRUE(runMainLoopUntil([&] { return controller->selection() == std::set<Uuid>{a, c}; }));

    auto empty = screen({0, 250});
    ASSERT_TRUE(test::clickAt(surface(), empty.x, empty.y));
    ASSERT_TRUE(runMainLoopUntil([&] { return controller->selection().empty(); }));
}

TEST_F(CanvasBoardGuiTest, DoubleClickWritesANoteSavedAfterTheLastKey) {
    add(Kind::text, {-400, -250}, "corner");
    show();
    setViewport(1);
    auto at = screen({100, 50});
    ASSERT_TRUE(test::clickAt(surface(), at.x, at.y, 2));
    ASSERT_TRUE(runMainLoopUntil([&] { return controller->editing().has_value(); }));
    const auto note = *controller->editing();
    EXPECT_EQ(card(note).kind, Kind::note);
    EXPECT_DOUBLE_EQ(card(note).x + card(note).width / 2, 100);
    EXPECT_DOUBLE_EQ(card(note).y + card(note).height / 2, 50);
    EXPECT_EQ(controller->selection(), std::set<Uuid>{note});
    ASSERT_TRUE(runMainLoopUntil([&] {
        auto* view = board->cardView(note);
        return view && view->editor() && view->editor()->has_focus();
    }));

    ASSERT_TRUE(press("h i"));
    ASSERT_TRUE(runMainLoopUntil([&] { return card(note).text == "hi"; }));
    EXPECT_TRUE(controller->isSavePending());  // written 0.45 s after the last key
    ASSERT_TRUE(runMainLoopUntil([&] { return !controller->isSavePending(); }));
    auto disk = boardOnDisk();
    ASSERT_TRUE(disk);
    ASSERT_TRUE(disk->findCard(note));
    EXPECT_EQ(disk->findCard(note)->text, "hi");

    // Delete goes to the editor while it is open; Escape closes it first.
    ASSERT_TRUE(press("Escape"));
    ASSERT_TRUE(runMainLoopUntil([&] { return !controller->editing(); }));
    EXPECT_EQ(controller->selection(), std::set<Uuid>{note});
}

TEST_F(CanvasBoardGuiTest, DraggingMovesSelectionWithGuidesThenClearsThem) {
    auto a = add(Kind::text, {-200, -150}, "a");
    auto b = add(Kind::text, {200, -150}, "b");
    auto c = add(Kind::text, {0, 150}, "c");
    show();
    setViewport(1);
    const auto a0 = card(a), b0 = card(b), c0 = card(c);

    // The selection moves together; c's left edge lands 3 points off a's and snaps.
    controller->selection = std::set<Uuid>{b, c};
    std::vector<bool> guidesSeen;
    auto watch = controller->guides.observe(
        [&](const CanvasBoard::Snap& s) { guidesSeen.push_back(!s.verticalGuides.empty()); });
    const double dx = a0.x - c0.x + 3;
    ASSERT_TRUE(test::dragBetween(viewOf(c), 40, 40, 40 + dx, 40, 8));
    ASSERT_TRUE(runMainLoopUntil([&] { return !board->cardView(c)->isDragging() && card(c).x == a0.x; }));
    watch.disconnect();
    EXPECT_DOUBLE_EQ(card(b).x - b0.x, card(c).x - c0.x);
    EXPECT_EQ(card(a).x, a0.x);
    EXPECT_TRUE(std::find(guidesSeen.begin(), guidesSeen.end(), true) != guidesSeen.end());
    EXPECT_EQ(controller->guides(), CanvasBoard::Snap{});
    EXPECT_GE(haptics->alignments, 1);

    // An unselected card moves alone and becomes the selection.
    const auto b1 = card(b), c1 = card(c);
    ASSERT_TRUE(test::dragBetween(viewOf(a), 40, 40, 40, 140, 5));
    ASSERT_TRUE(runMainLoopUntil([&] { return !board->cardView(a)->isDragging() && card(a).y > a0.y + 50; }));
    EXPECT_EQ(controller->selection(), std::set<Uuid>{a});
    EXPECT_EQ(card(b).y, b1.y);
    EXPECT_EQ(card(c).y, c1.y);

    // While a note is edited, dragging it moves nothing.
    controller->editing = b;
    ASSERT_TRUE(test::waitForFrame(*board));
    const auto b2 = card(b);
    ASSERT_TRUE(test::dragBetween(viewOf(b), 40, 40, 140, 140, 5));
    ASSERT_TRUE(test::runPendingWork());
    EXPECT_EQ(card(b).x, b2.x);
    EXPECT_EQ(card(b).y, b2.y);
    EXPECT_EQ(controller->guides(), CanvasBoard::Snap{});
}

TEST_F(CanvasBoardGuiTest, WheelPansCtrlWheelZoomsAboutTheCentre) {
    add(Kind::text, {0, 0}, "a");
    show();
    setViewport(1);
    ASSERT_TRUE(test::scrollAt(surface(), 100, 100, 2));
    ASSERT_TRUE(runMainLoopUntil([&] { return controller->viewport().offset.height == -16; }));
    EXPECT_EQ(controller->viewport().scale, 1);

    const auto centre = board->transform().toCanvas({board->get_width() / 2.0, board->get_height() / 2.0});
    ASSERT_TRUE(test::scrollAt(surface(), 100, 100, -1, "ctrl"));
    ASSERT_TRUE(runMainLoopUntil([&] { return controller->viewport().scale == 1.05; }));
    auto after = board->transform().toScreen(centre);
    EXPECT_NEAR(after.x, board->get_width() / 2.0, 1e-6);
    EXPECT_NEAR(after.y, board->get_height() / 2.0, 1e-6);
}

// Xvfb has no touchpad: the zoom gesture's signals are emitted as it would.
TEST_F(CanvasBoardGuiTest, PinchZoomsAboutTheCentreWithinLimits) {
    add(Kind::text, {0, 0}, "a");
    show();
    setViewport(1, 40, 0);
    auto* gesture = board->pinchGesture()->gobj();
    g_signal_emit_by_name(gesture, "begin", nullptr);
    g_signal_emit_by_name(gesture, "scale-changed", 2.0);
    EXPECT_DOUBLE_EQ(controller->viewport().scale, 2);
    EXPECT_DOUBLE_EQ(controller->viewport().offset.width, 80);  // the centre's canvas point stays
    EXPECT_EQ(controller->viewport().baseScale, 1);
    g_signal_emit_by_name(gesture, "scale-changed", 2.005);  // under 0.01: not reported
    EXPECT_DOUBLE_EQ(controller->viewport().scale, 2);
    g_signal_emit_by_name(gesture, "scale-changed", 9.0);
    EXPECT_DOUBLE_EQ(controller->viewport().scale, CanvasZoom::kMaxScale);
    g_signal_emit_by_name(gesture, "end", nullptr);
    EXPECT_FALSE(controller->viewport().baseScale);
    EXPECT_FALSE(controller->viewport().baseOffset);
}

TEST_F(CanvasBoardGuiTest, DeleteAndEscapeKeys) {
    auto a = add(Kind::text, {-200, 0}, "a");
    auto b = add(Kind::text, {200, 0}, "b");
    show();
    setViewport(1);
    // A background click focuses the surface; its release clears the selection.
    controller->selection = std::set<Uuid>{a};
    auto empty = screen({0, 250});
    ASSERT_TRUE(test::clickAt(surface(), empty.x, empty.y));
    ASSERT_TRUE(runMainLoopUntil([&] { return board->has_focus() && controller->selection().empty(); }));

    controller->selection = std::set<Uuid>{a, b};
    controller->connectingFrom = a;
    ASSERT_TRUE(press("Escape"));
    ASSERT_TRUE(runMainLoopUntil([&] { return !controller->connectingFrom(); }));
    EXPECT_EQ(controller->selection().size(), 2u);
    ASSERT_TRUE(press("Escape"));
    ASSERT_TRUE(runMainLoopUntil([&] { return controller->selection().empty(); }));

    controller->selection = std::set<Uuid>{b};
    ASSERT_TRUE(press("Delete"));
    ASSERT_TRUE(runMainLoopUntil([&] { return controller->board().cards.size() == 1; }));
    EXPECT_TRUE(controller->board().findCard(a));
    EXPECT_TRUE(controller->selection().empty());
    ASSERT_TRUE(runMainLoopUntil([&] { return board->cardView(b) == nullptr; }));
}

TEST_F(CanvasBoardGuiTest, ConnectByMenuAndClickDrawsTheCurveAgainRemovesIt) {
    auto a = add(Kind::text, {-200, 0}, "a");
    auto b = add(Kind::text, {200, 0}, "b");
    show();
    setViewport(1);
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(test::clickAt(viewOf(a), 20, 20, 1, "", 3));
        ASSERT_TRUE(runMainLoopUntil([&] { return board->cardView(a)->menu() && board->cardView(a)->menu()->is_visible(); }));
        // The menu's "Connect to Another Card" item.
        const auto items = CanvasCardActions::menu(card(a));
        size_t index = 0;
        while (items[index].action != CanvasCardActions::MenuItem::Action::connect) ++index;
        board->cardView(a)->menu()->popdown();
        // Closed first: an open menu takes the next click outside it.
        ASSERT_TRUE(runMainLoopUntil([&] { return !board->cardView(a)->menu()->get_mapped(); }));
        ASSERT_TRUE(gtk_widget_activate_action(viewOf(a), ("card.item" + std::to_string(index)).c_str(), nullptr));
        EXPECT_EQ(controller->connectingFrom(), a);
        ASSERT_TRUE(test::clickAt(viewOf(b), 20 + 80 * round, 20));
        ASSERT_TRUE(runMainLoopUntil([&] { return !controller->connectingFrom(); }));
        ASSERT_TRUE(test::waitForFrame(*board));
        EXPECT_EQ(controller->board().connections.size(), round == 0 ? 1u : 0u);
        EXPECT_EQ(board->lastDrawn().connections, round == 0 ? 1u : 0u);
    }
}

TEST_F(CanvasBoardGuiTest, GroupChipAboveThresholdAndPanThroughFramesBelowIt) {
    auto a = add(Kind::text, {-150, 0}, "a");
    auto b = add(Kind::text, {150, 0}, "b");
    show();
    controller->selection = std::set<Uuid>{a, b};
    setViewport(1);
    // Group Selection from the bar.
    VeruIconButton* groupButton = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] {
        for (auto* button : test::descendants<VeruIconButton>(board->bar()))
            if (button->get_tooltip_text() == "Group Selection") groupButton = button;
        return groupButton != nullptr;
    }));
    ASSERT_TRUE(test::clickWidget(GTK_WIDGET(groupButton->gobj())));
    ASSERT_TRUE(runMainLoopUntil([&] { return controller->board().groups.size() == 1; }));
    EXPECT_EQ(controller->selection().size(), 2u);
    const Uuid groupID = controller->board().groups.at(0).id;
    setViewport(0.5);
    auto* chip = board->groupChip(groupID);
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->get_opacity(), 1);
    EXPECT_EQ(board->lastDrawn().groupFrames, 1u);
    ASSERT_TRUE(test::clickAt(GTK_WIDGET(chip->gobj()), 5, 5, 1, "", 3));
    GtkWidget* menu = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] {
        menu = test::findWidgetByName(GTK_WIDGET(chip->gobj()), "canvas-group-menu");
        return menu && gtk_widget_get_visible(menu);
    }));
    gtk_popover_popdown(GTK_POPOVER(menu));
    ASSERT_TRUE(runMainLoopUntil([&] { return !gtk_widget_get_mapped(menu); }));
    ASSERT_TRUE(gtk_widget_activate_action(GTK_WIDGET(chip->gobj()), "board.ungroup", "s",
                                           groupID.toString().c_str()));
    EXPECT_TRUE(controller->board().groups.empty());

    // At 0.4 the chip is gone and a drag inside the frame pans.
    controller->groupCards({a, b});
    setViewport(0.4);
    const auto id = controller->board().groups.at(0).id;
    ASSERT_TRUE(board->groupChip(id));
    EXPECT_EQ(board->groupChip(id)->get_opacity(), 0);
    EXPECT_FALSE(board->groupChip(id)->get_can_target());
    auto inside = screen({0, 0});  // between the two cards, inside the frame
    ASSERT_TRUE(board->isBackground(inside.x, inside.y));
    ASSERT_TRUE(test::dragBetween(surface(), inside.x, inside.y, inside.x + 60, inside.y + 30, 6));
    // The release ends the pan.
    ASSERT_TRUE(runMainLoopUntil([&] {
        return controller->viewport().offset == VeruViewport::Size{60, 30} && !controller->viewport().baseOffset;
    }));
    setViewport(0.5);
    EXPECT_FALSE(board->isBackground(inside.x, inside.y));
}

// The bar springs to its new size when the number of selected cards changes: every
// frame of the way is drawn at an in-between size, and it rests at the content's
// own width. Under reduced motion it eases there without passing it.
TEST_F(CanvasBoardGuiTest, BarChangesSizeWithTheSelectionAlongTheMotionPolicy) {
    struct Case {
        const char* name;
        bool reduceMotion;
    };
    for (const Case& c : {Case{"spring", false}, Case{"reduced motion", true}}) {
        SCOPED_TRACE(c.name);
        controller->selection = std::set<Uuid>{};
        auto a = add(Kind::text, {-150, 0}, "a");
        show();
        MotionPolicy policy;
        policy.reduceMotion = c.reduceMotion;
        VeruEnvironment::overridePolicy(*board, policy);
        setViewport(1);
        GtkWidget* bar = GTK_WIDGET(board->bar().gobj());
        ASSERT_TRUE(runMainLoopUntil([&] { return gtk_widget_get_width(bar) > 0 && !board->isBarAnimating(); }));
        const int before = gtk_widget_get_width(bar);

        std::vector<int> widths;
        const guint tick = gtk_widget_add_tick_callback(
            bar,
            [](GtkWidget* w, GdkFrameClock*, gpointer data) -> gboolean {
                static_cast<std::vector<int>*>(data)->push_back(gtk_widget_get_width(w));
                return G_SOURCE_CONTINUE;
            },
            &widths, nullptr);
        controller->selection = std::set<Uuid>{a};
        ASSERT_TRUE(runMainLoopUntil([&] { return board->isBarAnimating(); }));
        ASSERT_TRUE(runMainLoopUntil([&] { return !board->isBarAnimating(); }));
        ASSERT_TRUE(test::waitForFrame(board->bar()));
        gtk_widget_remove_tick_callback(bar, tick);

        int natural = 0, ignore = 0;
        gtk_widget_measure(gtk_widget_get_first_child(bar), GTK_ORIENTATION_HORIZONTAL, -1, &ignore, &natural, nullptr,
                           nullptr);
        const int after = gtk_widget_get_width(bar);
        EXPECT_EQ(after, natural);
        EXPECT_GT(after, before + 40);  // the count, Connect and Delete came in
        const bool inBetween = std::any_of(widths.begin(), widths.end(), [&](int w) { return w > before && w < after; });
        EXPECT_TRUE(inBetween);
        if (c.reduceMotion) {
            EXPECT_TRUE(std::is_sorted(widths.begin(), widths.end()));
            EXPECT_LE(*std::max_element(widths.begin(), widths.end()), after);
        }
        // The buttons that came in work once it rests.
        VeruIconButton* remove = nullptr;
        for (auto* button : test::descendants<VeruIconButton>(board->bar()))
            if (button->get_tooltip_text() == "Delete Selection") remove = button;
        ASSERT_TRUE(remove);
        ASSERT_TRUE(test::clickWidget(GTK_WIDGET(remove->gobj())));
        ASSERT_TRUE(runMainLoopUntil([&] { return controller->board().cards.empty(); }));
        window.reset();
    }
}

// A pan or a drag leaves the bar's widgets as they are; a zoom rewrites only the
// level; a new selection builds it again.
TEST_F(CanvasBoardGuiTest, BarIsRebuiltOnlyWhenWhatItShowsChanges) {
    auto a = add(Kind::text, {-150, 0}, "a");
    show();
    setViewport(1);
    Gtk::Widget& bar = board->bar();
    ASSERT_TRUE(runMainLoopUntil([&] { return !test::descendants<VeruIconButton>(bar).empty(); }));
    auto buttons = test::descendants<VeruIconButton>(bar);
    auto* level = GTK_LABEL(test::findWidgetByName(GTK_WIDGET(bar.gobj()), "canvas-zoom-level"));
    ASSERT_TRUE(level);
    EXPECT_STREQ(gtk_label_get_text(level), "100 %");

    setViewport(1, 120, -40);
    controller->mutate([&](CanvasBoard& b) {
        auto moved = *b.findCard(a);
        moved.x += 30;
        b.updateCard(moved, CanvasBoard::now());
    });
    ASSERT_TRUE(test::waitForFrame(*board));
    ASSERT_TRUE(runMainLoopUntil([&] { return !board->isBarAnimating(); }));
    EXPECT_EQ(test::descendants<VeruIconButton>(bar), buttons);

    setViewport(0.5, 120, -40);
    ASSERT_TRUE(runMainLoopUntil([&] { return std::string(gtk_label_get_text(level)) == "50 %"; }));
    EXPECT_EQ(test::descendants<VeruIconButton>(bar), buttons);
    EXPECT_EQ(GTK_LABEL(test::findWidgetByName(GTK_WIDGET(bar.gobj()), "canvas-zoom-level")), level);

    controller->selection = std::set<Uuid>{a};
    ASSERT_TRUE(runMainLoopUntil([&] { return test::descendants<VeruIconButton>(bar).size() > buttons.size(); }));
    auto* newLevel = GTK_LABEL(test::findWidgetByName(GTK_WIDGET(bar.gobj()), "canvas-zoom-level"));
    ASSERT_TRUE(newLevel);
    EXPECT_STREQ(gtk_label_get_text(newLevel), "50 %");
}

TEST_F(CanvasBoardGuiTest, FitsOnFirstShowOnlyAndBuildsOnlyVisibleCards) {
    auto near = add(Kind::text, {0, 0}, "near");
    auto far = add(Kind::text, {3000, 2000}, "far");
    show();
    EXPECT_FALSE(controller->viewport() == VeruViewport{});  // fitted
    EXPECT_TRUE(board->cardView(near));
    EXPECT_TRUE(board->cardView(far));

    setViewport(1, 10, 0);  // panned a little
    EXPECT_TRUE(board->cardView(near));
    EXPECT_FALSE(board->cardView(far));  // out of view: not built
    // Shown again: the viewport is no longer the initial one, so it stays.
    board->set_visible(false);
    ASSERT_TRUE(test::runPendingWork());
    board->set_visible(true);
    ASSERT_TRUE(test::waitForFrame(*board));
    EXPECT_EQ(controller->viewport().scale, 1);
    EXPECT_EQ(controller->viewport().offset, (VeruViewport::Size{10, 0}));
}

TEST_F(CanvasBoardGuiTest, ACrowdedViewBuildsEveryCardInItAndACardPannedIntoViewTakesClicks) {
    // 120 cards, all in view at scale 0.25, more than one frame builds.
    std::vector<Uuid> crowd;
    for (int i = 0; i < 120; ++i) crowd.push_back(add(Kind::text, {(i % 12) * 300.0 - 1650, (i / 12) * 150.0 - 675}));
    auto far = add(Kind::link, {6000, 0}, "far", "https://far.example/");
    show();
    setViewport(0.25);
    ASSERT_TRUE(runMainLoopUntil([&] {
        return std::ranges::all_of(crowd, [&](const Uuid& id) { return board->cardView(id) != nullptr; });
    }));
    EXPECT_FALSE(board->cardView(far));

    // Panned so that only the far card is in view: it is built, the crowd let go.
    setViewport(1, -6000, 0);
    ASSERT_TRUE(runMainLoopUntil([&] { return viewOf(far) && gtk_widget_get_mapped(viewOf(far)); }));
    EXPECT_EQ(board->cardViews().size(), 1u);
    ASSERT_TRUE(test::clickWidget(viewOf(far)));
    ASSERT_TRUE(runMainLoopUntil([&] { return controller->selection() == std::set<Uuid>{far}; }));
}

// Cards are copied from pictures painted once; whatever the board went through,
// the window once the scale rests must show what the cards drawing themselves show.
TEST_F(CanvasBoardGuiTest, CardPicturesAtRestShowWhatCardsDrawingThemselvesShow) {
    std::vector<Uuid> cards;
    const Kind kinds[] = {Kind::text, Kind::link, Kind::text, Kind::pdf};
    for (int i = 0; i < 48; ++i)
        cards.push_back(add(kinds[i % 4], {(i % 8) * 280.0 - 1000, (i / 8) * 220.0 - 550}, "Card " + std::to_string(i),
                            i % 4 == 1 ? std::optional<std::string>("https://site.example/" + std::to_string(i))
                                       : std::nullopt));
    controller->mutate([&](CanvasBoard& b) { b.toggleConnection(cards[0], cards[9], CanvasBoard::now()); });
    show(900, 640);
    setViewport(0.5);

    auto rested = [&] {
        return !board->isZooming() && !board->isBarAnimating() && !board->isBarRebuildPending() &&
               std::ranges::all_of(board->cardViews(), [&](const auto& entry) {
                   return entry.second->pictureScale() == controller->viewport().scale;
               });
    };
    // The window's pixels once two frames in a row show the same.
    auto settledPixels = [&] {
        test::WidgetPixels last;
        EXPECT_TRUE(runMainLoopUntil([&] {
            if (!test::waitForFrame(*board)) return false;
            auto now = test::widgetPixels(*window);
            const bool same = now.pixels == last.pixels;
            last = std::move(now);
            return same && rested();
        }));
        return last;
    };
    auto worst = [](const test::WidgetPixels& a, const test::WidgetPixels& b) {
        if (a.width != b.width || a.height != b.height) return 256;
        int most = 0;
        for (size_t i = 0; i < a.pixels.size(); ++i)
            for (int shift = 0; shift < 32; shift += 8)
                most = std::max(most, std::abs(static_cast<int>((a.pixels[i] >> shift) & 0xff) -
                                               static_cast<int>((b.pixels[i] >> shift) & 0xff)));
        return most;
    };
    auto wheelZoom = [&](int notches) {
        for (int i = 0; i < std::abs(notches); ++i) board->wheel().deliver(0, notches > 0 ? 1 : -1, false, true);
    };
    struct Step {
        const char* name;
        std::function<void()> act;
    };
    const Step steps[] = {
        {"at rest", [] {}},
        {"zoomed out by the wheel", [&] { wheelZoom(5); }},
        {"a card's title edited",
         [&] {
             auto changed = card(cards[20]);
             changed.title = "A new title";
             controller->mutate([&](CanvasBoard& b) { b.updateCard(changed, CanvasBoard::now()); });
         }},
        {"a card selected", [&] { controller->selection = std::set<Uuid>{cards[27]}; }},
        {"panned: cards come into view", [&] { setViewport(controller->viewport().scale, 260, 190); }},
        {"zoomed in by the wheel, a card dimmed by a search",
         [&] {
             wheelZoom(-7);
             controller->query = "Card 2";
         }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        const auto pictured = settledPixels();
        EXPECT_GT(board->lastDrawn().cardPictures, 0u);
        EXPECT_EQ(board->lastDrawn().cardsInFull, 0u);
        board->drawCardsInFull(true);
        const auto full = [&] {
            test::WidgetPixels last;
            EXPECT_TRUE(runMainLoopUntil([&] {
                if (!test::waitForFrame(*board)) return false;
                auto now = test::widgetPixels(*window);
                const bool same = now.pixels == last.pixels && board->lastDrawn().cardPictures == 0;
                last = std::move(now);
                return same;
            }));
            return last;
        }();
        EXPECT_GT(board->lastDrawn().cardsInFull, 0u);
        // A picture is the content blended onto a clear image, then onto the board:
        // premultiplied 8-bit rounding, a level or two where shadows and edges are partly clear.
        EXPECT_LE(worst(pictured, full), 3);
        board->drawCardsInFull(false);
    }
}

// While a zoom runs cards show pictures painted for an earlier scale; a change
// to what a card shows paints its picture anew at once.
TEST_F(CanvasBoardGuiTest, ACardChangedDuringAZoomPaintsItsPictureAnew) {
    std::vector<Uuid> cards;
    for (int i = 0; i < 12; ++i) cards.push_back(add(Kind::text, {(i % 4) * 280.0 - 420, (i / 4) * 220.0 - 220}));
    show(900, 640);
    setViewport(0.6);
    ASSERT_TRUE(runMainLoopUntil([&] { return !board->isZooming() && board->cardViews().size() == cards.size(); }));
    ASSERT_TRUE(test::waitForFrame(*board));
    auto* edited = board->cardView(cards[5]);
    auto* selected = board->cardView(cards[6]);
    ASSERT_TRUE(edited && selected && edited->picture());

    board->wheel().deliver(0, 1, false, true);
    ASSERT_TRUE(board->isZooming());
    EXPECT_EQ(edited->pictureScale(), 0.6);  // shown scaled, not painted again
    ASSERT_TRUE(test::waitForFrame(*board));
    const size_t editedPaints = edited->picturesPainted(), selectedPaints = selected->picturesPainted();
    auto changed = card(cards[5]);
    changed.text = "Written during the zoom";
    controller->mutate([&](CanvasBoard& b) { b.updateCard(changed, CanvasBoard::now()); });
    controller->selection = std::set<Uuid>{cards[6]};
    ASSERT_TRUE(test::waitForFrame(*board));
    EXPECT_GT(edited->picturesPainted(), editedPaints);
    EXPECT_GT(selected->picturesPainted(), selectedPaints);
    // Once the scale rests every card is painted for it.
    ASSERT_TRUE(runMainLoopUntil([&] { return !board->isZooming(); }));
    ASSERT_TRUE(test::waitForFrame(*board));
    for (const auto& [id, view] : board->cardViews()) {
        ASSERT_TRUE(view->picture());
        EXPECT_DOUBLE_EQ(view->picture()->factor, controller->viewport().scale * view->get_scale_factor());
    }
}

// A zoom shows a card's kept picture shrunk up to a quarter or enlarged up to twice;
// only past that is it painted anew before the zoom rests.
TEST_F(CanvasBoardGuiTest, AZoomPaintsCardPicturesAnewOnlyPastAQuarterOrTwice) {
    std::vector<Uuid> cards;
    for (int i = 0; i < 12; ++i) cards.push_back(add(Kind::text, {(i % 4) * 280.0 - 420, (i / 4) * 220.0 - 220}));
    show(900, 640);
    setViewport(0.9);
    ASSERT_TRUE(runMainLoopUntil([&] { return !board->isZooming() && board->cardViews().size() == cards.size(); }));
    ASSERT_TRUE(test::waitForFrame(*board));
    double mostShrunk = 0;
    size_t repainted = 0;
    for (int direction : {1, -1}) {
        const double until = direction > 0 ? CanvasZoom::kMinScale : 1.9;
        for (int notch = 0; direction > 0 ? controller->viewport().scale > until : controller->viewport().scale < until;
             ++notch) {
            SCOPED_TRACE((direction > 0 ? "out, notch " : "in, notch ") + std::to_string(notch));
            std::map<Uuid, double> kept;
            for (const auto& [id, view] : board->cardViews()) kept[id] = view->pictureScale();
            board->wheel().deliver(0, direction, false, true);
            ASSERT_TRUE(test::waitForFrame(*board));
            if (!board->isZooming()) continue;  // rested meanwhile: painted for the scale
            const double scale = controller->viewport().scale;
            for (const auto& [id, view] : board->cardViews()) {
                if (!kept.contains(id)) continue;
                const double before = kept[id];
                if (view->pictureScale() == before) {
                    EXPECT_LE(before / scale, 4 + 1e-9);
                    EXPECT_LE(scale / before, 2 + 1e-9);
                    mostShrunk = std::max(mostShrunk, before / scale);
                } else {
                    ++repainted;
                    EXPECT_TRUE(before / scale > 4 || scale / before > 2) << before << " at " << scale;
                    EXPECT_EQ(view->pictureScale(), scale);
                }
            }
        }
    }
    EXPECT_GT(mostShrunk, 2.5);
    EXPECT_GT(repainted, 0u);
    ASSERT_TRUE(runMainLoopUntil([&] { return !board->isZooming(); }));
    ASSERT_TRUE(test::waitForFrame(*board));
    for (const auto& [id, view] : board->cardViews()) EXPECT_EQ(view->pictureScale(), controller->viewport().scale);
}

// Building a card (its first layout and picture) costs too much for a zoom frame:
// while a zoom runs, cards coming into view are drawn as stand-ins, built once it rests.
TEST_F(CanvasBoardGuiTest, AZoomOutBuildsNoCardsWhileItRunsYetShowsEveryCardInView) {
    std::vector<Uuid> cards;
    // Columns narrower than the view at the smallest scale: bare board on both sides.
    for (int i = 0; i < 160; ++i)
        cards.push_back(add(i % 3 ? Kind::text : Kind::link, {(i % 10) * 300.0 - 1350, (i / 10) * 200.0 - 1500},
                            "Card " + std::to_string(i), i % 3 ? std::nullopt : std::optional<std::string>("https://a.example/")));
    controller->selection = std::set<Uuid>{cards[0], cards[77]};
    show(900, 640);
    setViewport(1.2);
    ASSERT_TRUE(runMainLoopUntil([&] { return !board->isZooming(); }));
    ASSERT_TRUE(test::waitForFrame(*board));
    auto inView = [&] {
        const auto t = board->transform();
        return std::ranges::count_if(cards, [&](const Uuid& id) {
            const auto& c = card(id);
            return t.isVisible({c.x, c.y, c.width, c.height});
        });
    };
    const auto grids = test::descendants<VeruGrid>(*board);
    ASSERT_EQ(grids.size(), 1u);
    const VeruGrid& grid = *grids.front();
    EXPECT_FALSE(grid.isMoving());
    size_t zoomFrames = 0;
    for (int notch = 0; controller->viewport().scale > 0.25; ++notch) {
        SCOPED_TRACE("notch " + std::to_string(notch));
        std::set<Uuid> before;
        for (const auto& [id, view] : board->cardViews()) before.insert(id);
        board->wheel().deliver(0, 1, false, true);
        ASSERT_TRUE(test::waitForFrame(*board));
        // A frame that came after the zoom rested may build; none before it.
        if (!board->isZooming()) continue;
        ++zoomFrames;
        EXPECT_TRUE(grid.isMoving());
        for (const auto& [id, view] : board->cardViews()) EXPECT_TRUE(before.contains(id)) << "built during the zoom";
        const auto& drawn = board->lastDrawn();
        EXPECT_EQ(static_cast<long>(drawn.cardPictures + drawn.cardsInFull + drawn.standIns), inView());
        // Stand-ins side by side share their paths.
        if (drawn.standIns > 20) EXPECT_LT(drawn.standInPaths * 4, drawn.standIns);
    }
    EXPECT_GT(zoomFrames, 0u);
    EXPECT_GT(board->lastDrawn().standIns, 0u);
    // Every card not built shows on the board: the middle of each differs from any colour of the bare board.
    if (board->isZooming()) {
        const auto pixels = test::widgetPixels(board->surface());
        std::set<uint32_t> bare;
        for (int y = pixels.height / 2 - 20; y < pixels.height / 2 + 20; ++y)
            for (int x = 4; x < 44; ++x) bare.insert(pixels.at(x, y));
        size_t checked = 0;
        for (const auto& id : cards) {
            if (board->cardView(id)) continue;
            const auto& c = card(id);
            const Point middle = screen({c.x + c.width / 2, c.y + c.height / 2});
            if (middle.x < 0 || middle.y < 0 || middle.x >= pixels.width || middle.y >= pixels.height) continue;
            EXPECT_FALSE(bare.contains(pixels.at(static_cast<int>(middle.x), static_cast<int>(middle.y))));
            ++checked;
        }
        EXPECT_GT(checked, 0u);
    }

    // Once it rests the cards in view are built over the next frames, and drawn from their pictures.
    ASSERT_TRUE(runMainLoopUntil([&] {
        return !board->isZooming() && test::waitForFrame(*board) && board->lastDrawn().standIns == 0;
    }));
    EXPECT_EQ(static_cast<long>(board->cardViews().size()), inView());
    EXPECT_EQ(static_cast<long>(board->lastDrawn().cardPictures), inView());
    // At rest the dots are drawn exactly again.
    EXPECT_FALSE(grid.isMoving());
}

// Stand-ins with room between them share a path per colour, which draws what drawing
// each in turn draws; overlapping ones keep their order.
TEST(CanvasBoardStandIns, SharedPathsDrawWhatDrawingEachInTurnDraws) {
    using StandIn = CanvasBoardSurface::StandIn;
    using Placed = CanvasBoardSurface::PlacedStandIn;
    struct Shape {
        double x, y;
        std::optional<int> tint;
        bool dimmed;
    };
    struct Case {
        const char* what;
        std::vector<Shape> shapes;
        size_t paths;  // fills for each colour and rims, over every batch
    };
    std::vector<Shape> apart;
    for (int i = 0; i < 24; ++i)
        apart.push_back({(i % 6) * 48.0 + 3.3, (i / 6) * 40.0 + 2.6, i % 3 ? std::optional<int>(i % 3 * 2) : std::nullopt,
                         i % 5 == 0});
    const Case cases[] = {
        {"apart, in three colours, some dimmed", apart, 6 + 2},
        // The later one, first in the order of colours, is on top.
        {"overlapping", {{40, 30, 4, false}, {60.5, 44.25, 1, false}, {200, 100, std::nullopt, false}}, 2 + 3},
        {"half a pixel apart", {{10, 10, 2, false}, {10 + 41.5, 10, 0, false}}, 2 + 2},
    };
    const double scale = 0.16;  // cards of 260 × 200 are 41.6 × 32 points
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark})
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            std::vector<StandIn> standIns;
            for (const auto& shape : c.shapes)
                standIns.push_back({Uuid::random(), {0, 0, 260, 200}, shape.tint, false, shape.dimmed});
            std::vector<Placed> placed;
            for (size_t i = 0; i < standIns.size(); ++i) placed.push_back({&standIns[i], c.shapes[i].x, c.shapes[i].y});
            const auto draw = [&](bool together, size_t& paths) {
                cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 300, 170);
                cairo_t* cr = cairo_create(image);
                paths = 0;
                if (together) paths = CanvasBoardSurface::drawStandIns(cr, placed, scale, scheme);
                else
                    for (const auto& one : placed) paths += CanvasBoardSurface::drawStandIns(cr, {one}, scale, scheme);
                cairo_destroy(cr);
                cairo_surface_flush(image);
                const auto* data = cairo_image_surface_get_data(image);
                std::vector<uint8_t> pixels(data, data + cairo_image_surface_get_stride(image) * 170);
                cairo_surface_destroy(image);
                return pixels;
            };
            size_t together = 0, inTurn = 0;
            const auto shared = draw(true, together);
            const auto each = draw(false, inTurn);
            EXPECT_EQ(together, c.paths);
            EXPECT_EQ(inTurn, 2 * c.shapes.size());
            EXPECT_GT(std::ranges::count_if(each, [](uint8_t v) { return v != 0; }), 1000);
            // Cairo rounds an edge pixel of a path of many shapes a level apart at most.
            EXPECT_LE(quarn::test::worstDifference(shared, each), 1);
        }
}

// A press goes to what the pointer last moved onto: a card not built yet, or built
// since, still takes the click.
TEST_F(CanvasBoardGuiTest, AClickRightAfterAZoomRestsHitsTheCardUnderIt) {
    // Far more cards in view at the smallest scale than a few frames build; the corners come last.
    std::vector<Uuid> cards;
    for (int i = 0; i < 420; ++i) cards.push_back(add(Kind::text, {(i % 20) * 250.0 - 2375, (i / 20) * 160.0 - 1600}));
    show();
    setViewport(0.6);
    ASSERT_TRUE(runMainLoopUntil([&] { return !board->isZooming(); }));
    struct Case {
        const char* name;
        size_t card;
        int clicks;
        const char* modifiers;
        std::set<size_t> selected;
        bool edits;
    };
    const Case cases[] = {
        {"a click selects", 0, 1, "", {0}, false},
        {"a Ctrl-click adds to the selection", 19, 1, "ctrl", {0, 19}, false},
        {"a double click writes in the note", 419, 2, "", {419}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // In, then out to the smallest scale: the corners leave view, and come back standing in.
        for (int i = 0; i < 4; ++i) {
            board->wheel().deliver(0, -1, false, true);
            ASSERT_TRUE(test::waitForFrame(*board));
        }
        while (controller->viewport().scale > CanvasZoom::kMinScale) {
            board->wheel().deliver(0, 1, false, true);
            ASSERT_TRUE(test::waitForFrame(*board));
        }
        ASSERT_TRUE(runMainLoopUntil([&] { return !board->isZooming(); }));
        const auto& target = card(cards[c.card]);
        const Point at = screen({target.x + target.width / 2, target.y + target.height / 2});
        ASSERT_GT(at.x, 0);
        ASSERT_GT(at.y, 0);
        ASSERT_LT(at.x, board->get_width());
        ASSERT_LT(at.y, board->get_height());
        ASSERT_TRUE(test::clickAt(surface(), at.x, at.y, c.clicks, c.modifiers));
        std::set<Uuid> expected;
        for (size_t i : c.selected) expected.insert(cards[i]);
        ASSERT_TRUE(runMainLoopUntil([&] {
            return controller->selection() == expected &&
                   (!c.edits || controller->editing() == std::optional<Uuid>(cards[c.card]));
        }));
        if (c.edits) controller->editing = std::nullopt;
    }
}

// The frame that first shows a surface also lays out and draws what is around
// it: of a crowded view it builds and draws fewer cards than a later frame
// builds, those nearest the centre, and the following frames build the rest.
TEST_F(CanvasBoardGuiTest, TheFirstFrameBuildsFewerCardsThanTheNextNearestTheCentreFirst) {
    std::vector<Uuid> crowd;
    for (int i = 0; i < 144; ++i) crowd.push_back(add(Kind::text, {(i % 12) * 300.0 - 1650, (i / 12) * 150.0 - 825}));
    window = std::make_unique<Gtk::Window>();
    window->set_default_size(1000, 700);
    board = Gtk::make_managed<CanvasBoardSurface>(*controller, [](const Url&) {}, scheduler);
    window->set_child(*board);
    struct Painted {
        std::set<Uuid> built;
        size_t drawn = 0;
        Point centre;
    };
    struct Frames {
        CanvasBoardSurface* board;
        CanvasController* controller;
        std::vector<Painted> painted;
    } frames{board, controller.get(), {}};
    window->present();
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window->gobj()));
    ASSERT_TRUE(clock);
    // The cards built and drawn by each painted frame that drew cards.
    auto afterPaint = +[](Frames* f) {
        const auto& drawn = f->board->lastDrawn();
        if (drawn.cardPictures + drawn.cardsInFull == 0) return;
        Painted frame;
        frame.drawn = drawn.cardPictures + drawn.cardsInFull;
        frame.centre = f->controller->visibleCenter();
        for (const auto& [id, view] : f->board->cardViews()) frame.built.insert(id);
        f->painted.push_back(std::move(frame));
    };
    const gulong handler = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(afterPaint), &frames);
    const bool allBuilt = runMainLoopUntil([&] { return board->cardViews().size() == crowd.size(); });
    g_signal_handler_disconnect(clock, handler);
    ASSERT_TRUE(allBuilt);
    ASSERT_GE(frames.painted.size(), 2u);

    const auto& first = frames.painted[0];
    EXPECT_EQ(first.drawn, first.built.size());
    ASSERT_GT(first.built.size(), 0u);
    EXPECT_LT(first.built.size(), frames.painted[1].built.size() - first.built.size());
    // No card left for later is nearer the centre than one built in the first frame.
    auto distance = [&](const Uuid& id) {
        const auto& c = card(id);
        return std::hypot(c.x + c.width / 2 - first.centre.x, c.y + c.height / 2 - first.centre.y);
    };
    double farthestBuilt = 0, nearestLeft = INFINITY;
    for (const auto& id : crowd) {
        if (first.built.contains(id))
            farthestBuilt = std::max(farthestBuilt, distance(id));
        else
            nearestLeft = std::min(nearestLeft, distance(id));
    }
    EXPECT_LE(farthestBuilt, nearestLeft);
}

TEST_F(CanvasBoardGuiTest, ASurfaceClosedWhileCardsWaitToBeBuiltGoesQuietly) {
    // Far more cards in view than one frame builds, so building goes on over frames.
    for (int i = 0; i < 400; ++i) add(Kind::text, {(i % 20) * 300.0 - 3000, (i / 20) * 150.0 - 1500});
    show();
    ASSERT_LT(board->cardViews().size(), 400u);
    std::vector<std::string> criticals;
    const guint handler = g_log_set_handler(
        "Gtk", static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
        +[](const gchar*, GLogLevelFlags, const gchar* message, gpointer into) {
            static_cast<std::vector<std::string>*>(into)->push_back(message);
        },
        &criticals);
    window.reset();
    g_log_remove_handler("Gtk", handler);
    EXPECT_EQ(criticals, std::vector<std::string>{});
}

TEST_F(CanvasBoardGuiTest, FullBoardRefusesANoteAndMissingImageShowsThePlaceholder) {
    auto image = add(Kind::image, {0, 0}, "Missing", std::nullopt, "gone.png");
    show();
    setViewport(1);
    auto* view = viewOf(image);
    ASSERT_TRUE(view);
    EXPECT_TRUE(test::findWidgetByName(view, "canvas-card-placeholder"));
    EXPECT_FALSE(test::findWidgetByName(view, "canvas-card-image"));

    controller->mutate([](CanvasBoard& b) {
        while (b.cards.size() < CanvasBoard::kMaxCards)
            b.addCard(Kind::text, "", "x", std::nullopt, std::nullopt, Point{5000, 5000});
    });
    ASSERT_TRUE(test::waitForFrame(*board));
    auto empty = screen({0, 300});
    ASSERT_TRUE(test::clickAt(surface(), empty.x, empty.y, 2));
    ASSERT_TRUE(test::runPendingWork());
    EXPECT_EQ(controller->board().cards.size(), CanvasBoard::kMaxCards);
    EXPECT_FALSE(controller->editing());
}

TEST_F(CanvasBoardGuiTest, DroppedJPEGIsStoredAsPNGAndAFIFODoesNotStopDrawing) {
    show();
    setViewport(1);
    EXPECT_TRUE(board->emptyState().get_visible());

    // A FIFO and a file at the size limit: refused while the window keeps drawing.
    auto drops = root / "drops";
    fs::create_directories(drops);
    auto fifo = drops / "pipe.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto huge = drops / "huge.png";
    test::writeText(huge, imageBytes(4, 4, "png"));
    fs::resize_file(huge, CanvasStore::kMaxAssetBytes);
    int handled = 0;
    board->importer().onItemHandled = [&] { ++handled; };
    board->importer().dropAddresses({"file://" + fifo.string(), "file://" + huge.string()}, board->transform(),
                                    {300, 300});
    ASSERT_TRUE(test::waitForFrame(*board));
    ASSERT_TRUE(runMainLoopUntil([&] { return handled == 2; }));
    EXPECT_TRUE(controller->board().cards.empty());

    auto jpeg = drops / "photo.jpg";
    test::writeText(jpeg, imageBytes(40, 30, "jpeg"));
    board->importer().dropAddresses({"file://" + jpeg.string()}, board->transform(), {300, 300});
    ASSERT_TRUE(runMainLoopUntil([&] { return controller->board().cards.size() == 1; }));
    const auto& added = controller->board().cards[0];
    EXPECT_EQ(added.kind, Kind::image);
    EXPECT_EQ(added.title, "photo.jpg");
    auto asset = test::readText(*store->assetURL(added.asset, controller->board().id));
    EXPECT_EQ(asset.substr(0, 8), kPngSignature);
    ASSERT_TRUE(test::waitForFrame(*board));
    EXPECT_FALSE(board->emptyState().get_visible());
    EXPECT_TRUE(test::findWidgetByName(viewOf(added.id), "canvas-card-image"));
}

// A second window whose label starts a drag carrying `content`.
struct DragSourceWindow {
    Gtk::Window window;
    Gtk::Label label{"Drag me"};
    bool began = false;
    explicit DragSourceWindow(GdkContentProvider* content) {
        window.set_default_size(200, 120);
        window.set_child(label);
        auto source = Gtk::DragSource::create();
        source->set_actions(Gdk::DragAction::COPY);
        g_object_set(source->gobj(), "content", content, nullptr);
        g_object_unref(content);
        source->signal_drag_begin().connect([this](const Glib::RefPtr<Gdk::Drag>&) { began = true; });
        label.add_controller(source);
        window.present();
    }
};

TEST_F(CanvasBoardGuiTest, DropsFromAnotherWindow) {
    show();
    setViewport(1);
    auto drops = root / "drops";
    fs::create_directories(drops);
    auto png = drops / "picture.png";
    test::writeText(png, imageBytes(30, 20, "png"));
    auto text = drops / "notes.txt";
    test::writeText(text, "not a picture");

    struct Case {
        const char* what;
        std::function<GdkContentProvider*()> content;
        size_t cardsAfter;
    };
    const Case cases[] = {
        {"files: a picture and a text document",
         [&] {
             GFile* files[] = {g_file_new_for_path(png.c_str()), g_file_new_for_path(text.c_str())};
             GSList* list = nullptr;
             for (auto* f : files) list = g_slist_append(list, f);
             GdkContentProvider* provider = gdk_content_provider_new_typed(GDK_TYPE_FILE_LIST, list);
             g_slist_free_full(list, g_object_unref);
             return provider;
         },
         1},
        {"plain text", [] { return gdk_content_provider_new_typed(G_TYPE_STRING, "Dropped words"); }, 2},
        {"an image",
         [] {
             auto data = imageBytes(16, 16, "png");
             GBytes* png = g_bytes_new(data.data(), data.size());
             GdkTexture* texture = gdk_texture_new_from_bytes(png, nullptr);
             g_bytes_unref(png);
             GdkContentProvider* provider = gdk_content_provider_new_typed(GDK_TYPE_TEXTURE, texture);
             g_object_unref(texture);
             return provider;
         },
         3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DragSourceWindow source(c.content());
        ASSERT_TRUE(test::waitForFrame(source.label));
        auto* from = GTK_WIDGET(source.label.gobj());
        ASSERT_TRUE(test::pressAt(from, 20, 10));
        ASSERT_TRUE(test::moveTo(from, 40, 30));
        ASSERT_TRUE(runMainLoopUntil([&] { return source.began; }));
        ASSERT_TRUE(test::moveTo(surface(), 300, 300));
        ASSERT_TRUE(runMainLoopUntil([&] { return board->dropTarget()->get_current_drop() != nullptr; }));
        ASSERT_TRUE(test::release(from));
        ASSERT_TRUE(runMainLoopUntil([&] { return controller->board().cards.size() == c.cardsAfter; }));
    }
    const auto& cards = controller->board().cards;
    EXPECT_EQ(cards[0].kind, Kind::image);
    EXPECT_EQ(cards[0].title, "picture.png");
    EXPECT_EQ(cards[1].kind, Kind::text);
    EXPECT_EQ(cards[1].text, "Dropped words");
    EXPECT_EQ(cards[2].kind, Kind::image);
    EXPECT_EQ(cards[2].title, "");
    for (size_t i : {0u, 2u}) {
        auto asset = test::readText(*store->assetURL(cards[i].asset, controller->board().id));
        EXPECT_EQ(asset.substr(0, 8), kPngSignature);
    }
}

TEST(PixbufPngEncoder, ReencodesAndRefusesOversizedOrNonImages) {
    PixbufPngEncoder encoder;
    auto png = encoder.pngFromImage(imageBytes(8, 6, "jpeg"));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->substr(0, 8), kPngSignature);
    EXPECT_FALSE(encoder.pngFromImage("plain text, not a picture"));
    EXPECT_FALSE(encoder.pngFromImage(""));
    // A PNG header declaring 10000 × 10000 pixels (beyond the limit) is refused before decoding.
    auto big = imageBytes(1, 1, "png");
    auto setBE = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) big[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xff);
    };
    setBE(16, 10000);
    setBE(20, 10000);
    // The header chunk's CRC over its type and data, so only the size is wrong.
    uint32_t crc = 0xffffffffu;
    for (size_t i = 12; i < 29; ++i) {
        crc ^= static_cast<unsigned char>(big[i]);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    setBE(29, crc ^ 0xffffffffu);
    EXPECT_FALSE(encoder.pngFromImage(big));
}

// Compares a drawing of curves shown scaled with one stroking them, by blocks of 8
// pixels square: how many blocks hold a clear stroke in either, and how many of
// those hold none in the other.
std::pair<size_t, size_t> blocksApart(const std::vector<uint8_t>& stroked, const std::vector<uint8_t>& kept, int w,
                                      int h) {
    const int block = 8;
    size_t blocks = 0, off = 0;
    for (int by = 0; by < h; by += block)
        for (int bx = 0; bx < w; bx += block) {
            int fresh = 0, shown = 0;
            for (int y = by; y < std::min(h, by + block); ++y)
                for (int x = bx; x < std::min(w, bx + block); ++x) {
                    fresh = std::max<int>(fresh, stroked[(size_t(y) * w + x) * 4 + 3]);
                    shown = std::max<int>(shown, kept[(size_t(y) * w + x) * 4 + 3]);
                }
            if (fresh < 96 && shown < 96) continue;
            ++blocks;
            off += std::min(fresh, shown) < 16 ? 1 : 0;
        }
    return {blocks, off};
}

// Every curve stroked directly onto a view of `width` × `height` under `t`.
std::vector<uint8_t> strokedDirectly(const std::vector<CanvasConnectionLayer::Curve>& curves,
                                     const CanvasSurfaceTransform& t, int width, int height, int deviceScale) {
    return quarn::test::painted(width, height, deviceScale, [&](GtkSnapshot* s) {
        const graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, float(width), float(height));
        cairo_t* cr = gtk_snapshot_append_cairo(s, &bounds);
        CanvasConnectionLayer::draw(cr, curves, t);
        cairo_destroy(cr);
    });
}

}  // namespace

// The kept tiles of the connections show what stroking every curve shows, through
// pans by whole points (only tiles new to the view stroked, none on a pan back to a
// view seen before), pans between pixels, a dragged card's curve, zooms and a change
// of size, at both device scales. Zoom frames showing the picture of an earlier
// scale, scaled, show the same curves softened: compared by blocks of pixels.
TEST(CanvasConnectionLayer, KeptImageShowsWhatStrokingEveryCurveShows) {
    using Curve = CanvasConnectionLayer::Curve;
    // Curves across the view and beyond it; the last one is the dragged card's and crosses none.
    const std::vector<Curve> resting = {
        {{-300, -200}, {250, 160}},  {{-500, 120}, {420, -180}}, {{-80, -260}, {60, 240}},
        {{-700, -40}, {-120, 30}},   {{150, -300}, {900, 280}},  {{-260, 200}, {-30, 190}},
        {{30, -120}, {380, -40}},    {{-900, 500}, {-600, 700}}, {{-420, 260}, {-330, 300}},
    };
    struct Step {
        const char* what;
        double scale, offsetX, offsetY;
        double dragX, dragY;  // how far the last curve's end has moved
        int width, height;
        bool drawsWhole;
        bool strokesNothing = false;
        enum { none, newPicture, scaledPicture, keptTiles } zoom = none;
        bool prepared = false;  // shows the picture stroked over the frames before
        bool fromTiles = false;  // begins a zoom with a picture made of the tiles kept at rest
    };
    const Step steps[] = {
        {"first frame", 1, 0, 0, 0, 0, 400, 300, true},
        {"panned right and down", 1, 40, 24, 0, 0, 400, 300, false},
        {"panned left and up", 1, -17, -33, 0, 0, 400, 300, false},
        {"panned across only", 1, 63, -33, 0, 0, 400, 300, false},
        {"panned back to the first view", 1, 0, 0, 0, 0, 400, 300, false, true},
        {"panned further than the view", 1, 500, -33, 0, 0, 400, 300, false},
        {"a card dragged", 1, 500, -33, 30, 12, 400, 300, true},
        {"dragged further", 1, 500, -33, 75, 40, 400, 300, false},
        {"panned while dragging", 1, 388, -9, 90, 44, 400, 300, false},
        {"panned between pixels", 1, 388.5, -9.25, 90, 44, 400, 300, true},
        {"zooming: the tiles show scaled", 0.8, 388.5, -9.25, 90, 44, 400, 300, false,
         false, Step::scaledPicture, false, true},
        {"zoomed out", 0.6, 388.5, -9.25, 90, 44, 400, 300, false, false, Step::scaledPicture},
        {"zoomed out and moved", 0.5, 300, 40, 90, 44, 400, 300, false, false, Step::scaledPicture},
        {"zoomed out past half the first picture's scale: the one prepared meanwhile shows", 0.38, 300, 40, 90, 44,
         400, 300, false, false, Step::scaledPicture, true},
        {"turned to zoom in", 0.48, 300, 40, 90, 44, 400, 300, false, false, Step::scaledPicture},
        {"zoomed in: the one prepared meanwhile shows", 0.6, 388.5, -9.25, 90, 44, 400, 300, false, false,
         Step::scaledPicture, true},
        {"the zoom held", 0.6, 388.5, -9.25, 90, 44, 400, 300, true},
        {"panned after the zoom", 0.6, 300.5, 20.75, 90, 44, 400, 300, false},
        {"resized", 0.6, 300.5, 20.75, 90, 44, 360, 320, false},
        {"zooming as a card moves: the tiles no longer show the curves", 0.7, 300.5, 20.75, 130, 70, 360, 320, false,
         false, Step::newPicture},
        {"the zoom held again", 0.7, 300.5, 20.75, 130, 70, 360, 320, true},
        {"zooming in", 0.9, 300.5, 20.75, 130, 70, 360, 320, false, false, Step::scaledPicture, false, true},
        {"panned to the moved card's curve", 0.9, 300.5, -150, 130, 70, 360, 320, true},
        {"that card dragged", 0.9, 300.5, -150, 150, -20, 360, 320, true},
        // Shown at so near its scale that it must match stroking the curves as closely as the tiles do.
        {"zooming by a hair: the tiles and the dragged card's curve show as they were", 0.9 * (1 + 1e-9), 300.5, -150,
         150, -20, 360, 320, false, false, Step::keptTiles, false, true},
    };
    for (int deviceScale : {1, 2}) {
        CanvasConnectionLayer layer;
        for (const auto& step : steps) {
            auto curves = resting;
            curves.back().to = {curves.back().to.x + step.dragX, curves.back().to.y + step.dragY};
            CanvasSurfaceTransform t;
            t.viewport.scale = step.scale;
            t.viewport.offset = {step.offsetX, step.offsetY};
            t.width = step.width;
            t.height = step.height;
            const auto stroked = strokedDirectly(curves, t, step.width, step.height, deviceScale);
            const size_t drawsBefore = layer.fullDraws(), tilesBefore = layer.tilesDrawn();
            const size_t picturesBefore = layer.zoomPictures(), scaledBefore = layer.zoomPicturesScaled();
            const size_t preparedBefore = layer.zoomPicturesPrepared(), fromTilesBefore = layer.zoomPicturesFromTiles();
            size_t met = 0;
            const auto kept = quarn::test::painted(step.width, step.height, deviceScale,
                                                   [&](GtkSnapshot* s) { met = layer.snapshot(s, curves, t, deviceScale); });
            const std::string what = std::string(step.what) + " at device scale " + std::to_string(deviceScale);
            EXPECT_GT(met, 2u) << what;
            EXPECT_EQ(layer.fullDraws() > drawsBefore, step.drawsWhole) << what;
            if (step.strokesNothing) EXPECT_EQ(layer.tilesDrawn(), tilesBefore) << what;
            EXPECT_EQ(layer.zoomPictures() - picturesBefore, step.zoom == Step::newPicture ? 1u : 0u) << what;
            EXPECT_EQ(layer.zoomPicturesScaled() - scaledBefore,
                      step.zoom == Step::scaledPicture || step.zoom == Step::keptTiles ? 1u : 0u)
                << what;
            EXPECT_EQ(layer.zoomPicturesPrepared() - preparedBefore, step.prepared ? 1u : 0u) << what;
            EXPECT_EQ(layer.zoomPicturesFromTiles() - fromTilesBefore, step.fromTiles ? 1u : 0u) << what;
            if (step.zoom == Step::scaledPicture) {
                // Scaled, a line softens and thickens or thins, but stays where it was: each
                // block of 8 pixels square holding a clear stroke in one drawing holds some of
                // it in the other. A picture misplaced or scaled wrong, or a strip around it
                // left unstroked, empties or fills whole blocks.
                const auto [blocks, off] = blocksApart(stroked, kept, step.width * deviceScale, step.height * deviceScale);
                EXPECT_GT(blocks, 40u) << what;
                EXPECT_LE(off * 10, blocks) << what << ": " << off << " of " << blocks << " blocks apart";
                continue;
            }
            // Cairo's rasteriser does not round a curve moved by whole pixels, or stroked
            // straight into an image, quite the same way, so a few edge pixels differ by some
            // levels (up to 2 %); a strip misplaced, moved the wrong way or left undrawn
            // differs on many pixels.
            size_t painted = 0, apart = 0;
            for (size_t i = 0; i < stroked.size(); i += 4) {
                int worst = 0;
                for (size_t k = i; k < i + 4; ++k) worst = std::max(worst, std::abs(int(kept[k]) - int(stroked[k])));
                painted += stroked[i + 3] != 0 ? 1 : 0;
                apart += worst > 1 ? 1 : 0;
            }
            EXPECT_GT(painted, 500u) << what;
            EXPECT_LE(apart * 40, painted) << what << ": " << apart << " of " << painted << " pixels apart";
            EXPECT_LE(quarn::test::worstDifference(kept, stroked), 24) << what;
        }
    }
}

// A steady zoom from rest never strokes the curves in full in one frame: its first frame
// shows the tiles kept at rest, the picture the zoom needs next is stroked a share a frame
// meanwhile, and once it shows, a zoom out strokes no strips around it. Every frame shows
// what stroking the curves shows.
TEST(CanvasConnectionLayer, ASteadyZoomShowsPicturesPreparedOverTheFramesBefore) {
    using Curve = CanvasConnectionLayer::Curve;
    // A lattice of curves wider than the view at every scale of the zoom.
    std::vector<Curve> curves;
    for (int row = -6; row <= 6; ++row)
        for (int column = -6; column <= 6; ++column)
            curves.push_back({{column * 260.0 + row * 17, row * 190.0}, {column * 260.0 + 210, row * 190.0 + 150}});
    struct Case {
        const char* what;
        double from, step;
        Point still;  // the surface point the zoom keeps in place
        VeruViewport::Size offset = {-40, 25};  // of the view before the zoom
    };
    const Case cases[] = {
        {"zoom out about the pointer", 1.0, 1 / 1.1, {130, 90}},
        {"zoom in about the pointer", 0.15, 1.1, {290, 200}},
        {"zoom out about the centre", 0.8, 1 / 1.15, {200, 150}},
        {"zoom in from a view between pixels", 0.12, 1.1, {170, 140}, {-40.5, 25.25}},
    };
    const int width = 400, height = 300, frames = 24;
    for (int deviceScale : {1, 2})
        for (const auto& c : cases) {
            const std::string what = std::string(c.what) + " at device scale " + std::to_string(deviceScale);
            CanvasConnectionLayer layer;
            // The canvas point under `still` at the first scale stays under it.
            CanvasSurfaceTransform t;
            t.width = width;
            t.height = height;
            t.viewport.scale = c.from;
            t.viewport.offset = c.offset;
            const Point canvas = t.toCanvas(c.still);
            size_t fullPictures = 0, preparedFrames = 0, stripsAfterPrepared = 0, framesPreparing = 0;
            bool anyPrepared = false;
            for (int frame = 0; frame <= frames; ++frame) {
                SCOPED_TRACE(what + ", frame " + std::to_string(frame));
                const double scale = c.from * std::pow(c.step, frame);
                t.viewport.scale = scale;
                t.viewport.offset = {c.still.x - width / 2.0 - canvas.x * scale, c.still.y - height / 2.0 - canvas.y * scale};
                const size_t pictures = layer.zoomPictures(), prepared = layer.zoomPicturesPrepared();
                const size_t strips = layer.stripFrames(), strokes = layer.preparedStrokes();
                const size_t fromTiles = layer.zoomPicturesFromTiles();
                const auto kept = quarn::test::painted(width, height, deviceScale,
                                                       [&](GtkSnapshot* s) { layer.snapshot(s, curves, t, deviceScale); });
                if (frame == 0) continue;  // the view before the zoom
                fullPictures += layer.zoomPictures() - pictures;
                // The first frame shows the view before the zoom from its tiles, scaled.
                EXPECT_EQ(layer.zoomPicturesFromTiles() - fromTiles, frame == 1 ? 1u : 0u);
                preparedFrames += layer.zoomPicturesPrepared() - prepared;
                anyPrepared = anyPrepared || layer.zoomPicturesPrepared() > prepared;
                if (anyPrepared) stripsAfterPrepared += layer.stripFrames() - strips;
                framesPreparing += layer.preparedStrokes() > strokes ? 1 : 0;
                // No frame strokes much of a picture: not the one taking over, nor the next one
                // (whose due frame follows the takeover closely unless it is chosen for that).
                const size_t share = layer.preparedStrokes() - strokes;
                EXPECT_LE(share * 3, layer.preparingCurves() + 3) << share << " of " << layer.preparingCurves();
                const auto stroked = strokedDirectly(curves, t, width, height, deviceScale);
                const auto [blocks, off] = blocksApart(stroked, kept, width * deviceScale, height * deviceScale);
                EXPECT_GT(blocks, 40u);
                // A picture enlarged close to twice softens the lattice's lines into the next blocks
                // (up to 13 % of them at device scale 2); one misplaced or of the wrong scale misses most.
                EXPECT_LE(off * 6, blocks) << off << " of " << blocks << " blocks apart";
            }
            EXPECT_EQ(fullPictures, 0u) << what;
            EXPECT_GE(preparedFrames, 2u) << what;
            EXPECT_EQ(stripsAfterPrepared, 0u) << what;
            // Each prepared picture is stroked over several frames, not all in one.
            EXPECT_GE(framesPreparing, 2 * preparedFrames) << what;
        }
}

// A zoom stops at the scale limits: the pictures a zoom out prepares hold no curve the
// view at the smallest scale leaves out, and still show what stroking the curves shows.
TEST(CanvasConnectionLayer, AZoomOutPreparesNoPictureBeyondTheSmallestScale) {
    using Curve = CanvasConnectionLayer::Curve;
    // A lattice far wider than the view at the smallest scale.
    std::vector<Curve> curves;
    for (int row = -12; row <= 12; ++row)
        for (int column = -12; column <= 12; ++column)
            curves.push_back({{column * 260.0 + row * 17, row * 190.0}, {column * 260.0 + 210, row * 190.0 + 150}});
    const int width = 400, height = 300;
    for (int deviceScale : {1, 2}) {
        SCOPED_TRACE("device scale " + std::to_string(deviceScale));
        CanvasConnectionLayer layer;
        layer.setScaleLimits(CanvasZoom::kMinScale, CanvasZoom::kMaxScale);
        CanvasSurfaceTransform t;
        t.width = width;
        t.height = height;
        VeruViewport v;
        v.scale = 0.6;
        t.viewport = v;
        // Curves meeting the view at the smallest scale about the same centre.
        CanvasSurfaceTransform smallest = t;
        smallest.viewport.scale = CanvasZoom::kMinScale;
        const auto meetsView = [&](const Curve& c) {
            const Point p = smallest.toScreen(c.from), q = smallest.toScreen(c.to);
            return std::max(p.x, q.x) > -2 && std::min(p.x, q.x) < width + 2 && std::max(p.y, q.y) > -2 &&
                   std::min(p.y, q.y) < height + 2;
        };
        const size_t inSmallestView = static_cast<size_t>(std::ranges::count_if(curves, meetsView));
        ASSERT_LT(inSmallestView * 2, curves.size());
        quarn::test::painted(width, height, deviceScale, [&](GtkSnapshot* s) { layer.snapshot(s, curves, t, deviceScale); });
        size_t mostPreparing = 0;
        for (int frame = 0; t.viewport.scale > CanvasZoom::kMinScale; ++frame) {
            SCOPED_TRACE("frame " + std::to_string(frame));
            VeruViewport next = t.viewport;
            CanvasZoom::commandScroll(next, -1);
            t.viewport = next;
            const size_t strokes = layer.preparedStrokes();
            const auto kept = quarn::test::painted(width, height, deviceScale,
                                                   [&](GtkSnapshot* s) { layer.snapshot(s, curves, t, deviceScale); });
            mostPreparing = std::max(mostPreparing, layer.preparingCurves());
            EXPECT_LE(layer.preparingCurves(), inSmallestView);
            const size_t share = layer.preparedStrokes() - strokes;
            EXPECT_LE(share * 3, layer.preparingCurves() + 3) << share << " of " << layer.preparingCurves();
            const auto stroked = strokedDirectly(curves, t, width, height, deviceScale);
            const auto [blocks, off] = blocksApart(stroked, kept, width * deviceScale, height * deviceScale);
            EXPECT_GT(blocks, 40u);
            EXPECT_LE(off * 6, blocks) << off << " of " << blocks << " blocks apart";
        }
        EXPECT_EQ(t.viewport.scale, CanvasZoom::kMinScale);
        EXPECT_GT(mostPreparing, 0u);
        EXPECT_GT(layer.zoomPicturesPrepared(), 0u);
    }
}

// A zoom strokes only the pieces of a curve near the surface: the same pixels as the
// whole curve, for curves many times longer than the view, crossing it or passing by.
TEST(CanvasConnectionLayer, CurvesTrimmedToTheSurfaceDrawWhatWholeCurvesDraw) {
    using Curve = CanvasConnectionLayer::Curve;
    const std::vector<Curve> curves = {
        {{-9000, -40}, {9000, 300}},    {{-6000, 2400}, {150, -20}},  {{120, 80}, {260, 200}},
        {{-300, -5000}, {400, 5000}},   {{-8000, 10}, {-7000, 400}},  {{5000, -900}, {-5000, 900}},
        {{-2000, 150}, {2000, 151}},    {{0, -3000}, {3000, 230}},
    };
    struct Case {
        const char* what;
        double scale, offsetX, offsetY;
    };
    const Case cases[] = {
        {"at the largest scale", 3, 0, 0},
        {"at the largest scale, moved between pixels", 3, -310.5, 120.25},
        {"at scale 1", 1, 40, -30},
        {"zoomed out", 0.3, 0, 0},
    };
    const int width = 400, height = 300;
    for (int deviceScale : {1, 2})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " at device scale " + std::to_string(deviceScale));
            CanvasSurfaceTransform t;
            t.width = width;
            t.height = height;
            t.viewport.scale = c.scale;
            t.viewport.offset = {c.offsetX, c.offsetY};
            const auto drawn = [&](bool trimmed) {
                return quarn::test::painted(width, height, deviceScale, [&](GtkSnapshot* s) {
                    const graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, float(width), float(height));
                    cairo_t* cr = gtk_snapshot_append_cairo(s, &bounds);
                    CanvasConnectionLayer::draw(cr, curves, t, trimmed);
                    cairo_destroy(cr);
                });
            };
            const auto whole = drawn(false), trimmed = drawn(true);
            size_t painted = 0, apart = 0;
            for (size_t i = 0; i < whole.size(); i += 4) {
                int worst = 0;
                for (size_t k = i; k < i + 4; ++k) worst = std::max(worst, std::abs(int(whole[k]) - int(trimmed[k])));
                painted += whole[i + 3] != 0 ? 1 : 0;
                apart += worst > 2 ? 1 : 0;
            }
            EXPECT_GT(painted, 1000u);
            // Halved pieces flatten a little differently (within a tenth of a pixel): edge
            // pixels differ by some levels. A piece or cap left out differs by far more.
            EXPECT_LE(apart * 3, painted) << apart << " of " << painted << " pixels apart";
            EXPECT_LE(quarn::test::worstDifference(whole, trimmed), 24);
        }
}
