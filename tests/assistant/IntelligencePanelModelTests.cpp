/*
 * Drives an IntelligencePanelModel through its life: an action picks a provider, reads the page
 * text, waits for consent, sends, and ends as an answer or an error. The fixture supplies lambdas
 * that park the model's callbacks in vectors, and a test moves the model on by invoking them in
 * that order. Page preparation may also need the scheduler run before the request is pending.
 * Settings, address and privacy are plain fixture fields that the lambdas read when called, so a
 * test can change them after the panel exists. Results are checked on the panel and in the shared
 * history store.
 */
#include "assistant/IntelligencePanelModel.hpp"

#include "assistant/AIConversationStore.hpp"
#include "support/PinnedLocale.hpp"
#include "support/WaitableScheduler.hpp"

#include <gtest/gtest.h>

namespace quarn {
namespace {

using test::PinnedLocale;
using test::WaitableScheduler;

// The loopback address is what the tests rely on for the "on this computer" caption and for
// wasLocal. The kind keeps its default.
AIProviderConfig localProvider() {
    AIProviderConfig p;
    p.id = "local";
    p.name = "Local box";
    p.baseURL = "http://127.0.0.1:11434/v1";
    p.model = "small";
    return p;
}

// The base URL is padded with spaces and a tab on purpose: the destination line still has to show
// the bare host remote.test, and the provider still has to count as usable.
AIProviderConfig remoteProvider() {
    AIProviderConfig p;
    p.id = "remote";
    p.name = "Remote";
    p.kind = AIProviderKind::anthropic;
    p.baseURL = "  https://remote.test/v1\t";
    p.model = "big";
    return p;
}

// No id is set here. The deletion test looks entries up by id, so it depends on entries made this
// way having distinct ids.
AIConversationEntry storedEntry(int n) {
    AIConversationEntry e;
    e.pageTitle = "Page " + std::to_string(n);
    e.action = "Summarize";
    e.answer = "answer " + std::to_string(n);
    return e;
}

// A panel over scripted services: the provider choice, the page script and
// the sends wait until the test answers them.
class IntelligencePanelModelTest : public ::testing::Test {
protected:
    // Declaration order matters: history takes the scheduler in its initializer, and panel comes
    // last so that it is destroyed first, while the fields its service lambdas reach through
    // `this` still exist.
    WaitableScheduler scheduler;
    AIConversationStore history{std::nullopt, scheduler};
    AppSettings settings;
    std::optional<Url> address = Url::parse("https://page.test/article");
    bool isPrivate = false;
    int settingsOpened = 0;

    // Unanswered callbacks, oldest first. Tests that check sizes or use index 0 need these emptied
    // between actions, which prepare() does for choices and pageReads but not for sends.
    std::vector<std::function<void(std::optional<AIProviderConfig>)>> choices;
    std::vector<std::string> scripts;
    std::vector<std::function<void(std::optional<std::string>)>> pageReads;
    // One captured send. `call` is a copy of the handle given to the panel, and tests read
    // isCancelled() from it, so they rely on copies sharing their cancelled state.
    struct Send {
        AIPreparedRequest prepared;
        AIProviderConfig provider;
        IntelligencePanelModel::Services::AnswerCompletion done;
        HttpCall call;
    };
    std::vector<Send> sends;
    sigc::signal<void()> urlChanged;

    std::unique_ptr<IntelligencePanelModel> panel;

    void SetUp() override {
        settings.aiProviders = {localProvider()};
        panel = std::make_unique<IntelligencePanelModel>(services());
    }

