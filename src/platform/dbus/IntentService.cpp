/*
 * Exports the browser's intents on a D-Bus connection and forwards incoming calls to the handlers.
 * The constructor registers the object with `this` as callback data, handleCall finds the instance
 * through it, and the destructor unregisters it.
 */
#include "platform/dbus/IntentService.hpp"

#include <gio/gio.h>

namespace quarn {

namespace {

constexpr const char* kIntrospection =
    "<node>"
    "  <interface name='io.quarn.Browser.Intents'>"
    "    <method name='OpenAddress'><arg type='s' name='address' direction='in'/></method>"
    "    <method name='SearchWeb'><arg type='s' name='query' direction='in'/></method>"
    "    <method name='NewPrivateWindow'/>"
    "  </interface>"
    "</node>";

GDBusInterfaceInfo* interfaceInfo() {
    // Parsed once and kept for the life of the process, since the interface found in it belongs to
    // the node.
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    return node ? g_dbus_node_info_lookup_interface(node, IntentService::kInterfaceName) : nullptr;
}

}  // namespace

IntentService::IntentService(GDBusConnection* connection, const std::string& objectPath, Handlers handlers)
    : handlers_(std::move(handlers)) {
    GDBusInterfaceInfo* info = interfaceInfo();
    if (!connection || !info) return;
    static const GDBusInterfaceVTable vtable{
        &IntentService::handleCall, nullptr, nullptr, {}};
    registration_ =
        g_dbus_connection_register_object(connection, objectPath.c_str(), info, &vtable, this, nullptr, nullptr);
    // connection_ is set only after a successful registration, so the destructor can take it as
    // the sign that there is something to undo. The added reference keeps the connection alive
    // until then.
    if (registration_) connection_ = G_DBUS_CONNECTION(g_object_ref(connection));
}

IntentService::~IntentService() {
    if (!connection_) return;
    g_dbus_connection_unregister_object(connection_, registration_);
    g_object_unref(connection_);
}

void IntentService::handleCall(GDBusConnection*, const char*, const char*, const char*, const char* method,
                               GVariant* parameters, GDBusMethodInvocation* invocation, void* data) {
    auto* self = static_cast<IntentService*>(data);
    const std::string name = method;
    std::optional<std::string> error;
    if (name == "OpenAddress" || name == "SearchWeb") {
        const char* text = nullptr;
        // "&s" borrows the string from parameters without copying, so it is not freed here. GDBus
        // has already checked the argument types against the introspection data.
        g_variant_get(parameters, "(&s)", &text);
        const auto& handler = name == "OpenAddress" ? self->handlers_.openAddress : self->handlers_.searchWeb;
        if (handler) error = handler(text ? text : "");
    } else if (name == "NewPrivateWindow") {
        if (self->handlers_.newPrivateWindow) self->handlers_.newPrivateWindow();
    } else {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                              "No method %s", method);
        // An invocation must be answered exactly once, so this branch leaves before the common
        // reply below.
        return;
    }
    // An unset handler leaves error empty, so the call succeeds without doing anything. The null
    // value sends an empty reply.
    if (error)
        g_dbus_method_invocation_return_dbus_error(invocation, kErrorName, error->c_str());
    else
        g_dbus_method_invocation_return_value(invocation, nullptr);
}

}  // namespace quarn
