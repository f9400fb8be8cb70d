/*
 * Opens tabs in a live window whose addresses carry user names and passwords by different routes,
 * saves the session, then reads the written JSON back to show that none of them reached the disk.
 * The routes are the page itself, its back history, a redirect, a frame and a suspended tab. The
 * server's replies are registered before a page loads, and the engine's own states are shown to
 * hold the credentials before the save, since their absence from the file would otherwise prove
 * nothing. Tabs are matched to their stored records by id, and a tab without credentials serves as
 * the control.
 */
#include "base/Base64.hpp"
#include "base/Files.hpp"
#include "base/Json.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/LiveWindowFixture.hpp"
#include "tabs/WebPage.hpp"
#include "windows/BrowserWindowState.hpp"
#include "windows/SessionStore.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace quarn;
using namespace quarn::test;

namespace {

class AppEnvironmentGui : public LiveWindowFixture {
protected:
    // The server's address for `path`, with user-info.
    std::string withUser(const std::string& userInfo, const std::string& path) const {
        return "http://" + userInfo + "@127.0.0.1:" + std::to_string(server.port()) + path;
    }

    // The landing address is separate because a redirect ends somewhere other than where it began.
    // `address` must parse, as the result is dereferenced unchecked. A page that never lands
    // records a failure, yet the tab is still returned.
    std::shared_ptr<BrowserTab> openAndWait(BrowserWindowController& window, const std::string& address,
                                            const std::string& landsOn) {
        auto tab = window.state()->openTab(*Url::parse(address), true, nullptr, nullptr);
        tab->ensureWebView();
        EXPECT_TRUE(waitForPage(*tab, landsOn)) << address;
        return tab;
    }

    // Missing bytes become an empty string, so a search in them simply finds nothing and a poll
    // can try again.
    static std::string text(const std::optional<Bytes>& bytes) {
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
    }
};

}  // namespace

TEST_F(AppEnvironmentGui, TheSessionFileKeepsNoUserNameOrPassword) {
    serve("/a", "<!doctype html><title>A</title><p>a");
    serve("/b", "<!doctype html><title>B</title><p>b");
    serve("/framed",
          "<!doctype html><title>Framed</title><iframe src='" + withUser("dorothy:pass3word", "/f") + "'></iframe>");
    serve("/f", "<!doctype html><p>frame");
    server.get("/redirect", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/a"); });
    auto window = openWindow();
    ASSERT_TRUE(window);

    // The page itself.
    const std::string alice = withUser("alice:secret", "/a");
    auto own = openAndWait(*window, alice, alice);
    // Only an entry behind the page.
    const std::string bertha = withUser("bertha:pass1word", "/a");
    auto behind = openAndWait(*window, bertha, bertha);
    // This second load pushes the address with the credentials into the back history; the tab's
    // current address is then plain.
    behind->load(*Url::parse(server.url("/b")), true);
    ASSERT_TRUE(waitForPage(*behind, server.url("/b")));
    // Only the address a redirect started from.
    auto redirected = openAndWait(*window, withUser("carlos:pass2word", "/redirect"), server.url("/a"));
    // Only a frame of the page.
    auto framed = openAndWait(*window, server.url("/framed"), server.url("/framed"));
    // A page put to sleep: only its saved state is left.
    const std::string erinna = withUser("erinna:pass4word", "/a");
    auto sleeping = openAndWait(*window, erinna, erinna);
    auto clean = openAndWait(*window, server.url("/b"), server.url("/b"));
    // Suspending drops the web view, so the check on this tab further down reads
    // `savedInteractionState` instead of asking the engine.
    sleeping->suspend();
    ASSERT_FALSE(sleeping->webView());

    // The engine's own states do carry them: what the session must keep out.
    const std::pair<std::shared_ptr<BrowserTab>, const char*> carriers[] = {
        {own, "alice:secret"},
        {behind, "bertha:pass1word"},
        {redirected, "carlos:pass2word"},
        {framed, "dorothy:pass3word"},
    };
    // The state is polled while the main loop runs, so it may pick up the credentials some time
    // after the page has landed.
    for (const auto& [tab, userInfo] : carriers)
        ASSERT_TRUE(runMainLoopUntil([&] { return text(tab->webView()->interactionState()).contains(userInfo); }))
            << userInfo;
    ASSERT_TRUE(text(sleeping->savedInteractionState).contains("erinna:pass4word"));

    environment->saveSession();
    const auto file = environment->sessionStore().directory() / "session.json";
    const std::string saved = files::readWholeFile(file).bytes;
    ASSERT_FALSE(saved.empty());

    // Long enough never to turn up by chance in Base64 text or binary state.
    const std::vector<std::string> secrets = {"alice",  "secret",    "bertha",  "pass1word", "carlos",
                                              "pass2word", "dorothy", "pass3word", "erinna", "pass4word"};
    // This finds credentials in plain fields only. Inside a Base64 state "alice" could read
    // "YWxpY2U=", which is why the states are decoded and searched again below.
    for (const auto& secret : secrets) EXPECT_FALSE(saved.contains(secret)) << secret;

    // By tab: the stored address and the decoded state.
    std::map<std::string, std::string> addresses;
    std::map<std::string, std::optional<std::string>> states;
    const Json document = json::parse(saved);
    for (const Json& tab : document["windows"][0]["tabs"]) {
        std::optional<std::string> state;
        // A tab without the key stays at nullopt, which the final checks tell apart from a state
        // that is present but empty.
        if (tab.contains("interactionState")) {
            auto bytes = base64::decode(tab["interactionState"].get<std::string>());
            ASSERT_TRUE(bytes);
            state = text(bytes);
            for (const auto& secret : secrets) EXPECT_FALSE(state->contains(secret)) << secret;
        }
        states[tab["id"].get<std::string>()] = state;
        addresses[tab["id"].get<std::string>()] = tab.value("url", "");
    }
    // Six tabs were opened here. Equal ids would merge in the map, so the count also shows that
    // the ids differ.
    ASSERT_EQ(states.size(), 7u);  // the window's first tab is blank
    const std::pair<std::shared_ptr<BrowserTab>, std::string> stored[] = {
        {own, "/a"}, {behind, "/b"}, {redirected, "/a"}, {framed, "/framed"}, {sleeping, "/a"}, {clean, "/b"}};
    for (const auto& [tab, path] : stored) EXPECT_EQ(addresses.at(tab->id.toString()), server.url(path));
    // Tabs whose history named credentials come back at their address without it.
    for (const auto& tab : {own, behind, redirected, framed, sleeping})
        EXPECT_EQ(states.at(tab->id.toString()), std::nullopt) << tab->url()->absoluteString();
    // Without this control, a save that dropped the state of every tab would pass too.
    const auto& kept = states.at(clean->id.toString());
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->contains(server.url("/b")));
}
