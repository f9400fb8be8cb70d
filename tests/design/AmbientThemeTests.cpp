#include "design/AmbientTheme.hpp"

#include <gtest/gtest.h>

namespace quarn {
namespace {

TEST(AmbientThemeTest, CasesInOrderByExactName) {
    const char* names[] = {"obsidian", "aurora", "liquid", "cosmos", "minimal"};
    auto cases = allEnumCases<AmbientTheme>();
    ASSERT_EQ(cases.size(), 5u);
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(cases[i].raw, names[i]);
        EXPECT_EQ(enumFromText<AmbientTheme>(names[i]), cases[i].value);
        EXPECT_EQ(json::decode<AmbientTheme>(json::encode(cases[i].value)), cases[i].value);
    }
    for (const char* text : {"Aurora", "", "aurora ", "plain"}) EXPECT_FALSE(enumFromText<AmbientTheme>(text));
    EXPECT_THROW(json::decode<AmbientTheme>(Json("Cosmos")), JsonError);
}

}  // namespace
}  // namespace quarn
