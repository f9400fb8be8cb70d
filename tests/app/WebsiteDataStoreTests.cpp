/*
 * Checks how website data is matched to a site, using a fake store whose record names, cookie jar
 * and removals the tests can set and inspect. A host is reduced to its site by the public suffix
 * list, and records or cookies are then picked by that site. Answers come through callbacks that
 * the ManualScheduler holds back, so each test makes its call, runs the pending work and only then
 * looks at the result.
 */
#include "app/WebsiteDataStore.hpp"

#include "support/FakeWebsiteDataStore.hpp"
#include "support/ManualScheduler.hpp"

#include <gtest/gtest.h>

using namespace quarn;
using quarn::test::FakeWebsiteDataStore;
using quarn::test::ManualScheduler;

namespace {

// Builds a cookie with path "/", so tests about other paths must set the path afterwards.
HTTPCookie cookie(std::string name, std::string domain, std::string value = "v") {
    HTTPCookie c;
    c.name = std::move(name);
    c.domain = std::move(domain);
    c.value = std::move(value);
    c.path = "/";
    return c;
}

}  // namespace

TEST(WebsiteDataStore, ClearsTheRecordsOfASite) {
    // Named as the engine names them: the registrable domain by the public
    // suffix list, or the host where there is none.
    const std::vector<std::string> all = {"example.org",     "other.org",     "example.co.uk",
                                          "other.co.uk",     "alice.github.io", "bob.github.io",
                                          "b.x.compute.amazonaws.com",        "127.0.0.1",
                                          "localhost",       "Local files"};
    struct Case {
        const char* host;
        std::vector<std::string> removed;
    } cases[] = {
        {"example.org", {"example.org"}},
        {"WWW.Example.org", {"example.org"}},
        {"www.example.co.uk", {"example.co.uk"}},
        {"alice.github.io", {"alice.github.io"}},  // a site of its own under a shared suffix
        {"www.alice.github.io", {"alice.github.io"}},
        {"github.io", {}},  // the suffix itself is no owner of the sites under it
        {"co.uk", {}},
        {"a.b.x.compute.amazonaws.com", {"b.x.compute.amazonaws.com"}},
        {"127.0.0.1", {"127.0.0.1"}},
        {"localhost", {"localhost"}},
        {"nothing.test", {}},
    };
    for (const auto& c : cases) {
        // The scheduler is declared before the store that is given it, so it is destroyed after
        // it.
        ManualScheduler scheduler;
        FakeWebsiteDataStore store(scheduler);
        store.recordNames = all;
        // An empty optional means no answer yet, which a plain 0 could not be told apart from.
        std::optional<int> count;
        store.clearSiteData(c.host, [&](int n) { count = n; });
        EXPECT_FALSE(count) << "answered later";
        scheduler.runPending();
        ASSERT_TRUE(count) << c.host;
        EXPECT_EQ(*count, static_cast<int>(c.removed.size())) << c.host;
        // ASSERT, because the next check reads removals[0]. For "co.uk" there is still one
        // removal, with an empty list.
        ASSERT_EQ(store.removals.size(), 1u) << c.host << ": removal made even when nothing matched";
        EXPECT_EQ(store.removals[0], c.removed) << c.host;
    }
}

