#pragma once

#include "app/AppSettings.hpp"
#include "platform/gtk/GObjectPtr.hpp"

#include <webkit/webkit.h>

namespace quarn {

class EngineEnvironment;
class ProfileContext;

// What a tab's web view is created from. WebKitGTK has no configuration object:
// these are the construction properties of the view. The tab completes the
// user content manager (content rules, page bridge, user scripts) before it
// creates the view. Main thread only.
struct WebViewConfiguration {
    GObjectPtr<WebKitNetworkSession> networkSession;  // the profile's website data
    WebKitWebContext* webContext = nullptr;           // the shared one; not owned
    GObjectPtr<WebKitSettings> settings;              // this view's own preferences
    GObjectPtr<WebKitUserContentManager> userContentManager;  // this view's own

    // Kept as asked for. WebKitGTK has no switch for them, or the switch exists
    // without anything behind it:
    // - known hosts upgraded to https: the engine preference is set, but this
    //   build ships no list of known hosts, so only HSTS upgrades loads;
    // - fraudulent website warning: the preference is set, but no provider
    //   of unsafe-site lists exists for WebKitGTK;
    // - AirPlay: not available on this platform.
    bool upgradeKnownHostsToHTTPS = true;
    bool fraudulentWebsiteWarningEnabled = true;
    bool allowsAirPlayForMediaPlayback = true;

    // A new web view (floating reference, as webkit_web_view_new gives).
    WebKitWebView* createWebView() const;
};

// The configuration of a new tab's web view over the website data of its
// profile (`networkSession`) and the current settings. The search scheme is
// registered on the shared web context on first use. Without
// `hardwareAcceleration` the page never composites on the GPU. Never fails.
WebViewConfiguration makeWebViewConfiguration(WebKitNetworkSession* networkSession, const AppSettings& settings,
                                              bool hardwareAcceleration = true);

// The same for a tab of `context`, with the environment's current settings.
WebViewConfiguration makeWebViewConfiguration(const ProfileContext& context, const EngineEnvironment& environment,
                                              bool hardwareAcceleration = true);

}  // namespace quarn
