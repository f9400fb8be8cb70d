/*
 * Shows an embedded player in a GTK window and checks the page it builds by running script inside
 * its web view. A test calls show(), then pumps the main loop until loading has stopped, and after
 * that compares the document with an expected JSON string. The fixture's offline object logs the
 * requests that reach its proxy and keeps adding to that log while one test shows several players.
 * Accepted, refused and dismantled players are covered in turn.
 */
#include "platform/webkit/EmbeddedPlayer.hpp"

#include "support/gui/GuiTest.hpp"
#include "support/gui/OfflinePlayers.hpp"
#include "support/gui/WebViewTesting.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <gtkmm/window.h>

using namespace quarn;
using namespace quarn::test;

namespace {

// The player's document as the page sees it: every element's name, the
// iframe's attributes and the address it counts as coming from.
constexpr const char* kReadDocument = R"js(
JSON.stringify({
  elements: [...document.querySelectorAll('*')].map(e => e.localName).join(','),
  src: document.querySelector('iframe') ? document.querySelector('iframe').getAttribute('src') : null,
  attributes: document.querySelector('iframe') ? [...document.querySelector('iframe').attributes].map(a => a.name).join(',') : null,
  base: document.baseURI,
  scripts: document.scripts.length
}))js";

// A player shown in a window, its page loaded (or nothing to load).
class EmbeddedPlayerGui : public ::testing::Test {
protected:
    // Declared before the window, so it is destroyed after it and outlives the players shown
    // there.
    OfflinePlayers offline;
    Gtk::Window window;

    EmbeddedPlayerGui() { window.set_default_size(480, 270); }
    ~EmbeddedPlayerGui() override { window.hide(); }

    // The managed player belongs to the window, and the next call replaces it as the child. Do not
    // use a returned reference after calling show() again.
    EmbeddedPlayer& show(const std::string& embedURL) {
        auto* player = Gtk::make_managed<EmbeddedPlayer>(embedURL);
        window.set_child(*player);
        window.present();
        return *player;
    }
    // A view that never began loading also counts as loaded, so check loadedPlayer() first where
    // the address might be refused. The result is false if the main loop gives up waiting.
    static bool pageLoaded(EmbeddedPlayer& player) {
        return runMainLoopUntil([&] { return !webkit_web_view_is_loading(player.webView()); });
    }
    // src goes in unescaped and must already be a JSON literal with its quotes. The keys stand in
    // the order kReadDocument lists them, because the comparison is on the whole string.
    static std::string expected(const std::string& src) {
        return std::string(R"({"elements":"html,head,meta,style,body,iframe","src":)") + src +
               R"(,"attributes":"src,allow,allowfullscreen,referrerpolicy","base":"https://api.quarn.io/","scripts":0})";
    }
};

}  // namespace

