/*
 * Drives a ConstellationController through its public calls, as a window's view would, and checks
 * the viewport, cards, menus and host callbacks that come out. A Fixture joins a controller to a
 * Calls recorder and gives it a 1200 by 800 canvas, so an action goes in on one side and its
 * effect is read from a getter or a recorded callback on the other. Motion tests replace the
 * controller's clock and step it with advance(), comparing each frame with an AnimatedValue run
 * beside it. The motion policy and the haptic performer are process-wide, so the tests that set
 * them put them back at the end.
 */
#include "design/AnimatedValue.hpp"
#include "design/MotionPolicy.hpp"
#include "design/VeruHaptics.hpp"
#include "flow/ConstellationController.hpp"
#include "support/RecordingHapticPerformer.hpp"
#include "support/flow/ConstellationItems.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace quarn;
using Controller = ConstellationController;
using Key = Controller::Key;

namespace {

// Equal numbers give equal ids, so id(4) names the tab that tab(4, …) builds, even across lists
// built separately. The checks on picks, moves and cursors rely on this.
Uuid id(int n) {
    return test::constellationID(n);
}

// Without a url the tab has no address, and without a group it falls under its site or among the
// loose tabs. The number sets only the identity, so two tabs may share a site or a group.
ConstellationItem tab(int n, std::optional<std::string> url, std::optional<int> group = std::nullopt) {
    return test::constellationTab(n, std::move(url), group);
}

// Records every callback.
struct Calls {
    std::vector<Uuid> opened;
    std::vector<std::set<Uuid>> closed;
    std::vector<std::set<Uuid>> grouped;
    std::vector<std::pair<Uuid, std::string>> moved;
    int newTabs = 0;
    int dismissals = 0;
    std::vector<std::string> copied;

    // The lambdas capture this, so the recorder must stay at one address and outlive the
    // controller that holds them. They are given by position and must keep the field order of
    // Callbacks. The move lambda keeps just the cluster's id, which leaves no reference into a map
    // that may be replaced later.
    Controller::Callbacks callbacks() {
        return {[this](const Uuid& i) { opened.push_back(i); },
                [this](const std::set<Uuid>& s) { closed.push_back(s); },
                [this](const std::set<Uuid>& s) { grouped.push_back(s); },
                [this](const Uuid& i, const ConstellationMap::Cluster& c) { moved.push_back({i, c.id}); },
                [this] { ++newTabs; },
                [this] { ++dismissals; },
                [this](const std::string& t) { copied.push_back(t); }};
    }
};

// Groups 1 (tabs 1–3) and 2 (tabs 4–5), site example.org (6, 7), loose (8).
std::vector<ConstellationItem> window() {
    return {tab(1, "https://a.example/", 1),        tab(2, "https://b.example/", 1),
            tab(3, "https://c.example/", 1),        tab(4, "https://d.example/", 2),
            tab(5, std::nullopt, 2),                tab(6, "https://www.example.org/x"),
            tab(7, "https://example.org/y"),        tab(8, "https://alone.example.net/")};
}

// calls is declared before controller because members are built in that order and destroyed in
// reverse: the callbacks handed to the controller point into calls. Copying a Fixture would leave
// the copy's callbacks writing to the first one's recorder.
struct Fixture {
    Calls calls;
    Controller controller;
    explicit Fixture(std::vector<ConstellationItem> items = window(), std::optional<Uuid> selected = id(1))
        : controller(std::move(items), selected, false, calls.callbacks()) {
        // This size puts the middle of the canvas at (600, 400), the literal point used by the
        // transform and zoom tests. The map is not fitted here, so a test that skips appearStep()
        // and fitOnce() starts at scale 1 with no offset.
        controller.setCanvasSize({1200, 800});
    }
};

// A failure is reported at these lines and not at the caller's, so the text in what is what tells
// the calls apart.
void expectNear(Point actual, Point expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-6) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-6) << what;
}

}  // namespace

// The zoom buttons and "Fit All Tabs" move the shown viewport, scale and offset
// together, with their token under the process policy; cards follow each frame.
TEST(ConstellationController, ViewportButtonsMoveWhatIsShownWithTheirToken) {
    const struct {
        const char* what;
        // A pointer to member lets one test body run all three buttons, so each is held to the
        // same frame-by-frame check and differs just in its token.
        void (Controller::*act)();
        MotionToken token;
    } cases[] = {
        {"zoom in", &Controller::zoomIn, MotionToken::standard},
        {"zoom out", &Controller::zoomOut, MotionToken::standard},
        {"fit all", &Controller::fitAll, MotionToken::expressive},
    };
    for (const MotionPolicy policy : {MotionPolicy{}, MotionPolicy{true, false, false}, MotionPolicy{false, true, false}})
        for (const auto& each : cases) {
            SCOPED_TRACE(std::string(each.what) + (policy.reduceMotion ? ", reduced" : policy.lowPower ? ", low power" : ""));
            // The policy is set before the controller exists and before the button is pressed,
            // because the motion is expected to follow the policy in force at the press.
            MotionPolicy::setCurrent(policy);
            Fixture f;
            double now = 100;
            // The clock stays at 100 for the whole case. The button's motion therefore starts at a
            // known time, and later frames are reached by passing a time to advance(), not by
            // changing now.
            f.controller.clock = [&] { return now; };
            f.controller.appearStep();
            // Off the middle and zoomed by the wheel, so that every button moves scale and offset.
            f.controller.scrollWheel(120, -60, false);
            // With the command flag set and a positive dy the wheel zooms by 1.06. Without this
            // step "fit all" would start at the fitted scale and have no scale change to animate.
            f.controller.scrollWheel(0, 1, true);
            EXPECT_FALSE(f.controller.isMoving());
            const double fromScale = f.controller.shownScale();
            const auto fromOffset = f.controller.shownOffset();
            (f.controller.*each.act)();
            // viewport() already holds the goal right after the press, while shownScale() still
            // gives the starting value. The two meet again when the motion ends.
            const VeruViewport to = f.controller.viewport();
            // If the scale did not change, the frame checks below would hold without proving
            // anything, so the test stops here.
            ASSERT_NE(to.scale, fromScale);
            EXPECT_TRUE(f.controller.isMoving());
            EXPECT_DOUBLE_EQ(f.controller.shownScale(), fromScale);

            // A second animation with the same start, goal, resolved motion and start time serves
            // as the reference. Scale and both offsets share one value, so they must run in step;
            // a controller that timed them separately would drift from it.
            AnimatedValue<3> expected({fromScale, fromOffset.width, fromOffset.height});
            expected.animateTo({to.scale, to.offset.width, to.offset.height}, policy.resolve(each.token), now);
            const Rect b = f.controller.map().bounds;
            // Tab 4 is card index 3. Its position is in map coordinates and does not change during
            // the zoom, so it can be read once before the loop.
            const Point p = f.controller.map().positions.at(id(4));
            // The times are seconds after the press, close together early on, where motion is
            // fastest to show a difference. The last one, 3.0, lies past the end, which the checks
            // after the loop depend on.
            for (const double t : {0.02, 0.06, 0.12, 0.2, 0.35, 0.6, 3.0}) {
                // advance() moves the shown state to the given time and returns whether motion
                // goes on, so it must run before the shown values are read.
                const bool moving = f.controller.advance(now + t);
                const auto v = expected.valueAt(now + t);
                EXPECT_NEAR(f.controller.shownScale(), v[0], 1e-9) << t;
                EXPECT_NEAR(f.controller.shownOffset().width, v[1], 1e-9) << t;
                EXPECT_NEAR(f.controller.shownOffset().height, v[2], 1e-9) << t;
                EXPECT_EQ(moving, !expected.isSettled(now + t)) << t;
                const auto card = f.controller.card(3);
                ASSERT_TRUE(card);
                // The expected centre is the tab's distance from the middle of the bounds, scaled,
                // plus half the canvas and the offset. At scale 1.5 and offset width 30, a tab 100
                // to the right of the middle belongs at 150 + 600 + 30 = 780.
                expectNear(card->center,
                           {(p.x - b.x - b.width / 2) * v[0] + 600 + v[1], (p.y - b.y - b.height / 2) * v[0] + 400 + v[2]},
                           "card follows");
                EXPECT_NEAR(card->scale, Controller::cardScaleFactor(v[0]), 1e-9) << t;
            }
            EXPECT_FALSE(f.controller.isMoving());
            EXPECT_DOUBLE_EQ(f.controller.shownScale(), to.scale);
        }
    // The policy outlives this test, and a reduced one left behind would change the motion in
    // whichever test runs next.
    MotionPolicy::setCurrent({});
}

