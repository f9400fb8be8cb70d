/*
 * Tallies page bridge messages by their "t" field without taking them from the view's own handler.
 * It hooks the signal for the whole web view class, so the callback filters by view, message name
 * and payload before it counts.
 */
#include "support/gui/PageMessageCounter.hpp"

#include "base/Json.hpp"
#include "tabs/WebProcessMessages.hpp"

namespace quarn::test {

namespace {

// An emission hook sees each message before the view's own handler takes it.
gboolean countMessage(GSignalInvocationHint*, guint count, const GValue* values, gpointer data) {
    auto* counter = static_cast<PageMessageCounter*>(data);
    // Messages of other views arrive here too. Returning TRUE keeps the hook installed; FALSE
    // would remove it after this message.
    if (count < 2 || g_value_get_object(&values[0]) != counter->view()) return TRUE;
    auto* message = WEBKIT_USER_MESSAGE(g_value_get_object(&values[1]));
    if (g_strcmp0(webkit_user_message_get_name(message), pageBridgeMessage) != 0) return TRUE;
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) return TRUE;
    // Parsing without exceptions turns malformed text into a value that isn't an object, which the
    // next check skips.
    Json body = Json::parse(g_variant_get_string(parameters, nullptr), nullptr, false);
    if (body.is_object() && body.contains("t") && body["t"].is_string()) counter->counts[body["t"].get<std::string>()]++;
    return TRUE;
}

}  // namespace

// The reference keeps the view's address from being reused while the hook compares against it.
PageMessageCounter::PageMessageCounter(WebKitWebView* view) : view_(WEBKIT_WEB_VIEW(g_object_ref(view))) {
    signal_ = g_signal_lookup("user-message-received", WEBKIT_TYPE_WEB_VIEW);
    hook_ = g_signal_add_emission_hook(signal_, 0, countMessage, this, nullptr);
}

PageMessageCounter::~PageMessageCounter() {
    g_signal_remove_emission_hook(signal_, hook_);
    g_object_unref(view_);
}

}  // namespace quarn::test
