#include "design/MotionPolicy.hpp"
#include "design/SymbolCatalogue.hpp"
#include "design/Veru.hpp"
#include "design/VeruStyleSheet.hpp"
#include "design/components/ScrollWheelReader.hpp"
#include "design/components/TransitionSlot.hpp"
#include "design/components/VeruDrawing.hpp"
#include "design/components/VeruAppearance.hpp"
#include "design/components/VeruEnvironment.hpp"
#include "design/components/VeruField.hpp"
#include "design/components/VeruGrid.hpp"
#include "design/components/VeruIconButton.hpp"
#include "design/components/VeruPressContent.hpp"
#include "design/components/VeruPressStyle.hpp"
#include "design/components/VeruRoot.hpp"
#include "design/components/VeruStyleProvider.hpp"
#include "design/components/VeruSurface.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "design/components/VeruSymbols.hpp"
#include "support/RecordingHapticPerformer.hpp"
#include "support/gui/ColorSchemeForTest.hpp"
#include "support/gui/FakePowerProfileMonitor.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/PaintedPixels.hpp"
#include "support/gui/Screenshots.hpp"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <cstdlib>
#include <functional>

using namespace quarn;
using namespace std::chrono_literals;
using quarn::test::runMainLoopUntil;

namespace {

Rgba colorOf(Gtk::Widget& widget) {
    GdkRGBA c;
    gtk_style_context_get_color(gtk_widget_get_style_context(widget.gobj()), &c);
    return {c.red, c.green, c.blue, c.alpha};
}

void expectNear(const Rgba& actual, const Rgba& expected, const char* what) {
    EXPECT_NEAR(actual.red, expected.red, 1e-3) << what;
    EXPECT_NEAR(actual.green, expected.green, 1e-3) << what;
    EXPECT_NEAR(actual.blue, expected.blue, 1e-3) << what;
    EXPECT_NEAR(actual.alpha, expected.alpha, 1e-3) << what;
}

void setAnimationsEnabled(bool enabled) {
    g_object_set(gtk_settings_get_default(), "gtk-enable-animations", enabled ? TRUE : FALSE, nullptr);
}

// A shown window holding `child`, destroyed with the fixture.
struct ShownWindow {
    Gtk::Window window;
    explicit ShownWindow(Gtk::Widget& child) {
        window.set_default_size(400, 300);
        window.set_child(child);
        window.present();
        EXPECT_TRUE(test::waitForFrame(window)) << "the window was never drawn";
    }
};

}  // namespace

// The innermost scope decides which value a token class resolves to, both for the
// generated style sheet and for widgets that draw themselves.
TEST(VeruStyle, TokensResolvePerColourSchemeScope) {
    VeruStyleProvider::install();
    const std::string link = VeruStyleSheet::foregroundClass("link");
    auto makeLabel = [&] {
        auto* label = Gtk::make_managed<Gtk::Label>("link");
        label->add_css_class(link);
        return label;
    };
    Gtk::Box outer(Gtk::Orientation::VERTICAL);
    auto* lightLabel = makeLabel();
    auto* darkBox = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    auto* darkLabel = makeLabel();
    auto* lightAgainBox = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    auto* lightAgainLabel = makeLabel();
    auto* darkScopeLabel = makeLabel();  // a scope that carries the token class itself
    outer.append(*lightLabel);
    outer.append(*darkBox);
    darkBox->append(*darkLabel);
    darkBox->append(*lightAgainBox);
    lightAgainBox->append(*lightAgainLabel);
    lightAgainBox->append(*darkScopeLabel);

    ShownWindow shown(outer);
    VeruAppearance::force(shown.window, ColorScheme::light);
    VeruAppearance::force(*darkBox, ColorScheme::dark);
    VeruAppearance::force(*lightAgainBox, ColorScheme::light);
    VeruAppearance::force(*darkScopeLabel, ColorScheme::dark);
    ASSERT_TRUE(test::waitForFrame(shown.window));

    expectNear(colorOf(*lightLabel), Veru::link.light, "light window");
    expectNear(colorOf(*darkLabel), Veru::link.dark, "dark subtree");
    expectNear(colorOf(*lightAgainLabel), Veru::link.light, "light inside dark");
    expectNear(colorOf(*darkScopeLabel), Veru::link.dark, "scope with the class itself");
    EXPECT_EQ(VeruAppearance::schemeOf(*lightLabel), ColorScheme::light);
    EXPECT_EQ(VeruAppearance::schemeOf(*darkLabel), ColorScheme::dark);
    EXPECT_EQ(VeruAppearance::schemeOf(*lightAgainLabel), ColorScheme::light);

    // Changing a subtree's scheme changes its tokens without rebuilding anything.
    VeruAppearance::force(*darkBox, ColorScheme::light);
    ASSERT_TRUE(test::waitForFrame(shown.window));
    expectNear(colorOf(*darkLabel), Veru::link.light, "subtree switched to light");
    // A scope that is cleared draws its surroundings' scheme again.
    VeruAppearance::force(*darkBox, ColorScheme::dark);
    VeruAppearance::clear(*lightAgainBox);
    ASSERT_TRUE(test::waitForFrame(shown.window));
    expectNear(colorOf(*lightAgainLabel), Veru::link.dark, "cleared scope inside dark");
}

TEST(VeruSymbols, EveryCatalogueIconIsInstalled) {
    for (const auto& entry : SymbolCatalogue::entries()) {
        EXPECT_TRUE(VeruSymbols::themeHasIcon(entry.iconName)) << entry.symbol << " -> " << entry.iconName;
    }
    EXPECT_TRUE(VeruSymbols::themeHasIcon(SymbolCatalogue::fallbackIcon()));
}

