/*
 * Builds the JSON text of the content rules from the blocker flags, the list hosts and the
 * switched-off sites, and names that text by its hash. Hosts are gathered, sorted and
 * deduplicated, turned into escaped url-filter patterns and written as block rules; the rule that
 * lifts them on exempt sites comes last, since it acts on what precedes it. The tree-building path
 * and the direct text writer share the same helpers and must produce the same text. Nothing here
 * keeps state between calls.
 */
#include "tabs/ContentRules.hpp"

#include "base/Text.hpp"
#include "tabs/BlockListParser.hpp"
#include "tabs/BuiltInBlockLists.hpp"

#include <algorithm>
#include <cstdint>
#include <charconv>
#include <utility>

namespace quarn {

std::vector<std::string> blockedDomains(bool blockTrackers, bool blockAds,
                                        const std::vector<std::string>& enabledSourceHosts) {
    std::vector<std::string> hosts;
    hosts.reserve(enabledSourceHosts.size() + 136);
    if (blockTrackers)
        for (auto host : builtInTrackerHosts()) hosts.emplace_back(host);
    if (blockAds)
        for (auto host : builtInAdHosts()) hosts.emplace_back(host);
    for (const auto& host : enabledSourceHosts)
        if (isBlockableHost(host)) hosts.push_back(host);
    std::ranges::sort(hosts);
    // unique only drops equal neighbours, so the sort has to come first. Removing duplicates
    // before the cap keeps a host named by two lists from using up two places.
    hosts.erase(std::unique(hosts.begin(), hosts.end()), hosts.end());
    if (hosts.size() > kMaxBlockedHosts) hosts.resize(kMaxBlockedHosts);
    return hosts;
}

// For "a-b.com" the result is ^[^:]+://+([^:/]+\.)?a-b\.com[:/]. The optional group ends in a dot,
// so "xa-b.com" does not match, and the closing [:/] keeps "a-b.com.org" out.
std::string hostPattern(std::string_view host) {
    static constexpr std::string_view kPrefix = R"(^[^:]+://+([^:/]+\.)?)";
    static constexpr std::string_view kSpecial = R"(\^$.|?*+()[]{}/)";
    std::string pattern(kPrefix);
    for (char c : text::toLower(host)) {
        if (kSpecial.find(c) != std::string_view::npos) pattern += '\\';
        pattern += c;
    }
    pattern += "[:/]";
    return pattern;
}

namespace {

// The switched-off sites that take part: lower-cased, blockable, ascending.
std::vector<std::string> exemptHosts(const std::vector<std::string>& disabledHosts) {
    std::vector<std::string> exempt;
    for (const auto& entry : disabledHosts) {
        std::string host = text::toLower(entry);
        if (isBlockableHost(host)) exempt.push_back(std::move(host));
    }
    // Sorting makes the text, and so its hash, independent of the order in which the sites were
    // switched off. Duplicates are kept.
    std::ranges::sort(exempt);
    return exempt;
}

// The backslashes that hostPattern adds are doubled here: \. in a pattern becomes \\. in the JSON
// text.
void appendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                static constexpr char kHex[] = "0123456789abcdef";
                out += "\\u00";
                out += kHex[(c >> 4) & 0xf];
                out += kHex[c & 0xf];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

}  // namespace

Json contentRulesForDomains(bool blockTrackers, bool blockAds, const std::vector<std::string>& enabledSourceHosts,
                            const std::vector<std::string>& disabledHosts) {
    Json rules = Json::array();
    for (const auto& host : blockedDomains(blockTrackers, blockAds, enabledSourceHosts)) {
        rules.push_back({
            {"trigger", {{"url-filter", hostPattern(host)}, {"load-type", Json::array({"third-party"})}}},
            {"action", {{"type", "block"}}},
        });
    }

    auto exempt = exemptHosts(disabledHosts);
    if (!exempt.empty()) {
        Json topURLs = Json::array();
        for (const auto& host : exempt) topURLs.push_back(hostPattern(host));
        rules.push_back({
            {"trigger", {{"url-filter", ".*"}, {"if-top-url", std::move(topURLs)}}},
            {"action", {{"type", "ignore-previous-rules"}}},
        });
    }
    return rules;
}

std::string ruleDocumentText(const Json& rules) {
    if (!rules.is_array() || rules.empty()) return "[]";
    // A writer that throws and a result that is not valid UTF-8 both end in the empty document
    // instead of an error.
    try {
        std::string text = json::write(rules);
        return text::isValidUtf8(text) ? text : "[]";
    } catch (const std::exception&) {
        return "[]";
    }
}

RuleDocument buildRuleDocument(bool blockTrackers, bool blockAds, const std::vector<std::string>& enabledSourceHosts,
                               const std::vector<std::string>& disabledHosts) {
    const auto blocked = blockedDomains(blockTrackers, blockAds, enabledSourceHosts);
    const auto exempt = exemptHosts(disabledHosts);
    RuleDocument document;
    // The exception rule counts once, however many parts repeat it.
    document.ruleCount = blocked.size() + (exempt.empty() ? 0 : 1);
    if (document.ruleCount == 0) {
        document.text = "[]";
        document.parts = {document.text};
        return document;
    }

    // Keys in ascending order, as the compact sorted writer puts them.
    std::string& out = document.text;
    out.reserve(blocked.size() * 140);
    out += '[';
    // Where each block rule starts and ends, to cut the parts from the text.
    std::vector<std::pair<size_t, size_t>> spans;
    spans.reserve(blocked.size());
    for (const auto& host : blocked) {
        if (out.size() > 1) out += ',';
        const size_t start = out.size();
        out += R"({"action":{"type":"block"},"trigger":{"load-type":["third-party"],"url-filter":)";
        appendJsonString(out, hostPattern(host));
        out += "}}";
        spans.emplace_back(start, out.size());
    }
    std::string exception;
    if (!exempt.empty()) {
        exception += R"({"action":{"type":"ignore-previous-rules"},"trigger":{"if-top-url":[)";
        for (size_t i = 0; i < exempt.size(); ++i) {
            if (i > 0) exception += ',';
            appendJsonString(exception, hostPattern(exempt[i]));
        }
        exception += R"(],"url-filter":".*"}})";
        if (out.size() > 1) out += ',';
        out += exception;
    }
    out += ']';

    // The exception rule is not counted here: 1,000 block rules plus the exception still make one
    // part.
    if (blocked.size() <= kBlockRulesPerPart) {
        document.parts = {document.text};
        return document;
    }
    // With 2,500 hosts the runs are 0 to 999, 1000 to 1999 and 2000 to 2499, min cutting the last
    // one short. Copying from the first start to the last end takes along the commas between the
    // rules but none at the edges.
    for (size_t first = 0; first < spans.size(); first += kBlockRulesPerPart) {
        const size_t last = std::min(first + kBlockRulesPerPart, spans.size()) - 1;
        std::string part;
        part.reserve(spans[last].second - spans[first].first + exception.size() + 3);
        part += '[';
        part.append(out, spans[first].first, spans[last].second - spans[first].first);
        if (!exception.empty()) {
            part += ',';
            part += exception;
        }
        part += ']';
        document.parts.push_back(std::move(part));
    }
    return document;
}

// With three parts, index 0 gives the suffix "-1" and index 2 gives "-3".
std::string rulePartIdentifier(const std::string& documentIdentifier, size_t index, size_t partCount) {
    if (partCount <= 1) return documentIdentifier;
    return documentIdentifier + "-" + std::to_string(index + 1);
}

std::string ruleListIdentifier(std::string_view documentText) {
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (char byte : documentText) {
        // Without the cast a signed char above 0x7f would be sign-extended and flip the upper bits
        // of the hash as well.
        hash ^= static_cast<unsigned char>(byte);
        hash *= 0x100000001b3ULL;
    }
    // Sixteen digits hold any 64-bit value; to_chars writes no terminator, hence the string built
    // from a range.
    char hex[16];
    auto end = std::to_chars(hex, hex + sizeof hex, hash, 16).ptr;
    return "quarnbrowser-blocker-" + std::string(hex, end);
}

std::string compileRuleListDocument(bool blockTrackers, bool blockAds,
                                    const std::vector<std::string>& enabledSourceHosts,
                                    const std::vector<std::string>& disabledHosts) {
    return ruleListIdentifier(buildRuleDocument(blockTrackers, blockAds, enabledSourceHosts, disabledHosts).text);
}

}  // namespace quarn
