/*
 * Checks which entries a tab's context menu offers and what choosing them does.
 * TabMenuModel::items builds the menu as plain data from a tab and its window, describe turns that
 * data into text for comparison, and find with choose looks up an entry by title and runs its
 * action. The menu is a snapshot of the moment it is built, so the tests build it again after a
 * change.
 */
#include "windows/TabMenuModel.hpp"

#include "support/windows/CommandWindowFixture.hpp"
#include "tabs/BrowserTab.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace quarn::test {
namespace {

// One line per entry: "Title", "Title (disabled)", "---", or for a submenu
// "Title > [A, B]".
std::string describe(const std::vector<TabMenuItem>& items) {
    std::string out;
    for (const auto& item : items) {
        if (!out.empty()) out += "\n";
        switch (item.kind) {
        case TabMenuItem::Kind::separator:
            out += "---";
            break;
        case TabMenuItem::Kind::action:
            out += item.title + (item.isEnabled ? "" : " (disabled)");
            break;
        case TabMenuItem::Kind::submenu: {
            out += item.title + " > [";
            // Children of a submenu are written by title alone, so a disabled child looks the same
            // as an enabled one in this text.
            for (size_t i = 0; i < item.items.size(); ++i) {
                if (i > 0) out += ", ";
                const auto& child = item.items[i];
                out += child.kind == TabMenuItem::Kind::separator ? "---" : child.title;
            }
            out += "]";
            break;
        }
        }
    }
    return out;
}

// Searches depth first and returns the first entry with the title, a parent before its children.
// The pointer leads into the given list, so that list must outlive it.
const TabMenuItem* find(const std::vector<TabMenuItem>& items, const std::string& title) {
    for (const auto& item : items) {
        if (item.title == title) return &item;
        if (auto* inner = find(item.items, title)) return inner;
    }
    return nullptr;
}

class TabMenuModelTest : public CommandTest {
protected:
    std::string menuOf(const std::shared_ptr<BrowserTab>& tab) { return describe(TabMenuModel::items(tab, state)); }
    // Builds a fresh menu on each call, so the title must be one the menu has now, such as "Remove
    // from Group" after the tab was grouped. A failed ASSERT leaves only this helper; the calling
    // test runs on.
    void choose(const std::shared_ptr<BrowserTab>& tab, const std::string& title) {
        auto items = TabMenuModel::items(tab, state);
        auto* item = find(items, title);
        ASSERT_NE(item, nullptr) << title;
        ASSERT_TRUE(item->action) << title;
        item->action();
    }
};

// One row of the menu table: a name for the failure trace, a step that prepares the window, and
// the menu text expected from describe.
struct MenuCase {
    const char* name;
    // Builds the window and returns the tab whose menu is read.
    std::function<std::shared_ptr<BrowserTab>(TabMenuModelTest&, BrowserWindowState&)> setup;
    const char* expected;
};

TEST_F(TabMenuModelTest, ItemsFollowTheTabAndWindow) {
    const MenuCase cases[] = {
        {"plain tab in the background",
         [](TabMenuModelTest& t, BrowserWindowState&) {
             // Passing false opens the tab without selecting it. A tab in the background gets the
             // "Open in Split View" and "Suspend" entries that the selected tab in the next case
             // lacks.
             auto a = t.open("https://a.example/", false);
             t.open("https://b.example/");
             return a;
         },
         "New Tab After\nDuplicate Tab\nPin Tab\nOpen in Split View\nSuspend\n---\n"
         "Move to Group > [New Group]\nMove to Workspace > [Research, Development]\n"
         "Move Tab to New Window\nAdd to Workspace Favorites\n---\nClose Tab\nClose Other Tabs"},
        {"selected pinned tab",
         [](TabMenuModelTest& t, BrowserWindowState& s) {
             t.open("https://b.example/", false);
             auto a = t.open("https://a.example/");
             s.togglePin(a);
             return a;
         },
         "New Tab After\nDuplicate Tab\nUnpin Tab\n---\n"
         "Move to Group > [New Group]\nMove to Workspace > [Research, Development]\n"
         "Move Tab to New Window\nAdd to Workspace Favorites\n---\nClose Tab\nClose Other Tabs"},
        {"grouped tab, groups listed in order with its own",
         [](TabMenuModelTest& t, BrowserWindowState& s) {
             auto a = t.open("https://a.example/", false);
             auto b = t.open("https://b.example/");
             s.createGroup("Reading", b);
             // The group has an empty name, so the menu titles it by its place in the list:
             // "Reading" is first, this one becomes "Group 2".
             s.createGroup("", a);
             return a;
         },
         "New Tab After\nDuplicate Tab\nPin Tab\nOpen in Split View\nSuspend\n---\n"
         "Move to Group > [Reading, Group 2, ---, New Group, Remove from Group]\n"
         "Move to Workspace > [Research, Development]\n"
         "Move Tab to New Window\nAdd to Workspace Favorites\n---\nClose Tab\nClose Other Tabs"},
        {"split partner (opening the split loads it)",
         [](TabMenuModelTest& t, BrowserWindowState& s) {
             t.open("https://a.example/");
             auto c = t.open("https://c.example/", false);
             // The split shows c beside the selected tab but does not select it, so its menu stays
             // that of a background tab, with "Suspend" enabled because c is now loaded.
             s.openSplit(c);
             return c;
         },
         "New Tab After\nDuplicate Tab\nPin Tab\nOpen in Split View\nSuspend\n---\n"
         "Move to Group > [New Group]\nMove to Workspace > [Research, Development]\n"
         "Move Tab to New Window\nAdd to Workspace Favorites\n---\nClose Tab\nClose Other Tabs"},
        {"background tab that is not loaded",
         [](TabMenuModelTest& t, BrowserWindowState&) {
             t.open("https://a.example/");
             auto c = t.open("https://c.example/", false);
             // A tab that is not loaded has nothing to suspend; the entry stays in the menu but is
             // disabled, which keeps the layout the same.
             c->suspend();
             return c;
         },
         "New Tab After\nDuplicate Tab\nPin Tab\nOpen in Split View\nSuspend (disabled)\n---\n"
         "Move to Group > [New Group]\nMove to Workspace > [Research, Development]\n"
         "Move Tab to New Window\nAdd to Workspace Favorites\n---\nClose Tab\nClose Other Tabs"},
        // Last: it leaves the profile with one workspace.
        {"only tab, without an address, in a window of one workspace",
         [](TabMenuModelTest&, BrowserWindowState& s) {
             // With one workspace there is nowhere to move the tab, so that submenu is left out.
             // The missing address also disables "Duplicate Tab" and drops the favorites entry,
             // and having no other tab disables "Close Other Tabs".
             s.applyWorkspaces({Workspace{.name = "Solo"}});
             return s.openTab(std::nullopt, true, nullptr, nullptr);
         },
         "New Tab After\nDuplicate Tab (disabled)\nPin Tab\n---\n"
         "Move to Group > [New Group]\n---\nClose Tab\nClose Other Tabs (disabled)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own window, so tabs and groups of one case do not show up in the
        // next. The profile context is shared, so changes to its workspaces do carry over.
        state = makeWindow(context, std::make_shared<FakeWindowHandle>());
        auto tab = c.setup(*this, *state);
        EXPECT_EQ(menuOf(tab), c.expected);
    }
}

TEST_F(TabMenuModelTest, PrivateWindowNeverOffersANewWindow) {
    auto privateState = makeWindow(ProfileContext::openPrivate(*context, dataStores));
    privateState->openTab(url("https://a.example/"), true, nullptr, nullptr);
    // Two tabs are open, so the missing "Move Tab to New Window" below cannot be put down to this
    // being the only tab.
    auto b = privateState->openTab(url("https://b.example/"), true, nullptr, nullptr);
    auto items = TabMenuModel::items(b, privateState);
    EXPECT_EQ(find(items, "Move Tab to New Window"), nullptr);
    EXPECT_EQ(find(items, "Move to Workspace"), nullptr);  // the one private workspace
}

TEST_F(TabMenuModelTest, TabsOfOtherWorkspacesCountForANewWindowButNotForClosingOthers) {
    auto a = open("https://a.example/");
    auto b = open("https://b.example/");
    TabMenuModel::moveToWorkspace(b, *state, state->workspaces()[1].id);
    auto items = TabMenuModel::items(a, state);
    // The window still holds two tabs, a here and b in the second workspace, so a may move out.
    // "Close Other Tabs" looks at a's workspace alone, where nothing else is left to close.
    EXPECT_NE(find(items, "Move Tab to New Window"), nullptr);
    EXPECT_FALSE(find(items, "Close Other Tabs")->isEnabled);
}

TEST_F(TabMenuModelTest, FavoritesItemTurnsAroundOnceAdded) {
    auto a = open("https://a.example/page");
    choose(a, "Add to Workspace Favorites");
    EXPECT_EQ(state->workspaces()[0].favorites.size(), 1u);
    choose(a, "Remove from Workspace Favorites");
    EXPECT_TRUE(state->workspaces()[0].favorites.empty());
}

TEST_F(TabMenuModelTest, NewTabAfterOpensBesideTheTabAndFocusesTheAddressField) {
    auto a = open("https://a.example/");
    auto b = open("https://b.example/");
    // The focus request is a counter, so the test compares it with its earlier value instead of
    // expecting a fixed number.
    const int requests = state->addressFocusRequest();
    choose(a, "New Tab After");
    ASSERT_EQ(state->tabs().size(), 3u);
    EXPECT_EQ(state->tabs()[0], a);
    EXPECT_EQ(state->tabs()[2], b);
    EXPECT_EQ(state->selectedTab(), state->tabs()[1]);
    EXPECT_FALSE(state->tabs()[1]->url().has_value());
    EXPECT_EQ(state->addressFocusRequest(), requests + 1);
}

TEST_F(TabMenuModelTest, DuplicateAndGroupActions) {
    auto a = open("https://a.example/x");
    choose(a, "Duplicate Tab");
    ASSERT_EQ(state->tabs().size(), 2u);
    EXPECT_EQ(state->selectedTab()->url(), a->url());

    // This entry sits inside the "Move to Group" submenu; find goes down into submenus, so the
    // child's title is enough.
    choose(a, "New Group");
    ASSERT_EQ(state->groups().size(), 1u);
    EXPECT_EQ(a->groupID(), state->groups()[0].id);
    choose(a, "Remove from Group");
    EXPECT_FALSE(a->groupID().has_value());
}

TEST_F(TabMenuModelTest, MovingTheSelectedTabAwaySelectsTheFirstVisibleTab) {
    auto a = open("https://a.example/");
    auto b = open("https://b.example/");
    state->createGroup("G", b);
    // Moving b also takes it out of its group, and the window stays in the first workspace instead
    // of following the tab. Since b was selected, the selection has to pass to a tab that is still
    // visible.
    choose(b, "Research");
    EXPECT_EQ(b->workspaceID(), state->workspaces()[1].id);
    EXPECT_FALSE(b->groupID().has_value());
    EXPECT_EQ(state->selectedTab(), a);
    EXPECT_EQ(state->activeWorkspaceID(), state->workspaces()[0].id);
}

TEST_F(TabMenuModelTest, MovingTheLastVisibleTabAwayOpensAnEmptyTab) {
    auto a = open("https://a.example/");
    choose(a, "Development");
    // The workspace would be left without a tab, so a blank one is opened and selected in place of
    // a.
    auto visible = state->visibleTabs();
    ASSERT_EQ(visible.size(), 1u);
    EXPECT_NE(visible[0], a);
    EXPECT_EQ(state->selectedTab(), visible[0]);
    EXPECT_FALSE(visible[0]->url().has_value());
}

TEST_F(TabMenuModelTest, ActionsDoNothingOnceTheWindowHasGone) {
    auto a = open("https://a.example/");
    auto items = TabMenuModel::items(a, state);
    // The action is copied out before the window is taken down. Calling it afterwards must neither
    // crash nor pin the tab, although the test still holds both the tab and the menu entries.
    auto pin = find(items, "Pin Tab")->action;
    for (auto& window : env.windows) window->tearDownTabs();
    env.windows.clear();
    state.reset();
    pin();
    EXPECT_FALSE(a->isPinned());
}

}  // namespace
}  // namespace quarn::test
