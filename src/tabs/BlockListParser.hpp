#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// True when `host`, lower-cased, can be blocked: at most 253 characters, ASCII
// only, and a public host name as the address bar understands it (two or more
// labels, no IP address, no local top-level name).
bool isBlockableHost(std::string_view host);

// The blockable hosts named by a block list in hosts-file form ("0.0.0.0 host",
// "host") or as whole-host domain rules ("||host^", "||host^$third-party").
// Every other line (comments, exceptions, element hiding, rules with other
// options or paths) is skipped. Lower case, unique, ascending.
std::vector<std::string> parseBlockList(std::string_view text);

}  // namespace quarn