// The window's policy follows the animation setting, power saver, the ambient-motion
// setting and window activity, live; MotionPolicy::current never reports background.
// The window manager gives the focus on its own time, so the background flag is
// compared with the window's activity at that moment.
TEST(VeruRoot, PolicyFollowsTheSystemLive) {
    setAnimationsEnabled(true);
    GPowerProfileMonitor* monitor = test::createFakePowerProfileMonitor(false);
    Gtk::Label inside("content");
    Gtk::Window window;
    window.set_child(inside);
    VeruRoot& root = VeruRoot::install(window, {.powerMonitor = monitor});
    int changes = 0;
    root.policy().observe([&](const MotionPolicy&) { ++changes; });
    auto policy = [&] { return VeruEnvironment::policy(inside); };
    auto flags = [&](bool reduce, bool low) { return MotionPolicy{reduce, low, !window.is_active()}; };
    window.present();
    ASSERT_TRUE(runMainLoopUntil([&] { return window.get_mapped(); }));
    EXPECT_EQ(policy(), flags(false, false));

    setAnimationsEnabled(false);
    EXPECT_EQ(policy(), flags(true, false));
    EXPECT_EQ(MotionPolicy::current(), (MotionPolicy{true, false, false}));
    setAnimationsEnabled(true);
    EXPECT_EQ(policy(), flags(false, false));

    test::setFakePowerSaver(monitor, true);
    EXPECT_EQ(policy(), flags(false, true));
    EXPECT_EQ(VeruEnvironment::animation(inside, MotionToken::expressive), MotionAnimation::easeOut(0.24));
    test::setFakePowerSaver(monitor, false);
    EXPECT_EQ(policy(), flags(false, false));

    root.setDecorativeAllowed(false);  // ambient motion turned off counts as low power
    EXPECT_EQ(policy(), flags(false, true));
    root.setDecorativeAllowed(true);
    EXPECT_GE(changes, 6);

    // Another window takes the focus: this one goes to the background, and back.
    Gtk::Window other;
    other.present();
    ASSERT_TRUE(runMainLoopUntil([&] { return !window.is_active(); }));
    EXPECT_TRUE(policy().isBackground);
    EXPECT_FALSE(MotionPolicy::current().isBackground);
    window.present();
    ASSERT_TRUE(runMainLoopUntil([&] { return window.is_active(); }));
    EXPECT_FALSE(policy().isBackground);

    // A window without a root sees the default policy; an override wins below it.
    Gtk::Label elsewhere("x");
    EXPECT_EQ(VeruEnvironment::policy(elsewhere), MotionPolicy{});
    VeruEnvironment::overridePolicy(inside, MotionPolicy{true, false, false});
    EXPECT_EQ(policy(), (MotionPolicy{true, false, false}));
    g_object_unref(monitor);
}

TEST(TransitionSlot, KeepsARemovedChildDrawnUntilItsExitEnds) {
    TransitionSlot slot;
    ShownWindow shown(slot);
    auto* first = Gtk::make_managed<Gtk::Label>("first");
    auto* second = Gtk::make_managed<Gtk::Label>("second");
    slot.setChild(first);  // no transaction: no animation
    EXPECT_EQ(slot.frameOf(*first)->opacity, 1);

    g_object_ref(first->gobj());  // keep it to look at after it has gone
    const double start = Animator::now();
    slot.setChild(second, VeruTransition::moveAndFade(VeruTransition::Edge::leading), MotionAnimation::easeOut(0.4));
    EXPECT_EQ(first->get_parent(), &slot);
    EXPECT_TRUE(slot.isLeaving(*first));
    EXPECT_FALSE(first->get_can_target());
    EXPECT_EQ(slot.child(), second);

    ASSERT_TRUE(runMainLoopUntil([&] { return Animator::now() - start > 0.15; }));
    EXPECT_EQ(first->get_parent(), &slot) << "still drawn while leaving";
    EXPECT_TRUE(first->get_mapped());
    const auto leaving = *slot.frameOf(*first);
    EXPECT_GT(leaving.opacity, 0);
    EXPECT_LT(leaving.opacity, 1);
    EXPECT_LT(slot.frameOf(*second)->translateX, 0) << "the new child slides in from the leading edge";

    ASSERT_TRUE(runMainLoopUntil([&] { return first->get_parent() == nullptr; }, 3s));
    EXPECT_GE(Animator::now() - start, 0.38);
    EXPECT_EQ(slot.leavingCount(), 0u);
    EXPECT_EQ(slot.frameOf(*second)->opacity, 1);
    g_object_unref(first->gobj());

    // Shown again while leaving, a child turns round and stays.
    const double turned = Animator::now();
    slot.setChild(nullptr, VeruTransition::opacity(), MotionAnimation::easeOut(0.3));
    EXPECT_TRUE(slot.isLeaving(*second));
    slot.setChild(second, VeruTransition::opacity(), MotionAnimation::easeOut(0.3));
    EXPECT_FALSE(slot.isLeaving(*second));
    // Past the end of the exit it was on, and a frame later.
    ASSERT_TRUE(runMainLoopUntil([&] { return Animator::now() - turned > 0.4; }));
    ASSERT_TRUE(test::waitForFrame(slot));
    EXPECT_EQ(second->get_parent(), &slot);
    EXPECT_EQ(slot.frameOf(*second)->opacity, 1);

    // Without animation a removed child goes at once.
    slot.setChild(nullptr);
    EXPECT_EQ(slot.child(), nullptr);
    EXPECT_EQ(slot.leavingCount(), 0u);
}

