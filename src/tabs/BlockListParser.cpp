/*
 * Extracts host names from the text of a block list. parseBlockList cuts the text at line breaks,
 * drops comments and hands each remaining line to domainRuleHost when it starts with "||",
 * otherwise to hostsFileHost. Those two pull out a candidate without checking that it is a host
 * name; isBlockableLowered decides that once the candidate is lower-cased. isBlockableHost applies
 * the same check to a single host, so both entry points agree.
 */
#include "tabs/BlockListParser.hpp"

#include "base/Text.hpp"

#include <algorithm>
#include <array>
#include <optional>

namespace quarn {

namespace {

constexpr std::array<std::string_view, 6> kLocalTopLevelNames = {"localhost", "local", "test", "internal", "lan", "home"};

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// The public-host rule of the address bar (hostKind) for lower-case ASCII text,
// without going through ICU: lists hold hundreds of thousands of lines. An IP
// address never passes, as its last label is not made of letters.
bool isPublicAsciiHost(std::string_view host) {
    if (host.find('.') == std::string_view::npos) return false;
    std::string_view top;
    // The bound is <= so that a trailing dot gives one more, empty label and is refused: for
    // "a.example." (10 characters) start reaches 10. Without that dot, start ends at size + 1 and
    // the loop stops.
    for (size_t start = 0; start <= host.size();) {
        size_t dot = std::min(host.find('.', start), host.size());
        std::string_view label = host.substr(start, dot - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
        for (char c : label)
            if (c != '-' && !isAsciiLetter(c) && !isAsciiDigit(c)) return false;
        top = label;
        start = dot + 1;
    }
    if (std::ranges::find(kLocalTopLevelNames, top) != kLocalTopLevelNames.end()) return false;
    return (top.size() >= 2 && std::ranges::all_of(top, isAsciiLetter)) || top.starts_with("xn--");
}

bool isAscii(std::string_view text) {
    return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Full Unicode lower-casing, which may turn a few non-ASCII letters into ASCII
// ones (KELVIN SIGN -> "k"); ICU only when needed.
std::string lowered(std::string_view text) { return isAscii(text) ? asciiLower(text) : text::toLower(text); }

bool isBlockableLowered(std::string_view host) { return isAscii(host) && host.size() <= 253 && isPublicAsciiHost(host); }

// The length of the line break starting at `at` (0 when there is none).
size_t lineBreakLength(std::string_view text, size_t at) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c == '\r') return at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
    if (c == '\n' || c == '\v' || c == '\f') return 1;
    std::string_view rest = text.substr(at);
    if (rest.starts_with("\xC2\x85")) return 2;                                         // next line
    if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9")) return 3;  // line, paragraph separator
    return 0;
}

bool isComment(std::string_view line) {
    // A single '#' further along does not count here: hostsFileHost cuts it off and keeps what
    // stands before it.
    return line.starts_with('!') || line.starts_with('#') || line.starts_with('[') || line.starts_with("@@") ||
           line.find("##") != std::string_view::npos || line.find("#@#") != std::string_view::npos ||
           line.find("#?#") != std::string_view::npos;
}

// "||host^" with no options or only options that keep it a whole-host block.
std::optional<std::string> domainRuleHost(std::string_view line) {
    std::string_view rule = line.substr(2);
    std::string_view options;
    if (size_t dollar = rule.find('$'); dollar != std::string_view::npos) {
        options = rule.substr(dollar + 1);
        rule = rule.substr(0, dollar);
    }
    // Text after the '^' refuses the rule. A path before it, as in "ads.example/x^", gets through
    // here and fails later on the '/' in isPublicAsciiHost.
    if (!rule.ends_with('^')) return std::nullopt;
    rule.remove_suffix(1);
    while (!options.empty()) {
        size_t comma = std::min(options.find(','), options.size());
        std::string option = asciiLower(options.substr(0, comma));
        // The last option has no comma behind it, so comma + 1 would exceed the size, and removing
        // more than the view holds is undefined.
        options.remove_prefix(std::min(comma + 1, options.size()));
        if (option.empty()) continue;
        // One other option refuses the whole rule: "third-party,script" passes the first round and
        // fails in the second.
        if (option != "third-party" && option != "3p" && option != "all") return std::nullopt;
    }
    return std::string(rule);
}

std::optional<std::string> hostsFileHost(std::string_view line) {
    if (size_t hash = line.find('#'); hash != std::string_view::npos) line = text::trimSpaces(line.substr(0, hash));
    std::array<std::string_view, 2> tokens;
    size_t count = 0;
    for (size_t at = 0; at < line.size();) {
        if (line[at] == ' ' || line[at] == '\t') {
            ++at;
            continue;
        }
        size_t end = std::min(line.find_first_of(" \t", at), line.size());
        // A third token refuses the whole line, which also keeps the write below inside the array.
        if (count == tokens.size()) return std::nullopt;
        tokens[count++] = line.substr(at, end - at);
        at = end;
    }
    if (count == 1) return std::string(tokens[0]);
    if (count == 2 && (tokens[0] == "0.0.0.0" || tokens[0] == "127.0.0.1" || tokens[0] == "::" || tokens[0] == "::1"))
        return std::string(tokens[1]);
    return std::nullopt;
}

}  // namespace

bool isBlockableHost(std::string_view host) { return isBlockableLowered(lowered(host)); }

std::vector<std::string> parseBlockList(std::string_view text) {
    std::vector<std::string> hosts;
    size_t start = 0;
    // Goes one step past the last character, where the end of the text counts as a break of length
    // 1, so a last line without a line break is still parsed.
    for (size_t at = 0; at <= text.size(); ++at) {
        size_t breakLength = at < text.size() ? lineBreakLength(text, at) : 1;
        if (breakLength == 0) continue;
        std::string_view line = text::trimSpaces(text.substr(start, at - start));
        // The loop's own ++at covers one byte of the break. In "a\r\nb" the break is at 1 with
        // length 2: at becomes 2, start 3, and the loop goes on at 3.
        at += breakLength - 1;
        start = at + 1;

        if (line.empty() || isComment(line)) continue;
        auto host = line.starts_with("||") ? domainRuleHost(line) : hostsFileHost(line);
        if (!host || (!line.starts_with("||") && *host == "localhost")) continue;
        std::string candidate = lowered(*host);
        if (isBlockableLowered(candidate)) hosts.push_back(std::move(candidate));
    }
    // std::unique drops only neighbouring repeats, so the sort must come first.
    std::ranges::sort(hosts);
    hosts.erase(std::unique(hosts.begin(), hosts.end()), hosts.end());
    return hosts;
}

}  // namespace quarn
