/*
 * Pins the values and identities of the design tokens: palette lookup, light and dark colours,
 * aliases, gradients, CSS text and the layers of each level. The tests share no state and need no
 * order. Colours are compared exactly with the literals written here, so changing a token's value
 * means changing its expectation too.
 */
#include "design/DynamicColor.hpp"
#include "design/Veru.hpp"
#include "design/VeruLevel.hpp"

#include <gtest/gtest.h>

#include <climits>

using namespace quarn;

TEST(VeruTokens, PaletteColorWrapsAnyIndex) {
    // The palette's last entry, position 5, which is also where index −1 must land.
    const Rgba pink{1, 0.37, 0.55};
    const struct {
        int index;
        Rgba expected;
    } cases[] = {
        {0, Veru::blue},     {1, Veru::cyan},     {2, Veru::violet}, {5, pink},
        {-1, pink},          {6, Veru::blue},     {-6, Veru::blue},  {13, Veru::cyan},
        {-7, pink},          {INT_MIN, Veru::palette[4]},           {INT_MAX, Veru::palette[1]},
    };
    // With six entries, 13 leaves 1. A negative remainder must be lifted by six: −7 leaves −1,
    // which becomes 5, while −6 leaves 0 and stays there.
    for (const auto& c : cases) EXPECT_EQ(Veru::paletteColor(c.index), c.expected) << c.index;
    // INT_MIN = −2147483648 leaves −2, so position 4; INT_MAX leaves 1.
    EXPECT_EQ(Veru::paletteIndex(INT_MIN), 4);
}

TEST(VeruTokens, DynamicTokensResolvePerScheme) {
    EXPECT_EQ(Veru::background.resolve(ColorScheme::light), (Rgba{1, 1, 1, 1}));
    EXPECT_EQ(Veru::background.resolve(ColorScheme::dark), (Rgba{0.078, 0.086, 0.11, 1}));
    EXPECT_EQ(Veru::hairline.resolve(ColorScheme::light), (Rgba{0, 0, 0, 0.10}));
    EXPECT_EQ(Veru::hairline.resolve(ColorScheme::dark), (Rgba{1, 1, 1, 0.09}));
    EXPECT_EQ(Veru::subtleFill.resolve(ColorScheme::light), (Rgba{0.965, 0.965, 0.965, 1}));
}

TEST(VeruTokens, AliasesAreTheSameTokens) {
    // Addresses are compared, not colours: a separate token with equal components would fail. An
    // alias therefore can't drift from its token when one of them is edited.
    EXPECT_EQ(&Veru::cardFill, &Veru::subtleFill);
    EXPECT_EQ(&Veru::surfaceFill, &Veru::controlFill);
    EXPECT_EQ(&Veru::chipFill, &Veru::controlFill);
    EXPECT_EQ(&Veru::rowHighlight, &Veru::hoverFill);
    EXPECT_EQ(&Veru::raisedFill, &Veru::selectionFill);
    EXPECT_EQ(&Veru::sunken, &Veru::canvas);
    EXPECT_EQ(&Veru::night, &Veru::obsidian);
    // The accessors have to return references to one lasting object; a gradient built anew on each
    // call would have a different address.
    EXPECT_EQ(&Veru::accentGradient(), &Veru::diagonalGradient());
    EXPECT_EQ(&Veru::horizontalAccentGradient(), &Veru::horizontalGradient());
    EXPECT_EQ(&Veru::accentGradientHorizontal(), &Veru::horizontalGradient());
}

TEST(VeruTokens, GradientsRunVioletBlueCyan) {
    // Both gradients must carry the same stops and differ in direction alone, which is checked
    // after the loop.
    for (const LinearGradient* g : {&Veru::diagonalGradient(), &Veru::horizontalGradient()}) {
        EXPECT_EQ(g->colorAt(0), Veru::violet);
        EXPECT_EQ(g->colorAt(0.5), Veru::blue);
        EXPECT_EQ(g->colorAt(1), Veru::cyan);
        // Stop 1 is the middle one, so blue sits exactly halfway between violet at 0 and cyan at
        // 1.
        EXPECT_DOUBLE_EQ(g->stopOffset(1), 0.5);
    }
    EXPECT_EQ(Veru::diagonalGradient().direction, LinearGradient::Direction::diagonal);
    EXPECT_EQ(Veru::horizontalGradient().direction, LinearGradient::Direction::horizontal);
}

TEST(VeruTokens, CssTextKeepsComponents) {
    // Colour components are written as percentages with their decimals kept, 0.486 giving 48.6%,
    // while the opacity stays a plain fraction.
    EXPECT_EQ(Veru::violet.opacity(0.16).css(), "rgba(48.6%, 36.1%, 100%, 0.16)");
    EXPECT_EQ(Rgba::white(0, 0.1).css(), "rgba(0%, 0%, 0%, 0.1)");
}

TEST(VeruTokens, ColorTableNamesAreUnique) {
    // One set serves both tables, so a gradient may not reuse a colour's name either; insert
    // reports a repeat through a false second. The set holds views, so the names must outlive both
    // loops.
    std::set<std::string_view> names;
    for (const auto& entry : Veru::colorTable()) EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
    for (const auto& entry : Veru::gradientTable()) EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
}

TEST(VeruLevel, LevelsFixTheirLayers) {
    const struct {
        VeruLevel level;
        double tint, rim, shadow, radius, y;
    } cases[] = {
        {VeruLevel::chrome, 0.35, 0.5, 0, 0, 0},
        {VeruLevel::panel, 0.5, 1, 0.08, 6, 2},
        {VeruLevel::floating, 0.5, 1, 0.18, 16, 7},
        {VeruLevel::overlay, 0.5, 1, 0.32, 36, 16},
    };
    for (const auto& c : cases) {
        // Chrome is the one level without a shadow; from panel to overlay, opacity, radius and
        // vertical offset all grow together.
        const auto s = VeruLevelStyle::of(c.level);
        EXPECT_EQ(s.tintOpacity, c.tint);
        EXPECT_EQ(s.rimOpacity, c.rim);
        EXPECT_EQ(s.shadowOpacity, c.shadow);
        EXPECT_EQ(s.shadowRadius, c.radius);
        EXPECT_EQ(s.shadowY, c.y);
    }
    EXPECT_EQ(VeruLevelStyle::of(VeruLevel::floating).material, Veru::thinMaterial);
    EXPECT_EQ(VeruLevelStyle::of(VeruLevel::chrome).material, Veru::barMaterial);
}
