/*
 * Checks the list of rows behind the tabs panel and the steps that bring a shown list up to date.
 * TabsPanelContent::of reads a window's state into rows: favorites, pinned tabs, groups, then
 * loose tabs and the new-tab row. splice describes the difference between two row lists as one
 * replaced run, while splices gives several small steps so that rows between two changes stay in
 * place. The rest covers opening and removing favorites and renaming a group.
 */
#include "windows/presenters/TabsPanelContent.hpp"

#include "support/windows/TestWindows.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace quarn {
// GoogleTest finds this printer through the namespace of the Splice type, so it has to stand in
// quarn and not in the unnamed namespace below.
inline void PrintTo(const TabsPanelContent::Splice& splice, std::ostream* os) {
    *os << "at " << splice.position << " remove " << splice.removed << " add " << splice.added;
}
}  // namespace quarn

using namespace quarn;

namespace {

using Row = TabsPanelContent::Row;

// A tab without an address is written as "_", which makes blank tabs visible in the expected row
// texts.
std::string hostOf(const std::shared_ptr<BrowserTab>& tab) { return tab->url() ? tab->url()->host() : "_"; }

// The rows as text: "Favorites(2) Pinned p Group[G 2] >a Tabs c +".
std::string describe(const TabsPanelContent& content) {
    std::string out;
    for (const Row& row : content.rows) {
        if (!out.empty()) out += " ";
        switch (row.kind) {
        case Row::Kind::favorites: out += "Favorites(" + std::to_string(row.favorites.size()) + ")"; break;
        case Row::Kind::pinnedLabel: out += "Pinned"; break;
        case Row::Kind::groupHeader:
            // The count comes from the header row itself, not from the tab rows after it, so a
            // collapsed group still shows how many tabs it holds.
            out += "Group[" + row.group->name + " " + std::to_string(row.groupTabCount) +
                   (row.group->isCollapsed ? " collapsed" : "") + "]";
            break;
        case Row::Kind::tab: out += (row.inGroup ? ">" : "") + hostOf(row.tab); break;
        case Row::Kind::tabsLabel: out += "Tabs"; break;
        case Row::Kind::newTab: out += "+"; break;
        }
    }
    return out;
}

class TabsPanelContentTest : public ::testing::Test {
protected:
    test::TestWindows windows;
    // The initializer calls windows.makeWindow(), so this member must stay declared after windows;
    // members are set up in the order of their declaration.
    std::shared_ptr<BrowserWindowState> state = windows.makeWindow();

