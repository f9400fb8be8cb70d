/*
 * Checks how SidebarBadge::forWindow turns a window's profile context and the current profile list
 * into a badge kind, text, symbol and colour. The fixture opens one context on the "Work" profile,
 * and each test passes it, or a private context made from it, with a profile list of its own.
 */
#include "windows/presenters/SidebarBadge.hpp"

#include "app/ProfileContext.hpp"
#include "support/FakeWebsiteDataStores.hpp"
#include "support/ScratchFolder.hpp"
#include "support/windows/FakeWindowEnvironment.hpp"

#include <gtest/gtest.h>

using namespace quarn;

namespace {

class SidebarBadgeTest : public ::testing::Test {
protected:
    test::FakeWindowEnvironment env;
    test::ScratchFolder root{"quarn-sidebar-badge"};
    test::FakeWebsiteDataStores dataStores{env.clock()};
    Profile work = [] {
        Profile p;
        p.name = "Work";
        p.symbol = "briefcase";
        p.colorIndex = 4;
        return p;
    }();
    Profile home = [] {
        Profile p;
        p.name = "Home";
        return p;
    }();
    // Stays the last member: it is built from work, root and dataStores, and members are
    // initialised in declaration order.
    std::shared_ptr<ProfileContext> context = ProfileContext::open(work, root / "Work", dataStores);
};

TEST_F(SidebarBadgeTest, PrivateComesFirstThenTheProfileOnceThereAreTwo) {
    auto privateContext = ProfileContext::openPrivate(*context, dataStores);
    using Kind = SidebarBadge::Kind;
    struct Case {
        const char* name;
        bool isPrivate;
        std::vector<Profile> profiles;
        Kind kind;
        std::string text;
    };
    // The two-profile row puts home first, so "Work" must come from matching the window's own
    // profile and not from taking the first entry.
    const Case cases[] = {
        {"private window with one profile", true, {work}, Kind::privateWindow, "Private"},
        {"private window with two profiles", true, {work, home}, Kind::privateWindow, "Private"},
        {"two profiles", false, {home, work}, Kind::profile, "Work"},
        {"one profile", false, {work}, Kind::none, ""},
        {"no profile list yet", false, {}, Kind::none, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto badge = SidebarBadge::forWindow(c.isPrivate ? *privateContext : *context, c.profiles);
        EXPECT_EQ(badge.kind, c.kind);
        EXPECT_EQ(badge.text, c.text);
        if (c.kind == Kind::privateWindow) EXPECT_EQ(badge.symbol, "eyeglasses");
        if (c.kind == Kind::profile) {
            EXPECT_EQ(badge.symbol, "briefcase");
            EXPECT_EQ(badge.colorIndex, 4);
        }
    }
}

TEST_F(SidebarBadgeTest, AProfileRenamedSinceTheWindowOpenedShowsItsNewName) {
    // The context was opened while the profile was still "Work" with colour 4, so "Office" and 1
    // can only come from the list passed in.
    Profile renamed = work;
    renamed.name = "Office";
    renamed.colorIndex = 1;
    const auto badge = SidebarBadge::forWindow(*context, {home, renamed});
    EXPECT_EQ(badge.text, "Office");
    EXPECT_EQ(badge.colorIndex, 1);
}

}  // namespace
