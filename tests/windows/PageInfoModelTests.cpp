/*
 * Tests a page information model against fakes for the tab's platform, its engine and its cookie
 * store. The model follows its tab: creating it or changing the tab's address starts a cookie
 * load, whose answer arrives when the test runs the fake clock's pending work. Before that, the
 * address can change again or the model can be destroyed, and two of the tests arrange just that.
 * Permission decisions take another path and reach the profile's store and its file without a
 * clock step.
 */
#include "windows/presenters/PageInfoModel.hpp"

#include "app/ProfileContext.hpp"
#include "support/FakeWebsiteDataStore.hpp"
#include "support/tabs/FakeEngineEnvironment.hpp"
#include "support/tabs/FakeTabPlatform.hpp"
#include "support/tabs/TestProfiles.hpp"
#include "tabs/BrowserTab.hpp"
#include "tabs/SitePermissionStore.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace quarn;
using namespace quarn::test;

namespace {

// The arguments are in a different order from HTTPCookie's members, where the value comes straight
// after the name. The cookies have no expiry date, and both flags are off.
HTTPCookie cookie(std::string name, std::string domain, std::string path = "/", std::string value = "v") {
    return {std::move(name), std::move(value), std::move(domain), std::move(path), std::nullopt, false, false};
}

class PageInfoModelTest : public ::testing::Test {
protected:
    // The order matters: profiles uses the platform's clock and the tab is created from all three,
    // so they are built before it and destroyed after it.
    FakeTabPlatform platform;
    FakeEngineEnvironment environment;
    TestProfiles profiles{platform.clock};
    std::shared_ptr<BrowserTab> tab = BrowserTab::create(profiles.persistent, environment, platform);
    // The cast is unchecked and holds only while the persistent test profile has a fake data
    // store.
    FakeWebsiteDataStore& store() { return static_cast<FakeWebsiteDataStore&>(*profiles.persistent->dataStore); }

    void SetUp() override {
        // Four of the six belong to the site example.com. The domain ample.com is the tail of that
        // name as text but another site, so comparing plain endings would wrongly include it. The
        // three cookies named "a" differ in domain or path, which tests that deletion looks at
        // more than the name.
        store().cookieJar = {cookie("b", "www.example.com"),     cookie("a", ".example.com"),
                             cookie("c", "other.example.com"),   cookie("a", "ample.com"),
                             cookie("a", "www.example.com", "/private"), cookie("z", "example.org")};
    }
    std::vector<std::string> listed(const PageInfoModel& model) {
        std::vector<std::string> out;
        for (const auto& c : model.cookies()) out.push_back(c.name + "@" + c.domain + c.path);
        return out;
    }
};

}  // namespace

TEST_F(PageInfoModelTest, ListsTheSiteCookiesAndDeletesExactlyTheChosenOne) {
    tab->url = *Url::parse("https://www.example.com/");
    PageInfoModel model(tab);
    EXPECT_TRUE(model.cookies().empty()) << "the store answers later";
    platform.clock.runPending();
    // Cookies of the whole site are listed, so other.example.com appears on a www page. They are
    // sorted by name and then by domain, where the dot of ".example.com" comes before "www".
    EXPECT_EQ(listed(model), (std::vector<std::string>{"a@.example.com/", "a@www.example.com/private",
                                                       "b@www.example.com/", "c@other.example.com/"}));

    // The same-named cookies of ample.com and of another path stay.
    model.deleteCookie(model.cookies()[0]);
    // One run covers both the deletion and the refreshed list that follows it.
    platform.clock.runPending();
    EXPECT_EQ(listed(model), (std::vector<std::string>{"a@www.example.com/private", "b@www.example.com/",
                                                       "c@other.example.com/"}));
    EXPECT_EQ(store().cookieJar.size(), 5u);
    EXPECT_TRUE(std::any_of(store().cookieJar.begin(), store().cookieJar.end(),
                            [](const HTTPCookie& c) { return c.domain == "ample.com" && c.name == "a"; }));
}

TEST_F(PageInfoModelTest, ALateLoadForAnEarlierPageNeverReplacesTheCurrentList) {
    tab->url = *Url::parse("https://www.example.com/");
    PageInfoModel model(tab);
    // The tab moves on before the store has answered the first load.
    tab->url = *Url::parse("https://example.org/");
    platform.clock.runPending();
    EXPECT_EQ(listed(model), (std::vector<std::string>{"z@example.org/"}));

    // A page without a host lists nothing, also when an earlier answer comes after.
    tab->url = *Url::parse("https://www.example.com/");
    tab->url = *Url::parse("file:///tmp/page.html");
    platform.clock.runPending();
    EXPECT_TRUE(model.cookies().empty());
}

TEST_F(PageInfoModelTest, AnswersAfterTheModelIsGoneAreDropped) {
    tab->url = *Url::parse("https://www.example.com/");
    auto model = std::make_unique<PageInfoModel>(tab);
    // The deletion is requested while the model exists, but the pending work runs after it is
    // gone.
    model->deleteCookie(cookie("b", "www.example.com"));
    model.reset();
    platform.clock.runPending();  // must not touch the freed model
    EXPECT_EQ(store().cookieJar.size(), 5u) << "the deletion itself still happens";
}

TEST_F(PageInfoModelTest, DefaultForgetsTheDecisionAndTheSiteEntry) {
    tab->url = *Url::parse("https://www.example.com/");
    PageInfoModel model(tab);
    auto& permissions = *profiles.persistent->permissions;
    EXPECT_EQ(model.decisionTag(SitePermission::javascript), "default");

    model.setDecisionTag(SitePermission::javascript, "deny");
    // Counts the changes made through the model: 1 after the decision is set and 2 after it is
    // forgotten.
    EXPECT_EQ(model.revision(), 1);
    EXPECT_EQ(permissions.decision(SitePermission::javascript, "example.com"), PermissionDecision::deny)
        << "stored under the host without www";
    EXPECT_EQ(model.decisionTag(SitePermission::javascript), "deny");
    EXPECT_EQ(permissions.store().cached().count("example.com"), 1u);
    // fileText dereferences this value, so the test has to stop here if the store has no file.
    ASSERT_TRUE(permissions.store().url());
    // Opens the file again on each call, so it shows what is on disk and not what the store holds
    // in memory.
    auto fileText = [&] {
        std::ifstream in(*permissions.store().url());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    // No clock step comes before this, so the file must have been written by the time
    // setDecisionTag returned.
    EXPECT_NE(fileText().find("example.com"), std::string::npos);

    // Choosing the default removes the stored decision instead of recording one. It was the site's
    // last decision, so the site's entry goes from memory and from the file too.
    model.setDecisionTag(SitePermission::javascript, "default");
    EXPECT_EQ(model.revision(), 2);
    EXPECT_EQ(model.decisionTag(SitePermission::javascript), "default");
    EXPECT_EQ(permissions.store().cached().count("example.com"), 0u) << "nothing else was stored for the site";
    EXPECT_EQ(fileText().find("example.com"), std::string::npos);
}
