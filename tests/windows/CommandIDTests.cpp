#include "windows/CommandID.hpp"

#include <gtest/gtest.h>

#include <set>

namespace quarn {
namespace {

TEST(CommandID, TableHasEveryCommandOnceInOrder) {
    auto all = allCommands();
    ASSERT_EQ(all.size(), 74u);
    EXPECT_EQ(all.front(), CommandID::newTab);
    EXPECT_EQ(all[37], CommandID::toggleSplitView);
    EXPECT_EQ(all.back(), CommandID::peekLink);
    std::set<std::string_view> raws;
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(static_cast<size_t>(all[i]), i);
        EXPECT_EQ(commandFromRaw(rawValue(all[i])), all[i]) << rawValue(all[i]);
        EXPECT_FALSE(title(all[i]).empty()) << rawValue(all[i]);
        raws.insert(rawValue(all[i]));
    }
    EXPECT_EQ(raws.size(), 74u);
}

TEST(CommandID, RawValueParsingIsExact) {
    EXPECT_EQ(commandFromRaw("newTab"), CommandID::newTab);
    EXPECT_EQ(commandFromRaw("savePageAsPDF"), CommandID::savePageAsPDF);
    for (std::string_view bad : {"NewTab", "new_tab", "newtab", "", " newTab", "newTab "})
        EXPECT_EQ(commandFromRaw(bad), std::nullopt) << '"' << bad << '"';
}

TEST(CommandID, CategoriesAndTitles) {
    struct Case {
        CommandID command;
        CommandCategory category;
        const char* title;
    };
    const Case cases[] = {
        {CommandID::newTab, CommandCategory::file, "New Tab"},
        {CommandID::closeOtherTabs, CommandCategory::tabs, "Close Other Tabs"},
        {CommandID::reopenClosedTab, CommandCategory::navigation, "Reopen Closed Tab"},
        {CommandID::openFile, CommandCategory::file, "Open File…"},
        {CommandID::findPrevious, CommandCategory::edit, "Find Previous"},
        {CommandID::zoomReset, CommandCategory::view, "Actual Size"},
        {CommandID::toggleTabLayout, CommandCategory::view, "Switch Between Horizontal and Vertical Tabs"},
        {CommandID::showDownloads, CommandCategory::tools, "Show Downloads"},
        {CommandID::addToReadingList, CommandCategory::bookmarks, "Add to Reading List"},
        {CommandID::toggleIntelligence, CommandCategory::tools, "Quarn Intelligence"},
        {CommandID::toggleBlockerForSite, CommandCategory::tools, "Turn Content Blocker On or Off for This Site"},
        {CommandID::showAccount, CommandCategory::file, "Account and Synchronization…"},
        {CommandID::showPortal, CommandCategory::tabs, "Portal: Other Devices"},
        {CommandID::peekLink, CommandCategory::view, "Peek at Hovered Link"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(category(c.command), c.category) << rawValue(c.command);
        EXPECT_EQ(title(c.command), c.title);
    }
    for (auto command : allCommands()) EXPECT_NE(category(command), CommandCategory::window) << rawValue(command);
}

TEST(CommandCategory, RawValuesAndTitles) {
    const std::tuple<CommandCategory, std::string_view, std::string> cases[] = {
        {CommandCategory::file, "file", "File"},       {CommandCategory::edit, "edit", "Edit"},
        {CommandCategory::view, "view", "View"},       {CommandCategory::navigation, "navigation", "History"},
        {CommandCategory::tabs, "tabs", "Tabs"},       {CommandCategory::bookmarks, "bookmarks", "Bookmarks"},
        {CommandCategory::tools, "tools", "Tools"},    {CommandCategory::window, "window", "Window"},
    };
    ASSERT_EQ(allEnumCases<CommandCategory>().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        auto [category, raw, english] = cases[i];
        EXPECT_EQ(allEnumCases<CommandCategory>()[i].value, category);
        EXPECT_EQ(rawValue(category), raw);
        EXPECT_EQ(commandCategoryFromRaw(raw), category);
        EXPECT_EQ(title(category), english);
    }
    EXPECT_EQ(commandCategoryFromRaw("History"), std::nullopt);
    EXPECT_EQ(commandCategoryFromRaw("File"), std::nullopt);
}

}  // namespace
}  // namespace quarn