// Wheel, pan and pinch show at once, ending a button's motion where the state is.
TEST(ConstellationController, GesturesShowAtOnce) {
    const struct {
        const char* what;
        // The gestures take different arguments, so each row wraps its call in a function instead
        // of a pointer to member as in the button test.
        std::function<void(Controller&)> act;
    } cases[] = {
        {"wheel", [](Controller& c) { c.scrollWheel(14, 9, false); }},
        {"ctrl+wheel", [](Controller& c) { c.scrollWheel(0, -1, true); }},
        {"pan", [](Controller& c) { c.panChanged(30, 20); }},
        {"pinch", [](Controller& c) { c.pinchChanged(1.3); }},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        Fixture f;
        double now = 50;
        f.controller.clock = [&] { return now; };
        f.controller.appearStep();
        f.controller.zoomIn();
        ASSERT_TRUE(f.controller.isMoving());
        // Fifty milliseconds in, the zoom is under way, so the gesture meets a shown state that
        // differs from the viewport's goal.
        now += 0.05;
        f.controller.advance(now);
        each.act(f.controller);
        EXPECT_FALSE(f.controller.isMoving());
        // Equality of shown and stored state is the point: had the gesture left the zoom running,
        // the shown scale would still lag behind the viewport.
        EXPECT_DOUBLE_EQ(f.controller.shownScale(), f.controller.viewport().scale);
        EXPECT_EQ(f.controller.shownOffset(), f.controller.viewport().offset);
    }
}

// A dropped card springs from where it was let go to its place, under the
// process policy; a move sends it on to its place in the new cluster.
TEST(ConstellationController, ADroppedCardSpringsToItsPlace) {
    for (const MotionPolicy policy : {MotionPolicy{}, MotionPolicy{true, false, false}}) {
        SCOPED_TRACE(policy.reduceMotion ? "reduced" : "full");
        MotionPolicy::setCurrent(policy);
        Fixture f;
        double now = 10;
        f.controller.clock = [&] { return now; };
        f.controller.appearStep();
        // This is a copy of tab 2's card at rest. The later checks need the old resting centre
        // after the card has been dragged and dropped.
        const auto before = *f.controller.card(1);
        const Controller::Size translation{18, 12};  // within its own group
        f.controller.dragChanged(id(2), translation);
        // The drop takes the resting centre and the whole translation, and the release point is
        // their sum. A card resting at (500, 300) and dragged by (18, 12) is let go at (518, 312).
        f.controller.dropCard(id(2), before.restingCenter, translation);
        // A reported move would mean that the card had left its group, and then the place it
        // springs to would not be the one computed below.
        ASSERT_TRUE(f.calls.moved.empty());
        EXPECT_FALSE(f.controller.dragging());
        EXPECT_EQ(f.controller.settlingCard(), id(2));
        const Point released{before.restingCenter.x + 18, before.restingCenter.y + 12};
        expectNear(f.controller.card(1)->center, released, "where it was let go");
        // The card keeps the raised z-index 10 of a dragged card while it settles, so it passes
        // over its neighbours. It drops back to 1 once it is at its place.
        EXPECT_EQ(f.controller.card(1)->zIndex, 10);

        const Point slot = f.controller.map().positions.at(id(2));
        // The reference motion runs in map coordinates, from the release point turned back through
        // mapPoint(), and becomes a screen point just for the comparison.
        const Point from = f.controller.mapPoint(released);
        AnimatedValue<2> expected({from.x, from.y});
        expected.animateTo({slot.x, slot.y}, policy.resolve(MotionToken::spring), now);
        for (const double t : {0.03, 0.08, 0.15, 0.3}) {
            EXPECT_EQ(f.controller.advance(now + t), !expected.isSettled(now + t)) << t;
            const auto v = expected.valueAt(now + t);
            expectNear(f.controller.card(1)->center, f.controller.screenPoint({v[0], v[1]}), "on its way");
        }
        // Five seconds is past the end of the spring, so settlingCard() must be empty and the card
        // back exactly where it rested before the drag.
        f.controller.advance(now + 5);
        EXPECT_FALSE(f.controller.settlingCard());
        expectNear(f.controller.card(1)->center, before.restingCenter, "at its place");
        EXPECT_EQ(f.controller.card(1)->zIndex, 1);
    }
    MotionPolicy::setCurrent({});

    // Tab 1 dropped on group 2: the host moves it; the card heads for its new place.
    Calls calls;
    // The callback below needs the controller, but the controller's constructor needs the
    // callback. The pointer breaks that circle and must be set before the first drop can call
    // onMove.
    Controller* controller = nullptr;
    auto callbacks = calls.callbacks();
    // This plays the host: it puts tab 1 into group 2 and hands the new items back while
    // dropCard() is still running. The controller must therefore accept setInputs() from inside
    // its own callback and still send the card to its new place.
    callbacks.onMove = [&](const Uuid& moved, const ConstellationMap::Cluster& cluster) {
        calls.moved.push_back({moved, cluster.id});
        auto items = window();
        items[0] = tab(1, "https://a.example/", 2);
        controller->setInputs(items, id(1), false);
    };
    Controller c(window(), id(1), false, callbacks);
    controller = &c;
    c.setCanvasSize({1200, 800});
    double now = 10;
    c.clock = [&] { return now; };
    c.appearStep();
    const auto first = *c.card(0);
    // The pointer leads into the current map, which the drop replaces through setInputs().
    // Everything needed from it is read on the next line, before that happens.
    const auto* target = c.map().clusterContaining(id(4));
    const Point to = c.screenPoint(target->center);
    // Translations are in screen units, so this is the difference between two screen points and
    // not between map positions.
    const Controller::Size translation{to.x - first.restingCenter.x, to.y - first.restingCenter.y};
    c.dragChanged(id(1), translation);
    c.dropCard(id(1), first.restingCenter, translation);
    ASSERT_EQ(calls.moved.size(), 1u);
    // By now the callback has run, so restingCenter comes from the new layout, while center still
    // travels towards it.
    const Point place = c.card(0)->restingCenter;
    // If the new place were almost the old one, the checks on the way there would pass without any
    // travel. More than 20 units apart makes them mean something.
    ASSERT_GT(std::hypot(place.x - first.restingCenter.x, place.y - first.restingCenter.y), 20);
    EXPECT_TRUE(c.advance(now + 0.05));
    const Point between = c.card(0)->center;
    // After 0.05 s the card must still be more than 5 units away, which shows that it travels and
    // does not jump to its new slot.
    EXPECT_GT(std::hypot(between.x - place.x, between.y - place.y), 5);
    c.advance(now + 5);
    expectNear(c.card(0)->center, place, "its place in the new cluster");
    EXPECT_FALSE(c.settlingCard());
}

