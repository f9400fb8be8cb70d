#pragma once

#include "tabs/DownloadOrigin.hpp"

#include <glib-object.h>

#include <memory>

typedef struct _WebKitWebView WebKitWebView;

namespace quarn {

// The download side of a WebKitWebView. There is one per view, living as long
// as the view, so the weak references of download items expire with the view.
class WebViewDownloadOrigin : public DownloadOrigin {
public:
    static std::shared_ptr<WebViewDownloadOrigin> forWebView(WebKitWebView* webView);

    ~WebViewDownloadOrigin() override;
    WebViewDownloadOrigin(const WebViewDownloadOrigin&) = delete;
    WebViewDownloadOrigin& operator=(const WebViewDownloadOrigin&) = delete;

    std::optional<std::string> currentAddress() const override;
    // WebKitGTK cannot resume a download: `done` gets nullptr.
    void resumeDownload(const std::string& resumeData,
                        std::function<void(std::shared_ptr<DownloadTask>)> done) override;

private:
    explicit WebViewDownloadOrigin(WebKitWebView* webView);
    mutable GWeakRef webView_;
};

}  // namespace quarn
