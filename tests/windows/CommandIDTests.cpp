/*
 * Pins the command table, the command categories and the keyboard shortcuts built on them.
 * Commands are checked for order, stable raw values and titles, as the raw values are what gets
 * encoded and what shortcut overrides are keyed by. The shortcut tests then go from the defaults
 * through overrides to conflicts: an override, if there is one under the command's raw value,
 * takes the place of the default, and conflicts are searched among the resulting combinations.
 */
#include "windows/CommandID.hpp"

#include <gtest/gtest.h>

#include <set>
#include <unordered_set>

namespace quarn {
namespace {

TEST(CommandID, TableHasEveryCommandOnceInOrder) {
    auto all = allCommands();
    // The count and the three fixed positions have to be updated when a command is added or
    // removed. Position 37 also catches a change in the middle that leaves both ends as they were.
    ASSERT_EQ(all.size(), 74u);
    EXPECT_EQ(all.front(), CommandID::newTab);
    EXPECT_EQ(all[37], CommandID::toggleSplitView);
    EXPECT_EQ(all.back(), CommandID::peekLink);
    std::set<std::string_view> raws;
    for (size_t i = 0; i < all.size(); ++i) {
        // The numeric value of a command is its index in the table, so an entry moved in only one
        // of the two places fails here.
        EXPECT_EQ(static_cast<size_t>(all[i]), i);
        EXPECT_EQ(commandFromRaw(rawValue(all[i])), all[i]) << rawValue(all[i]);
        EXPECT_FALSE(title(all[i]).empty()) << rawValue(all[i]);
        raws.insert(rawValue(all[i]));
    }
    // The set drops duplicates, so a raw value used twice would leave fewer than 74.
    EXPECT_EQ(raws.size(), 74u);
}

TEST(CommandID, RawValueParsingIsExact) {
    EXPECT_EQ(commandFromRaw("newTab"), CommandID::newTab);
    EXPECT_EQ(commandFromRaw("savePageAsPDF"), CommandID::savePageAsPDF);
    for (std::string_view bad : {"NewTab", "new_tab", "newtab", "", " newTab", "newTab "})
        EXPECT_EQ(commandFromRaw(bad), std::nullopt) << '"' << bad << '"';
    // Stored by raw value; an unknown text fails the decoding.
    EXPECT_EQ(json::encode(CommandID::showFlow), Json("showFlow"));
    EXPECT_EQ(json::decode<CommandID>(Json("showFlow")), CommandID::showFlow);
    // Decoding is as exact as parsing: a capital S is enough to fail. It throws where
    // commandFromRaw returns an empty optional.
    EXPECT_THROW(json::decode<CommandID>(Json("ShowFlow")), JsonError);
    // One unknown entry fails the whole list; the valid newTab beside it isn't kept.
    EXPECT_THROW(json::decode<std::vector<CommandID>>(json::parse(R"(["newTab","flyAway"])")), JsonError);
}

TEST(CommandID, CategoriesAndTitles) {
    struct Case {
        CommandID command;
        CommandCategory category;
        const char* title;
    };
    // Titles and categories can't be derived from the names: zoomReset reads "Actual Size", and
    // reopenClosedTab is filed under navigation rather than tabs.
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
    // The window category exists, with a raw value and a title, but no command in the table
    // belongs to it.
    for (auto command : allCommands()) EXPECT_NE(category(command), CommandCategory::window) << rawValue(command);
}

TEST(CommandCategory, RawValuesAndTitles) {
    const std::tuple<CommandCategory, std::string_view, std::string> cases[] = {
        {CommandCategory::file, "file", "File"},       {CommandCategory::edit, "edit", "Edit"},
        {CommandCategory::view, "view", "View"},       {CommandCategory::navigation, "navigation", "History"},
        {CommandCategory::tabs, "tabs", "Tabs"},       {CommandCategory::bookmarks, "bookmarks", "Bookmarks"},
        {CommandCategory::tools, "tools", "Tools"},    {CommandCategory::window, "window", "Window"},
    };
    // Stops the test before the loop indexes past the end, and fails when a category is added
    // without a row above.
    ASSERT_EQ(allEnumCases<CommandCategory>().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Inside the loop this name hides the function category(), so title(category) receives the
        // enum value.
        auto [category, raw, english] = cases[i];
        EXPECT_EQ(allEnumCases<CommandCategory>()[i].value, category);
        EXPECT_EQ(rawValue(category), raw);
        EXPECT_EQ(commandCategoryFromRaw(raw), category);
        EXPECT_EQ(title(category), english);
    }
    // "History" is the title of navigation, not its raw value; titles are not accepted as input.
    // "File" fails on its capital letter alone.
    EXPECT_EQ(commandCategoryFromRaw("History"), std::nullopt);
    EXPECT_EQ(commandCategoryFromRaw("File"), std::nullopt);
}

}  // namespace
}  // namespace quarn

