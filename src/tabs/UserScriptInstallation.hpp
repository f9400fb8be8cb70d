#pragma once

#include "windows/UserScript.hpp"

#include <span>
#include <string>
#include <vector>

namespace quarn {

class UserScriptController;

// Replaces every script of the controller by the page-bridge script and, when
// `enabled` (user scripts are on and the profile is not private), the wrapped
// user scripts that are enabled and name hosts, in list order.
void installUserScripts(std::span<const UserScript> scripts, bool enabled, UserScriptController& controller);

// The host patterns a wrapped script checks: lower-cased, with those that name
// no host dropped ("com", "my_host.lan", ""); a leading "*." is kept.
std::vector<std::string> userScriptHostPatterns(std::span<const std::string> hosts);

// The script's source inside a function that runs it only on pages whose host
// matches one of its patterns and writes anything it throws to the console.
std::string wrapUserScript(const UserScript& script);

}  // namespace quarn
