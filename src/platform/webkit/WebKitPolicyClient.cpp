/*
 * Puts a web view's questions to the tab's coordinator: navigations, new windows, closing,
 * sign-ins, script dialogs, file choosers and media capture. A request that may wait for its
 * answer is wrapped in a Pending object shared with the callback, so a callback dropped uncalled
 * still settles it. Navigations go from decideAction through runAction, and decideResponse
 * corrects a wrong frame guess with the help of subFrameGuesses_. Callbacks that touch the client
 * itself check alive_ first.
 */
#include "platform/webkit/WebKitPolicyClient.hpp"

#include "app/EngineEnvironment.hpp"
#include "base/Json.hpp"
#include "platform/webkit/WebKitDownloads.hpp"
#include "platform/webkit/WebKitPageConfiguration.hpp"
#include "platform/webkit/WebKitWebPage.hpp"
#include "tabs/BrowserTab.hpp"
#include "tabs/TabCoordinator.hpp"

#include <gdk/gdk.h>

#include <memory>

namespace quarn {

namespace {

using Policy = TabCoordinator::Policy;

// Answers the engine's decision once; a decision nobody answered is ignored.
class PendingDecision {
public:
    explicit PendingDecision(WebKitPolicyDecision* decision)
        : decision_(GObjectPtr<WebKitPolicyDecision>::retain(decision)) {}
    // Callbacks share this object through a shared_ptr, so this runs when the last copy of the
    // callback is dropped. Without it an unanswered navigation would be left to the engine's own
    // default.
    ~PendingDecision() {
        if (!answered_) webkit_policy_decision_ignore(decision_.get());
    }
    // The first answer wins. answered_ is set before the engine is called, so a second answer and
    // the destructor both leave the decision alone.
    void answer(Policy policy) {
        if (answered_) return;
        answered_ = true;
        switch (policy) {
            case Policy::allow: webkit_policy_decision_use(decision_.get()); break;
            case Policy::download: webkit_policy_decision_download(decision_.get()); break;
            case Policy::cancel: webkit_policy_decision_ignore(decision_.get()); break;
        }
    }

private:
    GObjectPtr<WebKitPolicyDecision> decision_;
    bool answered_ = false;
};

// A sign-in request; one nobody answered is cancelled.
class PendingSignIn {
public:
    explicit PendingSignIn(WebKitAuthenticationRequest* request)
        : request_(GObjectPtr<WebKitAuthenticationRequest>::retain(request)) {}
    ~PendingSignIn() {
        if (!answered_) webkit_authentication_request_cancel(request_.get());
    }
    void answer(const TabCoordinator::ChallengeAnswer& answer) {
        if (answered_) return;
        answered_ = true;
        using Kind = TabCoordinator::ChallengeAnswer::Kind;
        switch (answer.kind) {
            case Kind::useCredential: {
                // Kept by the network session until the browser quits; never written anywhere.
                WebKitCredential* credential = webkit_credential_new(answer.user.c_str(), answer.password.c_str(),
                                                                     WEBKIT_CREDENTIAL_PERSISTENCE_FOR_SESSION);
                webkit_authentication_request_authenticate(request_.get(), credential);
                webkit_credential_free(credential);
                break;
            }
            case Kind::cancel: webkit_authentication_request_cancel(request_.get()); break;
            // Go on without credentials: the server's own answer is shown.
            case Kind::defaultHandling: webkit_authentication_request_authenticate(request_.get(), nullptr); break;
        }
    }

private:
    GObjectPtr<WebKitAuthenticationRequest> request_;
    bool answered_ = false;
};

// A script dialog: closing it hands the answer set on it to the page.
class PendingScriptDialog {
public:
    // The extra reference lets the dialog outlast the signal handler; the page's script waits
    // until it is closed.
    explicit PendingScriptDialog(WebKitScriptDialog* dialog) : dialog_(webkit_script_dialog_ref(dialog)) {}
    // Close comes before unref, since the dialog must still exist to carry its answer to the page.
    // No answered_ flag is needed: whatever was set on the dialog by now is the answer.
    ~PendingScriptDialog() {
        webkit_script_dialog_close(dialog_);
        webkit_script_dialog_unref(dialog_);
    }
    WebKitScriptDialog* get() const { return dialog_; }

private:
    WebKitScriptDialog* dialog_;
};

// A file chooser request; one nobody answered is cancelled.
class PendingFileChooser {
public:
    explicit PendingFileChooser(WebKitFileChooserRequest* request)
        : request_(GObjectPtr<WebKitFileChooserRequest>::retain(request)) {}
    ~PendingFileChooser() {
        if (!answered_) webkit_file_chooser_request_cancel(request_.get());
    }
    void answer(const std::optional<std::vector<std::filesystem::path>>& files) {
        if (answered_) return;
        answered_ = true;
        if (!files || files->empty()) {
            webkit_file_chooser_request_cancel(request_.get());
            return;
        }
        // WebKit wants a null-terminated array, so two files give three entries. The pointers
        // borrow the paths' own strings, and `files` has to stay unchanged until the call below
        // returns.
        std::vector<const char*> paths;
        for (const auto& file : *files) paths.push_back(file.c_str());
        paths.push_back(nullptr);
        webkit_file_chooser_request_select_files(request_.get(), paths.data());
    }

private:
    GObjectPtr<WebKitFileChooserRequest> request_;
    bool answered_ = false;
};

// A permission request; one nobody answered is denied.
class PendingPermission {
public:
    explicit PendingPermission(WebKitPermissionRequest* request)
        : request_(GObjectPtr<WebKitPermissionRequest>::retain(request)) {}
    ~PendingPermission() {
        if (!answered_) webkit_permission_request_deny(request_.get());
    }
    void answer(bool grant) {
        if (answered_) return;
        answered_ = true;
        if (grant)
            webkit_permission_request_allow(request_.get());
        else
            webkit_permission_request_deny(request_.get());
    }

private:
    GObjectPtr<WebKitPermissionRequest> request_;
    bool answered_ = false;
};

// No request, no address and an empty address all give nullopt, so callers have one case to test.
std::optional<Url> addressOf(WebKitURIRequest* request) {
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (!uri || !*uri) return std::nullopt;
    return Url::parse(uri);
}

// Whether the page has a link with a download attribute to `address`.
std::string downloadLinkScript(const std::string& address) {
    // The address goes in as a JSON string, so a quote in it stays part of the text: a"b is
    // written as "a\"b". a.href is the resolved address, which makes both sides of the comparison
    // absolute. The script returns a string because decideAction compares the result with "true".
    return "(function (u) { for (const a of document.querySelectorAll('a[download]')) if (a.href === u) return 'true';"
           " return 'false'; })(" +
           Json(address).dump() + ")";
}

}  // namespace

WebKitPolicyClient::WebKitPolicyClient(WebKitWebPage& page)
    : page_(page), session_(GObjectPtr<WebKitNetworkSession>::retain(webkit_web_view_get_network_session(page.view()))) {
    WebKitWebView* view = page.view();
    g_signal_connect(view, "decide-policy", G_CALLBACK(onDecidePolicy), this);
    g_signal_connect(view, "create", G_CALLBACK(onCreate), this);
    g_signal_connect(view, "close", G_CALLBACK(onClose), this);
    g_signal_connect(view, "authenticate", G_CALLBACK(onAuthenticate), this);
    g_signal_connect(view, "script-dialog", G_CALLBACK(onScriptDialog), this);
    g_signal_connect(view, "run-file-chooser", G_CALLBACK(onRunFileChooser), this);
    g_signal_connect(view, "permission-request", G_CALLBACK(onPermissionRequest), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(onLoadChanged), this);
    // This signal belongs to the session, not to the view, so onDownloadStarted hears of other
    // views' downloads too and has to sort them out.
    if (session_) g_signal_connect(session_.get(), "download-started", G_CALLBACK(onDownloadStarted), this);
}

WebKitPolicyClient::~WebKitPolicyClient() {
    *alive_ = false;
    // Finds the handlers by the `this` they were connected with, so a new one in the constructor
    // needs no line here. The page must still have its view at this point.
    g_signal_handlers_disconnect_by_data(page_.view(), this);
    if (session_) g_signal_handlers_disconnect_by_data(session_.get(), this);
}

NavigationAction::Type WebKitPolicyClient::typeOf(WebKitNavigationType type) {
    using Type = NavigationAction::Type;
    switch (type) {
        case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED: return Type::linkActivated;
        case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED: return Type::formSubmitted;
        case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD: return Type::backForward;
        case WEBKIT_NAVIGATION_TYPE_RELOAD: return Type::reload;
        case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED: return Type::formResubmitted;
        case WEBKIT_NAVIGATION_TYPE_OTHER: break;
    }
    return Type::other;
}

bool WebKitPolicyClient::takenAsSubFrame(NavigationAction::Type type, bool userGesture, bool startedByBrowser,
                                         bool committed) {
    // A guess from four signs, all of which must hold. A frame that loads by itself in a committed
    // page gives true; a clicked link fails on its type alone. A script that sends the whole page
    // elsewhere after the commit looks just like such a frame, and decideResponse puts that right.
    return type == NavigationAction::Type::other && !userGesture && !startedByBrowser && committed;
}

std::string WebKitPolicyClient::pageHost() const {
    auto address = page_.url();
    return address ? address->host() : std::string();
}

// ---- Navigation

gboolean WebKitPolicyClient::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                            WebKitPolicyDecisionType type, gpointer data) {
    auto* self = static_cast<WebKitPolicyClient*>(data);
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: self->decideAction(decision, false); break;
        // A link for a new window: decided like the main frame's, then "create" makes the tab.
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: self->decideAction(decision, true); break;
        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: self->decideResponse(decision); break;
        // FALSE leaves other kinds of decision to WebKit; TRUE promises that this one is answered,
        // now or later.
        default: return FALSE;
    }
    return TRUE;
}

