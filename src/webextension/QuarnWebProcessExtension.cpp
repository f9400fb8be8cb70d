// The browser's extension in each web process: carries the page bridge's
// messages to the view and runs the browser's own scripts, so that the UI
// process never holds a script value (and never starts a script engine).

#include "tabs/ContentWorlds.hpp"
#include "tabs/WebProcessMessages.hpp"

#include <webkit/webkit-web-process-extension.h>

#include <cstring>

namespace {

// Set once at initialization. postToView is handed a page id and needs the extension to turn that
// id back into a page.
WebKitWebProcessExtension* theExtension = nullptr;
// Made before any page, so that the user content of the same names runs in them.
WebKitScriptWorld* internalWorld = nullptr;
WebKitScriptWorld* userScriptsWorld = nullptr;

// Gives null for a name that is neither world; evaluate then runs nothing but still answers, with
// an empty reply.
WebKitScriptWorld* worldNamed(const char* name) {
    if (std::strcmp(name, quarn::internalContentWorld) == 0) return internalWorld;
    if (std::strcmp(name, quarn::userScriptsContentWorld) == 0) return userScriptsWorld;
    return nullptr;
}

// The function carries the page's id, not a pointer, so a call that comes after the page has gone
// finds no page and is dropped instead of touching freed memory.
void postToView(JSCValue* value, gpointer pageId) {
    WebKitWebPage* page = webkit_web_process_extension_get_page(theExtension, GPOINTER_TO_SIZE(pageId));
    if (!page || !value) return;
    // A value with no JSON form, such as undefined, gives null here and sends nothing.
    char* json = jsc_value_to_json(value, 0);
    if (!json) return;
    // The variant takes over json and the send takes over the floating message, so neither is
    // released here.
    WebKitUserMessage* message =
        webkit_user_message_new(quarn::pageBridgeMessage, g_variant_new_take_string(json));
    webkit_web_page_send_message_to_view(page, message, nullptr, nullptr, nullptr);
}

// Runs when a document's window object is set up afresh. The bridge function has to be put back
// each time, since properties of the previous window object do not carry over. Subframes do not
// get it.
void windowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
    if (!webkit_frame_is_main_frame(frame)) return;
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    JSCValue* function = jsc_value_new_function(context, quarn::pageBridgeFunction, G_CALLBACK(postToView),
                                                GSIZE_TO_POINTER(webkit_web_page_get_id(page)), nullptr,
                                                G_TYPE_NONE, 1, JSC_TYPE_VALUE);
    jsc_context_set_value(context, quarn::pageBridgeFunction, function);
    g_object_unref(function);
    g_object_unref(context);
}

// Replies with the result when it is a string, else with nothing.
void evaluate(WebKitWebPage* page, WebKitUserMessage* message) {
    GVariant* parameters = webkit_user_message_get_parameters(message);
    const char* result = nullptr;
    char* text = nullptr;
    if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ss)"))) {
        const char* worldName = nullptr;
        const char* source = nullptr;
        g_variant_get(parameters, "(&s&s)", &worldName, &source);
        if (WebKitScriptWorld* world = worldNamed(worldName)) {
            WebKitFrame* frame = webkit_web_page_get_main_frame(page);
            JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
            JSCValue* value = jsc_context_evaluate(context, source, -1);
            // text is an owned copy, so the result outlives the value released on the next line;
            // it is freed once the answer's variant has copied it.
            if (value && jsc_value_is_string(value)) result = text = jsc_value_to_string(value);
            if (value) g_object_unref(value);
            jsc_context_clear_exception(context);
            g_object_unref(context);
        }
    }
    GVariant* answer = g_variant_new_maybe(G_VARIANT_TYPE_STRING, result ? g_variant_new_string(result) : nullptr);
    g_free(text);
    webkit_user_message_send_reply(message, webkit_user_message_new(quarn::evaluateScriptMessage, answer));
}

// TRUE claims the message, so evaluate has to answer it on each path; FALSE leaves other names to
// other handlers.
gboolean messageReceived(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
    if (g_strcmp0(webkit_user_message_get_name(message), quarn::evaluateScriptMessage) != 0) return FALSE;
    evaluate(page, message);
    return TRUE;
}

void pageCreated(WebKitWebProcessExtension*, WebKitWebPage* page, gpointer) {
    g_signal_connect(page, "user-message-received", G_CALLBACK(messageReceived), nullptr);
}

}  // namespace

// WebKit finds this entry point by its unmangled name. The worlds are made before page-created is
// connected, and the bridge is connected to the internal world alone, so scripts in the
// user-scripts world get no bridge function.
extern "C" G_MODULE_EXPORT void webkit_web_process_extension_initialize(WebKitWebProcessExtension* extension) {
    theExtension = extension;
    internalWorld = webkit_script_world_new_with_name(quarn::internalContentWorld);
    userScriptsWorld = webkit_script_world_new_with_name(quarn::userScriptsContentWorld);
    g_signal_connect(internalWorld, "window-object-cleared", G_CALLBACK(windowObjectCleared), nullptr);
    g_signal_connect(extension, "page-created", G_CALLBACK(pageCreated), nullptr);
}
