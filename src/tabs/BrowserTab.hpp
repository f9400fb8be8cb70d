#pragma once

#include "base/Dates.hpp"
#include "base/Json.hpp"
#include "base/NotifyingProperty.hpp"
#include "base/Point.hpp"
#include "base/Property.hpp"
#include "base/Url.hpp"
#include "base/Uuid.hpp"
#include "flow/FlowTransition.hpp"
#include "tabs/CertificateSummary.hpp"
#include "tabs/EngineError.hpp"
#include "tabs/HoveredLink.hpp"
#include "tabs/LinkPress.hpp"
#include "tabs/NavigationEvent.hpp"
#include "tabs/PageError.hpp"
#include "tabs/PageMetadata.hpp"
#include "tabs/PermissionPrompt.hpp"
#include "tabs/SecurityState.hpp"
#include "tabs/TabNotice.hpp"
#include "tabs/URLWarning.hpp"
#include "windows/TabSnapshot.hpp"

#include <sigc++/connection.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quarn {

class EngineEnvironment;
class Image;
class ProfileContext;
class ReaderArticle;
class SearchPageModel;
class TabCoordinator;
class TabHost;
class TabPlatform;
class UserContentController;
class UserScriptController;
class WebPage;
class WebPageConfiguration;

// The observable model of one browser tab and the owner of its web view. The
// web view is made on first need (ensureWebView) and can be given up again
// (suspend) while the tab keeps its address, title and interaction state.
//
// Main thread only. Held by shared pointer: the engine's notifications, the
// page bridge and the window reach the tab through weak references.
class BrowserTab : public std::enable_shared_from_this<BrowserTab> {
public:
    static constexpr double minimumZoom = 0.3;
    static constexpr double maximumZoom = 5.0;
    static constexpr int thumbnailWidth = 320;
    // How long a link press may start the opening animation of the tab it opens.
    static constexpr Scheduler::Duration pressLifetime{1500};

    // A tab without a web view. `environment` and `platform` outlive every tab.
    static std::shared_ptr<BrowserTab> create(std::shared_ptr<ProfileContext> profile, EngineEnvironment& environment,
                                              TabPlatform& platform, Uuid id = Uuid::random());
    ~BrowserTab();

    BrowserTab(const BrowserTab&) = delete;
    BrowserTab& operator=(const BrowserTab&) = delete;

    const Uuid id;
    const std::shared_ptr<ProfileContext> profile;
    EngineEnvironment& environment;
    // The window holding the tab; set and cleared by the window.
    std::weak_ptr<TabHost> host;

    // ---- Observable state. Only an assignment that changes the value notifies,
    // except for permissionPrompt and searchPage, which notify on every assignment.
    Property<std::optional<Url>> url;
    Property<std::string> title;
    Property<std::shared_ptr<const Image>> favicon;
    Property<bool> isLoading{false};
    Property<double> progress{0};
    Property<bool> canGoBack{false};
    Property<bool> canGoForward{false};
    Property<SecurityState> security{SecurityState::none};
    Property<std::optional<CertificateSummary>> certificate;
    Property<std::vector<URLWarning>> warnings;
    Property<std::optional<HoveredLink>> hovered;
    Property<double> readingProgress{0};
    Property<bool> isLongPage{false};
    Property<std::optional<PageError>> error;
    Property<bool> crashed{false};
    Property<std::optional<TabNotice>> notice;
    NotifyingProperty<std::optional<PermissionPrompt>> permissionPrompt;
    Property<std::shared_ptr<const ReaderArticle>> readerArticle;
    Property<std::shared_ptr<const Image>> thumbnail;  // thumbnailWidth wide
    Property<int> crashCount{0};
    NotifyingProperty<std::shared_ptr<SearchPageModel>> searchPage;
    Property<bool> isPinned{false};
    Property<std::optional<Uuid>> groupID;
    Property<std::optional<Uuid>> workspaceID;
    Property<Date> lastActive;
    Property<std::optional<Uuid>> openerID;
    Property<std::shared_ptr<WebPage>> webView;

    // ---- Plain state; never notifies.
    // Where the opening animation starts, in unit fractions of the window.
    std::optional<Point> morphOrigin;
    std::optional<LinkPress> lastPress;
    // The web view's observed values, while it is observed.
    std::vector<sigc::connection> observations;
    std::shared_ptr<TabCoordinator> coordinator;
    // The web view's interaction state, kept while the tab has no web view.
    std::optional<Bytes> savedInteractionState;
    // The address the user last asked for, until a navigation to it is recognised.
    std::optional<Url> userInitiatedURL;
    // The saved title of a restored tab, until the next commit.
    std::string restoredTitle;
    // How the navigation in progress was started; taken by the commit.
    std::optional<FlowTransition> pendingTransition;