TEST(ConstellationController, TransformsAreInverseAndCentreTheBounds) {
    Fixture f;
    f.controller.scrollWheel(30, -12, false);
    f.controller.zoomIn();
    // zoomIn() starts a motion, and settle() takes it to its end, so the transforms are checked at
    // the final scale of 1.25 without a clock.
    f.controller.settle();
    const Rect b = f.controller.map().bounds;
    const Point mid{b.x + b.width / 2, b.y + b.height / 2};
    const Point centre = f.controller.screenPoint(mid);
    // Zooming scales the offset together with the map. The pan of (30, -12) becomes (37.5, -15) at
    // 1.25, which puts the middle of the bounds at (637.5, 385).
    expectNear(centre, {600 + 30 * 1.25, 400 - 12 * 1.25}, "centre of bounds");
    for (const auto& [tabID, p] : f.controller.map().positions)
        expectNear(f.controller.mapPoint(f.controller.screenPoint(p)), p, "round trip");
}

TEST(ConstellationController, FitIsCappedAndFloored) {
    // The first rows pin the cap of 1.15, the floor of 0.18 and the scale 1 for an empty map. A
    // negative expected value is a margin with its sign turned: -180 means the canvas less 180 on
    // each axis, divided by the size of the bounds.
    const struct {
        const char* name;
        int tabs;
        Controller::Size size;
        bool compact;
        double expected;  // negative: computed from the bounds
    } cases[] = {
        {"one small cluster in a large window", 1, {3000, 2000}, false, 1.15},
        {"many tabs in a tiny window", 60, {200, 200}, false, 0.18},
        {"no tabs", 0, {800, 600}, false, 1},
        {"regular margin", 8, {1200, 800}, false, -180},
        {"compact margin", 8, {700, 900}, true, -60},
    };
    for (const auto& c : cases) {
        std::vector<ConstellationItem> items;
        // Each tab gets a host of its own, so no two share a site. The rows with eight tabs then
        // swap in window(), whose groups give bounds of a middling size.
        for (int n = 1; n <= c.tabs; ++n) items.push_back(tab(n, "https://s" + std::to_string(n) + ".example/"));
        if (c.tabs == 8) items = window();
        Calls calls;
        Controller controller(items, std::nullopt, false, calls.callbacks());
        controller.setCompact(c.compact);
        controller.setCanvasSize(c.size);
        double expected = c.expected;
        if (expected < 0) {
            const double m = -expected;
            const Rect b = controller.map().bounds;
            // The tighter axis decides. For the regular row that is the smaller of 620 / height
            // and 1020 / width, so the whole map fits inside the margin both ways.
            expected = std::min((c.size.height - m) / b.height, (c.size.width - m) / b.width);
            // The computed scale must lie strictly between floor and cap. At either limit the row
            // would test the clamp again and say nothing about the margin.
            ASSERT_GT(expected, 0.18) << c.name;
            ASSERT_LT(expected, 1.15) << c.name;
        }
        EXPECT_NEAR(controller.fitScale(), expected, 1e-9) << c.name;
        // The pan gives fitAll() an offset to clear; without it the zero offset expected below
        // would hold even if fitting left the offset alone.
        controller.scrollWheel(40, 40, false);
        controller.fitAll();
        EXPECT_EQ(controller.viewport(), (VeruViewport{expected, {0, 0}, std::nullopt, std::nullopt})) << c.name;
    }
}

TEST(ConstellationController, ZoomStepsClampAboutTheCentre) {
    Fixture f;
    f.controller.scrollWheel(100, -50, false);
    // At scale 1 with offset (100, -50), the canvas centre lies over the map point 100 left of and
    // 50 below the middle of the bounds.
    const Point underCentre = f.controller.mapPoint({600, 400});
    // From 1, three steps of 1.25 give about 1.95 and the fourth would pass 2.2, so the rest run
    // against the limit. There the offset must stop growing too: it stays at (220, -110), and 220
    // / 2.2 is still 100. Scaling it on after the clamp would slide the map away from the centre.
    for (int i = 0; i < 20; ++i) f.controller.zoomIn();
    EXPECT_DOUBLE_EQ(f.controller.viewport().scale, 2.2);
    expectNear(f.controller.mapPoint({600, 400}), underCentre, "zoom in keeps the centre");
    for (int i = 0; i < 40; ++i) f.controller.zoomOut();
    EXPECT_DOUBLE_EQ(f.controller.viewport().scale, 0.18);
    expectNear(f.controller.mapPoint({600, 400}), underCentre, "zoom out keeps the centre");
}

TEST(ConstellationController, ScrollWheelPansOrZooms) {
    // Each row starts from offset (10, 10) at scale 1. A plain wheel adds its deltas, so (12, -8)
    // gives (22, 2). With command, dy above zero multiplies scale and offset by 1.06 and anything
    // else by 0.94; dx has no say, which is why a sideways or zero wheel zooms out.
    const struct {
        const char* name;
        double dx, dy;
        bool command;
        double scale;
        VeruViewport::Size offset;
    } cases[] = {
        {"pan", 12, -8, false, 1, {22, 2}},
        {"command up zooms in", 0, 3, true, 1.06, {10.6, 10.6}},
        {"command down zooms out", 0, -3, true, 0.94, {9.4, 9.4}},
        {"command zero zooms out", 0, 0, true, 0.94, {9.4, 9.4}},
        {"command sideways zooms out", 5, 0, true, 0.94, {9.4, 9.4}},
    };
    for (const auto& c : cases) {
        Fixture f;
        // A zoom about the canvas centre scales the offset, and a zero offset would hide that, so
        // the view is first moved off the middle.
        f.controller.scrollWheel(10, 10, false);
        f.controller.scrollWheel(c.dx, c.dy, c.command);
        EXPECT_NEAR(f.controller.viewport().scale, c.scale, 1e-12) << c.name;
        EXPECT_NEAR(f.controller.viewport().offset.width, c.offset.width, 1e-9) << c.name;
        EXPECT_NEAR(f.controller.viewport().offset.height, c.offset.height, 1e-9) << c.name;
    }
}

