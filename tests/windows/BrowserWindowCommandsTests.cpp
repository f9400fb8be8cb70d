/*
 * Drives a window's commands through BrowserWindowState and checks two sides of them: when a
 * command may run, and what it does once run. The tests share the fixture's profile, window, fake
 * environment and window handle; these fakes count or store each request, so an effect is read
 * back from a counter or a list. canPerformCommand answers from the selected tab, the window and
 * the settings at the moment of the call, so tests change those fields directly and simply ask
 * again. performCommand applies the same rules, which is why a test has to make a command
 * available before it can expect an effect.
 */
#include "windows/BrowserWindowState.hpp"

#include "app/ProfileContext.hpp"
#include "support/windows/CommandWindowFixture.hpp"
#include "tabs/BrowserTab.hpp"
#include "tabs/ReaderArticle.hpp"
#include "tabs/SitePermissionStore.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace quarn;
using namespace quarn::test;
using namespace std::chrono_literals;


// ---------------------------------------------------------------------------
// Availability
// ---------------------------------------------------------------------------

TEST_F(CommandTest, AvailabilityOverWindowStates) {
    // The window states, one column each.
    auto privateContext = ProfileContext::openPrivate(*context, dataStores);
    // The order in which the columns are added is the index into each availability string, so
    // adding or moving a column means editing every row of the table.
    std::vector<std::pair<char, std::shared_ptr<BrowserWindowState>>> columns;
    // Builds one window state: a fresh window of the given profile, its tabs opened in order, and
    // the first of them selected. The letter is only used to name the column when an expectation
    // fails.
    auto column = [&](char code, std::shared_ptr<ProfileContext> profile, std::vector<std::string> addresses,
                      bool secondInOtherWorkspace = false) {
        auto window = makeWindow(std::move(profile));
        for (const auto& address : addresses) open(address, true, window);
        // Needs two addresses and a window that starts with at least two workspaces, because both
        // are indexed without a check. Only column H asks for this.
        if (secondInOtherWorkspace) window->tabs()[1]->workspaceID = window->workspaces()[1].id;
        // Opening a tab here also selects it, so the first one is selected again for the commands
        // to judge. Column N has no tabs, and front() on an empty vector would be undefined.
        if (!window->tabs().empty()) window->selectTab(window->tabs().front());
        columns.emplace_back(code, window);
    };
    column('N', context, {});                                         // no tab
    column('R', context, {"zododezozod://results?q=black%20holes"});  // the results page
    column('P', privateContext, {"https://a.example/"});              // a private window
    column('W', context, {"https://a.example/"});                     // one web page
    column('F', context, {"file:///tmp/page.html"});                  // a file page
    column('T', context, {"https://a.example/", "https://b.example/"});  // two visible tabs
    column('H', context, {"https://a.example/", "https://b.example/"}, true);  // a second tab in another workspace

    // Each string holds one digit per column, so it needs exactly as many characters as there are
    // columns.
    struct Row {
        CommandID command;
        const char* available;  // per column N R P W F T H
    };
    using enum CommandID;
    // Reading a row: closeOtherTabs is "0000010", so it is available in T alone; in H the second
    // tab sits in another workspace and does not count as another tab. moveTabToNewWindow is
    // "0000011" and does count it. toggleBlockerForSite is "0111011", which leaves out the window
    // without a tab and the file page. The results page in column R can be reloaded and
    // duplicated, yet it has no zoom, find or print.
    const std::vector<Row> rows = {
        {newTab, "1111111"},          {newWindow, "1111111"},          {newPrivateWindow, "1111111"},
        {openFile, "1111111"},        {openLocation, "1111111"},       {closeTab, "1111111"},
        {closeWindow, "1111111"},     {closeOtherTabs, "0000010"},     {reopenClosedTab, "0000000"},
        {duplicateTab, "0111111"},    {pinTab, "1111111"},             {moveTabToNewWindow, "0000011"},
        {savePageAsPDF, "0011111"},   {capturePage, "0011111"},        {printPage, "0011111"},
        {sharePage, "0011111"},       {findInPage, "0011111"},         {findNext, "0011111"},
        {findPrevious, "0011111"},    {reload, "0111111"},             {hardReload, "0111111"},
        {stopLoading, "0000000"},     {goBack, "0000000"},             {goForward, "0000000"},
        {goHome, "1111111"},          {zoomIn, "0011111"},             {zoomOut, "0011111"},
        {zoomReset, "0011111"},       {toggleSidebar, "1111111"},      {toggleTabLayout, "1111111"},
        {toggleFocusMode, "1111111"}, {toggleReader, "0011111"},       {toggleFullScreen, "1111111"},
        {commandPalette, "1111111"},  {searchTabs, "1111111"},         {nextTab, "0000010"},
        {previousTab, "0000010"},     {toggleSplitView, "1111111"},    {swapSplit, "0000000"},
        {suspendTab, "1111111"},      {newTabGroup, "1111111"},        {nextWorkspace, "1101111"},
        {previousWorkspace, "1101111"}, {addBookmark, "0011111"},      {showBookmarks, "1111111"},
        {showHistory, "1111111"},     {showDownloads, "1111111"},      {showNotes, "0011111"},
        {showSessions, "1101111"},    {importBookmarks, "1111111"},    {exportBookmarks, "1111111"},
        {clearHistory, "1111111"},    {saveSession, "1101111"},        {pageInfo, "0011111"},
        {viewSource, "0011111"},      {pageMetadata, "0011111"},       {toggleIntelligence, "0000000"},
        {toggleBlockerForSite, "0111011"}, {clearSiteData, "0111011"}, {openSettings, "1111111"},
        {changeUserAgent, "1111111"}, {addToReadingList, "0001011"},   {showReadingList, "1101111"},
        {showOtherDevices, "1101111"}, {toggleFavorite, "0001011"},    {showAccount, "1111111"},
        {syncNow, "0000000"},         {commandOrbit, "1111111"},       {showConstellation, "1111111"},
        {showFlow, "1111111"},        {showCanvas, "1111111"},         {addToCanvas, "0111111"},
        {showPortal, "1101111"},      {peekLink, "0000000"},
    };
    // The loop below indexes both lists with the same i, so unequal lengths must stop the test
    // here. A command added to the table without a row fails at this point.
    ASSERT_EQ(rows.size(), allCommands().size());
    for (size_t i = 0; i < rows.size(); ++i) {
        // Stops at the first row out of order, since from there on each digit would be compared
        // with the wrong command.
        ASSERT_EQ(rows[i].command, allCommands()[i]) << "rows follow the command table";
        for (size_t c = 0; c < columns.size(); ++c) {
            // The digit is turned into a bool, so a '0' is checked as strictly as a '1': a command
            // that becomes available too widely fails as well.
            EXPECT_EQ(columns[c].second->canPerformCommand(rows[i].command), rows[i].available[c] == '1')
                << rawValue(rows[i].command) << " in window " << columns[c].first;
        }
    }
}

