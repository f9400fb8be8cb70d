/*
 * Answers a web page's requests on behalf of its tab: navigations, new windows, script dialogs,
 * sign-in, file choice and capture devices. Each request looks the tab up again, because it may be
 * gone. Questions to the user go to the tab's window through the platform's dialogs, or for
 * devices through a prompt stored on the tab, and the answer comes back later through the done
 * callback. Paths that cannot ask still call done, mostly with a refusal, so that the engine is
 * not left waiting.
 */
#include "tabs/TabCoordinator.hpp"

#include "app/DiagnosticsLog.hpp"
#include "app/EngineEnvironment.hpp"
#include "app/ProfileContext.hpp"
#include "base/I18n.hpp"
#include "base/Text.hpp"
#include "tabs/BrowserTab.hpp"
#include "tabs/ExternalAppLauncher.hpp"
#include "tabs/SitePermissionStore.hpp"
#include "tabs/TabHost.hpp"
#include "tabs/TabPlatform.hpp"
#include "tabs/WebPage.hpp"

namespace quarn {

namespace {

// Where a tab's dialogs go: its window and the platform's dialogs.
struct Presenter {
    PageDialogs& dialogs;
    WindowHandle& window;
};

// Gives nothing when the tab has no host or window, or the platform has no dialogs; callers must
// then answer their request themselves. The result holds plain references, so it is meant for
// immediate use, not for keeping until an answer arrives.
std::optional<Presenter> presenterFor(BrowserTab& tab) {
    auto host = tab.host.lock();
    WindowHandle* window = host ? host->window() : nullptr;
    PageDialogs* dialogs = tab.platform().pageDialogs();
    if (!window || !dialogs) return std::nullopt;
    return Presenter{*dialogs, *window};
}

// The type other gives an empty list, which requestMediaCapture refuses.
std::vector<SitePermission> devicesFor(TabCoordinator::CaptureType type) {
    switch (type) {
        case TabCoordinator::CaptureType::camera: return {SitePermission::camera};
        case TabCoordinator::CaptureType::microphone: return {SitePermission::microphone};
        case TabCoordinator::CaptureType::cameraAndMicrophone:
            return {SitePermission::camera, SitePermission::microphone};
        case TabCoordinator::CaptureType::other: break;
    }
    return {};
}

FlowTransition flowTransition(NavigationPlan::Transition transition) {
    switch (transition) {
        case NavigationPlan::Transition::typed: return FlowTransition::typed();
        case NavigationPlan::Transition::revisit: return FlowTransition::revisit();
        case NavigationPlan::Transition::link: break;
    }
    return FlowTransition::link();
}

// Turns an empty host into nothing, so that callers have a single case to test for an address
// without a host.
std::optional<std::string> hostOf(const std::optional<Url>& address) {
    if (!address || address->host().empty()) return std::nullopt;
    return address->host();
}

}  // namespace

// ---------------------------------------------------------------------------
// Navigation
// ---------------------------------------------------------------------------

void TabCoordinator::decideNavigationAction(const NavigationAction& action, WebPagePreferences preferences,
                                            std::function<void(Policy, WebPagePreferences)> done) {
    auto tab = this->tab();
    if (!tab || !action.url) {
        done(Policy::cancel, preferences);
        return;
    }
    const Url& address = *action.url;
    const auto settings = tab->environment.settings();
    const auto site = hostOf(address);

    // Everything the plan depends on is collected here first, so planNavigationAction gets the
    // tab's state and the settings as plain values.
    NavigationFacts facts;
    // Asking forgets a recognised address, so only the main frame asks.
    facts.userInitiated = action.isMainFrame && tab->isUserInitiated(address);
    facts.tabURL = tab->url();
    if (auto page = tab->webView()) facts.pageURL = page->url();
    facts.warnOnDeceptiveURLs = settings.warnOnDeceptiveURLs;
    facts.blockPopups = settings.blockPopups;
    // Both decisions are looked up for the host being navigated to, not for the page now shown.
    facts.javaScript = tab->profile->permissions->decision(SitePermission::javascript, site);
    facts.popups = tab->profile->permissions->decision(SitePermission::popups, site);

    const NavigationPlan plan = planNavigationAction(action, facts);
    // Noted before any check: a blocked or downloaded action leaves it too, for the next commit to take.
    if (plan.transition) tab->pendingTransition = flowTransition(*plan.transition);

    using Outcome = NavigationPlan::Outcome;
    // The first four outcomes are settled inside the switch; allow and openInNewTab leave it and
    // go on to the misleading link check.
    switch (plan.outcome) {
        case Outcome::cancel: done(Policy::cancel, preferences); return;
        case Outcome::download: done(Policy::download, preferences); return;
        case Outcome::block: {
            const std::string& scheme = address.scheme();
            writeDiagnosticLog("policy", "blocked " + (scheme.empty() ? std::string("?") : scheme) + ": " +
                                             plan.blockReason);
            // A blocked sub-frame leaves just the log line; the user sees a notice when the page
            // itself was to change.
            if (action.isMainFrame)
                tab->notice = TabNotice{.symbol = "hand.raised",
                                        .text = trFormat("A navigation to a “%s:” address was blocked.", {scheme})};
            done(Policy::cancel, preferences);
            return;
        }
        case Outcome::openApplication:
            // The other application opens it, if anything does; the page stays.
            promptExternalScheme(address, *tab, [done, preferences] { done(Policy::cancel, preferences); });
            return;
        case Outcome::allow:
        case Outcome::openInNewTab: break;
    }

    // Both ways end in finishNavigationAction with the same plan: at once for an ordinary link,
    // after consent for a misleading one.
    if (!plan.misleading) {
        finishNavigationAction(plan, address, preferences, *tab, std::move(done));
        return;
    }
    // An address without a host is shown in full, so the user still sees where the link leads.
    const std::string destination = address.host().empty() ? address.absoluteString() : address.host();
    const std::string explanation = message(*plan.misleading) + "\n\n" + trFormat("Real destination: %s", {destination});
    // A weak pointer keeps an unanswered question from holding a closed tab alive. The plan,
    // address and preferences are copied into the callback because it can run after this call has
    // returned.
    std::weak_ptr<BrowserTab> weak = tab;
    confirmSheet(tr("This link may be misleading"), explanation, tr("Open Anyway"), *tab,
                 [weak, plan, address, preferences, done = std::move(done)](bool confirmed) mutable {
                     // The tab may be gone by the time the user answers.
                     auto owner = weak.lock();
                     if (!confirmed || !owner) {
                         done(Policy::cancel, preferences);
                         return;
                     }
                     finishNavigationAction(plan, address, preferences, *owner, std::move(done));
                 });
}

// Carries out a plan that has passed the checks. A new tab means the current page must stay, so
// that navigation is cancelled here even though the address opens elsewhere.
void TabCoordinator::finishNavigationAction(const NavigationPlan& plan, const Url& address,
                                            WebPagePreferences preferences, BrowserTab& tab,
                                            std::function<void(Policy, WebPagePreferences)> done) {
    if (plan.outcome == NavigationPlan::Outcome::openInNewTab) {
        // When the host is gone no tab opens, and the navigation is still cancelled below.
        if (auto host = tab.host.lock()) host->openTab(address, plan.selectNewTab, tab.shared_from_this(), nullptr);
        done(Policy::cancel, preferences);
        return;
    }
    // The plan overrides a preference only where it holds a value; otherwise what the engine
    // passed in goes back unchanged.
    if (plan.allowsContentJavaScript) preferences.allowsContentJavaScript = *plan.allowsContentJavaScript;
    if (plan.canOpenWindowsAutomatically) preferences.canOpenWindowsAutomatically = plan.canOpenWindowsAutomatically;
    done(Policy::allow, preferences);
}

TabCoordinator::Policy TabCoordinator::decideNavigationResponse(const Response& response) {
    // The header wins over the type: " Attachment; filename=a.pdf" is trimmed and lower-cased,
    // matches, and is downloaded even if the engine could show a PDF.
    if (response.isHTTP && response.contentDisposition &&
        text::toLower(text::trimWhitespace(*response.contentDisposition)).starts_with("attachment"))
        return Policy::download;
    return response.canShowMIMEType ? Policy::allow : Policy::download;
}

// Opens a tab for a window the page asks for and returns that tab's web view. A null result
// refuses the window, be it for a missing tab or host, an address that acceptsNewWindow turns
// down, or a tab that did not open.
std::shared_ptr<WebPage> TabCoordinator::createWebView(std::shared_ptr<WebPageConfiguration> configuration,
                                                       const std::optional<std::string>& requestAddress) {
    auto tab = this->tab();
    if (!tab || !acceptsNewWindow(requestAddress)) return nullptr;
    auto host = tab->host.lock();
    if (!host) return nullptr;
    std::optional<Url> address;
    // A script may open a window without an address and fill it later, so a missing or empty one
    // still leads to a tab.
    if (requestAddress && !requestAddress->empty()) address = Url::parse(*requestAddress);
    // Unlike the new tab in finishNavigationAction, this one is given the configuration that came
    // with the request.
    auto opened = host->openTab(address, true, tab, std::move(configuration));
    return opened ? opened->webView() : nullptr;
}

void TabCoordinator::webViewDidClose() {
    auto tab = this->tab();
    if (!tab) return;
    // Closing is left to the host, since it holds the tabs; without one there is nothing to do.
    if (auto host = tab->host.lock()) host->closeTab(tab);
}

// Asks a yes or no question and passes true to done for the confirm button alone. Misleading
// links, external applications and script confirms all go through here.
void TabCoordinator::confirmSheet(const std::string& title, const std::string& message,
                                  const std::string& confirmTitle, BrowserTab& tab, std::function<void(bool)> done) {
    auto presenter = presenterFor(tab);
    // With no window to ask in, the answer is no, so nothing happens without the user's consent.
    if (!presenter) {
        done(false);
        return;
    }
    PageDialogs::Alert alert;
    alert.messageText = title;
    alert.informativeText = message;
    alert.buttons = {confirmTitle, tr("Cancel")};
    // Button 0 is confirmTitle by the order of the list above; swapping the two titles would make
    // Cancel count as consent.
    presenter->dialogs.runAlert(presenter->window, std::move(alert),
                                [done = std::move(done)](PageDialogs::Answer answer) { done(answer.button == 0u); });
}

// Offers to hand the address to another application. done carries no answer, because the caller
// cancels the navigation whatever the user chooses.
void TabCoordinator::promptExternalScheme(const Url& address, BrowserTab& tab, std::function<void()> done) {
    ExternalAppLauncher* apps = tab.platform().externalApps();
    // A platform without a launcher ends up like an address no application handles: with a notice
    // and no question.
    auto application = apps ? apps->applicationName(address) : std::nullopt;
    if (!application) {
        tab.notice = TabNotice{.symbol = "questionmark.app",
                               .text = trFormat("No application can open “%s:” links.", {address.scheme()})};
        done();
        return;
    }
    confirmSheet(trFormat("Open this link in %s?", {*application}),
                 trFormat("The page wants to open a “%s:” link outside Quarn Browser.", {address.scheme()}),
                 tr("Open"), tab, [apps, address, done = std::move(done)](bool confirmed) {
                     // The launcher is captured as a plain pointer and must outlive the open
                     // question. done runs after either answer, since the navigation is still
                     // waiting for its decision.
                     if (confirmed) apps->open(address);
                     done();
                 });
}

// ---------------------------------------------------------------------------
// Dialogs of the page
// ---------------------------------------------------------------------------

std::string TabCoordinator::scriptDialogTitle(const std::string& frameHost) {
    // Naming the host shows that the words come from the page and not from the browser.
    return frameHost.empty() ? tr("This page says:") : trFormat("%s says:", {frameHost});
}

std::string TabCoordinator::scriptMessage(const std::string& message) {
    // Cutting by graphemes keeps the limit from splitting a character made of several bytes or
    // code points.
    return std::string(text::prefixGraphemes(message, scriptMessageLimit));
}

void TabCoordinator::handleAuthenticationChallenge(const Challenge& challenge,
                                                   std::function<void(ChallengeAnswer)> done) {
    using Kind = ChallengeAnswer::Kind;
    // A failure count equal to the limit still brings up the sheet; the first count above it goes
    // to the engine's default handling, which ends the repeated questions.
    if (challenge.method == Challenge::Method::other || challenge.previousFailureCount > maxFailuresBeforeSheet) {
        done({Kind::defaultHandling, {}, {}});
        return;
    }
    auto tab = this->tab();
    auto presenter = tab ? presenterFor(*tab) : std::nullopt;
    if (!presenter) {
        done({Kind::defaultHandling, {}, {}});
        return;
    }
    PageDialogs::Alert alert;
    alert.messageText = trFormat("Sign in to %s", {challenge.host});
    // The wording depends on how the credentials would travel, so the user is warned before typing
    // a password that goes out unencrypted.
    alert.informativeText = challenge.receivesCredentialSecurely
                                ? tr("The site asks for a user name and password.")
                                : tr("The site asks for a user name and password. They will be sent without encryption.");
    alert.fields = PageDialogs::Alert::Fields::signIn;
    alert.userPlaceholder = tr("User name");
    alert.passwordPlaceholder = tr("Password");
    alert.buttons = {tr("Sign In"), tr("Cancel")};
    presenter->dialogs.runAlert(presenter->window, std::move(alert),
                                [done = std::move(done)](PageDialogs::Answer answer) {
                                    // Any answer but Sign In cancels the challenge, unlike the
                                    // early exits above, which leave it to default handling.
                                    if (answer.button == 0u)
                                        done({Kind::useCredential, std::move(answer.user), std::move(answer.password)});
                                    else
                                        done({Kind::cancel, {}, {}});
                                });
}

void TabCoordinator::runAlert(const std::string& message, const std::string& frameHost, std::function<void()> done) {
    auto tab = this->tab();
    auto presenter = tab ? presenterFor(*tab) : std::nullopt;
    // The page's script is stopped until alert returns, so done must run even when nothing can be
    // shown.
    if (!presenter) {
        done();
        return;
    }
    PageDialogs::Alert alert;
    alert.messageText = scriptDialogTitle(frameHost);
    alert.informativeText = scriptMessage(message);
    alert.buttons = {tr("OK")};
    presenter->dialogs.runAlert(presenter->window, std::move(alert),
                                [done = std::move(done)](PageDialogs::Answer) { done(); });
}

void TabCoordinator::runConfirm(const std::string& message, const std::string& frameHost,
                                std::function<void(bool)> done) {
    // Only the tab is checked here; confirmSheet deals with a missing window and answers false as
    // well.
    auto tab = this->tab();
    if (!tab) {
        done(false);
        return;
    }
    confirmSheet(scriptDialogTitle(frameHost), scriptMessage(message), tr("OK"), *tab, std::move(done));
}

// Shows a text field and passes on what was typed. An empty optional means cancelled or impossible
// to ask, which is distinct from an empty text confirmed with OK.
void TabCoordinator::runPrompt(const std::string& prompt, const std::optional<std::string>& defaultText,
                               const std::string& frameHost, std::function<void(std::optional<std::string>)> done) {
    auto tab = this->tab();
    auto presenter = tab ? presenterFor(*tab) : std::nullopt;
    if (!presenter) {
        done(std::nullopt);
        return;
    }
    PageDialogs::Alert alert;
    alert.messageText = scriptDialogTitle(frameHost);
    alert.informativeText = scriptMessage(prompt);
    alert.fields = PageDialogs::Alert::Fields::text;
    alert.text = defaultText.value_or("");
    alert.buttons = {tr("OK"), tr("Cancel")};
    presenter->dialogs.runAlert(presenter->window, std::move(alert),
                                [done = std::move(done)](PageDialogs::Answer answer) {
                                    // Text typed before Cancel is dropped, so the page does not
                                    // learn of it.
                                    if (answer.button == 0u)
                                        done(std::move(answer.text));
                                    else
                                        done(std::nullopt);
                                });
}

// Lets the user choose files for an upload. done goes straight to the platform's chooser, so its
// result reaches the page unchanged; without a window the answer is nothing.
void TabCoordinator::runOpenPanel(bool allowsMultipleSelection, bool allowsDirectories, const std::string& frameHost,
                                  std::function<void(std::optional<std::vector<std::filesystem::path>>)> done) {
    auto tab = this->tab();
    auto presenter = tab ? presenterFor(*tab) : std::nullopt;
    if (!presenter) {
        done(std::nullopt);
        return;
    }
    PageDialogs::FileRequest request;
    request.allowsMultipleSelection = allowsMultipleSelection;
    request.allowsDirectories = allowsDirectories;
    request.message = trFormat("Choose the file to send to %s", {frameHost});
    presenter->dialogs.chooseFiles(presenter->window, std::move(request), std::move(done));
}

// Decides about camera and microphone in a fixed order: tab, frame, device type, stored decisions,
// then a prompt already open. Each of these can answer at once; what remains is put to the user,
// and done then waits inside the prompt.
void TabCoordinator::requestMediaCapture(const std::string& originHost, bool isMainFrame, CaptureType type,
                                         std::function<void(bool)> done) {
    auto tab = this->tab();
    if (!tab) {
        done(false);
        return;
    }
    // A frame of another site does not get the devices the page's site may have.
    if (!isMainFrame) {
        auto page = tab->webView();
        // The hosts must match exactly: in a page of "example.com", a frame from
        // "media.example.com" is refused. A page without a host refuses its sub-frames too.
        auto pageHost = page ? hostOf(page->url()) : std::nullopt;
        if (!pageHost || *pageHost != originHost) {
            done(false);
            return;
        }
    }
    const auto devices = devicesFor(type);
    if (devices.empty()) {
        done(false);
        return;
    }
    auto permissions = tab->profile->permissions;
    bool allAllowed = true;
    for (SitePermission device : devices) {
        // Having no stored decision counts as ask. One deny refuses the whole request, and one ask
        // is enough to need the prompt: camera allowed with microphone undecided asks for both.
        const auto decision = permissions->decision(device, originHost).value_or(PermissionDecision::ask);
        if (decision == PermissionDecision::deny) {
            done(false);
            return;
        }
        allAllowed = allAllowed && decision == PermissionDecision::allow;
    }
    if (allAllowed) {
        done(true);
        return;
    }
    // One question at a time per tab.
    if (tab->permissionPrompt()) {
        // A second request is refused at once rather than queued, and the open prompt stays as it
        // is.
        done(false);
        return;
    }

    PermissionPrompt prompt;
    prompt.host = originHost;
    prompt.permissions = devices;
    // Held apart from the prompt: answering removes the prompt (and this operation with it) from the tab.
    struct Pending {
        // The tab owns the prompt, the prompt's closure owns this state, and a strong pointer back
        // would close the circle and keep the tab alive.
        std::weak_ptr<BrowserTab> tab;
        Uuid id;
        // Shared ownership lets a remembered answer be stored even when the tab has gone.
        std::shared_ptr<SitePermissionStore> permissions;
        std::string host;
        std::vector<SitePermission> devices;
        std::function<void(bool)> done;
        bool answered = false;
    };
    // The id is copied before the prompt moves into the tab, so the answer can later recognise its
    // own prompt.
    auto pending = std::make_shared<Pending>(Pending{tab, prompt.id, permissions, originHost, devices, std::move(done)});
    prompt.resolve = [pending](bool allow, bool remember) {
        // Clearing the tab's prompt below can destroy this closure along with its captured
        // pointer; the local copy keeps the state alive to the end.
        auto state = pending;
        // A repeated answer stops here, so done runs once and a stored decision is not overwritten
        // by a second press.
        if (state->answered) return;
        state->answered = true;
        // The ids are compared so that a late answer to an earlier prompt leaves a newer one in
        // place.
        if (auto owner = state->tab.lock())
            if (owner->permissionPrompt() && owner->permissionPrompt()->id == state->id)
                owner->permissionPrompt = std::nullopt;
        // The answer is stored for every device asked for, also one decided before: with the
        // camera allowed and the microphone undecided, a remembered denial sets both to deny.
        if (remember)
            for (SitePermission device : state->devices)
                state->permissions->setDecision(allow ? PermissionDecision::allow : PermissionDecision::deny, device,
                                                state->host);
        // Runs last, when the prompt is cleared and the decision stored, so whatever it sets off
        // finds both up to date.
        state->done(allow);
    };
    // From here on the request stays open until someone calls resolve on the stored prompt.
    tab->permissionPrompt = std::move(prompt);
}

}  // namespace quarn
