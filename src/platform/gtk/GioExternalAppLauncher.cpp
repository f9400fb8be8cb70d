/*
 * Asks GIO which application handles an address's scheme and launches it asynchronously; an empty
 * scheme, a scheme without a handler or a handler without a display name gives no name.
 */
#include "platform/gtk/GioExternalAppLauncher.hpp"

#include <gio/gio.h>

namespace quarn {

std::optional<std::string> GioExternalAppLauncher::applicationName(const Url& address) const {
    if (address.scheme().empty()) return std::nullopt;
    GAppInfo* application = g_app_info_get_default_for_uri_scheme(address.scheme().c_str());
    if (!application) return std::nullopt;
    // The string belongs to the application object, so it is copied before the unref below.
    const char* name = g_app_info_get_display_name(application);
    std::optional<std::string> result;
    if (name && *name) result = name;
    g_object_unref(application);
    return result;
}

void GioExternalAppLauncher::open(const Url& address) {
    g_app_info_launch_default_for_uri_async(
        address.absoluteString().c_str(), nullptr, nullptr,
        [](GObject*, GAsyncResult* result, gpointer) { g_app_info_launch_default_for_uri_finish(result, nullptr); },
        nullptr);
}

}  // namespace quarn
