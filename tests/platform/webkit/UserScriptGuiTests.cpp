/*
 * Installs user scripts into a web view's content manager and checks on which hosts and in which
 * frames they run, in what order, and how they are kept apart. Scripts and page have separate
 * JavaScript worlds but share one DOM, so each script leaves its mark as an attribute on the root
 * element and the test reads it back after the load. The number of installed scripts includes the
 * browser's own bridge script, hence the extra one in the counts.
 */
#include "platform/gtk/GObjectPtr.hpp"
#include "platform/webkit/WebKitScriptController.hpp"
#include "support/LoopbackServer.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/WebViewTesting.hpp"
#include "tabs/UserScriptInstallation.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

using namespace quarn;
using namespace quarn::test;

namespace {

// Leaves the enabled flag at its default. A test that wants a disabled script sets the flag
// itself.
UserScript script(std::string source, std::vector<std::string> hosts,
                  UserScript::RunAt runAt = UserScript::RunAt::documentEnd, bool mainFrameOnly = true) {
    UserScript s;
    s.name = "test";
    s.source = std::move(source);
    s.hosts = std::move(hosts);
    s.runAt = runAt;
    s.mainFrameOnly = mainFrameOnly;
    return s;
}

// A web view over a user content manager with the given scripts installed.
struct ScriptedView {
    explicit ScriptedView(const std::vector<UserScript>& scripts, bool enabled = true) {
        manager = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
        // The scripts go in before the view exists, so the first page loaded already gets them.
        installUserScripts(scripts, enabled, *WebKitScriptController::of(manager.get()));
        window = gtk_window_new();
        // The content manager can only be given to a web view at construction, so the view is made
        // with g_object_new.
        view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager.get(), nullptr));
        gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(view));
        gtk_window_present(GTK_WINDOW(window));
    }
    // Destroying the window lets go of the view first. The manager's own reference is dropped
    // afterwards, when the members are destroyed.
    ~ScriptedView() { gtk_window_destroy(GTK_WINDOW(window)); }
    // String() turns the null of a missing attribute into the text "null", so that value means the
    // script did not run.
    std::string attribute(const std::string& name) {
        return evaluate(view, "String(document.documentElement.getAttribute('" + name + "'))");
    }

    GObjectPtr<WebKitUserContentManager> manager;
    GtkWidget* window;
    WebKitWebView* view;
};

}  // namespace

