#pragma once

#include "base/Url.hpp"
#include "platform/gtk/GObjectPtr.hpp"
#include "tabs/NavigationAction.hpp"
#include "tabs/TabCoordinator.hpp"

#include <webkit/webkit.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace quarn {

class WebKitWebPage;

// Turns the engine's navigation and UI signals of one view (decide-policy,
// create, close, authenticate, script-dialog, run-file-chooser,
// permission-request, the session's download-started) into calls of the
// page's TabCoordinator, and its answers back into the engine's. Every
// request the engine hands over is answered once, with a neutral answer when
// nothing else answered it.
//
// WebKitGTK tells less than the policy wants to know; the fallbacks:
// - Frames: decide-policy comes for every frame without saying which. An
//   action counts as a sub-frame's when it is of type "other", without a user
//   gesture, not a load the browser started, and comes after the view's page
//   has committed (frames load then, and so do pages that navigate by
//   script). When such an action turns out to be the main frame's (its
//   response is the main frame's main resource), it is decided again as the
//   main frame's before the response is let through.
// - Source frame: the address the view shows.
// - Download attribute: WebKit downloads an allowed link that has one by
//   itself; only data: links (which the policy would block in the main
//   frame) are checked by asking the page for a download link to the address.
// - Sign-in failures: WebKit says only whether a challenge is a retry; the
//   failures are counted per host, port and realm, from 0 at a first try.
//   Default handling continues without credentials (never WebKit's dialog).
// - Script dialogs, file chooser, camera and microphone: the frame's origin is
//   not told; the host of the address the view shows stands in, and capture
//   requests count as the main frame's. Folder inputs are not told either.
class WebKitPolicyClient {
public:
    explicit WebKitPolicyClient(WebKitWebPage& page);
    ~WebKitPolicyClient();

    WebKitPolicyClient(const WebKitPolicyClient&) = delete;
    WebKitPolicyClient& operator=(const WebKitPolicyClient&) = delete;

    // The browser starts a load itself (a typed address, a restored page).
    void expectLoad() { expectingLoad_ = true; }
    // WebKit neither runs nor asks about script addresses given to it to
    // load: the policy decides them like any other main-frame address.
    void decideScriptAddress(const Url& address);

    // The record of an engine's action, before the download-attribute check.
    static NavigationAction::Type typeOf(WebKitNavigationType type);
    static bool takenAsSubFrame(NavigationAction::Type type, bool userGesture, bool startedByBrowser, bool committed);

private:
    static gboolean onDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data);
    static GtkWidget* onCreate(WebKitWebView* view, WebKitNavigationAction* action, gpointer data);
    static void onClose(WebKitWebView* view, gpointer data);
    static gboolean onAuthenticate(WebKitWebView* view, WebKitAuthenticationRequest* request, gpointer data);
    static gboolean onScriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer data);
    static gboolean onRunFileChooser(WebKitWebView* view, WebKitFileChooserRequest* request, gpointer data);
    static gboolean onPermissionRequest(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data);
    static void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data);
    static void onDownloadStarted(WebKitNetworkSession* session, WebKitDownload* download, gpointer data);

    void decideAction(WebKitPolicyDecision* decision, bool newWindow);
    void decideResponse(WebKitPolicyDecision* decision);
    // Decides through the coordinator and applies the preferences of an allowed main-frame action.
    void runAction(const NavigationAction& action, std::function<void(TabCoordinator::Policy)> finish);
    std::string pageHost() const;

    WebKitWebPage& page_;
    GObjectPtr<WebKitNetworkSession> session_;
    bool committed_ = false;
    bool expectingLoad_ = false;
    // Allowed actions taken as a sub-frame's, by address, until the next commit.
    std::set<std::string> subFrameGuesses_;
    // Sign-in failures by host, port and realm.
    std::map<std::string, int> signInFailures_;
    // Answers that arrive after this client is gone leave it alone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quarn
