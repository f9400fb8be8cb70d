/*
 * Specifies how a browser window manages its tabs: opening, selecting, closing, restoring,
 * splitting, grouping and moving them between workspaces and windows. Each test builds a strip of
 * tabs whose hosts are single letters, performs an operation, and compares the strip as a short
 * string such as "a b c". The windows share one fake environment, which supplies the clock, counts
 * saves and keeps the tabs of closed windows. Time moves only when a test advances it, so delayed
 * saves and activity times are exact. Calling settle first separates the effects of the setup from
 * those under test.
 */
#include "windows/BrowserWindowState.hpp"

#include "app/ProfileContext.hpp"
#include "flow/FlowStore.hpp"
#include "support/FakeWebsiteDataStores.hpp"
#include "support/ScratchFolder.hpp"
#include "support/windows/FakeWindowEnvironment.hpp"
#include "tabs/BrowserTab.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quarn {
// GoogleTest finds this through the argument's namespace, so it has to be in quarn and not in the
// anonymous namespace below. Failed comparisons then print the address as text.
inline void PrintTo(const Url& address, std::ostream* os) { *os << address.absoluteString(); }
}  // namespace quarn

using namespace quarn;
using namespace quarn::test;
using namespace std::chrono_literals;

namespace {

// Dereferences the parse result unchecked, so it may be used only with text that is known to
// parse.
Url url(const std::string& text) { return *Url::parse(text); }

// A tab's short name: the host of its address ("a" for https://a/), "_" for a blank tab.
std::string name(const std::shared_ptr<BrowserTab>& tab) {
    // A null pointer and a blank tab get different marks, so "nothing selected" cannot be mistaken
    // for "a blank tab is selected".
    if (!tab) return "none";
    return tab->url() ? tab->url()->host() : "_";
}

// The separator goes in front of every name except the first, so the result has no space at either
// end and can be compared directly.
std::string names(const std::vector<std::shared_ptr<BrowserTab>>& list) {
    std::string out;
    for (const auto& tab : list) out += (out.empty() ? "" : " ") + name(tab);
    return out;
}

// Every snapshot must hold an address, because it is dereferenced. That fits the closed-tab lists,
// which leave blank tabs out.
std::string names(const std::vector<TabSnapshot>& list) {
    std::string out;
    for (const auto& tab : list) out += (out.empty() ? "" : " ") + url(*tab.url).host();
    return out;
}

class WindowTest : public ::testing::Test {
protected:
    // Member order matters from here on. The data stores take this environment's clock, the
    // context takes the stores, and the window takes all of them, so each must be declared after
    // what it uses.
    FakeWindowEnvironment env;
    ScratchFolder root;
    FakeWebsiteDataStores dataStores{env.clock()};
    Profile profileRecord = [] {
        Profile p;
        p.name = "Personal";
        return p;
    }();
    std::filesystem::path profileFolder = root / "Profile";
    std::shared_ptr<ProfileContext> context = ProfileContext::open(profileRecord, profileFolder, dataStores);
    std::shared_ptr<FakeWindowHandle> handle = std::make_shared<FakeWindowHandle>();
    std::shared_ptr<BrowserWindowState> state = makeWindow(context, handle);

    // Drops both owners of the windows while the context, stores and environment still exist. Left
    // to member destruction, the environment's own list would go last, after the context and
    // stores.
    ~WindowTest() override {
        state.reset();
        env.windows.clear();
    }

    std::shared_ptr<BrowserWindowState> makeWindow(std::shared_ptr<ProfileContext> profile,
                                                   std::shared_ptr<FakeWindowHandle> window = nullptr) {
        // The window handle is optional. Without one the window still works, but titles and close
        // requests have no recorder to check. The environment's list keeps the window alive as
        // well as the caller's pointer.
        auto made = BrowserWindowState::create(env, std::move(profile));
        if (window) made->setWindow(window);
        env.windows.push_back(made);
        return made;
    }
    std::shared_ptr<ProfileContext> privateContext() { return ProfileContext::openPrivate(*context, dataStores); }

    // Opens https://<host>/ at the end of the strip.
    std::shared_ptr<BrowserTab> add(const std::string& host, bool select = false,
                                    const std::shared_ptr<BrowserWindowState>& window = nullptr) {
        auto& target = window ? *window : *state;
        return target.openTab(url("https://" + host + "/"), select, nullptr, nullptr);
    }
    // Tabs a, b, c… in the active workspace, the first one selected.
    std::vector<std::shared_ptr<BrowserTab>> strip(const std::string& hosts) {
        // Needs at least one letter, since the first tab is selected at the end. The tabs are
        // added unselected, so only the first one starts out in front.
        std::vector<std::shared_ptr<BrowserTab>> out;
        for (char c : hosts) out.push_back(add(std::string(1, c)));
        state->selectTab(out.front());
        return out;
    }
    // Runs the pending session save and forgets the counts so far.
    void settle() {
        // Ten seconds is well past the two-second save delay. The counters are reset only
        // afterwards, because the save that fires here would otherwise be counted against the
        // test.
        env.clock().advance(10s);
        env.saves = 0;
        env.saveRequests = 0;
        handle->titleChanges = 0;
    }
    // Looks the index up in the current list every time. Once a workspace has been removed, the
    // same index names a different one.
    const Uuid& workspace(size_t index) const { return state->workspaces()[index].id; }
};

}  // namespace

// ---------------------------------------------------------------------------
// Creation and visible tabs
// ---------------------------------------------------------------------------

TEST_F(WindowTest, ANewWindowTakesTheProfilesWorkspacesAndTheSidebarSetting) {
    // The window starts with the profile's stored list, its first workspace active and no tabs at
    // all; the first tab has to be opened by somebody else.
    EXPECT_EQ(state->workspaces(), context->workspaces->cached());
    EXPECT_EQ(state->activeWorkspaceID(), workspace(0));
    EXPECT_TRUE(state->tabs().empty());
    EXPECT_TRUE(state->sidebarVisible());
    EXPECT_EQ(state->sidebarPanel(), SidebarPanel::tabs);
    EXPECT_EQ(state->rightPanel(), RightPanel::none);
    EXPECT_EQ(state->sheet(), OverlaySheet::none);

    // The setting is read when a window is created, so only the window made after the change is
    // affected.
    env.currentSettings.sidebarVisible = false;
    auto hidden = makeWindow(context);
    EXPECT_FALSE(hidden->sidebarVisible());

    // A stored empty list gives a window the defaults without writing them.
    context->workspaces->save({});
    auto window = makeWindow(context);
    ASSERT_EQ(window->workspaces().size(), 3u);
    EXPECT_EQ(window->activeWorkspaceID(), window->workspaces().front().id);
    EXPECT_TRUE(context->workspaces->cached().empty());
}

TEST_F(WindowTest, VisibleTabsArePinnedFirstAndOnlyOfTheActiveWorkspace) {
    // Pinned c and e come first in strip order, then a. Tab b belongs to another workspace, and d
    // belongs to none, which hides it as well.
    auto tabs = strip("abcde");
    tabs[2]->isPinned = true;
    tabs[4]->isPinned = true;
    tabs[1]->workspaceID = workspace(1);
    tabs[3]->workspaceID = std::nullopt;
    EXPECT_EQ(names(state->visibleTabs()), "c e a");

    // A pinned tab of another workspace is not visible either.
    tabs[2]->workspaceID = workspace(1);
    EXPECT_EQ(names(state->visibleTabs()), "e a");
    // Selecting b makes its workspace active. Pinned c was moved there too, so the list becomes "c
    // b".
    state->selectTab(tabs[1]);
    EXPECT_EQ(names(state->visibleTabs()), "c b");
}

// ---------------------------------------------------------------------------
// Opening and selecting
// ---------------------------------------------------------------------------

