/*
 * Runs website data stores against real web views and a local server. A view over a store's
 * session visits "/set" to gain cookies and local storage, then "/check", where the server records
 * the Cookie header the session sent. The tests compare that header with what the store itself
 * reports, before and after clearing, and look at the folder on disk. The store answers through
 * callbacks, which await() turns into plain return values by running the main loop.
 */
#include "platform/webkit/WebKitWebsiteDataStores.hpp"

#include "platform/webkit/WebViewConfiguration.hpp"
#include "support/LoopbackServer.hpp"
#include "support/ScratchFolder.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/WebViewTesting.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

using namespace quarn;
using quarn::test::LoopbackServer;
using quarn::test::runMainLoopUntil;

namespace {

// The cast is unchecked, so the store has to be one made by WebKitWebsiteDataStores, as in both
// tests.
WebKitNetworkSession* sessionOf(const std::shared_ptr<WebsiteDataStore>& store) {
    return static_cast<WebKitWebsiteDataStore&>(*store).networkSession();
}

// A web view over a store's session, owned by the test.
struct View {
    explicit View(const std::shared_ptr<WebsiteDataStore>& store) {
        view = makeWebViewConfiguration(sessionOf(store), AppSettings{}).createWebView();
        // A new widget has a floating reference. Sinking it makes it this struct's own, which the
        // destructor gives back, as no container takes the view here.
        g_object_ref_sink(view);
    }
    ~View() { g_object_unref(view); }
    WebKitWebView* view;
};

// Serves "/set" (sets cookies and local storage) and "/check" (records the Cookie header).
void serveCookiePages(LoopbackServer& server) {
    server.get("/set", [](const httplib::Request&, httplib::Response& res) {
        // The header sets zeta before the script sets alpha, so the order of creation is the
        // reverse of the order by name.
        res.set_header("Set-Cookie", "zeta=1; Path=/");
        res.set_content("<!doctype html><script>document.cookie = 'alpha=2; path=/';"
                        "localStorage.setItem('k', 'v');</script>",
                        "text/html");
    });
    server.get("/check", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<!doctype html><title>check</title>", "text/html");
    });
}

// The newest request counts, since the server keeps the earlier ones too. A request without
// cookies gives an empty text, while no request at all gives a marker that cannot be mistaken for
// it.
std::string lastCookieHeader(const LoopbackServer& server) {
    auto requests = server.requestsTo("/check");
    if (requests.empty()) return "<no request>";
    return requests.back().headers.get("Cookie").value_or("");
}

// T has to be named by the caller, because it cannot be deduced from a lambda. If no answer comes
// in time, the test is marked as failed and goes on with a default value.
template <typename T>
T await(const std::function<void(std::function<void(T)>)>& start) {
    std::optional<T> result;
    start([&](T value) { result = std::move(value); });
    EXPECT_TRUE(runMainLoopUntil([&] { return result.has_value(); }));
    return result.value_or(T{});
}

}  // namespace

TEST(WebKitWebsiteDataStore, ListsAndClearsTheDataOfASite) {
    test::ScratchFolder root;
    WebKitWebsiteDataStores stores(root.path());
    const Uuid profile = Uuid::random();
    auto store = stores.persistentStore(profile);
    EXPECT_TRUE(store->isPersistent());
    EXPECT_EQ(stores.persistentStore(profile), store) << "one store per profile while in use";
    EXPECT_FALSE(stores.removePersistentStore(profile)) << "still in use";

    LoopbackServer server;
    serveCookiePages(server);
    {
        View page(store);
        ASSERT_TRUE(test::loadAndWait(page.view, server.url("/set")));
        ASSERT_TRUE(test::loadAndWait(page.view, server.url("/check")));
        // The request lists the cookies in the order they were set, whereas the store's list below
        // starts with alpha.
        EXPECT_EQ(lastCookieHeader(server), "zeta=1; alpha=2");

        auto cookies = await<std::vector<HTTPCookie>>([&](auto done) { store->cookies("127.0.0.1", done); });
        ASSERT_EQ(cookies.size(), 2u);
        EXPECT_EQ(cookies[0].name, "alpha");
        EXPECT_EQ(cookies[1].name, "zeta");
        EXPECT_EQ(cookies[1].value, "1");
        EXPECT_EQ(cookies[1].domain, "127.0.0.1");
        EXPECT_TRUE(await<std::vector<HTTPCookie>>([&](auto done) { store->cookies("other.example", done); }).empty());

        EXPECT_EQ(await<int>([&](auto done) { store->clearSiteData("other.example", done); }), 0);
        // Clearing the other site came first and counted 0, so the data of this one must still be
        // there to be counted.
        EXPECT_GE(await<int>([&](auto done) { store->clearSiteData("127.0.0.1", done); }), 1);
        EXPECT_TRUE(await<std::vector<HTTPCookie>>([&](auto done) { store->cookies("127.0.0.1", done); }).empty());
        ASSERT_TRUE(test::loadAndWait(page.view, server.url("/check")));
        EXPECT_EQ(lastCookieHeader(server), "");
    }
    EXPECT_TRUE(std::filesystem::exists(stores.dataDirectory(profile)));
    EXPECT_EQ(root.entries(), (std::vector<std::string>{"Caches", "WebsiteData"})) << "everything under the root";

    // The view went with the block above, and this drops the test's last reference to the store.
    // The removal that was refused while the store was in use can now succeed.
    store.reset();
    EXPECT_TRUE(stores.removePersistentStore(profile));
    EXPECT_FALSE(std::filesystem::exists(stores.dataDirectory(profile)));
    EXPECT_FALSE(std::filesystem::exists(stores.cacheDirectory(profile)));
}

TEST(WebKitWebsiteDataStore, NonPersistentStoresShareNothingAndWriteNothing) {
    test::ScratchFolder root;
    WebKitWebsiteDataStores stores(root.path());
    auto first = stores.makeNonPersistentStore();
    auto second = stores.makeNonPersistentStore();
    EXPECT_FALSE(first->isPersistent());
    EXPECT_NE(sessionOf(first), sessionOf(second));

    LoopbackServer server;
    serveCookiePages(server);
    View one(first), two(second);
    ASSERT_TRUE(test::loadAndWait(one.view, server.url("/set")));
    ASSERT_TRUE(test::loadAndWait(one.view, server.url("/check")));
    EXPECT_EQ(lastCookieHeader(server), "zeta=1; alpha=2");
    ASSERT_TRUE(test::loadAndWait(two.view, server.url("/check")));
    EXPECT_EQ(lastCookieHeader(server), "") << "the other store sends none of them";

    bool removed = false;
    first->removeAllWebsiteData([&] { removed = true; });
    ASSERT_TRUE(runMainLoopUntil([&] { return removed; }));
    ASSERT_TRUE(test::loadAndWait(one.view, server.url("/check")));
    EXPECT_EQ(lastCookieHeader(server), "");
    // The first store held cookies and local storage, yet not even the "Caches" and "WebsiteData"
    // folders of a persistent store appeared.
    EXPECT_TRUE(root.entries().empty());
}
