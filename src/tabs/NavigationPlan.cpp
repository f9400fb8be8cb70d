/*
 * Decides what becomes of a navigation from the action and the tab's facts, without changing
 * either. planNavigationAction fills one plan on its way down and returns at the first step that
 * decides, so fields set earlier, such as the transition, travel with later outcomes. The order
 * matters: downloads and results pages are settled before navigationBlockReason is asked, new tabs
 * after it. acceptsNewWindow judges a page's window request by its address alone, while
 * canOpenWindows supplies the pop-up preference of an allowed main-frame plan.
 */
#include "tabs/NavigationPlan.hpp"

#include "search/SearchResultsAddress.hpp"
#include "tabs/SafetyRules.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace quarn {

namespace {

using Type = NavigationAction::Type;

// Url keeps schemes lower-cased.
bool hasScheme(const std::optional<Url>& address, std::string_view scheme) {
    return address && address->scheme() == scheme;
}

bool isRevisit(Type type) { return type == Type::backForward || type == Type::reload; }

// Works on its own copy of the plan, so a return hands on whatever was filled in so far with the
// outcome set.
NavigationPlan outcome(NavigationPlan plan, NavigationPlan::Outcome value) {
    plan.outcome = value;
    return plan;
}

// Only these warnings mean that a clicked link may not lead where it seems to.
std::optional<URLWarning> misleadingWarning(const Url& address) {
    // With both kinds present, the one urlWarnings lists first is shown; other warnings are passed
    // over.
    for (URLWarning warning : urlWarnings(address))
        if (warning == URLWarning::embeddedCredentials || warning == URLWarning::mixedScriptHost) return warning;
    return std::nullopt;
}

}  // namespace

NavigationPlan planNavigationAction(const NavigationAction& action, const NavigationFacts& facts) {
    using Outcome = NavigationPlan::Outcome;
    // The defaults stand for a silent cancel, and an action without an address leaves with no
    // transition either.
    NavigationPlan plan;
    if (!action.url) return outcome(plan, Outcome::cancel);
    const Url& address = *action.url;
    const bool mainFrame = action.isMainFrame;
    // A subframe action never counts as the user's own, even if the flag in the facts is set.
    const bool userInitiated = mainFrame && facts.userInitiated;

    if (mainFrame) {
        // Revisit is tested first, so a reload the user asked for is recorded as revisit, not
        // typed.
        if (isRevisit(action.type))
            plan.transition = NavigationPlan::Transition::revisit;
        else
            plan.transition = userInitiated ? NavigationPlan::Transition::typed : NavigationPlan::Transition::link;
    }
    const bool sourceIsFile = hasScheme(action.sourceURL, "file");

    // A link's download attribute.
    static constexpr std::array<std::string_view, 4> kDownloadSchemes = {"data", "blob", "http", "https"};
    // Another scheme, such as file, falls through and is decided like a plain navigation.
    if (action.requestsDownload &&
        std::find(kDownloadSchemes.begin(), kDownloadSchemes.end(), address.scheme()) != kDownloadSchemes.end())
        return outcome(plan, Outcome::download);

    // Results pages are opened by the user, or by a results page itself.
    if (address.scheme() == kSearchScheme) {
        if (!mainFrame) return outcome(plan, Outcome::cancel);
        // One match is enough: reloading a results page passes, while a link to one from an https
        // page, in a tab at another address, is cancelled.
        const bool allowed = hasScheme(action.sourceURL, kSearchScheme) || hasScheme(facts.pageURL, kSearchScheme) ||
                             userInitiated || (facts.tabURL && *facts.tabURL == address) || isRevisit(action.type);
        return outcome(plan, allowed ? Outcome::allow : Outcome::cancel);
    }

    const NavigationOutcome verdict = navigationBlockReason(address, mainFrame, userInitiated, sourceIsFile);
    if (verdict.kind == NavigationOutcome::Kind::block) {
        plan.blockReason = verdict.reason;
        return outcome(plan, Outcome::block);
    }
    if (verdict.kind == NavigationOutcome::Kind::external) return outcome(plan, Outcome::openApplication);

    const bool linkActivated = action.type == Type::linkActivated;
    if (mainFrame && linkActivated && facts.warnOnDeceptiveURLs) plan.misleading = misleadingWarning(address);

    // The warning is already in the plan here, so a Ctrl-clicked link carries it into the new tab
    // outcome.
    if (linkActivated && action.commandKey) {
        if (!mainFrame) return outcome(plan, Outcome::allow);
        plan.selectNewTab = action.shiftKey;
        return outcome(plan, Outcome::openInNewTab);
    }
    if (!mainFrame) return outcome(plan, Outcome::allow);

    // No stored decision counts as allowed for scripts; for pop-ups it falls back to the setting.
    plan.allowsContentJavaScript = facts.javaScript != PermissionDecision::deny;
    plan.canOpenWindowsAutomatically = canOpenWindows(facts.popups, facts.blockPopups);
    return outcome(plan, Outcome::allow);
}

bool acceptsNewWindow(const std::optional<std::string>& requestAddress) {
    if (!requestAddress || requestAddress->empty()) return true;
    auto address = Url::parse(*requestAddress);
    if (!address || address->scheme().empty()) return false;
    const std::string& scheme = address->scheme();
    if (scheme == "http" || scheme == "https" || scheme == "about" || scheme == "blob") return true;
    static constexpr std::array<std::string_view, 5> kRefused = {kSearchScheme, "javascript", "vbscript", "data",
                                                                 "file"};
    // An unlisted scheme passes: mailto gives true, javascript false.
    return std::find(kRefused.begin(), kRefused.end(), scheme) == kRefused.end();
}

bool canOpenWindows(std::optional<PermissionDecision> stored, bool blockPopups) {
    // A site the user decided about keeps its decision whatever the global setting says.
    if (stored == PermissionDecision::allow) return true;
    // An empty optional equals neither decision, so an undecided site reaches the setting.
    if (stored == PermissionDecision::deny) return false;
    return !blockPopups;
}

}  // namespace quarn
