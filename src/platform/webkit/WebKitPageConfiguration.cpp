#include "platform/webkit/WebKitPageConfiguration.hpp"

#include "platform/webkit/SearchSchemeHandler.hpp"
#include "platform/webkit/WebKitContentController.hpp"
#include "platform/webkit/WebKitScriptController.hpp"
#include "platform/webkit/WebKitWebPage.hpp"

namespace quarn {

WebKitPageConfiguration::WebKitPageConfiguration(WebViewConfiguration configuration)
    : configuration_(std::move(configuration)),
      manager_(configuration_.userContentManager),
      context_(configuration_.webContext),
      // makeWebViewConfiguration registers the scheme on the shared context.
      searchSchemeRegistered_(true) {}

std::shared_ptr<WebKitPageConfiguration> WebKitPageConfiguration::relatedTo(WebKitWebView* opener) {
    std::shared_ptr<WebKitPageConfiguration> configuration(new WebKitPageConfiguration());
    configuration->relatedView_ = GObjectPtr<WebKitWebView>::retain(opener);
    configuration->manager_ =
        GObjectPtr<WebKitUserContentManager>::retain(webkit_web_view_get_user_content_manager(opener));
    WebKitWebPage::markShared(configuration->manager_.get());
    configuration->context_ = webkit_web_view_get_context(opener);
    // The opener's context answers the scheme already.
    configuration->searchSchemeRegistered_ = true;
    return configuration;
}

WebKitPageConfiguration::~WebKitPageConfiguration() = default;

bool WebKitPageConfiguration::hasSearchSchemeHandler() const { return searchSchemeRegistered_; }

void WebKitPageConfiguration::registerSearchSchemeHandler() {
    if (context_) SearchSchemeHandler::registerOn(context_);
    searchSchemeRegistered_ = true;
}

std::shared_ptr<UserContentController> WebKitPageConfiguration::contentController() {
    if (!content_) content_ = std::make_shared<WebKitContentController>(manager_.get());
    return content_;
}

std::shared_ptr<UserScriptController> WebKitPageConfiguration::scriptController() {
    return WebKitScriptController::of(manager_.get());
}

WebKitWebView* WebKitPageConfiguration::createWebView() {
    if (!relatedView_) {
        WebViewConfiguration own = configuration_;
        own.userContentManager = manager_;
        return own.createWebView();
    }
    WebKitWebView* opener = relatedView_.get();
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW,                                  //
                                              "related-view", opener,                                //
                                              "settings", webkit_web_view_get_settings(opener),      //
                                              "user-content-manager", manager_.get(),                //
                                              nullptr));
    // The opener is needed only to make the view; it may go before this one.
    relatedView_ = {};
    return view;
}

}  // namespace quarn
