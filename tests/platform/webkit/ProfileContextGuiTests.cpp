/*
 * Runs profile contexts against real WebKit sessions and a loopback server, and looks at the
 * results from three sides: the cookies the server receives, the cookies the store lists, and the
 * files left on disk. A TabView loads "/set" to create data and "/check" to make the engine send
 * what it still holds. Asynchronous store calls go through await(), which runs the main loop until
 * they answer. Views are destroyed before their contexts are released, since the tests then remove
 * stores or compare folders.
 */
#include "app/ProfileContext.hpp"

#include "platform/webkit/WebKitWebsiteDataStores.hpp"
#include "platform/webkit/WebViewConfiguration.hpp"
#include "support/FakeWebsiteDataStores.hpp"
#include "support/LoopbackServer.hpp"
#include "support/ManualScheduler.hpp"
#include "support/ScratchFolder.hpp"
#include "support/StubEngineEnvironment.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/WebViewTesting.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>

#include <set>

using namespace quarn;
using quarn::test::LoopbackServer;
using quarn::test::runMainLoopUntil;

namespace {

// A web view of a tab of `context`, owned by the test.
struct TabView {
    // Sinking the floating reference makes the test an owner, so the view lives without a window
    // until the destructor lets go.
    TabView(const ProfileContext& context, const EngineEnvironment& environment) {
        view = makeWebViewConfiguration(context, environment).createWebView();
        g_object_ref_sink(view);
    }
    ~TabView() { g_object_unref(view); }
    WebKitWebView* view;
};

// "/set" sets two cookies (one by header, one by script) and local storage;
// "/check" lets the test see the Cookie header sent.
void serveCookiePages(LoopbackServer& server) {
    // The header's cookie exists before the page's script runs, which is why zeta precedes alpha
    // in the Cookie header sent later.
    server.get("/set", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", "zeta=1; Path=/");
        res.set_content("<!doctype html><script>document.cookie = 'alpha=2; path=/';"
                        "localStorage.setItem('k', 'v');</script>",
                        "text/html");
    });
    server.get("/check", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<!doctype html><title>check</title>", "text/html");
    });
}

// "<no request>" keeps a page that was never fetched apart from a request that carried no cookies,
// which gives an empty string.
std::string lastCookieHeader(const LoopbackServer& server) {
    auto requests = server.requestsTo("/check");
    if (requests.empty()) return "<no request>";
    return requests.back().headers.get("Cookie").value_or("");
}

// T has to be named by the caller, as it cannot be deduced from a lambda. If no answer comes, the
// expectation fails and a default T is returned, so the calling test carries on.
template <typename T>
T await(const std::function<void(std::function<void(T)>)>& start) {
    std::optional<T> result;
    start([&](T value) { result = std::move(value); });
    EXPECT_TRUE(runMainLoopUntil([&] { return result.has_value(); }));
    return result.value_or(T{});
}

// Sorted because directory iteration has no fixed order, so that two snapshots can be compared. It
// records paths and not contents, so a change inside an existing file goes unnoticed.
std::vector<std::string> tree(const std::filesystem::path& root) {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        out.push_back(entry.path().lexically_relative(root).string());
    std::sort(out.begin(), out.end());
    return out;
}

// root must stay ahead of dataStores, which is built from its path and has to be gone before the
// folder is.
class ProfileContextGui : public ::testing::Test {
protected:
    test::ScratchFolder root;
    WebKitWebsiteDataStores dataStores{root.path()};
    test::StubEngineEnvironment environment;
    Profile profile;
    LoopbackServer server;

    void SetUp() override { serveCookiePages(server); }
    std::shared_ptr<ProfileContext> openProfile() {
        return ProfileContext::open(profile, root / "Profiles" / profile.id.toString(), dataStores);
    }
};

}  // namespace

TEST_F(ProfileContextGui, ListsAndClearsTheDataOfASiteInTheEngine) {
    auto context = openProfile();
    EXPECT_EQ(dataStores.persistentStore(profile.id), context->dataStore) << "one store per profile while in use";
    {
        // The inner scope ends the view before the test tries to remove the store.
        TabView tab(*context, environment);
        auto* session = static_cast<WebKitWebsiteDataStore&>(*context->dataStore).networkSession();
        EXPECT_EQ(webkit_web_view_get_network_session(tab.view), session);
        ASSERT_TRUE(test::loadAndWait(tab.view, server.url("/set")));
        ASSERT_TRUE(test::loadAndWait(tab.view, server.url("/check")));
        // The header gives the cookies in the order they were set, while the list fetched below
        // has alpha first.
        EXPECT_EQ(lastCookieHeader(server), "zeta=1; alpha=2");

        auto cookies = await<std::vector<HTTPCookie>>([&](auto done) { context->cookies("127.0.0.1", done); });
        ASSERT_EQ(cookies.size(), 2u);
        EXPECT_EQ(cookies[0].name, "alpha");
        EXPECT_EQ(cookies[1].name, "zeta");
        EXPECT_EQ(cookies[1].value, "1");
        EXPECT_EQ(cookies[1].domain, "127.0.0.1");
        EXPECT_TRUE(await<std::vector<HTTPCookie>>([&](auto done) { context->cookies("other.example", done); }).empty());

        // The number tells how many entries were cleared, so a site without data gives 0.
        EXPECT_EQ(await<int>([&](auto done) { context->clearSiteData("other.example", done); }), 0);
        // A lower bound, because the site has both cookies and local storage and the test does not
        // fix how the engine groups them.
        EXPECT_GE(await<int>([&](auto done) { context->clearSiteData("127.0.0.1", done); }), 1);
        EXPECT_TRUE(await<std::vector<HTTPCookie>>([&](auto done) { context->cookies("127.0.0.1", done); }).empty());
        // Asks the engine itself: after clearing, a fresh request must go out without cookies, not
        // just the list be empty.
        ASSERT_TRUE(test::loadAndWait(tab.view, server.url("/check")));
        EXPECT_EQ(lastCookieHeader(server), "");
    }
    EXPECT_TRUE(std::filesystem::exists(dataStores.dataDirectory(profile.id)));
    EXPECT_EQ(root.entries(), (std::vector<std::string>{"Caches", "Profiles", "WebsiteData"}))
        << "everything under the storage root";

    // The context still holds the store, so removal is refused. Once reset() drops that hold, the
    // same call succeeds and both folders are gone.
    EXPECT_FALSE(dataStores.removePersistentStore(profile.id)) << "still in use";
    context.reset();
    EXPECT_TRUE(dataStores.removePersistentStore(profile.id));
    EXPECT_FALSE(std::filesystem::exists(dataStores.dataDirectory(profile.id)));
    EXPECT_FALSE(std::filesystem::exists(dataStores.cacheDirectory(profile.id)));
}