TEST(ConstellationController, PanMovesFromItsBaseAndPinchScalesTheOffset) {
    Fixture f;
    f.controller.panChanged(10, 5);
    // The translation counts from the start of the gesture, not from the last call: the result is
    // (30, -5), and adding the two calls up would give (40, 0).
    f.controller.panChanged(30, -5);
    EXPECT_EQ(f.controller.viewport().offset, (VeruViewport::Size{30, -5}));
    f.controller.panEnded();
    // Ending the pan drops its base, so the next gesture takes the current offset as its start.
    // The pinch by 2 below then turns (30, -5) into (60, -10).
    EXPECT_EQ(f.controller.viewport().baseOffset, std::nullopt);
    f.controller.pinchChanged(2);
    EXPECT_DOUBLE_EQ(f.controller.viewport().scale, 2);
    EXPECT_EQ(f.controller.viewport().offset, (VeruViewport::Size{60, -10}));
    // The magnification applies to the base scale of 1, and 100 is cut to the limit of 2.2.
    f.controller.pinchChanged(100);
    EXPECT_DOUBLE_EQ(f.controller.viewport().scale, 2.2);
    f.controller.pinchEnded();
    EXPECT_EQ(f.controller.viewport().baseScale, std::nullopt);
}

TEST(ConstellationController, PinchGoesOnAfterAPanEndsMidGesture) {
    Fixture f;
    f.controller.pinchChanged(1.5);   // base scale 1, base offset (0, 0)
    f.controller.panChanged(20, 10);  // the pan reuses the base offset
    f.controller.panEnded();          // and clears it while the pinch goes on
    ASSERT_TRUE(f.controller.viewport().baseScale);
    ASSERT_FALSE(f.controller.viewport().baseOffset);
    const auto before = f.controller.viewport();
    // The pinch has lost its base offset but still has base scale 1, so it must work out a new
    // base that fits the current view. Taking the present (20, 10) as the offset at scale 1 would
    // make it jump to (30, 15).
    f.controller.pinchChanged(1.5);  // same magnification: nothing jumps
    EXPECT_DOUBLE_EQ(f.controller.viewport().scale, before.scale);
    EXPECT_NEAR(f.controller.viewport().offset.width, before.offset.width, 1e-9);
    EXPECT_NEAR(f.controller.viewport().offset.height, before.offset.height, 1e-9);
    f.controller.pinchChanged(3);  // doubles the view about the centre
    // Three times the base scale of 1 is over the limit, so the view stops at 2.2 and the offset
    // grows by 2.2 / 1.5: a width of 20 becomes about 29.3.
    EXPECT_DOUBLE_EQ(f.controller.viewport().scale, 2.2);
    EXPECT_NEAR(f.controller.viewport().offset.width, before.offset.width * 2.2 / 1.5, 1e-9);
}

TEST(ConstellationController, ChipsFadeAtOrBelowAThirdAndSitAtTheHaloTop) {
    Fixture f;
    const auto chips = f.controller.chips();
    ASSERT_EQ(chips.size(), 3u);  // two groups and one site; no chip for loose
    for (const auto& chip : chips) {
        // The search result is used without a check for the end, so each chip must carry the id of
        // a cluster in the current map.
        const auto& cluster = *std::find_if(f.controller.map().clusters.begin(), f.controller.map().clusters.end(),
                                            [&](const auto& c) { return c.id == chip.clusterID; });
        const Point top = f.controller.screenPoint(cluster.center);
        // The fixture is still at scale 1, so the radius can be subtracted without scaling it. A
        // halo centred at y 400 with radius 100 has its chip at 400 - 100 + 4 = 304.
        expectNear(chip.center, {top.x, top.y - cluster.radius + 4}, chip.clusterID.c_str());
        EXPECT_EQ(chip.symbol, cluster.kind == ConstellationMap::ClusterKind::group ? "square.stack.3d.up" : "globe");
    }
    // The two scales stand on either side of the switch: chips are fully opaque at 0.33 and gone
    // at 0.32.
    for (const auto& [scale, opacity] : {std::pair{0.33, 1.0}, std::pair{0.32, 0.0}}) {
        f.controller.pinchChanged(scale);
        EXPECT_EQ(f.controller.chips().front().opacity, opacity) << scale;
        // Ending the pinch makes the next one count from the scale reached. The inverse pinch then
        // leads from 0.33 back to about 1; without the end it would count from the old base of 1
        // and run to about 3, over the limit.
        f.controller.pinchEnded();
        f.controller.pinchChanged(1 / scale);
        f.controller.pinchEnded();
    }
    Calls calls;
    auto unnamed = tab(1, std::nullopt, 4), other = tab(2, std::nullopt, 4);
    // Grouped tabs from the helper carry a name, so it is removed here to reach the fallback text
    // "Group".
    unnamed.groupName = other.groupName = std::nullopt;
    Controller plain({unnamed, other}, std::nullopt, false, calls.callbacks());
    EXPECT_EQ(plain.chips().front().text, "Group");
}

TEST(ConstellationController, KeysMoveOpenPickCloseAndDismiss) {
    Fixture f;
    f.controller.appearStep();
    // Appearing puts the cursor on the selected tab and turns the keyboard on. The steps below
    // build on each other, so their order matters.
    EXPECT_EQ(f.controller.cursor(), id(1));
    EXPECT_TRUE(f.controller.keyboard());

    EXPECT_TRUE(f.controller.handleKey(Key::right));
    // The expected tab comes from the map's own neighbour lookup with direction (1, 0), so the
    // test does not depend on the exact layout. Tab 1 must have a neighbour on its right, as the
    // result is used without a check.
    const Uuid right = *f.controller.map().neighbor(id(1), 1, 0);
    EXPECT_EQ(f.controller.cursor(), right);

    EXPECT_TRUE(f.controller.handleKey(Key::space));
    EXPECT_EQ(f.controller.picked(), std::set<Uuid>{right});
    // Enter opens the tab under the cursor even while a pick exists, and the pick stays, as the
    // first Escape below still has it to clear.
    EXPECT_TRUE(f.controller.handleKey(Key::enter));
    EXPECT_EQ(f.calls.opened, std::vector<Uuid>{right});

    EXPECT_TRUE(f.controller.handleKey(Key::escape));  // clears the pick
    EXPECT_TRUE(f.controller.picked().empty());
    EXPECT_EQ(f.calls.dismissals, 0);
    EXPECT_TRUE(f.controller.handleKey(Key::escape));  // then leaves
    EXPECT_EQ(f.calls.dismissals, 1);

    // searchFocus() is a counter that the slash key raises by one, so it is compared with its
    // earlier value and not with a fixed number.
    const int focus = f.controller.searchFocus();
    EXPECT_TRUE(f.controller.handleKey(Key::slash));
    EXPECT_EQ(f.controller.searchFocus(), focus + 1);

    // Backspace closes the cursor's tab and moves right.
    const auto beyond = f.controller.map().neighbor(right, 1, 0);
    EXPECT_TRUE(f.controller.handleKey(Key::backspace));
    EXPECT_EQ(f.calls.closed.back(), std::set<Uuid>{right});
    EXPECT_EQ(f.controller.cursor(), beyond);

    // Backspace with a pick closes the pick, the cursor stays.
    f.controller.togglePick(id(2));
    f.controller.togglePick(id(3));
    const auto cursor = f.controller.cursor();
    f.controller.handleKey(Key::backspace);
    EXPECT_EQ(f.calls.closed.back(), (std::set<Uuid>{id(2), id(3)}));
    EXPECT_TRUE(f.controller.picked().empty());
    EXPECT_EQ(f.controller.cursor(), cursor);
}

