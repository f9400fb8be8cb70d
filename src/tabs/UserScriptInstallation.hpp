#pragma once

#include "windows/UserScript.hpp"

#include "tabs/PageScript.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace quarn {

class BrowserTab;
class UserScriptController;

// Replaces every script of the controller by the page-bridge script and, when
// `enabled` (user scripts are on and the profile is not private), the wrapped
// user scripts that are enabled and name hosts, in list order.
void installUserScripts(std::span<const UserScript> scripts, bool enabled, UserScriptController& controller);

// What installUserScripts leaves in a controller: the page-bridge script, then
// (when `enabled`) the wrapped scripts. Made once, it serves every tab.
std::vector<PageScript> userScriptPageScripts(std::span<const UserScript> scripts, bool enabled);

// Leaves exactly `wanted` in the controller, in order. Scripts already there
// in the same place stay; the first one that differs and all after it are
// replaced, since the engine can only add at the end. Typing in one script's
// source thus leaves the bridge and the scripts before it alone.
void installPageScripts(std::span<const PageScript> wanted, UserScriptController& controller);

// Brings a new script list to a window's tabs without holding the main thread
// for all of them: each add or remove is a message to a tab's web process, so
// a keystroke in a script's source would otherwise cost that many messages at
// once. The tabs on screen get the list at once; the others, which only need
// it before their next page load, a few at a time.
class UserScriptRollout {
public:
    using Clock = std::chrono::steady_clock;

    // Installs `wanted` in the `shown` tabs now and queues `others`, replacing
    // whatever an earlier list had left queued.
    void start(std::vector<PageScript> wanted, std::span<const std::shared_ptr<BrowserTab>> shown,
               std::span<const std::shared_ptr<BrowserTab>> others);
    // Installs in queued tabs, at least one, until `budget` has passed; true
    // while tabs remain queued.
    bool step(std::chrono::microseconds budget, const std::function<Clock::time_point()>& now = Clock::now);
    // A queued tab brought on screen gets the list now.
    void installNow(const BrowserTab& tab);
    bool pending() const { return !queued_.empty(); }

private:
    static void install(const std::vector<PageScript>& wanted, const BrowserTab& tab);

    std::vector<PageScript> wanted_;
    std::vector<std::weak_ptr<BrowserTab>> queued_;  // installed from the back
};

// The host patterns a wrapped script checks: lower-cased, with those that name
// no host dropped ("com", "my_host.lan", ""); a leading "*." is kept.
std::vector<std::string> userScriptHostPatterns(std::span<const std::string> hosts);

// The script's source inside a function that runs it only on pages whose host
// matches one of its patterns and writes anything it throws to the console.
std::string wrapUserScript(const UserScript& script);

}  // namespace quarn
