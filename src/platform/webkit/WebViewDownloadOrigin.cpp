/*
 * Ties a download origin to a web view by keeping a shared pointer in the view's object data.
 * forWebView returns the stored origin or makes and stores a new one. The origin refers back to
 * the view only weakly, so the two do not keep each other alive, and currentAddress gives nothing
 * once the view is gone.
 */
#include "platform/webkit/WebViewDownloadOrigin.hpp"

#include <webkit/webkit.h>

namespace quarn {

namespace {
constexpr const char* kOriginKey = "quarn-download-origin";
}

std::shared_ptr<WebViewDownloadOrigin> WebViewDownloadOrigin::forWebView(WebKitWebView* webView) {
    if (!webView) return nullptr;
    auto* owned = static_cast<std::shared_ptr<WebViewDownloadOrigin>*>(g_object_get_data(G_OBJECT(webView), kOriginKey));
    if (owned) return *owned;
    std::shared_ptr<WebViewDownloadOrigin> origin(new WebViewDownloadOrigin(webView));
    // The view owns it: dropped when the view is finalized.
    g_object_set_data_full(G_OBJECT(webView), kOriginKey, new std::shared_ptr<WebViewDownloadOrigin>(origin),
                           [](gpointer p) { delete static_cast<std::shared_ptr<WebViewDownloadOrigin>*>(p); });
    return origin;
}

WebViewDownloadOrigin::WebViewDownloadOrigin(WebKitWebView* webView) {
    g_weak_ref_init(&webView_, webView);
}

WebViewDownloadOrigin::~WebViewDownloadOrigin() {
    g_weak_ref_clear(&webView_);
}

std::optional<std::string> WebViewDownloadOrigin::currentAddress() const {
    // This takes a strong reference, which keeps the view alive during the read and has to be
    // released below.
    auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(&webView_));
    if (!view) return std::nullopt;
    const char* uri = webkit_web_view_get_uri(view);
    std::optional<std::string> address;
    // The text belongs to the view, so it is copied before the reference is dropped.
    if (uri && *uri) address = uri;
    g_object_unref(view);
    return address;
}

void WebViewDownloadOrigin::resumeDownload(const std::string&, std::function<void(std::shared_ptr<DownloadTask>)> done) {
    if (done) done(nullptr);
}

}  // namespace quarn
