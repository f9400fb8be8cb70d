#pragma once

typedef struct _WebKitDownload WebKitDownload;
typedef struct _WebKitNetworkSession WebKitNetworkSession;
typedef struct _WebKitWebView WebKitWebView;

namespace quarn {

class DownloadManager;

// Hands the engine's downloads to the download manager.
class WebKitDownloads {
public:
    // Every download of the session ("download-started") goes to the manager,
    // with its web view when it has one. Returns the signal handler; disconnect
    // it (g_signal_handler_disconnect) if the manager goes before the session.
    static unsigned long attach(DownloadManager& manager, WebKitNetworkSession* session, bool isPrivate);

    // A navigation that became a download. A download that the manager
    // already has is left alone.
    static void track(DownloadManager& manager, WebKitDownload* download, WebKitWebView* webView, bool isPrivate);
};

}  // namespace quarn