    IntelligencePanelModel::Services services() {
        IntelligencePanelModel::Services s;
        s.mainThread = &scheduler;
        s.history = &history;
        // Returns a copy of the current settings on each call, which lets a test switch
        // aiKeepHistory without rebuilding the panel.
        s.settings = [this] { return settings; };
        s.chooseProvider = [this](auto done) { choices.push_back(std::move(done)); };
        s.sendChatRequest = [this](const AIPreparedRequest& prepared, const AIProviderConfig& provider, auto done) {
            HttpCall call;
            // The handle is stored before it is returned, so the test and the panel hold copies of
            // the same call.
            sends.push_back({prepared, provider, std::move(done), call});
            return call;
        };
        s.evaluatePageScript = [this](const std::string& source, auto done) {
            scripts.push_back(source);
            pageReads.push_back(std::move(done));
        };
        s.displayTitle = [] { return std::string("The Article"); };
        s.url = [this] { return address; };
        // The signal carries no address. A test has to assign `address` first and emit afterwards,
        // so that a listener asking for the URL gets the new value.
        s.observeURL = [this](std::function<void()> changed) { return urlChanged.connect(changed); };
        s.isPrivate = [this] { return isPrivate; };
        s.openSettings = [this] { ++settingsOpened; };
        return s;
    }

    // Runs an action through provider choice and page reading up to the sheet.
    void prepare(const AIAction& action, std::optional<AIProviderConfig> provider, std::optional<std::string> page) {
        // The ASSERTs below leave just this helper, not the calling test, so callers that need a
        // pending request assert it themselves.
        panel->startAction(action);
        ASSERT_FALSE(choices.empty());
        // The callback is moved to a local before the vector is cleared, as clearing would destroy
        // it. Clearing before the call also keeps whatever the call may append.
        auto choose = std::move(choices.back());
        choices.clear();
        choose(std::move(provider));
        // Without a provider the panel requests no page text, so there is nothing to answer and
        // `page` goes unused.
        if (pageReads.empty()) return;
        auto read = std::move(pageReads.back());
        pageReads.clear();
        read(std::move(page));
        // Preparation may already be over here, for example when the page had no readable text.
        // Otherwise the scheduler runs until it ends, either way it ends.
        if (panel->isPreparing()) {
            ASSERT_TRUE(scheduler.runUntil([&] { return !panel->isPreparing(); }));
        }
    }

    // Completes the newest send but leaves it in the list, so a test can complete the same send
    // twice to imitate late or repeated replies.
    void answerLastSend(std::expected<std::string, AIError> result) {
        ASSERT_FALSE(sends.empty());
        sends.back().done(std::move(result));
    }

    // Summarize confirmed and answered with `text`.
    void answered(const std::string& text, AIProviderConfig provider = localProvider()) {
        prepare(AIAction::summarize(), provider, "Page body");
        ASSERT_TRUE(panel->pending().has_value());
        panel->confirmPending();
        answerLastSend(text);
    }
};

TEST_F(IntelligencePanelModelTest, WalksFromIdleThroughConsentAndSendingToTheAnswer) {
    EXPECT_TRUE(panel->hasUsableProvider());
    EXPECT_FALSE(panel->actionsDisabled());

    panel->startAction(AIAction::summarize());
    EXPECT_TRUE(panel->isPreparing());
    EXPECT_TRUE(panel->actionsDisabled());
    ASSERT_EQ(choices.size(), 1u);
    choices[0](localProvider());
    // The script is compared literally, so changing it in the model means changing it here. It
    // yields an empty string when the document has no body or the body has no text.
    ASSERT_EQ(scripts, std::vector<std::string>{"(document.body ? document.body.innerText : '') || ''"});
    pageReads[0]("  Some page text\n");
    ASSERT_TRUE(scheduler.runUntil([&] { return panel->pending().has_value(); }));
    EXPECT_FALSE(panel->isPreparing());

    // Awaiting consent: the request holds the page as read, the text untrimmed.
    const PendingAIRequest request = *panel->pending();
    EXPECT_EQ(request.action, AIAction::summarize());
    EXPECT_EQ(request.provider, localProvider());
    EXPECT_EQ(request.page, (PageContext{"The Article", "https://page.test/article", "  Some page text\n"}));
    EXPECT_NE(request.prepared.userMessage.find("Some page text"), std::string::npos);
    EXPECT_TRUE(sends.empty()) << "nothing leaves before consent";

    // `request` is a copy because confirming empties pending(). It keeps the approved payload
    // available for comparison with what was sent.
    panel->confirmPending();
    EXPECT_FALSE(panel->pending().has_value());
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(sends[0].prepared, request.prepared) << "the request is sent as it was shown";
    EXPECT_EQ(panel->sendingTo(), localProvider());
    EXPECT_TRUE(panel->actionsDisabled());

    answerLastSend(std::string("# Done"));
    EXPECT_FALSE(panel->sendingTo().has_value());
    EXPECT_FALSE(panel->actionsDisabled());
    EXPECT_EQ(panel->answer(), "# Done");
    EXPECT_EQ(panel->answerMeta(), "Summarize · Local box · on this computer");
    EXPECT_EQ(panel->copyAnswer(), "# Done");
    // One recorded answer raises the revision from 0 to 1.
    EXPECT_EQ(panel->historyRevision(), 1);

    auto rows = panel->historyRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].pageTitle, "The Article");
    EXPECT_EQ(rows[0].pageHost, "page.test");
    EXPECT_EQ(rows[0].action, "Summarize");
    EXPECT_EQ(rows[0].question, "");
    EXPECT_EQ(rows[0].answer, "# Done");
    EXPECT_EQ(rows[0].providerName, "Local box");
    EXPECT_TRUE(rows[0].wasLocal);
}