    std::shared_ptr<BrowserTab> add(const std::string& host) { return test::TestWindows::addTab(*state, host, false); }
    Uuid workspace(size_t index) const { return state->workspaces()[index].id; }
    std::string rows() const { return describe(TabsPanelContent::of(*state)); }
};

TEST_F(TabsPanelContentTest, SectionsFollowTheActiveWorkspace) {
    // Workspace 0: a, b (in G), p (pinned); workspace 1: c (in G), d, q (pinned).
    auto a = add("a");
    auto b = add("b");
    auto p = add("p");
    state->togglePin(p);
    state->selectWorkspace(workspace(1));
    auto c = add("c");
    auto d = add("d");
    auto q = add("q");
    state->togglePin(q);
    const TabGroup g = state->createGroup("G", b);
    // The group now spans both workspaces, with b in the first and c in the second, yet each
    // workspace's header is expected to count one tab.
    state->moveTabToGroup(g.id, c);
    const TabGroup empty = state->createGroup("Empty", d);
    // Taking d out again leaves the group "Empty" in the window without a tab, the case in which
    // no header may appear.
    state->moveTabToGroup(std::nullopt, d);
    state->selectWorkspace(workspace(0));

    // Pinned tabs of every workspace; the group lists only this workspace's
    // tab; a group without a shown tab is left out.
    EXPECT_EQ(rows(), "Pinned p q Group[G 1] >b Tabs a +");

    state->selectWorkspace(workspace(1));
    // The blank tab opened on first entering workspace 1 is gone: it was selected there.
    std::string expected = "Pinned p q Group[G 1] >c Tabs";
    // The end of the expected text is collected from the window's visible tabs, leaving out those
    // already listed under the pinned label or the group.
    for (const auto& tab : state->visibleTabs())
        if (!tab->isPinned() && !tab->groupID()) expected += " " + hostOf(tab);
    EXPECT_EQ(rows(), expected + " +");
    (void)empty;
}

TEST_F(TabsPanelContentTest, TabsHeadingStaysWhenEveryTabIsPinnedOrGrouped) {
    auto a = add("a");
    auto b = add("b");
    state->togglePin(a);
    state->createGroup("G", b);
    EXPECT_EQ(rows(), "Pinned a Group[G 1] >b Tabs +");

    // Collapsed: the header alone, still counting its tab.
    auto group = *state->groupOfTab(b->groupID());
    // This is a copy of the group, so the change takes effect only when updateGroup hands it back
    // to the window.
    group.isCollapsed = true;
    state->updateGroup(group);
    EXPECT_EQ(rows(), "Pinned a Group[G 1 collapsed] Tabs +");
}

TEST_F(TabsPanelContentTest, FavoritesLeadWhenTheActiveWorkspaceHasAny) {
    add("a");
    auto list = state->workspaces();
    list[0].favorites = {{.title = "x", .url = "https://x.test/"}, {.title = "y", .url = "https://y.test/"}};
    state->applyWorkspaces(list);
    EXPECT_EQ(rows(), "Favorites(2) Tabs a +");
    state->selectWorkspace(workspace(1));  // no favorites there
    // A search with rfind from position 0 can match only at the very start, so this checks that
    // the text begins with "Tabs" and leaves the tabs after it open.
    EXPECT_EQ(describe(TabsPanelContent::of(*state)).rfind("Tabs", 0), 0u);
}

TEST_F(TabsPanelContentTest, SpliceCoversOnlyTheRowsThatChanged) {
    auto a = add("a");
    auto b = add("b");
    auto c = add("c");
    auto d = add("d");
    const TabGroup g = state->createGroup("G", a);
    const auto before = TabsPanelContent::of(*state).rows;  // Group[G 1] >a Tabs b c d +

    struct Case {
        const char* name;
        std::function<void()> change;
        TabsPanelContent::Splice expected;
    };
    // Each case starts from the rows the one before it left behind, so the cases depend on their
    // order and positions refer to the latest list.
    std::vector<Row> previous = before;
    // The position is the number of equal rows at the front, and equal rows at the end are left
    // out too. With no change all 7 rows match, hence position 7. Moving d before b turns "b c d"
    // minus the closed c, that is "b d" at 3 and 4, into "d b": two removed, two added.
    const Case cases[] = {
        {"nothing", [] {}, {.position = 7, .removed = 0, .added = 0}},
        {"closing c", [&] { state->closeTab(c); }, {.position = 4, .removed = 1, .added = 0}},
        {"moving d before b", [&] { state->moveTab(d->id, b->id); }, {.position = 3, .removed = 2, .added = 2}},
        {"renaming the group",
         [&] {
             // The renamed group keeps its id, yet its header row must count as changed, or the
             // panel would go on showing the old name.
             auto renamed = g;
             renamed.name = "H";
             state->updateGroup(renamed);
         },
         {.position = 0, .removed = 1, .added = 1}},
        {"a new tab", [&] { add("e"); }, {.position = 5, .removed = 0, .added = 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        const auto after = TabsPanelContent::of(*state).rows;
        EXPECT_EQ(TabsPanelContent::splice(previous, after), c.expected);
        previous = after;
    }
}

// The steps, applied one by one to the keys of `before`, give the keys of
// `after` and never hold a key twice; each step as "at P -R +A".
std::string applySplices(const std::vector<Row>& before, const std::vector<Row>& after) {
    std::vector<std::string> keys;
    for (const auto& row : before) keys.push_back(row.key());
    std::string steps;
    for (const auto& step : TabsPanelContent::splices(before, after)) {
        // Positions refer to the list as the earlier steps left it, not to the original one, so
        // the bound is checked against the current size.
        EXPECT_LE(step.position + step.removed, keys.size());
        keys.erase(keys.begin() + static_cast<long>(step.position),
                   keys.begin() + static_cast<long>(step.position + step.removed));
        // A new row is read from `after` at the same index it is inserted at, so a step may add a
        // row only at its final place.
        for (size_t i = 0; i < step.added; ++i)
            keys.insert(keys.begin() + static_cast<long>(step.position + i), after[step.position + i].key());
        // This is checked after each step, not just at the end: a moved row has to leave its old
        // place before it is put in at the new one.
        std::set<std::string> distinct(keys.begin(), keys.end());
        EXPECT_EQ(distinct.size(), keys.size()) << "a key twice after step at " << step.position;
        steps += (steps.empty() ? "" : ", ") + ("at " + std::to_string(step.position) + " -" +
                                                 std::to_string(step.removed) + " +" + std::to_string(step.added));
    }
    std::vector<std::string> expected;
    for (const auto& row : after) expected.push_back(row.key());
    EXPECT_EQ(keys, expected);
    return steps;
}

TEST_F(TabsPanelContentTest, SplicesMoveOneRowAndKeepTheRowsBetween) {
    auto a = add("a");
    auto b = add("b");
    auto c = add("c");
    auto d = add("d");
    auto e = add("e");
    const TabGroup g = state->createGroup("G", a);
    std::vector<Row> previous = TabsPanelContent::of(*state).rows;  // Group[G 1] >a Tabs b c d e +

    struct Case {
        const char* name;
        std::function<void()> change;
        const char* rows;
        const char* steps;
    };
    // In the first move the rows are Group, a, Tabs, b, c, d, e, +. Removing index 6 takes out e,
    // and adding at 3 puts it before b, while b, c and d are never touched. The last case removes
    // the group's three rows at 2, which brings "Tabs" to index 2 and e to 3, where the blank tab
    // replaces it.
    const Case cases[] = {
        {"nothing", [] {}, "Group[G 1] >a Tabs b c d e +", ""},
        {"e dropped on b: out at its place, in at the new one", [&] { state->moveTab(e->id, b->id); },
         "Group[G 1] >a Tabs e b c d +", "at 6 -1 +0, at 3 -0 +1"},
        {"e dropped back to the end", [&] { state->moveTab(e->id, std::nullopt); },
         "Group[G 1] >a Tabs b c d e +", "at 3 -1 +0, at 6 -0 +1"},
        {"c into the group: the header changes in place", [&] { state->moveTabToGroup(g.id, c); },
         "Group[G 2] >a >c Tabs b d e +", "at 4 -1 +0, at 0 -1 +1, at 2 -0 +1"},
        {"d pinned: a section of its own comes first", [&] { state->togglePin(d); },
         "Pinned d Group[G 2] >a >c Tabs b e +", "at 5 -1 +0, at 0 -0 +2"},
        {"closing b", [&] { state->closeTab(b); }, "Pinned d Group[G 2] >a >c Tabs e +", "at 6 -1 +0"},
        {"another workspace: its blank tab for the unpinned rows",
         [&] { state->selectWorkspace(workspace(1)); }, "Pinned d Tabs _ +", "at 2 -3 +0, at 3 -1 +1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        const auto after = TabsPanelContent::of(*state).rows;
        // The rows are compared first, so a failure shows whether the change itself or the steps
        // computed from it went wrong.
        EXPECT_EQ(describe(TabsPanelContent{after}), c.rows);
        EXPECT_EQ(applySplices(previous, after), c.steps);
        previous = after;
    }
}

TEST_F(TabsPanelContentTest, FavoritesOpenInTheSelectedTabOrANewOne) {
    auto a = add("a");
    state->selectTab(a);
    const WorkspaceFavorite site{.title = "Site", .url = "https://site.test/page"};
    const WorkspaceFavorite broken{.title = "Broken", .url = "not an address at all"};

    // With false the favorite loads in the selected tab, so the number of tabs stays at one.
    TabsPanelContent::openFavorite(*state, site, false);
    EXPECT_EQ(state->tabs().size(), 1u);
    EXPECT_EQ(a->url()->absoluteString(), "https://site.test/page");

    TabsPanelContent::openFavorite(*state, site, true);  // Ctrl held
    ASSERT_EQ(state->tabs().size(), 2u);
    EXPECT_EQ(state->selectedTab(), state->tabs().back());

    // An address that cannot be read opens no tab, whether a new one is asked for or not.
    TabsPanelContent::openFavorite(*state, broken, true);
    TabsPanelContent::openFavorite(*state, broken, false);
    EXPECT_EQ(state->tabs().size(), 2u);
    EXPECT_EQ(a->url()->absoluteString(), "https://site.test/page");
}

TEST_F(TabsPanelContentTest, WithoutASelectedTabAFavoriteOpensANewTab) {
    ASSERT_FALSE(state->selectedTab());
    // The call asks for the selected tab, but there is none, so a new tab is opened and selected
    // instead.
    TabsPanelContent::openFavorite(*state, {.title = "Site", .url = "https://site.test/"}, false);
    ASSERT_EQ(state->tabs().size(), 1u);
    EXPECT_EQ(state->selectedTab(), state->tabs().front());
}

TEST_F(TabsPanelContentTest, RemovingAFavoriteReachesTheProfilesOtherWindows) {
    auto other = windows.makeWindow();
    const WorkspaceFavorite a{.title = "a", .url = "https://a.test/"};
    const WorkspaceFavorite broken{.title = "broken", .url = "%%%"};
    const WorkspaceFavorite c{.title = "c", .url = "https://c.test/"};
    auto list = state->workspaces();
    list[0].favorites = {a, broken, c};
    state->applyWorkspaces(list);

    // Favorites are removed by id, so an entry whose address cannot be read can still be taken
    // out. The result is read from the other window, which has to follow the change.
    TabsPanelContent::removeFavorite(*state, broken.id);
    EXPECT_EQ(other->workspaces()[0].favorites, (std::vector{a, c}));
    // An id that matches no favorite leaves the list as it was.
    TabsPanelContent::removeFavorite(*state, Uuid::random());
    EXPECT_EQ(state->workspaces()[0].favorites, (std::vector{a, c}));
}

TEST(TabsPanelGroupRenameTest, TheDraftIsTakenAsTypedAndAnEmptyOneKeepsTheName) {
    const TabGroup group{.name = "Reading"};
    struct Case {
        std::string draft;
        std::string name;
    };
    // Only a draft with no characters keeps the old name. Spaces are neither trimmed nor treated
    // as empty, so three spaces become the name.
    const Case cases[] = {{"News", "News"}, {"  News ", "  News "}, {"   ", "   "}, {"", "Reading"}};
    for (const auto& c : cases) {
        SCOPED_TRACE("'" + c.draft + "'");
        const TabGroup renamed = TabsPanelContent::renamedGroup(group, c.draft);
        EXPECT_EQ(renamed.name, c.name);
        EXPECT_EQ(renamed.id, group.id);
    }
}

}  // namespace