TEST_F(ProfileContextGui, ClearingASiteLeavesItsNeighboursUnderTheSameSuffix) {
    auto context = openProfile();
    auto* session = static_cast<WebKitWebsiteDataStore&>(*context->dataStore).networkSession();
    WebKitCookieManager* jar = webkit_network_session_get_cookie_manager(session);
    for (const char* domain : {"alice.github.io", "bob.github.io", "www.example.co.uk", "other.co.uk"}) {
        // The lifetime of 3600 seconds keeps the cookies from expiring during the test.
        SoupCookie* cookie = soup_cookie_new("id", "1", domain, "/", 3600);
        bool added = false;
        // The callback writes to a local of this loop pass, so the wait below must finish before
        // the pass ends.
        webkit_cookie_manager_add_cookie(
            jar, cookie, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer done) {
                *static_cast<bool*>(done) =
                    webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
            },
            &added);
        soup_cookie_free(cookie);
        ASSERT_TRUE(runMainLoopUntil([&] { return added; })) << domain;
    }
    // Asks the store anew on each call, so every comparison sees the state after the latest
    // clearing.
    auto domains = [&] {
        std::set<std::string> out;
        for (const auto& cookie :
             await<std::vector<HTTPCookie>>([&](auto done) { context->dataStore->fetchCookies(done); }))
            out.insert(cookie.domain);
        return out;
    };
    // All four must be present at first, or a domain missing later would prove nothing.
    ASSERT_EQ(domains().size(), 4u);

    // The count is 1 because just the one matching site is cleared. The set compared next shows
    // that it was the right one.
    EXPECT_EQ(await<int>([&](auto done) { context->clearSiteData("alice.github.io", done); }), 1);
    EXPECT_EQ(domains(), (std::set<std::string>{"bob.github.io", "www.example.co.uk", "other.co.uk"}));
    EXPECT_EQ(await<int>([&](auto done) { context->clearSiteData("www.example.co.uk", done); }), 1);
    EXPECT_EQ(domains(), (std::set<std::string>{"bob.github.io", "other.co.uk"}));
}

TEST_F(ProfileContextGui, PrivateContextsShareNoCookiesAndWriteNothing) {
    // The profile's own website data stays out of it: WebKit sets a persistent
    // session's folders up in its own time.
    test::ManualScheduler scheduler;
    test::FakeWebsiteDataStores profileStores(scheduler);
    auto parent = ProfileContext::open(profile, root / "Profiles" / profile.id.toString(), profileStores);
    // Taken once the parent profile has made its own files, so that a difference at the end comes
    // from the private contexts.
    const auto before = tree(root.path());
    // Both private contexts use the real WebKit stores, while the parent was opened with the fake
    // ones.
    auto first = ProfileContext::openPrivate(*parent, dataStores);
    auto second = ProfileContext::openPrivate(*parent, dataStores);
    {
        TabView one(*first, environment), two(*second, environment);
        ASSERT_TRUE(test::loadAndWait(one.view, server.url("/set")));
        ASSERT_TRUE(test::loadAndWait(one.view, server.url("/check")));
        EXPECT_EQ(lastCookieHeader(server), "zeta=1; alpha=2");
        // The first window has just sent both cookies, so an empty header here shows separate
        // storage and not a failed "/set".
        ASSERT_TRUE(test::loadAndWait(two.view, server.url("/check")));
        EXPECT_EQ(lastCookieHeader(server), "") << "the other private window sends none of them";

        // Clearing answers through a callback, and a request sent before that could still carry
        // the old cookies.
        bool removed = false;
        first->removeAllWebsiteData([&] { removed = true; });
        ASSERT_TRUE(runMainLoopUntil([&] { return removed; }));
        ASSERT_TRUE(test::loadAndWait(one.view, server.url("/check")));
        EXPECT_EQ(lastCookieHeader(server), "");
    }
    // Released before the second snapshot, so files written while the contexts close would be
    // noticed too.
    first.reset();
    second.reset();
    EXPECT_EQ(tree(root.path()), before) << "private windows write nothing under the storage root";
}