TEST_F(WindowTest, TabsOpenedFromATabGoRightAfterItInItsGroupAndWorkspace) {
    auto tabs = strip("abc");
    auto group = state->createGroup("Work", tabs[1]);
    tabs[1]->workspaceID = workspace(1);  // another workspace than the active one

    // Both tabs are inserted directly behind b, so the later one ends up closer to it: x gives "b
    // x", then y gives "b y x". They take b's group and workspace although another workspace is
    // active, and neither is selected.
    auto first = state->openTab(url("https://x/"), false, tabs[1], nullptr);
    auto second = state->openTab(url("https://y/"), false, tabs[1], nullptr);
    EXPECT_EQ(names(state->tabs()), "a b y x c");
    for (const auto& opened : {first, second}) {
        EXPECT_EQ(opened->openerID(), tabs[1]->id);
        EXPECT_EQ(opened->groupID(), group.id);
        EXPECT_EQ(opened->workspaceID(), workspace(1));
        EXPECT_EQ(opened->host.lock(), state);
        // Loaded as asked for by the user, in a web view of its own.
        ASSERT_TRUE(opened->webView());
    }
    EXPECT_EQ(state->selectedTab(), tabs[0]);
    EXPECT_EQ(state->activeWorkspaceID(), workspace(0));

    // Without an opener: at the end, in the active workspace, in no group.
    auto plain = state->openTab(std::nullopt, false, nullptr, nullptr);
    // Having no opener decides everything here: the tab goes last, joins the active workspace and
    // belongs to no group.
    EXPECT_EQ(state->tabs().back(), plain);
    EXPECT_EQ(plain->workspaceID(), workspace(0));
    EXPECT_FALSE(plain->groupID());
    EXPECT_FALSE(plain->openerID());
    EXPECT_FALSE(plain->webView());  // the start page needs none

    // An opener that left the window: the new tab goes to the end.
    auto gone = state->detachTab(tabs[2]);
    // The detached tab is still a valid object but no longer has a position in this strip, so
    // there is no place to insert behind.
    auto orphan = state->openTab(url("https://z/"), false, gone, nullptr);
    EXPECT_EQ(state->tabs().back(), orphan);
}

TEST_F(WindowTest, OpeningSelectedMakesTheWebViewAndAMorphFromTheLinkPress) {
    auto opener = add("a", true);
    // The press has the same address as the tab about to open and the current time. Its point,
    // given as fractions of 0.25 and 0.5, becomes the origin of the morph.
    opener->lastPress = LinkPress{url("https://b/page"), {0.25, 0.5}, env.clock().now()};
    auto opened = state->openTab(url("https://b/page"), true, opener, nullptr);

    EXPECT_EQ(state->selectedTab(), opened);
    ASSERT_TRUE(opened->morphOrigin);
    ASSERT_TRUE(state->morph());
    EXPECT_EQ(state->morph()->tabID, opened->id);
    EXPECT_EQ(state->morph()->origin, (Point{0.25, 0.5}));
    EXPECT_EQ(handle->currentTitle, "b");

    // A window a page asked for: the engine's configuration, nothing loaded by the tab.
    auto configuration = env.platform.engineConfiguration();
    // The page count shows that exactly one web view is made for the popup. A blank tab normally
    // gets none, so the supplied configuration is what calls for it.
    const auto pagesBefore = env.platform.pages.size();
    auto popup = state->openTab(std::nullopt, true, opened, configuration);
    ASSERT_EQ(env.platform.pages.size(), pagesBefore + 1);
    EXPECT_EQ(popup->webView(), env.platform.lastPage());
    // rfind with position 0 returns 0 only when the text begins with "load", so this demands that
    // no recorded call is a load of any kind.
    for (const auto& call : env.platform.lastPage()->calls) EXPECT_NE(call.rfind("load", 0), 0u) << call;
}

TEST_F(WindowTest, SelectingRecordsActivityFollowsTheWorkspaceAndClosesTheFindBar) {
    auto tabs = strip("ab");
    tabs[1]->workspaceID = workspace(2);
    state->findVisible = true;
    // The clock moves on so that the activity times set by the selection differ from those set
    // when the tabs were opened.
    env.clock().advance(1min);

    state->selectTab(tabs[1]);
    EXPECT_EQ(state->selectedTabID(), tabs[1]->id);
    EXPECT_EQ(state->activeWorkspaceID(), workspace(2));
    // The tab being left is stamped as well as the one being entered. It was in use until this
    // moment, and both suspending and the choice of a split partner rely on that time.
    EXPECT_EQ(tabs[0]->lastActive(), env.now());
    EXPECT_EQ(tabs[1]->lastActive(), env.now());
    EXPECT_FALSE(state->findVisible());
    EXPECT_TRUE(tabs[1]->webView());
    EXPECT_EQ(handle->currentTitle, "b");

    // A tab of another window is not selected.
    auto other = makeWindow(context);
    auto foreign = add("z", true, other);
    // The selection stays where it was. Were a foreign tab accepted, the window would hold an
    // identifier that none of its own tabs has.
    state->selectTab(foreign);
    EXPECT_EQ(state->selectedTabID(), tabs[1]->id);
}

TEST_F(WindowTest, OpenInputLoadsResolvedTextWhereAsked) {
    auto tabs = strip("ab");
    settle();

    // Blank text resolves to nothing: nothing changes, not even the title.
    state->openInput("   ", nullptr, false);
    EXPECT_EQ(state->tabs().size(), 2u);
    EXPECT_EQ(handle->titleChanges, 0);
    EXPECT_EQ(env.saveRequests, 0);

    // No tab is named and no new one is asked for, so the text loads in the selected tab, with
    // https added to the bare host.
    state->openInput("example.org", nullptr, false);
    EXPECT_EQ(tabs[0]->url(), url("https://example.org/"));
    EXPECT_EQ(handle->currentTitle, "example.org");
    EXPECT_GT(env.saveRequests, 0);

    // A named tab takes the address even though it is not the selected one.
    state->openInput("c.example.com/x", tabs[1], false);
    EXPECT_EQ(tabs[1]->url(), url("https://c.example.com/x"));

    // Text with a space is not taken for a host, so it becomes a search address with the space
    // encoded. The last argument asks for a new tab, which is selected.
    state->openInput("two words", nullptr, true);
    ASSERT_EQ(state->tabs().size(), 3u);
    EXPECT_EQ(state->selectedTab(), state->tabs().back());
    EXPECT_EQ(state->tabs().back()->url()->scheme(), "zododezozod");
    EXPECT_EQ(state->tabs().back()->url()->absoluteString(), "zododezozod://results?q=two%20words");

    // Without a selected tab the text opens in a new one.
    auto empty = makeWindow(context);
    empty->openInput("d.example.com", nullptr, false);
    ASSERT_EQ(empty->tabs().size(), 1u);
    EXPECT_EQ(empty->selectedTab()->url(), url("https://d.example.com/"));
}

TEST_F(WindowTest, SelectByNumberAndAdjacentSelectionWrap) {
    auto tabs = strip("abc");
    struct Case {
        int index;
        const char* expected;
    };
    // The index counts from 0 and is limited to the last tab: with three tabs, 4, 7, 8 and 12 all
    // give c. Each round starts from b, so the result for b would be the only one to hide a call
    // that did nothing.
    for (Case c : {Case{0, "a"}, Case{1, "b"}, Case{4, "c"}, Case{7, "c"}, Case{8, "c"}, Case{12, "c"}}) {
        state->selectTab(tabs[1]);
        state->selectTabByNumber(c.index);
        EXPECT_EQ(name(state->selectedTab()), c.expected) << "index " << c.index;
    }
    tabs[2]->isPinned = true;  // visible order: c a b
    // Numbers follow the visible order, not the strip order. With c pinned, index 0 is c although
    // a is first in the strip.
    state->selectTabByNumber(0);
    EXPECT_EQ(name(state->selectedTab()), "c");

    state->selectTab(tabs[1]);
    state->selectAdjacentTab(+1);  // b is last: wraps to the first
    EXPECT_EQ(name(state->selectedTab()), "c");
    state->selectAdjacentTab(-1);
    EXPECT_EQ(name(state->selectedTab()), "b");
    // In the order c a b the selected b has index 2. Four steps back give -2, which wraps to 1 in
    // a list of three and lands on a. Steps longer than the list must therefore wrap correctly
    // when negative.
    state->selectAdjacentTab(-4);
    EXPECT_EQ(name(state->selectedTab()), "a");

    // A single visible tab: nothing happens.
    auto lone = makeWindow(context);
    auto only = add("z", true, lone);
    lone->selectAdjacentTab(1);
    EXPECT_EQ(lone->selectedTab(), only);
}