TEST_F(IntelligencePanelModelTest, RemoteAnswerCaptionHasNoLocalSuffix) {
    answered("ok", remoteProvider());
    EXPECT_EQ(panel->answerMeta(), "Summarize · Remote");
    ASSERT_EQ(panel->historyRows().size(), 1u);
    EXPECT_FALSE(panel->historyRows()[0].wasLocal);
}

// Preparing an action leaves the older answer alone, since it is the confirmed send that clears
// it. The one send counted here comes from answered().
TEST_F(IntelligencePanelModelTest, CancellingTheSheetSendsNothingAndKeepsTheAnswer) {
    answered("first");
    prepare(AIAction::explain(), localProvider(), "text");
    ASSERT_TRUE(panel->pending().has_value());
    panel->cancelPending();
    EXPECT_FALSE(panel->pending().has_value());
    EXPECT_EQ(sends.size(), 1u);
    EXPECT_EQ(panel->answer(), "first");
    EXPECT_FALSE(panel->errorText().has_value());
}

TEST_F(IntelligencePanelModelTest, PreparationErrorsShowBesideAnOlderAnswer) {
    // The "text" in the first row is never delivered, because the missing provider ends
    // preparation first. White space counts as no text in this check, although readable text is
    // passed on untrimmed.
    struct Case {
        const char* name;
        std::optional<AIProviderConfig> provider;
        std::optional<std::string> page;
        const char* error;
    } cases[] = {
        {"no provider", std::nullopt, "text",
         "No usable provider. Check the endpoint address and model in Settings › Intelligence."},
        {"no web view or failed script", localProvider(), std::nullopt, "This page has no readable text."},
        {"white space only", localProvider(), " \n\t\r\n ", "This page has no readable text."},
        {"empty body", localProvider(), "", "This page has no readable text."},
    };
    // An answer has to exist first, or the loop could not show that a preparation error leaves it
    // in place.
    answered("older");
    for (const auto& c : cases) {
        prepare(AIAction::summarize(), c.provider, c.page);
        EXPECT_EQ(panel->errorText(), c.error) << c.name;
        EXPECT_FALSE(panel->pending().has_value()) << c.name;
        EXPECT_FALSE(panel->isPreparing()) << c.name;
        EXPECT_EQ(panel->answer(), "older") << c.name;
    }
    // The next action clears the error when it starts; a send clears the answer.
    panel->startAction(AIAction::summarize());
    EXPECT_FALSE(panel->errorText().has_value());
}