TEST_F(CommandTest, CommandsWithoutTheirViewAreNeverAvailableAndChangeNothing) {
    // A window where every other rule holds: a web page in front of a second
    // tab, loading, with history and a hovered link, the assistant on.
    env.currentSettings.aiEnabled = true;
    // This tab stays the selected one, because the second is opened in the background. The three
    // fields set on it below are what stopLoading, goBack and peekLink depend on; the table above
    // has those commands at 0 in every column.
    auto a = open("https://a.example/");
    open("https://b.example/", false);
    a->isLoading = true;
    a->canGoBack = true;
    a->hovered = HoveredLink{url("https://c.example/"), {}};

    using enum CommandID;
    // The list is asked for and not written out, so a command that leaves it is no longer checked
    // here and needs its own row or test.
    const auto unavailable = BrowserWindowState::commandsNotYetAvailable();
    for (auto command : unavailable) EXPECT_FALSE(state->canPerformCommand(command)) << rawValue(command);

    // Commands whose views exist stay available in the same window.
    const CommandID available[] = {newTab,     findInPage,      toggleReader,    toggleSplitView, toggleFocusMode,
                                   zoomIn,     commandPalette,  importBookmarks, exportBookmarks, openSettings,
                                   stopLoading, goBack,         toggleFavorite,  showDownloads,
                                   pageInfo,   viewSource,      pageMetadata,    peekLink,
                                   toggleIntelligence, commandOrbit, addToReadingList, showCanvas, addToCanvas};
    // This is the counterpart that keeps the first loop meaningful: it shows that the window
    // really meets the other rules, so a refusal above comes from the list and not from a missing
    // condition.
    for (auto command : available) EXPECT_TRUE(state->canPerformCommand(command)) << rawValue(command);

    // Run anyway (a stale menu, a key), they leave the window as it was.
    state->sidebarVisible = false;
    // A fixed starting point: a command that showed the sidebar or switched to another panel would
    // now be visible as a difference.
    state->sidebarPanel = SidebarPanel::tabs;
    for (auto command : unavailable) state->performCommand(command);
    EXPECT_FALSE(state->sidebarVisible());
    EXPECT_EQ(state->sidebarPanel(), SidebarPanel::tabs);
    EXPECT_EQ(state->rightPanel(), RightPanel::none);
    EXPECT_EQ(state->sheet(), OverlaySheet::none);
    EXPECT_FALSE(state->downloadsVisible());
    // The assistant was switched on by writing to currentSettings directly, which leaves no stored
    // entry, so an entry here could only come from one of the commands.
    EXPECT_TRUE(env.storedSettings.empty());
}