TEST(VeruIconButton, StateTablePressFeedbackAndAccessibility) {
    // Accessible states are only kept by a real or test AT context; GTK reads this
    // when the first widget of the process makes its context.
    g_setenv("GTK_A11Y", "test", TRUE);
    setAnimationsEnabled(true);
    int clicks = 0;
    Gtk::Box box;
    auto* button = Gtk::make_managed<VeruIconButton>("sparkle", "Tab Constellation", false, std::nullopt, 28,
                                                    [&] { ++clicks; });
    box.append(*button);
    ShownWindow shown(box);
    GPowerProfileMonitor* monitor = test::createFakePowerProfileMonitor(false);
    VeruRoot::install(shown.window, {.powerMonitor = monitor});
    g_object_unref(monitor);  // the root keeps its own reference
    VeruAppearance::force(shown.window, ColorScheme::light);
    const auto light = ColorScheme::light;
    const Rgba primary = Veru::primary.resolve(light);
    const Rgba clear{0, 0, 0, 0};

    EXPECT_EQ(button->get_tooltip_text(), "Tab Constellation");
    EXPECT_DOUBLE_EQ(button->symbolPointSize(), 13.44);
    EXPECT_EQ(button->appearance(), (VeruIconButtonAppearance{primary.opacity(0.78), clear}));

    // Hover: the pointer enters.
    GtkEventController* motion = nullptr;
    GListModel* controllers = gtk_widget_observe_controllers(GTK_WIDGET(button->gobj()));
    for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
        auto* c = GTK_EVENT_CONTROLLER(g_list_model_get_item(controllers, i));
        if (GTK_IS_EVENT_CONTROLLER_MOTION(c)) motion = c;
        g_object_unref(c);
    }
    g_object_unref(controllers);
    ASSERT_NE(motion, nullptr);
    g_signal_emit_by_name(motion, "enter", 4.0, 4.0);
    EXPECT_TRUE(button->isHovering());
    EXPECT_EQ(button->appearance(), (VeruIconButtonAppearance{primary.opacity(0.78), Veru::hoverFill.light}));

    // Disabled (through an ancestor, like the environment flag): dim symbol, no hover fill.
    box.set_sensitive(false);
    EXPECT_EQ(button->appearance(), (VeruIconButtonAppearance{primary.opacity(0.30), clear}));
    box.set_sensitive(true);

    // Active: accent on accent at 16 %, announced as selected.
    button->setActive(true);
    const Rgba accent = Veru::accent.resolve(light);
    EXPECT_EQ(button->appearance(), (VeruIconButtonAppearance{accent, accent.opacity(0.16)}));
    // (Only checkable when this process's AT contexts keep states: run on its own, as ctest does.)
    Gtk::Button probe;
    gtk_accessible_update_state(GTK_ACCESSIBLE(probe.gobj()), GTK_ACCESSIBLE_STATE_SELECTED, TRUE, -1);
    const bool statesKept = gtk_test_accessible_has_state(GTK_ACCESSIBLE(probe.gobj()), GTK_ACCESSIBLE_STATE_SELECTED);
    if (statesKept) {
        EXPECT_TRUE(gtk_test_accessible_has_state(GTK_ACCESSIBLE(button->gobj()), GTK_ACCESSIBLE_STATE_SELECTED));
    }
    button->setActive(false);
    if (statesKept) {
        EXPECT_FALSE(gtk_test_accessible_has_state(GTK_ACCESSIBLE(button->gobj()), GTK_ACCESSIBLE_STATE_SELECTED));
    }
    button->setTint(DynamicColor::fixed(Veru::violet));
    EXPECT_EQ(button->appearance().symbol, Veru::violet);

    // Press: shrinks to 0.9 and dims to 0.82, then comes back.
    auto& press = button->pressContent();
    button->set_state_flags(Gtk::StateFlags::ACTIVE, false);
    EXPECT_TRUE(press.isPressed());
    ASSERT_TRUE(runMainLoopUntil([&] { return !press.isAnimating(); }, 3s));
    EXPECT_NEAR(press.currentScale(), 0.9, 1e-3);
    EXPECT_NEAR(press.currentOpacity(), 0.82, 1e-3);
    button->unset_state_flags(Gtk::StateFlags::ACTIVE);
    ASSERT_TRUE(runMainLoopUntil([&] { return !press.isAnimating(); }, 3s));
    EXPECT_NEAR(press.currentScale(), 1, 1e-3);

    // Under reduced motion a press only dims.
    setAnimationsEnabled(false);
    button->set_state_flags(Gtk::StateFlags::ACTIVE, false);
    ASSERT_TRUE(runMainLoopUntil([&] { return !press.isAnimating(); }, 3s));
    EXPECT_EQ(press.currentScale(), 1);
    EXPECT_NEAR(press.currentOpacity(), 0.82, 1e-3);
    button->unset_state_flags(Gtk::StateFlags::ACTIVE);
    setAnimationsEnabled(true);

    button->activate();  // GTK clicks a little after keyboard activation
    EXPECT_TRUE(runMainLoopUntil([&] { return clicks == 1; }, 3s));
}

TEST(VeruPressStyle, SnapHapticPlaysOncePerPressDown) {
    auto recorder = std::make_shared<test::RecordingHapticPerformer>();
    VeruHaptics::setPerformer(recorder);
    Gtk::Box box;
    auto* snap = Gtk::make_managed<Gtk::Button>("Snap");
    auto* tap = Gtk::make_managed<Gtk::Button>("Tap");
    box.append(*snap);
    box.append(*tap);
    VeruPressStyle{0.85, VeruHaptics::Kind::snap}.apply(*snap);
    VeruPressStyle{0.85, VeruHaptics::Kind::tap}.apply(*tap);
    ShownWindow shown(box);
    EXPECT_EQ(recorder->alignments, 0) << "nothing on first display";
    for (int i = 0; i < 2; ++i) {
        snap->set_state_flags(Gtk::StateFlags::ACTIVE, false);
        snap->unset_state_flags(Gtk::StateFlags::ACTIVE);
    }
    tap->set_state_flags(Gtk::StateFlags::ACTIVE, false);
    tap->unset_state_flags(Gtk::StateFlags::ACTIVE);
    EXPECT_EQ(recorder->alignments, 2);
    EXPECT_TRUE(snap->has_css_class("veru-plain-button"));
    VeruHaptics::setPerformer(nullptr);
}

TEST(VeruField, FocusFadesTheRingInAndOut) {
    // A label: the field's ring follows setFocused, not the real keyboard focus.
    auto* content = Gtk::make_managed<Gtk::Label>("query");
    VeruField field(*content, 10);
    ShownWindow shown(field);
    EXPECT_TRUE(field.has_css_class("veru-field"));
    field.setFocused(true);
    ASSERT_TRUE(runMainLoopUntil([&] { return field.focusProgress() > 0.999; }, 3s));
    field.setFocused(false);
    ASSERT_TRUE(runMainLoopUntil([&] { return field.focusProgress() < 0.001; }, 3s));
}

TEST(ScrollWheelReader, ReportsScaledDeltasAndConsumes) {
    std::vector<std::tuple<double, double, bool>> seen;
    ScrollWheelReader reader([&](double dx, double dy, bool command) { seen.emplace_back(dx, dy, command); });
    EXPECT_TRUE(reader.deliver(0, 1, false, false));   // a wheel notch down
    EXPECT_TRUE(reader.deliver(2.5, -3, true, true));  // a touchpad swipe with Ctrl
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_tuple(-0.0, -8.0, false));
    EXPECT_EQ(seen[1], std::make_tuple(-2.5, 3.0, true));
    reader.setHandler(nullptr);
    EXPECT_TRUE(reader.deliver(0, 1, false, false)) << "consumed even without a handler";
}

