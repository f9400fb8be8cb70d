/*
 * Compares the contents of the overflow menu and the focus bar as plain values built from a window
 * state. The state comes from the CommandTest fixture and starts without a tab, so a test that
 * needs a page calls open first. Menu and bar content are built from the state at the time of the
 * call, so a test changes the state and asks again instead of keeping an earlier result. Enabled
 * flags are compared with canPerformCommand, which holds the menus to the same rule as the
 * commands themselves.
 */
#include "windows/presenters/FocusBarContent.hpp"
#include "windows/presenters/MoreMenu.hpp"

#include "support/windows/CommandWindowFixture.hpp"
#include "tabs/ReaderArticle.hpp"

#include <gtest/gtest.h>

using namespace quarn;
using namespace quarn::test;

namespace {

class MoreMenuTest : public CommandTest {};

// Keeps the group boundaries and drops the command and its enabled flag, so a comparison fails
// when an entry moves to a neighbouring group but not when it is merely disabled.
std::vector<std::vector<std::string>> titles(const std::vector<std::vector<CommandMenuEntry>>& groups) {
    std::vector<std::vector<std::string>> out;
    for (const auto& group : groups) {
        auto& row = out.emplace_back();
        for (const auto& entry : group) row.push_back(entry.title);
    }
    return out;
}

}  // namespace

TEST_F(MoreMenuTest, SevenFixedGroupsOfThirtyFiveCommandsInOrder) {
    const std::vector<std::vector<std::string>> expected = {
        {"New Tab", "New Window", "New Private Window"},
        {"Bookmark This Page…", "Add to Reading List", "Add to or Remove from Favorites", "Show Bookmarks",
         "Show History", "Show Reading List", "Show Tabs from Other Devices", "Show Page Notes", "Show Sessions"},
        {"Tab Constellation", "Show Flow", "Show Canvas", "Add Page to Canvas", "Portal: Other Devices"},
        {"Find in Page…", "Zoom In", "Zoom Out", "Actual Size", "Reader View", "Focus Mode", "Split View"},
        {"Save Page as PDF…", "Capture Page as Image…", "Print…", "Share…"},
        {"Page Information", "Page Metadata, Links and Resources", "Clear Data for This Site…", "User Agent…"},
        {"Command Palette…", "Account and Synchronization…", "Settings…"},
    };
    // Taken before a page is open, when commands such as findInPage are disabled; the titles must
    // be complete all the same.
    const auto empty = MoreMenu::entries(*state);
    EXPECT_EQ(titles(empty), expected);

    // The groups do not depend on the window's state.
    open("https://example.com/");
    state->focusMode = true;
    EXPECT_EQ(titles(MoreMenu::entries(*state)), expected);

    // Counts groups() directly, apart from the entries compared above: 3 + 9 + 5 + 7 + 4 + 4 + 3 =
    // 35. Adding a command means changing this number as well as the expected titles.
    size_t count = 0;
    for (const auto group : MoreMenu::groups()) count += group.size();
    EXPECT_EQ(count, 35u);
    EXPECT_EQ(MoreMenu::label(), "More");
}

TEST_F(MoreMenuTest, UnavailableCommandsAreListedDisabled) {
    // Builds the menu anew on each call, so the same check serves before and after open. The trace
    // names the entry whose flag disagrees with canPerformCommand.
    auto check = [&] {
        for (const auto& group : MoreMenu::entries(*state))
            for (const auto& entry : group) {
                SCOPED_TRACE(entry.title);
                EXPECT_EQ(entry.enabled, state->canPerformCommand(entry.command));
            }
    };
    // Returns a copy of the entry, because the groups being searched are a temporary that ends
    // with the loop. A missing command throws, which fails the test instead of handing back a
    // made-up entry.
    auto find = [&](CommandID command) {
        for (const auto& group : MoreMenu::entries(*state))
            for (const auto& entry : group)
                if (entry.command == command) return entry;
        throw std::runtime_error("not in the menu");
    };

    check();
    EXPECT_FALSE(find(CommandID::findInPage).enabled);
    EXPECT_TRUE(find(CommandID::newTab).enabled);

    open("https://example.com/");
    check();
    EXPECT_TRUE(find(CommandID::findInPage).enabled);

    // The right-hand panels and the synchronised library's panels exist.
    using enum CommandID;
    // Asked for by name because check() compares two answers and would also pass if both said
    // disabled.
    for (auto command : {pageInfo, pageMetadata, showReadingList, showOtherDevices, addToReadingList})
        EXPECT_TRUE(find(command).enabled) << rawValue(command);
}

// ---- Focus bar

TEST_F(MoreMenuTest, FocusTrailNeedsALongPageOutsideTheReaderWithTheSetting) {
    // The first case meets all three conditions and each of the others breaks exactly one, so the
    // failing case points to the condition that was ignored.
    struct Case {
        const char* name;
        bool longPage;
        bool trailSetting;
        bool reader;
        bool trail;
    };
    const Case cases[] = {
        {"long page", true, true, false, true},
        {"short page", false, true, false, false},
        {"setting off", true, false, false, false},
        {"reader shown", true, true, true, false},
    };
    auto tab = open("https://example.com/long");
    tab->readingProgress = 0.4;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tab->isLongPage = c.longPage;
        // An article without content is enough, since the pointer being set is what counts. This
        // and isLongPage are set on every pass because all cases share the one tab.
        tab->readerArticle = c.reader ? std::make_shared<ReaderArticle>() : nullptr;
        AppSettings settings;
        settings.focusTrailEnabled = c.trailSetting;
        const auto content = FocusBarContent::make(*state, settings);
        EXPECT_EQ(content.showsTrail, c.trail);
        // The tab's progress is 0.4 in every case, so without the trail the pill has no progress
        // at all, which is not the same as 0.
        EXPECT_EQ(content.pillProgress, c.trail ? std::optional(0.4) : std::nullopt);
        EXPECT_EQ(content.pillTitle, tab->displayTitle());
    }
}

TEST_F(MoreMenuTest, FocusBarWithoutATab) {
    const auto content = FocusBarContent::make(*state, AppSettings{});
    EXPECT_EQ(content.pillTitle, "");
    EXPECT_FALSE(content.pillProgress.has_value());
    EXPECT_FALSE(content.showsTrail);

    // The reader entry is disabled here but not left out, so the menu still has three entries in
    // the same positions.
    const std::vector<CommandMenuEntry> expected = {{CommandID::openLocation, "Open Location…", true},
                                                    {CommandID::commandOrbit, "Command Orbit…", true},
                                                    {CommandID::toggleReader, "Reader View", false}};
    EXPECT_EQ(FocusBarContent::pillMenu(*state), expected);
}

TEST_F(MoreMenuTest, PillReaderEntryFollowsTheCommandAndExitLeavesFocusMode) {
    open("https://example.com/");
    // Index 2 is toggleReader, by the order compared in FocusBarWithoutATab.
    EXPECT_EQ(FocusBarContent::pillMenu(*state)[2].enabled, state->canPerformCommand(CommandID::toggleReader));

    state->performCommand(CommandID::toggleFocusMode);
    // Stops here if focus mode did not come on, since the last check would then pass without exit
    // having done anything.
    ASSERT_TRUE(state->focusMode());
    FocusBarContent::exit(*state);
    EXPECT_FALSE(state->focusMode());
}