TEST_F(CommandTest, AccountCommandsOpenTheAccountSectionAndSynchroniseWhenSignedInWithSyncOn) {
    open("https://a.example/");
    using enum CommandID;
    state->performCommand(showAccount);
    // The account section has its own route: the general settings counter stays at 0, whereas
    // openSettings raises that one.
    EXPECT_EQ(env.accountSettingsShown, 1);
    EXPECT_EQ(env.settingsWindowShown, 0);

    // The case with both flags on has to stay last. The loop leaves its values in the environment,
    // and the syncNow after it runs only because the user is then signed in with sync on.
    const struct {
        bool signedIn;
        bool syncEnabled;
    } cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
    for (const auto& c : cases) {
        env.signedIn = c.signedIn;
        env.currentSettings.syncEnabled = c.syncEnabled;
        EXPECT_EQ(state->canPerformCommand(syncNow), c.signedIn && c.syncEnabled)
            << c.signedIn << " " << c.syncEnabled;
    }
    state->performCommand(syncNow);
    EXPECT_EQ(env.syncNowRuns, 1);
}

TEST_F(CommandTest, AvailabilityFollowsTheSelectedTabAndTheWindow) {
    auto a = open("https://a.example/");
    // Opened in the background, so the first tab stays selected and the flags set on it below
    // decide the answers.
    auto b = open("https://b.example/", false);
    using enum CommandID;

    a->isLoading = true;
    EXPECT_TRUE(state->canPerformCommand(stopLoading));
    a->canGoBack = true;
    EXPECT_TRUE(state->canPerformCommand(goBack));
    // Back and forward are judged separately: a page that can go back does not make goForward
    // available.
    EXPECT_FALSE(state->canPerformCommand(goForward));
    a->canGoForward = true;
    EXPECT_TRUE(state->canPerformCommand(goForward));

    // swapSplit needs a second pane, which the background tab fills here. Without a split it is
    // unavailable, as in all columns of the table.
    state->openSplit(b);
    EXPECT_TRUE(state->canPerformCommand(swapSplit));

    // The closed tab comes back through the command.
    state->closeTab(b);
    // reopenClosedTab is 0 in every column of the table because none of those windows has closed a
    // tab; closing one with an address is enough to turn it on.
    EXPECT_TRUE(state->canPerformCommand(reopenClosedTab));

    // No synchronised library: no favorites.
    env.hasFavorites = false;
    // An ordinary web page allows toggleFavorite, as column W shows, so the missing library is
    // what turns it off here.
    EXPECT_FALSE(state->canPerformCommand(toggleFavorite));
}

TEST_F(CommandTest, AnUnavailableCommandChangesNothing) {
    using enum CommandID;
    // No tab is open in this test, so each of these commands has a 0 in column N. Callers need not
    // ask first: performCommand itself has to drop the command before it opens a find bar, save
    // panel, alert, window or toast.
    for (auto command : {findNext, zoomIn, savePageAsPDF, closeOtherTabs, moveTabToNewWindow, clearSiteData}) {
        state->performCommand(command);
    }
    EXPECT_FALSE(state->findVisible());
    EXPECT_TRUE(handle->savePanels.empty());
    EXPECT_TRUE(handle->alerts.empty());
    EXPECT_TRUE(env.windowRequests.empty());
    EXPECT_FALSE(state->toast());
}

