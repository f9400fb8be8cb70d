/*
 * Turns the stored user scripts into the ordered list of page scripts a web view should hold, and
 * brings controllers to that list. The bridge script comes first, then the enabled scripts, each
 * wrapped in a check of the page's host. Installing compares the list with what a controller has
 * and replaces only what follows the first difference. The rollout serves the shown tabs at once
 * and queues the others as weak references, which repeated steps work off within a time budget.
 */
#include "tabs/UserScriptInstallation.hpp"

#include "base/Text.hpp"
#include "base/Url.hpp"
#include "tabs/BrowserTab.hpp"
#include "tabs/PageScript.hpp"
#include "tabs/UserScriptController.hpp"
#include "tabs/VeruPageScript.hpp"
#include "windows/UserScriptSites.hpp"

#include <algorithm>

namespace quarn {

namespace {

constexpr std::string_view kWrapperHead =
    "(function () {\n  const host = (location.hostname || '').toLowerCase();\n  const allowed = ";
// Follows the JSON array of patterns. "*.example.com" is cut to ".example.com" and matches
// "a.example.com" but not "example.com"; a plain "example.com" matches both. The dot put before a
// plain pattern keeps "notexample.com" out.
constexpr std::string_view kWrapperMatch =
    ".some(function (p) {\n"
    "    if (p.startsWith('*.')) { return host.endsWith(p.slice(1)); }\n"
    "    return host === p || host.endsWith('.' + p);\n"
    "  });\n"
    "  if (!allowed) { return; }\n"
    "  try {\n";
// The leading line break matters: a source ending in a "//" comment would otherwise swallow the
// closing brace. Errors thrown while the source runs are logged, but a syntax error stops the
// whole wrapper from being parsed.
constexpr std::string_view kWrapperTail =
    "\n  } catch (error) { console.error('Quarn Browser user script failed:', error); }\n})();";

// The page compares with location.hostname, which holds an international
// name in its ASCII (punycode) form; a pattern written in Unicode would never
// match, so it is compared in that form too.
std::string asciiHost(const std::string& host) {
    bool ascii = true;
    for (unsigned char c : host) ascii = ascii && c < 0x80;
    if (ascii) return host;
    // The address parser does the conversion, so the host is dressed up as a full address. If that
    // fails, the pattern stays as written.
    auto url = Url::parse("http://" + host + "/");
    return url && !url->host().empty() ? url->host() : host;
}

}  // namespace

std::vector<std::string> userScriptHostPatterns(std::span<const std::string> hosts) {
    std::vector<std::string> kept;
    for (const auto& raw : hosts) {
        if (!isValidUserScriptSite(raw)) continue;
        std::string pattern = text::toLower(raw);
        const bool subdomainsOnly = pattern.starts_with("*.");
        std::string host = subdomainsOnly ? pattern.substr(2) : pattern;
        // The "*." is taken off before the conversion, as it is no part of a host name, and put
        // back after it: "*.Example.com" becomes "*.example.com".
        kept.push_back((subdomainsOnly ? "*." : "") + asciiHost(host));
    }
    return kept;
}

std::string wrapUserScript(const UserScript& script) {
    std::string patterns;
    try {
        patterns = Json(userScriptHostPatterns(script.hosts)).dump();
    } catch (const std::exception&) {
        // An empty array matches no host, so such a script runs nowhere instead of everywhere.
        patterns = "[]";  // text that is not UTF-8
    }
    std::string wrapped;
    wrapped.reserve(kWrapperHead.size() + patterns.size() + kWrapperMatch.size() + script.source.size() +
                    kWrapperTail.size());
    wrapped += kWrapperHead;
    wrapped += patterns;
    wrapped += kWrapperMatch;
    wrapped += script.source;
    wrapped += kWrapperTail;
    return wrapped;
}

std::vector<PageScript> userScriptPageScripts(std::span<const UserScript> scripts, bool enabled) {
    std::vector<PageScript> wanted{veruPageBridgeScript()};
    // The bridge stays in the list even with user scripts switched off, so installing this list
    // removes the user scripts and keeps the bridge.
    if (!enabled) return wanted;
    for (const auto& script : scripts) {
        if (!script.enabled || script.hosts.empty()) continue;
        wanted.push_back({wrapUserScript(script),
                          script.runAt == UserScript::RunAt::documentEnd ? PageScript::Injection::documentEnd
                                                                         : PageScript::Injection::documentStart,
                          script.mainFrameOnly, PageScript::World::userScripts});
    }
    return wanted;
}

// Scripts can only be added at the end, so everything after the first difference must go to keep
// the order. With A, B, C installed and A, C wanted, A stays, B and C are removed and C is added
// again. Equal lists change nothing.
void installPageScripts(std::span<const PageScript> wanted, UserScriptController& controller) {
    const auto installed = controller.userScripts();
    size_t kept = 0;
    while (kept < installed.size() && kept < wanted.size() && installed[kept] == wanted[kept]) ++kept;
    if (kept == 0)
        controller.removeAllUserScripts();
    else if (kept < installed.size())
        controller.removeUserScripts(kept);
    for (size_t i = kept; i < wanted.size(); ++i) controller.addUserScript(wanted[i]);
}

void installUserScripts(std::span<const UserScript> scripts, bool enabled, UserScriptController& controller) {
    installPageScripts(userScriptPageScripts(scripts, enabled), controller);
}

// MARK: - Rollout

void UserScriptRollout::install(const std::vector<PageScript>& wanted, const BrowserTab& tab) {
    // A tab without a web view gets the environment's list when it makes one.
    if (auto controller = tab.scriptController()) installPageScripts(wanted, *controller);
}

void UserScriptRollout::start(std::vector<PageScript> wanted, std::span<const std::shared_ptr<BrowserTab>> shown,
                              std::span<const std::shared_ptr<BrowserTab>> others) {
    wanted_ = std::move(wanted);
    // A new start drops what an earlier one left waiting; those tabs get the new list only if they
    // are passed in again.
    queued_.clear();
    // Kept back to front, so the tabs are served in their order.
    for (auto tab = others.rbegin(); tab != others.rend(); ++tab) queued_.push_back(*tab);
    for (const auto& tab : shown)
        if (tab) install(wanted_, *tab);
}

// The time is checked after each tab, so even a zero budget takes one entry off the queue and
// repeated calls come to an end. The last installation may overrun the budget.
bool UserScriptRollout::step(std::chrono::microseconds budget, const std::function<Clock::time_point()>& now) {
    const auto deadline = now() + budget;
    do {
        if (queued_.empty()) break;
        // The lock keeps the tab alive while its scripts are installed; a tab already gone is just
        // dropped from the queue.
        auto tab = queued_.back().lock();
        queued_.pop_back();
        if (tab) install(wanted_, *tab);
    } while (now() < deadline);
    return pending();
}

// Serves a waiting tab ahead of its turn. A tab not in the queue is left alone, and taking the
// entry out keeps a later step from serving it twice.
void UserScriptRollout::installNow(const BrowserTab& tab) {
    auto found = std::ranges::find_if(queued_, [&](const auto& weak) { return weak.lock().get() == &tab; });
    if (found == queued_.end()) return;
    queued_.erase(found);
    install(wanted_, tab);
}

}  // namespace quarn
