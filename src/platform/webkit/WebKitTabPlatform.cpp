/*
 * Builds WebKit pages for the tabs in two steps, a configuration from a profile and then a page
 * from that configuration, and passes icon requests on to the shared favicon loader.
 */
#include "platform/webkit/WebKitTabPlatform.hpp"

#include "app/EngineEnvironment.hpp"
#include "app/ProfileContext.hpp"
#include "platform/gtk/GioExternalAppLauncher.hpp"
#include "platform/gtk/GtkPageDialogs.hpp"
#include "platform/webkit/WebKitPageConfiguration.hpp"
#include "platform/webkit/WebKitWebPage.hpp"
#include "platform/webkit/WebViewConfiguration.hpp"
#include "tabs/FaviconLoader.hpp"


namespace quarn {

// The scheduler is kept by reference and must outlive the platform.
WebKitTabPlatform::WebKitTabPlatform(Scheduler& scheduler)
    : dialogs(std::make_shared<GtkPageDialogs>()),
      applications(std::make_shared<GioExternalAppLauncher>()),
      scheduler_(scheduler) {}

std::shared_ptr<WebPageConfiguration> WebKitTabPlatform::makeConfiguration(const ProfileContext& profile,
                                                                           EngineEnvironment& environment) {
    // The acceleration flag is read here on each call, so it has to be set before the
    // configuration it should apply to is made.
    return std::make_shared<WebKitPageConfiguration>(makeWebViewConfiguration(profile, environment, webHardwareAcceleration));
}

// A configuration of another kind makes the reference cast throw std::bad_cast rather than yield
// null.
std::shared_ptr<WebPage> WebKitTabPlatform::makePage(WebPageConfiguration& configuration) {
    // Every configuration of this platform is WebKit's.
    auto& webkit = dynamic_cast<WebKitPageConfiguration&>(configuration);
    return std::make_shared<WebKitWebPage>(webkit.createWebView());
}

std::shared_ptr<const Image> WebKitTabPlatform::cachedIcon(const std::optional<std::string>& host) const {
    return FaviconLoader::shared().cachedIcon(host);
}

void WebKitTabPlatform::loadIcon(const Url& iconURL, std::string_view host,
                                 std::function<void(std::shared_ptr<const Image>)> done) {
    FaviconLoader::shared().load(iconURL, host, std::move(done));
}

}  // namespace quarn