// ---------------------------------------------------------------------------
// Closing and reopening
// ---------------------------------------------------------------------------

TEST_F(WindowTest, ClosingTheSelectedTabSelectsTheOneInItsPlaceElseTheLast) {
    struct Case {
        const char* hosts;
        size_t selected;
        size_t closed;
        const char* expected;
    };
    const Case cases[] = {
        {"abcd", 2, 2, "d"},  // the tab that moved into the place
        {"abcd", 3, 3, "c"},  // nothing after it: the last one
        {"abcd", 0, 0, "b"},
        {"abcd", 1, 3, "b"},  // a background tab: the selection stays
    };
    for (const auto& c : cases) {
        // Every row gets its own window, so earlier closings cannot influence which tab comes
        // next.
        auto window = makeWindow(context);
        std::vector<std::shared_ptr<BrowserTab>> tabs;
        for (const char* h = c.hosts; *h; ++h) tabs.push_back(add(std::string(1, *h), false, window));
        window->selectTab(tabs[c.selected]);
        window->closeTab(tabs[c.closed]);
        EXPECT_EQ(name(window->selectedTab()), c.expected) << c.hosts << " close " << c.closed;
        // A closed tab loses its web view and its link to the window, although this test still
        // holds a pointer to it.
        EXPECT_FALSE(tabs[c.closed]->webView());
        EXPECT_TRUE(tabs[c.closed]->host.expired());
    }
}

TEST_F(WindowTest, ClosingPassesOverOtherWorkspacesAndPinnedTabsKeepTheirPlace) {
    auto tabs = strip("abcd");
    tabs[3]->workspaceID = workspace(1);
    tabs[0]->isPinned = true;  // visible: a b c
    // Tab d follows c in the strip but belongs to another workspace, so it does not count as a
    // successor.
    state->selectTab(tabs[2]);
    state->closeTab(tabs[2]);  // no visible tab after its place: the last visible one
    EXPECT_EQ(name(state->selectedTab()), "b");

    // The only tab of the workspace: a new empty tab in the active workspace.
    auto window = makeWindow(context);
    auto here = add("x", true, window);
    auto there = add("y", false, window);
    there->workspaceID = window->workspaces()[1].id;
    // The window still holds y, so it must stay open, but nothing is left to show in the active
    // workspace. A blank tab fills the gap, which makes two tabs in total.
    window->closeTab(here);
    ASSERT_EQ(window->tabs().size(), 2u);
    auto blank = window->selectedTab();
    ASSERT_TRUE(blank);
    EXPECT_TRUE(blank->isBlank());
    EXPECT_EQ(blank->workspaceID(), window->workspaces()[0].id);
}

TEST_F(WindowTest, ClosingTheLastTabClosesTheWindow) {
    auto tab = add("a", true);
    // With no tab left in any workspace the window asks to be closed and creates no blank
    // replacement. The address is still recorded for reopening.
    state->closeTab(tab);
    EXPECT_TRUE(state->tabs().empty());
    EXPECT_FALSE(state->selectedTab());
    EXPECT_EQ(handle->closeRequests, 1);
    EXPECT_EQ(names(state->recentlyClosed()), "a");

    // A tab the window does not hold changes nothing.
    state->closeTab(tab);
    EXPECT_EQ(handle->closeRequests, 1);
}

TEST_F(WindowTest, RecentlyClosedKeepsTheNewestTwentyFiveAddressedTabs) {
    // This tab stays open throughout. Without it every closing below would empty the window and
    // ask for it to be closed.
    auto keep = add("keep", true);
    auto blank = state->openTab(std::nullopt, false, nullptr, nullptr);
    // A blank tab has no address to return to, so it takes up no place in the list.
    state->closeTab(blank);
    EXPECT_TRUE(state->recentlyClosed().empty());

    // Closing t0 to t25 makes 26 entries for 25 places. The newest is at the front, so t25 leads,
    // t0 is dropped and t1 is last.
    for (int i = 0; i < 26; ++i) state->closeTab(add("t" + std::to_string(i)));
    ASSERT_EQ(state->recentlyClosed().size(), BrowserWindowState::kRecentlyClosedLimit);
    EXPECT_EQ(*state->recentlyClosed().front().url, "https://t25/");
    EXPECT_EQ(*state->recentlyClosed().back().url, "https://t1/");
}

TEST_F(WindowTest, ReopeningGivesANewTabAtTheEndInAnExistingGroupAndWorkspace) {
    auto tabs = strip("abc");
    auto group = state->createGroup("G", tabs[1]);
    tabs[1]->workspaceID = workspace(1);
    const Uuid closedID = tabs[1]->id;
    state->closeTab(tabs[1]);
    state->selectTab(tabs[0]);

    // The tab is rebuilt from its snapshot, so it gets a new identifier and goes to the end
    // instead of its old place. Its group and workspace are kept because both still exist, and it
    // leaves the closed list.
    state->reopenClosedTab();
    auto back = state->selectedTab();
    ASSERT_TRUE(back);
    EXPECT_EQ(name(back), "b");
    EXPECT_NE(back->id, closedID);
    EXPECT_EQ(state->tabs().back(), back);
    EXPECT_EQ(back->groupID(), group.id);
    EXPECT_EQ(back->workspaceID(), workspace(1));
    EXPECT_EQ(back->host.lock(), state);
    EXPECT_TRUE(state->recentlyClosed().empty());

    // A group that is gone stays gone; a workspace that is gone gives the active one.
    state->closeTab(back);
    state->removeGroup(group.id, false);
    auto list = state->workspaces();
    // The workspace the closed tab belonged to is removed. From here on workspace(1) means the one
    // that was third before.
    list.erase(list.begin() + 1);
    state->applyWorkspaces(list);
    // Makes a workspace other than the first active, so the check below can tell "the active one"
    // from "the first one".
    state->selectWorkspace(workspace(1));
    state->reopenClosedTab();
    EXPECT_FALSE(state->selectedTab()->groupID());
    EXPECT_EQ(state->selectedTab()->workspaceID(), workspace(1));

    // With nothing to reopen nothing happens.
    const auto count = state->tabs().size();
    state->reopenClosedTab();
    EXPECT_EQ(state->tabs().size(), count);
}

TEST_F(WindowTest, ReopenTakesOutEveryEntryOfTheSnapshot) {
    auto tabs = strip("ab");
    state->closeTab(tabs[1]);
    auto snapshot = state->recentlyClosed().front();
    // The list is edited as a copy and then assigned back whole. It now contains the same snapshot
    // twice, and reopening must remove both, or the same tab could be reopened again.
    auto closed = state->recentlyClosed();
    closed.push_back(snapshot);
    state->recentlyClosed = closed;
    state->reopen(snapshot);
    EXPECT_TRUE(state->recentlyClosed().empty());
}

// ---------------------------------------------------------------------------
// Restoring
// ---------------------------------------------------------------------------