using quarn::test::painted;
using quarn::test::worstDifference;

// A shadow drawn from kept pieces looks like the one blurred afresh, for the
// surfaces' looks, at both scales, over shapes long and short (and short one
// way only), and again once the pieces are kept, in both of the forms the
// pieces are drawn in.
TEST(VeruDrawing, KeptShadowPiecesDrawTheSameShadow) {
    struct Case {
        const char* what;
        graphene_rect_t rect;
        float radius;
        Rgba color;
        float dy, blur;
        int scale;
    };
    const Case cases[] = {
        {"an overlay panel", GRAPHENE_RECT_INIT(60, 50, 620, 400), 20, Rgba::white(0, 0.32), 16, 36, 1},
        {"an overlay panel at twice the scale", GRAPHENE_RECT_INIT(60, 50, 620, 400), 20, Rgba::white(0, 0.32), 16, 36, 2},
        {"a floating surface", GRAPHENE_RECT_INIT(30, 30, 300, 120), 22, Rgba::white(0, 0.18), 7, 16, 1},
        {"a panel surface", GRAPHENE_RECT_INIT(20, 20, 240, 90), 12, Rgba::white(0, 0.08), 2, 6, 1},
        {"a luminous edge", GRAPHENE_RECT_INIT(30, 30, 200, 200), 16, Veru::violet.opacity(0.28), 0, 14, 1},
        {"a shape too small to cut", GRAPHENE_RECT_INIT(60, 60, 40, 30), 10, Rgba::white(0, 0.32), 16, 36, 1},
        {"a long, low field", GRAPHENE_RECT_INIT(50, 50, 420, 36), 18, Rgba::white(0, 0.18), 7, 16, 1},
        {"a long, low field at twice the scale", GRAPHENE_RECT_INIT(50, 50, 420, 36), 18, Rgba::white(0, 0.18), 7, 16, 2},
        {"a low field half a point higher", GRAPHENE_RECT_INIT(50, 50, 420, 36.5f), 18, Rgba::white(0, 0.18), 7, 16, 1},
        {"a tall, narrow column", GRAPHENE_RECT_INIT(50, 50, 40, 300), 12, Veru::violet.opacity(0.28), 0, 14, 1},
    };
    for (const auto& c : cases) {
        const int width = static_cast<int>(c.rect.origin.x * 2 + c.rect.size.width);
        const int height = static_cast<int>(c.rect.origin.y * 2 + c.rect.size.height + c.dy);
        const auto direct = painted(width, height, c.scale, [&](GtkSnapshot* s) {
            VeruDrawing::outsetShadow(s, c.rect, c.radius, c.color, 0, c.dy, c.blur);
        });
        // Textures for renderers on the graphics card, corners as cairo images for the software one.
        for (int round = 0; round < 4; ++round) {
            const bool software = round >= 2;
            const auto kept = painted(width, height, c.scale, [&](GtkSnapshot* s) {
                VeruDrawing::cachedOutsetShadow(s, c.rect, c.radius, c.color, 0, c.dy, c.blur, c.scale, software);
            });
            ASSERT_EQ(kept.size(), direct.size());
            int worst = 0, shaded = 0;
            for (size_t i = 0; i < kept.size(); ++i) {
                worst = std::max(worst, std::abs(int(kept[i]) - int(direct[i])));
                if (direct[i] > 0) ++shaded;
            }
            EXPECT_GT(shaded, 0) << c.what;
            EXPECT_LE(worst, 1) << c.what << ", drawn " << (round % 2 == 0 ? "first" : "again")
                                << (software ? " from cairo images" : " from textures");
        }
    }
}

// A card drawn small (on a zoomed-out board) gets its shadow from one image rendered
// at the size it is shown. It looks like the full-size pieces (as textures) shrunk by
// the same transform, within the few levels the two ways of sampling a soft edge
// differ; drawn from the kept image again it is the same.
TEST(VeruDrawing, AShadowDrawnSmallLooksLikeTheFullSizeShadowShrunk) {
    struct Case {
        const char* what;
        float scale;
        int deviceScale;
        Rgba color;
        float dy, blur;
    };
    const Case cases[] = {
        {"a card fitted small", 0.2137f, 1, Rgba::white(0, 0.08), 2, 6},
        {"a card at a third", 0.33f, 1, Rgba::white(0, 0.08), 2, 6},
        {"a card nearly full size", 0.9f, 1, Rgba::white(0, 0.08), 2, 6},
        {"a selected card's glow", 0.45f, 1, Veru::violet.opacity(0.28), 0, 14},
        {"twice the device scale", 0.3f, 2, Rgba::white(0, 0.08), 2, 6},
    };
    const graphene_rect_t card = GRAPHENE_RECT_INIT(0, 0, 260, 180);
    for (const auto& c : cases) {
        auto drawScaled = [&](const std::function<void(GtkSnapshot*)>& draw) {
            return painted(220, 160, c.deviceScale, [&](GtkSnapshot* s) {
                gtk_snapshot_save(s);
                graphene_point_t at = GRAPHENE_POINT_INIT(60.37f, 40.61f);
                gtk_snapshot_translate(s, &at);
                gtk_snapshot_scale(s, c.scale, c.scale);
                draw(s);
                gtk_snapshot_restore(s);
            });
        };
        const auto pieces = drawScaled([&](GtkSnapshot* s) {
            VeruDrawing::cachedOutsetShadow(s, card, 14, c.color, 0, c.dy, c.blur, c.deviceScale, false);
        });
        int shaded = 0;
        for (const uint8_t v : pieces) shaded += v != 0;
        EXPECT_GT(shaded, 0) << c.what;
        std::vector<uint8_t> first;
        for (int round = 0; round < 2; ++round) {
            {
                const auto whole = drawScaled([&](GtkSnapshot* s) {
                    VeruDrawing::cachedOutsetShadowAt(s, card, 14, c.color, 0, c.dy, c.blur, c.scale * c.deviceScale);
                });
                ASSERT_EQ(whole.size(), pieces.size());
                // A card's shadow is 0.08 of black (20 levels) and its glow 0.28 of violet:
                // shrinking the pieces samples the soft edge a few levels apart from averaging it.
                EXPECT_LE(quarn::test::worstDifference(whole, pieces), 6)
                    << c.what;
                if (round == 0) first = whole;
                else EXPECT_EQ(whole, first) << c.what << ", drawn again";
            }
        }
    }
}

