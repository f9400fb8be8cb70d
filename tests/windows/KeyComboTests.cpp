/*
 * Checks that a key combination survives being written to JSON and read back, that reading is
 * strict about its five fields, and that equality and hashing take them into account. The hash and
 * the equality are tested together through an unordered set, which needs both.
 */
#include "windows/KeyCombo.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

namespace quarn {
namespace {

TEST(KeyComboTest, WritesAllFiveKeysAndReadsThemBack) {
    KeyCombo combo{.key = "right", .command = true, .option = true, .control = true};
    // Compared as text, so this also fixes the order of the keys and that a modifier left unset is
    // written as false.
    EXPECT_EQ(json::write(combo.toJson()),
              R"({"command":true,"control":true,"key":"right","option":true,"shift":false})");
    EXPECT_EQ(KeyCombo::fromJson(combo.toJson()), combo);
}

TEST(KeyComboTest, IgnoresUnknownKeys) {
    auto j = json::parse(R"({"key":"k","command":true,"shift":false,"option":false,"control":false,"extra":1})");
    EXPECT_EQ(KeyCombo::fromJson(j), (KeyCombo{.key = "k", .command = true}));
}

TEST(KeyComboTest, RejectsMissingOrMistypedFields) {
    // The first five texts each lack one field, and the next four have one of the wrong type: 1 is
    // not taken as a boolean, nor null as a key. The last is no object at all.
    const char* cases[] = {
        R"({"command":true,"shift":false,"option":false,"control":false})",
        R"({"key":"k","shift":false,"option":false,"control":false})",
        R"({"key":"k","command":true,"option":false,"control":false})",
        R"({"key":"k","command":true,"shift":false,"control":false})",
        R"({"key":"k","command":true,"shift":false,"option":false})",
        R"({"key":"k","command":1,"shift":false,"option":false,"control":false})",
        R"({"key":7,"command":true,"shift":false,"option":false,"control":false})",
        R"({"key":"k","command":true,"shift":"no","option":false,"control":false})",
        R"({"key":null,"command":true,"shift":false,"option":false,"control":false})",
        R"(["k"])",
    };
    for (const char* text : cases) EXPECT_THROW(KeyCombo::fromJson(json::parse(text)), JsonError) << text;
}

TEST(KeyComboTest, EqualityAndHashCoverEveryField) {
    const KeyCombo base{.key = "r", .command = true};
    // Each differs from base in a single field; the key is compared with its case.
    const KeyCombo variants[] = {
        {.key = "R", .command = true},
        {.key = "r"},
        {.key = "r", .command = true, .shift = true},
        {.key = "r", .command = true, .option = true},
        {.key = "r", .command = true, .control = true},
    };
    std::unordered_set<KeyCombo> set{base};
    for (const auto& other : variants) {
        EXPECT_NE(base, other) << other.key;
        set.insert(other);
    }
    // Base and five variants, so the variants must differ from one another too.
    EXPECT_EQ(set.size(), 6u);
    EXPECT_EQ(std::hash<KeyCombo>{}(base), std::hash<KeyCombo>{}(KeyCombo{.key = "r", .command = true}));
}

}  // namespace
}  // namespace quarn
