/*
 * Takes a question or page action through provider choice, page text extraction, request building,
 * user consent and sending, then shows the answer or error and may store it in the history.
 * startAction() runs the first steps as a chain of callbacks ending in pending, and nothing goes
 * out until confirmPending() hands that request to send(). The view follows observable properties,
 * of which isPreparing and sendingTo also feed actionsDisabled. Outside access goes through the
 * Services functions, which servicesFor() binds to a tab, window and environment. Callbacks that
 * may arrive late hold a weak pointer to alive_ and check it before touching the model.
 */
#include "assistant/IntelligencePanelModel.hpp"

#include "app/AppEnvironment.hpp"
#include "app/ProfileContext.hpp"
#include "assistant/AIConversationStore.hpp"
#include "assistant/AssistantSession.hpp"
#include "base/Dates.hpp"
#include "base/I18n.hpp"
#include "base/SerialQueue.hpp"
#include "tabs/BrowserTab.hpp"
#include "windows/BrowserWindowState.hpp"
#include "windows/CommandID.hpp"

#include <unicode/locid.h>

#include <algorithm>
#include <chrono>

namespace quarn {

namespace {

bool userLanguageIsFrench() { return std::string_view(icu::Locale::getDefault().getLanguage()) == "fr"; }

// Returns a view into s, so the caller's text must outlive the result. With " \t" as the set, "  a
// b " has first = 2 and last = 4 and gives the three characters "a b"; text made up only of the
// set gives an empty view.
std::string_view trimmed(std::string_view s, std::string_view characters) {
    size_t first = s.find_first_not_of(characters);
    if (first == std::string_view::npos) return {};
    size_t last = s.find_last_not_of(characters);
    return s.substr(first, last - first + 1);
}

constexpr std::string_view kBlanksAndTabs = " \t";
// White space and line breaks, as trimmed from a question or the page text.
constexpr std::string_view kWhiteSpace = " \t\n\r\v\f";

// Gives an empty string when the address does not parse, so callers need no error path of their
// own.
std::string hostOf(const std::string& address) {
    auto url = Url::parse(address);
    return url ? url->host() : std::string();
}

}  // namespace

// ---------------------------------------------------------------------------
// Language and texts
// ---------------------------------------------------------------------------

const std::vector<std::string>& IntelligencePanelModel::targetLanguages() {
    // Built on the first call and kept, so the returned reference stays valid for callers.
    static const std::vector<std::string> languages{"French",  "English",    "Spanish",  "German",
                                                    "Italian", "Portuguese", "Japanese", "Chinese"};
    return languages;
}

// The opposite choice to replyLanguageName(): a French user reads answers in French but starts
// with English as the translation target.
std::string IntelligencePanelModel::defaultTargetLanguage() { return userLanguageIsFrench() ? "English" : "French"; }

std::string IntelligencePanelModel::replyLanguageName() { return userLanguageIsFrench() ? "French" : "English"; }

std::string IntelligencePanelModel::hostOfBaseURL(const std::string& baseURL) {
    return hostOf(std::string(trimmed(baseURL, kBlanksAndTabs)));
}

std::string IntelligencePanelModel::destinationLine(const AIProviderConfig& provider) {
    if (provider.isLocalEndpoint()) return trFormat("Processing on this computer with %s", {provider.name});
    return trFormat("Sent to %s (%s)", {provider.name, hostOfBaseURL(provider.baseURL)});
}

// ---------------------------------------------------------------------------
// Services of a real tab, window and environment
// ---------------------------------------------------------------------------

IntelligencePanelModel::Services IntelligencePanelModel::servicesFor(const std::shared_ptr<BrowserTab>& tab,
                                                                     BrowserWindowState& window,
                                                                     AppEnvironment& environment) {
    Services s;
    // The environment is held by plain pointer and must outlive the services, while the tab and
    // window are held weakly so that an open panel does not keep them alive.
    AppEnvironment* env = &environment;
    std::weak_ptr<BrowserTab> weakTab = tab;
    std::weak_ptr<BrowserWindowState> weakWindow = window.weak_from_this();
    s.mainThread = &environment.scheduler();
    s.history = &environment.aiHistory();
    s.settings = [env] { return env->settings(); };
    s.observeSettings = [env](std::function<void()> changed) {
        // The settings passed by the signal are ignored; the listener reads them again through the
        // settings service.
        return env->signalSettingsChanged().connect([changed](const AppSettings&) { changed(); });
    };
    s.chooseProvider = [env](std::function<void(std::optional<AIProviderConfig>)> done) {
        env->assistantSession().chooseProvider(env->settings(), env->secrets(), std::move(done));
    };
    s.sendChatRequest = [env](const AIPreparedRequest& prepared, const AIProviderConfig& provider,
                              Services::AnswerCompletion done) {
        return env->assistantSession().sendChatRequest(prepared, provider, env->secrets(), std::move(done));
    };
    s.evaluatePageScript = [weakTab](const std::string& source, std::function<void(std::optional<std::string>)> done) {
        auto tab = weakTab.lock();
        // A closed tab must still answer, or the preparation would never end. The empty result
        // becomes empty page text in startAction(), which reports it and clears isPreparing.
        if (!tab) return done(std::nullopt);
        tab->evaluatePageScript(source, std::move(done));
    };
    s.displayTitle = [weakTab] {
        auto tab = weakTab.lock();
        return tab ? tab->displayTitle() : std::string();
    };
    // Once the tab is gone there is no address, which refreshDerived() turns into disabled
    // actions.
    s.url = [weakTab]() -> std::optional<Url> {
        auto tab = weakTab.lock();
        return tab ? tab->url() : std::nullopt;
    };
    s.observeURL = [weakTab](std::function<void()> changed) {
        auto tab = weakTab.lock();
        if (!tab) return sigc::connection();
        return tab->url.observe([changed](const std::optional<Url>&) { changed(); });
    };
    // Read once while the window is at hand; the lambda keeps the value and not the window. A
    // window without a profile counts as not private.
    bool isPrivate = window.profile && window.profile->isPrivate;
    s.isPrivate = [isPrivate] { return isPrivate; };
    s.openSettings = [weakWindow] {
        if (auto window = weakWindow.lock()) window->performCommand(CommandID::openSettings);
    };
    return s;
}

// ---------------------------------------------------------------------------
// Life
// ---------------------------------------------------------------------------

IntelligencePanelModel::IntelligencePanelModel(Services services)
    : language(defaultTargetLanguage()),
      services_(std::move(services)),
      preparation_(std::make_unique<SerialQueue>(*services_.mainThread)) {
    // These observers keep the derived properties in step, so code that sets isPreparing or
    // sendingTo need not call refreshDerived() itself.
    isPreparing.observe([this](bool) { refreshDerived(); });
    sendingTo.observe([this](const std::optional<AIProviderConfig>&) { refreshDerived(); });
    // The two observing services may be left empty. The settings and url services may not:
    // refreshDerived() calls them before the constructor ends.
    if (services_.observeURL) urlConnection_ = services_.observeURL([this] { refreshDerived(); });
    if (services_.observeSettings) settingsConnection_ = services_.observeSettings([this] { refreshDerived(); });
    refreshDerived();
}

// The connections must be cut here because their callbacks hold a plain this and, unlike the
// request callbacks, do not check alive_.
IntelligencePanelModel::~IntelligencePanelModel() {
    leave();
    settingsConnection_.disconnect();
    urlConnection_.disconnect();
    // Drops a preparation's result that has not been delivered yet.
    preparation_.reset();
}

void IntelligencePanelModel::refreshDerived() {
    const auto providers = services_.settings().aiProviders;
    // A provider is usable when its validation has no complaint; one such provider is enough.
    // Nothing is contacted here, so a usable provider may still be unreachable.
    hasUsableProvider = std::any_of(providers.begin(), providers.end(),
                                    [](const AIProviderConfig& p) { return !p.validationMessage().has_value(); });
    // A page address is required besides being idle: with no preparation and no send, a tab
    // without an address still has its actions off.
    actionsDisabled = isPreparing() || sendingTo().has_value() || !services_.url().has_value();
}

void IntelligencePanelModel::leave() {
    if (task_) task_->cancel();
}

// ---------------------------------------------------------------------------
// Preparing a request
// ---------------------------------------------------------------------------

bool IntelligencePanelModel::canAsk() const {
    return !trimmed(question(), kBlanksAndTabs).empty() && !actionsDisabled();
}

void IntelligencePanelModel::ask() {
    std::string text(trimmed(question(), kWhiteSpace));
    // Checked again here because the trimming is wider than in canAsk(): a question of line breaks
    // only passes there but stops here.
    if (text.empty() || actionsDisabled()) return;
    startAction(AIAction::ask(std::move(text)));
}

// Ends a preparation that failed. The error is set first, so an observer of isPreparing already
// finds it; a successful preparation clears isPreparing itself once pending is set.
void IntelligencePanelModel::finishPreparation(const std::optional<std::string>& error) {
    errorText = error;
    isPreparing = false;
}

// Does not look at actionsDisabled, so callers check it first as ask() does. Setting isPreparing
// turns the actions off through its observer, and each way out of the chain for a living model has
// to clear it again.
void IntelligencePanelModel::startAction(const AIAction& action) {
    errorText = std::nullopt;
    isPreparing = true;
    // Not cancellable: an earlier answer stays on screen and a late result of
    // a panel that is gone is dropped.
    std::weak_ptr<bool> alive = alive_;
    services_.chooseProvider([this, alive, action](std::optional<AIProviderConfig> provider) {
        if (alive.expired()) return;
        if (!provider) {
            return finishPreparation(
                tr("No usable provider. Check the endpoint address and model in Settings › Intelligence."));
        }
        // The provider is copied into the callback because the optional it came in ends with the
        // outer callback, possibly before the script answers.
        services_.evaluatePageScript(kPageTextScript, [this, alive, action,
                                                       provider = *provider](std::optional<std::string> result) {
            if (alive.expired()) return;
            std::string text = result.value_or(std::string());
            // Trimming only serves the test for emptiness; the page context receives the text
            // untrimmed.
            if (trimmed(text, kWhiteSpace).empty()) return finishPreparation(tr("This page has no readable text."));
            auto url = services_.url();
            PageContext page{services_.displayTitle(), url ? url->absoluteString() : std::string(), std::move(text)};
            // Settings and language are read here, on the main thread, so that the background step
            // works on its own copies and never touches the model.
            int64_t limit = services_.settings().aiMaxPageCharacters;
            std::string language = replyLanguageName();
            std::string boundary = Uuid::random().toString();
            // Trimming, cutting and neutralising a large page takes a while: off the main thread.
            preparation_->async(
                [action, page, limit, language, boundary] {
                    return prepareRequest(action, page, limit, language, boundary);
                },
                [this, alive, action, provider, page](AIPreparedRequest prepared) {
                    if (alive.expired()) return;
                    // The page is kept beside the prepared request because recordAnswer() needs
                    // its title and address for the history. pending is set before isPreparing
                    // falls, so an observer of that change finds the request waiting.
                    pending = PendingAIRequest{Uuid::random(), action, provider, std::move(prepared), page};
                    isPreparing = false;
                });
        });
    });
}

// ---------------------------------------------------------------------------
// Consent and sending
// ---------------------------------------------------------------------------

void IntelligencePanelModel::cancelPending() { pending = std::nullopt; }

void IntelligencePanelModel::confirmPending() {
    // Makes a second confirmation harmless: the first one has already emptied pending.
    if (!pending()) return;
    // A copy is needed because send() takes a reference, and clearing pending destroys the stored
    // request.
    PendingAIRequest request = *pending();
    pending = std::nullopt;
    send(request);
}

void IntelligencePanelModel::send(const PendingAIRequest& request) {
    // Set before the transfer starts, so that the completion is what clears it. Through its
    // observer it also keeps the actions off during the send.
    sendingTo = request.provider;
    answer = std::nullopt;
    errorText = std::nullopt;
    // The handle is known only once the send has started; the completion reads
    // it from here to tell whether its send was stopped.
    auto handle = std::make_shared<HttpCall>();
    std::weak_ptr<bool> alive = alive_;
    HttpCall call = services_.sendChatRequest(
        request.prepared, request.provider,
        [this, alive, request, handle](std::expected<std::string, AIError> result) {
            if (alive.expired()) return;
            if (result) {
                recordAnswer(request, std::move(*result), *handle);
            } else {
                showError(result.error(), *handle);
            }
        });
    *handle = call;
    // A send already stored is replaced, not cancelled.
    task_ = call;
}

void IntelligencePanelModel::recordAnswer(const PendingAIRequest& request, std::string text, const HttpCall& call) {
    // A stopped send leaves the answer, question and history as they are, but still falls through
    // to clear sendingTo.
    if (!call.isCancelled()) {
        const AIProviderConfig& provider = request.provider;
        const bool local = provider.isLocalEndpoint();
        // Copied here because the history entry below takes the text by move; the order of the two
        // matters.
        answer = text;
        std::string meta = request.action.title() + " · " + provider.name;
        if (local) meta += " · " + tr("on this computer");
        answerMeta = meta;
        // Cleared only on success, so that after an error the typed question is still there to
        // send again.
        if (request.action.kind == AIAction::Kind::ask) question = std::string();
        // Both conditions are read when the answer arrives, so turning history off during a send
        // keeps that answer out of it.
        if (services_.settings().aiKeepHistory && !services_.isPrivate()) {
            AIConversationEntry entry;
            entry.id = Uuid::random();
            entry.date = std::chrono::system_clock::now();
            entry.pageTitle = request.page.title;
            entry.pageHost = hostOf(request.page.url);
            entry.action = request.action.title();
            // Only questions have their payload stored; entries of other actions keep this field
            // empty.
            entry.question = request.action.kind == AIAction::Kind::ask ? request.action.payload : std::string();
            entry.answer = std::move(text);
            entry.providerName = provider.name;
            entry.wasLocal = local;
            services_.history->append(std::move(entry));
            // historyRows() is a plain method that cannot be observed, so this counter is what
            // tells the view to read the rows again.
            historyRevision = historyRevision() + 1;
        }
    }
    sendingTo = std::nullopt;
}

void IntelligencePanelModel::showError(const AIError& error, const HttpCall& call) {
    // A send the user stopped shows no error, though the sending state ends either way.
    if (!call.isCancelled()) errorText = error.errorDescription();
    sendingTo = std::nullopt;
}

void IntelligencePanelModel::stop() {
    if (task_) task_->cancel();
    // Cleared here because a cancelled transfer never runs its completion, which would otherwise
    // do it.
    sendingTo = std::nullopt;
}

// ---------------------------------------------------------------------------
// History and settings
// ---------------------------------------------------------------------------

std::vector<AIConversationEntry> IntelligencePanelModel::historyRows() const {
    // Works on a copy, so shortening it leaves the store whole. Cutting from the end relies on the
    // store listing the newest first: of 20 entries, the last 5 are dropped.
    auto entries = services_.history->store().cached();
    if (entries.size() > kHistoryRows) entries.resize(kHistoryRows);
    return entries;
}

void IntelligencePanelModel::eraseHistory() {
    // Saving an empty list replaces the whole stored history, including entries beyond those
    // historyRows() returns.
    services_.history->store().save({});
    historyRevision = historyRevision() + 1;
}

void IntelligencePanelModel::deleteEntry(const Uuid& id) {
    services_.history->remove(id);
    // Raised whether or not an entry had this id; at worst the view reads the same rows again.
    historyRevision = historyRevision() + 1;
}

void IntelligencePanelModel::openSettings() {
    // This service may be left empty, and calling an empty std::function would throw.
    if (services_.openSettings) services_.openSettings();
}

}  // namespace quarn