TEST(UserScriptGui, RunsOnlyOnMatchingHosts) {
    auto mark = [](const char* name) {
        return "document.documentElement.setAttribute('" + std::string(name) + "', 'ran');";
    };
    // Each script has an attribute of its own, so one page load tests all the host patterns at
    // once. The one for "com" is installed but is expected to match none of the addresses below.
    ScriptedView shown({script(mark("data-plain"), {"example.com"}),
                        script(mark("data-subdomains"), {"*.example.com"}),
                        script(mark("data-cased"), {"Example.COM"}),
                        script(mark("data-dropped"), {"com"}),
                        script(mark("data-hostless"), {})});
    // The bridge and four scripts: the one without hosts is not installed.
    ASSERT_EQ(WebKitScriptController::of(shown.manager.get())->userScripts().size(), 5u);

    // The expected values for the plain and the wildcard pattern. A plain host covers its
    // subdomains too, while "*.example.com" leaves out example.com itself. A match has to start at
    // a label and reach the end of the host, so notexample.com and example.com.evil.test match
    // neither.
    struct Case {
        const char* address;
        const char* plain;
        const char* subdomains;
    } cases[] = {
        {"https://example.com/", "ran", "null"},
        {"https://docs.example.com/", "ran", "ran"},
        {"https://notexample.com/", "null", "null"},
        {"https://example.com.evil.test/", "null", "null"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(loadHtmlAndWait(shown.view, "<!doctype html><p>page</p>", c.address));
        EXPECT_EQ(shown.attribute("data-plain"), c.plain) << c.address;
        EXPECT_EQ(shown.attribute("data-subdomains"), c.subdomains) << c.address;
        // Expected to equal the plain result on every address, because the case of a pattern makes
        // no difference.
        EXPECT_EQ(shown.attribute("data-cased"), c.plain) << c.address;
        EXPECT_EQ(shown.attribute("data-dropped"), "null") << c.address;
        EXPECT_EQ(shown.attribute("data-hostless"), "null") << c.address;
    }
}

TEST(UserScriptGui, DisabledScriptsAndHostlessOnesAreNotInstalled) {
    UserScript disabled = script("document.documentElement.setAttribute('data-disabled', 'ran');", {"example.com"});
    disabled.enabled = false;
    // Each script has one reason to be left out: the first has a matching host but is disabled,
    // the second is enabled but has no host.
    ScriptedView shown({disabled, script("document.documentElement.setAttribute('data-hostless', 'ran');", {})});
    EXPECT_EQ(WebKitScriptController::of(shown.manager.get())->userScripts().size(), 1u);  // the bridge only
    ASSERT_TRUE(loadHtmlAndWait(shown.view, "<!doctype html><p>page</p>", "https://example.com/"));
    EXPECT_EQ(shown.attribute("data-disabled"), "null");
    EXPECT_EQ(shown.attribute("data-hostless"), "null");

    // Switched off, only the bridge is installed whatever the list holds.
    ScriptedView off({script("document.documentElement.setAttribute('data-off', 'ran');", {"example.com"})}, false);
    // The address matches the script's host and the script itself is enabled, so only the general
    // switch keeps it from running.
    ASSERT_TRUE(loadHtmlAndWait(off.view, "<!doctype html><p>page</p>", "https://example.com/"));
    EXPECT_EQ(off.attribute("data-off"), "null");
}

TEST(UserScriptGui, AFailingScriptIsLoggedAndThePageGoesOn) {
    // Records what the scripts' world writes to the console, where the test can read it.
    const std::string recorder =
        "const original = console.error;"
        "console.error = function () {"
        "  document.documentElement.setAttribute('data-console', Array.from(arguments).map(String).join(' '));"
        "  return original.apply(console, arguments);"
        "};";
    // The recorder runs at document start and the others at document end, so console.error is
    // already replaced when the second script throws. The last two both declare a constant named
    // shared, which would be a redeclaration error if they ran in one scope.
    ScriptedView shown({script(recorder, {"example.com"}, UserScript::RunAt::documentStart),
                        script("throw new Error('boom');", {"example.com"}),
                        script("document.documentElement.setAttribute('data-after', 'ran');", {"example.com"}),
                        script("const shared = 1;", {"example.com"}),
                        script("const shared = 2; document.documentElement.setAttribute('data-own-scope', shared);",
                               {"example.com"})});
    ASSERT_TRUE(loadHtmlAndWait(shown.view,
                                "<!doctype html><p id='p'>page</p>"
                                "<script>document.addEventListener('DOMContentLoaded', function () {"
                                "  document.getElementById('p').textContent = 'page works'; });</script>",
                                "https://example.com/"));
    // The recorder joins the arguments of console.error with spaces, so this is the whole logged
    // message, prefix and error together.
    EXPECT_EQ(shown.attribute("data-console"), "Quarn Browser user script failed: Error: boom");
    EXPECT_EQ(shown.attribute("data-after"), "ran");
    EXPECT_EQ(shown.attribute("data-own-scope"), "2");
    EXPECT_EQ(evaluate(shown.view, "document.getElementById('p').textContent"), "page works");
    // The page's world sees none of it.
    EXPECT_EQ(evaluate(shown.view, "typeof original"), "undefined");
}

TEST(UserScriptGui, ScriptsForEveryFrameCheckEachFramesOwnHost) {
    LoopbackServer server;
    // Same server and port as the main page, but under the name localhost instead of 127.0.0.1. To
    // the browser these are two hosts and two origins.
    const std::string frameOrigin = "http://localhost:" + std::to_string(server.port());
    // The listener stands before the iframe in the markup, so it is registered before the frame
    // can send its message.
    server.get("/main", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content("<!doctype html><p>main</p>"
                        "<script>window.addEventListener('message', function (e) {"
                        "  document.documentElement.setAttribute('data-from-frame', e.data); });</script>"
                        "<iframe src='" + frameOrigin + "/frame'></iframe>",
                        "text/html");
    });
    // The main page cannot read into a frame of another origin, so the frame reports its own
    // attributes by message. It waits for its load event, which comes after the scripts at
    // document end.
    server.get("/frame", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<!doctype html><p>frame</p><script>window.addEventListener('load', function () {"
                        "  parent.postMessage([document.documentElement.getAttribute('data-local'),"
                        "                      document.documentElement.getAttribute('data-loopback')].join(','), '*');"
                        "});</script>",
                        "text/html");
    });
    ScriptedView shown({script("document.documentElement.setAttribute('data-local', 'ran');", {"localhost"},
                               UserScript::RunAt::documentEnd, false),
                        script("document.documentElement.setAttribute('data-loopback', 'ran');", {"127.0.0.1"},
                               UserScript::RunAt::documentEnd, false)});
    ASSERT_TRUE(loadAndWait(shown.view, server.url("/main")));
    // The message may arrive after the main page has finished loading, so it is waited for
    // separately.
    ASSERT_TRUE(runMainLoopUntil([&] { return shown.attribute("data-from-frame") != "null"; }));
    // join() writes a missing attribute as an empty string, so "ran," means that the first script
    // ran and the second did not. The main frame shows the opposite result.
    EXPECT_EQ(shown.attribute("data-from-frame"), "ran,");  // the frame at localhost: only its script
    EXPECT_EQ(shown.attribute("data-loopback"), "ran");
    EXPECT_EQ(shown.attribute("data-local"), "null");
}

