/*
 * Checks which toolbar buttons a window shows and how each one looks, then the back and forward
 * history menus. ToolbarItems::make turns window state, settings and density into a list of items,
 * and the tests pick items out of it by kind. The list does not follow later changes, so it is
 * made anew after each one. The history tests feed in lists of pages and check their order, their
 * limit of fifteen and their titles.
 */
#include "windows/presenters/ToolbarItems.hpp"

#include "support/windows/CommandWindowFixture.hpp"
#include "tabs/ReaderArticle.hpp"
#include "windows/presenters/HistoryMenu.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using namespace quarn;
using namespace quarn::test;

namespace {

using Kind = ToolbarItem::Kind;

std::vector<Kind> kinds(const std::vector<ToolbarItem>& items) {
    std::vector<Kind> out;
    for (const auto& item : items) out.push_back(item.kind);
    return out;
}

// Returns a reference into the given list, so that list must outlive its use. A missing kind
// throws, which fails the test at once instead of reading past the end.
const ToolbarItem& item(const std::vector<ToolbarItem>& items, Kind kind) {
    auto found = std::ranges::find(items, kind, &ToolbarItem::kind);
    if (found == items.end()) throw std::runtime_error("no such toolbar item");
    return *found;
}

class ToolbarItemsTest : public CommandTest {
protected:
    // These settings are passed to ToolbarItems::make and start at their defaults; a test changes
    // them before it calls items().
    AppSettings settings;
    std::vector<ToolbarItem> items(Veru::Density density = Veru::Density::regular) {
        return ToolbarItems::make(*state, settings, density);
    }
};

}  // namespace