// The shown text combines the status and the provider's message: 500 and "overloaded" both appear
// in it. A failed send adds no history row.
TEST_F(IntelligencePanelModelTest, SendFailureShowsTheErrorText) {
    prepare(AIAction::summarize(), localProvider(), "text");
    panel->confirmPending();
    answerLastSend(std::unexpected(AIError::http(500, "overloaded")));
    EXPECT_EQ(panel->errorText(), "The provider answered with an error (500): overloaded");
    EXPECT_FALSE(panel->answer().has_value());
    EXPECT_FALSE(panel->sendingTo().has_value());
    EXPECT_TRUE(panel->historyRows().empty());
}

TEST_F(IntelligencePanelModelTest, StopAndLeavingShowAndRecordNothing) {
    for (bool leave : {false, true}) {
        SCOPED_TRACE(leave ? "leave" : "stop");
        answered("older");
        // Taken after the recorded answer, so that any later change must come from the stopped
        // send.
        const int revision = panel->historyRevision();
        prepare(AIAction::summarize(), localProvider(), "text");
        panel->confirmPending();
        EXPECT_FALSE(panel->answer().has_value()) << "a send clears the answer";
        leave ? panel->leave() : panel->stop();
        EXPECT_TRUE(sends.back().call.isCancelled());
        // After stop() the sending state has to be gone at once. For leave() it is checked further
        // down, once the late completions have run.
        if (!leave) EXPECT_FALSE(panel->sendingTo().has_value());
        // Even a completion that comes anyway shows nothing.
        answerLastSend(std::string("late"));
        // Both outcomes are tried on the same send, since success and failure could each change
        // different state: the answer and history, or the error text.
        answerLastSend(std::unexpected(AIError::emptyResponse()));
        EXPECT_FALSE(panel->answer().has_value());
        EXPECT_FALSE(panel->errorText().has_value());
        EXPECT_FALSE(panel->sendingTo().has_value());
        EXPECT_EQ(panel->historyRevision(), revision);
    }
    EXPECT_EQ(panel->historyRows().size(), 2u) << "only the two answers before";
}

// The completion stays in `sends` after the panel is gone, so it must not touch the destroyed
// object. The history store belongs to the fixture and outlives the panel, which is why it can be
// inspected afterwards.
TEST_F(IntelligencePanelModelTest, DestroyingThePanelCancelsItsSend) {
    prepare(AIAction::summarize(), localProvider(), "text");
    panel->confirmPending();
    HttpCall call = sends.back().call;
    panel.reset();
    EXPECT_TRUE(call.isCancelled());
    sends.back().done(std::string("late"));  // reaches nothing
    EXPECT_TRUE(history.store().cached().empty());
}

TEST_F(IntelligencePanelModelTest, PrivateWindowsAndHistoryOffRecordNothingButListTheStoredEntries) {
    struct Case {
        // Recording needs both a normal window and history switched on, so one of the four
        // combinations records.
        bool isPrivate, keepHistory, records;
    } cases[] = {{false, true, true}, {true, true, false}, {false, false, false}, {true, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "private " << c.isPrivate << " keep " << c.keepHistory);
        // Saving replaces the whole list, so every case starts with exactly one stored entry and
        // the row counts do not build up across cases.
        history.store().save({storedEntry(1)});
        isPrivate = c.isPrivate;
        settings.aiKeepHistory = c.keepHistory;
        answered("new");
        EXPECT_EQ(panel->answer(), "new");
        auto rows = panel->historyRows();
        ASSERT_EQ(rows.size(), c.records ? 2u : 1u);
        // Rows run from newest to oldest, so the stored entry is last whether or not the new
        // answer was recorded above it.
        EXPECT_EQ(rows.back().pageTitle, "Page 1");
    }
}