TEST(ConstellationController, KeysWithoutTabsOrCursor) {
    {
        Fixture f({}, std::nullopt);
        f.controller.appearStep();
        EXPECT_DOUBLE_EQ(f.controller.viewport().scale, 1);
        // With no tabs the arrows return false, as there is nowhere to go, while Enter, Space and
        // Backspace return true although they do nothing.
        for (Key arrow : {Key::left, Key::right, Key::up, Key::down}) EXPECT_FALSE(f.controller.handleKey(arrow));
        for (Key other : {Key::enter, Key::space, Key::backspace}) EXPECT_TRUE(f.controller.handleKey(other));
        EXPECT_TRUE(f.calls.opened.empty());
        EXPECT_TRUE(f.calls.closed.empty());
        EXPECT_TRUE(f.controller.picked().empty());
        f.controller.handleKey(Key::escape);
        EXPECT_EQ(f.calls.dismissals, 1);
    }
    {
        // One tab: the cursor lands on it and stays.
        Fixture f({tab(1, std::nullopt)}, std::nullopt);
        // With no cursor the first arrow lands on a tab whatever its direction, and the next one
        // finds no neighbour and leaves the cursor there. Both still count as handled.
        EXPECT_TRUE(f.controller.handleKey(Key::left));
        EXPECT_EQ(f.controller.cursor(), id(1));
        EXPECT_TRUE(f.controller.handleKey(Key::right));
        EXPECT_EQ(f.controller.cursor(), id(1));
        // Closing the right-most tab leaves no cursor; the next arrow starts over.
        f.controller.handleKey(Key::backspace);
        EXPECT_EQ(f.controller.cursor(), std::nullopt);
        EXPECT_TRUE(f.controller.handleKey(Key::down));
        EXPECT_EQ(f.controller.cursor(), id(1));
    }
}

TEST(ConstellationController, AppearFitsOnceAndResetsTheCursorEveryTime) {
    Fixture f;
    std::vector<std::optional<MotionToken>> tokens;
    // The listener is set before the first step, so the tokens list also holds the one sent by the
    // fit. back() is then the token of the latest change.
    f.controller.onChange = [&](Controller::ChangeKind, std::optional<MotionToken> t) { tokens.push_back(t); };
    f.controller.appearStep();
    EXPECT_TRUE(f.controller.fitted());
    EXPECT_TRUE(f.controller.appeared());
    EXPECT_EQ(tokens.back(), MotionToken::expressive);
    const double fitted = f.controller.viewport().scale;
    EXPECT_DOUBLE_EQ(fitted, f.controller.fitScale());
    f.controller.zoomIn();
    EXPECT_EQ(tokens.back(), MotionToken::standard);
    f.controller.handleKey(Key::down);
    f.controller.appearStep();
    // The second appearance must not fit again, so the zoom by 1.25 survives it. A fit is at most
    // 1.15, which gives at most 1.4375, so the upper zoom limit of 2.2 does not disturb the
    // product.
    EXPECT_DOUBLE_EQ(f.controller.viewport().scale, fitted * 1.25);
    // Unlike the viewport, the cursor does go back to the selected tab, whatever the arrow key did
    // before.
    EXPECT_EQ(f.controller.cursor(), id(1));
    f.controller.fitAll();
    EXPECT_EQ(tokens.back(), MotionToken::expressive);
}

// A map fitted before it appears (the view does so before its first frame) keeps
// its viewport: appearing fits only a map never fitted.
TEST(ConstellationController, AMapFitsOnceBeforeOrAsItAppears) {
    Fixture f;
    const double fitted = f.controller.fitScale();
    ASSERT_NE(fitted, f.controller.viewport().scale) << "the fixture's map must not fit at its first scale";
    f.controller.fitOnce();
    EXPECT_TRUE(f.controller.fitted());
    EXPECT_DOUBLE_EQ(f.controller.viewport().scale, fitted);
    // Here the shown scale equals the goal without advance() or settle(), whereas a fit by button
    // animates. The first frame can thus be drawn already fitted.
    EXPECT_DOUBLE_EQ(f.controller.shownScale(), fitted) << "shown at once";
    f.controller.zoomIn();
    f.controller.settle();
    // After the zoom a second fit would be visible as a return to the fitted scale. Neither this
    // call nor appearStep() below may cause one.
    f.controller.fitOnce();
    EXPECT_DOUBLE_EQ(f.controller.viewport().scale, fitted * 1.25);
    f.controller.appearStep();
    EXPECT_DOUBLE_EQ(f.controller.viewport().scale, fitted * 1.25);
    EXPECT_TRUE(f.controller.appeared());
}

TEST(ConstellationController, ClickRule) {
    // A click opens the tab when the pick is empty and neither ctrl nor shift is held; otherwise
    // it toggles the tab in the pick. The modifiers stand in the order ctrl, shift, alt, and alt
    // changes nothing. The cursor goes to the clicked card in all rows.
    const struct {
        const char* name;
        Controller::Modifiers modifiers;
        bool pickFirst;
        bool opens;
        std::set<Uuid> picked;
    } cases[] = {
        {"plain, empty pick", {}, false, true, {}},
        {"ctrl, empty pick", {true, false, false}, false, false, {id(4)}},
        {"shift, empty pick", {false, true, false}, false, false, {id(4)}},
        {"alt, empty pick", {false, false, true}, false, true, {}},
        {"plain, with a pick", {}, true, false, {id(2), id(4)}},
        {"ctrl, with a pick", {true, false, false}, true, false, {id(2), id(4)}},
        {"shift, with a pick", {false, true, false}, true, false, {id(2), id(4)}},
        {"alt, with a pick", {false, false, true}, true, false, {id(2), id(4)}},
    };
    for (const auto& c : cases) {
        Fixture f;
        if (c.pickFirst) f.controller.togglePick(id(2));
        f.controller.clickCard(id(4), c.modifiers);
        EXPECT_EQ(f.controller.cursor(), id(4)) << c.name;
        EXPECT_EQ(!f.calls.opened.empty(), c.opens) << c.name;
        EXPECT_EQ(f.controller.picked(), c.picked) << c.name;
    }
    // Unpicking the last picked tab by a plain click makes the next click open.
    Fixture f;
    f.controller.togglePick(id(2));
    // What counts is the pick before the click. Tab 2 is still picked at that moment, so the click
    // removes it and opens nothing, even though the pick ends up empty.
    f.controller.clickCard(id(2), {});
    EXPECT_TRUE(f.controller.picked().empty());
    EXPECT_TRUE(f.calls.opened.empty());
    f.controller.clickCard(id(3), {});
    EXPECT_EQ(f.calls.opened, std::vector<Uuid>{id(3)});
    // The background empties the pick.
    f.controller.togglePick(id(2));
    f.controller.tapBackground();
    EXPECT_TRUE(f.controller.picked().empty());
}