void WebKitPolicyClient::decideAction(WebKitPolicyDecision* decision, bool newWindow) {
    WebKitNavigationAction* engine =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    NavigationAction action;
    action.url = addressOf(webkit_navigation_action_get_request(engine));
    action.type = typeOf(webkit_navigation_action_get_navigation_type(engine));
    const guint modifiers = webkit_navigation_action_get_modifiers(engine);
    // A middle click opens a link in a new tab, as Ctrl-click does.
    action.commandKey = (modifiers & GDK_CONTROL_MASK) || webkit_navigation_action_get_mouse_button(engine) == 2;
    action.shiftKey = modifiers & GDK_SHIFT_MASK;
    // Read and cleared in one step, ahead of the condition below: there, `newWindow ||` would skip
    // it for a new window and the flag would be left over for the next navigation.
    const bool startedByBrowser = std::exchange(expectingLoad_, false);
    action.isMainFrame = newWindow || !takenAsSubFrame(action.type, webkit_navigation_action_is_user_gesture(engine),
                                                       startedByBrowser, committed_);
    action.sourceURL = page_.url();

    // std::function copies what it holds, so the decision sits behind a shared_ptr and all copies
    // of `finish` answer the same one.
    auto pending = std::make_shared<PendingDecision>(decision);
    auto finish = [pending](Policy policy) { pending->answer(policy); };

    // For a data: link followed in the main frame the page is asked first whether it has a
    // download link with this address, and the decision waits for the script. A result other than
    // "true", or none at all, leaves requestsDownload false.
    if (action.isMainFrame && action.type == NavigationAction::Type::linkActivated && action.url &&
        action.url->scheme() == "data") {
        // The script may finish after this client is destroyed, so `this` is not touched until
        // alive_ is found present and true.
        std::weak_ptr<bool> alive = alive_;
        page_.evaluateScript(downloadLinkScript(action.url->absoluteString()), PageScript::World::internal,
                             [this, alive, action, finish](std::optional<std::string> result) mutable {
                                 if (alive.expired() || !*alive.lock()) return;  // the decision is ignored
                                 action.requestsDownload = result == "true";
                                 runAction(action, finish);
                             });
        return;
    }
    runAction(action, finish);
}

