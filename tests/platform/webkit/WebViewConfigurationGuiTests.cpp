/*
 * Builds web view configurations from a network session and app settings and checks them at three
 * levels: the settings objects, the views created from them, and what a server or page sees. Pages
 * come from a local server or from the search placeholder scheme, and their state is read back
 * with JavaScript after the load has ended. Sessions are ephemeral and belong to each test, and
 * the configurations made in one test share its session.
 */
#include "platform/webkit/WebViewConfiguration.hpp"

#include "platform/webkit/WebKitPageConfiguration.hpp"
#include "support/LoopbackServer.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/WebViewTesting.hpp"
#include "tabs/SearchPlaceholderHandler.hpp"
#include "tabs/UserAgent.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

using namespace quarn;
using quarn::test::evaluate;
using quarn::test::loadAndWait;

namespace {

// A web view of a fresh configuration in a window of its own.
struct ConfiguredView {
    // The window takes over the view's floating reference when the view becomes its child.
    // Destroying the window is therefore enough, and the view must not be used after that.
    explicit ConfiguredView(const WebViewConfiguration& config) {
        window = gtk_window_new();
        view = config.createWebView();
        gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(view));
        gtk_window_present(GTK_WINDOW(window));
    }
    ~ConfiguredView() { gtk_window_destroy(GTK_WINDOW(window)); }
    GtkWidget* window;
    WebKitWebView* view;
};

}  // namespace

TEST(WebViewConfiguration, BrowserUserAgentSettingsAndSearchPlaceholderPages) {
    auto session = GObjectPtr<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
    AppSettings settings;
    // Differs from the default, which the second configuration uses. The two checks of
    // upgradeKnownHostsToHTTPS below thus show that each configuration follows the settings it was
    // made from.
    settings.upgradeToHTTPS = false;
    WebViewConfiguration config = makeWebViewConfiguration(session.get(), settings);
    // A second configuration registers nothing twice on the shared context.
    WebViewConfiguration second = makeWebViewConfiguration(session.get(), AppSettings{});
    // The session is shared between the two, but the settings and the content manager are objects
    // of their own, so a change to one configuration does not reach the other.
    EXPECT_EQ(second.networkSession, config.networkSession);
    EXPECT_NE(second.settings, config.settings);
    EXPECT_NE(second.userContentManager, config.userContentManager);
    EXPECT_FALSE(config.upgradeKnownHostsToHTTPS);
    EXPECT_TRUE(second.upgradeKnownHostsToHTTPS);

    WebKitSettings* s = config.settings.get();
    EXPECT_TRUE(webkit_settings_get_enable_fullscreen(s));
    EXPECT_FALSE(webkit_settings_get_javascript_can_open_windows_automatically(s));
    EXPECT_TRUE(webkit_settings_get_enable_javascript(s));
    EXPECT_TRUE(webkit_settings_get_enable_javascript_markup(s));

    ConfiguredView shown(config);
    EXPECT_EQ(webkit_web_view_get_network_session(shown.view), session.get());

    // The user agent, exactly, as the server and the page see it.
    test::LoopbackServer server;
    server.get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<!doctype html><title>ua</title>", "text/html");
    });
    ASSERT_TRUE(loadAndWait(shown.view, server.url("/")));
    // The machine name comes from the host, which lets the exact comparison hold on different
    // processors.
    const std::string expected = "Mozilla/5.0 (X11; Linux " + hostMachine() +
                                 ") AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.0 Safari/605.1.15 "
                                 "QuarnBrowser/1.0";
    // Stops the test unless there is exactly one request, since the next line reads the first.
    ASSERT_EQ(server.requestsTo("/").size(), 1u);
    EXPECT_EQ(server.requestsTo("/")[0].headers.get("User-Agent"), expected);
    EXPECT_EQ(evaluate(shown.view, "navigator.userAgent"), expected);

    // Search placeholder pages: the query is the title, escaped in the page.
    struct Case {
        // The title is the query decoded once, so "%26lt%3B" becomes the four characters "&lt;".
        // If the page did not escape the ampersand, the HTML parser would turn them into "<" and
        // the title would not match. The last two cases cover a scheme in capitals and an address
        // without a query.
        const char* address;
        // The first title is split after \xBC because the "be" that follows are hex digits too and
        // would be read as part of the escape.
        const char* title;
    } cases[] = {
        {"zododezozod://results?q=a%3Cb%3E%26c%20%22%C3%BCber%22", "a<b>&c \"\xC3\xBC" "ber\""},
        {"zododezozod://results?q=%26lt%3B", "&lt;"},
        {"ZODODEZOZOD://results?q=upper", "upper"},
        {"zododezozod://results", ""},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(loadAndWait(shown.view, c.address)) << c.address;
        // The view's title property follows a moment after the load.
        auto viewTitle = [&] {
            const char* title = webkit_web_view_get_title(shown.view);
            return std::string(title ? title : "");
        };
        // The result of the wait is not checked here. If the time runs out, the comparison below
        // fails and prints the title that was there instead.
        test::runMainLoopUntil([&] { return viewTitle() == c.title; }, std::chrono::seconds(5));
        EXPECT_EQ(viewTitle(), c.title) << c.address;
        EXPECT_EQ(evaluate(shown.view, "document.title"), c.title) << c.address;
        // The body stays empty, so markup in the query, such as the "<b>" of the first case, has
        // not become an element.
        EXPECT_EQ(evaluate(shown.view, "document.body.childNodes.length"), "0") << c.address;

        WebKitURIResponse* response = webkit_web_resource_get_response(webkit_web_view_get_main_resource(shown.view));
        ASSERT_TRUE(response) << c.address;
        EXPECT_STREQ(webkit_uri_response_get_mime_type(response), "text/html");
        // The page is made again from the address the view reports, and its size must equal the
        // length the response announced.
        auto page = SearchPlaceholderHandler::pageForRequest(webkit_web_view_get_uri(shown.view));
        ASSERT_TRUE(page);
        EXPECT_EQ(webkit_uri_response_get_content_length(response), page->size()) << c.address;
    }
}

TEST(WebViewConfiguration, WithoutHardwareAccelerationPagesNeverCompositeOnTheGPUNorDoTheirWindows) {
    auto session = GObjectPtr<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
    // With acceleration the engine's default stays (the test environment may have turned compositing off).
    const auto defaultPolicy = [] {
        // Read from fresh settings at run time, since a fixed constant would fail wherever the
        // environment changes the default.
        auto settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
        return webkit_settings_get_hardware_acceleration_policy(settings.get());
    }();
    EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(
                  makeWebViewConfiguration(session.get(), AppSettings{}).settings.get()),
              defaultPolicy);

    // The third argument turns acceleration off; the calls that leave it out keep the engine's
    // default.
    WebViewConfiguration software = makeWebViewConfiguration(session.get(), AppSettings{}, false);
    EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(software.settings.get()),
              WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    // The page loads and runs as before.
    ConfiguredView shown(software);
    test::LoopbackServer server;
    server.get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<!doctype html><title>drawn</title><p>text</p>", "text/html");
    });
    ASSERT_TRUE(loadAndWait(shown.view, server.url("/")));
    EXPECT_EQ(evaluate(shown.view, "document.querySelector('p').textContent"), "text");

    // A window the page opens takes its opener's preferences.
    auto related = WebKitPageConfiguration::relatedTo(shown.view);
    auto* popup = related->createWebView();
    // This view is never put in a window, so the test holds the reference itself and releases it
    // at the end.
    g_object_ref_sink(popup);
    EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(webkit_web_view_get_settings(popup)),
              WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    g_object_unref(popup);
}
