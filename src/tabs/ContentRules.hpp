#pragma once

#include "base/Json.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// Block rules beyond this many are dropped (the alphabetically last hosts).
inline constexpr size_t kMaxBlockedHosts = 40'000;

// The hosts to block: the built-in tracker and ad lists when their flags are
// on, plus every blockable host of `enabledSourceHosts` as given. Unique,
// ascending, at most kMaxBlockedHosts.
std::vector<std::string> blockedDomains(bool blockTrackers, bool blockAds,
                                        const std::vector<std::string>& enabledSourceHosts);

// The engine's url-filter for a host and all its subdomains, on any scheme:
// "^[^:]+://+([^:/]+\.)?example\.com[:/]".
std::string hostPattern(std::string_view host);

// The content-rule document (a JSON array): one third-party block rule per
// blocked host, then, when some blockable host is listed in `disabledHosts`,
// one rule that ignores all previous rules on pages of those sites.
Json contentRulesForDomains(bool blockTrackers, bool blockAds, const std::vector<std::string>& enabledSourceHosts,
                            const std::vector<std::string>& disabledHosts);

// Compact text with sorted keys; "[]" for an empty document or one that
// cannot be written.
std::string ruleDocumentText(const Json& rules);

// Block rules compiled together at most. The engine reads a rule document on
// the calling thread before compiling it elsewhere, which takes long enough
// for a full list to stall the main loop for a second; a larger document is
// compiled in parts of this many block rules, one part per turn.
inline constexpr size_t kBlockRulesPerPart = 1'000;

// The text of the document for these inputs and its number of rules, written
// directly: the same text as ruleDocumentText(contentRulesForDomains(…)) at a
// fraction of the cost.
//
// `parts` are the documents actually compiled: the whole text when it holds
// at most kBlockRulesPerPart block rules, else the block rules in runs of that
// many, in order, each run followed by the exception rule (the engine only
// lets it ignore the rules of its own list, so every part carries it).
struct RuleDocument {
    std::string text;
    size_t ruleCount = 0;
    std::vector<std::string> parts;
};
RuleDocument buildRuleDocument(bool blockTrackers, bool blockAds, const std::vector<std::string>& enabledSourceHosts,
                               const std::vector<std::string>& disabledHosts);

// "quarnbrowser-blocker-" and the 64-bit FNV-1a hash of the text's bytes in
// lower-case hexadecimal without leading zeros.
std::string ruleListIdentifier(std::string_view documentText);

// The store identifier of part `index` of `partCount` of the document with
// this identifier: the identifier itself for a document in one part, else the
// identifier, a dash and the part's number counted from 1.
std::string rulePartIdentifier(const std::string& documentIdentifier, size_t index, size_t partCount);

// The identifier of the document for these inputs.
std::string compileRuleListDocument(bool blockTrackers, bool blockAds,
                                    const std::vector<std::string>& enabledSourceHosts,
                                    const std::vector<std::string>& disabledHosts);

}  // namespace quarn