// ---------------------------------------------------------------------------
// Effects
// ---------------------------------------------------------------------------

TEST_F(CommandTest, ZoomStepsAddATenthWithinTheLimitsAndAreRememberedForTheHost) {
    struct Case {
        double start;
        CommandID command;
        double expected;
    };
    using enum CommandID;
    // The step is added to the current zoom and not taken from a list of presets: 1.25 becomes
    // 1.35. The limits cut the result: 4.95 plus 0.1 would be 5.05 and ends at 5.0, and 0.3 stays
    // at 0.3 instead of falling to 0.2. Reset gives 1.0 from either side.
    const Case cases[] = {
        {1.0, zoomIn, 1.1},  {1.25, zoomIn, 1.35}, {5.0, zoomIn, 5.0},    {4.95, zoomIn, 5.0},
        {0.3, zoomOut, 0.3}, {1.0, zoomOut, 0.9},  {2.0, zoomReset, 1.0}, {0.5, zoomReset, 1.0},
    };
    auto tab = open("https://a.example/");
    for (const auto& c : cases) {
        // Written straight to the page, so each case starts from its own value and not from the
        // result of the case before.
        page(tab).zoom = c.start;
        state->performCommand(c.command);
        // A tenth has no exact binary form, so sums such as 1.25 + 0.1 are compared with a
        // tolerance.
        EXPECT_NEAR(page(tab).zoom, c.expected, 1e-9) << c.start << " " << rawValue(c.command);
    }
    // The last case was a reset, so the host is back at 1. The fallback of 1 also accepts a store
    // that keeps no entry for the normal zoom.
    EXPECT_NEAR(context->permissions->zoom("a.example").value_or(1), 1.0, 1e-9);

    // Without a web view the steps start from 1.
    page(tab).zoom = 2.0;
    // The page stood at 2.0, but its zoom goes with the web view: the next step gives 1.1 and not
    // 2.1.
    tab->tearDownWebView();
    state->performCommand(zoomIn);
    EXPECT_NEAR(context->permissions->zoom("a.example").value_or(0), 1.1, 1e-9);
    state->performCommand(zoomOut);
    // Again counted from 1, not from the 1.1 just remembered, which would have given 1.0. The
    // fallback of 0 makes a missing entry fail.
    EXPECT_NEAR(context->permissions->zoom("a.example").value_or(0), 0.9, 1e-9);
}

TEST_F(CommandTest, SidebarPanelsToggleAndLeaveFocusMode) {
    struct Case {
        const char* name;
        bool visible;
        SidebarPanel panel;
        bool focus;
        bool visibleAfter;
        SidebarPanel panelAfter;
    };
    // Only the first row hides the sidebar: it is visible, on the requested panel and outside
    // focus mode. The second row differs from it in focus mode alone, and there the same call must
    // keep the panel on show, since the user could not see it before.
    const Case cases[] = {
        {"shown on bookmarks: hides", true, SidebarPanel::bookmarks, false, false, SidebarPanel::bookmarks},
        {"in focus mode: leaves it, keeps bookmarks", true, SidebarPanel::bookmarks, true, true, SidebarPanel::bookmarks},
        {"hidden: shows bookmarks", false, SidebarPanel::history, false, true, SidebarPanel::bookmarks},
        {"on another panel: switches", true, SidebarPanel::tabs, false, true, SidebarPanel::bookmarks},
    };
    for (const auto& c : cases) {
        // All three fields are set for every row, so no row depends on what the previous one left
        // behind.
        state->sidebarVisible = c.visible;
        state->sidebarPanel = c.panel;
        state->focusMode = c.focus;
        state->showSidebarPanel(SidebarPanel::bookmarks);
        EXPECT_EQ(state->sidebarVisible(), c.visibleAfter) << c.name;
        EXPECT_EQ(state->sidebarPanel(), c.panelAfter) << c.name;
        EXPECT_FALSE(state->focusMode()) << c.name;
    }
}

