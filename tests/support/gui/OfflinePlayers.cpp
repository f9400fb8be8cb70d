/*
 * Installs a hook that points each embedded player's network session at a local recording proxy
 * and counts the sessions. The hook lasts exactly as long as the object.
 */
#include "support/gui/OfflinePlayers.hpp"

#include "platform/webkit/EmbeddedPlayer.hpp"

#include <string>

namespace quarn::test {

OfflinePlayers::OfflinePlayers() {
    const std::string proxy = "http://127.0.0.1:" + std::to_string(proxy_.port());
    EmbeddedPlayer::setNetworkSessionHookForTesting([this, proxy](WebKitNetworkSession* session) {
        // No exceptions: every address, loopback included, goes to the proxy.
        WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(proxy.c_str(), nullptr);
        webkit_network_session_set_proxy_settings(session, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
        webkit_network_proxy_settings_free(settings);
        ++sessions_;
    });
}

// The hook captures `this`, so it must be gone before the counter and proxy are destroyed.
OfflinePlayers::~OfflinePlayers() { EmbeddedPlayer::setNetworkSessionHookForTesting(nullptr); }

}  // namespace quarn::test