namespace {

// The area of the cairo nodes in a node tree: what has to be painted again, with an
// image of its own, whenever the tree is drawn anew.
double cairoArea(GskRenderNode* node) {
    if (!node) return 0;
    switch (gsk_render_node_get_node_type(node)) {
    case GSK_CAIRO_NODE: {
        graphene_rect_t bounds;
        gsk_render_node_get_bounds(node, &bounds);
        return bounds.size.width * bounds.size.height;
    }
    case GSK_CONTAINER_NODE: {
        double area = 0;
        for (guint i = 0; i < gsk_container_node_get_n_children(node); ++i)
            area += cairoArea(gsk_container_node_get_child(node, i));
        return area;
    }
    default:
        return 0;
    }
}

}  // namespace

// A stroke inside a shape looks as if cairo stroked the whole outline, while only its
// corners are cairo drawings, so a redraw inside a large panel leaves its border alone.
TEST(VeruDrawing, StrokeInsideDrawsTheOutlineWithCairoOnlyAtTheCorners) {
    struct Case {
        const char* what;
        graphene_rect_t rect;
        float radius, lineWidth;
        std::vector<Rgba> stops;
        VeruDrawing::Axis axis;
        double opacity;
        int scale;
        bool onlyCorners;
        int tolerance = 1;  // colour levels
    };
    const std::vector<Rgba> rim = {Rgba::white(1, 0.5), Rgba::white(0, 0.3)};
    const std::vector<Rgba> three = {Veru::violet, Rgba::white(1, 0.8), Rgba::white(0.2, 0.6)};
    const Case cases[] = {
        {"a panel's rim", GRAPHENE_RECT_INIT(20, 20, 600, 400), 20, 1, rim, VeruDrawing::Axis::vertical, 0.7, 1, true},
        {"the same at twice the scale", GRAPHENE_RECT_INIT(20, 20, 600, 400), 20, 1, rim, VeruDrawing::Axis::vertical,
         0.7, 2, true},
        // Cairo samples a stroke's coverage of a partly covered pixel, while a
        // rectangle's is exact: a few levels apart on the edges between pixels.
        {"a glow on a shape between pixels", GRAPHENE_RECT_INIT(10.5f, 7.25f, 300.5f, 120), 12.5f, 1.5f, three,
         VeruDrawing::Axis::horizontal, 1, 1, true, 6},
        {"square corners, diagonal", GRAPHENE_RECT_INIT(8, 8, 200, 90), 0, 2, three, VeruDrawing::Axis::diagonal, 1, 1,
         true},
        {"one colour", GRAPHENE_RECT_INIT(4, 4, 120, 60), 8, 1, {Rgba::white(0, 0.12)}, VeruDrawing::Axis::vertical, 1,
         1, true},
        {"a radius larger than the shape allows", GRAPHENE_RECT_INIT(6, 6, 160, 30), 40, 1, rim,
         VeruDrawing::Axis::vertical, 1, 1, true},
        {"a wide pill, its round ends apart", GRAPHENE_RECT_INIT(6, 6, 400, 36), 18, 1, rim,
         VeruDrawing::Axis::vertical, 1, 1, true},
        {"a wide pill between pixels", GRAPHENE_RECT_INIT(6.5f, 4.25f, 300.5f, 30), 15, 1.5f, three,
         VeruDrawing::Axis::horizontal, 1, 1, true, 6},
        {"a tall pill at twice the scale", GRAPHENE_RECT_INIT(5, 5, 28, 260), 14, 1, three,
         VeruDrawing::Axis::vertical, 0.8, 2, true},
        {"a circle, drawn whole", GRAPHENE_RECT_INIT(5, 5, 44, 44), 22, 1.5f, three, VeruDrawing::Axis::horizontal, 1, 2,
         false},
    };
    for (const auto& c : cases) {
        const int width = static_cast<int>(std::ceil(c.rect.origin.x * 2 + c.rect.size.width));
        const int height = static_cast<int>(std::ceil(c.rect.origin.y * 2 + c.rect.size.height));
        const auto whole = painted(width, height, c.scale, [&](GtkSnapshot* s) {
            graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, float(width), float(height));
            cairo_t* cr = gtk_snapshot_append_cairo(s, &bounds);
            const double half = c.lineWidth / 2.0;
            VeruDrawing::roundedPath(cr, c.rect.origin.x + half, c.rect.origin.y + half, c.rect.size.width - c.lineWidth,
                                     c.rect.size.height - c.lineWidth, std::max(0.0, c.radius - half));
            const double x = c.rect.origin.x, y = c.rect.origin.y;
            cairo_pattern_t* pattern =
                c.axis == VeruDrawing::Axis::vertical     ? cairo_pattern_create_linear(x, y, x, y + c.rect.size.height)
                : c.axis == VeruDrawing::Axis::horizontal ? cairo_pattern_create_linear(x, y, x + c.rect.size.width, y)
                    : cairo_pattern_create_linear(x, y, x + c.rect.size.width, y + c.rect.size.height);
            for (size_t i = 0; i < c.stops.size(); ++i)
                cairo_pattern_add_color_stop_rgba(pattern, c.stops.size() == 1 ? 0 : double(i) / double(c.stops.size() - 1),
                                                  c.stops[i].red, c.stops[i].green, c.stops[i].blue,
                                                  c.stops[i].alpha * c.opacity);
            cairo_set_source(cr, pattern);
            cairo_set_line_width(cr, c.lineWidth);
            cairo_stroke(cr);
            cairo_pattern_destroy(pattern);
            cairo_destroy(cr);
        });
        const auto stroke = [&](GtkSnapshot* s) {
            VeruDrawing::strokeInside(s, c.rect, c.radius, c.lineWidth, c.stops, c.axis, c.opacity);
        };
        const auto pieces = painted(width, height, c.scale, stroke);
        ASSERT_EQ(pieces.size(), whole.size());
        int worst = 0, drawn = 0;
        for (size_t i = 0; i < pieces.size(); ++i) {
            worst = std::max(worst, std::abs(int(pieces[i]) - int(whole[i])));
            if (whole[i] > 0) ++drawn;
        }
        EXPECT_GT(drawn, 0) << c.what;
        EXPECT_LE(worst, c.tolerance) << c.what;

        GtkSnapshot* snapshot = gtk_snapshot_new();
        stroke(snapshot);
        GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
        const double shape = c.rect.size.width * c.rect.size.height;
        const double cornerBoxes = 4 * std::pow(std::ceil(std::max(c.radius, c.lineWidth)) + 2, 2);
        if (c.onlyCorners)
            EXPECT_LE(cairoArea(node), cornerBoxes) << c.what;
        else
            EXPECT_GE(cairoArea(node), shape) << c.what;
        gsk_render_node_unref(node);
    }

    // Corners kept as images show the same pixels as drawn afresh: for every look, its
    // first time and found again, and for looks a corner must never be mistaken for.
    auto variants = [](const Case& c) {
        std::vector<Case> out{c};
        Case fainter = c;
        fainter.opacity *= 0.5;
        Case taller = c;
        taller.rect.size.height += 30;  // another stretch of the gradient at each corner
        Case moved = c;
        moved.rect.origin.x += 0.5f;
        Case thicker = c;
        thicker.lineWidth += 1;
        Case recoloured = c;
        recoloured.stops.front() = Veru::orange.resolve(ColorScheme::light);
        Case sharper = c;
        sharper.radius = std::max(0.0f, c.radius - 3);
        for (const Case& v : {fainter, taller, moved, thicker, recoloured, sharper}) out.push_back(v);
        return out;
    };
    for (int round = 0; round < 2; ++round)
        for (const auto& base : cases)
            for (const Case& c : variants(base)) {
                const int width = static_cast<int>(std::ceil(c.rect.origin.x * 2 + c.rect.size.width));
                const int height = static_cast<int>(std::ceil(c.rect.origin.y * 2 + c.rect.size.height));
                const auto afresh = painted(width, height, c.scale, [&](GtkSnapshot* s) {
                    VeruDrawing::strokeInside(s, c.rect, c.radius, c.lineWidth, c.stops, c.axis, c.opacity);
                });
                const auto kept = [&](GtkSnapshot* s) {
                    VeruDrawing::strokeInside(s, c.rect, c.radius, c.lineWidth, c.stops, c.axis, c.opacity, c.scale);
                };
                EXPECT_EQ(worstDifference(painted(width, height, c.scale, kept), afresh), 0)
                    << c.what << " (" << c.rect.origin.x << ", " << c.rect.size.height << ", " << c.lineWidth
                    << ", " << c.radius << ", " << c.opacity << "), round " << round;
                // Kept at scale 1 only, whole shapes too: nothing left to replay.
                GtkSnapshot* snapshot = gtk_snapshot_new();
                kept(snapshot);
                GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
                if (c.scale == 1) EXPECT_EQ(cairoArea(node), 0) << c.what;
                else EXPECT_GT(cairoArea(node), 0) << c.what;
                gsk_render_node_unref(node);
            }
}

