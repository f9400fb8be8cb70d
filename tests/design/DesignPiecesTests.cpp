/*
 * Pins down the visual and tactile rules of the design layer with literal expected values, so a
 * changed opacity, offset or icon mapping fails here. The colour and transition tests walk tables
 * of inputs and expected results, and call functions that take their whole state as arguments. The
 * haptics test differs: it swaps in a recording performer through a static setter, so it has to
 * put the default back before it ends. The catalogue tests check the order of the symbol table as
 * well as its lookups.
 */
#include "design/SymbolCatalogue.hpp"
#include "design/Veru.hpp"
#include "design/VeruHaptics.hpp"
#include "design/VeruIconButtonAppearance.hpp"
#include "design/VeruTransition.hpp"
#include "support/RecordingHapticPerformer.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using namespace quarn;

// Active outranks enabled, so an active button keeps accent on a 0.16 accent fill even when
// disabled. A tint replaces the symbol colour at full strength and is not dimmed by the disabled
// state; untinted symbols use primary at 0.78 when enabled and 0.30 when disabled.
TEST(VeruIconButtonAppearance, FollowsTheStateTable) {
    const auto light = ColorScheme::light;
    const Rgba clear{0, 0, 0, 0};
    const Rgba primary = Veru::primary.resolve(light);
    const DynamicColor tint = DynamicColor::fixed(Veru::violet);
    const Rgba accent = Veru::accent.resolve(light);
    const struct {
        const char* name;
        // The rows below fill these fields by position, so reordering the three flags would still
        // compile but change what each row tests.
        bool active, enabled, hovering;
        std::optional<DynamicColor> tint;
        Rgba symbol, fill;
    } cases[] = {
        {"active", true, true, false, std::nullopt, accent, accent.opacity(0.16)},
        {"active ignores disabled", true, false, true, std::nullopt, accent, accent.opacity(0.16)},
        {"active tinted", true, true, false, tint, Veru::violet, Veru::violet.opacity(0.16)},
        {"enabled", false, true, false, std::nullopt, primary.opacity(0.78), clear},
        {"enabled hovered", false, true, true, std::nullopt, primary.opacity(0.78), Veru::hoverFill.light},
        {"enabled tinted", false, true, false, tint, Veru::violet, clear},
        {"disabled", false, false, false, std::nullopt, primary.opacity(0.30), clear},
        {"disabled never shows hover", false, false, true, std::nullopt, primary.opacity(0.30), clear},
        {"disabled tinted at full strength", false, false, false, tint, Veru::violet, clear},
    };
    for (const auto& c : cases) {
        const auto a = VeruIconButtonAppearance::resolve(c.active, c.enabled, c.hovering, c.tint, light);
        EXPECT_EQ(a.symbol, c.symbol) << c.name;
        EXPECT_EQ(a.fill, c.fill) << c.name;
    }
    // The table resolves against the light scheme only; this checks that the hover fill follows
    // the scheme.
    const auto dark = VeruIconButtonAppearance::resolve(false, true, true, std::nullopt, ColorScheme::dark);
    EXPECT_EQ(dark.fill, Veru::hoverFill.dark);
}

TEST(VeruHaptics, OnlySnapIsFelt) {
    auto recorder = std::make_shared<test::RecordingHapticPerformer>();
    VeruHaptics::setPerformer(recorder);
    using K = VeruHaptics::Kind;
    for (K kind : {K::tap, K::selection, K::success, K::warning}) VeruHaptics::play(kind);
    EXPECT_EQ(recorder->alignments, 0);
    VeruHaptics::play(K::snap);
    EXPECT_EQ(recorder->alignments, 1);
    // The local shared pointer keeps the recorder alive, so its count can still be read. Staying
    // at 1 after another snap shows that the recorder was really detached.
    VeruHaptics::setPerformer(nullptr);  // back to the silent default
    VeruHaptics::play(K::snap);
    EXPECT_EQ(recorder->alignments, 1);
}