TEST_F(WindowTest, RestoreRepairsWorkspacesGroupsAndSelectionAndMakesOneWebView) {
    TabGroup used, unused;
    used.name = "Used";
    unused.name = "Unused";
    WindowSnapshot saved;
    saved.groups = {used, unused};
    saved.sidebarVisible = false;
    saved.activeWorkspaceID = workspace(1);
    saved.selectedTabID = Uuid::random();  // no longer there
    // The address is stored as plain text without parsing, which allows a snapshot whose address
    // cannot be read.
    auto tab = [](const char* address, std::optional<Uuid> workspace, std::optional<Uuid> group = std::nullopt) {
        TabSnapshot t;
        t.url = address;
        t.title = std::string("T ") + address;
        t.workspaceID = workspace;
        t.groupID = group;
        return t;
    };
    // Each entry has its own fault except the first and the fourth: b names an unknown workspace,
    // c an unknown group, and the fifth has text that is no address. The repairs are the first
    // workspace, no group and a blank tab. The group that no tab refers to is dropped.
    saved.tabs = {tab("https://a/", workspace(0)), tab("https://b/", Uuid::random(), used.id),
                  tab("https://c/", workspace(1), Uuid::random()), tab("https://d/", workspace(1), used.id),
                  tab("not a url", workspace(1))};
    saved.tabs[4].isPinned = true;

    state->restore(saved);
    ASSERT_EQ(state->tabs().size(), 5u);
    EXPECT_FALSE(state->sidebarVisible());
    EXPECT_EQ(state->groups(), std::vector<TabGroup>{used});
    EXPECT_EQ(state->activeWorkspaceID(), workspace(1));
    EXPECT_EQ(state->tabs()[1]->workspaceID(), workspace(0));  // unknown workspace: the first
    EXPECT_EQ(state->tabs()[1]->groupID(), used.id);
    EXPECT_FALSE(state->tabs()[2]->groupID());  // unknown group: none
    // Restored tabs keep their saved identifiers, unlike reopened ones, so saved references such
    // as the selection still match.
    EXPECT_EQ(state->tabs()[0]->id, saved.tabs[0].id);
    EXPECT_EQ(state->tabs()[0]->restoredTitle, "T https://a/");
    EXPECT_TRUE(state->tabs()[4]->isBlank());
    for (const auto& t : state->tabs()) EXPECT_EQ(t->host.lock(), state);

    // The first visible tab (the pinned one) is selected; only it has a web view.
    EXPECT_EQ(state->selectedTab(), state->tabs()[4]);
    EXPECT_FALSE(state->splitTabID());
    EXPECT_TRUE(env.platform.pages.empty());  // a blank tab gets none

    auto window = makeWindow(context);
    saved.selectedTabID = saved.tabs[2].id;
    // The saved workspace is now unknown, but the saved selection is valid. Selecting that tab
    // brings its own workspace forward, so the selection has the last word.
    saved.activeWorkspaceID = Uuid::random();
    window->restore(saved);
    EXPECT_EQ(window->selectedTab()->id, saved.tabs[2].id);
    EXPECT_EQ(window->activeWorkspaceID(), workspace(1));  // selecting c moved it there
    size_t withWebView = 0;
    for (const auto& t : window->tabs()) withWebView += t->webView() ? 1 : 0;
    // Only the selected tab gets a web view; the others wait until they are selected, which keeps
    // restoring a large window cheap.
    EXPECT_EQ(withWebView, 1u);
}

TEST_F(WindowTest, RestoreFallsBackToTheFirstTabAndKeepsSavedState) {
    WindowSnapshot saved;
    TabSnapshot t;
    t.url = "https://a/";
    // The only tab is in the third workspace while the snapshot names no known active one. No tab
    // is visible at first, so the fallback is the first tab of the whole strip, and selecting it
    // switches the workspace.
    t.workspaceID = workspace(2);
    t.interactionState = FakeWebPage::stateFor("https://a/");
    t.openerID = Uuid::random();
    saved.tabs = {t};
    state->restore(saved);  // nothing visible in the first workspace: the first tab
    ASSERT_TRUE(state->selectedTab());
    EXPECT_EQ(state->activeWorkspaceID(), workspace(2));
    EXPECT_EQ(state->selectedTab()->openerID(), t.openerID);
    ASSERT_TRUE(env.platform.lastPage());
    EXPECT_EQ(env.platform.lastPage()->currentURL, url("https://a/"));  // from the interaction state

    auto empty = makeWindow(context);
    // An empty snapshot leaves the window without a selection; restoring does not make up a blank
    // tab.
    empty->restore(WindowSnapshot{});
    EXPECT_FALSE(empty->selectedTabID());
}

// ---------------------------------------------------------------------------
// Pinning, closing others, suspending, moving between windows
// ---------------------------------------------------------------------------

TEST_F(WindowTest, PinningAndGroupsExcludeEachOther) {
    auto tabs = strip("abc");
    // The tab starts inside a group, so pinning has something to undo. The two states never hold
    // together: pinning leaves the group, and the steps below show that joining a group removes
    // the pin.
    auto group = state->createGroup("", tabs[0]);
    state->togglePin(tabs[0]);
    EXPECT_TRUE(tabs[0]->isPinned());
    EXPECT_FALSE(tabs[0]->groupID());

    state->createGroup("", tabs[0]);
    EXPECT_FALSE(tabs[0]->isPinned());

    tabs[1]->isPinned = true;
    state->moveTabToGroup(group.id, tabs[1]);
    EXPECT_FALSE(tabs[1]->isPinned());
    EXPECT_EQ(tabs[1]->groupID(), group.id);

    // Leaving a group keeps the pin as it is.
    state->togglePin(tabs[2]);
    state->moveTabToGroup(std::nullopt, tabs[2]);
    EXPECT_TRUE(tabs[2]->isPinned());

    state->togglePin(tabs[2]);
    EXPECT_FALSE(tabs[2]->isPinned());
}

TEST_F(WindowTest, CloseOtherTabsLeavesPinnedTabsAndOtherWorkspaces) {
    auto tabs = strip("abcde");
    tabs[0]->isPinned = true;
    tabs[4]->workspaceID = workspace(1);
    // Tabs are closed in strip order, b and then d. The closed list puts the newest first, hence
    // "d b".
    state->closeOtherTabs(tabs[2]);
    EXPECT_EQ(names(state->tabs()), "a c e");
    EXPECT_EQ(state->selectedTab(), tabs[2]);
    EXPECT_EQ(names(state->recentlyClosed()), "d b");
}

TEST_F(WindowTest, SuspendingSparesRecentSelectedSplitAndPinnedTabs) {
    auto tabs = strip("abcdef");
    // Selecting gives each tab a web view and also stamps its activity time, so the times have to
    // be set by hand after this loop and not before.
    for (const auto& tab : tabs) state->selectTab(tab);  // every tab gets a web view
    state->selectTab(tabs[0]);
    state->openSplit(tabs[1]);
    tabs[2]->isPinned = true;
    const auto now = env.now();
    tabs[1]->lastActive = now - 2h;
    tabs[2]->lastActive = now - 2h;
    tabs[3]->lastActive = now - 29min;
    tabs[4]->lastActive = now - 31min;
    tabs[5]->lastActive = now - 30min;  // not strictly earlier than the cut-off
    tabs[0]->lastActive = now - 2h;

    // The limit is in seconds, here 30 minutes. At 31 minutes e is suspended, f at exactly 30
    // stays, and d at 29 stays. Tabs a, b and c are two hours old but are kept as the selected,
    // split and pinned tab.
    state->suspendBackgroundTabs(30 * 60);
    std::string kept;
    for (const auto& tab : tabs) kept += tab->webView() ? name(tab) : "";
    EXPECT_EQ(kept, "abcdf");
    EXPECT_TRUE(tabs[4]->isSuspended());

    // With a limit of 0 age protects nobody, so d and f go too. The three protected tabs remain,
    // which shows that their exemption does not depend on time.
    state->suspendBackgroundTabs(0);
    kept.clear();
    for (const auto& tab : tabs) kept += tab->webView() ? name(tab) : "";
    EXPECT_EQ(kept, "abc");
}

TEST_F(WindowTest, DetachAndAdoptMoveATabWithItsWebView) {
    auto tabs = strip("abc");
    EXPECT_FALSE(state->detachTab(nullptr));

    state->openSplit(tabs[2]);
    // Detaching ends the split that c was part of and cuts its link to the window, but leaves the
    // web view in place so that the page moves without reloading.
    auto moved = state->detachTab(tabs[2]);
    ASSERT_EQ(moved, tabs[2]);
    EXPECT_FALSE(state->splitTabID());
    EXPECT_TRUE(moved->host.expired());
    ASSERT_TRUE(moved->webView());

    state->selectTab(tabs[1]);
    tabs[1]->isPinned = false;
    // Detaching the selected tab picks a neighbour, just as closing does. The only tab is refused
    // with null, since detaching it would leave an empty window.
    state->detachTab(tabs[1]);
    EXPECT_EQ(state->selectedTab(), tabs[0]);

    // The only tab stays.
    EXPECT_FALSE(state->detachTab(tabs[0]));
    EXPECT_EQ(state->tabs().size(), 1u);

    auto other = makeWindow(context);
    // Another workspace than the first is made active, so the check can show that the adopted tab
    // joins the active one.
    other->selectWorkspace(other->workspaces()[2].id);
    auto group = other->createGroup("", nullptr);
    // The group exists in the receiving window, and adoption still clears it. A moved tab
    // therefore arrives ungrouped in every case.
    moved->groupID = group.id;
    other->adoptTab(moved);
    EXPECT_EQ(other->selectedTab(), moved);
    EXPECT_EQ(moved->host.lock(), other);
    EXPECT_EQ(moved->workspaceID(), other->workspaces()[2].id);
    EXPECT_FALSE(moved->groupID());
    EXPECT_EQ(other->tabs().back(), moved);
}