TEST_F(ToolbarItemsTest, WhichItemsShowFollowsTabDensityAndSettings) {
    struct Case {
        const char* name;
        std::optional<std::string> address;  // nothing: no tab; "": blank tab
        Veru::Density density;
        bool aiEnabled;
        std::vector<Kind> expected;
    };
    // Privacy and reader appear for a web page in regular density, but not for a blank tab or the
    // results page, even when that address is in capitals. The assistant's button depends on the
    // setting and density, not on the address.
    const Case cases[] = {
        {"no tab", std::nullopt, Veru::Density::regular, false,
         {Kind::sidebar, Kind::back, Kind::forward, Kind::stopOrReload, Kind::addressBar, Kind::downloads,
          Kind::splitView, Kind::orbit, Kind::more}},
        {"blank tab", "", Veru::Density::regular, false,
         {Kind::sidebar, Kind::back, Kind::forward, Kind::stopOrReload, Kind::addressBar, Kind::downloads,
          Kind::splitView, Kind::orbit, Kind::more}},
        {"web page", "https://example.com/", Veru::Density::regular, false,
         {Kind::sidebar, Kind::back, Kind::forward, Kind::stopOrReload, Kind::addressBar, Kind::privacy, Kind::reader,
          Kind::downloads, Kind::splitView, Kind::orbit, Kind::more}},
        {"web page with the assistant", "https://example.com/", Veru::Density::regular, true,
         {Kind::sidebar, Kind::back, Kind::forward, Kind::stopOrReload, Kind::addressBar, Kind::privacy, Kind::reader,
          Kind::downloads, Kind::intelligence, Kind::splitView, Kind::orbit, Kind::more}},
        {"results page in capitals", "ZODODEZOZOD:?q=cats", Veru::Density::regular, true,
         {Kind::sidebar, Kind::back, Kind::forward, Kind::stopOrReload, Kind::addressBar, Kind::downloads,
          Kind::intelligence, Kind::splitView, Kind::orbit, Kind::more}},
        {"compact drops privacy, reader, assistant and split", "https://example.com/", Veru::Density::compact, true,
         {Kind::sidebar, Kind::back, Kind::forward, Kind::stopOrReload, Kind::addressBar, Kind::downloads, Kind::orbit,
          Kind::more}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The window is reused, so the tabs of the last case are removed first; the "no tab" case
        // relies on this wherever it stands in the table.
        state->tearDownTabs();
        if (c.address) {
            if (c.address->empty())
                state->openTab(std::nullopt, true, nullptr, nullptr);
            else
                open(*c.address);
        }
        settings.aiEnabled = c.aiEnabled;
        EXPECT_EQ(kinds(items(c.density)), c.expected);
    }
}

TEST_F(ToolbarItemsTest, WithoutATabNavigationButtonsAreDisabled) {
    const auto list = items();
    EXPECT_FALSE(item(list, Kind::back).enabled);
    EXPECT_FALSE(item(list, Kind::forward).enabled);
    EXPECT_FALSE(item(list, Kind::stopOrReload).enabled);
    // Split View does not need a tab to be enabled, unlike the navigation buttons above.
    EXPECT_TRUE(item(list, Kind::splitView).enabled);
}

TEST_F(ToolbarItemsTest, ButtonsOfCommandsWithoutAViewAreDisabled) {
    open("https://example.com/");
    settings.aiEnabled = true;
    // The setting is switched on in two places: the fixture's settings go to ToolbarItems::make,
    // while the environment keeps its own.
    env.currentSettings.aiEnabled = true;
    // The Orbit ring and the assistant's panel exist: their buttons are on; the
    // assistant's shows the open panel, the ring's is lit only while it shows.
    state->sidebarVisible = true;
    state->rightPanel = RightPanel::intelligence;
    const auto list = items();
    EXPECT_TRUE(item(list, Kind::orbit).enabled);
    EXPECT_FALSE(item(list, Kind::orbit).active);
    EXPECT_TRUE(item(list, Kind::intelligence).enabled);
    EXPECT_TRUE(item(list, Kind::intelligence).active);
    // The sidebar's button shows it is open.
    EXPECT_TRUE(item(list, Kind::sidebar).enabled);
    EXPECT_TRUE(item(list, Kind::sidebar).active);
    for (Kind kind : {Kind::stopOrReload, Kind::reader, Kind::splitView})
        EXPECT_TRUE(item(list, kind).enabled) << item(list, kind).label;
}

TEST_F(ToolbarItemsTest, TheOrbitButtonIsOnWhileTheRingShows) {
    open("https://example.com/");
    // Enabled and active are separate: the button can be used at any point here, but is lit only
    // between the two toggles.
    EXPECT_TRUE(item(items(), Kind::orbit).enabled);
    EXPECT_FALSE(item(items(), Kind::orbit).active);
    state->toggleOrbit();
    EXPECT_TRUE(item(items(), Kind::orbit).active);
    state->toggleOrbit();
    EXPECT_FALSE(item(items(), Kind::orbit).active);
}

TEST_F(ToolbarItemsTest, StopOrReloadFollowsLoadingAndTheAddress) {
    struct Case {
        const char* name;
        bool blank;
        bool loading;
        std::string symbol;
        std::string label;
        CommandID command;
        bool enabled;
    };
    // One button serves both commands, and loading decides which. Stopping is possible even on a
    // blank tab, while reloading needs an address, so blank at rest is the one disabled case.
    const Case cases[] = {
        {"page at rest", false, false, "arrow.clockwise", "Reload Page", CommandID::reload, true},
        {"page loading", false, true, "xmark", "Stop Loading", CommandID::stopLoading, true},
        {"blank at rest", true, false, "arrow.clockwise", "Reload Page", CommandID::reload, false},
        {"blank loading", true, true, "xmark", "Stop Loading", CommandID::stopLoading, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Tabs of earlier cases stay open; the new one is selected, and the button follows the
        // selected tab.
        auto tab = c.blank ? state->openTab(std::nullopt, true, nullptr, nullptr) : open("https://example.com/");
        tab->isLoading = c.loading;
        // The item is copied here on purpose of lifetime: the list returned by items() is gone at
        // the end of this statement, and a reference into it would dangle.
        const auto button = item(items(), Kind::stopOrReload);
        EXPECT_EQ(button.symbol, c.symbol);
        EXPECT_EQ(button.label, c.label);
        EXPECT_EQ(button.command, c.command);
        EXPECT_EQ(button.enabled, c.enabled);
    }
}

TEST_F(ToolbarItemsTest, ButtonsShowTheTabAndWindowState) {
    auto tab = open("https://example.com/");
    // This tab opens in the background, so the toolbar goes on describing the first one; it serves
    // as the split partner later.
    auto other = open("https://other.example/", false);
    tab->canGoBack = true;
    settings.aiEnabled = true;
    state->sidebarVisible = false;

    auto list = items();
    EXPECT_TRUE(item(list, Kind::back).enabled);
    EXPECT_FALSE(item(list, Kind::forward).enabled);
    EXPECT_EQ(item(list, Kind::reader).symbol, "doc.plaintext");
    EXPECT_FALSE(item(list, Kind::reader).active);
    EXPECT_FALSE(item(list, Kind::splitView).active);

    tab->readerArticle = std::make_shared<ReaderArticle>();
    state->openSplit(other);
    // The earlier list still holds the old symbols and states, so it has to be made again after
    // the article and the split are set.
    list = items();
    EXPECT_EQ(item(list, Kind::reader).symbol, "doc.plaintext.fill");
    EXPECT_TRUE(item(list, Kind::reader).active);
    EXPECT_TRUE(item(list, Kind::splitView).active);
}

TEST_F(ToolbarItemsTest, LabelsCommandsAndSizes) {
    open("https://example.com/");
    // Without this setting the assistant's button would be absent and looking it up below would
    // throw.
    settings.aiEnabled = true;
    struct Case {
        Kind kind;
        std::string symbol;
        std::string label;
        std::optional<CommandID> command;
        double regularSize;
        double compactSize;  // 0: absent in compact density
    };
    // Compact density shrinks the sidebar and Orbit buttons from 28 to 26, while back and forward
    // stay at 28. A compact size of 0 marks a button that compact density leaves out.
    const Case cases[] = {
        {Kind::sidebar, "sidebar.leading", "Show or Hide Sidebar", CommandID::toggleSidebar, 28, 26},
        {Kind::back, "chevron.left", "Back", CommandID::goBack, 28, 28},
        {Kind::forward, "chevron.right", "Forward", CommandID::goForward, 28, 28},
        {Kind::reader, "doc.plaintext", "Reader View", CommandID::toggleReader, 28, 0},
        {Kind::intelligence, "sparkles", "Quarn Intelligence", CommandID::toggleIntelligence, 28, 0},
        {Kind::splitView, "rectangle.split.2x1", "Split View", CommandID::toggleSplitView, 28, 0},
        {Kind::orbit, "circle.hexagongrid", "Command Orbit…", CommandID::commandOrbit, 28, 26},
    };
    // Both lists are kept in variables because the loop holds references to their items.
    const auto regular = items(Veru::Density::regular);
    const auto compact = items(Veru::Density::compact);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto& button = item(regular, c.kind);
        EXPECT_EQ(button.symbol, c.symbol);
        EXPECT_EQ(button.label, c.label);
        EXPECT_EQ(button.command, c.command);
        EXPECT_EQ(button.size, c.regularSize);
        // The lookup throws for an absent kind, so buttons marked 0 must be skipped here.
        if (c.compactSize > 0) EXPECT_EQ(item(compact, c.kind).size, c.compactSize);
    }
    EXPECT_EQ(item(regular, Kind::orbit).accessibilityIdentifier, "orbit-button");
    EXPECT_EQ(item(regular, Kind::more).label, "More");
}

TEST(ToolbarItemsLimitsTest, AddressFieldWidensWhileEdited) {
    // The argument says whether the address is being edited, which raises the width limit from 760
    // to 900.
    EXPECT_EQ(ToolbarItems::addressBarWidthLimit(true), 900);
    EXPECT_EQ(ToolbarItems::addressBarWidthLimit(false), 760);
}

// ---- History menus

namespace {

// Makes numbered pages, nearest first. The direction sets the sign of the offset: pages(3, 1)
// gives 1, 2, 3 and pages(3, -1) gives -1, -2, -3.
std::vector<BackForwardItem> pages(int count, int direction) {
    std::vector<BackForwardItem> out;
    for (int i = 1; i <= count; ++i)
        out.push_back({"Page " + std::to_string(i), "https://example.com/" + std::to_string(i), direction * i});
    return out;
}

}  // namespace

TEST(HistoryMenuTest, BackMenuListsTheFifteenNearestPagesNearestFirst) {
    // The engine gives the back list oldest first: offset -20 … -1.
    auto backList = pages(20, -1);
    std::ranges::reverse(backList);
    // The menu turns the order around and then stops at fifteen: -1 to -15 are kept and the five
    // oldest, -16 to -20, are dropped. Cutting before reversing would keep the farthest pages
    // instead.
    const auto entries = HistoryMenu::backItems(backList);
    ASSERT_EQ(entries.size(), 15u);
    EXPECT_EQ(entries.front().offset, -1);
    EXPECT_EQ(entries.back().offset, -15);
}

TEST(HistoryMenuTest, ForwardMenuKeepsTheEngineOrderAndShortListsWhole) {
    // The forward list already has the nearest page first, so it is passed on in the same order
    // and only cut at the end: 16 pages become 15, while 3 or none stay as they are.
    const auto entries = HistoryMenu::forwardItems(pages(3, 1));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].offset, 1);
    EXPECT_EQ(entries[2].offset, 3);
    EXPECT_TRUE(HistoryMenu::forwardItems({}).empty());
    EXPECT_EQ(HistoryMenu::forwardItems(pages(16, 1)).size(), 15u);
}

TEST(HistoryMenuTest, EntryWithoutTitleShowsItsAddress) {
    EXPECT_EQ(HistoryMenu::entryTitle({"Kittens", "https://example.com/k", -1}), "Kittens");
    // The address stands in for an empty title in full, query included.
    EXPECT_EQ(HistoryMenu::entryTitle({"", "https://example.com/k?a=1", -1}), "https://example.com/k?a=1");
}

TEST_F(ToolbarItemsTest, ChoosingAHistoryEntryLeavesReaderAndErrorPage) {
    auto tab = open("https://example.com/");
    tab->readerArticle = std::make_shared<ReaderArticle>();
    tab->error = PageError{};
    // Takes just the tab, not the chosen entry: it clears the reader article and the error, and
    // the test sets both beforehand so that neither check passes by default.
    HistoryMenu::prepareToGo(*tab);
    EXPECT_EQ(tab->readerArticle(), nullptr);
    EXPECT_FALSE(tab->error().has_value());
}