void WebKitPolicyClient::runAction(const NavigationAction& action, std::function<void(Policy)> finish) {
    auto coordinator = page_.coordinator();
    if (!coordinator) {
        finish(Policy::cancel);
        return;
    }
    // Held until the coordinator answers: the callback changes the view's settings and may run
    // after the page has gone.
    auto view = GObjectPtr<WebKitWebView>::retain(page_.view());
    WebPagePreferences preferences;
    preferences.allowsContentJavaScript = webkit_settings_get_enable_javascript_markup(webkit_web_view_get_settings(view.get()));
    std::weak_ptr<bool> alive = alive_;
    coordinator->decideNavigationAction(
        action, preferences, [this, alive, view, action, finish](Policy policy, WebPagePreferences decided) {
            // Settings belong to the whole view, so only an allowed main frame navigation changes
            // them; a frame's site must not switch scripts for the page around it. They are
            // written before `finish`, to be in place when the engine goes on with the load.
            if (policy == Policy::allow && action.isMainFrame) {
                WebKitSettings* settings = webkit_web_view_get_settings(view.get());
                if (bool(webkit_settings_get_enable_javascript_markup(settings)) != decided.allowsContentJavaScript)
                    webkit_settings_set_enable_javascript_markup(settings, decided.allowsContentJavaScript);
                // An unset value means that nothing was decided, and the view keeps what it has.
                if (decided.canOpenWindowsAutomatically &&
                    bool(webkit_settings_get_javascript_can_open_windows_automatically(settings)) !=
                        *decided.canOpenWindowsAutomatically)
                    webkit_settings_set_javascript_can_open_windows_automatically(settings,
                                                                                  *decided.canOpenWindowsAutomatically);
            }
            // Notes a navigation let through as a frame's, so that decideResponse can catch it if
            // it was the main frame's. The set belongs to the client, hence the alive_ check;
            // `view` and `finish` are held by the callback and need none.
            if (policy == Policy::allow && !action.isMainFrame && action.url && !alive.expired() && *alive.lock())
                subFrameGuesses_.insert(action.url->absoluteString());
            finish(policy);
        });
}