TEST_F(WindowTest, FocusAndTitle) {
    state->focusMode = true;
    // The request is a counter and not a flag, so asking twice in a row gives two distinct changes
    // to react to. It also ends focus mode.
    state->focusAddressBar();
    state->focusAddressBar();
    EXPECT_FALSE(state->focusMode());
    EXPECT_EQ(state->addressFocusRequest(), 2);

    state->updateWindowTitle();
    // The title falls from the page title to the host and then to the product's own name when no
    // tab is selected.
    EXPECT_EQ(handle->currentTitle, "Quarn Browser");
    auto tab = add("a", true);
    EXPECT_EQ(handle->currentTitle, "a");
    tab->title = "Page";
    state->updateWindowTitle();
    EXPECT_EQ(handle->currentTitle, "Page");
    // The window's title is set only when it changes.
    const int changes = handle->titleChanges;
    state->updateWindowTitle();
    EXPECT_EQ(handle->titleChanges, changes);

    auto privateHandle = std::make_shared<FakeWindowHandle>();
    auto privateWindow = makeWindow(privateContext(), privateHandle);
    privateWindow->updateWindowTitle();
    // A private window adds its suffix in both cases, and a blank tab there is named a private
    // tab.
    EXPECT_EQ(privateHandle->currentTitle, "Quarn Browser — Private");
    privateWindow->openTab(std::nullopt, true, nullptr, nullptr);
    EXPECT_EQ(privateHandle->currentTitle, "Private Tab — Private");
}

// ---------------------------------------------------------------------------
// The delayed session save
// ---------------------------------------------------------------------------

TEST_F(WindowTest, TenChangesWithinASecondSaveOnceTwoSecondsAfterTheLast) {
    auto tabs = strip("abcd");
    settle();

    // Each entry changes the window in a different way, and all must lead to the same delayed
    // save. They run in this order because later ones build on earlier ones: the swap needs the
    // split opened just before it.
    const std::function<void()> changes[] = {
        [&] { state->selectTab(tabs[1]); },
        [&] { state->togglePin(tabs[2]); },
        [&] { state->createGroup("", tabs[3]); },
        [&] { state->moveTab(tabs[0]->id, tabs[3]->id); },
        [&] { state->openSplit(tabs[0]); },
        [&] { state->swapSplit(); },
        [&] { state->toggleSplitView(); },
        [&] { add("e"); },
        [&] { state->closeTab(tabs[3]); },
        [&] { tabs[1]->host.lock()->tabDidChange(); },
    };
    for (const auto& change : changes) {
        change();
        env.clock().advance(100ms);
    }
    // A lower bound, because one operation may ask more than once, such as when it also changes
    // the selection.
    EXPECT_GE(env.saveRequests, 10);
    // The loop already waited 100 ms after the last change, so this reaches 1999 ms and nothing
    // may be saved. One more millisecond completes the two seconds. Each change thus restarts the
    // delay.
    env.clock().advance(1899ms);
    EXPECT_EQ(env.saves, 0);
    env.clock().advance(1ms);
    EXPECT_EQ(env.saves, 1);
    // The further minute shows that the earlier requests did not leave timers of their own behind.
    env.clock().advance(1min);
    EXPECT_EQ(env.saves, 1);
}

TEST_F(WindowTest, ATabsOwnChangeOnlyAsksForTheSave) {
    add("a", true);
    settle();
    // The call requests one save and leaves the title alone, so a caller that wants a new title
    // has to update it separately.
    state->tabDidChange();
    EXPECT_EQ(env.saveRequests, 1);
    EXPECT_EQ(handle->titleChanges, 0);
}

// ---------------------------------------------------------------------------
// Split view
// ---------------------------------------------------------------------------

TEST_F(WindowTest, ToggleSplitWithOneTabOpensABackgroundBlankPartner) {
    auto only = add("a", true);
    // A split needs a partner and none exists, so a blank tab is made for it. It is not selected
    // and needs no web view.
    state->toggleSplitView();
    ASSERT_EQ(state->tabs().size(), 2u);
    auto partner = state->tabs().back();
    EXPECT_TRUE(partner->isBlank());
    EXPECT_FALSE(partner->webView());
    EXPECT_EQ(state->splitTabID(), partner->id);
    EXPECT_EQ(state->selectedTab(), only);

    // Ending the split clears only the link between the two; the blank partner stays open as an
    // ordinary tab.
    state->toggleSplitView();
    EXPECT_FALSE(state->splitTabID());
    EXPECT_EQ(state->tabs().size(), 2u);

    // Without a selected tab nothing happens.
    auto empty = makeWindow(context);
    empty->toggleSplitView();
    EXPECT_TRUE(empty->tabs().empty());
}

TEST_F(WindowTest, ToggleSplitPicksTheMostRecentlyActiveTabTheFirstOfEquals) {
    auto tabs = strip("abcd");
    const auto now = env.now();
    // The times differ from the strip order on purpose: c was used a minute ago, b five and d ten,
    // so taking the next tab would give b, not c.
    tabs[1]->lastActive = now - 5min;
    tabs[2]->lastActive = now - 1min;
    tabs[3]->lastActive = now - 10min;
    state->toggleSplitView();
    EXPECT_EQ(name(state->splitTab()), "c");
    EXPECT_TRUE(tabs[2]->webView());

    // The split has to be switched off first, as the toggle would otherwise end it instead of
    // choosing again.
    state->toggleSplitView();
    tabs[3]->lastActive = now - 1min;  // as recent as c, but after it
    tabs[3]->isPinned = true;          // now first in visible order
    // Now c and d are equally recent. The first in visible order wins a tie, and the pin has put d
    // ahead of c.
    state->toggleSplitView();
    EXPECT_EQ(name(state->splitTab()), "d");
}

TEST_F(WindowTest, SplitPartnerRules) {
    auto tabs = strip("abc");
    state->openSplit(tabs[0]);  // the selected tab: nothing
    EXPECT_FALSE(state->splitTabID());

    state->openSplit(tabs[1]);
    // Swapping exchanges the two roles without ending the split, although selecting the partner
    // directly would end it. The title follows the selected side.
    state->swapSplit();
    EXPECT_EQ(state->selectedTab(), tabs[1]);
    EXPECT_EQ(state->splitTab(), tabs[0]);
    EXPECT_EQ(handle->currentTitle, "b");
    state->swapSplit();
    EXPECT_EQ(state->selectedTab(), tabs[0]);
    EXPECT_EQ(state->splitTab(), tabs[1]);
    EXPECT_EQ(handle->currentTitle, "a");

    // Selecting the partner ends the split.
    state->selectTab(tabs[1]);
    EXPECT_FALSE(state->splitTabID());
    EXPECT_EQ(state->selectedTab(), tabs[1]);

    // Closing the partner ends it.
    state->openSplit(tabs[2]);
    state->closeTab(tabs[2]);
    EXPECT_FALSE(state->splitTabID());

    // Closing the selected tab keeps the partner unless it becomes selected.
    auto d = add("d");
    auto e = add("e");
    state->selectTab(d);
    state->openSplit(tabs[0]);
    // At this point the strip is a b d e. Closing d moves e into its place, and the partner a is
    // unaffected, so the split survives with a new selected side.
    state->closeTab(d);  // e moves into d's place
    EXPECT_EQ(state->selectedTab(), e);
    EXPECT_EQ(state->splitTab(), tabs[0]);
    state->selectTab(tabs[1]);
    state->openSplit(e);
    // Now the successor is the partner itself. One tab cannot fill both sides, so it becomes
    // selected and the split ends.
    state->closeTab(tabs[1]);  // e, the partner, moves into b's place
    EXPECT_EQ(state->selectedTab(), e);
    EXPECT_FALSE(state->splitTabID());

    // Switching workspaces ends it.
    state->openSplit(tabs[1]);
    state->selectWorkspace(workspace(1));
    EXPECT_FALSE(state->splitTabID());

    // Swapping without a partner does nothing.
    const auto selected = state->selectedTabID();
    state->swapSplit();
    EXPECT_EQ(state->selectedTabID(), selected);
}

