/*
 * Checks the list of tabs kept from closed windows, which all profiles share in one order and
 * under one limit. Adding a window puts its tabs with an address in front as a block and drops
 * what exceeds the limit from the back. Taking removes the frontmost entry of the given profile.
 * The observable entries are read directly to verify order and notifications.
 */
#include "windows/ClosedWindowTabs.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quarn {
namespace {

// A missing address is what makes a tab blank here; the title is filled either way and doesn't
// decide it.
TabSnapshot tab(std::optional<std::string> url) {
    TabSnapshot snapshot;
    snapshot.url = std::move(url);
    snapshot.title = snapshot.url.value_or("blank");
    return snapshot;
}

std::vector<std::string> urls(const ClosedWindowTabs& closed) {
    std::vector<std::string> out;
    // A blank tab that got into the list would show up as "-" instead of vanishing from the
    // comparison.
    for (const auto& entry : closed.entries()) out.push_back(entry.tab.url.value_or("-"));
    return out;
}

TEST(ClosedWindowTabsTest, AWindowsTabsGoInFrontInTabOrderWithoutBlankTabs) {
    ClosedWindowTabs closed;
    const Uuid profile = Uuid::random();
    int notifications = 0;
    // Counts one call for each add that changes the list, however many tabs it brings, and none
    // for the registration itself.
    closed.entries.observe([&](const auto&) { ++notifications; });

    closed.add(profile, {tab("https://a/"), tab(std::nullopt), tab("https://b/")});
    closed.add(profile, {tab("https://c/"), tab("https://d/")});
    EXPECT_EQ(urls(closed), (std::vector<std::string>{"https://c/", "https://d/", "https://a/", "https://b/"}));
    EXPECT_EQ(notifications, 2);

    // A window of blank tabs leaves nothing behind and tells nobody.
    closed.add(profile, {tab(std::nullopt)});
    EXPECT_EQ(notifications, 2);

    // Taking them one by one gives the last closed window's tabs in strip order.
    EXPECT_EQ(closed.takeNewest(profile)->url, "https://c/");
    EXPECT_EQ(closed.takeNewest(profile)->url, "https://d/");
    EXPECT_EQ(urls(closed), (std::vector<std::string>{"https://a/", "https://b/"}));
}

TEST(ClosedWindowTabsTest, KeepsTheNewestTwentyFiveOverAllProfiles) {
    ClosedWindowTabs closed;
    const Uuid first = Uuid::random(), second = Uuid::random();
    std::vector<TabSnapshot> older, newer;
    for (int i = 0; i < 20; ++i) older.push_back(tab("https://old/" + std::to_string(i)));
    for (int i = 0; i < 10; ++i) newer.push_back(tab("https://new/" + std::to_string(i)));
    closed.add(first, older);
    closed.add(second, newer);

    ASSERT_EQ(closed.entries().size(), ClosedWindowTabs::kLimit);
    EXPECT_EQ(closed.entries().front().tab.url, "https://new/0");
    // 10 new and 20 old tabs make 30, five over the limit of 25. The five at the back go, old/15
    // to old/19, so the older window loses its last tabs first.
    EXPECT_EQ(closed.entries().back().tab.url, "https://old/14");

    // A window with more tabs than the limit keeps its first ones.
    std::vector<TabSnapshot> many;
    for (int i = 0; i < 30; ++i) many.push_back(tab("https://many/" + std::to_string(i)));
    closed.add(first, many);
    ASSERT_EQ(closed.entries().size(), ClosedWindowTabs::kLimit);
    // The 30 tabs fill the list alone: 0 to 24 stay, and both earlier windows are pushed out
    // entirely.
    EXPECT_EQ(closed.entries().back().tab.url, "https://many/24");
}

TEST(ClosedWindowTabsTest, EachProfileTakesOnlyItsOwnTabs) {
    ClosedWindowTabs closed;
    const Uuid work = Uuid::random(), home = Uuid::random(), other = Uuid::random();
    closed.add(work, {tab("https://work/")});
    closed.add(home, {tab("https://home/")});

    EXPECT_FALSE(closed.hasTab(other));
    EXPECT_FALSE(closed.takeNewest(other));
    EXPECT_TRUE(closed.hasTab(work));
    // The home entry was added later and stands in front, so taking has to pass over other
    // profiles' entries and leave them in place.
    EXPECT_EQ(closed.takeNewest(work)->url, "https://work/");
    EXPECT_FALSE(closed.hasTab(work));
    EXPECT_FALSE(closed.takeNewest(work));
    EXPECT_EQ(urls(closed), (std::vector<std::string>{"https://home/"}));
}

}  // namespace
}  // namespace quarn
