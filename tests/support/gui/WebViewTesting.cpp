/*
 * Turns WebKit's asynchronous loads and script calls into blocking ones. Each helper starts the
 * work, then spins the main loop until the view stops loading or a callback sets a flag. Those
 * callbacks run inside that loop, on the waiting thread, so plain bools are enough.
 */
#include "support/gui/WebViewTesting.hpp"

#include "support/gui/GuiTest.hpp"

#include <memory>

namespace quarn::test {

namespace {

// A failed load stops loading too, so true means the load ended, not that it succeeded.
bool waitForLoad(WebKitWebView* view) {
    // is-loading turns on synchronously with the load call.
    return runMainLoopUntil([&] { return !webkit_web_view_is_loading(view); });
}

}  // namespace

bool loadAndWait(WebKitWebView* view, const std::string& uri) {
    webkit_web_view_load_uri(view, uri.c_str());
    return waitForLoad(view);
}

bool loadHtmlAndWait(WebKitWebView* view, const std::string& html, const std::string& baseURI) {
    webkit_web_view_load_html(view, html.c_str(), baseURI.c_str());
    return waitForLoad(view);
}

std::string evaluate(WebKitWebView* view, const std::string& script, const char* world) {
    struct Result {
        bool done = false;
        std::string text;
    } result;
    webkit_web_view_evaluate_javascript(
        view, script.c_str(), -1, world, nullptr, nullptr,
        [](GObject* source, GAsyncResult* res, gpointer data) {
            auto* r = static_cast<Result*>(data);
            GError* error = nullptr;
            // Null means the script threw or could not run; the reason is returned as text after
            // "error: ".
            if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), res, &error)) {
                char* s = jsc_value_to_string(value);
                r->text = s;
                g_free(s);
                g_object_unref(value);
            } else {
                r->text = std::string("error: ") + error->message;
                g_error_free(error);
            }
            r->done = true;
        },
        &result);
    if (!runMainLoopUntil([&] { return result.done; })) return "error: time-out";
    return result.text;
}

// The outer frame callback runs before its frame is rendered; the inner one runs a frame later,
// when that rendering update is over.
bool waitForRenderingUpdates(WebKitWebView* view) {
    // Shared with the callback, which may still come after a time-out.
    auto done = std::make_shared<bool>(false);
    webkit_web_view_call_async_javascript_function(
        view, "await new Promise(resolve => requestAnimationFrame(() => requestAnimationFrame(resolve)));", -1,
        nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* res, gpointer data) {
            // Takes over the heap-allocated handle and frees it on return; the bool lives on while
            // the waiting function still holds its own.
            std::unique_ptr<std::shared_ptr<bool>> flag(static_cast<std::shared_ptr<bool>*>(data));
            if (JSCValue* value =
                    webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), res, nullptr))
                g_object_unref(value);
            **flag = true;
        },
        new std::shared_ptr<bool>(done));
    return runMainLoopUntil([&] { return *done; });
}

}  // namespace quarn::test
