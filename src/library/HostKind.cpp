/*
 * Sorts a host name into local, public or invalid from its text alone, without any lookup. The
 * lowercased name is split at its dots, each label is cut into user-perceived characters, and the
 * checks then run from the most specific form to the general rules. Their order matters, since an
 * IPv4 address would fail the later test of the last label.
 */
#include "library/HostKind.hpp"

#include "base/Text.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace quarn {

namespace {

// Top-level names that only exist on a local network or this computer.
constexpr std::array<std::string_view, 6> kLocalTopLevelNames = {"localhost", "local", "test", "internal", "lan", "home"};

// A UTF-8 code point takes at most 4 bytes, so a longer character, such as a letter with combining
// marks, is judged by its first code point.
char32_t firstScalar(std::string_view character) {
    auto points = text::toCodePoints(character.substr(0, std::min<size_t>(character.size(), 4)));
    return points.empty() ? 0 : points.front();
}

bool isLetter(std::string_view character) { return u_hasBinaryProperty(static_cast<UChar32>(firstScalar(character)), UCHAR_ALPHABETIC); }

bool isNumber(std::string_view character) {
    return u_getIntPropertyValue(static_cast<UChar32>(firstScalar(character)), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// Testing after each digit rejects 256 at once and keeps a long run of digits from overflowing.
// Leading zeros pass.
bool isDottedIPv4(const std::vector<std::string_view>& labels) {
    if (labels.size() != 4) return false;
    for (auto label : labels) {
        if (label.empty() || !std::all_of(label.begin(), label.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        unsigned value = 0;
        for (char c : label) {
            value = value * 10 + static_cast<unsigned>(c - '0');
            if (value > 255) return false;
        }
    }
    return true;
}

}  // namespace

HostKind hostKind(std::string_view rawHost) {
    std::string host = text::toLower(rawHost);
    // A bracket opens an IPv6 literal. Both forms must be caught before the rule that demands two
    // labels.
    if (host.starts_with('[') || host == "localhost") return HostKind::local;

    std::vector<std::string_view> labels;
    std::string_view rest = host;
    for (;;) {
        size_t dot = rest.find('.');
        // The labels are views into `host`, which must stay unchanged while they are used. A
        // trailing dot adds an empty label, rejected below.
        labels.push_back(rest.substr(0, dot));
        if (dot == std::string_view::npos) break;
        rest.remove_prefix(dot + 1);
    }
    if (labels.size() < 2) return HostKind::invalid;

    std::vector<std::vector<std::string_view>> characters;
    for (auto label : labels) {
        characters.push_back(text::graphemes(label));
        // The limit of 63 counts characters, not bytes.
        if (characters.back().empty() || characters.back().size() > 63) return HostKind::invalid;
    }

    if (isDottedIPv4(labels)) return HostKind::local;

    for (const auto& label : characters) {
        if (label.front() == "-" || label.back() == "-") return HostKind::invalid;
        for (auto c : label)
            if (c != "-" && !isLetter(c) && !isNumber(c)) return HostKind::invalid;
    }

    std::string_view top = labels.back();
    const auto& topCharacters = characters.back();
    if (std::find(kLocalTopLevelNames.begin(), kLocalTopLevelNames.end(), top) != kLocalTopLevelNames.end())
        return HostKind::local;
    if (topCharacters.size() < 2) return HostKind::invalid;
    if (std::all_of(topCharacters.begin(), topCharacters.end(), isLetter)) return HostKind::public_;
    // A name like "xn--p1ai" contains hyphens and a digit, so it fails the letters test above and
    // needs its own rule.
    if (top.starts_with("xn--")) return HostKind::public_;
    return HostKind::invalid;
}

}  // namespace quarn
