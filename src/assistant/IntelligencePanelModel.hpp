#pragma once

#include "app/AppSettings.hpp"
#include "assistant/AIAction.hpp"
#include "assistant/AIConversationEntry.hpp"
#include "assistant/AIError.hpp"
#include "assistant/AIPreparedRequest.hpp"
#include "assistant/AIProviderConfig.hpp"
#include "assistant/PageContext.hpp"
#include "base/HttpCall.hpp"
#include "base/Property.hpp"
#include "base/Url.hpp"
#include "base/Uuid.hpp"

#include <sigc++/connection.h>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quarn {

class AIConversationStore;
class AppEnvironment;
class BrowserTab;
class BrowserWindowState;
class Scheduler;
class SerialQueue;

// A prepared request waiting for the user's consent.
struct PendingAIRequest {
    Uuid id = Uuid::random();
    AIAction action;
    AIProviderConfig provider;
    AIPreparedRequest prepared;
    PageContext page;
    bool operator==(const PendingAIRequest&) const = default;
};

// The reading assistant beside one tab: actions and questions on the page,
// the prepared request held for consent, the send in flight, the answer or
// error, and the answer history. One per tab and panel: a fresh model is made
// whenever the panel is shown for another tab. Main thread only.
class IntelligencePanelModel {
public:
    // Everything the panel reaches outside itself; servicesFor() builds the
    // real ones, tests give their own.
    struct Services {
        Scheduler* mainThread = nullptr;
        AIConversationStore* history = nullptr;
        std::function<AppSettings()> settings;
        // Calls back with the current settings whenever they change.
        std::function<sigc::connection(std::function<void()>)> observeSettings;
        std::function<void(std::function<void(std::optional<AIProviderConfig>)>)> chooseProvider;
        using AnswerCompletion = std::function<void(std::expected<std::string, AIError>)>;
        std::function<HttpCall(const AIPreparedRequest&, const AIProviderConfig&, AnswerCompletion)> sendChatRequest;
        std::function<void(const std::string&, std::function<void(std::optional<std::string>)>)> evaluatePageScript;
        std::function<std::string()> displayTitle;
        std::function<std::optional<Url>()> url;
        std::function<sigc::connection(std::function<void()>)> observeURL;
        std::function<bool()> isPrivate;
        std::function<void()> openSettings;
    };
    static Services servicesFor(const std::shared_ptr<BrowserTab>& tab, BrowserWindowState& window,
                                AppEnvironment& environment);

    static constexpr size_t kHistoryRows = 15;
    static constexpr const char* kPageTextScript = "(document.body ? document.body.innerText : '') || ''";
    // The Translate picker's languages, shown and sent as they are.
    static const std::vector<std::string>& targetLanguages();
    // "English" for a French user, else "French".
    static std::string defaultTargetLanguage();
    // The language answers are asked for: "French" for a French user, else "English".
    static std::string replyLanguageName();

    explicit IntelligencePanelModel(Services services);
    ~IntelligencePanelModel();
    IntelligencePanelModel(const IntelligencePanelModel&) = delete;
    IntelligencePanelModel& operator=(const IntelligencePanelModel&) = delete;

    // ---- View state
    Property<std::optional<PendingAIRequest>> pending;
    Property<bool> isPreparing{false};
    Property<std::optional<AIProviderConfig>> sendingTo;
    Property<std::optional<std::string>> answer;
    Property<std::string> answerMeta;
    Property<std::optional<std::string>> errorText;
    Property<std::string> question;
    Property<std::string> language;
    Property<int> historyRevision{0};
    // Derived: whether a usable provider is configured, and whether actions are off.
    Property<bool> hasUsableProvider{false};
    Property<bool> actionsDisabled{true};

    // ---- Operations
    void ask();
    // Whether the Ask button may be pressed: a question beyond blanks and tabs.
    bool canAsk() const;
    void startAction(const AIAction& action);
    // The consent sheet's two ends; any dismissal counts as cancel.
    void cancelPending();
    void confirmPending();
    void send(const PendingAIRequest& request);
    void stop();
    // What Copy puts on the clipboard: the answer, or nothing.
    std::optional<std::string> copyAnswer() const { return answer.get(); }
    void eraseHistory();
    void deleteEntry(const Uuid& id);
    void openSettings();
    // The panel left the screen: the send in flight ends showing nothing.
    void leave();

    // The newest entries of the stored history, at most 15.
    std::vector<AIConversationEntry> historyRows() const;
    // "Processing on this computer with …" or "Sent to … (host)".
    static std::string destinationLine(const AIProviderConfig& provider);
    // The host of a typed base address: blanks and tabs trimmed; empty when it does not parse.
    static std::string hostOfBaseURL(const std::string& baseURL);

private:
    void recordAnswer(const PendingAIRequest& request, std::string text, const HttpCall& call);
    void showError(const AIError& error, const HttpCall& call);
    void refreshDerived();
    void finishPreparation(const std::optional<std::string>& error);

    Services services_;
    std::optional<HttpCall> task_;
    std::unique_ptr<SerialQueue> preparation_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    sigc::connection settingsConnection_;
    sigc::connection urlConnection_;
};

}  // namespace quarn
