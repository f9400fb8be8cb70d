#include "base/RecentlyKept.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace quarn;

// A value asked for again becomes the newest, so the one pushed out by a new value
// is the one least lately used; a value found is not made again.
TEST(RecentlyKept, KeepsTheLatelyUsedAndMakesOnlyWhatIsMissing) {
    RecentlyKept<std::string> kept(3);
    int made = 0;
    auto get = [&](const std::string& value) {
        return kept.findOrKeep([&](const std::string& v) { return v == value; },
                               [&] {
                                   ++made;
                                   return value;
                               });
    };
    for (const char* v : {"a", "b", "c"}) EXPECT_EQ(get(v), v);
    EXPECT_EQ(made, 3);
    EXPECT_EQ(get("a"), "a");  // found: now the newest
    EXPECT_EQ(made, 3);
    EXPECT_EQ(get("d"), "d");  // pushes out b, the least lately used
    EXPECT_EQ(made, 4);
    auto has = [&](const std::string& value) { return kept.find([&](const std::string& v) { return v == value; }); };
    EXPECT_FALSE(has("b"));
    EXPECT_TRUE(has("a"));
    EXPECT_TRUE(has("c"));
    EXPECT_TRUE(has("d"));
}
