#include "platform/webkit/WebViewConfiguration.hpp"

#include "app/EngineEnvironment.hpp"
#include "app/ProfileContext.hpp"
#include "platform/webkit/SearchSchemeHandler.hpp"
#include "platform/webkit/WebKitWebsiteDataStore.hpp"
#include "platform/webkit/WebProcessExtension.hpp"
#include "tabs/UserAgent.hpp"

namespace quarn {

namespace {

// Sets an engine preference that WebKitGTK only offers as a feature flag.
void setFeature(WebKitSettings* settings, const char* identifier, bool enabled) {
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features, i);
        if (g_strcmp0(webkit_feature_get_identifier(feature), identifier) == 0) {
            webkit_settings_set_feature_enabled(settings, feature, enabled);
            break;
        }
    }
    webkit_feature_list_unref(features);
}

}  // namespace

WebKitWebView* WebViewConfiguration::createWebView() const {
    return WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW,                              //
                                        "network-session", networkSession.get(),          //
                                        "web-context", webContext,                        //
                                        "settings", settings.get(),                       //
                                        "user-content-manager", userContentManager.get(),  //
                                        nullptr));
}

WebViewConfiguration makeWebViewConfiguration(WebKitNetworkSession* networkSession, const AppSettings& appSettings,
                                              bool hardwareAcceleration) {
    WebViewConfiguration config;
    config.networkSession = GObjectPtr<WebKitNetworkSession>::retain(networkSession);
    config.webContext = webkit_web_context_get_default();
    useWebProcessExtension(config.webContext);
    config.userContentManager = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());

    auto settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
    WebKitSettings* s = settings.get();
    // Built whole rather than with the engine's application details, which would
    // keep the engine's own "Version/… Safari/…" in front of ours.
    webkit_settings_set_user_agent(s, browserUserAgent(hostMachine()).c_str());

    config.upgradeKnownHostsToHTTPS = appSettings.upgradeToHTTPS;
    setFeature(s, "UpgradeKnownHostsToHTTPS", appSettings.upgradeToHTTPS);

    webkit_settings_set_enable_fullscreen(s, TRUE);
    config.fraudulentWebsiteWarningEnabled = true;
    setFeature(s, "SafeBrowsing", true);
    // The navigation policy turns this on per site before each main-frame load.
    webkit_settings_set_javascript_can_open_windows_automatically(s, FALSE);
    // Page scripts; the browser's own scripts need enable-javascript, which stays on.
    webkit_settings_set_enable_javascript(s, TRUE);
    webkit_settings_set_enable_javascript_markup(s, TRUE);
    config.allowsAirPlayForMediaPlayback = true;
    setFeature(s, "SuppressesIncrementalRendering", false);
    // Software GL costs far more memory than drawing without compositing.
    if (!hardwareAcceleration)
        webkit_settings_set_hardware_acceleration_policy(s, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    config.settings = std::move(settings);

    SearchSchemeHandler::registerOn(config.webContext);
    return config;
}

WebViewConfiguration makeWebViewConfiguration(const ProfileContext& context, const EngineEnvironment& environment,
                                              bool hardwareAcceleration) {
    // Every context of the running program holds a WebKit store; anything else
    // gets a session that keeps nothing, rather than shared or on-disk data.
    if (auto* store = dynamic_cast<WebKitWebsiteDataStore*>(context.dataStore.get()))
        return makeWebViewConfiguration(store->networkSession(), environment.settings(), hardwareAcceleration);
    auto ephemeral = GObjectPtr<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
    return makeWebViewConfiguration(ephemeral.get(), environment.settings(), hardwareAcceleration);
}

}  // namespace quarn
