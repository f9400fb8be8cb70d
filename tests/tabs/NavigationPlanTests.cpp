/*
 * Checks planNavigationAction, which weighs a navigation action against facts about the page, the
 * tab and the settings and returns a plan: an outcome with an optional warning, a block reason, a
 * transition and page preferences. Small builders make the actions and facts, so a row names just
 * what differs from a plain link click in the main frame. The large table fixes which rule wins
 * when several could apply, and later tests check what travels with the outcome. The pop-up and
 * new-window rules are also called directly, through canOpenWindows and acceptsNewWindow.
 */
#include "tabs/NavigationPlan.hpp"

#include <gtest/gtest.h>

using namespace quarn;

namespace {

using Type = NavigationAction::Type;
using Outcome = NavigationPlan::Outcome;
using Transition = NavigationPlan::Transition;

// A null pointer stands for no address and must not reach Url::parse, so it is tested first.
std::optional<Url> url(const char* text) { return text ? Url::parse(text) : std::nullopt; }

// The last two fields have defaults so that most rows can end at the outcome. They are compared
// for every row all the same, so an unexpected warning or tab selection fails a row that doesn't
// mention them.
struct Case {
    const char* name;
    NavigationAction action;
    NavigationFacts facts;
    Outcome outcome;
    std::optional<URLWarning> misleading = std::nullopt;
    bool selectNewTab = false;
};

// Without further arguments this is a link clicked in the main frame. Text that Url::parse refuses
// leaves the address empty, and the row would then test the rule for a missing address instead of
// its own.
NavigationAction action(const char* address, Type type = Type::linkActivated, bool mainFrame = true) {
    NavigationAction a;
    a.url = url(address);
    a.type = type;
    a.isMainFrame = mainFrame;
    return a;
}
// This and the next two helpers take the action by value and return the changed copy, so they can
// be wrapped around action() inside a table row.
NavigationAction withDownload(NavigationAction a) {
    a.requestsDownload = true;
    return a;
}
// Sets the address of the frame the action came from, which can differ from the page on show: a
// results page as source lets a search through even while the page is an ordinary web site.
NavigationAction withSource(NavigationAction a, const char* source) {
    a.sourceURL = url(source);
    return a;
}
// The Ctrl key is carried in commandKey. Adding Shift keeps the outcome openInNewTab but also asks
// for the new tab to be selected.
NavigationAction ctrl(NavigationAction a, bool shift = false) {
    a.commandKey = true;
    a.shiftKey = shift;
    return a;
}
// Only the facts say that the user started the navigation; the rows for typed addresses combine
// this with Type::other, as the action has no type for typing.
NavigationFacts typed() {
    NavigationFacts f;
    f.userInitiated = true;
    return f;
}
// The tab's address follows the page's unless it is given. They differ in the row where the tab
// already holds the search address while the page is still a web site, and there the search is
// allowed.
NavigationFacts showing(const char* page, const char* tab = nullptr) {
    NavigationFacts f;
    f.pageURL = url(page);
    f.tabURL = url(tab ? tab : page);
    return f;
}
// Warnings are on by default: the same misleading link carries a warning with plain {} facts and
// none with these.
NavigationFacts noWarnings() {
    NavigationFacts f;
    f.warnOnDeceptiveURLs = false;
    return f;
}

// The search scheme is allowed or cancelled by who asks for it: typed text, a results page, a
// reload or going back may use it, a link on a web page may not.
const char* kSearch = "zododezozod://search?q=cats";
// The host is what follows the @, so this leads to evil.example; bank.example is just the user
// name in front of it.
const char* kMisleading = "http://bank.example@evil.example/";

}  // namespace

