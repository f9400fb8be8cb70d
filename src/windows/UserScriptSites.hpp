#pragma once

#include "windows/UserScript.hpp"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// The site entries of a user script as the user writes them: a host name,
// optionally preceded by "*." for its sub-domains only.

// The entries of a Sites field: the text split at commas, each piece trimmed
// of blanks and tabs (line breaks stay) and lower-cased; empty pieces are left
// out, repetitions kept.
std::vector<std::string> userScriptHostsFromText(std::string_view text);
// The entries as the Sites field shows them: joined by ", ".
std::string userScriptSitesText(std::span<const std::string> hosts);

// Whether an entry can ever match a page: "localhost" (with or without "*.")
// or a name that the address rules accept as a host. The installer and the
// settings label both ask this, so what is marked is what never runs.
bool isValidUserScriptSite(std::string_view entry);
// The entries that fail that check, as stored and in stored order.
std::vector<std::string> invalidUserScriptSites(std::span<const std::string> hosts);

// A script as "New Script" makes it: a new id, disabled, no site, run after
// the page has loaded in the main frame only, with a commented-out example.
UserScript makeNewUserScript();

}  // namespace quarn
