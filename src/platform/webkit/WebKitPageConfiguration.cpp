/*
 * Makes web views in two ways. A configuration built from a WebViewConfiguration makes its view
 * from that, while one from relatedTo holds on to the opener and makes a view tied to it, with
 * copied settings and the opener's own content manager. The content and script controllers work on
 * manager_, the same manager that createWebView gives to the view.
 */
#include "platform/webkit/WebKitPageConfiguration.hpp"

#include "platform/webkit/SearchSchemeHandler.hpp"
#include "platform/webkit/WebKitContentController.hpp"
#include "platform/webkit/WebKitScriptController.hpp"
#include "platform/webkit/WebKitWebPage.hpp"

namespace quarn {

namespace {

// A copy of a view's preferences: a page's window gets its opener's, but the
// navigation policy changes them per site, which must not reach the opener.
WebKitSettings* copyOf(WebKitSettings* source) {
    WebKitSettings* copy = webkit_settings_new();
    guint count = 0;
    GParamSpec** properties = g_object_class_list_properties(G_OBJECT_GET_CLASS(source), &count);
    for (guint i = 0; i < count; ++i) {
        const GParamSpec* property = properties[i];
        // A property is copied only if it can be both read and written: a read-only one has just
        // one of the two READWRITE bits, so the masked value differs. Construct-only properties
        // cannot be set on a finished object.
        if ((property->flags & G_PARAM_READWRITE) != G_PARAM_READWRITE || (property->flags & G_PARAM_CONSTRUCT_ONLY) ||
            (property->flags & G_PARAM_DEPRECATED))
            continue;
        GValue value = G_VALUE_INIT;
        g_value_init(&value, property->value_type);
        g_object_get_property(G_OBJECT(source), property->name, &value);
        g_object_set_property(G_OBJECT(copy), property->name, &value);
        g_value_unset(&value);
    }
    // Only the array is ours to free; the property descriptions in it belong to the class.
    g_free(properties);
    // Engine features are not GObject properties, so the loop above misses them.
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features, i);
        webkit_settings_set_feature_enabled(copy, feature, webkit_settings_get_feature_enabled(source, feature));
    }
    webkit_feature_list_unref(features);
    return copy;
}

}  // namespace

WebKitPageConfiguration::WebKitPageConfiguration(WebViewConfiguration configuration)
    : configuration_(std::move(configuration)),
      manager_(configuration_.userContentManager),
      context_(configuration_.webContext),
      // makeWebViewConfiguration registers the scheme on the shared context.
      searchSchemeRegistered_(true) {}

std::shared_ptr<WebKitPageConfiguration> WebKitPageConfiguration::relatedTo(WebKitWebView* opener) {
    // The default constructor is private, so make_shared could not call it.
    std::shared_ptr<WebKitPageConfiguration> configuration(new WebKitPageConfiguration());
    configuration->relatedView_ = GObjectPtr<WebKitWebView>::retain(opener);
    configuration->manager_ =
        GObjectPtr<WebKitUserContentManager>::retain(webkit_web_view_get_user_content_manager(opener));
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
    // Made on first use and kept, so later calls give the same controller.
    if (!content_) content_ = std::make_shared<WebKitContentController>(manager_.get());
    return content_;
}

std::shared_ptr<UserScriptController> WebKitPageConfiguration::scriptController() {
    return WebKitScriptController::of(manager_.get());
}

WebKitWebView* WebKitPageConfiguration::createWebView() {
    if (!relatedView_) {
        // Works on a copy, so configuration_ stays as it was given.
        WebViewConfiguration own = configuration_;
        own.userContentManager = manager_;
        return own.createWebView();
    }
    WebKitWebView* opener = relatedView_.get();
    // adopt takes over the reference that copyOf made; the view takes its own, so the settings
    // live on with the view.
    auto settings = GObjectPtr<WebKitSettings>::adopt(copyOf(webkit_web_view_get_settings(opener)));
    // The related view and the content manager can be set only while a view is being constructed,
    // hence g_object_new.
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW,                    //
                                              "related-view", opener,                  //
                                              "settings", settings.get(),              //
                                              "user-content-manager", manager_.get(),  //
                                              nullptr));
    // The opener is needed only to make the view; it may go before this one.
    relatedView_ = {};
    return view;
}

}  // namespace quarn