// ---------------------------------------------------------------------------
// Tab groups
// ---------------------------------------------------------------------------

TEST_F(WindowTest, NewGroupsAreNumberedAndTakeTheColoursInTurn) {
    // Both the number and the colour come from how many groups exist. The colours repeat after
    // six: the seventh group gets (7 - 1) % 6 = 0, the same as the first.
    for (int i = 1; i <= 7; ++i) {
        auto group = state->createGroup("", nullptr);
        EXPECT_EQ(group.name, "Group " + std::to_string(i));
        EXPECT_EQ(group.colorIndex, (i - 1) % 6);
        EXPECT_FALSE(group.isCollapsed);
    }
    EXPECT_EQ(state->groups().back().colorIndex, 0);
    EXPECT_EQ(state->createGroup("Named", nullptr).name, "Named");

    // No search for gaps: with 1 and 3 left the next one is 3 again.
    auto window = makeWindow(context);
    auto one = window->createGroup("", nullptr);
    auto two = window->createGroup("", nullptr);
    window->createGroup("", nullptr);
    // Two groups are left, so the next number is 2 + 1 = 3, even though a group of that name
    // exists. Names are therefore no keys; only identifiers tell groups apart.
    window->removeGroup(two.id, false);
    EXPECT_EQ(window->createGroup("", nullptr).name, "Group 3");
    EXPECT_EQ(window->groups().front(), one);
}

TEST_F(WindowTest, EmptyGroupsLastUntilTheNextMoveToGroupOrRestore) {
    auto tabs = strip("abc");
    state->createGroup("", tabs[0]);
    // The first group loses its only tab here and still remains in the list, since creating a
    // group does not clean up.
    auto second = state->createGroup("", tabs[0]);  // a leaves the first group
    ASSERT_EQ(state->groups().size(), 2u);
    EXPECT_EQ(tabs[0]->groupID(), second.id);

    auto third = state->createGroup("", tabs[1]);
    // Closing a tab does not clean up either, so three groups remain and the empty one can still
    // be looked up.
    state->closeTab(tabs[1]);  // the last tab of the third group
    EXPECT_EQ(state->groups().size(), 3u);
    EXPECT_EQ(state->groupOfTab(third.id), third);
    EXPECT_FALSE(state->groupOfTab(std::nullopt));
    EXPECT_FALSE(state->groupOfTab(Uuid::random()));

    // This move is the point at which empty groups are dropped. The first and the third have no
    // members, so only the second is left.
    state->moveTabToGroup(second.id, tabs[2]);
    EXPECT_EQ(state->groups(), std::vector<TabGroup>{second});

    // Moving the only tab of a group elsewhere drops that group.
    state->moveTabToGroup(std::nullopt, tabs[0]);
    state->moveTabToGroup(std::nullopt, tabs[2]);
    EXPECT_TRUE(state->groups().empty());

    // An unknown identifier is stored as it is.
    const Uuid unknown = Uuid::random();
    // The identifier is not checked against the existing groups, so a tab can refer to a group
    // that is not in the list until something else corrects it.
    state->moveTabToGroup(unknown, tabs[2]);
    EXPECT_EQ(tabs[2]->groupID(), unknown);
}

TEST_F(WindowTest, UpdateGroupReplacesAKnownGroupOnly) {
    auto group = state->createGroup("", nullptr);
    // Creating the group asked for a save. That one has to be out of the way before the check that
    // an unknown group causes none.
    settle();

    TabGroup stranger;
    stranger.name = "Stranger";
    state->updateGroup(stranger);
    EXPECT_EQ(state->groups(), std::vector<TabGroup>{group});
    EXPECT_EQ(env.saveRequests, 0);
    // The clock moves past the two-second delay to prove that no save was quietly scheduled.
    env.clock().advance(5s);
    EXPECT_EQ(env.saves, 0);

    group.name = "Renamed";
    group.colorIndex = 4;
    group.isCollapsed = true;
    state->updateGroup(group);
    EXPECT_EQ(state->groups(), std::vector<TabGroup>{group});
    EXPECT_EQ(env.saveRequests, 1);
}

TEST_F(WindowTest, RemoveGroupUngroupsOrClosesItsTabs) {
    auto tabs = strip("abcd");
    auto group = state->createGroup("", tabs[1]);
    state->moveTabToGroup(group.id, tabs[2]);
    // False keeps the tabs and only clears their group, so the strip does not change.
    state->removeGroup(group.id, false);
    EXPECT_EQ(names(state->tabs()), "a b c d");
    EXPECT_FALSE(tabs[1]->groupID());
    EXPECT_FALSE(tabs[2]->groupID());
    EXPECT_TRUE(state->groups().empty());

    group = state->createGroup("", tabs[1]);
    state->moveTabToGroup(group.id, tabs[2]);
    state->selectTab(tabs[1]);
    // True closes the members, b first and then c. Closing the selected b selects c, and closing c
    // selects d, which is why d is in front at the end.
    state->removeGroup(group.id, true);
    EXPECT_EQ(names(state->tabs()), "a d");
    EXPECT_EQ(names(state->recentlyClosed()), "c b");
    EXPECT_EQ(state->selectedTab(), tabs[3]);
    EXPECT_TRUE(state->groups().empty());

    // A group without members is removed too.
    auto empty = state->createGroup("", nullptr);
    state->removeGroup(empty.id, true);
    EXPECT_TRUE(state->groups().empty());
}

TEST_F(WindowTest, MoveTabPlacesTheDraggedTabBeforeTheTargetAndTakesItsPlace) {
    struct Case {
        const char* label;
        char dragged;
        std::optional<char> target;  // '?' names a tab of no window
        const char* order;
    };
    // The dragged tab is taken out first and then placed before the target: a onto c gives "b a c
    // d". A missing or unknown target means the end of the strip. An unknown dragged tab, or a tab
    // dropped onto itself, changes nothing.
    const Case cases[] = {
        {"forwards", 'a', 'c', "b a c d"},
        {"backwards", 'd', 'b', "a d b c"},
        {"onto itself", 'b', 'b', "a b c d"},
        {"onto empty space", 'b', std::nullopt, "a c d b"},
        {"onto a tab of no window", 'a', '?', "b c d a"},
        {"a tab of no window", '?', 'a', "a b c d"},
    };
    for (const auto& c : cases) {
        auto window = makeWindow(context);
        std::vector<std::shared_ptr<BrowserTab>> tabs;
        for (char h : std::string("abcd")) tabs.push_back(add(std::string(1, h), false, window));
        // The question mark yields a random identifier that no tab has. The letters map to
        // positions, so a is 0 and d is 3.
        auto id = [&](char h) { return h == '?' ? Uuid::random() : tabs[static_cast<size_t>(h - 'a')]->id; };
        window->moveTab(id(c.dragged), c.target ? std::optional(id(*c.target)) : std::nullopt);
        EXPECT_EQ(names(window->tabs()), c.order) << c.label;
    }
}

TEST_F(WindowTest, MoveTabTakesOverPinGroupAndWorkspaceOfTheTargetOnly) {
    auto tabs = strip("abcd");
    auto group = state->createGroup("", tabs[1]);
    tabs[0]->isPinned = true;
    tabs[3]->workspaceID = workspace(1);
    settle();

    // Onto a pinned tab without a group: pinned, and out of its group.
    state->moveTab(tabs[1]->id, tabs[0]->id);
    EXPECT_TRUE(tabs[1]->isPinned());
    EXPECT_FALSE(tabs[1]->groupID());
    EXPECT_EQ(env.saveRequests, 1);

    // Onto a tab of another workspace: that workspace.
    state->moveTab(tabs[2]->id, tabs[3]->id);
    EXPECT_EQ(tabs[2]->workspaceID(), workspace(1));

    // Onto empty space: attributes kept.
    tabs[2]->groupID = group.id;
    state->moveTab(tabs[2]->id, std::nullopt);
    EXPECT_EQ(tabs[2]->groupID(), group.id);
    EXPECT_EQ(tabs[2]->workspaceID(), workspace(1));
    EXPECT_EQ(state->tabs().back(), tabs[2]);

    // Onto itself: nothing, not even a save.
    settle();
    state->moveTab(tabs[0]->id, tabs[0]->id);
    EXPECT_EQ(env.saveRequests, 0);
}