// Each step in its order: the first that decides ends the plan.
TEST(NavigationPlan, StepsDecideInTheirOrder) {
    // Rows that meet two rules show which comes first. A download attribute wins over the block on
    // data: addresses, but not for mailto: or javascript:, which go on to the verdict. Ctrl on a
    // blocked address stays blocked, while Ctrl on a misleading link both opens a tab and keeps
    // the warning. The host in the mixed-script row holds a letter that only looks Latin; typing
    // it anew on a Latin keyboard would break the row.
    const std::vector<Case> cases = {
        {"no address", action(nullptr), {}, Outcome::cancel},
        // Download attribute, before every rule on the address.
        {"download attribute, data", withDownload(action("data:text/plain,hi")), {}, Outcome::download},
        {"download attribute, blob", withDownload(action("blob:http://a.example/1")), {}, Outcome::download},
        {"download attribute, https", withDownload(action("https://a.example/f.zip")), {}, Outcome::download},
        {"download attribute in a sub-frame",
         withDownload(action("http://a.example/f", Type::linkActivated, false)), {}, Outcome::download},
        {"download attribute, mailto goes on to the verdict", withDownload(action("mailto:a@b.example")), {},
         Outcome::openApplication},
        {"download attribute, javascript is blocked", withDownload(action("javascript:alert(1)")), {},
         Outcome::block},
        // The search scheme, without the verdict.
        {"search, typed", action(kSearch, Type::other), typed(), Outcome::allow},
        {"search, linked from a web page", action(kSearch), showing("https://a.example/"), Outcome::cancel},
        {"search, from a results page", action(kSearch), showing("zododezozod://search?q=dogs"), Outcome::allow},
        {"search, source frame is a results page", withSource(action(kSearch), "ZODODEZOZOD://search?q=x"),
         showing("https://a.example/"), Outcome::allow},
        {"search, the tab's own address", action(kSearch, Type::other), showing("https://a.example/", kSearch),
         Outcome::allow},
        {"search, reload", action(kSearch, Type::reload), showing("https://a.example/"), Outcome::allow},
        {"search, back", action(kSearch, Type::backForward), showing("https://a.example/"), Outcome::allow},
        {"search, sub-frame even when typed", action(kSearch, Type::other, false), typed(), Outcome::cancel},
        // The verdict.
        {"javascript in the main frame", action("javascript:alert(1)"), {}, Outcome::block},
        {"javascript in a sub-frame", action("javascript:alert(1)", Type::other, false), {}, Outcome::block},
        {"data in the main frame", action("data:text/html,hi"), {}, Outcome::block},
        {"data in a sub-frame", action("data:text/html,hi", Type::other, false), {}, Outcome::allow},
        {"file from a web page", action("file:///etc/passwd"), showing("https://a.example/"), Outcome::block},
        {"file typed", action("file:///tmp/a.html", Type::other), typed(), Outcome::allow},
        {"file from a file page", withSource(action("file:///tmp/b.html"), "file:///tmp/a.html"), {},
         Outcome::allow},
        {"mailto in the main frame", action("mailto:a@b.example"), {}, Outcome::openApplication},
        {"mailto in a sub-frame", action("mailto:a@b.example", Type::other, false), {}, Outcome::block},
        // Misleading links: clicked, main frame, with the setting on.
        {"misleading link", action(kMisleading), {}, Outcome::allow, URLWarning::embeddedCredentials},
        {"mixed-script host", action("https://pаypal.example/"), {}, Outcome::allow, URLWarning::mixedScriptHost},
        {"misleading, typed", action(kMisleading, Type::other), typed(), Outcome::allow},
        {"misleading, setting off", action(kMisleading), noWarnings(), Outcome::allow},
        {"misleading, sub-frame", action(kMisleading, Type::linkActivated, false), {}, Outcome::allow},
        {"other warnings do not count", action("http://192.168.1.1:8080/"), {}, Outcome::allow},
        // Ctrl-click, after the address rules and the warning.
        {"ctrl-click", ctrl(action("https://a.example/")), {}, Outcome::openInNewTab},
        {"ctrl-shift-click", ctrl(action("https://a.example/"), true), {}, Outcome::openInNewTab, std::nullopt,
         true},
        {"ctrl-click in a sub-frame", ctrl(action("https://a.example/", Type::linkActivated, false)), {},
         Outcome::allow},
        {"ctrl-click on a blocked address", ctrl(action("javascript:alert(1)")), {}, Outcome::block},
        {"ctrl-click on another application's address", ctrl(action("mailto:a@b.example")), {},
         Outcome::openApplication},
        {"ctrl-click on a misleading link", ctrl(action(kMisleading)), {}, Outcome::openInNewTab,
         URLWarning::embeddedCredentials},
        {"ctrl held while typing is no click", ctrl(action("https://a.example/", Type::other)), typed(),
         Outcome::allow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto plan = planNavigationAction(c.action, c.facts);
        EXPECT_EQ(plan.outcome, c.outcome);
        EXPECT_EQ(plan.misleading, c.misleading);
        EXPECT_EQ(plan.selectNewTab, c.selectNewTab);
    }
}

TEST(NavigationPlan, BlockedAddressesCarryTheVerdictsReason) {
    // The reason is compared word for word, so a new wording of the verdict has to be changed here
    // as well.
    EXPECT_EQ(planNavigationAction(action("javascript:x"), {}).blockReason, "script URLs are never navigated to");
    EXPECT_EQ(planNavigationAction(action("data:text/html,x"), {}).blockReason, "top-level data: URLs are blocked");
}

TEST(NavigationPlan, MainFrameActionsNameHowTheyStartedWhateverTheOutcome) {
    // The transition is optional because a sub-frame action has none, even when the facts say that
    // the user typed it.
    struct TransitionCase {
        const char* name;
        NavigationAction action;
        NavigationFacts facts;
        std::optional<Transition> transition;
    };
    // The action's type is looked at before the facts: a reload with typed() facts is a revisit,
    // not typed. Blocked, downloaded and cancelled rows keep their transition, so it can't be
    // derived from the outcome.
    const std::vector<TransitionCase> cases = {
        {"link", action("https://a.example/"), {}, Transition::link},
        {"typed", action("https://a.example/", Type::other), typed(), Transition::typed},
        {"reload, even when typed", action("https://a.example/", Type::reload), typed(), Transition::revisit},
        {"back", action("https://a.example/", Type::backForward), {}, Transition::revisit},
        {"blocked", action("javascript:x"), {}, Transition::link},
        {"downloaded", withDownload(action("https://a.example/f")), {}, Transition::link},
        {"cancelled search", action(kSearch), {}, Transition::link},
        {"sub-frame", action("https://a.example/", Type::other, false), typed(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(planNavigationAction(c.action, c.facts).transition, c.transition);
    }
}

TEST(NavigationPlan, AllowedMainFrameActionsCarryTheSitesPreferences) {
    NavigationFacts facts;
    auto plan = planNavigationAction(action("https://a.example/"), facts);
    EXPECT_EQ(plan.allowsContentJavaScript, true);
    EXPECT_EQ(plan.canOpenWindowsAutomatically, false);  // blockPopups is on by default

    // Ask leaves scripts on, just as no decision does; only deny turns them off.
    facts.javaScript = PermissionDecision::ask;
    EXPECT_EQ(planNavigationAction(action("https://a.example/"), facts).allowsContentJavaScript, true);
    facts.javaScript = PermissionDecision::deny;
    EXPECT_EQ(planNavigationAction(action("https://a.example/"), facts).allowsContentJavaScript, false);

    // Scripts are still denied from the step above, so this also shows that the pop-up preference
    // is settled apart from the script one.
    facts.popups = PermissionDecision::allow;
    EXPECT_EQ(planNavigationAction(action("https://a.example/"), facts).canOpenWindowsAutomatically, true);

    // Sub-frames and new tabs leave the preferences alone.
    plan = planNavigationAction(action("https://a.example/", Type::other, false), facts);
    EXPECT_FALSE(plan.allowsContentJavaScript);
    // The facts still allow pop-ups here, so a plan that filled in the preference for a sub-frame
    // would give true.
    EXPECT_FALSE(plan.canOpenWindowsAutomatically);
    plan = planNavigationAction(ctrl(action("https://a.example/")), facts);
    EXPECT_FALSE(plan.allowsContentJavaScript);
}

// A stored decision wins over the global setting both ways; a site that was
// denied pop-ups must not get them because blocking is off globally.
TEST(NavigationPlan, StoredPopUpDecisionsWinOverTheSetting) {
    struct PopupCase {
        std::optional<PermissionDecision> stored;
        bool blockPopups;
        bool expected;
    };
    // Four stored states times two settings make the eight rows. With no decision or ask, the
    // result is the opposite of blockPopups; allow and deny give the same result under both
    // settings.
    const std::vector<PopupCase> cases = {
        {std::nullopt, true, false},
        {std::nullopt, false, true},
        {PermissionDecision::ask, true, false},
        {PermissionDecision::ask, false, true},
        {PermissionDecision::allow, true, true},
        {PermissionDecision::allow, false, true},
        {PermissionDecision::deny, true, false},
        {PermissionDecision::deny, false, false},
    };
    for (const auto& c : cases) {
        // In the failure text, -1 means that no decision is stored.
        SCOPED_TRACE(testing::Message() << "stored " << (c.stored ? int(*c.stored) : -1) << " block "
                                        << c.blockPopups);
        EXPECT_EQ(canOpenWindows(c.stored, c.blockPopups), c.expected);
        // The same row goes through the whole plan as well, so that the stored decision and the
        // setting are known to reach canOpenWindowsAutomatically.
        NavigationFacts facts;
        facts.popups = c.stored;
        facts.blockPopups = c.blockPopups;
        EXPECT_EQ(planNavigationAction(action("https://a.example/"), facts).canOpenWindowsAutomatically, c.expected);
    }
}

TEST(NavigationPlan, NewWindowsAreRefusedForSchemesPagesMustNotOpen) {
    // A missing or empty address is accepted, since a page may open a blank window, but text
    // without a scheme is refused. Schemes are matched in either case, as the HTTPS and DATA rows
    // show.
    const std::vector<std::pair<std::optional<std::string>, bool>> cases = {
        {std::nullopt, true},
        {"", true},
        {"http://a.example/", true},
        {"HTTPS://a.example/", true},
        {"about:blank", true},
        {"blob:http://a.example/1", true},
        {"mailto:a@b.example", true},  // the new tab's own decision prompts
        {"data:text/html,hi", false},
        {"DATA:text/html,hi", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"vbscript:x", false},
        {"zododezozod://search?q=x", false},
        {"no scheme at all", false},
    };
    for (const auto& [address, accepted] : cases) {
        SCOPED_TRACE(address.value_or("<none>"));
        EXPECT_EQ(acceptsNewWindow(address), accepted);
    }
}