TEST(UserScriptGui, ReinstallingAfterAnEditRunsTheNewListInOrder) {
    // Makes a script that adds its letter to what earlier scripts left in the attribute, so the
    // final value spells out the order in which they ran. Each load brings a new document and
    // starts the attribute afresh.
    const auto appending = [](const char* letter) {
        return script("const root = document.documentElement;"
                      "root.setAttribute('data-order', (root.getAttribute('data-order') || '') + '" +
                          std::string(letter) + "');",
                      {"example.com"});
    };
    ScriptedView shown({appending("a"), appending("b"), appending("c")});
    auto& controller = *WebKitScriptController::of(shown.manager.get());
    ASSERT_TRUE(loadHtmlAndWait(shown.view, "<!doctype html><p>page</p>", "https://example.com/"));
    EXPECT_EQ(shown.attribute("data-order"), "abc");

    // The middle one edited, then the first removed, then one switched off and the list emptied:
    // the engine runs exactly the scripts of the new list, in its order.
    struct Case {
        std::vector<UserScript> scripts;
        const char* order;
    } cases[] = {
        {{appending("a"), appending("B"), appending("c")}, "aBc"},
        {{appending("B"), appending("c")}, "Bc"},
        {{appending("B"), appending("c"), appending("d")}, "Bcd"},
        {{appending("B"), appending("d")}, "Bd"},
        {{}, "null"},
    };
    for (const auto& c : cases) {
        // The view stays open and keeps its manager. The new list takes effect with the load that
        // follows.
        installUserScripts(c.scripts, true, controller);
        ASSERT_TRUE(loadHtmlAndWait(shown.view, "<!doctype html><p>page</p>", "https://example.com/"));
        EXPECT_EQ(shown.attribute("data-order"), c.order) << c.order;
        // Only the new list and the bridge may remain: "aBc" gives 4, the empty list 1. Scripts
        // left over from an earlier row would raise the count.
        EXPECT_EQ(controller.userScripts().size(), c.scripts.size() + 1) << c.order;  // with the bridge
    }
}
