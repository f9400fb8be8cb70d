/*
 * Checks that a UUID's text form survives parsing and printing, that malformed text is refused,
 * and that random values are distinct.
 */
#include "base/Uuid.hpp"

#include <gtest/gtest.h>

using quarn::Uuid;

TEST(Uuid, WritesUpperCaseAndReadsAnyCase) {
    auto u = Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->toString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(Uuid::parse(u->toString()), u);
}

TEST(Uuid, RejectsMalformedText) {
    for (const char* bad : {"", "E621E1F8C36C495A93FC0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5",
                            "G621E1F8-C36C-495A-93FC-0C247A3E6E5F", "E621E1F8-C36C-495A-93FC_0C247A3E6E5F"})
        EXPECT_FALSE(Uuid::parse(bad)) << bad;
}

TEST(Uuid, RandomIsVersion4AndDistinct) {
    auto a = Uuid::random(), b = Uuid::random();
    EXPECT_NE(a, b);
    // Index 14 follows eight digits, a dash, four digits and a dash, so it holds the version
    // digit.
    EXPECT_EQ(a.toString()[14], '4');
    EXPECT_FALSE(a.isNil());
    EXPECT_TRUE(Uuid().isNil());
}
