#pragma once

#include "base/Url.hpp"
#include "tabs/NavigationAction.hpp"
#include "tabs/NavigationPlan.hpp"
#include "tabs/PageDialogs.hpp"
#include "tabs/WebPagePreferences.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quarn {

class BrowserTab;
class WebPage;
class WebPageConfiguration;

// The navigation and UI delegate of a tab's web view. It holds its tab weakly:
// the engine may call it after the tab is gone, and then each call takes its
// neutral way out. The platform's web view turns the engine's requests into
// these calls. Main thread only; every answer is given once.
class TabCoordinator {
public:
    enum class Policy { cancel, allow, download };

    // A response about to be shown.
    struct Response {
        bool isHTTP = false;
        std::optional<std::string> contentDisposition;
        bool canShowMIMEType = true;
    };

    // A server asks for credentials.
    struct Challenge {
        enum class Method { httpBasic, httpDigest, ntlm, other };
        Method method = Method::httpBasic;
        int previousFailureCount = 0;
        std::string host;
        // The credentials travel encrypted (https).
        bool receivesCredentialSecurely = false;
    };
    struct ChallengeAnswer {
        enum class Kind { useCredential, cancel, defaultHandling };
        Kind kind = Kind::defaultHandling;
        std::string user;
        std::string password;
        bool operator==(const ChallengeAnswer&) const = default;
    };
    // Sign-in sheets are shown up to this many earlier failures.
    static constexpr int maxFailuresBeforeSheet = 2;
    // Script dialogs show this many characters of the page's text.
    static constexpr size_t scriptMessageLimit = 2000;

    enum class CaptureType { camera, microphone, cameraAndMicrophone, other };

    explicit TabCoordinator(std::weak_ptr<BrowserTab> tab) : tab_(std::move(tab)) {}
    virtual ~TabCoordinator() = default;

    TabCoordinator(const TabCoordinator&) = delete;
    TabCoordinator& operator=(const TabCoordinator&) = delete;

    // The tab, or nothing once it is gone.
    std::shared_ptr<BrowserTab> tab() const { return tab_.lock(); }

    // ---- Navigation
    // Decides a navigation action; `done` gets the policy and the preferences
    // (changed only when a main-frame action is allowed). It waits while a
    // sheet asks the user.
    void decideNavigationAction(const NavigationAction& action, WebPagePreferences preferences,
                                std::function<void(Policy, WebPagePreferences)> done);
    // A response whose "Content-Disposition" is an attachment, or that the
    // engine cannot show, is downloaded; every other one is allowed.
    static Policy decideNavigationResponse(const Response& response);
    // A window a page asked for: a selected tab next to this one, made from
    // the engine's configuration; its web view, or nothing when refused.
    std::shared_ptr<WebPage> createWebView(std::shared_ptr<WebPageConfiguration> configuration,
                                           const std::optional<std::string>& requestAddress);
    // The page closed itself: its window closes the tab.
    void webViewDidClose();

    // A confirmation on the tab's window with the buttons `confirmTitle` and
    // "Cancel"; true only for the first. False at once without a window.
    static void confirmSheet(const std::string& title, const std::string& message, const std::string& confirmTitle,
                             BrowserTab& tab, std::function<void(bool)> done);
    // Offers to hand the address to the desktop's application for its scheme;
    // without one, the tab shows a notice. `done` runs when it is settled.
    static void promptExternalScheme(const Url& address, BrowserTab& tab, std::function<void()> done);

    // ---- Dialogs of the page. `frameHost` is the host of the frame's origin (may be empty).
    void handleAuthenticationChallenge(const Challenge& challenge, std::function<void(ChallengeAnswer)> done);
    void runAlert(const std::string& message, const std::string& frameHost, std::function<void()> done);
    void runConfirm(const std::string& message, const std::string& frameHost, std::function<void(bool)> done);
    void runPrompt(const std::string& prompt, const std::optional<std::string>& defaultText,
                   const std::string& frameHost, std::function<void(std::optional<std::string>)> done);
    void runOpenPanel(bool allowsMultipleSelection, bool allowsDirectories, const std::string& frameHost,
                      std::function<void(std::optional<std::vector<std::filesystem::path>>)> done);
    // Camera and microphone: from the site's stored decisions, or one prompt
    // on the tab (a second request while it is pending is denied).
    void requestMediaCapture(const std::string& originHost, bool isMainFrame, CaptureType type,
                             std::function<void(bool grant)> done);

    // "<host> says:", or "This page says:" without a host.
    static std::string scriptDialogTitle(const std::string& frameHost);
    // The first scriptMessageLimit characters.
    static std::string scriptMessage(const std::string& message);

private:
    // Steps after the misleading-link sheet; the sheet may outlive the coordinator.
    static void finishNavigationAction(const NavigationPlan& plan, const Url& address, WebPagePreferences preferences,
                                       BrowserTab& tab, std::function<void(Policy, WebPagePreferences)> done);

    std::weak_ptr<BrowserTab> tab_;
};

}  // namespace quarn
