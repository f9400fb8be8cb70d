#pragma once

#include "windows/UserScript.hpp"

#include <span>
#include <string>
#include <vector>

namespace quarn {

class UserScriptController;
struct PageScript;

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

// The host patterns a wrapped script checks: lower-cased, with those that name
// no host dropped ("com", "my_host.lan", ""); a leading "*." is kept.
std::vector<std::string> userScriptHostPatterns(std::span<const std::string> hosts);

// The script's source inside a function that runs it only on pages whose host
// matches one of its patterns and writes anything it throws to the console.
std::string wrapUserScript(const UserScript& script);

}  // namespace quarn