// A quote or angle bracket must end up percent-encoded inside src: x"><script> becomes
// x%22%3E%3Cscript%3E. A single quote stays as it is in a path or fragment but turns into %27 in a
// query, which is why the Dailymotion row differs from the others.
TEST_F(EmbeddedPlayerGui, AddressesFromTheServiceCannotAddMarkup) {
    // What each address becomes in the page: always exactly one iframe and nothing else.
    const std::pair<const char*, const char*> cases[] = {
        {"https://www.youtube-nocookie.com/embed/dQw4w9WgXcQ",
         R"("https://www.youtube-nocookie.com/embed/dQw4w9WgXcQ?autoplay=1&playsinline=1")"},
        {"https://player.vimeo.com/video/76979871?h=8272103f6e",
         R"("https://player.vimeo.com/video/76979871?h=8272103f6e?autoplay=1&playsinline=1")"},
        {"https://www.youtube-nocookie.com/embed/x\"><script>document.title='owned'</script><i x=\"",
         R"("https://www.youtube-nocookie.com/embed/x%22%3E%3Cscript%3Edocument.title='owned'%3C/script%3E%3Ci%20x=%22?autoplay=1&playsinline=1")"},
        {"https://www.dailymotion.com/embed/video/x?a=\" onload=\"document.title='owned'",
         R"("https://www.dailymotion.com/embed/video/x?a=%22%20onload=%22document.title=%27owned%27?autoplay=1&playsinline=1")"},
        {"https://player.vimeo.com/video/1#\"><img src=x onerror=\"document.title='owned'\">",
         R"("https://player.vimeo.com/video/1#%22%3E%3Cimg%20src=x%20onerror=%22document.title='owned'%22%3E?autoplay=1&playsinline=1")"},
    };
    for (const auto& [address, src] : cases) {
        auto& player = show(address);
        ASSERT_TRUE(player.loadedPlayer()) << address;
        ASSERT_TRUE(pageLoaded(player)) << address;
        EXPECT_EQ(evaluate(player.webView(), kReadDocument), expected(src)) << address;
        // Each hostile address tries to set the title to 'owned', so an empty title shows that
        // none of that script ran.
        EXPECT_EQ(evaluate(player.webView(), "document.title"), "") << address;
    }
    EXPECT_EQ(offline.sessionsConfigured(), int(std::size(cases)));

    // The iframes asked for their embed hosts, through the proxy, and for nothing else.
    ASSERT_TRUE(runMainLoopUntil([&] {
        // The iframes connect in their own time, so the log is polled. For https a proxy sees just
        // CONNECT with host and port, never the path.
        const auto lines = offline.requestLines();
        return std::find(lines.begin(), lines.end(), "CONNECT player.vimeo.com:443 HTTP/1.1") != lines.end() &&
               std::find(lines.begin(), lines.end(), "CONNECT www.dailymotion.com:443 HTTP/1.1") != lines.end();
    }));
    for (const auto& line : offline.requestLines())
        EXPECT_TRUE(line == "CONNECT www.youtube-nocookie.com:443 HTTP/1.1" ||
                    line == "CONNECT player.vimeo.com:443 HTTP/1.1" || line == "CONNECT www.dailymotion.com:443 HTTP/1.1")
            << line;
}

// The rows differ from an accepted address in one respect each: plain http, an upper-case scheme,
// another YouTube host, a host that merely starts with an accepted one, and text that is no URL.
TEST_F(EmbeddedPlayerGui, RefusedAddressesLoadNothing) {
    for (const char* address : {"http://www.youtube-nocookie.com/embed/a", "HTTPS://www.youtube-nocookie.com/embed/a",
                                "https://www.youtube.com/embed/a", "https://player.vimeo.com.evil.example/1",
                                "not an address"}) {
        auto& player = show(address);
        EXPECT_FALSE(player.loadedPlayer()) << address;
        // Gives a load that was wrongly queued the chance to start before the address is read.
        ASSERT_TRUE(runPendingWork());
        EXPECT_EQ(webkit_web_view_get_uri(player.webView()), nullptr) << address;
    }
    EXPECT_TRUE(offline.requestLines().empty());
}

TEST_F(EmbeddedPlayerGui, DismantlingEmptiesThePageBeforeTheViewGoes) {
    auto& player = show("https://www.youtube-nocookie.com/embed/dQw4w9WgXcQ");
    ASSERT_TRUE(pageLoaded(player));
    // Keep the view beyond the player, to see what it was left with.
    WebKitWebView* view = WEBKIT_WEB_VIEW(g_object_ref(player.webView()));
    player.dismantle();
    EXPECT_EQ(player.webView(), nullptr);
    EXPECT_EQ(gtk_widget_get_parent(GTK_WIDGET(view)), nullptr);
    // Emptying the page is itself a navigation, so the view has to settle before its address and
    // body are read.
    ASSERT_TRUE(runMainLoopUntil([&] { return !webkit_web_view_is_loading(view); }));
    EXPECT_STREQ(webkit_web_view_get_uri(view), "about:blank");
    // The result "0:" reads as no iframes, the separator, then an empty body.
    EXPECT_EQ(evaluate(view, "document.querySelectorAll('iframe').length + ':' + document.body.innerHTML"), "0:");
    player.dismantle();  // a second time does nothing
    g_object_unref(view);
}