TEST_F(IntelligencePanelModelTest, HistoryShowsFifteenNewestDeleteRemovesOneEraseAll) {
    std::vector<AIConversationEntry> entries;
    // The store's order is taken as newest first, so Page 0 is the newest and the fifteen rows
    // shown end at Page 14.
    for (int n = 0; n < 40; ++n) entries.push_back(storedEntry(n));
    history.store().save(entries);
    auto rows = panel->historyRows();
    ASSERT_EQ(rows.size(), 15u);
    EXPECT_EQ(rows.front().pageTitle, "Page 0");
    EXPECT_EQ(rows.back().pageTitle, "Page 14");

    panel->deleteEntry(entries[3].id);
    // Saving straight to the store did not move the panel's revision, so the deletion makes it 1
    // and the erasure below makes it 2.
    EXPECT_EQ(panel->historyRevision(), 1);
    auto after = history.store().cached();
    ASSERT_EQ(after.size(), 39u);
    EXPECT_EQ(std::count_if(after.begin(), after.end(), [&](auto& e) { return e.id == entries[3].id; }), 0);
    // With Page 3 gone the later entries move up by one, so index 3 now holds Page 4.
    EXPECT_EQ(panel->historyRows()[3].pageTitle, "Page 4");

    panel->eraseHistory();
    EXPECT_EQ(panel->historyRevision(), 2);
    EXPECT_TRUE(panel->historyRows().empty());
    EXPECT_TRUE(history.store().cached().empty());
}

TEST_F(IntelligencePanelModelTest, LanguagesFollowTheUserLocale) {
    struct Case {
        // `picker` is the preselected translation target and `reply` the language answers are
        // written in. A French locale gives English and French, and the other rows give French and
        // English, so German users get English replies.
        const char* locale;
        const char* picker;
        const char* reply;
    } cases[] = {{"fr_FR", "English", "French"}, {"fr", "English", "French"}, {"en_US", "French", "English"},
                 {"de_DE", "French", "English"}, {"", "French", "English"}};
    for (const auto& c : cases) {
        PinnedLocale pinned(c.locale);
        SCOPED_TRACE(c.locale);
        // Built after the locale is pinned, because the fixture's panel already existed before the
        // pin and might have chosen its language by then.
        IntelligencePanelModel fresh(services());
        EXPECT_EQ(fresh.language(), c.picker);
        EXPECT_EQ(IntelligencePanelModel::replyLanguageName(), c.reply);
    }
    // Another region of French still gives French replies. The two checks below show that the
    // reply language in the system text is independent of the translation target in the user
    // message.
    PinnedLocale french("fr_CA");
    prepare(AIAction::translate("German"), localProvider(), "Bonjour");
    ASSERT_TRUE(panel->pending().has_value());
    EXPECT_NE(panel->pending()->prepared.system.find("French. Use Markdown."), std::string::npos);
    EXPECT_NE(panel->pending()->prepared.userMessage.find("into German"), std::string::npos);
    EXPECT_EQ(IntelligencePanelModel::targetLanguages(),
              (std::vector<std::string>{"French", "English", "Spanish", "German", "Italian", "Portuguese", "Japanese",
                                        "Chinese"}));
}

