/*
 * Checks that a Property notifies its observer only when a new value compares unequal to the one
 * it holds.
 */
#include "base/Property.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using quarn::Property;

TEST(Property, NotifiesOnlyWhenTheValueChanges) {
    Property<std::string> p{"a"};
    std::vector<std::string> seen;
    p.observe([&](const std::string& v) { seen.push_back(v); });

    EXPECT_FALSE(p.set("a"));
    EXPECT_TRUE(p.set("b"));
    // Assignment makes the same comparison as set, so this repeat adds nothing to seen.
    p = "b";
    p = "c";
    EXPECT_EQ(seen, (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(p.get(), "c");
}

TEST(Property, PointersCompareByIdentity) {
    int a = 1, b = 1;
    Property<int*> p{&a};
    int calls = 0;
    p.observe([&](int* const&) { ++calls; });
    p = &a;
    p = &b;  // equal pointee, different object
    EXPECT_EQ(calls, 1);
}
