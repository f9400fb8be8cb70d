#include "tabs/ContentRules.hpp"

#include "base/Text.hpp"
#include "tabs/BlockListParser.hpp"
#include "tabs/BuiltInBlockLists.hpp"

#include <algorithm>
#include <cstdint>
#include <charconv>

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
    hosts.erase(std::unique(hosts.begin(), hosts.end()), hosts.end());
    if (hosts.size() > kMaxBlockedHosts) hosts.resize(kMaxBlockedHosts);
    return hosts;
}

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

Json contentRulesForDomains(bool blockTrackers, bool blockAds, const std::vector<std::string>& enabledSourceHosts,
                            const std::vector<std::string>& disabledHosts) {
    Json rules = Json::array();
    for (const auto& host : blockedDomains(blockTrackers, blockAds, enabledSourceHosts)) {
        rules.push_back({
            {"trigger", {{"url-filter", hostPattern(host)}, {"load-type", Json::array({"third-party"})}}},
            {"action", {{"type", "block"}}},
        });
    }

    std::vector<std::string> exempt;
    for (const auto& entry : disabledHosts) {
        std::string host = text::toLower(entry);
        if (isBlockableHost(host)) exempt.push_back(std::move(host));
    }
    if (!exempt.empty()) {
        std::ranges::sort(exempt);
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
    try {
        std::string text = json::write(rules);
        return text::isValidUtf8(text) ? text : "[]";
    } catch (const std::exception&) {
        return "[]";
    }
}

std::string ruleListIdentifier(std::string_view documentText) {
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (char byte : documentText) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 0x100000001b3ULL;
    }
    char hex[16];
    auto end = std::to_chars(hex, hex + sizeof hex, hash, 16).ptr;
    return "quarnbrowser-blocker-" + std::string(hex, end);
}

std::string compileRuleListDocument(bool blockTrackers, bool blockAds,
                                    const std::vector<std::string>& enabledSourceHosts,
                                    const std::vector<std::string>& disabledHosts) {
    return ruleListIdentifier(
        ruleDocumentText(contentRulesForDomains(blockTrackers, blockAds, enabledSourceHosts, disabledHosts)));
}

}  // namespace quarn
