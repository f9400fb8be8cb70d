/*
 * Turns the text of a Sites field into host entries and back, checks entries, and makes new
 * scripts. Parsing does not validate: userScriptHostsFromText keeps malformed entries, and
 * invalidUserScriptSites picks them out later with the same check that isValidUserScriptSite gives
 * for one entry.
 */
#include "windows/UserScriptSites.hpp"

#include "base/I18n.hpp"
#include "base/Text.hpp"
#include "library/HostKind.hpp"

namespace quarn {

namespace {

// Blanks and tabs only: a line break pasted into the field stays in the entry
// (and makes it invalid) rather than silently joining two names.
std::string_view trimBlanksAndTabs(std::string_view piece) {
    while (!piece.empty() && (piece.front() == ' ' || piece.front() == '\t')) piece.remove_prefix(1);
    while (!piece.empty() && (piece.back() == ' ' || piece.back() == '\t')) piece.remove_suffix(1);
    return piece;
}

}  // namespace

std::vector<std::string> userScriptHostsFromText(std::string_view text) {
    std::vector<std::string> hosts;
    for (;;) {
        const size_t comma = text.find(',');
        // Without a further comma the length is npos, so substr takes the whole rest and the last
        // piece needs no special case. "A.org, ,b.org" gives "a.org" and "b.org".
        const std::string_view piece = trimBlanksAndTabs(text.substr(0, comma));
        if (!piece.empty()) hosts.push_back(text::toLower(piece));
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return hosts;
}

std::string userScriptSitesText(std::span<const std::string> hosts) {
    std::string joined;
    for (const auto& host : hosts) {
        if (!joined.empty()) joined += ", ";
        joined += host;
    }
    return joined;
}

bool isValidUserScriptSite(std::string_view entry) {
    std::string host = text::toLower(entry);
    // Only one leading "*." is removed, so "*.example.org" is judged as "example.org".
    if (host.starts_with("*.")) host.erase(0, 2);
    return host == "localhost" || hostKind(host) != HostKind::invalid;
}

std::vector<std::string> invalidUserScriptSites(std::span<const std::string> hosts) {
    std::vector<std::string> invalid;
    for (const auto& host : hosts)
        if (!isValidUserScriptSite(host)) invalid.push_back(host);
    return invalid;
}

UserScript makeNewUserScript() {
    UserScript script;
    script.id = Uuid::random();
    script.name = tr("New script");
    script.source = "// document.body.style.outline = '2px solid #2F6BFF';\n";
    script.hosts = {};
    script.runAt = UserScript::RunAt::documentEnd;
    script.mainFrameOnly = true;
    // The struct's own default is true, so dropping this line would make new scripts start
    // enabled.
    script.enabled = false;
    return script;
}

}  // namespace quarn