TEST_F(IntelligencePanelModelTest, QuestionsAreTrimmedAndTheFieldEmptiesOnlyAfterItsAnswer) {
    struct Case {
        const char* text;
        // The two columns differ on line breaks: spaces and tabs alone fail canAsk(), while "\n\n"
        // passes it, yet ask() trims that to nothing and starts no action.
        bool canAsk, asks;
    } cases[] = {{"", false, false}, {"   \t ", false, false}, {"\n\n", true, false}, {" \r\n ", true, false}};
    for (const auto& c : cases) {
        panel->question = c.text;
        EXPECT_EQ(panel->canAsk(), c.canAsk) << c.text;
        panel->ask();
        EXPECT_EQ(choices.size(), c.asks ? 1u : 0u) << c.text;
        EXPECT_FALSE(panel->isPreparing());
    }

    panel->question = "  What is it?\n";
    ASSERT_TRUE(panel->canAsk());
    prepare(AIAction::ask("What is it?"), localProvider(), "text");
    // The same through ask(): the payload carries the trimmed question.
    panel->cancelPending();
    // Driven by hand because prepare() would start the action itself and bypass ask(). The earlier
    // prepare() emptied `choices`, so the size check below sees this request alone.
    panel->ask();
    ASSERT_EQ(choices.size(), 1u);
    choices[0](localProvider());
    choices.clear();
    pageReads[0]("text");
    pageReads.clear();
    ASSERT_TRUE(scheduler.runUntil([&] { return panel->pending().has_value(); }));
    EXPECT_EQ(panel->pending()->action, AIAction::ask("What is it?"));
    panel->confirmPending();
    EXPECT_EQ(panel->question(), "  What is it?\n") << "kept while sending";
    answerLastSend(std::unexpected(AIError::emptyResponse()));
    EXPECT_EQ(panel->question(), "  What is it?\n") << "kept after a failure";

    // A retry after the failure. This time the answer arrives, and that is what empties the field.
    prepare(AIAction::ask("What is it?"), localProvider(), "text");
    panel->confirmPending();
    answerLastSend(std::string("It is a page."));
    EXPECT_EQ(panel->question(), "");
    // The failed attempt was not recorded, so the newest row belongs to the successful one and
    // holds the trimmed question.
    EXPECT_EQ(panel->historyRows()[0].question, "What is it?");
    EXPECT_EQ(panel->historyRows()[0].action, "Ask about this page");
}

TEST_F(IntelligencePanelModelTest, NoAddressDisablesTheActions) {
    address = std::nullopt;
    urlChanged.emit();
    EXPECT_TRUE(panel->actionsDisabled());
    // The question is not blank, so the missing address is the sole reason canAsk() is false.
    panel->question = "why?";
    EXPECT_FALSE(panel->canAsk());
    panel->ask();
    EXPECT_TRUE(choices.empty());
    address = Url::parse("https://page.test/");
    urlChanged.emit();
    EXPECT_FALSE(panel->actionsDisabled());
    EXPECT_TRUE(panel->canAsk());
}

TEST_F(IntelligencePanelModelTest, UsableProvidersDecideTheNoProviderState) {
    // Each of these is unusable for one reason: the first has a valid address but no model, the
    // second a model but an address that does not parse. The last case shows that one usable
    // provider in the list is enough.
    AIProviderConfig noModel = localProvider();
    noModel.model = "";
    AIProviderConfig badAddress = remoteProvider();
    badAddress.baseURL = "not an address";
    struct Case {
        std::vector<AIProviderConfig> providers;
        bool usable;
    } cases[] = {{{}, false}, {{noModel, badAddress}, false}, {{noModel, remoteProvider()}, true}};
    for (const auto& c : cases) {
        settings.aiProviders = c.providers;
        IntelligencePanelModel fresh(services());
        EXPECT_EQ(fresh.hasUsableProvider(), c.usable);
    }
    panel->openSettings();
    EXPECT_EQ(settingsOpened, 1);
}

// Uses plain TEST because the functions checked are static and need no panel or services.
TEST(IntelligencePanelModelTexts, DestinationLineAndHost) {
    AIProviderConfig unparsable = remoteProvider();
    unparsable.baseURL = "::nope";
    struct Case {
        AIProviderConfig provider;
        const char* line;
    } cases[] = {
        {localProvider(), "Processing on this computer with Local box"},
        {remoteProvider(), "Sent to Remote (remote.test)"},
        {unparsable, "Sent to Remote ()"},
    };
    for (const auto& c : cases) EXPECT_EQ(IntelligencePanelModel::destinationLine(c.provider), c.line);
    // The padding, scheme, port 8443 and path are dropped and the host is lower-cased, so
    // Remote.Test becomes remote.test.
    EXPECT_EQ(IntelligencePanelModel::hostOfBaseURL(" \thttps://Remote.Test:8443/x "), "remote.test");
}

}  // namespace
}  // namespace quarn
