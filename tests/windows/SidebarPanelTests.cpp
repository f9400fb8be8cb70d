/*
 * Pins the order, raw strings and titles of the SidebarPanel cases, and the lookup from a raw
 * string back to its case.
 */
#include "windows/SidebarPanel.hpp"

#include <gtest/gtest.h>

namespace quarn {
namespace {

TEST(SidebarPanelTest, CasesInOrderWithRawValuesAndTitles) {
    struct Row {
        SidebarPanel panel;
        const char* raw;
        const char* title;
    };
    const Row rows[] = {
        {SidebarPanel::tabs, "tabs", "Tabs"},
        {SidebarPanel::bookmarks, "bookmarks", "Bookmarks"},
        {SidebarPanel::history, "history", "History"},
        {SidebarPanel::readingList, "readingList", "Reading List"},
        {SidebarPanel::devices, "devices", "Other Devices"},
        {SidebarPanel::notes, "notes", "Notes"},
        {SidebarPanel::sessions, "sessions", "Sessions"},
    };
    auto cases = allEnumCases<SidebarPanel>();
    // Stops here on a count mismatch, since the loop indexes cases by the length of rows.
    ASSERT_EQ(cases.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(cases[i].value, rows[i].panel);
        EXPECT_EQ(rawValue(rows[i].panel), rows[i].raw);
        EXPECT_EQ(sidebarPanelFromRaw(rows[i].raw), rows[i].panel);
        EXPECT_EQ(title(rows[i].panel), rows[i].title);
    }
    // The lookup is case sensitive: "tabs" is found, but the title "Tabs" is not.
    EXPECT_FALSE(sidebarPanelFromRaw("Tabs"));
    EXPECT_FALSE(sidebarPanelFromRaw(""));
}

}  // namespace
}  // namespace quarn