namespace quarn {
namespace {

// Option and control stay off; combinations that need them are written out in full.
KeyCombo cmd(std::string key, bool shift = false) {
    return {.key = std::move(key), .command = true, .shift = shift};
}

TEST(CommandShortcuts, DefaultsAreDistinctAndAllHoldCommand) {
    int withDefault = 0;
    std::unordered_set<KeyCombo> seen;
    for (auto command : allCommands()) {
        auto combo = defaultShortcut(command);
        // Without overrides the effective shortcut is the default, and a command without a default
        // stays without one.
        EXPECT_EQ(effectiveShortcut(command, {}), combo) << rawValue(command);
        if (!combo) continue;
        ++withDefault;
        EXPECT_TRUE(combo->command) << rawValue(command);
        EXPECT_FALSE(combo->key.empty());
        // insert reports false when the combination is already in the set, so the second command
        // that uses it is the one named in the failure.
        EXPECT_TRUE(seen.insert(*combo).second) << rawValue(command) << " repeats " << combo->display();
    }
    // 51 of the 74 commands have a default, which leaves 23 without; this number changes with each
    // default added or removed.
    EXPECT_EQ(withDefault, 51);
    EXPECT_TRUE(shortcutConflicts({}).empty());
}

TEST(CommandShortcuts, DefaultTable) {
    struct Case {
        CommandID command;
        std::optional<KeyCombo> combo;
    };
    // An empty optional marks a command that deliberately has to stay without a default, such as
    // pinTab.
    const Case cases[] = {
        {CommandID::newTab, cmd("t")},
        {CommandID::newPrivateWindow, cmd("n", true)},
        {CommandID::closeOtherTabs, KeyCombo{.key = "w", .command = true, .option = true}},
        {CommandID::pinTab, std::nullopt},
        {CommandID::savePageAsPDF, std::nullopt},
        {CommandID::toggleSidebar, KeyCombo{.key = "s", .command = true, .control = true}},
        {CommandID::toggleSplitView, cmd("\\")},
        {CommandID::nextWorkspace, KeyCombo{.key = "right", .command = true, .option = true, .control = true}},
        {CommandID::zoomOut, cmd("-")},
        {CommandID::showConstellation, cmd("e", true)},
        {CommandID::addToCanvas, KeyCombo{.key = "b", .command = true, .control = true}},
        {CommandID::peekLink, KeyCombo{.key = "p", .command = true, .option = true}},
        {CommandID::syncNow, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(defaultShortcut(c.command), c.combo) << rawValue(c.command);
}

TEST(CommandShortcuts, OverridesReplaceRemoveAndAdd) {
    ShortcutOverrides overrides{
        {"closeTab", KeyCombo{.key = "", .command = true}},  // removes, whatever the modifiers
        {"pinTab", cmd("9", true)},                          // a command without a default
        {"newTab", KeyCombo{.key = "t", .option = true}},   // replaces
        {"NewWindow", cmd("x")},                             // not a raw value: never looked up
    };
    EXPECT_EQ(effectiveShortcut(CommandID::closeTab, overrides), std::nullopt);
    EXPECT_EQ(effectiveShortcut(CommandID::pinTab, overrides), cmd("9", true));
    // An override need not hold the command key, although each default does.
    EXPECT_EQ(effectiveShortcut(CommandID::newTab, overrides), (KeyCombo{.key = "t", .option = true}));
    // The entry "NewWindow" differs from the raw value in its first letter, so newWindow keeps its
    // default.
    EXPECT_EQ(effectiveShortcut(CommandID::newWindow, overrides), cmd("n"));
    EXPECT_EQ(effectiveShortcut(CommandID::reload, overrides), cmd("r"));
    EXPECT_TRUE(shortcutConflicts(overrides).empty());
}

TEST(CommandShortcuts, Conflicts) {
    // Reload given hard reload's combination.
    auto conflicts = shortcutConflicts({{"reload", cmd("r", true)}});
    // Only combinations with more than one user are in the result, each mapped to its commands in
    // table order.
    ASSERT_EQ(conflicts.size(), 1u);
    EXPECT_EQ(conflicts.at(cmd("r", true)), (std::vector{CommandID::reload, CommandID::hardReload}));

    // Three users, listed in table order whatever the overrides' order; a
    // removed shortcut takes part in nothing.
    conflicts = shortcutConflicts({
        {"peekLink", cmd("t")},
        {"pinTab", cmd("t")},
        {"closeTab", KeyCombo{.key = "", .command = true}},
        {"closeWindow", cmd("w")},
        {"toggleFavorite", cmd("d")},
    });
    ASSERT_EQ(conflicts.size(), 2u);
    // newTab is here through its default, the other two through overrides, so both sources are
    // compared together.
    EXPECT_EQ(conflicts.at(cmd("t")), (std::vector{CommandID::newTab, CommandID::pinTab, CommandID::peekLink}));
    EXPECT_EQ(conflicts.at(cmd("d")), (std::vector{CommandID::addBookmark, CommandID::toggleFavorite}));
    // closeWindow has moved to this combination, but closeTab was given an empty key, which leaves
    // a single user and no conflict.
    EXPECT_FALSE(conflicts.contains(cmd("w")));

    // Combinations differ by every modifier and by the key's exact text.
    EXPECT_TRUE(shortcutConflicts({{"pinTab", cmd("T")}}).empty());
    // Adding control to the combination of newTab makes it a different one, so the two can
    // coexist.
    EXPECT_TRUE(shortcutConflicts({{"pinTab", KeyCombo{.key = "t", .command = true, .control = true}}}).empty());
}

}  // namespace
}  // namespace quarn