TEST(WebsiteDataStore, ListsTheCookiesOfASite) {
    // The jar mixes domains with a leading dot, a trailing dot and capitals, and one that is only
    // a dot, which belongs to no site and is never listed.
    const std::vector<HTTPCookie> jar = {
        cookie("session", ".example.com"),  cookie("id", "shop.example.com", "1"), cookie("ample", "ample.com"),
        cookie("Alpha", "EXAMPLE.COM."),    cookie("id", "cdn.example.com", "2"),  cookie("other", "other.com"),
        cookie("parent", "co.xy"),          cookie("site", "news.co.xy"),         cookie("empty", "."),
        cookie("deep", "a.b.shop.example.com"), cookie("a", "alice.github.io"),     cookie("b", ".bob.github.io"),
    };
    // Name and domain together tell the two "id" cookies apart. Domains are shown as stored, so
    // "EXAMPLE.COM." keeps its capitals and dot.
    auto names = [](const std::vector<HTTPCookie>& cookies) {
        std::vector<std::string> out;
        for (const auto& c : cookies) out.push_back(c.name + "@" + c.domain);
        return out;
    };
    // Asking for one host lists the cookies of its whole site, so shop.example.com also gets the
    // one of cdn.example.com. The list is ordered by name, and the two "id" cookies stay in jar
    // order, shop before cdn.
    struct Case {
        const char* host;
        std::vector<std::string> listed;
    } cases[] = {
        {"shop.example.com",
         {"Alpha@EXAMPLE.COM.", "deep@a.b.shop.example.com", "id@shop.example.com", "id@cdn.example.com",
          "session@.example.com"}},
        {"example.com",  // "ample.com" is another site
         {"Alpha@EXAMPLE.COM.", "deep@a.b.shop.example.com", "id@shop.example.com", "id@cdn.example.com",
          "session@.example.com"}},
        {"News.Co.XY", {"parent@co.xy", "site@news.co.xy"}},  // a parent shorter than the site
        {"ample.com", {"ample@ample.com"}},
        {"www.alice.github.io", {"a@alice.github.io"}},  // not the other sites under github.io
        {"unknown.test", {}},
    };
    for (const auto& c : cases) {
        ManualScheduler scheduler;
        FakeWebsiteDataStore store(scheduler);
        store.cookieJar = jar;
        std::optional<std::vector<HTTPCookie>> listed;
        store.cookies(c.host, [&](std::vector<HTTPCookie> cookies) { listed = std::move(cookies); });
        scheduler.runPending();
        ASSERT_TRUE(listed) << c.host;
        EXPECT_EQ(names(*listed), c.listed) << c.host;
    }
}

TEST(WebsiteDataStore, RemovesAllWebsiteData) {
    ManualScheduler scheduler;
    FakeWebsiteDataStore store(scheduler);
    // Both kinds of data are filled in, so the call has something to remove.
    store.recordNames = {"a.example", "b.example"};
    store.cookieJar = {cookie("x", "a.example")};
    bool done = false;
    store.removeAllWebsiteData([&] { done = true; });
    scheduler.runPending();
    EXPECT_TRUE(done);
    // Everything goes in one engine call, not in one removal per record.
    EXPECT_EQ(store.removeAllCalls, 1);
    EXPECT_TRUE(store.recordNames.empty());
}

TEST(WebsiteDataStore, DeletesOnlyTheCookieOfTheSameNameDomainAndPath) {
    ManualScheduler scheduler;
    FakeWebsiteDataStore store(scheduler);
    // This stands for a cookie shown in a list earlier; the jar below holds the same one with a
    // newer value.
    HTTPCookie listed = cookie("id", "www.example.com", "old");
    HTTPCookie otherPath = cookie("id", "www.example.com");
    otherPath.path = "/account";
    // Each neighbour differs from the listed cookie in one respect: a different domain, a parent
    // domain with a leading dot, another path or another name. Only the one that differs in value
    // alone is the same cookie.
    store.cookieJar = {cookie("id", "ample.com"), cookie("id", ".example.com"), otherPath,
                       cookie("id", "www.example.com", "new"), cookie("other", "www.example.com")};

    // The value changed since the list was read: the same cookie still goes.
    bool done = false;
    store.deleteCookie(listed, [&] { done = true; });
    scheduler.runPending();
    ASSERT_TRUE(done);
    std::vector<std::pair<std::string, std::string>> left;
    for (const auto& c : store.cookieJar) left.emplace_back(c.domain + c.path, c.name);
    EXPECT_EQ(left, (std::vector<std::pair<std::string, std::string>>{{"ample.com/", "id"},
                                                                      {".example.com/", "id"},
                                                                      {"www.example.com/account", "id"},
                                                                      {"www.example.com/", "other"}}));

    // A cookie that is gone already completes without touching anything.
    done = false;
    store.deleteCookie(listed, [&] { done = true; });
    scheduler.runPending();
    EXPECT_TRUE(done);
    // Five cookies less the one deleted; the second call must not fall back to a near match such
    // as the one under /account.
    EXPECT_EQ(store.cookieJar.size(), 4u);
}
