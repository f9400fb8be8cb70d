/*
 * Passes WebKit's downloads to a DownloadManager. attach binds a manager and a private flag to a
 * session's signal, and downloadStarted unpacks them for each download; track then wraps the
 * download as a task, finds the origin for its web view and hands both to the manager.
 */
#include "platform/webkit/WebKitDownloads.hpp"

#include "platform/webkit/WebKitDownloadTask.hpp"
#include "platform/webkit/WebViewDownloadOrigin.hpp"
#include "tabs/DownloadManager.hpp"

#include <webkit/webkit.h>

namespace quarn {

namespace {

struct SessionLink {
    DownloadManager* manager;
    bool isPrivate;
};

void downloadStarted(WebKitNetworkSession*, WebKitDownload* download, gpointer data) {
    auto* link = static_cast<SessionLink*>(data);
    WebKitDownloads::track(*link->manager, download, webkit_download_get_web_view(download), link->isPrivate);
}

}  // namespace

unsigned long WebKitDownloads::attach(DownloadManager& manager, WebKitNetworkSession* session, bool isPrivate) {
    // GLib owns the SessionLink from here and deletes it when the handler is disconnected or the
    // session goes.
    return g_signal_connect_data(
        session, "download-started", G_CALLBACK(downloadStarted), new SessionLink{&manager, isPrivate},
        [](gpointer data, GClosure*) { delete static_cast<SessionLink*>(data); }, GConnectFlags(0));
}

void WebKitDownloads::track(DownloadManager& manager, WebKitDownload* download, WebKitWebView* webView,
                            bool isPrivate) {
    auto task = WebKitDownloadTask::forDownload(download);
    if (!task) return;
    std::shared_ptr<DownloadOrigin> origin = WebViewDownloadOrigin::forWebView(webView);
    manager.track(task, origin, isPrivate);
}

}  // namespace quarn