void WebKitPolicyClient::decideResponse(WebKitPolicyDecision* decision) {
    auto* engine = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(engine);
    TabCoordinator::Response facts;
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    facts.isHTTP = headers != nullptr;
    if (headers)
        if (const char* disposition = soup_message_headers_get_one(headers, "Content-Disposition"))
            facts.contentDisposition = disposition;
    facts.canShowMIMEType = webkit_response_policy_decision_is_mime_type_supported(engine);
    const Policy responsePolicy = TabCoordinator::decideNavigationResponse(facts);

    auto pending = std::make_shared<PendingDecision>(decision);
    auto address = addressOf(webkit_response_policy_decision_get_request(engine));
    // erase looks up and removes the guess in one call, and comes last so that a frame's own
    // response does not use it up. Say a script moves the page after the commit: decideAction
    // takes it for a frame and runAction notes the address. Here it arrives as the main resource,
    // erase gives 1, and the coordinator judges it again before the response is used.
    if (webkit_response_policy_decision_is_main_frame_main_resource(engine) && address &&
        subFrameGuesses_.erase(address->absoluteString())) {
        // It was the main frame after all: decide it as the main frame's first.
        NavigationAction action;
        action.url = address;
        action.sourceURL = page_.url();
        // Both have to agree: allow hands over to the response's policy, so allow with download
        // gives download, while cancel stays cancel whatever the response would have been.
        runAction(action, [pending, responsePolicy](Policy policy) {
            pending->answer(policy == Policy::allow ? responsePolicy : policy);
        });
        return;
    }
    pending->answer(responsePolicy);
}

void WebKitPolicyClient::decideScriptAddress(const Url& address) {
    NavigationAction action;
    action.url = address;
    // No engine decision waits here, so the resulting policy is dropped; the call is made for what
    // the coordinator and runAction do on the way.
    runAction(action, [](Policy) {});
}

GtkWidget* WebKitPolicyClient::onCreate(WebKitWebView* view, WebKitNavigationAction* action, gpointer data) {
    auto* self = static_cast<WebKitPolicyClient*>(data);
    auto coordinator = self->page_.coordinator();
    if (!coordinator) return nullptr;
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    std::optional<std::string> address;
    // Unlike addressOf, this keeps an empty address as an empty string; only a missing one becomes
    // nullopt.
    if (uri) address = uri;
    // A related configuration marks the opener's content manager as shared: not for a window that is refused.
    if (!acceptsNewWindow(address)) return nullptr;
    auto opened = coordinator->createWebView(WebKitPageConfiguration::relatedTo(view), address);
    auto* page = dynamic_cast<WebKitWebPage*>(opened.get());
    // The new page keeps its own reference; WebKit takes the view as it is.
    return page ? page->widget() : nullptr;
}