TEST(ConstellationController, CardMenuFollowsThePick) {
    // An empty label is a separator. The group entry appears from two picked tabs on, whether or
    // not this card is one of them, but the close entry covers the pick just when this card
    // belongs to it. In the last row tabs 2 and 3 are picked, and tab 1's menu closes tab 1 alone.
    const struct {
        const char* name;
        std::set<Uuid> pick;
        int card;
        std::vector<std::string> labels;
        std::set<Uuid> closes;
    } cases[] = {
        {"no pick", {}, 1, {"Open", "Select", "Copy Link", "", "Close Tab"}, {id(1)}},
        {"no address", {}, 5, {"Open", "Select", "", "Close Tab"}, {id(5)}},
        {"one picked, this one", {id(1)}, 1, {"Open", "Deselect", "Copy Link", "", "Close Tab"}, {id(1)}},
        {"three picked, this one", {id(1), id(2), id(3)}, 1,
         {"Open", "Deselect", "Group 3 Tabs", "Copy Link", "", "Close 3 Tabs"}, {id(1), id(2), id(3)}},
        {"two picked, another", {id(2), id(3)}, 1,
         {"Open", "Select", "Group 2 Tabs", "Copy Link", "", "Close Tab"}, {id(1)}},
    };
    for (const auto& c : cases) {
        Fixture f;
        for (const auto& each : c.pick) f.controller.togglePick(each);
        auto menu = f.controller.cardMenu(id(c.card));
        std::vector<std::string> labels;
        for (const auto& entry : menu) labels.push_back(entry.label);
        EXPECT_EQ(labels, c.labels) << c.name;
        // The close entry is found by being last, so this check also guards the call two lines on.
        EXPECT_TRUE(menu.back().destructive) << c.name;
        menu.back().action();
        EXPECT_EQ(f.calls.closed, std::vector<std::set<Uuid>>{c.closes}) << c.name;
        // Closing from the menu empties the pick even when the closed card was not in it, as in
        // the last row. closeCard(), the card's own button, leaves the pick as it is.
        EXPECT_TRUE(f.controller.picked().empty()) << c.name;
    }
    Fixture f;
    f.controller.togglePick(id(2));
    f.controller.togglePick(id(3));
    // The entries are Open, Select, Group 2 Tabs, Copy Link, a separator and Close Tab, at indexes
    // 0 to 5. This one menu is used throughout, so its actions must still work after the first of
    // them has emptied the pick.
    auto menu = f.controller.cardMenu(id(1));
    menu[2].action();  // group the two picked tabs, not this card's
    EXPECT_EQ(f.calls.grouped, (std::vector<std::set<Uuid>>{{id(2), id(3)}}));
    EXPECT_TRUE(f.controller.picked().empty());
    menu[3].action();
    EXPECT_EQ(f.calls.copied, std::vector<std::string>{"https://a.example/"});
    menu[1].action();
    EXPECT_EQ(f.controller.picked(), std::set<Uuid>{id(1)});
    menu[0].action();
    EXPECT_EQ(f.calls.opened, std::vector<Uuid>{id(1)});
}

TEST(ConstellationController, DropsMoveOnlyToAnotherCluster) {
    auto haptics = std::make_shared<test::RecordingHapticPerformer>();
    // The performer is process-wide and shared by all rows, so each row compares the alignment
    // count with the value it had before.
    VeruHaptics::setPerformer(haptics);
    struct Case {
        const char* name;
        int card;
        // The target is a function of the map because positions exist only once the row's fixture
        // has been built.
        std::function<Point(const ConstellationMap&)> target;
        std::string moved;  // empty: nothing
    };
    const auto centreOf = [](const char* cluster) {
        return [cluster](const ConstellationMap& m) {
            for (const auto& c : m.clusters)
                if (c.id == cluster) return c.center;
            // An id that is not in the map gives the origin, so a misspelt id shows up as a drop
            // in the wrong spot and not as an error here.
            return Point{};
        };
    };
    const Case cases[] = {
        {"own cluster", 1, centreOf("g:00000000-0000-0000-0000-000000100001"), ""},
        {"empty space", 1, [](const ConstellationMap& m) { return Point{m.bounds.x - 500, m.bounds.y - 500}; }, ""},
        {"another group", 1, centreOf("g:00000000-0000-0000-0000-000000100002"),
         "g:00000000-0000-0000-0000-000000100002"},
        {"loose", 4, centreOf("loose"), "loose"},
        {"a site", 8, centreOf("d:example.org"), "d:example.org"},
    };
    for (const auto& c : cases) {
        Fixture f;
        const int before = haptics->alignments;
        // Both ends are turned into screen points, since drags are measured on the screen. Their
        // difference is the translation for the drag and the drop alike.
        const Point from = f.controller.screenPoint(f.controller.map().positions.at(id(c.card)));
        const Point to = f.controller.screenPoint(c.target(f.controller.map()));
        f.controller.dragChanged(id(c.card), {to.x - from.x, to.y - from.y});
        ASSERT_TRUE(f.controller.dragging()) << c.name;
        const auto card = *f.controller.card(static_cast<size_t>(c.card - 1));
        EXPECT_TRUE(card.isDragged);
        EXPECT_EQ(card.zIndex, 10);
        // During the drag the card's centre is its resting place plus the translation, so it lies
        // right on the target before it is dropped.
        expectNear(card.center, to, c.name);
        f.controller.dropCard(id(c.card), from, {to.x - from.x, to.y - from.y});
        EXPECT_FALSE(f.controller.dragging()) << c.name;
        // A drop on the card's own cluster or on empty space makes no callback and no haptic tick;
        // a real move makes exactly one of each.
        if (c.moved.empty()) {
            EXPECT_TRUE(f.calls.moved.empty()) << c.name;
            EXPECT_EQ(haptics->alignments, before) << c.name;
        } else {
            EXPECT_EQ(f.calls.moved, (std::vector<std::pair<Uuid, std::string>>{{id(c.card), c.moved}})) << c.name;
            EXPECT_EQ(haptics->alignments, before + 1) << c.name;
        }
    }
    // Where circles overlap the smaller wins: built by hand through the lookup.
    ConstellationMap overlap;
    // The point (120, 0) lies 120 from the centre of "big", radius 500, and 20 from the centre of
    // "small", radius 50, so it is inside both. "small" comes second in the list, so a lookup that
    // took the first hit would fail.
    overlap.clusters = {{"big", ConstellationMap::ClusterKind::loose, "", 0, {0, 0}, 500, {}, std::nullopt},
                        {"small", ConstellationMap::ClusterKind::domain, "", 0, {100, 0}, 50, {}, std::nullopt}};
    EXPECT_EQ(overlap.clusterAt({120, 0})->id, "small");
    // Releases the recorder from the process-wide slot, so later tests do not count into it.
    VeruHaptics::setPerformer(nullptr);
}