// ---------------------------------------------------------------------------
// Workspaces
// ---------------------------------------------------------------------------

TEST_F(WindowTest, ApplyWorkspacesRehomesTabsHereAndInOtherWindowsOfTheContext) {
    auto tabs = strip("abc");
    tabs[1]->workspaceID = workspace(1);
    // This tab belongs to no workspace. Because the new list removes one, it is rehomed to the
    // first along with the tabs of the removed workspace.
    tabs[2]->workspaceID = std::nullopt;
    state->selectTab(tabs[1]);  // workspace 1 is active

    // A second window of the same context, also showing the workspace about to go. It must be
    // repaired without being asked, since the list belongs to the profile and not to one window.
    auto sibling = makeWindow(context);
    auto siblingTab = add("s", false, sibling);
    siblingTab->workspaceID = workspace(1);
    sibling->selectTab(siblingTab);

    // The private window has a context and a list of its own, so the edit must not reach it.
    auto privateWindow = makeWindow(privateContext());
    const auto privateList = privateWindow->workspaces();
    auto privateTab = add("p", true, privateWindow);

    const auto before = state->workspaces();
    auto list = before;
    list.erase(list.begin() + 1);  // delete the active workspace
    list[0].name = "Renamed";
    state->applyWorkspaces(list);

    EXPECT_EQ(state->workspaces(), list);
    EXPECT_EQ(context->workspaces->cached(), list);
    EXPECT_EQ(state->activeWorkspaceID(), list[0].id);
    // The selected tab stays selected: its workspace is replaced by the first one, and the active
    // workspace moves with it, so the user keeps seeing the same page.
    EXPECT_EQ(state->selectedTab(), tabs[1]);
    for (const auto& tab : tabs) EXPECT_EQ(tab->workspaceID(), list[0].id) << name(tab);

    EXPECT_EQ(sibling->workspaces(), list);
    EXPECT_EQ(sibling->activeWorkspaceID(), list[0].id);
    EXPECT_EQ(siblingTab->workspaceID(), list[0].id);
    EXPECT_EQ(sibling->selectedTab(), siblingTab);

    EXPECT_EQ(privateWindow->workspaces(), privateList);
    EXPECT_EQ(privateTab->workspaceID(), privateList[0].id);

    // The profile's file holds the new list.
    auto stored = JSONFileStore<std::vector<Workspace>>(profileFolder / "workspaces.json", {});
    EXPECT_EQ(stored.cached(), list);

    // An empty list changes nothing and stores nothing.
    settle();
    // An empty list would leave tabs without any workspace to belong to, so it is ignored
    // completely, including the save.
    state->applyWorkspaces({});
    EXPECT_EQ(state->workspaces(), list);
    EXPECT_EQ(context->workspaces->cached(), list);
    EXPECT_EQ(env.saveRequests, 0);
}

TEST_F(WindowTest, EditsWithoutRemovalTouchNoTabHereButRepairOtherWindows) {
    auto tab = add("a", true);
    tab->workspaceID = std::nullopt;  // left alone: nothing was removed

    auto sibling = makeWindow(context);
    auto stray = add("s", true, sibling);
    const Uuid gone = Uuid::random();
    stray->workspaceID = gone;
    // The sibling's active workspace and its tab both name one that does not exist. They are
    // repaired to the first of the new list even though this edit removes nothing.
    sibling->activeWorkspaceID = gone;

    auto list = state->workspaces();
    // Swapping the first and third entries changes only the order. The active workspace is held by
    // identifier, so it is now found at index 2.
    std::swap(list[0], list[2]);
    state->applyWorkspaces(list);
    EXPECT_FALSE(tab->workspaceID());
    EXPECT_EQ(state->activeWorkspaceID(), list[2].id);  // unchanged
    EXPECT_EQ(sibling->activeWorkspaceID(), list[0].id);
    EXPECT_EQ(stray->workspaceID(), list[0].id);

    // Edits in a private window never reach the normal windows.
    auto privateWindow = makeWindow(privateContext());
    auto privateList = privateWindow->workspaces();
    privateList[0].name = "Secret";
    // The edit stays inside the private window: neither the normal window nor the stored list of
    // the profile takes over the new name.
    privateWindow->applyWorkspaces(privateList);
    EXPECT_EQ(state->workspaces(), list);
    EXPECT_EQ(context->workspaces->cached(), list);
    EXPECT_EQ(privateWindow->workspaces(), privateList);
}

TEST_F(WindowTest, AddWorkspaceAppendsSwitchesAndOpensABlankTab) {
    auto pinned = add("a", true);
    // A pinned tab is visible only in its own workspace, so the new workspace must show just its
    // blank tab.
    pinned->isPinned = true;
    auto list = state->workspaces();
    // Three defaults and three more make six. The colour index is the number of workspaces before
    // the addition modulo six, so the seventh gets 6 % 6 = 0 and the one after it 7 % 6 = 1.
    for (int i = 0; i < 3; ++i) list.push_back(Workspace{});
    state->applyWorkspaces(list);  // six workspaces

    state->addWorkspace("");
    ASSERT_EQ(state->workspaces().size(), 7u);
    const auto& added = state->workspaces().back();
    EXPECT_EQ(added.name, "New Workspace");
    EXPECT_EQ(added.symbol, "square.stack.3d.up");
    EXPECT_EQ(added.colorIndex, 0);
    EXPECT_TRUE(added.favorites.empty());
    EXPECT_EQ(state->activeWorkspaceID(), added.id);
    ASSERT_EQ(state->visibleTabs().size(), 1u);
    EXPECT_TRUE(state->selectedTab()->isBlank());
    EXPECT_EQ(state->selectedTab()->workspaceID(), added.id);
    EXPECT_EQ(context->workspaces->cached().back(), added);

    state->addWorkspace("Travel");
    EXPECT_EQ(state->workspaces().back().name, "Travel");
    EXPECT_EQ(state->workspaces().back().colorIndex, 1);
}

TEST_F(WindowTest, SelectWorkspacePicksTheLatestActiveTabPinnedFirstOnTies) {
    auto tabs = strip("abc");
    // Emptying the other workspaces ensures that switching to the third one finds no tab and has
    // to create a blank one.
    for (const auto& tab : tabs) tab->workspaceID = workspace(1);
    state->selectWorkspace(workspace(2));  // nothing there: a blank tab
    auto blank = state->selectedTab();
    ASSERT_TRUE(blank && blank->isBlank());

    const auto now = env.now();
    tabs[0]->lastActive = now - 3min;
    // Tabs b and c are equally recent and a is older. The pin puts c first in visible order, which
    // decides the tie.
    tabs[1]->lastActive = now - 1min;
    tabs[2]->lastActive = now - 1min;
    tabs[2]->isPinned = true;  // visible order: c a b
    state->selectWorkspace(workspace(1));
    EXPECT_EQ(state->selectedTab(), tabs[2]);
    // Four tabs are the three plus the one blank tab, so switching to a workspace that has tabs
    // creates none. Going back finds that blank tab again and does not add another.
    EXPECT_EQ(state->tabs().size(), 4u);

    state->selectWorkspace(workspace(2));
    EXPECT_EQ(state->selectedTab(), blank);

    // The active workspace or an unknown one: nothing.
    settle();
    state->selectWorkspace(workspace(2));
    state->selectWorkspace(Uuid::random());
    EXPECT_EQ(env.saveRequests, 0);
}