    // ---- Derived
    // The search query of a results address, else the title, else "New Tab" /
    // "Private Tab" without an address, else the host (or the whole address).
    std::string displayTitle() const;
    bool isBlank() const { return !url().has_value(); }
    bool isSuspended() const;
    bool isPrivate() const;
    TabPlatform& platform() const { return platform_; }
    // The script side of the web view's user content controller, while there is a web view.
    std::shared_ptr<UserScriptController> scriptController() const;

    // ---- Web view lifecycle
    // The web view, made when there is none: from `configuration` when the
    // engine hands one in for a window a page opened (nothing is loaded then),
    // else from the profile's; a new one restores the saved interaction state
    // or loads the address.
    std::shared_ptr<WebPage> ensureWebView(std::shared_ptr<WebPageConfiguration> configuration = nullptr);
    // Navigates to `address`, making the web view when there is none.
    void load(const Url& address, bool userInitiated);
    // The one way an address is handed to a web view.
    void loadInWebView(const Url& address, WebPage& page);
    // Reloads, or retries a failed load; makes the web view when there is none.
    void reload(bool bypassCaches);
    // Clamped to minimumZoom...maximumZoom and remembered for the site.
    void setPageZoom(double zoom);
    // Keeps searchPage in line with the address.
    void syncSearchPage();
    // Copies the web view's state into the model and tells the host.
    void syncFromWebView();
    TabSnapshot makeSnapshot() const;

    // Gives an idle web view up, keeping its interaction state.
    void suspend();
    // Drops the web view; a pending permission prompt is denied.
    void tearDownWebView();
    // Drops the web view and the page: the tab becomes blank.
    void reset();

    // ---- Page services (completions run on the main thread)
    // Whether the text occurs in the page; false without a web view or text.
    void find(const std::string& text, bool backwards, std::function<void(bool found)> done);
    // Runs a script in the page's main frame, out of the page scripts' reach;
    // its text result, else nothing.
    void evaluatePageScript(const std::string& source, std::function<void(std::optional<std::string>)> done);
    // Refreshes `thumbnail` when the web view is in a window and wider than 10.
    void captureThumbnail();

    // ---- Main-frame navigation events of the web view
    // Clears the error and follows the web view.
    void didStartNavigation();
    // Certificate, model, site zoom, history visit (and a sync request when a
    // row was written), Flow step; hover and reading state start afresh.
    void didCommitNavigation();
    // Follows the web view and fetches the site icon of an http(s) page.
    void didFinishNavigation();
    // Shows the error; a failure before commit passes the failing address,
    // which the tab then shows. Cancelled loads change nothing.
    void didFailNavigation(const EngineError& failure, const std::optional<Url>& failingURL);
    // The web content process ended: the tab is crashed until reloaded.
    void handleProcessTermination();
    // Takes pendingTransition and records the committed page in the profile's Flow.
    void recordFlowTransition();
    // Runs the favicon script and applies the icon while the tab is still on `host`.
    void loadFavicon(const std::string& host);

    // ---- Page readers (completions run on the main thread)
    // Leaves reader mode (true), or extracts the article and enters it when it
    // is readable (true); false when the page has no readable article.
    void loadReaderArticle(std::function<void(bool)> done);
    // The page's metadata, or nothing when the script gives no decodable result.
    void loadPageMetadata(std::function<void(std::optional<PageMetadata>)> done);

    // ---- What the user does in the page (page bridge)
    void handlePageMessage(const Json& body);
    // Whether a navigation to `address` is the one the user asked for; a
    // recognised address is forgotten.
    bool isUserInitiated(const Url& address);
    // Where the last link press happened, when it is recent and was on
    // `address` or its host (any link without an address).
    std::optional<Point> recentPressPoint(const std::optional<Url>& address) const;

private:
    BrowserTab(std::shared_ptr<ProfileContext> profile, EngineEnvironment& environment, TabPlatform& platform, Uuid id);

    void observeWebView(WebPage& page);
    void handleNavigationEvent(const NavigationEvent& event);
    void stopObserving();
    void tellHost();

    TabPlatform& platform_;
    // Holds the web view's user content controller while the web view lives.
    std::shared_ptr<WebPageConfiguration> configuration_;
    // The web view's navigation events, while it is observed.
    sigc::connection navigationEvents_;
    bool committedInView_ = false;  // the current web view has committed a page
};

}  // namespace quarn
