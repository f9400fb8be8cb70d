/*
 * Checks the text a dragged tab carries and what dropping it does to the window's tabs.
 * tabDragPayload writes the tab's id as text, parseTabDragPayload reads it back, and
 * dropTabPayload takes a list of such texts with an optional target tab and adjusts order, pin and
 * group. Its result says whether the drop was accepted, not whether anything moved.
 */
#include "windows/TabDragPayload.hpp"

#include "support/windows/CommandWindowFixture.hpp"
#include "base/Text.hpp"

#include <gtest/gtest.h>

namespace quarn::test {
namespace {

class TabDragPayloadTest : public CommandTest {};

TEST_F(TabDragPayloadTest, PayloadIsTheUpperCaseIdAndParsesBack) {
    auto tab = open("https://a.example/");
    const std::string payload = tabDragPayload(*tab);
    EXPECT_EQ(payload, tab->id.toString());
    EXPECT_EQ(payload, text::toUpper(payload));
    EXPECT_EQ(payload.size(), 36u);
    EXPECT_EQ(parseTabDragPayload(payload), tab->id);
    EXPECT_EQ(parseTabDragPayload(text::toLower(payload)), tab->id);
}

TEST_F(TabDragPayloadTest, TextThatIsNotAUuidIsRefused) {
    // Besides the empty text and the address, each entry spoils a well-formed id in one way: no
    // hyphens, braces, a leading space, or a G where a hex digit belongs.
    for (const char* text : {"", "https://a.example/", "E621E1F8C36C495A93FC0C247A3E6E5F",
                             "{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}", " E621E1F8-C36C-495A-93FC-0C247A3E6E5F",
                             "E621E1F8-C36C-495A-93FC-0C247A3E6E5G"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parseTabDragPayload(text).has_value());
    }
}

TEST_F(TabDragPayloadTest, DropOnAChipPutsTheTabBeforeItAndTakesItsPinAndGroup) {
    auto a = open("https://a.example/");
    auto b = open("https://b.example/");
    auto c = open("https://c.example/");
    auto group = state->createGroup("G", b);

    // The second text is no id, yet the drop succeeds on the first. The order a, b, c becomes a,
    // c, b, and c joins b's group.
    EXPECT_TRUE(dropTabPayload(*state, {tabDragPayload(*c), "ignored"}, b->id));
    EXPECT_EQ(state->tabs(), (std::vector{a, c, b}));
    EXPECT_EQ(c->groupID(), group.id);

    state->togglePin(a);
    // The target a is pinned and has no group, so c gains the pin and loses the group it had just
    // joined.
    EXPECT_TRUE(dropTabPayload(*state, {tabDragPayload(*c)}, a->id));
    EXPECT_TRUE(c->isPinned());
    EXPECT_FALSE(c->groupID().has_value());
}

TEST_F(TabDragPayloadTest, DropOnTheStripMovesTheTabToTheEnd) {
    auto a = open("https://a.example/");
    auto b = open("https://b.example/");
    EXPECT_TRUE(dropTabPayload(*state, {tabDragPayload(*a)}, std::nullopt));
    EXPECT_EQ(state->tabs(), (std::vector{b, a}));
}

TEST_F(TabDragPayloadTest, RefusedDropsChangeNothingAndUnknownTabsAreAccepted) {
    auto a = open("https://a.example/");
    auto b = open("https://b.example/");
    EXPECT_FALSE(dropTabPayload(*state, {}, a->id));
    EXPECT_FALSE(dropTabPayload(*state, {"not a tab"}, a->id));
    EXPECT_TRUE(dropTabPayload(*state, {Uuid::random().toString()}, a->id));
    EXPECT_TRUE(dropTabPayload(*state, {tabDragPayload(*a)}, a->id));  // onto itself
    EXPECT_EQ(state->tabs(), (std::vector{a, b}));
}

}  // namespace
}  // namespace quarn::test