TEST_F(WindowTest, AdjacentWorkspaceWrapsAround) {
    add("a", true);
    // One step back from the first of three workspaces lands on the last, and a step forward from
    // there returns to the first.
    state->selectAdjacentWorkspace(-1);
    EXPECT_EQ(state->activeWorkspaceID(), workspace(2));
    state->selectAdjacentWorkspace(+1);
    EXPECT_EQ(state->activeWorkspaceID(), workspace(0));
    state->selectAdjacentWorkspace(+1);
    EXPECT_EQ(state->activeWorkspaceID(), workspace(1));

    auto privateWindow = makeWindow(privateContext());
    add("p", true, privateWindow);
    const auto only = privateWindow->activeWorkspaceID();
    // The step ends on the workspace where it began.
    privateWindow->selectAdjacentWorkspace(1);
    EXPECT_EQ(privateWindow->activeWorkspaceID(), only);
}

TEST_F(WindowTest, WorkspaceFavoriteTogglesByExactAddressText) {
    auto tab = state->openTab(url("https://a/x"), true, nullptr, nullptr);
    tab->title = "Page A";
    // The favorite copies the tab's title and address into the active workspace and stores it in
    // the profile at once.
    state->toggleWorkspaceFavorite(tab);
    auto favorites = state->workspaces()[0].favorites;
    ASSERT_EQ(favorites.size(), 1u);
    EXPECT_EQ(favorites[0].title, "Page A");
    EXPECT_EQ(favorites[0].url, "https://a/x");
    EXPECT_EQ(context->workspaces->cached()[0].favorites, favorites);

    // With a trailing slash it is another address.
    auto slash = state->openTab(url("https://a/x/"), true, nullptr, nullptr);
    state->toggleWorkspaceFavorite(slash);
    EXPECT_EQ(state->workspaces()[0].favorites.size(), 2u);

    // The second call for the same tab removes its entry. The one with the trailing slash remains,
    // since the addresses are compared as text.
    state->toggleWorkspaceFavorite(tab);
    ASSERT_EQ(state->workspaces()[0].favorites.size(), 1u);
    EXPECT_EQ(state->workspaces()[0].favorites[0].url, "https://a/x/");

    // A blank tab has nothing to add.
    auto blank = state->openTab(std::nullopt, true, nullptr, nullptr);
    state->toggleWorkspaceFavorite(blank);
    EXPECT_EQ(state->workspaces()[0].favorites.size(), 1u);
}

// ---------------------------------------------------------------------------
// Closed windows
// ---------------------------------------------------------------------------

TEST_F(WindowTest, AClosedWindowsTabsComeBackInAnotherWindowAfterItsOwnList) {
    auto closing = makeWindow(context);
    auto tabs = std::vector{add("a", true, closing), add("b", false, closing)};
    // A blank tab has no address to bring back, so it does not appear among the tabs that other
    // windows can reopen.
    closing->openTab(std::nullopt, false, nullptr, nullptr);
    // Closing a whole window hands its tabs to a list in the environment instead of the window's
    // own list, which would disappear with it.
    closing->tearDownTabs();
    EXPECT_TRUE(closing->tabs().empty());
    for (const auto& tab : tabs) {
        EXPECT_FALSE(tab->webView());
        EXPECT_TRUE(tab->host.expired());
    }

    auto own = add("own", true);
    // Keeps the window from becoming empty when its own tab is closed next.
    add("keep");
    state->closeTab(own);
    EXPECT_TRUE(state->canReopenClosedTab());

    state->reopenClosedTab();  // the window's own list first
    EXPECT_EQ(name(state->selectedTab()), "own");
    EXPECT_TRUE(state->canReopenClosedTab());
    // The window's own list is used up, so the tabs of the closed window follow, in strip order:
    // a, then b. They are rebuilt with new identifiers, and each goes to the end, giving "keep own
    // a b".
    state->reopenClosedTab();
    EXPECT_EQ(name(state->selectedTab()), "a");
    EXPECT_NE(state->selectedTab()->id, tabs[0]->id);
    state->reopenClosedTab();
    EXPECT_EQ(name(state->selectedTab()), "b");
    EXPECT_FALSE(state->canReopenClosedTab());
    EXPECT_EQ(names(state->tabs()), "keep own a b");
}

TEST_F(WindowTest, ClosedTabRecordsKeepNoUserNameOrPassword) {
    auto closing = makeWindow(context);
    // The text before the at sign becomes the user information of the address. Both kinds of
    // record, the environment's list and the window's own, must store the address without it.
    add("alice:secret@a", true, closing);
    closing->tearDownTabs();
    ASSERT_EQ(env.closedTabs.entries().size(), 1u);
    EXPECT_EQ(env.closedTabs.entries()[0].tab.url, "https://a/");

    state->closeTab(add("bob:pw@b"));
    ASSERT_EQ(state->recentlyClosed().size(), 1u);
    EXPECT_EQ(state->recentlyClosed().front().url, "https://b/");
}

TEST_F(WindowTest, ClosingATabOrAWindowDropsItsFlowEntriesButQuittingKeepsThem) {
    const auto giveCursor = [&](const std::shared_ptr<BrowserTab>& tab) {
        // Records a visit under the tab's identifier, which gives the tab an entry in the trail's
        // cursor map besides the page itself.
        context->flow->change([&](FlowTrail& trail) {
            trail.recordVisit(tab->url()->absoluteString(), "", tab->id, FlowTransition::typed(), env.now());
        });
    };
    auto tabs = strip("abc");
    for (const auto& tab : tabs) giveCursor(tab);
    const auto flowFile = profileFolder / "flow.json";

    state->closeTab(tabs[1]);
    // The trail is written asynchronously, so the file may be read only after the writing has
    // finished.
    context->flow->waitUntilWritten();
    // Closing one of three tabs leaves two cursors but all three pages: the history of the journey
    // outlives the tab's position in it.
    auto trail = decodeJson<FlowTrail>(json::parse(readText(flowFile)), DateStyle::iso8601);
    EXPECT_EQ(trail.cursor.size(), 2u) << "saved without the closed tab";
    EXPECT_FALSE(trail.cursor.contains(tabs[1]->id));
    EXPECT_EQ(trail.nodes.size(), 3u) << "its pages stay";

    auto quitting = makeWindow(context);
    auto kept = add("q", true, quitting);
    giveCursor(kept);
    // The flag separates quitting from closing a window. On a quit the tabs are restored later
    // under the same identifiers, so their cursors have to stay. It is reset at once, because the
    // next teardown must count as a normal closing.
    env.terminating = true;
    quitting->tearDownTabs();
    env.terminating = false;
    EXPECT_TRUE(context->flow->trail().cursor.contains(kept->id)) << "a restored tab keeps its id and its place";

    // This drops the cursors of a and c. The one kept from the quit is the only one left.
    state->tearDownTabs();
    trail = context->flow->trail();
    EXPECT_EQ(trail.cursor.size(), 1u);
    EXPECT_TRUE(trail.cursor.contains(kept->id));
    context->flow->waitUntilWritten();
    EXPECT_EQ(decodeJson<FlowTrail>(json::parse(readText(flowFile)), DateStyle::iso8601), trail);
}

TEST_F(WindowTest, TabsOfPrivateWindowsOrOfAQuitAreNotKept) {
    auto privateWindow = makeWindow(privateContext());
    add("secret", true, privateWindow);
    privateWindow->tearDownTabs();
    EXPECT_TRUE(env.closedTabs.entries().empty());

    auto quitting = makeWindow(context);
    add("a", true, quitting);
    // After a quit the tabs return through the restored session, so offering them as closed tabs
    // too would bring them back twice.
    env.terminating = true;
    quitting->tearDownTabs();
    EXPECT_TRUE(env.closedTabs.entries().empty());
    env.terminating = false;

    // A private window does not reach the tabs of closed normal windows.
    auto closing = makeWindow(context);
    add("b", true, closing);
    closing->tearDownTabs();
    auto other = makeWindow(privateContext());
    add("p", true, other);
    EXPECT_FALSE(other->canReopenClosedTab());
    other->reopenClosedTab();
    EXPECT_EQ(names(other->tabs()), "p");

    // Nor does a window of another profile.
    Profile second;
    // This profile has its own context. The list of closed tabs is shared by the environment, so
    // each entry has to be matched to its profile: the work window cannot reopen b, while the
    // original one can.
    second.name = "Work";
    auto work = makeWindow(ProfileContext::open(second, root / "Work", dataStores));
    add("w", true, work);
    EXPECT_FALSE(work->canReopenClosedTab());
    EXPECT_TRUE(state->canReopenClosedTab());
}
