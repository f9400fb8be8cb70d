/*
 * Opens a real web view in a window, loads a page from a local server and reads its title back
 * through JavaScript. Loading and evaluating are both asynchronous, so after starting each one the
 * test runs the main loop until a condition holds, and then checks the outcome.
 */
#include "support/LoopbackServer.hpp"
#include "support/gui/GuiTest.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <string>

using namespace std::chrono_literals;

namespace {

struct JsResult {
    bool done = false;
    std::string text;
};

}  // namespace

// Proves that a real WebKit view loads a page over the network under the test display.
TEST(WebKitSmoke, LoadsPageFromLoopbackServerAndEvaluatesJavaScript) {
    quarn::test::LoopbackServer server;
    server.get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<!doctype html><title>Hello Quarn</title><p>hi</p>", "text/html");
    });

    GtkWidget* window = gtk_window_new();
    GtkWidget* view = webkit_web_view_new();
    gtk_window_set_child(GTK_WINDOW(window), view);
    gtk_window_present(GTK_WINDOW(window));

    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), server.url("/").c_str());
    ASSERT_TRUE(quarn::test::runMainLoopUntil([&] { return !webkit_web_view_is_loading(WEBKIT_WEB_VIEW(view)); }));

    JsResult result;
    // The length of -1 says that the script ends at its null character, and the null world name
    // runs it in the page's own world. The callback gets a raw pointer to the local result, which
    // must outlive the call.
    webkit_web_view_evaluate_javascript(
        WEBKIT_WEB_VIEW(view), "document.title", -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* res, gpointer data) {
            auto* r = static_cast<JsResult*>(data);
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), res, &error);
            if (value) {
                char* s = jsc_value_to_string(value);
                r->text = s;
                g_free(s);
                g_object_unref(value);
            } else {
                // A failed script leaves its message in the text, so the comparison below shows
                // the reason instead of the wait running out.
                r->text = std::string("error: ") + error->message;
                g_error_free(error);
            }
            r->done = true;
        },
        &result);
    ASSERT_TRUE(quarn::test::runMainLoopUntil([&] { return result.done; }));
    EXPECT_EQ(result.text, "Hello Quarn");
    EXPECT_EQ(server.requestsTo("/").size(), 1u);
    gtk_window_destroy(GTK_WINDOW(window));
}