TEST_F(CommandTest, FocusModePaletteAndSearchTabs) {
    using enum CommandID;
    state->performCommand(toggleFocusMode);
    EXPECT_TRUE(state->focusMode());
    state->performCommand(toggleFocusMode);
    EXPECT_FALSE(state->focusMode());

    state->performCommand(commandPalette);
    EXPECT_TRUE(state->paletteVisible());
    EXPECT_EQ(state->palettePrefill(), "");
    // Searching tabs never closes the palette; its prefill is "@" again.
    state->performCommand(searchTabs);
    EXPECT_TRUE(state->paletteVisible());
    EXPECT_EQ(state->palettePrefill(), "@");
    // A second run must not act as a toggle; only the palette command closes the palette.
    state->performCommand(searchTabs);
    EXPECT_TRUE(state->paletteVisible());
    // The palette command toggles it and clears the prefill.
    state->performCommand(commandPalette);
    EXPECT_FALSE(state->paletteVisible());
    EXPECT_EQ(state->palettePrefill(), "");
}

TEST_F(CommandTest, SuspendingShowsHowManyTabsLostTheirWebView) {
    auto a = open("https://a.example/");
    auto b = open("https://b.example/");
    auto c = open("https://c.example/");
    auto pinned = open("https://d.example/");
    // Pinning protects this tab: it keeps its web view although it is in the background.
    state->togglePin(pinned);
    state->selectTab(a);
    // Moves the fixture's clock, so a second passes without any waiting.
    env.clock().advance(1s);

    state->performCommand(CommandID::suspendTab);
    // Four tabs are open; the selected one and the pinned one are spared, which leaves two.
    EXPECT_EQ(toast(), "2 background tabs suspended.");
    EXPECT_TRUE(a->webView());
    EXPECT_FALSE(b->webView());
    EXPECT_FALSE(c->webView());
    EXPECT_TRUE(pinned->webView());

    // Nothing left to suspend: the count is 0.
    state->performCommand(CommandID::suspendTab);
    // The count covers web views dropped by this run, not tabs that are suspended already;
    // otherwise it would be 2 again.
    EXPECT_EQ(toast(), "0 background tabs suspended.");
}

TEST_F(CommandTest, FavoriteTogglesByTheAddressAndAsksForASync) {
    auto tab = open("https://a.example/page");
    tab->title = "A page";
    // An unrelated favorite that has to survive both the adding and the removing.
    env.favoritesLibrary.items = {{"Old", "https://other.example/"}};

    state->performCommand(CommandID::toggleFavorite);
    EXPECT_EQ(toast(), "Added to Favorites");
    ASSERT_EQ(env.favoritesLibrary.items.size(), 2u);
    EXPECT_EQ(env.favoritesLibrary.items.back(), std::make_pair(std::string("A page"), std::string("https://a.example/page")));

    // Every favorite of the address goes.
    env.favoritesLibrary.items.emplace_back("Copy", "https://a.example/page");
    state->performCommand(CommandID::toggleFavorite);
    EXPECT_EQ(toast(), "Removed from Favorites");
    EXPECT_EQ(env.favoritesLibrary.items.size(), 1u);
    // One request per toggle: removing two entries at once still asks for a single sync.
    EXPECT_EQ(env.syncRequests, (std::vector<double>{4, 4}));
}

TEST_F(CommandTest, ReadingListAddsThePageAndAsksForASync) {
    auto tab = open("https://a.example/page");
    tab->title = "A page";
    state->performCommand(CommandID::addToReadingList);
    EXPECT_EQ(env.readingItems, (std::vector<std::pair<std::string, std::string>>{{"A page", "https://a.example/page"}}));
    EXPECT_EQ(env.syncRequests, std::vector<double>{4});
    EXPECT_EQ(toast(), "Added to Reading List");

    // Without a synchronised library nothing is asked for or said.
    env.hasReadingList = false;
    // Clears the earlier message, which would otherwise still be there and hide whether the second
    // run said anything.
    state->toast = std::nullopt;
    state->performCommand(CommandID::addToReadingList);
    EXPECT_EQ(env.syncRequests.size(), 1u);
    EXPECT_EQ(toast(), "(none)");
}


TEST_F(CommandTest, ReloadAndHardReload) {
    auto tab = open("https://a.example/");
    // Opening the tab has already reached the page, so earlier calls are dropped before the two
    // commands are compared as an exact list.
    page(tab).calls.clear();
    state->performCommand(CommandID::reload);
    state->performCommand(CommandID::hardReload);
    EXPECT_EQ(page(tab).calls, (std::vector<std::string>{"reload", "reloadFromOrigin"}));
}

