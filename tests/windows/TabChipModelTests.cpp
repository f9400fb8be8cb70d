/*
 * Checks the labels, help text, accent, badge, icon opacity and preview text that TabChipModel
 * derives for a tab's chip. Its functions are static and read the tab, some with the window state
 * too, so each test sets up tabs through the command fixture and then queries them.
 */
#include "windows/TabChipModel.hpp"

#include "support/windows/CommandWindowFixture.hpp"

#include <gtest/gtest.h>

namespace quarn::test {
namespace {

class TabChipModelTest : public CommandTest {};

TEST_F(TabChipModelTest, PinnedGroupedAndPlainChips) {
    auto pinned = open("https://pinned.example/");
    pinned->title = "Pinned";
    state->togglePin(pinned);
    auto grouped = open("https://grouped.example/");
    grouped->title = "Grouped";
    state->createGroup("Reading", grouped);
    // Opened last, so it holds the selection that the isSelected checks rely on.
    auto plain = open("https://plain.example/");
    plain->title = "Plain";

    EXPECT_EQ(TabChipModel::accessibilityLabel(*pinned), "Pinned, pinned");
    // A pinned chip gives its title as the help tag, a grouped one names its group, and a plain
    // one has none.
    EXPECT_EQ(TabChipModel::helpTag(*pinned, *state), "Pinned");
    EXPECT_EQ(TabChipModel::accentIndex(*pinned, *state), std::nullopt);

    EXPECT_EQ(TabChipModel::accessibilityLabel(*grouped), "Grouped");
    EXPECT_EQ(TabChipModel::helpTag(*grouped, *state), "Group: Reading");
    EXPECT_EQ(TabChipModel::accentIndex(*grouped, *state), state->groups()[0].paletteIndex());

    EXPECT_EQ(TabChipModel::helpTag(*plain, *state), "");
    EXPECT_EQ(TabChipModel::closeLabel(*plain), "Close Plain");
    EXPECT_TRUE(TabChipModel::isSelected(*plain, *state));
    EXPECT_FALSE(TabChipModel::isSelected(*grouped, *state));
}

TEST_F(TabChipModelTest, GroupThatIsGoneGivesNoAccentOrTag) {
    auto tab = open("https://a.example/");
    // A random id that matches no group in the window: the lookup fails quietly, giving no accent
    // and an empty tag.
    tab->groupID = Uuid::random();
    EXPECT_EQ(TabChipModel::accentIndex(*tab, *state), std::nullopt);
    EXPECT_EQ(TabChipModel::helpTag(*tab, *state), "");
}

TEST_F(TabChipModelTest, SplitBadgeOnlyOnThePartner) {
    auto partner = open("https://b.example/", false);
    auto selected = open("https://a.example/");
    state->openSplit(partner);
    EXPECT_EQ(TabChipModel::badgeSymbol(*partner, *state), "rectangle.split.2x1");
    EXPECT_EQ(TabChipModel::badgeSymbol(*selected, *state), std::nullopt);
}

TEST_F(TabChipModelTest, SuspendedIconIsDimmed) {
    auto background = open("https://b.example/", false);
    // Takes the selection, so the tab being suspended is a background one.
    open("https://a.example/");
    EXPECT_EQ(TabChipModel::iconOpacity(*background), 1.0);
    background->suspend();
    EXPECT_EQ(TabChipModel::iconOpacity(*background), 0.45);
}

TEST_F(TabChipModelTest, PreviewSiteIsTheHostOrTheWholeAddress) {
    EXPECT_EQ(TabChipModel::previewSite(*open("https://www.example.org/a?b")), "www.example.org");
    EXPECT_EQ(TabChipModel::previewSite(*open("file:///home/me/page.html")), "file:///home/me/page.html");
    // A tab opened without an address has no site at all, which differs from a file address, shown
    // whole for want of a host.
    EXPECT_EQ(TabChipModel::previewSite(*state->openTab(std::nullopt, true, nullptr, nullptr)), std::nullopt);
}

}  // namespace
}  // namespace quarn::test