TEST(ConstellationController, CardsScaleDimAndGoLightweight) {
    Fixture f;
    f.controller.setQuery("b.example");
    // Before the map appears a card is fully transparent and at scale 0.3, whatever the zoom.
    // These are the values that the entrance starts from.
    const auto before = *f.controller.card(0);
    EXPECT_DOUBLE_EQ(before.opacity, 0);
    EXPECT_DOUBLE_EQ(before.scale, 0.3);
    f.controller.appearStep();
    // The card's scale follows the zoom between 0.42 and 1.25 and stops at both ends. Lightweight
    // begins strictly below 0.42, so the rows for 0.41 and 0.42 share a card scale but differ in
    // the flag.
    const struct {
        double scale;
        double cardScale;
        bool lightweight;
    } cases[] = {{0.18, 0.42, true}, {0.41, 0.42, true}, {0.42, 0.42, false}, {1, 1, false},
                 {1.25, 1.25, false}, {2.2, 1.25, false}};
    for (const auto& c : cases) {
        // A pinch is relative, so the wanted scale is divided by the current one: going from 0.41
        // to 0.42 takes a factor of about 1.024. Ending it lets the next row count from the scale
        // reached.
        f.controller.pinchChanged(c.scale / f.controller.viewport().scale);
        f.controller.pinchEnded();
        const auto card = *f.controller.card(0);
        EXPECT_NEAR(card.scale, c.cardScale, 1e-12) << c.scale;
        EXPECT_EQ(card.lightweight, c.lightweight) << c.scale;
        EXPECT_TRUE(card.wantsThumbnail) << c.scale;
    }
    const auto first = *f.controller.card(0), second = *f.controller.card(1);
    // The query matches tab 2's address, so card 0 is dimmed and card 1 is not. Card 0 is also the
    // selected tab, which lifts it to z-index 2 over ordinary cards at 1 but below a dragged one
    // at 10.
    EXPECT_TRUE(first.isDimmed);
    EXPECT_FALSE(second.isDimmed);
    EXPECT_TRUE(first.isCurrent);
    EXPECT_EQ(first.zIndex, 2);
    EXPECT_EQ(second.zIndex, 1);
    EXPECT_TRUE(first.isCursor);
    f.controller.setKeyboard(false);  // the search field took the focus
    EXPECT_FALSE(f.controller.card(0)->isCursor);
    // Leaving the search hands the keyboard back, so the cursor shows again, and clears the query,
    // so card 0 is no longer dimmed.
    EXPECT_TRUE(f.controller.leaveSearch());
    EXPECT_TRUE(f.controller.card(0)->isCursor);
    EXPECT_FALSE(f.controller.card(0)->isDimmed);

    std::vector<ConstellationItem> many;
    // Sixty-one tabs is the first count that gets the light view. Such cards want no thumbnail,
    // unlike the cards above, which go lightweight through zoom alone and still want one.
    for (int n = 1; n <= 61; ++n) many.push_back(tab(n, "https://s.example/" + std::to_string(n)));
    Fixture big(many);
    big.controller.appearStep();
    EXPECT_TRUE(big.controller.card(0)->lightweight);
    EXPECT_FALSE(big.controller.card(0)->wantsThumbnail);
}

