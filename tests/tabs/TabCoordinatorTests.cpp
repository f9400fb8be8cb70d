/*
 * Checks how a tab answers the requests its web engine hands it: navigations, responses, new
 * windows, sign-in challenges, script dialogs, file choosers and capture requests. The fixture
 * connects one real tab and its coordinator to fake pages, dialogs, applications and a fake host,
 * then calls the coordinator as the engine would. Answers come back through callbacks, at once
 * when the outcome is already decided, later when a sheet or prompt must be answered first, so
 * tests look at the result before and after answering. Requests that need a sheet are settled
 * without one when the host has no window.
 */
#include "app/DiagnosticsLog.hpp"
#include "app/ProfileContext.hpp"
#include "base/Files.hpp"
#include "support/ScratchFolder.hpp"
#include "support/tabs/FakeEngineEnvironment.hpp"
#include "support/tabs/FakeExternalAppLauncher.hpp"
#include "support/tabs/FakePageDialogs.hpp"
#include "support/tabs/FakeTabHost.hpp"
#include "support/tabs/FakeTabPlatform.hpp"
#include "support/tabs/TestProfiles.hpp"
#include "support/windows/FakeWindowEnvironment.hpp"
#include "tabs/BrowserTab.hpp"
#include "tabs/SitePermissionStore.hpp"
#include "tabs/TabCoordinator.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace quarn;
using namespace quarn::test;

namespace {

using Policy = TabCoordinator::Policy;
using Type = NavigationAction::Type;
using Fields = PageDialogs::Alert::Fields;

Url url(const char* text) { return *Url::parse(text); }

// Tabs whose platform has fake dialogs and applications.
class CoordinatorPlatform : public FakeTabPlatform {
public:
    // Collects the sheets shown. Answering one takes it off the list, so a test reads the alert's
    // texts first and can expect exactly one entry in each round of a loop.
    FakePageDialogs dialogs;
    // Maps a scheme to an application's name; a scheme without an entry has no application to open
    // it.
    FakeExternalAppLauncher apps;
    PageDialogs* pageDialogs() override { return &dialogs; }
    ExternalAppLauncher* externalApps() override { return &apps; }
};

// A window on screen (or, with `hasWindow` false, a window state without one).
class WindowedHost : public FakeTabHost {
public:
    bool hasWindow = true;
    // Mutable because window() is const yet hands out a pointer through which the handle may be
    // changed. Its address also identifies the window a sheet was attached to.
    mutable FakeWindowHandle handle;
    // What the opener was asked for, kept so that tests can tell a tab opened by a modified click,
    // which has no configuration, from one that a page opened.
    struct Opened {
        std::optional<Url> address;
        bool select;
        std::shared_ptr<BrowserTab> opener;
        std::shared_ptr<WebPageConfiguration> configuration;
    };
    std::vector<Opened> openedTabs;
    WindowHandle* window() const override { return hasWindow ? &handle : nullptr; }
};

// An answer as the engine would receive it. The answered flag is needed beside the policy, because
// the policy starts as allow and cannot show by itself that no answer has come.
struct Decision {
    bool answered = false;
    Policy policy = Policy::allow;
    WebPagePreferences preferences;
};

// The members are declared in order of dependence: the profiles use the platform's clock, and tabs
// use the profiles, environment and platform. Destruction runs the other way, so the tab is
// released before the objects it works with are gone.
class TabCoordinatorTest : public ::testing::Test {
protected:
    CoordinatorPlatform platform;
    FakeEngineEnvironment environment;
    TestProfiles profiles{platform.clock};
    std::shared_ptr<WindowedHost> host = std::make_shared<WindowedHost>();
    std::shared_ptr<BrowserTab> tab;

    void SetUp() override {
        // Plays the window's part in opening tabs: it notes the request, then makes a real tab.
        // Given a configuration, the tab builds its page from it at once, since createWebView has
        // to return that page to the engine.
        host->opener = [this](std::optional<Url> address, bool select, const std::shared_ptr<BrowserTab>& from,
                              std::shared_ptr<WebPageConfiguration> configuration) {
            host->openedTabs.push_back({address, select, from, configuration});
            auto opened = BrowserTab::create(profiles.persistent, environment, platform);
            opened->host = host;
            if (configuration) opened->ensureWebView(configuration);
            return opened;
        };
        tab = makeTab(profiles.persistent);
        // From here on page() has a page to return. The flag marks the address as asked for by the
        // user, which the assertion below confirms.
        tab->load(url("https://page.example/"), true);
        page().setURL(url("https://page.example/"));
        ASSERT_TRUE(tab->isUserInitiated(url("https://page.example/")));
    }

    std::shared_ptr<BrowserTab> makeTab(std::shared_ptr<ProfileContext> profile) {
        auto made = BrowserTab::create(profile, environment, platform);
        made->host = host;
        return made;
    }
    // The first page made is the fixture tab's own; pages of tabs opened later are added behind
    // it.
    FakeWebPage& page() { return *platform.pages.front(); }
    TabCoordinator& coordinator() { return *tab->coordinator; }
    FakePageDialogs& dialogs() { return platform.dialogs; }