TEST(VeruTransition, RemovedStateAndPlace) {
    using E = VeruTransition::Edge;
    // Progress 0 is the fully removed state. Width 200 and height 100 differ so that mixed-up axes
    // show: leading gives -200, or 200 in right-to-left layout, while top gives -100. The last
    // row's offset of 8 is a plain distance, not a fraction of the height.
    const struct {
        VeruTransition transition;
        bool rtl;
        double opacity, dx, dy, scale;
    } removed[] = {
        {VeruTransition::opacity(), false, 0, 0, 0, 1},
        {VeruTransition::moveAndFade(E::leading), false, 0, -200, 0, 1},
        {VeruTransition::moveAndFade(E::leading), true, 0, 200, 0, 1},
        {VeruTransition::moveAndFade(E::trailing), false, 0, 200, 0, 1},
        {VeruTransition::moveAndFade(E::top), false, 0, 0, -100, 1},
        {VeruTransition::moveAndFade(E::bottom), false, 0, 0, 100, 1},
        {{.fades = true, .offsetY = 8, .scale = 0.96, .anchorY = 1}, false, 0, 0, 8, 0.96},
    };
    for (const auto& c : removed) {
        const auto f = c.transition.frameAt(0, 200, 100, c.rtl);
        EXPECT_EQ(f.opacity, c.opacity);
        EXPECT_EQ(f.translateX, c.dx);
        EXPECT_EQ(f.translateY, c.dy);
        EXPECT_DOUBLE_EQ(f.scale, c.scale);
        // At progress 1 every transition must land exactly on the identity, including the one that
        // starts at scale 0.96.
        const auto placed = c.transition.frameAt(1, 200, 100, c.rtl);
        EXPECT_EQ(placed.opacity, 1);
        EXPECT_EQ(placed.translateX, 0);
        EXPECT_EQ(placed.translateY, 0);
        EXPECT_EQ(placed.scale, 1);
    }
    // A spring's overshoot never pushes opacity past 1.
    EXPECT_EQ(VeruTransition::opacity().frameAt(1.08, 10, 10).opacity, 1);
}

TEST(SymbolCatalogue, SortedUniqueAndFallsBack) {
    const auto entries = SymbolCatalogue::entries();
    EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(),
                               [](const auto& a, const auto& b) { return a.symbol < b.symbol; }));
    // Only neighbours are compared, so this finds every duplicate only because the entries are
    // sorted; the sort check alone would accept equal neighbours.
    EXPECT_EQ(std::adjacent_find(entries.begin(), entries.end(),
                                 [](const auto& a, const auto& b) { return a.symbol == b.symbol; }),
              entries.end());
    for (const auto& e : entries) EXPECT_TRUE(e.iconName.ends_with("-symbolic")) << e.symbol;
    EXPECT_EQ(SymbolCatalogue::iconName("magnifyingglass"), "edit-find-symbolic");
    EXPECT_EQ(SymbolCatalogue::iconName("no.such.symbol"), SymbolCatalogue::fallbackIcon());
    EXPECT_EQ(SymbolCatalogue::iconName(""), SymbolCatalogue::fallbackIcon());
    // Lookup is case-sensitive: a capital M is enough to miss the entry found above.
    EXPECT_EQ(SymbolCatalogue::iconName("Magnifyingglass"), SymbolCatalogue::fallbackIcon());
}

TEST(SymbolCatalogue, KnowsTheSymbolsOfTheBrowserChrome) {
    // The symbols of the command ring, toolbar, find bar, reader and banners.
    for (const char* symbol :
         {"plus", "eyeglasses", "magnifyingglass", "xmark", "camera.viewfinder", "square.and.arrow.up",
          "doc.text.magnifyingglass", "arrow.clockwise", "eye", "doc.plaintext", "bookmark", "book", "clock",
          "sparkles", "gearshape", "sparkle", "point.3.connected.trianglepath.dotted", "rectangle.3.group",
          "plus.rectangle.on.rectangle", "laptopcomputer.and.iphone", "command", "shield.lefthalf.filled",
          "shield.slash", "chevron.up", "chevron.down", "textformat.size.smaller", "textformat.size.larger",
          "circle.lefthalf.filled", "xmark.circle.fill", "rectangle.split.2x1", "moon.zzz", "square.dashed",
          "video.fill", "mic.fill", "ellipsis", "sidebar.leading", "circle.hexagongrid", "lock.fill",
          "exclamationmark.triangle.fill", "checkmark.circle"}) {
        // Asks contains rather than iconName, which answers an unknown symbol with the fallback
        // icon and would make a gap harder to notice.
        EXPECT_TRUE(SymbolCatalogue::contains(symbol)) << symbol;
    }
}
