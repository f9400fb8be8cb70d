#include "base/Url.hpp"
#include "support/gui/GuiTest.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <webkit/webkit.h>

#include <string>
#include <vector>

// Url's absolute text must equal the text WebKit reports for the same address,
// since stores and comparisons use one for the other.
TEST(UrlWebKit, SerialisesAsTheEngineDoes) {
    const std::vector<std::string> inputs = {
        "https://example.com",
        "HTTPS://Example.COM:443/A/b",
        "http://example.com:0080/",
        "http://example.com:8080",
        "https://example.com/a/./b/../c",
        "https://example.com/a/%2e%2E/b",
        "https://example.com/some page",
        "https://example.com/café?q=café#café",
        "https://example.com/a%2Fb%zz",
        "https://example.com/{x}`",
        "https://example.com/?q='a b'<>",
        "https://example.com/#a b`<>",
        "http:\\\\example.com\\a\\b",
        "https://user:pa ss@example.com/",
        "https://user:@example.com/",
        "https://:@example.com/",
        "https://a@b@example.com/",
        "https://münchen.example/",
        "https://MÜNCHEN.example/",
        "https://caf%C3%A9.example/",
        "https://p\xD0\xB0ypal.com/",
        "https://пример.рф/",
        "https://EXAMPLE.com./",
        "http://0x7f.1/",
        "http://010.0.0.1/",
        "http://2130706433/",
        "http://[0:0:0:0:0:0:0:1]:8080/x",
        "http://[2001:DB8:0:0:1:0:0:1]/",
        "http://[::ffff:1.2.3.4]/",
        "about:blank",
        "ABOUT:Blank",
        "data:text/plain,hi there",
        "javascript:alert(1)",
        "mailto:someone@example.com?subject=Hi%20there",
        "localhost:3000",
        "file:///home/a/My File.txt",
        "file:/etc/hosts",
        "file://localhost/etc/hosts",
        "file://server/share",
        "zododezozod://results?q=a%20b",
        "zododezozod://Results/Path",
        "custom+app.v2://x/y?z#w",
        "foo://",
        "foo:/.//b",
        "ftp://files.example:21/x",
        "wss://chat.example:443/",
        "https://search.example/?q=m\xC3\xBCnchen%20a%2Bb",
        "https://e.com/a^b|c\"d[e]@:;=$&+,!~*()'/?x^|{}`[]\"\\#y^|{}[]\"\\",
        "foo://h/a^b|c\"d{}`\\?x'`{}#y'",
        "mailto:a b\"<>{}^`|@x.y?z#f g",
        "https://u^|{}[]:p;=@e.com/",
        "http://a.b.c/%7e%41",
        "http://xn--a.example/",
        "http://a_b.example/",
        "http://*.example/",
        "https://example.com:65535/",
        "sc://\xC3\xA9/",
        "sc://%/",
        // Not addresses, for WebKit either. (Url is stricter than WebKit on
        // "http:stuff", "http:/x" and "file:" alone, which WebKit repairs.)
        "http://999.1.1.1/",
        "http://1.2.3.4.5/",
        "http://exa mple.com/",
        "http://exa<mple.com/",
        "http://[::1/",
        "http://[1:2:3]/",
        "https://a\xE2\x80\x8D" "b.example/",
        "http://example.com:65536/",
        "https://user@/",
        "foo://@/x",
        "foo://:80/x",
        "example.com",
    };

    GtkWidget* window = gtk_window_new();
    GtkWidget* view = webkit_web_view_new();
    gtk_window_set_child(GTK_WINDOW(window), view);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<p>urls</p>", "http://127.0.0.1/");
    ASSERT_TRUE(quarn::test::runMainLoopUntil([&] { return !webkit_web_view_is_loading(WEBKIT_WEB_VIEW(view)); }));

    std::string script = "JSON.stringify(" + nlohmann::json(inputs).dump() +
                         ".map(s => { try { return new URL(s).href; } catch (e) { return null; } }))";
    struct Result {
        bool done = false;
        std::string text;
    } result;
    webkit_web_view_evaluate_javascript(
        WEBKIT_WEB_VIEW(view), script.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* res, gpointer data) {
            auto* r = static_cast<Result*>(data);
            GError* error = nullptr;
            if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), res, &error)) {
                char* s = jsc_value_to_string(value);
                r->text = s;
                g_free(s);
                g_object_unref(value);
            } else {
                r->text = error->message;
                g_error_free(error);
            }
            r->done = true;
        },
        &result);
    ASSERT_TRUE(quarn::test::runMainLoopUntil([&] { return result.done; }));
    gtk_window_destroy(GTK_WINDOW(window));

    auto hrefs = nlohmann::json::parse(result.text, nullptr, false);
    ASSERT_TRUE(hrefs.is_array()) << result.text;
    ASSERT_EQ(hrefs.size(), inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
        auto ours = quarn::Url::parse(inputs[i]);
        if (!hrefs[i].is_string()) {
            EXPECT_FALSE(ours) << inputs[i] << ": WebKit rejects it";
            continue;
        }
        ASSERT_TRUE(ours) << inputs[i];
        EXPECT_EQ(ours->absoluteString(), hrefs[i].get<std::string>()) << inputs[i];
    }
}