TEST(ConstellationController, AccessibleValueIsGroupThenSite) {
    auto emptyGroup = tab(1, "https://x.example.com/", 1);
    // An empty name is still a name: the value is then empty and does not fall back to the site,
    // which the address would supply.
    emptyGroup.groupName = "";
    const struct {
        const char* name;
        ConstellationItem item;
        std::string value;
    } cases[] = {
        {"group", tab(1, "https://a.example/", 2), "Group 2"},
        {"empty group name", emptyGroup, ""},
        {"site", tab(1, "https://news.example.co.uk/x"), "example.co.uk"},
        {"no host", tab(1, "about:blank"), ""},
        {"no address", tab(1, std::nullopt), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Controller::accessibleValue(c.item), c.value) << c.name;
}

TEST(ConstellationController, EntranceDelaysStopAtTheTwentyFifthCard) {
    // Each index adds 0.012 s up to index 24, so 23 gives 0.276 and 24 gives 0.288. Later cards
    // share that last delay, and a window with 500 tabs does not take longer to come in.
    const struct {
        size_t index;
        double delay;
    } cases[] = {{0, 0}, {1, 0.012}, {23, 0.276}, {24, 0.288}, {29, 0.288}, {500, 0.288}};
    for (const auto& c : cases) EXPECT_NEAR(Controller::entranceDelay(c.index), c.delay, 1e-12) << c.index;
}

TEST(ConstellationController, HeaderCountsAndLightView) {
    // Sites with a single tab do not count as constellations. The first row has one group of two
    // and three lone sites, so one is counted; in the second, the site with two tabs counts and
    // the other does not.
    const struct {
        const char* name;
        std::vector<ConstellationItem> items;
        std::string counts;
    } cases[] = {
        {"group and three sites",
         {tab(1, "https://a.example/", 1), tab(2, "https://b.example/", 1), tab(3, "https://c.example/"),
          tab(4, "https://d.example/"), tab(5, "https://e.example/")},
         "5 tabs · 1 constellations"},
        {"one site of two", {tab(1, "https://x.example/1"), tab(2, "https://x.example/2"), tab(3, "https://y.example/")},
         "3 tabs · 1 constellations"},
        {"none", {}, "0 tabs · 0 constellations"},
    };
    for (const auto& c : cases) {
        Calls calls;
        Controller controller(c.items, std::nullopt, false, calls.callbacks());
        EXPECT_EQ(controller.header().title, "Tab Constellation");
        EXPECT_EQ(controller.header().counts, c.counts) << c.name;
        EXPECT_FALSE(controller.header().showsLightView) << c.name;
    }
    // The limit is crossed after sixty: 60 tabs still get the full view and 61 the light one.
    for (const auto& [count, light] : {std::pair{60, false}, std::pair{61, true}}) {
        std::vector<ConstellationItem> items;
        for (int n = 1; n <= count; ++n) items.push_back(tab(n, std::nullopt));
        Calls calls;
        Controller controller(items, std::nullopt, false, calls.callbacks());
        EXPECT_EQ(controller.header().showsLightView, light) << count;
    }
}

TEST(ConstellationController, SelectionBarGroupsFromTwo) {
    Fixture f;
    EXPECT_FALSE(f.controller.selectionBar().visible);
    f.controller.togglePick(id(1));
    auto bar = f.controller.selectionBar();
    EXPECT_TRUE(bar.visible);
    EXPECT_EQ(bar.label, "1 selected");
    EXPECT_FALSE(bar.groupEnabled);
    // With one tab picked the call must do nothing, not even clear the pick: the next toggle adds
    // tab 2 to tab 1, and both are then grouped.
    f.controller.groupPicked();
    EXPECT_TRUE(f.calls.grouped.empty());
    f.controller.togglePick(id(2));
    EXPECT_TRUE(f.controller.selectionBar().groupEnabled);
    f.controller.groupPicked();
    EXPECT_EQ(f.calls.grouped, (std::vector<std::set<Uuid>>{{id(1), id(2)}}));
    // Grouping empties the pick, and the bar is visible just while something is picked.
    EXPECT_FALSE(f.controller.selectionBar().visible);

    f.controller.togglePick(id(3));
    f.controller.closePicked();
    EXPECT_EQ(f.calls.closed, std::vector<std::set<Uuid>>{{id(3)}});
    f.controller.togglePick(id(3));
    f.controller.clearPick();
    EXPECT_TRUE(f.controller.picked().empty());
    // The count stays at one from closePicked() before, which shows that clearing a pick closes
    // nothing.
    EXPECT_EQ(f.calls.closed.size(), 1u);
}

TEST(ConstellationController, PickKeepsOnlyOpenTabs) {
    Fixture f;
    for (int n : {1, 2, 3}) f.controller.togglePick(id(n));
    f.controller.closeCard(id(2));  // the card's own button leaves the pick alone…
    EXPECT_EQ(f.calls.closed, std::vector<std::set<Uuid>>{{id(2)}});
    EXPECT_EQ(f.controller.picked().size(), 3u);
    auto items = window();
    items.erase(items.begin() + 1);  // …until the window drops the tab
    // New inputs cut the pick down to tabs that are still there: {1, 2, 3} without tab 2 leaves
    // {1, 3}. Otherwise the bar would count, and the host be asked to close, tabs that are gone.
    f.controller.setInputs(items, id(1), false);
    EXPECT_EQ(f.controller.picked(), (std::set<Uuid>{id(1), id(3)}));
    EXPECT_EQ(f.controller.selectionBar().label, "2 selected");
    EXPECT_TRUE(f.controller.selectionBar().groupEnabled);

    // Tab 2 has already been erased, so index 1 now holds tab 3. With one picked tab left,
    // grouping is disabled again.
    items.erase(items.begin() + 1);  // tab 3 closes elsewhere
    f.controller.setInputs(items, id(1), false);
    EXPECT_EQ(f.controller.selectionBar().label, "1 selected");
    EXPECT_FALSE(f.controller.selectionBar().groupEnabled);
    f.controller.closePicked();
    EXPECT_EQ(f.calls.closed.back(), std::set<Uuid>{id(1)});
}

TEST(ConstellationController, SearchOpensTheFirstMatchInItemOrder) {
    const struct {
        const char* query;
        std::vector<Uuid> opened;
    } cases[] = {{"", {id(1)}}, {"   ", {id(1)}}, {"EXAMPLE.ORG", {id(6)}}, {"group 2", {id(4)}}, {"zzz", {}}};
    for (const auto& c : cases) {
        Fixture f;
        f.controller.setQuery(c.query);
        f.controller.openFirstMatch();
        EXPECT_EQ(f.calls.opened, c.opened) << c.query;
    }
    Fixture f;
    f.controller.setQuery("zzz");
    for (const auto& link : f.controller.map().links) EXPECT_FALSE(f.controller.isLit(link));
    f.controller.setQuery("");
    for (const auto& link : f.controller.map().links) EXPECT_TRUE(f.controller.isLit(link));
}

TEST(ConstellationController, ViewportChangesKeepTheMapAndMatches) {
    Fixture f;
    // The addresses stand for the objects themselves. Dragging and zooming call for many updates a
    // second, so none of these calls may swap in a new map or a new set of matches.
    const ConstellationMap* map = &f.controller.map();
    const std::set<Uuid>* matches = &f.controller.matches();
    f.controller.panChanged(5, 5);
    f.controller.pinchChanged(1.3);
    f.controller.scrollWheel(1, 1, true);
    f.controller.dragChanged(id(1), {4, 4});
    f.controller.togglePick(id(2));
    EXPECT_EQ(&f.controller.map(), map);
    EXPECT_EQ(&f.controller.matches(), matches);
    // The old layout has to be copied by value, because map points into the controller and cannot
    // be relied on to show the old state after a rebuild.
    const ConstellationMap copy = *map;
    f.controller.setCompact(true);
    EXPECT_NE(f.controller.map(), copy);
    // Just the selected tab differs here. With equal items the matches must be kept, not worked
    // out again.
    f.controller.setInputs(window(), std::nullopt, false);  // same items
    EXPECT_EQ(&f.controller.matches(), matches);
}

TEST(ConstellationController, PickEmptinessChangesAnimateWithTheSpring) {
    Fixture f;
    std::vector<std::optional<MotionToken>> tokens;
    f.controller.onChange = [&](Controller::ChangeKind, std::optional<MotionToken> t) { tokens.push_back(t); };
    f.controller.togglePick(id(1));
    f.controller.togglePick(id(2));
    f.controller.clearPick();
    // The first toggle fills an empty pick and the clear empties it, so both carry the spring. The
    // second toggle goes from one tab to two and carries no token. The list also shows that each
    // call reports one change.
    EXPECT_EQ(tokens, (std::vector<std::optional<MotionToken>>{MotionToken::spring, std::nullopt, MotionToken::spring}));
}

// A card's place and dimming are those of the tab at its index, through new,
// reordered or fewer items and a new query.
TEST(ConstellationController, CardStatesFollowTheTabAtTheirIndex) {
    Fixture f;
    f.controller.appearStep();
    f.controller.setQuery("example.org");
    // Items and matches are read afresh on each call, so the same check serves after any change of
    // inputs or query. The expected centre goes through screenPoint(), which keeps it valid at
    // whatever scale and offset the map is shown.
    const auto expectCards = [&](const char* what) {
        const auto& items = f.controller.items();
        const auto& matches = f.controller.matches();
        for (size_t i = 0; i < items.size(); ++i) {
            const auto card = f.controller.card(i);
            ASSERT_TRUE(card) << what << ", card " << i;
            EXPECT_EQ(card->id, items[i].id) << what << ", card " << i;
            expectNear(card->center, f.controller.screenPoint(f.controller.map().positions.at(items[i].id)), what);
            EXPECT_EQ(card->isDimmed, !matches.contains(items[i].id)) << what << ", card " << i;
        }
        // An index just past the end must give no card. After an item has gone, this shows that no
        // state is left over from the longer list.
        EXPECT_FALSE(f.controller.card(items.size())) << what;
    };
    expectCards("first items");
    auto reversed = window();
    std::reverse(reversed.begin(), reversed.end());
    // Reversing keeps the same tabs but changes nearly every index, so state kept by index and not
    // refreshed would show the wrong tab's place or dimming.
    f.controller.setInputs(reversed, id(1), false);
    expectCards("reversed");
    EXPECT_TRUE(f.controller.card(1)->isDimmed == false) << "tab 7 matches";
    reversed.erase(reversed.begin() + 1);  // tab 7 goes
    f.controller.setInputs(reversed, id(1), false);
    expectCards("one fewer");
    f.controller.setQuery("alone");
    expectCards("another query");
    // Tab 8 stands first in the reversed list and is the one whose address contains "alone".
    EXPECT_FALSE(f.controller.card(0)->isDimmed);
    f.controller.panChanged(30, -20);
    expectCards("panned");
}
