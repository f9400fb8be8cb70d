/*
 * Checks the arithmetic and the user actions of the canvas surface: converting between canvas and
 * screen points, zoom steps, card dragging with snapping, the bar, keys, panning and fitting. The
 * plain tests run value tables through functions that need no board. The fixture tests drive one
 * controller and read the results back from its board, selection, viewport and guides. The haptic
 * performer is shared by the whole process, so the fixture installs a recorder before each test
 * and replaces it afterwards.
 */
#include "canvas/CanvasBarContent.hpp"
#include "canvas/CanvasCardDrag.hpp"
#include "canvas/CanvasController.hpp"
#include "canvas/CanvasStore.hpp"
#include "canvas/CanvasSurfaceActions.hpp"
#include "canvas/CanvasSurfaceTransform.hpp"
#include "canvas/CanvasZoom.hpp"
#include "design/NoHapticPerformer.hpp"
#include "design/VeruHaptics.hpp"
#include "support/ManualScheduler.hpp"
#include "support/RecordingHapticPerformer.hpp"

#include <gtest/gtest.h>

using namespace quarn;
using Kind = CanvasCard::Kind;

namespace {

// Leaves baseScale and baseOffset at their defaults; a test that needs a gesture's base sets it on
// the result.
VeruViewport viewportOf(double scale, double dx = 0, double dy = 0) {
    VeruViewport v;
    v.scale = scale;
    v.offset = {dx, dy};
    return v;
}

TEST(CanvasSurfaceTransform, ConvertsBothWays) {
    struct Case {
        VeruViewport viewport;
        Point canvas;
        Point screen;
    };
    // A screen point is half the view size plus the canvas point times the scale plus the offset.
    // In the fourth row, 400 + 100 × 0.5 + 30 = 480 and 300 + 100 × 0.5 - 40 = 310. The offset is
    // in screen points, so the scale does not multiply it.
    const Case cases[] = {
        {viewportOf(1), {0, 0}, {400, 300}},
        {viewportOf(1), {-125, -56}, {275, 244}},
        {viewportOf(2), {10, -20}, {420, 260}},
        {viewportOf(0.5, 30, -40), {100, 100}, {480, 310}},
        {viewportOf(3, -100, 50), {-50, 0}, {150, 350}},
    };
    for (const auto& c : cases) {
        CanvasSurfaceTransform t{c.viewport, 800, 600};
        auto screen = t.toScreen(c.canvas);
        EXPECT_DOUBLE_EQ(screen.x, c.screen.x);
        EXPECT_DOUBLE_EQ(screen.y, c.screen.y);
        auto back = t.toCanvas(c.screen);
        EXPECT_DOUBLE_EQ(back.x, c.canvas.x);
        EXPECT_DOUBLE_EQ(back.y, c.canvas.y);
    }
}

TEST(CanvasSurfaceTransform, CardOfDefaultSizeAtItsPlaceIsCentred) {
    CanvasSurfaceTransform t{viewportOf(1), 800, 600};
    // A card with its corner at (-125, -56) and half its size being 125 by 56 has its middle at
    // the canvas origin, which an unpanned viewport shows in the middle of the view.
    auto centre = t.toScreen({-125 + 125, -56 + 56});
    EXPECT_EQ(centre, (Point{400, 300}));
}

TEST(CanvasSurfaceTransform, VisibleAreaFollowsScaleAndOffset) {
    CanvasSurfaceTransform t{viewportOf(2, 100, 0), 800, 600};
    // The view's corners taken back to the canvas: left is (0 - 400 - 100) / 2 = -250, top is (0 -
    // 300) / 2 = -150, and 800 by 600 shrinks to 400 by 300. The right edge is therefore at 150,
    // which the next checks probe from both sides.
    EXPECT_EQ(t.visibleRect(), (Rect{-250, -150, 400, 300}));
    EXPECT_TRUE(t.isVisible({140, 0, 20, 20}));    // reaches in from the right edge
    EXPECT_FALSE(t.isVisible({151, 0, 20, 20}));   // just beyond it
    EXPECT_FALSE(t.isVisible({-300, 0, 40, 20}));  // left of the area
    // No corner of this rectangle lies inside the area, so a check that looked at corners alone
    // would miss it.
    EXPECT_TRUE(t.isVisible({-1000, -1000, 2000, 2000}));  // around the whole area
}

TEST(CanvasZoom, StepsStayWithinLimitsAndKeepTheCentre) {
    struct Case {
        double scale;
        double factor;
        double expected;
    };
    // The scale is multiplied and then held between 0.2 and 3: 0.2 × 0.8 would be 0.16 and stays
    // 0.2, while 2.5 × 1.25 would be 3.125 and becomes 3.
    const Case cases[] = {
        {0.25, CanvasZoom::kZoomOutFactor, 0.2},
        {0.2, CanvasZoom::kZoomOutFactor, 0.2},
        {2.5, CanvasZoom::kZoomInFactor, 3},
        {1, CanvasZoom::kZoomInFactor, 1.25},
        {1, CanvasZoom::kZoomOutFactor, 0.8},
    };
    for (const auto& c : cases) {
        auto v = viewportOf(c.scale, 40, -20);
        // Both base values differ from the current scale and offset, and 7 is beyond the upper
        // limit, so a step that started from them or overwrote them would show in the checks
        // below.
        v.baseScale = 7;
        v.baseOffset = VeruViewport::Size{1, 2};
        CanvasSurfaceTransform before{v, 800, 600};
        auto centre = before.toCanvas({400, 300});
        // Keeping the centre means the offset grows by the same ratio as the scale. From 1 to 1.25
        // the offset (40, -20) becomes (50, -25), and the canvas point (-40, 20) stays in the
        // middle.
        CanvasZoom::step(v, c.factor);
        EXPECT_DOUBLE_EQ(v.scale, c.expected) << c.scale << " × " << c.factor;
        CanvasSurfaceTransform after{v, 800, 600};
        auto screen = after.toScreen(centre);
        EXPECT_NEAR(screen.x, 400, 1e-9);
        EXPECT_NEAR(screen.y, 300, 1e-9);
        EXPECT_EQ(v.baseScale, 7);  // a pinch's base stays
        EXPECT_EQ(v.baseOffset, (VeruViewport::Size{1, 2}));
    }
    // At the lower limit the scale cannot change, so the offset must not either. Applying the
    // requested 0.8 to the offset regardless of the limit would slide the view to (32, -16).
    auto still = viewportOf(0.2, 40, -20);
    CanvasZoom::step(still, CanvasZoom::kZoomOutFactor);
    EXPECT_EQ(still.offset, (VeruViewport::Size{40, -20}));
}

TEST(CanvasZoom, CommandScrollAndLabel) {
    struct Case {
        double scale;
        double dy;
        double expected;
    };
    // The sign of dy picks the factor, not its size: above zero gives 1.05, anything else 0.95,
    // zero included. The limits hold here too, as 2.9 × 1.05 = 3.045 ends at 3 and 0.21 × 0.95 =
    // 0.1995 at 0.2.
    const Case cases[] = {{2.9, 8, 3}, {1, 0, 0.95}, {1, -8, 0.95}, {1, 8, 1.05}, {0.21, -8, 0.2}};
    for (const auto& c : cases) {
        auto v = viewportOf(c.scale);
        CanvasZoom::commandScroll(v, c.dy);
        EXPECT_DOUBLE_EQ(v.scale, c.expected) << c.scale << " dy " << c.dy;
    }
    EXPECT_EQ(CanvasZoom::label(1), "100 %");
    EXPECT_EQ(CanvasZoom::label(0.8), "80 %");
    EXPECT_EQ(CanvasZoom::label(0.125), "13 %");  // half away from zero
    EXPECT_EQ(CanvasZoom::label(3), "300 %");
    EXPECT_TRUE(CanvasZoom::showsGroupChips(0.5));
    // The limit itself is excluded: at 0.45 the chips are already hidden.
    EXPECT_FALSE(CanvasZoom::showsGroupChips(0.45));
    EXPECT_FALSE(CanvasZoom::showsGroupChips(0.4));
}

// Holds a controller over a store that is given no folder. Members are built in the order they are
// declared, so the scheduler and the store must stay above the controller that takes them.
class CanvasSurfaceTest : public ::testing::Test {
protected:
    test::ManualScheduler scheduler;
    std::shared_ptr<CanvasStore> store = std::make_shared<CanvasStore>(std::nullopt);
    CanvasController controller{store, scheduler};
    std::shared_ptr<test::RecordingHapticPerformer> haptics = std::make_shared<test::RecordingHapticPerformer>();