void WebKitPolicyClient::onClose(WebKitWebView*, gpointer data) {
    auto* self = static_cast<WebKitPolicyClient*>(data);
    // Closing the tab tears this view down: not while the view is still emitting.
    auto* coordinator = new std::weak_ptr<TabCoordinator>(self->page_.coordinator());
    // The callback runs once, from the main loop. Its weak_ptr does not keep the coordinator
    // alive, so nothing happens if that has gone by then, and the last argument frees the weak_ptr
    // when the source is removed.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            if (auto coordinator = static_cast<std::weak_ptr<TabCoordinator>*>(data)->lock())
                coordinator->webViewDidClose();
            return G_SOURCE_REMOVE;
        },
        coordinator, [](gpointer data) { delete static_cast<std::weak_ptr<TabCoordinator>*>(data); });
}

// ---- Dialogs

gboolean WebKitPolicyClient::onAuthenticate(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer data) {
    auto* self = static_cast<WebKitPolicyClient*>(data);
    // Credentials are kept for the session only, never in the keyring.
    webkit_authentication_request_set_can_save_credentials(request, FALSE);
    auto pending = std::make_shared<PendingSignIn>(request);

    using Method = TabCoordinator::Challenge::Method;
    TabCoordinator::Challenge challenge;
    switch (webkit_authentication_request_get_scheme(request)) {
        case WEBKIT_AUTHENTICATION_SCHEME_HTTP_BASIC: challenge.method = Method::httpBasic; break;
        case WEBKIT_AUTHENTICATION_SCHEME_HTTP_DIGEST: challenge.method = Method::httpDigest; break;
        case WEBKIT_AUTHENTICATION_SCHEME_NTLM: challenge.method = Method::ntlm; break;
        default: challenge.method = Method::other; break;
    }
    const char* host = webkit_authentication_request_get_host(request);
    const char* realm = webkit_authentication_request_get_realm(request);
    challenge.host = host ? host : "";
    // Failures are counted per host, port and realm, as in "example.com:443 Staff", so a wrong
    // password for one realm does not count against another.
    const std::string key = challenge.host + ":" + std::to_string(webkit_authentication_request_get_port(request)) +
                            " " + (realm ? realm : "");
    int& failures = self->signInFailures_[key];
    // A first request gives 0 and each retry adds one, so two refusals in a row are reported as 1
    // and then 2. A request that is no retry starts again at 0, since the entry stays after a
    // sign-in that worked.
    failures = webkit_authentication_request_is_retry(request) ? failures + 1 : 0;
    challenge.previousFailureCount = failures;
    bool https = false;
    // No origin counts as not https. `protocol` points into the origin, so it is compared before
    // the reference is released.
    if (WebKitSecurityOrigin* origin = webkit_authentication_request_get_security_origin(request)) {
        const char* protocol = webkit_security_origin_get_protocol(origin);
        https = protocol && std::string_view(protocol) == "https";
        webkit_security_origin_unref(origin);
    }
    // Digest and NTLM never send the password itself.
    challenge.receivesCredentialSecurely = https || challenge.method == Method::httpDigest || challenge.method == Method::ntlm;

    auto coordinator = self->page_.coordinator();
    // With nobody to ask, the request goes on without credentials instead of being cancelled as a
    // dropped one would be.
    if (!coordinator) {
        pending->answer({TabCoordinator::ChallengeAnswer::Kind::defaultHandling, {}, {}});
        return TRUE;
    }
    coordinator->handleAuthenticationChallenge(challenge, [pending](TabCoordinator::ChallengeAnswer answer) {
        pending->answer(answer);
    });
    return TRUE;
}

