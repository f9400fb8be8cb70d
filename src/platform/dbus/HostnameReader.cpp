/*
 * Asks the hostname service on the system bus for the computer's display name with one blocking
 * property read, and turns each failure into an empty result.
 */
#include "platform/dbus/HostnameReader.hpp"

#include <gio/gio.h>

namespace quarn {

std::optional<std::string> readPrettyHostname(std::chrono::milliseconds limit) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return std::nullopt;
    }
    // Once, at start-up: a short wait bounds what a missing service costs.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.hostname1", "/org/freedesktop/hostname1", "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.freedesktop.hostname1", "PrettyHostname"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, static_cast<int>(limit.count()), nullptr, &error);
    g_object_unref(bus);
    if (!reply) {
        g_clear_error(&error);
        return std::nullopt;
    }
    std::optional<std::string> name;
    GVariant* value = nullptr;
    // Properties.Get wraps its result in a variant. Unpacking it yields a new reference, which is
    // released separately from the reply.
    g_variant_get(reply, "(v)", &value);
    if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
        const char* text = g_variant_get_string(value, nullptr);
        // The text belongs to value, so it is copied into name before the unref below. An empty
        // name counts as none.
        if (text && *text) name = text;
    }
    if (value) g_variant_unref(value);
    g_variant_unref(reply);
    return name;
}

}  // namespace quarn