// With a whole step the grid repeats one drawn cell; between whole steps each row of
// dots is a drawing cut to the pixels it touches. Either way the dots fall on the same
// pixels as when every dot is drawn in one drawing, wherever the pan leaves them.
TEST(VeruGrid, RepeatedCellsAndRowsDrawTheSameDotsAsEveryDotDrawn) {
    enum class Drawn { repeat, rows };
    struct Case {
        const char* what;
        double scale, offsetX, offsetY;
        int width, height, deviceScale;
        Drawn drawn;
    };
    const Case cases[] = {
        {"centred", 1, 0, 0, 640, 400, 1, Drawn::repeat},
        {"panned by parts of a point", 1, 10.3, -7.6, 640, 400, 1, Drawn::repeat},
        {"panned far, odd size", 1, -1234.5, 987.25, 641, 399, 1, Drawn::repeat},
        {"zoomed in", 1.5, 3.7, 2.2, 500, 300, 1, Drawn::repeat},
        {"zoomed out, step doubled", 0.5, -21.1, 8.9, 500, 300, 1, Drawn::repeat},
        {"twice the device scale", 1, 10.3, -7.6, 320, 200, 2, Drawn::repeat},
        {"a step between whole points", 0.7, 5.5, 1.25, 400, 300, 1, Drawn::rows},
        {"a board fitted small, panned by parts of a point", 0.2137, -310.37, 122.81, 660, 430, 1, Drawn::rows},
        {"a step between whole points, dots on the edges", 0.93, 0.5, -0.5, 301, 203, 1, Drawn::rows},
        {"a step between whole points, twice the device scale", 0.3719, 7.77, -3.3, 330, 215, 2, Drawn::rows},
    };
    const Rgba color = Veru::violet.opacity(0.10);
    for (const auto& c : cases) {
        VeruViewport viewport;
        viewport.scale = c.scale;
        viewport.offset = {c.offsetX, c.offsetY};
        const GridPattern pattern = GridPattern::make(viewport, 32, c.width, c.height);
        const auto everyDot = painted(c.width, c.height, c.deviceScale, [&](GtkSnapshot* s) {
            const graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, float(c.width), float(c.height));
            cairo_t* cr = gtk_snapshot_append_cairo(s, &bounds);
            for (const auto& at : pattern.dots(c.width, c.height)) {
                cairo_new_sub_path(cr);
                cairo_arc(cr, at.x, at.y, 1, 0, 2 * G_PI);
            }
            cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
            cairo_fill(cr);
            cairo_destroy(cr);
        });
        bool repeated = false;
        double drawnArea = 0;
        const auto grid = painted(c.width, c.height, c.deviceScale, [&](GtkSnapshot* s) {
            GtkSnapshot* own = gtk_snapshot_new();
            VeruGrid::appendDots(own, pattern, c.width, c.height, color);
            GskRenderNode* node = gtk_snapshot_free_to_node(own);
            repeated = gsk_render_node_get_node_type(node) == GSK_REPEAT_NODE;
            drawnArea = cairoArea(node);
            gtk_snapshot_append_node(s, node);
            gsk_render_node_unref(node);
        });
        EXPECT_EQ(repeated, c.drawn == Drawn::repeat) << c.what;
        // Rows of dots of diameter 2 touch at most 3 rows of pixels in every 18.
        if (c.drawn == Drawn::rows) EXPECT_LE(drawnArea, c.width * c.height * 0.25) << c.what;
        ASSERT_EQ(grid.size(), everyDot.size());
        EXPECT_GT(std::count_if(everyDot.begin(), everyDot.end(), [](uint8_t v) { return v != 0; }), 0) << c.what;
        EXPECT_EQ(quarn::test::worstDifference(grid, everyDot), 0) << c.what;
    }
}