gboolean WebKitPolicyClient::onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
    auto* self = static_cast<WebKitPolicyClient*>(data);
    auto pending = std::make_shared<PendingScriptDialog>(dialog);
    auto coordinator = self->page_.coordinator();
    const std::string message = webkit_script_dialog_get_message(dialog) ? webkit_script_dialog_get_message(dialog) : "";
    const std::string host = self->pageHost();
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
        case WEBKIT_SCRIPT_DIALOG_ALERT:
            // The empty callback is there only to hold `pending`: the page's script goes on once
            // the coordinator lets go of it. Without a coordinator `pending` ends with this
            // function and the alert closes at once.
            if (coordinator) coordinator->runAlert(message, host, [pending] {});
            break;
        case WEBKIT_SCRIPT_DIALOG_CONFIRM:
            // Set beforehand, so a confirm that closes without an answer gives the page false.
            webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
            if (coordinator)
                coordinator->runConfirm(message, host, [pending](bool confirmed) {
                    webkit_script_dialog_confirm_set_confirmed(pending->get(), confirmed);
                });
            break;
        case WEBKIT_SCRIPT_DIALOG_PROMPT: {
            if (!coordinator) break;
            const char* defaultText = webkit_script_dialog_prompt_get_default_text(dialog);
            coordinator->runPrompt(message, defaultText ? std::optional<std::string>(defaultText) : std::nullopt, host,
                                   [pending](std::optional<std::string> text) {
                                       // A missing text is left unset, which keeps a cancelled
                                       // prompt apart from one confirmed with an empty text.
                                       if (text) webkit_script_dialog_prompt_set_text(pending->get(), text->c_str());
                                   });
            break;
        }
        // Leaving a page is never held up by it.
        case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM: webkit_script_dialog_confirm_set_confirmed(dialog, TRUE); break;
    }
    return TRUE;
}

gboolean WebKitPolicyClient::onRunFileChooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer data) {
    auto* self = static_cast<WebKitPolicyClient*>(data);
    auto pending = std::make_shared<PendingFileChooser>(request);
    auto coordinator = self->page_.coordinator();
    if (!coordinator) return TRUE;  // cancelled as it goes
    coordinator->runOpenPanel(webkit_file_chooser_request_get_select_multiple(request), false, self->pageHost(),
                              [pending](std::optional<std::vector<std::filesystem::path>> files) {
                                  pending->answer(files);
                              });
    return TRUE;
}

gboolean WebKitPolicyClient::onPermissionRequest(WebKitWebView*, WebKitPermissionRequest* request, gpointer data) {
    // Tested before `pending` is made, because a PendingPermission dropped here would itself deny
    // a request that this handler leaves to WebKit.
    if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) return FALSE;  // WebKit denies what nobody handles
    auto* self = static_cast<WebKitPolicyClient*>(data);
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    auto pending = std::make_shared<PendingPermission>(request);

    using Capture = TabCoordinator::CaptureType;
    const bool audio = webkit_user_media_permission_is_for_audio_device(media);
    const bool video = webkit_user_media_permission_is_for_video_device(media);
    Capture type = Capture::other;
    // Screen capture is tested first, so a display request never passes as a camera. After that
    // audio and video together give cameraAndMicrophone, and one alone gives its own type.
    if (webkit_user_media_permission_is_for_display_device(media))
        type = Capture::other;
    else if (audio && video)
        type = Capture::cameraAndMicrophone;
    else if (video)
        type = Capture::camera;
    else if (audio)
        type = Capture::microphone;

    auto coordinator = self->page_.coordinator();
    if (!coordinator) return TRUE;  // denied as it goes
    coordinator->requestMediaCapture(self->pageHost(), true, type, [pending](bool grant) { pending->answer(grant); });
    return TRUE;
}

// ---- Load state and downloads

void WebKitPolicyClient::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<WebKitPolicyClient*>(data);
    if (event == WEBKIT_LOAD_STARTED) {
        // From here to the commit takenAsSubFrame gives false, so a navigation in that time is
        // judged as the main frame's.
        self->committed_ = false;
    } else if (event == WEBKIT_LOAD_COMMITTED) {
        self->committed_ = true;
        // The guesses were about the page now replaced; if kept, one could match a later load of
        // the same address. The main resource's response is decided before the commit, so its
        // guess has been used by now.
        self->subFrameGuesses_.clear();
    }
}

void WebKitPolicyClient::onDownloadStarted(WebKitNetworkSession*, WebKitDownload* download, gpointer data) {
    auto* self = static_cast<WebKitPolicyClient*>(data);
    WebKitWebView* view = webkit_download_get_web_view(download);
    // Passes over other tabs' downloads, and those without a view, for which this is null.
    if (view != self->page_.view()) return;
    auto coordinator = self->page_.coordinator();
    auto tab = coordinator ? coordinator->tab() : nullptr;
    if (!tab) return;
    WebKitDownloads::track(tab->environment.downloads(), download, view, tab->isPrivate());
}

}  // namespace quarn
