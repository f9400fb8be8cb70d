/*
 * Loads small pages into one web view and compares the icon address the favicon script returns
 * with the expected one. A table of head fragments pins down the choice among links, and a last
 * page that overrides built-in functions shows the difference between running in the page's world
 * and in the internal one. The same page then serves to check that the content worlds do not see
 * each other's globals.
 */
#include "tabs/ContentWorlds.hpp"
#include "tabs/FaviconScript.hpp"

#include "support/gui/GuiTest.hpp"
#include "support/gui/WebViewTesting.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

using namespace quarn;
using quarn::test::evaluate;
using quarn::test::loadHtmlAndWait;

// The favicon script chooses among the page's icon links, and runs in the
// browser's own world where the page's changes to globals do not reach it.
TEST(FaviconScript, ChoosesTheIconInTheInternalWorld) {
    GtkWidget* window = gtk_window_new();
    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(view));

    // The port and the folder make resolution visible: first.png becomes /dir/first.png, /192.png
    // goes to the root, and the fallback /favicon.ico keeps port 8080.
    const std::string base = "http://site.example:8080/dir/page.html";
    struct Case {
        const char* head;
        const char* icon;
    } cases[] = {
        {"", "http://site.example:8080/favicon.ico"},
        {"<link rel='stylesheet' href='a.css'>", "http://site.example:8080/favicon.ico"},
        {"<link rel='icon' href='first.png'><link rel='icon' href='second.png'>",
         "http://site.example:8080/dir/first.png"},
        {"<link rel='icon' sizes='16x16' href='16.png'><link rel='icon' sizes='192x192' href='/192.png'>",
         "http://site.example:8080/192.png"},
        {"<link rel='icon' sizes='32x32' href='32.png'><link rel='Apple-Touch-Icon' href='touch.png'>",
         "http://site.example:8080/dir/touch.png"},  // rel is matched in any case
        {"<link rel='icon' sizes='16x16' href='16.png'><link rel='icon' href='any.png'>",
         "http://site.example:8080/dir/16.png"},
        {"<link rel='shortcut icon' href='https://cdn.example/s.ico'>", "https://cdn.example/s.ico"},
        {"<link rel='icon' href=''><link rel='icon' href='later.png'>", "http://site.example:8080/favicon.ico"},
        {"<link rel='ICON' href='upper.png'>", "http://site.example:8080/dir/upper.png"},
    };
    // The rows fix the order of preference: 192x192 beats 16x16, a touch icon beats 32x32, a
    // stated size beats none, and the first of two equals wins. An empty href on the first link
    // gives the fallback, even with a usable link after it.
    for (const auto& c : cases) {
        std::string html = std::string("<!doctype html><html><head>") + c.head + "</head><body>x</body></html>";
        ASSERT_TRUE(loadHtmlAndWait(view, html, base)) << c.head;
        EXPECT_EQ(evaluate(view, std::string(faviconCandidateScript()), internalContentWorld), c.icon) << c.head;
    }

    // A page that tampers with what the script uses, and keeps a global of its own.
    ASSERT_TRUE(loadHtmlAndWait(view,
                                "<!doctype html><head><link rel='icon' href='real.png'><script>"
                                "window.secret = 42; Array.from = () => [];"
                                "document.querySelectorAll = () => [];</script></head>",
                                base));
    // Proves that the page's script ran, without which the checks below would show nothing.
    EXPECT_EQ(evaluate(view, "typeof window.secret"), "number");
    // Here the page's replacements return empty lists, so the script finds no link and falls back.
    EXPECT_EQ(evaluate(view, std::string(faviconCandidateScript())), "http://site.example:8080/favicon.ico")
        << "in the page's world the tampering shows";
    EXPECT_EQ(evaluate(view, std::string(faviconCandidateScript()), internalContentWorld),
              "http://site.example:8080/dir/real.png");
    EXPECT_EQ(evaluate(view, "typeof window.secret", internalContentWorld), "undefined");
    EXPECT_EQ(evaluate(view, "typeof window.secret", userScriptsContentWorld), "undefined");
    // Set after the page loaded, this global must show up in its own world and stay out of the
    // internal one.
    evaluate(view, "window.fromUserScripts = 1", userScriptsContentWorld);
    EXPECT_EQ(evaluate(view, "typeof window.fromUserScripts", internalContentWorld), "undefined");
    EXPECT_EQ(evaluate(view, "typeof window.fromUserScripts", userScriptsContentWorld), "number");

    // The window owns the view, so neither may be used after this.
    gtk_window_destroy(GTK_WINDOW(window));
}
