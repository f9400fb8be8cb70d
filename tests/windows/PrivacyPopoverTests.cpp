#include "windows/presenters/PrivacyPopover.hpp"

#include "support/windows/CommandWindowFixture.hpp"

#include <gtest/gtest.h>

using namespace quarn;
using namespace quarn::test;

namespace {

const std::string kExplanation =
    " rules block known third-party trackers and ad servers before they load. Quarn Browser cannot count what was "
    "blocked: WebKit applies the rules itself and reports nothing back.";

class PrivacyPopoverTest : public CommandTest {};

}  // namespace

TEST_F(PrivacyPopoverTest, ContentFollowsTheSettingsAndTheSite) {
    struct Case {
        const char* name;
        std::string address;
        bool blockerEnabled;
        std::vector<std::string> disabledHosts;
        bool isProtected;
        std::optional<std::string> siteSwitch;
        bool settingsNote;
    };
    const Case cases[] = {
        {"protected site", "https://news.example.co.uk/a", true, {}, true, "Turn Off for example.co.uk", false},
        {"exempt site", "https://example.org/", true, {"example.org"}, false, "Turn On for example.org", false},
        {"sub-domain of an exempt site", "https://shop.example.org/", true, {"example.org"}, false,
         "Turn On for example.org", false},
        {"other site with similar name", "https://notexample.org/", true, {"example.org"}, true,
         "Turn Off for notexample.org", false},
        {"no host", "file:///home/user/page.html", true, {}, true, std::nullopt, false},
        {"blocker off in settings", "https://example.org/", false, {}, false, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state->tearDownTabs();
        auto tab = open(c.address);
        AppSettings settings;
        settings.contentBlockerEnabled = c.blockerEnabled;
        settings.blockerDisabledHosts = c.disabledHosts;

        const auto content = PrivacyPopoverContent::make(*tab, settings, 1200);
        const auto button = PrivacyPopoverContent::makeForButton(*tab, settings);
        EXPECT_EQ(button.host, content.host);
        EXPECT_EQ(button.isProtected, content.isProtected);
        EXPECT_EQ(button.symbol, content.symbol);
        EXPECT_EQ(content.isProtected, c.isProtected);
        EXPECT_EQ(content.symbol, c.isProtected ? "shield.lefthalf.filled" : "shield.slash");
        EXPECT_EQ(content.title,
                  c.isProtected ? "Content blocker is on for this site" : "Content blocker is off for this site");
        EXPECT_EQ(content.siteSwitchTitle, c.siteSwitch);
        EXPECT_EQ(content.settingsNote.has_value(), c.settingsNote);
        if (c.settingsNote) {
            EXPECT_EQ(*content.settingsNote, "The content blocker is turned off in Settings.");
        }
    }
}

TEST_F(PrivacyPopoverTest, ExplanationCarriesTheRuleCount) {
    auto tab = open("https://example.com/");
    EXPECT_EQ(PrivacyPopoverContent::make(*tab, AppSettings{}, 0).explanation, "0" + kExplanation);
    EXPECT_EQ(PrivacyPopoverContent::make(*tab, AppSettings{}, 45).explanation, "45" + kExplanation);
}

TEST_F(PrivacyPopoverTest, SiteSwitchClosesThePopoverAndSwitchesTheSite) {
    open("https://example.com/");
    PrivacyPopover popover(*state);
    EXPECT_EQ(PrivacyPopover::buttonLabel(), "Privacy protection");
    popover.toggle();
    ASSERT_TRUE(popover.showing());

    popover.chooseSiteSwitch();
    EXPECT_FALSE(popover.showing());
    ASSERT_FALSE(env.storedSettings.empty());
    EXPECT_EQ(env.storedSettings.back().blockerDisabledHosts, std::vector<std::string>{"example.com"});
}

TEST_F(PrivacyPopoverTest, PageInformationClosesThePopoverAndOpensThePanel) {
    open("https://example.com/");
    PrivacyPopover popover(*state);
    EXPECT_TRUE(popover.pageInformationAvailable());
    popover.toggle();
    popover.choosePageInformation();
    EXPECT_FALSE(popover.showing());
    EXPECT_EQ(state->rightPanel(), RightPanel::pageInfo);
}