// While the view zooms, a step between whole points draws one row of dots once and
// copies it to every row: each dot keeps its ink and lands within half a pixel of its
// place, and no ink is added. A whole step draws as at rest.
TEST(VeruGrid, AMovingGridShowsOneRowAtEveryRowWithEachDotInPlace) {
    struct Case {
        const char* what;
        double scale, offsetX, offsetY;
        int width, height, deviceScale;
    };
    const Case cases[] = {
        {"a step between whole points", 0.7, 5.5, 1.25, 400, 300, 1},
        {"a board fitted small, panned by parts of a point", 0.2137, -310.37, 122.81, 660, 430, 1},
        {"dots on the edges", 0.93, 0.5, -0.5, 301, 203, 1},
        {"twice the device scale", 0.3719, 7.77, -3.3, 330, 215, 2},
        {"a whole step", 1.5, 3.7, 2.2, 500, 300, 1},
    };
    const Rgba color = Veru::violet.opacity(0.10);
    for (const auto& c : cases) {
        VeruViewport viewport;
        viewport.scale = c.scale;
        viewport.offset = {c.offsetX, c.offsetY};
        const GridPattern pattern = GridPattern::make(viewport, 32, c.width, c.height);
        const bool whole = pattern.step == std::round(pattern.step);
        const auto atRest = painted(c.width, c.height, c.deviceScale, [&](GtkSnapshot* s) {
            VeruGrid::appendDots(s, pattern, c.width, c.height, color);
        });
        double drawnArea = 0;
        const auto moving = painted(c.width, c.height, c.deviceScale, [&](GtkSnapshot* s) {
            GtkSnapshot* own = gtk_snapshot_new();
            VeruGrid::appendMovingDots(own, pattern, c.width, c.height, color, c.deviceScale);
            GskRenderNode* node = gtk_snapshot_free_to_node(own);
            drawnArea = cairoArea(node);
            gtk_snapshot_append_node(s, node);
            gsk_render_node_unref(node);
        });
        ASSERT_EQ(moving.size(), atRest.size()) << c.what;
        if (whole) {
            EXPECT_EQ(worstDifference(moving, atRest), 0) << c.what;
            continue;
        }
        // Rows of dots 2 points across, with a pixel to spare, in every 18 points at least.
        EXPECT_GT(drawnArea, 0) << c.what;
        EXPECT_LE(drawnArea, c.width * c.height * 0.25) << c.what;
        const int ds = c.deviceScale, w = c.width * ds, h = c.height * ds;
        auto ink = [&](const std::vector<uint8_t>& px, int x0, int y0, int x1, int y1) {
            double sum = 0;
            for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
                for (int x = std::max(0, x0); x < std::min(w, x1); ++x) sum += px[(size_t(y) * w + x) * 4 + 3];
            return sum;
        };
        EXPECT_NEAR(ink(moving, 0, 0, w, h), ink(atRest, 0, 0, w, h), ink(atRest, 0, 0, w, h) * 0.02) << c.what;
        int checked = 0;
        for (const auto& at : pattern.dots(c.width, c.height)) {
            const int x = int(std::floor(at.x * ds)), y = int(std::floor(at.y * ds));
            const int reach = 2 * ds + 1;
            if (x - reach < 0 || y - reach < 0 || x + reach >= w || y + reach >= h) continue;
            const double expected = ink(atRest, x - reach, y - reach, x + reach + 1, y + reach + 1);
            ASSERT_GT(expected, 0) << c.what;
            EXPECT_NEAR(ink(moving, x - reach, y - reach, x + reach + 1, y + reach + 1), expected, expected * 0.1)
                << c.what << " dot at " << at.x << ", " << at.y;
            // Its middle is inked in both, half a pixel off at most.
            EXPECT_GT(ink(moving, x - 1, y - 1, x + 2, y + 2), expected * 0.5) << c.what;
            ++checked;
        }
        EXPECT_GT(checked, 0) << c.what;
    }
}

// One fill of stacked colours paints what the fills painted one over another do, over
// a clear image and over an opaque one: a few levels apart at most from the renderer's
// rounding at each fill.
TEST(Rgba, OverPaintsWhatStackedFillsPaint) {
    struct Case {
        const char* what;
        std::optional<Rgba> under;
        std::vector<Rgba> fills;
    };
    std::vector<Rgba> fifty;
    for (int i = 0; i < 50; ++i) fifty.push_back(Veru::paletteColor(i % 6).opacity(0.07));
    const Case cases[] = {
        {"two tints on clear", std::nullopt, {Veru::violet.opacity(0.07), Veru::cyan.opacity(0.07)}},
        {"one fill", std::nullopt, {Veru::paletteColor(3).opacity(0.07)}},
        {"fifty group tints on a dark page", Rgba{0.08, 0.08, 0.1, 1}, fifty},
        {"strong colours on a light page", Rgba::white(0.95), {Rgba{1, 0, 0, 0.5}, Rgba{0, 0, 1, 0.8}, Rgba{0, 1, 0, 0.3}}},
    };
    for (const auto& c : cases) {
        auto fill = [](GtkSnapshot* s, const Rgba& color) {
            const GdkRGBA rgba = VeruDrawing::gdk(color);
            const graphene_rect_t all = GRAPHENE_RECT_INIT(0, 0, 8, 8);
            gtk_snapshot_append_color(s, &rgba, &all);
        };
        const auto oneByOne = painted(8, 8, 1, [&](GtkSnapshot* s) {
            if (c.under) fill(s, *c.under);
            for (const auto& f : c.fills) fill(s, f);
        });
        Rgba stacked = c.fills.front();
        for (size_t i = 1; i < c.fills.size(); ++i) stacked = stacked.over(c.fills[i]);
        const auto once = painted(8, 8, 1, [&](GtkSnapshot* s) {
            if (c.under) fill(s, *c.under);
            fill(s, stacked);
        });
        EXPECT_GT(oneByOne[3], 0) << c.what;
        EXPECT_LE(quarn::test::worstDifference(once, oneByOne), 3) << c.what;
    }
}

