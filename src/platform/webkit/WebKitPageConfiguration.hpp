#pragma once

#include "platform/gtk/GObjectPtr.hpp"
#include "platform/webkit/WebViewConfiguration.hpp"
#include "tabs/WebPageConfiguration.hpp"

#include <webkit/webkit.h>

#include <memory>

namespace quarn {

class WebKitContentController;
class WebKitScriptController;

// What a WebKitWebView is made from. A new tab's view gets a user content
// manager of its own. A view WebKit asks for when a page opens a window is
// related to the opener's and WebKit sends its script messages through the
// opener's manager whatever the view was given, so it shares that manager;
// WebKitWebPage tells the views of a shared manager apart. Main thread only.
class WebKitPageConfiguration final : public WebPageConfiguration {
public:
    // A new tab's view, from its profile's configuration.
    explicit WebKitPageConfiguration(WebViewConfiguration configuration);
    // A view for a window that `opener`'s page opens: WebKit wants it related
    // to the opener (same web process and website data); it shares the
    // opener's preferences and user content manager.
    static std::shared_ptr<WebKitPageConfiguration> relatedTo(WebKitWebView* opener);
    ~WebKitPageConfiguration() override;

    bool hasSearchSchemeHandler() const override;
    void registerSearchSchemeHandler() override;
    std::shared_ptr<UserContentController> contentController() override;
    std::shared_ptr<UserScriptController> scriptController() override;

    WebKitUserContentManager* userContentManager() const { return manager_.get(); }
    // A new view (floating reference). A related configuration makes one view.
    WebKitWebView* createWebView();

private:
    WebKitPageConfiguration() = default;

    WebViewConfiguration configuration_;
    GObjectPtr<WebKitWebView> relatedView_;
    GObjectPtr<WebKitUserContentManager> manager_;
    WebKitWebContext* context_ = nullptr;
    bool searchSchemeRegistered_ = false;
    std::shared_ptr<WebKitContentController> content_;
};

}  // namespace quarn
