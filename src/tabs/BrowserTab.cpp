#include "tabs/BrowserTab.hpp"

#include "app/DiagnosticsLog.hpp"
#include "app/EngineEnvironment.hpp"
#include "app/ProfileContext.hpp"
#include "base/I18n.hpp"
#include "base/Scheduler.hpp"
#include "flow/FlowStore.hpp"
#include "library/HistoryStore.hpp"
#include "search/SearchPageModel.hpp"
#include "search/SearchResultsAddress.hpp"
#include "tabs/BundledPageScripts.hpp"
#include "tabs/ContentBlockerService.hpp"
#include "tabs/FaviconScript.hpp"
#include "tabs/Image.hpp"
#include "tabs/ReaderArticle.hpp"
#include "tabs/SitePermissionStore.hpp"
#include "tabs/TabCoordinator.hpp"
#include "tabs/TabHost.hpp"
#include "tabs/TabPlatform.hpp"
#include "tabs/UserAgent.hpp"
#include "tabs/UserScriptController.hpp"
#include "tabs/UserScriptInstallation.hpp"
#include "tabs/VeruPageBridge.hpp"
#include "tabs/WebPage.hpp"
#include "tabs/WebPageConfiguration.hpp"

#include <algorithm>
#include <cmath>

namespace quarn {

namespace {

// The host as text, nothing when there is no address or no host: two missing
// hosts are the same host, and a missing one equals no host name.
std::optional<std::string> hostOf(const std::optional<Url>& address) {
    if (!address || address->host().empty()) return std::nullopt;
    return address->host();
}

bool isSearchAddress(const std::optional<Url>& address) {
    return address && address->scheme() == kSearchScheme;  // Url keeps schemes lower-cased
}

// Addresses are stored and synchronised without user name and password.
std::optional<Url> withoutCredentials(const std::optional<Url>& address) {
    if (!address) return std::nullopt;
    return address->withoutUserInfo();
}

// Whether the page's address or any entry of its back/forward list has a user name or password.
bool historyHasCredentials(const WebPage& page) {
    auto hasCredentials = [](const BackForwardItem& item) {
        auto address = Url::parse(item.address);
        return address && address->hasCredentials();
    };
    if (auto address = page.url(); address && address->hasCredentials()) return true;
    return std::ranges::any_of(page.backList(), hasCredentials) ||
           std::ranges::any_of(page.forwardList(), hasCredentials);
}

// Progress steps smaller than this are not shown.
constexpr double kProgressStep = 0.01;
// Scroll positions closer than this to the shown one are not shown.
constexpr double kReadingProgressStep = 0.003;
// A recorded visit asks for a synchronisation this many seconds later.
constexpr double kVisitSyncDelaySeconds = 12.0;
constexpr std::string_view kNavigationLog = "navigation";

}  // namespace

std::shared_ptr<BrowserTab> BrowserTab::create(std::shared_ptr<ProfileContext> profile, EngineEnvironment& environment,
                                               TabPlatform& platform, Uuid id) {
    return std::shared_ptr<BrowserTab>(new BrowserTab(std::move(profile), environment, platform, id));
}

BrowserTab::BrowserTab(std::shared_ptr<ProfileContext> profile, EngineEnvironment& environment, TabPlatform& platform,
                       Uuid id)
    : id(id),
      profile(std::move(profile)),
      environment(environment),
      lastActive(std::chrono::system_clock::now()),
      platform_(platform) {}

BrowserTab::~BrowserTab() { stopObserving(); }

// ---------------------------------------------------------------------------
// Derived values
// ---------------------------------------------------------------------------

std::string BrowserTab::displayTitle() const {
    if (auto query = searchQueryFromURL(url())) return query->first;
    if (!title().empty()) return title();
    if (!url()) return isPrivate() ? tr("Private Tab") : tr("New Tab");
    if (!url()->host().empty()) return url()->host();
    return url()->absoluteString();
}

bool BrowserTab::isSuspended() const { return !webView() && url().has_value(); }

bool BrowserTab::isPrivate() const { return profile->isPrivate; }

std::shared_ptr<UserScriptController> BrowserTab::scriptController() const {
    return configuration_ ? configuration_->scriptController() : nullptr;
}

// ---------------------------------------------------------------------------
// Web view lifecycle
// ---------------------------------------------------------------------------

std::shared_ptr<WebPage> BrowserTab::ensureWebView(std::shared_ptr<WebPageConfiguration> handedIn) {
    if (webView()) return webView();

    auto configuration = handedIn ? handedIn : platform_.makeConfiguration(*profile, environment);
    if (!configuration->hasSearchSchemeHandler()) configuration->registerSearchSchemeHandler();

    // The blocker clears the controller's rule lists and installs its current one.
    environment.blocker().registerController(configuration->contentController());

    auto scripts = configuration->scriptController();
    VeruPageBridge::shared().install(scripts);
    const auto settings = environment.settings();
    installUserScripts(environment.userScripts(), settings.userScriptsEnabled && !isPrivate(), *scripts);

    auto page = platform_.makePage(*configuration);
    auto newCoordinator = std::make_shared<TabCoordinator>(weak_from_this());
    page->setCoordinator(newCoordinator);
    page->setAllowsBackForwardGestures(true);
    page->setAllowsMagnification(true);
    page->setAllowsLinkPreview(true);
    // Blank, or holding control characters that must never reach a request header: the engine's own.
    if (auto userAgent = customUserAgentValue(settings.customUserAgent)) page->setCustomUserAgent(*userAgent);

    configuration_ = configuration;
    coordinator = newCoordinator;
    webView = page;
    VeruPageBridge::shared().registerPage(page, shared_from_this());
    observeWebView(*page);

    // The engine loads the page it asked this view for.
    if (handedIn) return page;

    if (savedInteractionState) {
        Bytes state = std::move(*savedInteractionState);
        savedInteractionState.reset();
        page->restoreInteractionState(state);
        if (!page->url() && url()) loadInWebView(*url(), *page);
    } else if (url()) {
        userInitiatedURL = url();
        loadInWebView(*url(), *page);
    }
    return page;
}

void BrowserTab::load(const Url& address, bool userInitiated) {
    error = std::nullopt;
    crashed = false;
    readerArticle = nullptr;
    notice = std::nullopt;
    if (userInitiated) userInitiatedURL = address;

    auto page = webView();
    url = address;
    if (page) {
        syncSearchPage();
        loadInWebView(address, *page);
    } else {
        // The new address replaces the saved page; ensureWebView loads it as asked for by the user.
        savedInteractionState.reset();
        syncSearchPage();
        ensureWebView();
    }
}

void BrowserTab::loadInWebView(const Url& address, WebPage& page) {
    if (address.scheme() == "file")
        page.loadFile(address, address);
    else
        page.load(address);
}

void BrowserTab::reload(bool bypassCaches) {
    crashed = false;
    readerArticle = nullptr;
    auto page = ensureWebView();

    if (error() && error()->url && error()->kind != PageError::Kind::blocked) {
        Url failed = *error()->url;
        error = std::nullopt;
        userInitiatedURL = failed;
        loadInWebView(failed, *page);
        return;
    }
    if (!page->url() && url()) {
        error = std::nullopt;
        userInitiatedURL = url();
        loadInWebView(*url(), *page);
        return;
    }
    error = std::nullopt;
    if (bypassCaches)
        page->reloadFromOrigin();
    else
        page->reload();
}

void BrowserTab::setPageZoom(double zoom) {
    zoom = std::clamp(zoom, minimumZoom, maximumZoom);
    if (auto page = webView()) page->setPageZoom(zoom);
    if (auto host = hostOf(url())) profile->permissions->setZoom(zoom, *host);
}

void BrowserTab::syncSearchPage() {
    if (auto search = searchQueryFromURL(url())) {
        auto model = searchPage();
        if (!model) {
            model = SearchPageModel::create(environment.makeSearchContext(isPrivate()));
            searchPage = model;
        }
        // The model ignores a repeat of the search it shows.
        model->submitSearch(search->first, search->second);
        // A results page shows no site icon.
        if (favicon()) favicon = nullptr;
    } else if (searchPage() && url()) {
        // Only another address ends the results page: the engine reports no
        // address for a moment while it starts the next results load.
        searchPage = nullptr;
    }
}

void BrowserTab::observeWebView(WebPage& page) {
    stopObserving();
    committedInView_ = false;
    std::weak_ptr<BrowserTab> weak = weak_from_this();
    Scheduler& scheduler = platform_.scheduler();
    for (auto value : {WebPage::Observed::title, WebPage::Observed::url, WebPage::Observed::isLoading,
                       WebPage::Observed::estimatedProgress, WebPage::Observed::canGoBack,
                       WebPage::Observed::canGoForward, WebPage::Observed::hasOnlySecureContent}) {
        // The engine may be in the middle of a change: the model catches up on the main loop.
        observations.push_back(page.observe(value, [weak, &scheduler] {
            scheduler.post([weak] {
                if (auto tab = weak.lock()) tab->syncFromWebView();
            });
        }));
    }
    navigationEvents_ = page.observeNavigation([weak](const NavigationEvent& event) {
        if (auto tab = weak.lock()) tab->handleNavigationEvent(event);
    });
}

void BrowserTab::stopObserving() {
    for (auto& observation : observations) observation.disconnect();
    observations.clear();
    navigationEvents_.disconnect();
}

void BrowserTab::syncFromWebView() {
    auto page = webView();
    if (!page) return;

    // Address: a failed load keeps its address on screen while the error shows,
    // and a crashed page while the crash page shows (the engine forgets the
    // page with its process; without an address the tab would read as blank).
    // No address from the engine is taken only for a view that never showed a
    // page and is not on its way to results: once a page was shown, or while the
    // results page (drawn from the tab, over a placeholder) is on screen, it is
    // only the engine's moment between loads, and taking it would swap the tab
    // for its start page and take the web view out of the window mid-load.
    auto pageURL = page->url();
    const bool keepsAddress = committedInView_ || isSearchAddress(url());
    if (pageURL != url() && (pageURL || (!keepsAddress && !page->isLoading() && !error() && !crashed()))) {
        if (hostOf(pageURL) != hostOf(url())) favicon = platform_.cachedIcon(hostOf(pageURL));
        url = pageURL;
        warnings = pageURL ? urlWarnings(*pageURL) : std::vector<URLWarning>{};
    }

    // Title: an empty title while loading keeps the old one.
    auto pageTitle = page->title();
    if (pageTitle != title() && !(pageTitle.empty() && (page->isLoading() || crashed()))) {
        title = pageTitle;
        if (!pageTitle.empty() && environment.settings().flowEnabled && !isSearchAddress(url()))
            profile->flow->change([&](FlowTrail& trail) { trail.updateTitle(pageTitle, id); });
        if (!pageTitle.empty() && url() && !isPrivate())
            profile->history->updateTitle(pageTitle, *withoutCredentials(url()));
    }

    isLoading = page->isLoading();
    const double pageProgress = page->estimatedProgress();
    if (std::abs(pageProgress - progress()) > kProgressStep || pageProgress >= 1.0) progress = pageProgress;
    canGoBack = page->canGoBack();
    canGoForward = page->canGoForward();
    security = isSearchAddress(url()) ? SecurityState::none : securityState(url(), page->hasOnlySecureContent());
    syncSearchPage();
    tellHost();
}

TabSnapshot BrowserTab::makeSnapshot() const {
    std::optional<Bytes> state;
    bool leaveStateOut = false;
    if (auto page = webView()) {
        state = page->interactionState();
        leaveStateOut = historyHasCredentials(*page);
    }
    if (!state) state = savedInteractionState;
    if (leaveStateOut) state.reset();

    TabSnapshot snapshot;
    snapshot.id = id;
    if (url()) snapshot.url = withoutCredentials(url())->absoluteString();
    snapshot.title = title();
    snapshot.isPinned = isPinned();
    snapshot.groupID = groupID();
    snapshot.workspaceID = workspaceID();
    snapshot.interactionState = TabSnapshot::keepableInteractionState(std::move(state));
    snapshot.openerID = openerID();
    return snapshot;
}

void BrowserTab::suspend() {
    auto page = webView();
    if (!page || isLoading() || !url() || permissionPrompt()) return;
    savedInteractionState = page->interactionState();
    tearDownWebView();
}

void BrowserTab::tearDownWebView() {
    stopObserving();
    if (auto page = webView()) {
        page->stopLoading();
        page->setCoordinator(nullptr);
        page->removeFromParent();
    }
    // The engine always gets an answer: a pending request is denied, not remembered.
    if (auto prompt = permissionPrompt()) {
        if (prompt->resolve) prompt->resolve(false, false);
        if (permissionPrompt()) permissionPrompt = std::nullopt;
    }
    webView = nullptr;
    configuration_.reset();
    hovered = std::nullopt;
    coordinator.reset();
    isLoading = false;
    progress = 0;
}

void BrowserTab::reset() {
    tearDownWebView();
    url = std::nullopt;
    title = "";
    favicon = nullptr;
    error = std::nullopt;
    crashed = false;
    readerArticle = nullptr;
    if (searchPage()) searchPage = nullptr;
    security = SecurityState::none;
    certificate = std::nullopt;
    warnings = std::vector<URLWarning>{};
    canGoBack = false;
    canGoForward = false;
    tellHost();
}

void BrowserTab::tellHost() {
    if (auto window = host.lock()) window->tabDidChange();
}

// ---------------------------------------------------------------------------
// Page services
// ---------------------------------------------------------------------------

void BrowserTab::find(const std::string& text, bool backwards, std::function<void(bool)> done) {
    auto page = webView();
    if (!page || text.empty()) {
        done(false);
        return;
    }
    page->find(text, backwards, std::move(done));
}

void BrowserTab::evaluatePageScript(const std::string& source, std::function<void(std::optional<std::string>)> done) {
    auto page = webView();
    if (!page) {
        done(std::nullopt);
        return;
    }
    page->evaluateScript(source, PageScript::World::internal, std::move(done));
}

void BrowserTab::captureThumbnail() {
    auto page = webView();
    if (!page || !page->isInWindow() || page->width() <= 10) return;
    std::weak_ptr<BrowserTab> weak = weak_from_this();
    Scheduler& scheduler = platform_.scheduler();
    page->snapshot(thumbnailWidth, [weak, &scheduler](std::shared_ptr<const Image> image) {
        if (!image) return;  // a failed snapshot keeps the old thumbnail
        scheduler.post([weak, image] {
            if (auto tab = weak.lock()) tab->thumbnail = image;
        });
    });
}

// ---------------------------------------------------------------------------
// Navigation events
// ---------------------------------------------------------------------------

void BrowserTab::handleNavigationEvent(const NavigationEvent& event) {
    switch (event.kind) {
        case NavigationEvent::Kind::started: didStartNavigation(); break;
        case NavigationEvent::Kind::committed: didCommitNavigation(); break;
        case NavigationEvent::Kind::finished: didFinishNavigation(); break;
        case NavigationEvent::Kind::failed: {
            const EngineError failure = event.error.value_or(EngineError{});
            // Before a commit the error names the address that failed; after it, the tab's own stays.
            std::optional<Url> failingURL;
            if (!event.afterCommit && failure.failingURL) failingURL = Url::parse(*failure.failingURL);
            didFailNavigation(failure, failingURL);
            break;
        }
        case NavigationEvent::Kind::processTerminated: handleProcessTermination(); break;
    }
}

void BrowserTab::didStartNavigation() {
    error = std::nullopt;
    syncFromWebView();
}

void BrowserTab::didCommitNavigation() {
    auto page = webView();
    if (!page) return;
    error = std::nullopt;
    crashed = false;
    readerArticle = nullptr;
    certificate = page->serverCertificate();
    committedInView_ = true;
    syncFromWebView();

    // The site's zoom follows it from page to page; other sites are shown at 1.0.
    if (auto stored = profile->permissions->zoom(hostOf(url())))
        page->setPageZoom(*stored);
    else if (page->pageZoom() != 1.0)
        page->setPageZoom(1.0);

    if (url() && !isPrivate()) {
        // A restored tab's first page may have no title yet: the saved one stands in.
        std::string visitTitle = page->title();
        if (visitTitle.empty()) visitTitle = restoredTitle;
        if (profile->history->recordVisit(*withoutCredentials(url()), visitTitle, std::chrono::system_clock::now()))
            environment.requestSync(kVisitSyncDelaySeconds);
    }

    recordFlowTransition();

    hovered = std::nullopt;
    readingProgress = 0;
    isLongPage = false;
    restoredTitle.clear();
}

void BrowserTab::recordFlowTransition() {
    const auto taken = pendingTransition;
    pendingTransition.reset();

    if (!environment.settings().flowEnabled || !url()) return;
    const std::string& scheme = url()->scheme();  // Url keeps schemes lower-cased
    if (scheme != "http" && scheme != "https" && scheme != kSearchScheme) return;

    auto query = searchQueryFromURL(url());
    const std::string label = query ? query->first : title();

    const std::string address = withoutCredentials(url())->absoluteString();
    const auto opener = openerID();
    profile->flow->change([&](FlowTrail& trail) {
        // A tab's first step hangs under its opener's page unless the user typed it.
        FlowTransition transition = taken.value_or(FlowTransition::link());
        const bool typed = taken && taken->kind == FlowTransition::Kind::typed;
        if (!trail.cursor.contains(id) && opener && trail.cursor.contains(*opener) && !typed)
            transition = FlowTransition::opened(*opener);
        trail.recordVisit(address, label, id, transition, std::chrono::system_clock::now());
    });
}

void BrowserTab::didFinishNavigation() {
    syncFromWebView();
    auto address = url();
    if (!address || address->host().empty() || !address->scheme().starts_with("http")) return;
    std::weak_ptr<BrowserTab> weak = weak_from_this();
    platform_.scheduler().post([weak, host = address->host()] {
        if (auto tab = weak.lock()) tab->loadFavicon(host);
    });
}

void BrowserTab::loadFavicon(const std::string& host) {
    // Held weakly: a closed tab must not be kept alive (or reach its platform)
    // by a script or an icon fetch that answers late.
    std::weak_ptr<BrowserTab> weak = shared_from_this();
    evaluatePageScript(std::string(faviconCandidateScript()), [weak, host](std::optional<std::string> result) {
        auto self = weak.lock();
        if (!self || !result) return;
        auto iconURL = Url::parse(*result);
        if (!iconURL) return;
        self->platform_.loadIcon(*iconURL, host, [weak, host](std::shared_ptr<const Image> icon) {
            auto tab = weak.lock();
            // An icon that arrives after the tab moved to another site is dropped.
            if (tab && icon && hostOf(tab->url()) == host) tab->favicon = icon;
        });
    });
}

void BrowserTab::didFailNavigation(const EngineError& failure, const std::optional<Url>& failingURL) {
    if (isIgnorableNavigationError(failure)) return;
    error = makePageError(failure, failingURL ? failingURL : url());
    if (failingURL) url = *failingURL;
    isLoading = false;
    std::optional<std::string_view> failed;
    if (failingURL) failed = failingURL->absoluteString();
    writeDiagnosticLog(kNavigationLog, "failed " + redactedURL(failed) + " code=" + std::to_string(failure.code));
    tellHost();
}

void BrowserTab::handleProcessTermination() {
    crashCount = crashCount() + 1;
    crashed = true;
    isLoading = false;
    std::optional<std::string_view> address;
    if (url()) address = url()->absoluteString();
    writeDiagnosticLog(kNavigationLog, "web content process terminated for " + redactedURL(address));
    tellHost();
}

// ---------------------------------------------------------------------------
// Page readers
// ---------------------------------------------------------------------------

void BrowserTab::loadReaderArticle(std::function<void(bool)> done) {
    if (readerArticle()) {
        readerArticle = nullptr;
        done(true);
        return;
    }
    std::weak_ptr<BrowserTab> weak = weak_from_this();
    evaluatePageScript(std::string(bundledPageScript("reader.js")),
                       [weak, done = std::move(done)](std::optional<std::string> result) {
                           auto tab = weak.lock();
                           auto article = tab && result ? ReaderArticle::decode(*result) : std::nullopt;
                           // An article too short to read is dropped whole; the tab stays as it was.
                           if (!article || !article->isReadable()) {
                               done(false);
                               return;
                           }
                           tab->readerArticle = std::make_shared<const ReaderArticle>(std::move(*article));
                           done(true);
                       });
}

void BrowserTab::loadPageMetadata(std::function<void(std::optional<PageMetadata>)> done) {
    evaluatePageScript(std::string(bundledPageScript("metadata.js")),
                       [done = std::move(done)](std::optional<std::string> result) {
                           done(result ? PageMetadata::decode(*result) : std::nullopt);
                       });
}

// ---------------------------------------------------------------------------
// What the user does in the page
// ---------------------------------------------------------------------------

void BrowserTab::handlePageMessage(const Json& body) {
    if (!body.is_object()) return;
    auto type = body.find("t");
    if (type == body.end() || !type->is_string()) return;
    const auto& kind = type->get_ref<const std::string&>();

    if (kind == "hover") {
        hovered = makeHoveredLink(body);
    } else if (kind == "press") {
        if (auto link = makeHoveredLink(body))
            lastPress = LinkPress{link->url, {link->unitRect.x, link->unitRect.y}, platform_.scheduler().now()};
    } else if (kind == "scroll") {
        auto p = body.find("p");
        double value = p != body.end() && p->is_number() ? p->get<double>() : 0;
        value = std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0;
        if (std::abs(value - readingProgress()) > kReadingProgressStep || value == 0 || value == 1)
            readingProgress = value;
        auto tall = body.find("tall");
        isLongPage = tall != body.end() && tall->is_boolean() && tall->get<bool>();
    }
}

bool BrowserTab::isUserInitiated(const Url& address) {
    if (!userInitiatedURL) return false;
    if (address == *userInitiatedURL) {
        userInitiatedURL.reset();
        return true;
    }
    // Search addresses must match exactly.
    if (userInitiatedURL->scheme() == kSearchScheme) return false;
    if (hostOf(address) == hostOf(userInitiatedURL) && address.path() == userInitiatedURL->path()) {
        userInitiatedURL.reset();
        return true;
    }
    return false;
}

std::optional<Point> BrowserTab::recentPressPoint(const std::optional<Url>& address) const {
    if (!lastPress) return std::nullopt;
    if (platform_.scheduler().now() - lastPress->at >= pressLifetime) return std::nullopt;
    if (!address || *address == lastPress->url || hostOf(address) == hostOf(lastPress->url)) return lastPress->point;
    return std::nullopt;
}

}  // namespace quarn