// On the software renderer a symbol is drawn from an image recoloured once, kept by
// symbol, size and colour: it paints what the icon recoloured on every draw paints,
// and a new colour or symbol is drawn anew rather than taken from the kept image.
TEST(VeruSymbolView, AKeptSymbolPaintsWhatTheIconRecolouredPaints) {
    struct Case {
        const char* symbol;
        double pointSize;
        Rgba color;
    };
    const Case cases[] = {
        {"globe", 17, Veru::violet},
        {"globe", 13, Veru::violet},
        {"globe", 17, Rgba{0.9, 0.2, 0.1, 1}},
        {"photo", 22, Rgba{0.2, 0.6, 0.3, 0.7}},
        {"doc.richtext", 17, Veru::violet},
    };
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 3);
    std::vector<VeruSymbolView*> views;
    for (const auto& c : cases) {
        auto* view = Gtk::make_managed<VeruSymbolView>(c.symbol, c.pointSize);
        view->setColor(DynamicColor::fixed(c.color));
        view->set_size_request(28, 28);
        view->set_valign(Gtk::Align::START);
        box->append(*view);
        views.push_back(view);
    }
    ShownWindow shown(*box);
    ASSERT_TRUE(GSK_IS_CAIRO_RENDERER(gtk_native_get_renderer(GTK_NATIVE(shown.window.gobj()))));
    for (int round = 0; round < 2; ++round) {
        for (size_t i = 0; i < std::size(cases); ++i) {
            const Case& c = cases[i];
            VeruSymbolView* view = views[i];
            const int width = view->get_width(), height = view->get_height();
            const int scale = view->get_scale_factor();
            auto drawn = painted(width, height, scale, [&](GtkSnapshot* s) {
                GTK_WIDGET_GET_CLASS(view->gobj())->snapshot(GTK_WIDGET(view->gobj()), s);
            });
            const GdkRGBA fg = VeruDrawing::gdk(c.color);
            const auto recoloured = painted(width, height, scale, [&](GtkSnapshot* s) {
                graphene_point_t at = GRAPHENE_POINT_INIT(float((width - c.pointSize) / 2), float((height - c.pointSize) / 2));
                gtk_snapshot_translate(s, &at);
                VeruSymbols::draw(*view, s, c.symbol, c.pointSize, fg);
            });
            ASSERT_EQ(drawn.size(), recoloured.size());
            EXPECT_GT(std::count_if(recoloured.begin(), recoloured.end(), [](uint8_t v) { return v != 0; }), 0);
            // Recoloured and then drawn at a place between pixels (13 in 28), against drawn
            // there and then recoloured: the two roundings put it two levels apart at most.
            EXPECT_LE(quarn::test::worstDifference(drawn, recoloured), 2)
                << c.symbol << " at " << c.pointSize << ", round " << round;
        }
    }
}

// A surface's body is its material with the level's tint and its own tint over it:
// drawn as one fill, it shows what the three fills painted one over another show.
TEST(VeruSurface, ItsBodyShowsTheMaterialWithItsTintsOverIt) {
    struct Case {
        const char* what;
        VeruLevel level;
        std::optional<DynamicColor> tint;
        AdwColorScheme scheme;
    };
    const Case cases[] = {
        {"a panel, light", VeruLevel::panel, std::nullopt, ADW_COLOR_SCHEME_FORCE_LIGHT},
        {"a panel, dark", VeruLevel::panel, std::nullopt, ADW_COLOR_SCHEME_FORCE_DARK},
        {"a violet floating banner, light", VeruLevel::floating, DynamicColor::fixed(Veru::violet),
         ADW_COLOR_SCHEME_FORCE_LIGHT},
        {"a violet floating banner, dark", VeruLevel::floating, DynamicColor::fixed(Veru::violet),
         ADW_COLOR_SCHEME_FORCE_DARK},
        {"orange chrome, dark", VeruLevel::chrome, Veru::orange, ADW_COLOR_SCHEME_FORCE_DARK},
        {"an overlay, light", VeruLevel::overlay, std::nullopt, ADW_COLOR_SCHEME_FORCE_LIGHT},
    };
    for (const auto& c : cases) {
        test::ColorSchemeForTest scheme(c.scheme);
        auto* surface = Gtk::make_managed<VeruSurface>(c.level, 18, c.tint, false, false);
        surface->set_size_request(160, 100);
        surface->set_halign(Gtk::Align::CENTER);
        surface->set_valign(Gtk::Align::CENTER);
        ShownWindow shown(*surface);
        const auto picture = test::widgetPixels(*surface);
        ASSERT_EQ(picture.width, 160) << c.what;
        const uint32_t middle = picture.at(80, 50);

        const ColorScheme resolved = VeruAppearance::schemeOf(*surface);
        const VeruLevelStyle style = VeruLevelStyle::of(c.level);
        std::vector<Rgba> layers = {style.material.resolve(resolved),
                                    Veru::materialTint.resolve(resolved).opacity(style.tintOpacity)};
        if (c.tint) layers.push_back(c.tint->resolve(resolved).opacity(0.10));
        const auto oneByOne = painted(8, 8, 1, [&](GtkSnapshot* s) {
            const graphene_rect_t all = GRAPHENE_RECT_INIT(0, 0, 8, 8);
            for (const Rgba& layer : layers) {
                const GdkRGBA rgba = VeruDrawing::gdk(layer);
                gtk_snapshot_append_color(s, &rgba, &all);
            }
        });
        // Both are cairo's ARGB32 pixels: blue, green, red, alpha in memory.
        for (int byte = 0; byte < 4; ++byte)
            EXPECT_NEAR(int((middle >> (8 * byte)) & 0xff), int(oneByOne[byte]), 2)
                << c.what << ", byte " << byte;
    }
}