    // Runs one navigation through the coordinator and returns the answer as it stands at that
    // moment. While a sheet is open it is still unanswered; once the sheet is answered,
    // lastDecision() gives the result. The state is shared with the callback, which may run after
    // this function has returned.
    Decision decide(const NavigationAction& action, WebPagePreferences preferences = {}) {
        auto decision = std::make_shared<Decision>();
        coordinator().decideNavigationAction(action, preferences, [decision](Policy policy, WebPagePreferences p) {
            EXPECT_FALSE(decision->answered) << "answered twice";
            decision->answered = true;
            decision->policy = policy;
            decision->preferences = p;
        });
        lastDecision_ = decision;
        return *decision;
    }
    // The decision of the last decide() as it stands now (after a sheet was answered).
    Decision lastDecision() const { return *lastDecision_; }

    // A followed link without modifier keys, in the main frame unless told otherwise; tests change
    // single fields from there.
    static NavigationAction link(const char* address, bool mainFrame = true) {
        NavigationAction action;
        action.url = url(address);
        action.type = Type::linkActivated;
        action.isMainFrame = mainFrame;
        return action;
    }

private:
    std::shared_ptr<Decision> lastDecision_;
};

// A file that cannot be opened reads as empty text, so a missing log simply fails the search for
// its line.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

// ---------------------------------------------------------------------------
// Navigation actions
// ---------------------------------------------------------------------------

TEST_F(TabCoordinatorTest, WithoutItsTabEveryCallTakesTheNeutralWayOut) {
    // Keeps the coordinator alive past its tab, as an engine still holding it would.
    auto coordinator = tab->coordinator;
    tab.reset();
    auto decision = std::make_shared<Decision>();
    coordinator->decideNavigationAction(link("https://a.example/"), {}, [decision](Policy policy, WebPagePreferences) {
        decision->answered = true;
        decision->policy = policy;
    });
    // The callback must run even now, or the navigation would stay undecided.
    EXPECT_TRUE(decision->answered);
    EXPECT_EQ(decision->policy, Policy::cancel);
    EXPECT_EQ(coordinator->createWebView(platform.engineConfiguration(), "https://a.example/"), nullptr);
    coordinator->webViewDidClose();
    EXPECT_TRUE(host->closed.empty());

    std::optional<TabCoordinator::ChallengeAnswer> challenge;
    coordinator->handleAuthenticationChallenge({}, [&](TabCoordinator::ChallengeAnswer a) { challenge = a; });
    EXPECT_EQ(challenge->kind, TabCoordinator::ChallengeAnswer::Kind::defaultHandling);
    std::optional<bool> granted;
    coordinator->requestMediaCapture("page.example", true, TabCoordinator::CaptureType::camera,
                                     [&](bool g) { granted = g; });
    EXPECT_EQ(granted, false);
    EXPECT_TRUE(dialogs().alerts.empty());
}

TEST_F(TabCoordinatorTest, MainFrameActionsLeaveHowTheyStartedForTheNextCommit) {
    // Clears anything left by the fixture's own load, so the value below comes from this action.
    tab->pendingTransition.reset();
    decide(link("javascript:alert(1)"));  // blocked, and noted all the same
    EXPECT_EQ(tab->pendingTransition, FlowTransition::link());

    tab->load(url("https://typed.example/"), true);
    // This action keeps its default type; it counts as typed because its address is the one just
    // loaded for the user.
    NavigationAction typed;
    typed.url = url("https://typed.example/");
    decide(typed);
    EXPECT_EQ(tab->pendingTransition, FlowTransition::typed());

    NavigationAction back = typed;
    // The type alone turns the same address from typed into a revisit.
    back.type = Type::backForward;
    decide(back);
    EXPECT_EQ(tab->pendingTransition, FlowTransition::revisit());

    tab->pendingTransition.reset();
    decide(link("https://frame.example/", false));
    EXPECT_FALSE(tab->pendingTransition) << "sub-frames leave it alone";
}

TEST_F(TabCoordinatorTest, AnActionWithoutAnAddressIsCancelled) {
    NavigationAction action;
    action.url = std::nullopt;
    EXPECT_EQ(decide(action).policy, Policy::cancel);
}

TEST_F(TabCoordinatorTest, ABlockedMainFrameAddressRaisesTheNoticeAndLogsALine) {
    ScratchFolder folder{"quarn-policy-log"};
    setDiagnosticLogDestination(folder / "diagnostics.log");
    auto decision = decide(link("javascript:alert(1)"));
    // The log destination is global, so it is reset before the checks: a failing ASSERT returns at
    // once and would leave later tests logging into a folder that has been removed.
    setDiagnosticLogDestination(std::nullopt);

    EXPECT_EQ(decision.policy, Policy::cancel);
    ASSERT_TRUE(tab->notice());
    EXPECT_EQ(tab->notice()->symbol, "hand.raised");
    EXPECT_EQ(tab->notice()->text, "A navigation to a “javascript:” address was blocked.");
    EXPECT_TRUE(std::holds_alternative<TabNotice::None>(tab->notice()->action));
    EXPECT_NE(readFile(folder / "diagnostics.log").find(" [policy] blocked javascript: script URLs are never navigated to\n"),
              std::string::npos);
}

TEST_F(TabCoordinatorTest, ABlockedSubFrameAddressIsOnlyLogged) {
    ScratchFolder folder{"quarn-policy-log"};
    setDiagnosticLogDestination(folder / "diagnostics.log");
    auto decision = decide(link("javascript:alert(1)", false));
    setDiagnosticLogDestination(std::nullopt);

    EXPECT_EQ(decision.policy, Policy::cancel);
    EXPECT_FALSE(tab->notice());
    EXPECT_NE(readFile(folder / "diagnostics.log").find("[policy] blocked javascript:"), std::string::npos);
}

TEST_F(TabCoordinatorTest, AnotherApplicationsAddressIsOfferedToItAndTheNavigationCancelled) {
    platform.apps.applications["mailto"] = "Mail Reader";
    for (bool confirm : {true, false}) {
        SCOPED_TRACE(confirm);
        // The launcher's record outlives a round, so without this the second, declined round would
        // still see the address opened in the first.
        platform.apps.opened.clear();
        decide(link("mailto:someone@example.com"));
        EXPECT_FALSE(lastDecision().answered) << "the decision waits for the sheet";
        ASSERT_EQ(dialogs().alerts.size(), 1u);
        const auto& alert = dialogs().alerts.back().alert;
        EXPECT_EQ(dialogs().alerts.back().window, &host->handle);
        EXPECT_EQ(alert.messageText, "Open this link in Mail Reader?");
        EXPECT_EQ(alert.informativeText, "The page wants to open a “mailto:” link outside Quarn Browser.");
        EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Open", "Cancel"}));
        dialogs().answer(confirm ? 0 : 1);

        EXPECT_TRUE(lastDecision().answered);
        // Cancelled even after Open: the other application takes the address and the page stays
        // where it is.
        EXPECT_EQ(lastDecision().policy, Policy::cancel);
        EXPECT_EQ(platform.apps.opened,
                  confirm ? std::vector<std::string>{"mailto:someone@example.com"} : std::vector<std::string>{});
    }
}

TEST_F(TabCoordinatorTest, WithoutAnApplicationTheTabShowsANotice) {
    // No application is registered for the scheme, so there is nothing to ask and the answer is
    // there on return.
    auto decision = decide(link("zoommtg://join?x=1"));
    EXPECT_EQ(decision.policy, Policy::cancel);
    EXPECT_TRUE(dialogs().alerts.empty());
    ASSERT_TRUE(tab->notice());
    EXPECT_EQ(tab->notice()->symbol, "questionmark.app");
    EXPECT_EQ(tab->notice()->text, "No application can open “zoommtg:” links.");
}

TEST_F(TabCoordinatorTest, WithoutAWindowNothingIsHandedToAnotherApplication) {
    platform.apps.applications["mailto"] = "Mail Reader";
    // The application is registered, so only the lack of a window to ask in can stop the
    // hand-over.
    host->hasWindow = false;
    EXPECT_EQ(decide(link("mailto:someone@example.com")).policy, Policy::cancel);
    EXPECT_TRUE(platform.apps.opened.empty());
}

TEST_F(TabCoordinatorTest, AMisleadingLinkOpensOnlyWhenTheUserConfirms) {
    decide(link("http://bank.example@evil.example/login"));
    ASSERT_EQ(dialogs().alerts.size(), 1u);
    const auto& alert = dialogs().alerts.back().alert;
    EXPECT_EQ(alert.messageText, "This link may be misleading");
    // What stands before the @ is a user name; the host, and so the destination shown, is
    // evil.example.
    EXPECT_EQ(alert.informativeText, message(URLWarning::embeddedCredentials) + "\n\nReal destination: evil.example");
    EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Open Anyway", "Cancel"}));
    dialogs().answer(0);
    EXPECT_EQ(lastDecision().policy, Policy::allow);

    // The same address is asked about again: the earlier Open Anyway applied to that one
    // navigation.
    decide(link("http://bank.example@evil.example/login"));
    dialogs().answer(1);
    EXPECT_EQ(lastDecision().policy, Policy::cancel);

    // Without a window the question cannot be put, and the link is refused rather than opened
    // unasked.
    host->hasWindow = false;
    EXPECT_EQ(decide(link("http://bank.example@evil.example/login")).policy, Policy::cancel);
}

TEST_F(TabCoordinatorTest, CtrlClickOpensATabNextToThisOneAndCancels) {
    auto action = link("https://other.example/a");
    // The modifier sends the link to a new tab, so this tab's own navigation is cancelled both
    // times. Shift decides whether the new tab is selected.
    action.commandKey = true;
    EXPECT_EQ(decide(action).policy, Policy::cancel);
    action.shiftKey = true;
    EXPECT_EQ(decide(action).policy, Policy::cancel);

    ASSERT_EQ(host->openedTabs.size(), 2u);
    EXPECT_EQ(host->openedTabs[0].address, url("https://other.example/a"));
    EXPECT_FALSE(host->openedTabs[0].select);
    EXPECT_EQ(host->openedTabs[0].opener, tab);
    // No configuration: this tab comes from a click handled here, not from a page asking the
    // engine for a window.
    EXPECT_EQ(host->openedTabs[0].configuration, nullptr);
    EXPECT_TRUE(host->openedTabs[1].select);
}

TEST_F(TabCoordinatorTest, CtrlClickOnAMisleadingLinkOpensTheTabOnlyAfterTheWarning) {
    auto action = link("http://bank.example@evil.example/");
    action.commandKey = true;
    decide(action);
    // The warning comes before the tab, since opening first would load an address the user has yet
    // to accept.
    EXPECT_TRUE(host->openedTabs.empty());
    dialogs().answer(0);
    EXPECT_EQ(host->openedTabs.size(), 1u);
    // Cancel does not mean refused here: the link went to the new tab, and this one stays on its
    // page.
    EXPECT_EQ(lastDecision().policy, Policy::cancel);
}

TEST_F(TabCoordinatorTest, TheSitesStoredDecisionsSetThePreferencesOfTheMainFrame) {
    auto& permissions = *profiles.persistent->permissions;
    permissions.setDecision(PermissionDecision::deny, SitePermission::javascript, "www.quiet.example");
    permissions.setDecision(PermissionDecision::deny, SitePermission::popups, "quiet.example");
    // The setting allows pop-ups, so the refusal seen for quiet.example has to come from its
    // stored decision.
    environment.currentSettings.blockPopups = false;

    auto decision = decide(link("https://quiet.example/"), {true, std::nullopt});
    EXPECT_EQ(decision.policy, Policy::allow);
    EXPECT_FALSE(decision.preferences.allowsContentJavaScript);
    EXPECT_EQ(decision.preferences.canOpenWindowsAutomatically, false) << "a stored deny beats the setting";

    // A site without stored decisions keeps JavaScript on and follows the setting: with blocking
    // off, windows may open by themselves.
    decision = decide(link("https://loud.example/"));
    EXPECT_TRUE(decision.preferences.allowsContentJavaScript);
    EXPECT_EQ(decision.preferences.canOpenWindowsAutomatically, true);

    // A sub-frame keeps the preferences it was given.
    decision = decide(link("https://quiet.example/", false), {true, std::nullopt});
    EXPECT_EQ(decision.preferences, (WebPagePreferences{true, std::nullopt}));
}

TEST_F(TabCoordinatorTest, TheAddressTheUserAskedForIsRecognisedOnce) {
    // Leaves the address waiting as the user's own; the first matching navigation uses it up.
    tab->load(url("zododezozod://search?q=cats"), true);
    NavigationAction typed;
    typed.url = url("zododezozod://search?q=cats");
    EXPECT_EQ(decide(typed).policy, Policy::allow);
    EXPECT_FALSE(tab->userInitiatedURL);
    // Puts the tab back on a web page, so the repeated navigation looks like one the page started.
    page().setURL(url("https://page.example/"));
    tab->url = url("https://page.example/");
    EXPECT_EQ(decide(typed).policy, Policy::cancel) << "a page cannot open results by itself";
}

TEST_F(TabCoordinatorTest, DownloadAttributeLinksAreDownloaded) {
    // A main-frame data: address is otherwise blocked with a notice; the download request takes
    // precedence over that rule.
    auto action = link("data:text/csv,a,b");
    action.requestsDownload = true;
    EXPECT_EQ(decide(action).policy, Policy::download);
    EXPECT_FALSE(tab->notice());
}

// ---------------------------------------------------------------------------
// Responses, new windows, closing
// ---------------------------------------------------------------------------

TEST(TabCoordinatorResponse, AttachmentsAndWhatCannotBeShownAreDownloaded) {
    using Response = TabCoordinator::Response;
    // Each response states whether it came over HTTP, its Content-Disposition, and whether its
    // type can be shown. An attachment is recognised by the word before the semicolon, whatever
    // its letter case; a type that cannot be shown is downloaded even without the header.
    const std::vector<std::pair<Response, Policy>> cases = {
        {{true, std::nullopt, true}, Policy::allow},
        {{true, "inline; filename=a.pdf", true}, Policy::allow},
        {{true, "attachment; filename=a.pdf", true}, Policy::download},
        {{true, "ATTACHMENT", true}, Policy::download},
        {{true, "Attachment; filename=x", true}, Policy::download},
        {{false, "attachment", true}, Policy::allow},  // only HTTP responses carry the header
        {{true, std::nullopt, false}, Policy::download},
        {{false, std::nullopt, false}, Policy::download},
    };
    for (const auto& [response, policy] : cases) {
        SCOPED_TRACE(response.contentDisposition.value_or("<none>"));
        EXPECT_EQ(TabCoordinator::decideNavigationResponse(response), policy);
    }
}

TEST_F(TabCoordinatorTest, APageOpensSelectedTabsForAddressesItMayOpen) {
    // The same object has to travel through the host into the new tab, because the page returned
    // must be built from it.
    auto configuration = platform.engineConfiguration();
    auto opened = coordinator().createWebView(configuration, "https://other.example/popup");
    ASSERT_EQ(host->openedTabs.size(), 1u);
    EXPECT_EQ(host->openedTabs[0].address, url("https://other.example/popup"));
    EXPECT_TRUE(host->openedTabs[0].select);
    EXPECT_EQ(host->openedTabs[0].opener, tab);
    EXPECT_EQ(host->openedTabs[0].configuration, configuration);
    ASSERT_TRUE(opened);
    // The returned page is the one the opener just created, not the page that asked.
    EXPECT_EQ(opened, platform.pages.back());

    EXPECT_TRUE(coordinator().createWebView(platform.engineConfiguration(), std::nullopt));
    EXPECT_EQ(host->openedTabs.back().address, std::nullopt);

    // These schemes are refused before the host is asked, so the count below stays at two.
    EXPECT_FALSE(coordinator().createWebView(platform.engineConfiguration(), "data:text/html,hi"));
    EXPECT_FALSE(coordinator().createWebView(platform.engineConfiguration(), "file:///etc/passwd"));
    EXPECT_EQ(host->openedTabs.size(), 2u);

    host->hasWindow = false;  // still a window state to open tabs in
    EXPECT_TRUE(coordinator().createWebView(platform.engineConfiguration(), "https://other.example/"));
    tab->host.reset();
    EXPECT_FALSE(coordinator().createWebView(platform.engineConfiguration(), "https://other.example/"));
}

TEST_F(TabCoordinatorTest, APageThatClosesItselfClosesItsTab) {
    coordinator().webViewDidClose();
    ASSERT_EQ(host->closed.size(), 1u);
    EXPECT_EQ(host->closed[0], tab);
}

TEST_F(TabCoordinatorTest, AConfirmationWithoutAWindowIsRefusedAtOnce) {
    host->hasWindow = false;
    std::optional<bool> confirmed;
    TabCoordinator::confirmSheet("T", "M", "Go", *tab, [&](bool value) { confirmed = value; });
    EXPECT_EQ(confirmed, false);

    host->hasWindow = true;
    confirmed.reset();
    TabCoordinator::confirmSheet("T", "M", "Go", *tab, [&](bool value) { confirmed = value; });
    // Checks that the optional is still empty, meaning no answer yet; it does not test for a
    // refusal.
    EXPECT_FALSE(confirmed);
    dialogs().answer(std::nullopt);  // closed without a button
    EXPECT_EQ(confirmed, false);
}

// ---------------------------------------------------------------------------
// Sign-in challenges
// ---------------------------------------------------------------------------

TEST_F(TabCoordinatorTest, SignInSheetsAreShownUpToTwoEarlierFailures) {
    using Challenge = TabCoordinator::Challenge;
    using Kind = TabCoordinator::ChallengeAnswer::Kind;
    // The number counts attempts that already went wrong. Up to 2 the sheet is shown again, so a
    // user gets three tries; at 3 the challenge goes to default handling without a sheet.
    for (int failures : {0, 1, 2, 3}) {
        SCOPED_TRACE(failures);
        std::optional<TabCoordinator::ChallengeAnswer> answer;
        coordinator().handleAuthenticationChallenge({Challenge::Method::httpBasic, failures, "intranet.example", true},
                                                    [&](TabCoordinator::ChallengeAnswer a) { answer = a; });
        if (failures > 2) {
            EXPECT_EQ(answer->kind, Kind::defaultHandling);
            EXPECT_TRUE(dialogs().alerts.empty());
            continue;
        }
        ASSERT_EQ(dialogs().alerts.size(), 1u);
        dialogs().answer(1);
        EXPECT_EQ(answer->kind, Kind::cancel);
    }
}

TEST_F(TabCoordinatorTest, TheSignInSheetAsksForBothFieldsAndSendsThemAsEntered) {
    using Challenge = TabCoordinator::Challenge;
    using Answer = TabCoordinator::ChallengeAnswer;
    std::optional<Answer> answer;
    // The final false marks a connection without encryption, which adds the second sentence to the
    // sheet's text.
    coordinator().handleAuthenticationChallenge({Challenge::Method::httpDigest, 0, "intranet.example", false},
                                                [&](Answer a) { answer = a; });
    ASSERT_EQ(dialogs().alerts.size(), 1u);
    const auto& alert = dialogs().alerts.back().alert;
    EXPECT_EQ(alert.messageText, "Sign in to intranet.example");
    EXPECT_EQ(alert.informativeText,
              "The site asks for a user name and password. They will be sent without encryption.");
    EXPECT_EQ(alert.fields, Fields::signIn);
    EXPECT_EQ(alert.userPlaceholder, "User name");
    EXPECT_EQ(alert.passwordPlaceholder, "Password");
    EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Sign In", "Cancel"}));
    // Empty fields still make a credential of two empty strings, not a cancel.
    dialogs().answer(0);  // empty fields
    EXPECT_EQ(answer, (Answer{Answer::Kind::useCredential, "", ""}));

    coordinator().handleAuthenticationChallenge({Challenge::Method::ntlm, 0, "secure.example", true},
                                                [&](Answer a) { answer = a; });
    EXPECT_EQ(dialogs().alerts.back().alert.informativeText, "The site asks for a user name and password.");
    PageDialogs::Answer typed;
    typed.user = "ann";
    typed.password = "s3cret";
    dialogs().answer(0, typed);
    EXPECT_EQ(answer, (Answer{Answer::Kind::useCredential, "ann", "s3cret"}));
}

TEST_F(TabCoordinatorTest, OtherChallengesAndMissingWindowsGetDefaultHandling) {
    using Challenge = TabCoordinator::Challenge;
    using Kind = TabCoordinator::ChallengeAnswer::Kind;
    std::optional<TabCoordinator::ChallengeAnswer> answer;
    // The window is there, so it is the method that rules out a sheet; in the second half it is
    // the other way round.
    coordinator().handleAuthenticationChallenge({Challenge::Method::other, 0, "a.example", true},
                                                [&](TabCoordinator::ChallengeAnswer a) { answer = a; });
    EXPECT_EQ(answer->kind, Kind::defaultHandling);
    host->hasWindow = false;
    answer.reset();
    coordinator().handleAuthenticationChallenge({Challenge::Method::httpBasic, 0, "a.example", true},
                                                [&](TabCoordinator::ChallengeAnswer a) { answer = a; });
    EXPECT_EQ(answer->kind, Kind::defaultHandling);
    EXPECT_TRUE(dialogs().alerts.empty());
}

// ---------------------------------------------------------------------------
// Script dialogs and the file chooser
// ---------------------------------------------------------------------------

TEST_F(TabCoordinatorTest, ScriptDialogsAreTitledByTheFramesHostAndCutTo2000Characters) {
    EXPECT_EQ(TabCoordinator::scriptDialogTitle("page.example"), "page.example says:");
    EXPECT_EQ(TabCoordinator::scriptDialogTitle(""), "This page says:");

    bool finished = false;
    // The callback lets the script go on, so it must not run before the sheet is answered.
    coordinator().runAlert(std::string(5000, 'a'), "page.example", [&] { finished = true; });
    ASSERT_EQ(dialogs().alerts.size(), 1u);
    EXPECT_EQ(dialogs().alerts.back().alert.messageText, "page.example says:");
    EXPECT_EQ(dialogs().alerts.back().alert.informativeText, std::string(2000, 'a'));
    EXPECT_EQ(dialogs().alerts.back().alert.buttons, (std::vector<std::string>{"OK"}));
    EXPECT_FALSE(finished);
    dialogs().answer(0);
    EXPECT_TRUE(finished);

    // Characters, not bytes: a cut never splits one.
    const std::string accented = "é";
    std::string text;
    // One letter over the limit, so exactly the last one goes. A cut at 2000 bytes would leave at
    // most 1000 letters.
    for (int i = 0; i < 2001; ++i) text += accented;
    std::string cut;
    for (int i = 0; i < 2000; ++i) cut += accented;
    EXPECT_EQ(TabCoordinator::scriptMessage(text), cut);
}

TEST_F(TabCoordinatorTest, ConfirmAnswersTrueOnlyForOK) {
    std::vector<bool> answers;
    coordinator().runConfirm("Leave?", "", [&](bool ok) { answers.push_back(ok); });
    EXPECT_EQ(dialogs().alerts.back().alert.messageText, "This page says:");
    EXPECT_EQ(dialogs().alerts.back().alert.buttons, (std::vector<std::string>{"OK", "Cancel"}));
    dialogs().answer(0);
    coordinator().runConfirm("Leave?", "", [&](bool ok) { answers.push_back(ok); });
    dialogs().answer(1);
    EXPECT_EQ(answers, (std::vector<bool>{true, false}));
}

TEST_F(TabCoordinatorTest, PromptAnswersTheFieldOrNothing) {
    std::vector<std::optional<std::string>> answers;
    auto record = [&](std::optional<std::string> text) { answers.push_back(std::move(text)); };
    coordinator().runPrompt("Name?", "Ann", "page.example", record);
    EXPECT_EQ(dialogs().alerts.back().alert.fields, Fields::text);
    EXPECT_EQ(dialogs().alerts.back().alert.text, "Ann");
    PageDialogs::Answer typed;
    typed.text = "Bea";
    dialogs().answer(0, typed);

    coordinator().runPrompt("Name?", std::nullopt, "page.example", record);
    EXPECT_EQ(dialogs().alerts.back().alert.text, "");
    // Cancel drops the text, and the result is no value rather than an empty string, a difference
    // a script can see.
    dialogs().answer(1, typed);  // typed, then cancelled

    EXPECT_EQ(answers, (std::vector<std::optional<std::string>>{"Bea", std::nullopt}));
}

TEST_F(TabCoordinatorTest, WithoutAWindowScriptDialogsAnswerAtOnce) {
    host->hasWindow = false;
    bool alerted = false;
    std::optional<bool> confirmed;
    // Two layers: the outer one tells whether the callback ran, the inner one holds its answer. An
    // empty answer could otherwise not be told from a missing call.
    std::optional<std::optional<std::string>> prompted;
    std::optional<std::optional<std::vector<std::filesystem::path>>> files;
    coordinator().runAlert("x", "", [&] { alerted = true; });
    coordinator().runConfirm("x", "", [&](bool ok) { confirmed = ok; });
    coordinator().runPrompt("x", "d", "", [&](std::optional<std::string> t) { prompted = t; });
    coordinator().runOpenPanel(true, false, "", [&](auto chosen) { files = chosen; });
    EXPECT_TRUE(alerted);
    EXPECT_EQ(confirmed, false);
    ASSERT_TRUE(prompted);
    EXPECT_EQ(*prompted, std::nullopt);
    ASSERT_TRUE(files);
    EXPECT_EQ(*files, std::nullopt);
    EXPECT_TRUE(dialogs().alerts.empty());
}

TEST_F(TabCoordinatorTest, TheFileChooserFollowsThePagesParameters) {
    std::optional<std::vector<std::filesystem::path>> chosen;
    // The flags stand for several files and for folders, in that order; they differ here, so
    // swapping them would show.
    coordinator().runOpenPanel(false, true, "upload.example", [&](auto files) { chosen = files; });
    ASSERT_EQ(dialogs().choosers.size(), 1u);
    const auto& request = dialogs().choosers.back().request;
    EXPECT_FALSE(request.allowsMultipleSelection);
    EXPECT_TRUE(request.allowsDirectories);
    EXPECT_EQ(request.message, "Choose the file to send to upload.example");
    // The paths must arrive in the order chosen; a sorted result would fail.
    dialogs().choosers.back().done(std::vector<std::filesystem::path>{"/tmp/b", "/tmp/a"});
    EXPECT_EQ(chosen, (std::vector<std::filesystem::path>{"/tmp/b", "/tmp/a"}));
}

// ---------------------------------------------------------------------------
// Camera and microphone
// ---------------------------------------------------------------------------

TEST_F(TabCoordinatorTest, CaptureRequestsFollowTheStoredDecisions) {
    using Capture = TabCoordinator::CaptureType;
    using D = PermissionDecision;
    enum class Expect { grant, deny, prompt };
    struct Case {
        const char* name;
        std::optional<D> camera;
        std::optional<D> microphone;
        Capture type;
        bool mainFrame;
        const char* origin;
        Expect expected;
    };
    // A deny for a requested device settles the matter first. Otherwise a device that is undecided
    // or set to ask brings up the prompt, and a grant without a question needs an allow for each
    // requested device. Devices not requested play no part, and a frame from another host is
    // denied even with an allow stored.
    const std::vector<Case> cases = {
        {"undecided camera", std::nullopt, std::nullopt, Capture::camera, true, "page.example", Expect::prompt},
        {"asked camera", D::ask, std::nullopt, Capture::camera, true, "page.example", Expect::prompt},
        {"allowed camera", D::allow, std::nullopt, Capture::camera, true, "page.example", Expect::grant},
        {"denied camera", D::deny, std::nullopt, Capture::camera, true, "page.example", Expect::deny},
        {"both allowed", D::allow, D::allow, Capture::cameraAndMicrophone, true, "page.example", Expect::grant},
        {"camera denied, microphone allowed", D::deny, D::allow, Capture::cameraAndMicrophone, true, "page.example",
         Expect::deny},
        {"camera allowed, microphone undecided", D::allow, std::nullopt, Capture::cameraAndMicrophone, true,
         "page.example", Expect::prompt},
        {"microphone alone ignores the camera", D::deny, D::allow, Capture::microphone, true, "page.example",
         Expect::grant},
        {"another capture type", D::allow, D::allow, Capture::other, true, "page.example", Expect::deny},
        {"same-host frame", D::allow, std::nullopt, Capture::camera, false, "page.example", Expect::grant},
        {"cross-site frame", D::allow, std::nullopt, Capture::camera, false, "ads.example", Expect::deny},
    };
    auto& permissions = *profiles.persistent->permissions;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both hosts get the same decisions, so the cross-site row is denied for its origin and
        // not for lack of an allow. An empty optional erases what the previous row stored.
        for (const char* host : {"page.example", "ads.example"}) {
            permissions.setDecision(c.camera, SitePermission::camera, host);
            permissions.setDecision(c.microphone, SitePermission::microphone, host);
        }
        std::optional<bool> granted;
        coordinator().requestMediaCapture(c.origin, c.mainFrame, c.type, [&](bool g) { granted = g; });
        switch (c.expected) {
            case Expect::grant: EXPECT_EQ(granted, true); break;
            case Expect::deny: EXPECT_EQ(granted, false); break;
            case Expect::prompt:
                // The optional is still empty: the request waits for the prompt.
                EXPECT_FALSE(granted);
                ASSERT_TRUE(tab->permissionPrompt());
                // Denies without remembering, which answers the waiting request and clears the
                // prompt; a prompt left open would get the next row's request denied.
                tab->permissionPrompt()->resolve(false, false);
                EXPECT_EQ(granted, false);
                break;
        }
        EXPECT_FALSE(tab->permissionPrompt());
    }
}

