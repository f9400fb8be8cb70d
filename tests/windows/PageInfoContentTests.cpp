/*
 * Checks the texts, choices and button states that describe a page's permissions, content blocker,
 * cookies and connection. A permission choice pairs a tag with a label; the tag converts to an
 * optional decision and back, with nullopt standing for the default. The blocker state combines a
 * global setting with a list of hosts. Expiry dates are written in the format of the locale, so
 * the cookie test pins that first.
 */
#include "windows/presenters/PageInfoContent.hpp"

#include "base/LocaleFormat.hpp"
#include "support/PinnedLocale.hpp"

#include <gtest/gtest.h>

using namespace quarn;
using Choice = PageInfoContent::Choice;

TEST(PageInfoContent, PermissionChoicesNameTheDefaultAndOfferAskOnlyForDevices) {
    // The first label names what applies while no decision is stored, so changing a permission's
    // default also changes the text expected here. The order of the choices is compared too.
    struct Case {
        SitePermission permission;
        std::vector<Choice> choices;
    } cases[] = {
        {SitePermission::camera,
         {{"default", "Default (Ask)"}, {"ask", "Ask"}, {"allow", "Allow"}, {"deny", "Deny"}}},
        {SitePermission::microphone,
         {{"default", "Default (Ask)"}, {"ask", "Ask"}, {"allow", "Allow"}, {"deny", "Deny"}}},
        {SitePermission::popups, {{"default", "Default (Deny)"}, {"allow", "Allow"}, {"deny", "Deny"}}},
        {SitePermission::javascript, {{"default", "Default (Allow)"}, {"allow", "Allow"}, {"deny", "Deny"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(PageInfoContent::choices(c.permission), c.choices);
}

TEST(PageInfoContent, TagsMapToDecisionsAndBack) {
    EXPECT_EQ(PageInfoContent::tag(std::nullopt), "default");
    // Each decision must come back from its own tag, so two decisions sharing one tag would fail
    // here.
    for (auto decision : {PermissionDecision::ask, PermissionDecision::allow, PermissionDecision::deny})
        EXPECT_EQ(PageInfoContent::decision(PageInfoContent::tag(decision)), decision);
    // An unknown tag gives the same nullopt as "default", so a misspelt one reads as no decision
    // and raises no error.
    EXPECT_EQ(PageInfoContent::decision("default"), std::nullopt);
    EXPECT_EQ(PageInfoContent::decision("Allow"), std::nullopt) << "tags are exact";
}

TEST(PageInfoContent, BlockerButtonStates) {
    AppSettings settings;
    settings.contentBlockerEnabled = true;
    EXPECT_EQ(PageInfoContent::blockerButton(settings, "www.example.com"), (PageInfoContent::BlockerButton{"On", true}));
    settings.blockerDisabledHosts = {"example.com"};
    EXPECT_EQ(PageInfoContent::blockerButton(settings, "www.example.com"),
              (PageInfoContent::BlockerButton{"Off", true}));
    settings.contentBlockerEnabled = false;
    settings.blockerDisabledHosts.clear();
    // No host is listed any more, so both the label and the false come from the global setting.
    EXPECT_EQ(PageInfoContent::blockerButton(settings, "www.example.com"),
              (PageInfoContent::BlockerButton{"Off", false}));
}

TEST(PageInfoContent, CookieDetails) {
    // Must live to the end of the test, because the written date "Jan 5, 2027" below depends on
    // the locale it pins.
    quarn::test::PinnedLocale locale;
    const Date expiry = *parseISO8601("2027-01-05T12:00:00Z");
    // The last two flags are Secure and HttpOnly, in that order, and a cookie without an expiry
    // date is described as a session cookie.
    HTTPCookie session{"sid", "1", ".example.com", "/", std::nullopt, false, false};
    HTTPCookie strict{"token", "2", "www.example.com", "/", expiry, true, true};
    HTTPCookie secure{"pref", "3", "example.com", "/", expiry, true, false};
    EXPECT_EQ(PageInfoContent::cookieDetails(session), ".example.com · session");
    // The date is compared with the formatter's own output here and with written text in the next
    // check, so a change of formatter and a change of format both show up.
    EXPECT_EQ(PageInfoContent::cookieDetails(strict),
              "www.example.com · Secure · HttpOnly · until " + formatAbbreviatedDate(expiry));
    EXPECT_EQ(PageInfoContent::cookieDetails(secure), "example.com · Secure · until Jan 5, 2027");
    EXPECT_EQ(PageInfoContent::cookiesCaption(0), "Cookies (0)");
    EXPECT_EQ(PageInfoContent::deleteCookieLabel(strict), "Delete cookie token");
}

TEST(PageInfoContent, SiteAndConnection) {
    // co.uk is a public suffix, so the site is that suffix with one more label, and not just the
    // last two labels.
    EXPECT_EQ(PageInfoContent::siteText(*Url::parse("https://www.shop.example.co.uk/a")), "example.co.uk");
    EXPECT_EQ(PageInfoContent::siteText(*Url::parse("file:///tmp/a.html")), "Local file");
    EXPECT_EQ(PageInfoContent::connection(SecurityState::secure).symbol, "lock.fill");
    EXPECT_EQ(PageInfoContent::connection(SecurityState::secure).tint, PageInfoContent::Tint::green);
    EXPECT_EQ(PageInfoContent::connection(SecurityState::insecure).tint, PageInfoContent::Tint::orange);
    EXPECT_EQ(PageInfoContent::connection(SecurityState::none).text, "");
}
