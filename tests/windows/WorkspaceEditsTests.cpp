/*
 * Tests the edits offered on the list of workspaces: rename, move, delete, symbol, colour and
 * removal of a favorite. The edits work on a list passed in and return a new list, or nothing when
 * the edit doesn't apply, so the input stays available for comparison. Workspaces and favorites
 * are found by id, not by position. The last two tests go through real window objects, where an
 * edited list takes effect once it is handed to applyWorkspaces.
 */
#include "windows/presenters/WorkspaceEdits.hpp"

#include "support/windows/TestWindows.hpp"

#include <gtest/gtest.h>

using namespace quarn;

namespace {

// The id comes from the default constructor, which makes a new one each time, so two workspaces
// with the same name are still distinct.
Workspace named(const std::string& name) {
    Workspace workspace;
    workspace.name = name;
    return workspace;
}

// Turns a result into one comparable string, such as "B A C". A missing result reads "(nothing)",
// whereas an empty list would give an empty string, so the two can't be confused.
std::string names(const std::optional<std::vector<Workspace>>& list) {
    if (!list) return "(nothing)";
    std::string out;
    for (const auto& workspace : *list) out += (out.empty() ? "" : " ") + workspace.name;
    return out;
}

TEST(WorkspaceEditsTest, RenameTrimsSpacesAndTabsAndABlankNameKeepsTheOld) {
    const std::vector<Workspace> list = {named("A"), named("B")};
    struct Case {
        const char* draft;
        const char* result;
    };
    const Case cases[] = {
        {"Work", "A Work"},       {"  Work \t", "A Work"}, {"Deep  Work", "A Deep  Work"},
        {"", "(nothing)"},        {"   ", "(nothing)"},     {"\t \t", "(nothing)"},
        {"\nWork", "A \nWork"},  // only spaces and tabs are trimmed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.draft);
        // The edit targets the second workspace, so "A" in each result also shows that the first
        // is untouched. "Deep  Work" keeps its two inner spaces, as trimming affects the ends
        // alone.
        EXPECT_EQ(names(WorkspaceEdits::rename(list, list[1].id, c.draft)), c.result);
    }
    EXPECT_FALSE(WorkspaceEdits::rename(list, Uuid::random(), "X")) << "unknown workspace";
}

TEST(WorkspaceEditsTest, MovesExchangeNeighboursAndStopAtTheEnds) {
    const std::vector<Workspace> list = {named("A"), named("B"), named("C")};
    struct Case {
        size_t index;
        int offset;
        const char* result;
        bool enabled;
    };
    const Case cases[] = {
        {0, -1, "(nothing)", false}, {0, +1, "B A C", true}, {1, -1, "B A C", true},
        {1, +1, "A C B", true},      {2, -1, "A C B", true}, {2, +1, "(nothing)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << " by " << c.offset);
        EXPECT_EQ(names(WorkspaceEdits::move(list, list[c.index].id, c.offset)), c.result);
        // The can-move answer must match the move itself: index 0 by -1 returns nothing and
        // canMoveLeft is false, while index 0 by +1 gives "B A C" and canMoveRight is true.
        const bool enabled = c.offset < 0 ? WorkspaceEdits::canMoveLeft(list, list[c.index].id)
                                          : WorkspaceEdits::canMoveRight(list, list[c.index].id);
        EXPECT_EQ(enabled, c.enabled);
    }
}

TEST(WorkspaceEditsTest, DeleteNeedsTwoWorkspacesAndRemovesOnlyThatOne) {
    const std::vector<Workspace> one = {named("A")};
    EXPECT_FALSE(WorkspaceEdits::canDelete(one));
    // The last workspace can't be removed even when its id is known, so a list never becomes empty
    // through this edit.
    EXPECT_FALSE(WorkspaceEdits::remove(one, one[0].id));

    const std::vector<Workspace> two = {named("A"), named("B")};
    EXPECT_TRUE(WorkspaceEdits::canDelete(two));
    EXPECT_EQ(names(WorkspaceEdits::remove(two, two[0].id)), "B");
    EXPECT_FALSE(WorkspaceEdits::remove(two, Uuid::random()));
}

TEST(WorkspaceEditsTest, SymbolAndColourChangeOnlyThatWorkspace) {
    const std::vector<Workspace> list = {named("A"), named("B")};
    auto symbol = WorkspaceEdits::setSymbol(list, list[1].id, "leaf");
    ASSERT_TRUE(symbol);
    EXPECT_EQ((*symbol)[1].symbol, "leaf");
    // Whole workspaces are compared, so a change to any compared field of the neighbour would
    // show.
    EXPECT_EQ((*symbol)[0], list[0]);
    auto color = WorkspaceEdits::setColor(list, list[0].id, 5);
    ASSERT_TRUE(color);
    EXPECT_EQ((*color)[0].colorIndex, 5);
    EXPECT_EQ((*color)[1], list[1]);

    const auto icons = WorkspaceEdits::iconSymbols();
    ASSERT_EQ(icons.size(), 15u);
    EXPECT_EQ(icons.front(), "person");
    EXPECT_EQ(icons.back(), "square.stack.3d.up");
}

TEST(WorkspaceEditsTest, RemovingAFavoriteKeepsTheOthersInOrder) {
    Workspace workspace = named("A");
    const WorkspaceFavorite a{.title = "a", .url = "https://a.test/"};
    const WorkspaceFavorite broken{.title = "broken", .url = "::not an address::"};
    const WorkspaceFavorite c{.title = "c", .url = "https://c.test/"};
    // The copy takes over the id of a, and only the title differs afterwards.
    WorkspaceFavorite twin = a;  // a second entry with the same id goes too
    twin.title = "twin";
    workspace.favorites = {a, broken, c, twin};
    const std::vector<Workspace> list = {named("Other"), workspace};

    auto withoutA = WorkspaceEdits::removeFavorite(list, workspace.id, a.id);
    ASSERT_TRUE(withoutA);
    // Both a and twin are gone, from the first and the last place, and the two between them keep
    // their order.
    EXPECT_EQ((*withoutA)[1].favorites, (std::vector{broken, c}));
    EXPECT_EQ((*withoutA)[0], list[0]);

    auto withoutBroken = WorkspaceEdits::removeFavorite(list, workspace.id, broken.id);
    ASSERT_TRUE(withoutBroken);
    // Removal goes by id, so an entry whose address can't be parsed is removed like any other.
    EXPECT_EQ((*withoutBroken)[1].favorites, (std::vector{a, c, twin}));
}

// The switcher's edits reach every window of the profile.
TEST(WorkspaceEditsTest, AppliedEditsShowInTheProfilesOtherWindow) {
    test::TestWindows windows;
    auto first = windows.makeWindow();
    auto second = windows.makeWindow();
    // The id is kept because the position changes below: the workspace starts at index 1 and ends
    // at index 0.
    const auto id = first->workspaces()[1].id;
    // The result is dereferenced directly, which needs an edit that applies: here a known id and a
    // name that isn't blank.
    first->applyWorkspaces(*WorkspaceEdits::rename(first->workspaces(), id, " Errands "));
    EXPECT_EQ(second->workspaces()[1].name, "Errands");
    first->applyWorkspaces(*WorkspaceEdits::move(first->workspaces(), id, -1));
    EXPECT_EQ(second->workspaces()[0].id, id);
}

TEST(WorkspaceEditsTest, AFourthWorkspaceGetsColourThreeAndBecomesActive) {
    test::TestWindows windows;
    auto window = windows.makeWindow();
    ASSERT_EQ(window->workspaces().size(), 3u);
    // An empty name is replaced by "New Workspace". With three workspaces present, the new one
    // lands at index 3 and takes colour 3.
    window->addWorkspace("");
    ASSERT_EQ(window->workspaces().size(), 4u);
    EXPECT_EQ(window->workspaces()[3].colorIndex, 3);
    EXPECT_EQ(window->workspaces()[3].name, "New Workspace");
    EXPECT_EQ(window->activeWorkspaceID(), window->workspaces()[3].id);
}

}  // namespace
