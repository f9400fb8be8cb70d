#include "support/gui/PageMessageCounter.hpp"

namespace quarn::test {

PageMessageCounter::PageMessageCounter(WebKitWebView* view)
    : manager_(WEBKIT_USER_CONTENT_MANAGER(g_object_ref(webkit_web_view_get_user_content_manager(view)))) {
    handler_ = g_signal_connect(manager_, "script-message-received::qrnVeru",
                                G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, gpointer data) {
                                    JSCValue* type = jsc_value_object_get_property(value, "t");
                                    char* text = jsc_value_to_string(type);
                                    static_cast<PageMessageCounter*>(data)->counts[text]++;
                                    g_free(text);
                                    g_object_unref(type);
                                }),
                                this);
}

PageMessageCounter::~PageMessageCounter() {
    g_signal_handler_disconnect(manager_, handler_);
    g_object_unref(manager_);
}

}  // namespace quarn::test
