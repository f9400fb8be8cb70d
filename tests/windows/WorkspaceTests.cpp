/*
 * Covers the data type behind a workspace: the default list, the values of an empty object, and
 * the JSON form with its nested favorites. Identifiers are made anew for each object, so comparing
 * two default lists needs them aligned first. Reading back is strict at both levels, as a missing
 * key in the workspace or in one of its favorites raises JsonError.
 */
#include "windows/Workspace.hpp"

#include <gtest/gtest.h>

namespace quarn {
namespace {

TEST(WorkspaceTest, DefaultsAreThreeWorkspacesWithFreshIdentifiers) {
    auto first = Workspace::defaults();
    auto second = Workspace::defaults();
    ASSERT_EQ(first.size(), 3u);

    struct Expected {
        const char* name;
        const char* symbol;
        int colorIndex;
    };
    const Expected expected[] = {{"Personal", "person", 0}, {"Research", "books.vertical", 1},
                                 {"Development", "hammer", 2}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(first[i].name, expected[i].name);
        EXPECT_EQ(first[i].symbol, expected[i].symbol);
        EXPECT_EQ(first[i].colorIndex, expected[i].colorIndex);
        // Ids must differ between two calls, or separately created default lists would contain the
        // same workspaces.
        EXPECT_NE(first[i].id, second[i].id);
    }
    EXPECT_TRUE(first[0].favorites.empty());
    EXPECT_TRUE(first[1].favorites.empty());
    ASSERT_EQ(first[2].favorites.size(), 2u);
    EXPECT_EQ(first[2].favorites[0].title, "localhost:3000");
    EXPECT_EQ(first[2].favorites[0].url, "http://localhost:3000");
    EXPECT_EQ(first[2].favorites[1].title, "localhost:8080");
    EXPECT_EQ(first[2].favorites[1].url, "http://localhost:8080");
    EXPECT_NE(first[2].favorites[0].id, second[2].favorites[0].id);

    // Apart from identifiers the two lists are the same.
    for (size_t i = 0; i < 3; ++i) {
        // Overwriting the ids in the second list, favorites included, lets the single comparison
        // below cover everything else, even fields not checked above.
        second[i].id = first[i].id;
        for (size_t f = 0; f < second[i].favorites.size(); ++f) second[i].favorites[f].id = first[i].favorites[f].id;
    }
    EXPECT_EQ(first, second);
}

TEST(WorkspaceTest, NewWorkspaceHasTheStackSymbol) {
    EXPECT_EQ(Workspace{}.symbol, "square.stack.3d.up");
    // Each expression builds its own temporary, so this compares the ids of two separate objects.
    EXPECT_NE(Workspace{}.id, Workspace{}.id);
}

TEST(WorkspaceTest, StoredForm) {
    Workspace workspace{.id = *Uuid::parse("00000000-0000-0000-0000-0000000000AA"),
                        .name = "Work",
                        .symbol = "briefcase",
                        .colorIndex = -1,
                        .favorites = {{.id = *Uuid::parse("00000000-0000-0000-0000-0000000000BB"),
                                       .title = "Docs",
                                       .url = "https://docs.example/a?b=c"}}};
    // A negative colour index is written as it is, and the next check shows that it reads back
    // unchanged. Keys are sorted alphabetically in the favorite as well as in the workspace.
    EXPECT_EQ(json::write(workspace.toJson()),
              R"({"colorIndex":-1,"favorites":[{"id":"00000000-0000-0000-0000-0000000000BB","title":"Docs",)"
              R"("url":"https://docs.example/a?b=c"}],"id":"00000000-0000-0000-0000-0000000000AA","name":"Work",)"
              R"("symbol":"briefcase"})");
    EXPECT_EQ(Workspace::fromJson(workspace.toJson()), workspace);
}

TEST(WorkspaceTest, EveryKeyIsRequired) {
    // The third default is used because it has two favorites; the loop further down erases keys
    // from the second one.
    Workspace workspace = Workspace::defaults()[2];
    for (const char* key : {"id", "name", "symbol", "colorIndex", "favorites"}) {
        Json j = workspace.toJson();
        j.erase(key);
        EXPECT_THROW(Workspace::fromJson(j), JsonError) << key;
    }
    for (const char* key : {"id", "title", "url"}) {
        Json j = workspace.toJson();
        // One incomplete favorite makes the whole workspace unreadable instead of being skipped.
        j["favorites"][1].erase(key);
        EXPECT_THROW(Workspace::fromJson(j), JsonError) << key;
    }
    Json j = workspace.toJson();
    // A fraction is refused, not cut down to 1.
    j["colorIndex"] = 1.5;
    EXPECT_THROW(Workspace::fromJson(j), JsonError);
    j = workspace.toJson();
    j["id"] = "not-a-uuid";
    EXPECT_THROW(Workspace::fromJson(j), JsonError);
}

}  // namespace
}  // namespace quarn