TEST_F(TabCoordinatorTest, APromptListsEveryDeviceAndRememberingStoresEach) {
    // One device is already allowed. The microphone is still undecided, so the prompt appears, and
    // it lists the camera as well.
    profiles.persistent->permissions->setDecision(PermissionDecision::allow, SitePermission::camera, "page.example");
    int notifications = 0;
    // Counts changes only: the one notification expected below is the prompt appearing, so
    // observing by itself reports nothing.
    auto connection = tab->permissionPrompt.observe([&](const auto&) { ++notifications; });
    std::optional<bool> granted;
    coordinator().requestMediaCapture("www.Page.example", true, TabCoordinator::CaptureType::cameraAndMicrophone,
                                      [&](bool g) { granted = g; });
    ASSERT_TRUE(tab->permissionPrompt());
    EXPECT_EQ(notifications, 1);
    // The prompt shows the host as the request gave it; it is reduced to the site's key on
    // storing.
    EXPECT_EQ(tab->permissionPrompt()->host, "www.Page.example");
    EXPECT_EQ(tab->permissionPrompt()->permissions,
              (std::vector<SitePermission>{SitePermission::camera, SitePermission::microphone}));

    // One question at a time: the next request is denied and the prompt stays.
    std::optional<bool> second;
    coordinator().requestMediaCapture("page.example", true, TabCoordinator::CaptureType::microphone,
                                      [&](bool g) { second = g; });
    EXPECT_EQ(second, false);
    ASSERT_TRUE(tab->permissionPrompt());

    // A copy, because answering clears the prompt that holds the original, and the second call
    // below still needs it.
    auto resolve = tab->permissionPrompt()->resolve;
    resolve(true, true);
    resolve(false, true);  // a second answer changes nothing
    EXPECT_EQ(granted, true);
    EXPECT_FALSE(tab->permissionPrompt());
    connection.disconnect();

    // Stored for the site's key, and on disk.
    SitePermissionStore reread(profiles.persistent->permissions->store().url());
    // A second store reads the same file from scratch, so the decisions cannot come from the first
    // one's memory.
    EXPECT_EQ(reread.decision(SitePermission::camera, "page.example"), PermissionDecision::allow);
    EXPECT_EQ(reread.decision(SitePermission::microphone, "page.example"), PermissionDecision::allow);
}