TEST_F(CommandTest, HomeLoadsTheHomepageOrGoesBackToTheStartPage) {
    auto tab = open("https://a.example/");
    env.currentSettings.homepage = "home.example";
    state->performCommand(CommandID::goHome);
    // An address typed without a scheme is completed to https before it is loaded.
    EXPECT_EQ(tab->url(), url("https://home.example/"));

    env.currentSettings.homepage = "";
    state->performCommand(CommandID::goHome);
    // The same tab turns blank and gives up its web view.
    EXPECT_TRUE(tab->isBlank());
    EXPECT_FALSE(tab->webView());
}

TEST_F(CommandTest, NewTabOpensTheHomepageWhenNewTabsShowItAndFocusesTheAddress) {
    env.currentSettings.homepage = "home.example";
    state->performCommand(CommandID::newTab);
    ASSERT_EQ(state->tabs().size(), 1u);
    // A homepage alone does not change new tabs: until newTabContent asks for it, they stay blank.
    EXPECT_TRUE(state->tabs()[0]->isBlank());
    // This is a running number and not a flag, so a second request can be told from the first. It
    // rises by one for each new tab, with a homepage or without.
    EXPECT_EQ(state->addressFocusRequest(), 1);

    env.currentSettings.newTabContent = NewTabContent::homepage;
    state->performCommand(CommandID::newTab);
    EXPECT_EQ(state->selectedTab()->url(), url("https://home.example/"));
    EXPECT_EQ(state->addressFocusRequest(), 2);
}

TEST_F(CommandTest, WindowCommandsAndTheWindowItself) {
    using enum CommandID;
    auto tab = open("https://a.example/");

    state->performCommand(newWindow);
    state->performCommand(newPrivateWindow);
    // Stops here if a request is missing, because both entries are indexed below.
    ASSERT_EQ(env.windowRequests.size(), 2u);
    EXPECT_EQ(env.windowRequests[0].profileID, context->profile.id);
    EXPECT_FALSE(env.windowRequests[0].isPrivate);
    EXPECT_TRUE(env.windowRequests[1].isPrivate);

    state->performCommand(openSettings);
    EXPECT_EQ(env.settingsWindowShown, 1);
    state->performCommand(toggleFullScreen);
    EXPECT_EQ(handle->fullScreenToggles, 1);
    state->performCommand(closeWindow);
    // The handle only counts the request, so the window stays usable for the rest of the test.
    EXPECT_EQ(handle->closeRequests, 1);

    // Going back leaves the error page and the reader behind.
    tab->error = PageError{};
    // Without this flag goBack would be unavailable and performCommand would drop it, leaving the
    // error in place.
    tab->canGoBack = true;
    page(tab).calls.clear();
    state->performCommand(goBack);
    EXPECT_FALSE(tab->error());
    EXPECT_EQ(page(tab).calls, std::vector<std::string>{"back"});
}

TEST_F(CommandTest, ReaderViewOrTheToastThatThereIsNone) {
    auto tab = open("https://a.example/");
    state->performCommand(CommandID::toggleReader);
    // The page is asked by a script whose answer arrives later. The fake page stores the
    // completion handler, and the test plays the page's part by calling it.
    ASSERT_EQ(page(tab).scripts.size(), 1u);
    page(tab).scripts[0].done(std::nullopt);  // no article
    EXPECT_EQ(toast(), "Reader view is not available for this page.");

    // A shown reader view is left without asking the page.
    state->toast = std::nullopt;
    tab->readerArticle = std::make_shared<const ReaderArticle>();
    state->performCommand(CommandID::toggleReader);
    EXPECT_FALSE(tab->readerArticle());
    // Still the one script from the first run, so leaving the reader did not look for an article
    // again.
    EXPECT_EQ(page(tab).scripts.size(), 1u);
    EXPECT_FALSE(state->toast());
}

TEST_F(CommandTest, DuplicateLandsRightAfterItsSource) {
    auto a = open("https://a.example/");
    open("https://b.example/", false);
    state->selectTab(a);
    state->performCommand(CommandID::duplicateTab);
    ASSERT_EQ(state->tabs().size(), 3u);
    // The order is now source, copy, second tab. Had the copy been appended, index 1 would hold
    // b.example.
    EXPECT_EQ(state->tabs()[1]->url(), url("https://a.example/"));
    EXPECT_EQ(state->selectedTabID(), state->tabs()[1]->id);
}
