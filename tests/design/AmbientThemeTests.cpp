/*
 * Pins the theme names, their order and the traits tied to each theme. Names must survive
 * conversion from text and through JSON unchanged, and the tables below spell out what each case
 * has to return.
 */
#include "design/AmbientTheme.hpp"

#include <gtest/gtest.h>

namespace quarn {
namespace {

TEST(AmbientThemeTest, CasesInOrderByExactName) {
    const char* names[] = {"obsidian", "aurora", "liquid", "cosmos", "minimal"};
    auto cases = allEnumCases<AmbientTheme>();
    ASSERT_EQ(cases.size(), 5u);
    for (size_t i = 0; i < cases.size(); ++i) {
        // The index ties the list to the case order, so reordering the enum fails here even if all
        // names still exist.
        EXPECT_EQ(cases[i].raw, names[i]);
        EXPECT_EQ(enumFromText<AmbientTheme>(names[i]), cases[i].value);
        EXPECT_EQ(json::decode<AmbientTheme>(json::encode(cases[i].value)), cases[i].value);
    }
    // Matching is exact: a capital, an empty text, a trailing space and an unknown word all give
    // no value.
    for (const char* text : {"Aurora", "", "aurora ", "plain"}) EXPECT_FALSE(enumFromText<AmbientTheme>(text));
    // JSON decoding reports an unknown name by throwing, where the text lookup returns an empty
    // result.
    EXPECT_THROW(json::decode<AmbientTheme>(Json("Cosmos")), JsonError);
}

TEST(AmbientThemeTest, TitlesAndTraits) {
    const struct {
        AmbientTheme theme;
        const char* title;
        const char* subtitle;
        bool dark, animated;
    } cases[] = {
        {AmbientTheme::obsidian, "Obsidian", "Deep black, no movement", true, false},
        {AmbientTheme::aurora, "Aurora", "Slow coloured light", false, true},
        {AmbientTheme::liquid, "Liquid", "Flowing glass", false, true},
        {AmbientTheme::cosmos, "Cosmos", "Depth of space", true, true},
        {AmbientTheme::minimal, "Minimal", "Plain, no decoration", false, false},
    };
    // Dark and animated are independent: cosmos is both, minimal neither, obsidian only dark.
    for (const auto& c : cases) {
        EXPECT_EQ(title(c.theme), c.title);
        EXPECT_EQ(subtitle(c.theme), c.subtitle);
        EXPECT_EQ(isDark(c.theme), c.dark) << c.title;
        EXPECT_EQ(isAnimated(c.theme), c.animated) << c.title;
    }
}

}  // namespace
}  // namespace quarn