    void SetUp() override { VeruHaptics::setPerformer(haptics); }
    // Puts a performer without effect back, so that the recorder does not remain installed for
    // tests that run later in the same process.
    void TearDown() override { VeruHaptics::setPerformer(std::make_shared<NoHapticPerformer>()); }

    // Gives the id of a new card whose middle, not its corner, is at centre. The result of addCard
    // is used unchecked, so the board must have room: call this before fill, not after.
    Uuid add(Kind kind, std::string title, Point centre) {
        std::optional<CanvasCard> added;
        controller.mutate(
            [&](CanvasBoard& b) { added = b.addCard(kind, title, "", std::nullopt, std::nullopt, centre); });
        return added->id;
    }
    // The id must be on the board, since the lookup is not checked. The result refers into the
    // controller's board, so tests that compare before and after take a copy first.
    const CanvasCard& card(const Uuid& id) { return *controller.board().findCard(id); }
    void fill() {
        // Ends once the board holds kMaxCards, and relies on addCard succeeding for as long as the
        // count is below that.
        controller.mutate([](CanvasBoard& b) {
            while (b.cards.size() < CanvasBoard::kMaxCards) b.addCard(Kind::text, "", "x", std::nullopt, std::nullopt, {});
        });
    }
};

TEST_F(CanvasSurfaceTest, DragMovesByTranslationOverScaleAndSnapsWithinThreshold) {
    struct Case {
        double scale;
        double threshold;
    };
    // The reach is 8 screen points turned into canvas points, with the scale taken as at least
    // 0.3. So 8 / 2 = 4, but at 0.1 it is 8 / 0.3, about 26.7, and not 80.
    for (auto c : {Case{2, 4}, Case{0.1, 8 / 0.3}, Case{1, 8}})
        EXPECT_DOUBLE_EQ(CanvasCardDrag::snapThreshold(c.scale), c.threshold);

    // A lone card: no neighbour to snap to.
    auto a = add(Kind::text, "a", {0, 0});
    // A copy, as auto drops the reference; it keeps the starting place while the card on the board
    // moves.
    const auto start = card(a);
    CanvasCardDrag drag;
    // The translation is in screen points: at scale 2, 100 and 60 become 50 and 30 on the canvas.
    drag.change(controller, a, 100, 60, 2);
    EXPECT_DOUBLE_EQ(card(a).x, start.x + 50);
    EXPECT_DOUBLE_EQ(card(a).y, start.y + 30);
    drag.change(controller, a, 200, 0, 2);  // from the start, not from the last change
    EXPECT_DOUBLE_EQ(card(a).x, start.x + 100);
    EXPECT_DOUBLE_EQ(card(a).y, start.y);
    drag.end(controller);

    // 20 canvas points off a neighbour's edges: within reach at 0.1 (26.7), not at 1 (8).
    auto b = add(Kind::text, "b", {0, 400});
    // The first drag left a 100 points to the right, while b was added at the old middle. The
    // translation for b is thus 100 + 20 = 120 at scale 1, which ends 20 points past a's left
    // edge.
    const double ax = card(a).x, bx = card(b).x;
    CanvasCardDrag near;
    near.change(controller, b, (ax + 20 - bx) * 1, 0, 1);
    EXPECT_DOUBLE_EQ(card(b).x, ax + 20);
    EXPECT_TRUE(controller.guides().verticalGuides.empty());
    near.end(controller);
    // Takes b back to where it began, so that the second drag covers the same canvas distance and
    // the scale is the one thing that differs.
    controller.mutate([&](CanvasBoard& board) {
        auto moved = *board.findCard(b);
        moved.x = bx;
        board.updateCard(moved, CanvasBoard::now());
    });
    CanvasCardDrag far;
    // Multiplying by 0.1 undoes the division by the scale: 12 screen points are again 120 canvas
    // points. The same gap of 20 is now within reach, so b lands exactly on a's edge.
    far.change(controller, b, (ax + 20 - bx) * 0.1, 0, 0.1);
    EXPECT_DOUBLE_EQ(card(b).x, ax);
    EXPECT_EQ(controller.guides().verticalGuides, std::vector<double>{ax});
    far.end(controller);
    // Ending the drag clears the guides; without that they would stay on the canvas after the card
    // is dropped.
    EXPECT_EQ(controller.guides(), CanvasBoard::Snap{});
}

TEST_F(CanvasSurfaceTest, DraggingASelectedCardMovesTheSelectionAnUnselectedOneAlone) {
    // The cards stand far enough apart that no snapping alters the distances. After the first drag
    // a is 30 points off c's edge, and c's own move of 10 still leaves 20, more than the reach of
    // 8.
    auto a = add(Kind::text, "a", {0, 0});
    auto b = add(Kind::text, "b", {1000, 0});
    auto c = add(Kind::text, "c", {0, 1000});
    const auto a0 = card(a), b0 = card(b), c0 = card(c);

    controller.selection = std::set<Uuid>{a, b};
    CanvasCardDrag together;
    together.change(controller, a, 30, 40, 1);
    together.end(controller);
    EXPECT_DOUBLE_EQ(card(a).x - a0.x, 30);
    EXPECT_DOUBLE_EQ(card(b).x - b0.x, 30);
    EXPECT_DOUBLE_EQ(card(b).y - b0.y, 40);
    EXPECT_EQ(card(c).x, c0.x);

    CanvasCardDrag alone;
    alone.change(controller, c, 10, 10, 1);
    alone.end(controller);
    // Dragging an unselected card makes it the whole selection. The earlier cards drop out of it,
    // which is why a stays at its 30.
    EXPECT_EQ(controller.selection(), std::set<Uuid>{c});
    EXPECT_DOUBLE_EQ(card(c).x - c0.x, 10);
    EXPECT_DOUBLE_EQ(card(a).x - a0.x, 30);
}

TEST_F(CanvasSurfaceTest, DragWhileEditingMovesNothingAndShowsNoGuides) {
    auto a = add(Kind::note, "", {0, 0});
    add(Kind::text, "near", {0, 300});
    controller.editing = a;
    const auto before = controller.board();
    CanvasCardDrag drag;
    // At scale 1 this would bring the note close to the other card. While a card is being edited
    // the change must be ignored completely: no move, no guides and no drag begun, even though end
    // is not called.
    drag.change(controller, a, 3, 290, 1);
    EXPECT_EQ(controller.board().cards, before.cards);
    EXPECT_EQ(controller.guides(), CanvasBoard::Snap{});
    EXPECT_FALSE(drag.isDragging());
}

TEST(CanvasCardDragHaptics, FeltOnlyWhenGuidesChangeToANonEmptySet) {
    using Snap = CanvasBoard::Snap;
    const Snap none{};
    // The braces fill the origin first and then the two lists of guides.
    const Snap atTen{{0, 0}, {10}, {}};
    const Snap atTwenty{{0, 0}, {20}, {}};
    const Snap bothAtTen{{0, 0}, {10}, {5}};
    struct Case {
        Snap before, after;
        bool felt;
    };
    // Two conditions must both hold: the guide lists differ, and the new ones are not both empty.
    // A guide that goes away is silent, while a second one joining a guide that stays is felt.
    const Case cases[] = {
        {none, atTen, true},       {atTen, atTen, false},     {atTen, atTwenty, true},
        {atTen, none, false},      {atTen, bothAtTen, true},  {none, none, false},
        {Snap{{1, 1}, {10}, {}}, Snap{{9, 9}, {10}, {}}, false},  // the origin alone does not count
    };
    for (const auto& c : cases) EXPECT_EQ(CanvasCardDrag::feltGuideChange(c.before, c.after), c.felt);
}

TEST_F(CanvasSurfaceTest, DragPlaysTheHapticWhenAGuideShowsUp) {
    auto a = add(Kind::text, "a", {0, 0});
    auto b = add(Kind::text, "b", {0, 400});
    // The shift that puts b's left edge on a's. The drags below add to it, so the added number is
    // the distance from the edge.
    const double dx = card(a).x - card(b).x;
    CanvasCardDrag drag;
    drag.change(controller, b, dx + 100, 0, 1);  // far from every edge
    EXPECT_EQ(haptics->alignments, 0);
    // The remaining 3 points are removed by the snap, so x equals a's exactly. The guide set goes
    // from empty to one entry, which is the change that is felt.
    drag.change(controller, b, dx + 3, 0, 1);  // left edges within 8
    EXPECT_EQ(haptics->alignments, 1);
    EXPECT_DOUBLE_EQ(card(b).x, card(a).x);
    drag.change(controller, b, dx + 2, 0, 1);  // same guide
    EXPECT_EQ(haptics->alignments, 1);
    // Ending empties the guides, and a change to an empty set is not felt, so the count stays at
    // 1.
    drag.end(controller);
    EXPECT_EQ(haptics->alignments, 1);
}

TEST_F(CanvasSurfaceTest, BarGroupsFollowSelectionAndConnectMode) {
    auto a = add(Kind::text, "Alpha", {0, 0});
    auto b = add(Kind::text, "", {400, 0});
    auto c = add(Kind::text, "", {800, 0});

    auto empty = CanvasBarContent::make(controller);
    EXPECT_FALSE(empty.connect);
    EXPECT_FALSE(empty.selection);
    // Each group is optional. ASSERT stops the test here, before the group is read through the
    // pointer operator.
    ASSERT_TRUE(empty.zoom);
    EXPECT_FALSE(empty.zoom->showsRule);
    EXPECT_EQ(empty.zoom->label, "100 %");

    controller.selection = std::set<Uuid>{a};
    auto one = CanvasBarContent::make(controller);
    ASSERT_TRUE(one.selection);
    EXPECT_EQ(one.selection->countText, "1 selected");
    EXPECT_TRUE(one.selection->showsConnect);
    EXPECT_FALSE(one.selection->showsGroup);
    EXPECT_TRUE(one.zoom->showsRule);

    controller.selection = std::set<Uuid>{a, b, c};
    auto three = CanvasBarContent::make(controller);
    EXPECT_EQ(three.selection->countText, "3 selected");
    EXPECT_FALSE(three.selection->showsConnect);
    EXPECT_TRUE(three.selection->showsGroup);
    // Grouping adds one group to the board and leaves the three cards selected, so the selection
    // part of the bar still applies.
    CanvasBarContent::groupSelection(controller);
    EXPECT_EQ(controller.board().groups.size(), 1u);
    EXPECT_EQ(controller.selection().size(), 3u);

    // The three cards are still selected, yet connecting takes over the bar and hides both other
    // groups. The title of b is empty, so the text falls back to “this card”.
    controller.connectingFrom = b;
    auto connecting = CanvasBarContent::make(controller);
    ASSERT_TRUE(connecting.connect);
    EXPECT_EQ(connecting.connect->text, "Tap a card to connect it to “this card”");
    EXPECT_FALSE(connecting.selection);
    EXPECT_FALSE(connecting.zoom);
    controller.connectingFrom = a;
    EXPECT_EQ(CanvasBarContent::make(controller).connect->text, "Tap a card to connect it to “Alpha”");

    controller.connectingFrom = Uuid::random();  // a card no longer on the board
    // The groups react differently to an id without a card. There is no connect text to build, so
    // the selection group returns, while the zoom group stays hidden because connectingFrom is
    // still set.
    auto dangling = CanvasBarContent::make(controller);
    EXPECT_FALSE(dangling.connect);
    EXPECT_TRUE(dangling.selection);
    EXPECT_FALSE(dangling.zoom);
}

TEST_F(CanvasSurfaceTest, BarActions) {
    auto a = add(Kind::text, "a", {0, 0});
    auto b = add(Kind::text, "b", {400, 0});
    controller.selection = std::set<Uuid>{a};
    // Takes the one selected card as the start of the connection. Neither starting nor cancelling
    // touches the selection.
    CanvasBarContent::connectSelected(controller);
    EXPECT_EQ(controller.connectingFrom(), a);
    EXPECT_EQ(controller.selection(), std::set<Uuid>{a});
    CanvasBarContent::cancelConnect(controller);
    EXPECT_FALSE(controller.connectingFrom());

    CanvasBarContent::zoomIn(controller);
    EXPECT_DOUBLE_EQ(controller.viewport().scale, 1.25);
    // The two factors undo each other: 1 × 1.25 × 0.8 = 1.
    CanvasBarContent::zoomOut(controller);
    EXPECT_DOUBLE_EQ(controller.viewport().scale, 1);

    // Cards already gone: the selection empties, the board is still stamped and saved.
    controller.selection = std::set<Uuid>{Uuid::random()};
    const auto stamp = controller.board().modifiedAt;
    CanvasBarContent::deleteSelection(controller);
    EXPECT_TRUE(controller.selection().empty());
    EXPECT_EQ(controller.board().cards.size(), 2u);
    // Not a strict comparison, as two readings of the clock may give the same time.
    EXPECT_GE(controller.board().modifiedAt, stamp);
    EXPECT_TRUE(controller.isSavePending());

    controller.selection = std::set<Uuid>{b};
    CanvasBarContent::deleteSelection(controller);
    EXPECT_EQ(controller.board().cards.size(), 1u);
    EXPECT_TRUE(controller.selection().empty());
}

TEST_F(CanvasSurfaceTest, BackgroundDoubleClickAddsACentredNoteInItsEditor) {
    CanvasSurfaceTransform t{viewportOf(1), 800, 600};
    // Screen (500, 200) is canvas (100, -100) here. That point becomes the middle of the note, so
    // with a size of 240 by 150 its corner is at (-20, -175).
    auto note = CanvasSurfaceActions::addNote(controller, t, {500, 200});
    ASSERT_TRUE(note);
    const auto& c = card(*note);
    EXPECT_EQ(c.kind, Kind::note);
    EXPECT_EQ(c.width, 240);
    EXPECT_EQ(c.height, 150);
    EXPECT_DOUBLE_EQ(c.x + c.width / 2, 100);
    EXPECT_DOUBLE_EQ(c.y + c.height / 2, -100);
    EXPECT_EQ(controller.selection(), std::set<Uuid>{*note});
    EXPECT_EQ(controller.editing(), note);

    // c refers to a card in the list that fill extends, so it must not be read from here on.
    fill();
    controller.selection = std::set<Uuid>{};
    // A full board refuses the note before anything else happens: the earlier note stays in its
    // editor and nothing is selected.
    EXPECT_FALSE(CanvasSurfaceActions::addNote(controller, t, {10, 10}));
    EXPECT_EQ(controller.editing(), note);
    EXPECT_TRUE(controller.selection().empty());
    EXPECT_EQ(controller.board().cards.size(), CanvasBoard::kMaxCards);
}

TEST_F(CanvasSurfaceTest, EscapeCascadeAndDelete) {
    auto a = add(Kind::text, "a", {0, 0});
    auto b = add(Kind::text, "b", {400, 0});
    controller.selection = std::set<Uuid>{a, b};
    controller.connectingFrom = a;
    controller.editing = b;
    // All three states are set at once, and each press ends just one of them: the editor first,
    // then connecting, then the selection. The fourth press finds nothing to end and returns
    // false, which leaves the key unconsumed.
    EXPECT_TRUE(CanvasSurfaceActions::escapeKey(controller));
    EXPECT_FALSE(controller.editing());
    EXPECT_TRUE(controller.connectingFrom());
    EXPECT_TRUE(CanvasSurfaceActions::escapeKey(controller));
    EXPECT_FALSE(controller.connectingFrom());
    EXPECT_EQ(controller.selection().size(), 2u);
    EXPECT_TRUE(CanvasSurfaceActions::escapeKey(controller));
    EXPECT_TRUE(controller.selection().empty());
    EXPECT_FALSE(CanvasSurfaceActions::escapeKey(controller));

    // Nothing selected: consumed, nothing changes.
    EXPECT_TRUE(CanvasSurfaceActions::deleteKey(controller));
    EXPECT_EQ(controller.board().cards.size(), 2u);
    controller.selection = std::set<Uuid>{a};
    controller.editing = b;
    EXPECT_FALSE(CanvasSurfaceActions::deleteKey(controller));  // typing in a note
    EXPECT_EQ(controller.board().cards.size(), 2u);
    // The selection has not changed since the refused key, so ending the edit is all it takes for
    // the same key to delete a.
    controller.editing = std::nullopt;
    EXPECT_TRUE(CanvasSurfaceActions::deleteKey(controller));
    EXPECT_EQ(controller.board().cards.size(), 1u);
    EXPECT_TRUE(controller.selection().empty());
}

TEST_F(CanvasSurfaceTest, PanScrollPinchAndFitOnShow) {
    CanvasSurfaceActions::pan(controller, 10, 5);
    // The translation replaces the earlier one and is not added to it: the result is (30, 15), not
    // (40, 20). The offset at the start is kept in baseOffset until endPan clears it, so the next
    // pan begins from the place reached.
    CanvasSurfaceActions::pan(controller, 30, 15);  // from the drag's start
    EXPECT_EQ(controller.viewport().offset, (VeruViewport::Size{30, 15}));
    CanvasSurfaceActions::endPan(controller);
    EXPECT_FALSE(controller.viewport().baseOffset);

    int changes = 0;
    controller.viewport.observe([&](const VeruViewport&) { ++changes; });
    // A scroll, unlike a pan, is a step of its own and adds to the offset: 30 + 8 = 38 and 15 - 16
    // = -1.
    CanvasSurfaceActions::scroll(controller, 8, -16, false);
    EXPECT_EQ(controller.viewport().offset, (VeruViewport::Size{38, -1}));
    EXPECT_EQ(changes, 2);
    // With the last argument true the same call zooms by dy. The offset grows with the scale to
    // keep the centre, here from 38 to 39.9.
    CanvasSurfaceActions::scroll(controller, 0, 8, true);
    EXPECT_DOUBLE_EQ(controller.viewport().scale, 1.05);
    EXPECT_DOUBLE_EQ(controller.viewport().offset.width, 38 * 1.05);

    CanvasSurfaceActions::pinch(controller, 2);
    EXPECT_DOUBLE_EQ(controller.viewport().scale, 2.1);
    // Measured from the scale at the start of the pinch: 1.05 × 10 = 10.5, held at 3. The base
    // must be cleared at the end, or the next pinch would start from 1.05 again.
    CanvasSurfaceActions::pinch(controller, 10);
    EXPECT_DOUBLE_EQ(controller.viewport().scale, 3);
    CanvasSurfaceActions::endPinch(controller);
    EXPECT_FALSE(controller.viewport().baseScale);

    // Fit only from the initial viewport and with cards.
    controller.viewport = VeruViewport{};
    EXPECT_FALSE(CanvasSurfaceActions::fitOnShow(controller, 800, 600));  // no cards
    add(Kind::text, "a", {2000, 2000});
    EXPECT_TRUE(CanvasSurfaceActions::fitOnShow(controller, 800, 600));
    const auto fitted = controller.viewport();
    EXPECT_FALSE(fitted == VeruViewport{});
    CanvasSurfaceActions::scroll(controller, 5, 5, false);
    // Refused although there is a card, because the viewport has been moved. A view the user has
    // arranged is kept, and the offset differs from the fitted one by the scrolled 5 alone.
    EXPECT_FALSE(CanvasSurfaceActions::fitOnShow(controller, 800, 600));
    EXPECT_EQ(controller.viewport().offset.width, fitted.offset.width + 5);
}

}  // namespace