TEST_F(TabCoordinatorTest, AnAnswerWithoutRememberingAppliesOnce) {
    std::optional<bool> granted;
    coordinator().requestMediaCapture("page.example", true, TabCoordinator::CaptureType::camera,
                                      [&](bool g) { granted = g; });
    tab->permissionPrompt()->resolve(true, false);
    EXPECT_EQ(granted, true);
    EXPECT_EQ(profiles.persistent->permissions->decision(SitePermission::camera, "page.example"), std::nullopt);
    // granted still holds true from the first answer, so it is the prompt, not this variable, that
    // shows the user is asked again.
    coordinator().requestMediaCapture("page.example", true, TabCoordinator::CaptureType::camera,
                                      [&](bool g) { granted = g; });
    EXPECT_TRUE(tab->permissionPrompt()) << "the next request asks again";
}

TEST_F(TabCoordinatorTest, PrivateDecisionsAreNeverWritten) {
    // A private profile's store has no file: a remembered decision stays in its memory and reaches
    // neither the disk nor the persistent profile.
    auto privateTab = makeTab(profiles.makePrivate());
    privateTab->load(url("https://page.example/"), true);
    std::optional<bool> granted;
    privateTab->coordinator->requestMediaCapture("page.example", true, TabCoordinator::CaptureType::microphone,
                                                 [&](bool g) { granted = g; });
    ASSERT_TRUE(privateTab->permissionPrompt());
    privateTab->permissionPrompt()->resolve(false, true);
    EXPECT_EQ(granted, false);
    EXPECT_EQ(privateTab->profile->permissions->decision(SitePermission::microphone, "page.example"),
              PermissionDecision::deny);
    EXPECT_FALSE(privateTab->profile->permissions->store().url());
    EXPECT_EQ(profiles.persistent->permissions->decision(SitePermission::microphone, "page.example"), std::nullopt);
}

TEST_F(TabCoordinatorTest, TearingTheWebViewDownDeniesAPendingPrompt) {
    std::optional<bool> granted;
    coordinator().requestMediaCapture("page.example", true, TabCoordinator::CaptureType::camera,
                                      [&](bool g) { granted = g; });
    // The waiting request must still get its answer when the page goes, and that answer is a
    // denial. Nothing is stored, since the user made no choice.
    tab->tearDownWebView();
    EXPECT_EQ(granted, false);
    EXPECT_FALSE(tab->permissionPrompt());
    EXPECT_EQ(profiles.persistent->permissions->decision(SitePermission::camera, "page.example"), std::nullopt);
}
