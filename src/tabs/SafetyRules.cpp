#include "tabs/SafetyRules.hpp"

#include "base/Text.hpp"
#include "tabs/DownloadRisk.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <vector>

namespace quarn {

namespace {

// Labels under a two-letter country name that are registered like top-level
// names ("example.co.uk").
constexpr std::array<std::string_view, 14> kSecondLevelLabels = {"co", "com", "org", "net", "gov", "gouv", "ac",
                                                                 "edu", "qc",  "on",  "bc",  "ab",   "or", "ne"};

constexpr size_t kMaxFileNameBytes = 200;
constexpr size_t kMaxKeptExtensionBytes = 20;

bool isDroppedFromFileName(char32_t c) {
    return c < 0x20 || c == U':' || c == 0x7F || (c >= 0x200B && c <= 0x200F) ||  // zero-width, direction marks
           (c >= 0x202A && c <= 0x202E) ||                                        // bidi embeddings, overrides
           (c >= 0x2066 && c <= 0x2069);                                          // bidi isolates
}

// A numeric IPv4 host inside 127.0.0.0/8, read as the resolver reads numbers
// ("127.1", "0x7f.0.0.1", "2130706433"). A name that merely begins with "127."
// is not one: it resolves wherever its owner points it.
bool isLoopbackIPv4(const std::string& host) {
    if (host.empty()) return false;
    // inet_aton stops at white space and ignores what follows; allow only the
    // characters a numeric address can hold.
    bool numericCharacters = std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == 'x' || c == '.';
    });
    if (!numericCharacters) return false;
    in_addr address{};
    if (inet_aton(host.c_str(), &address) == 0) return false;
    return (ntohl(address.s_addr) >> 24) == 127;
}

bool isNumberCharacter(char32_t c) {
    return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

}  // namespace

NavigationOutcome navigationBlockReason(const std::optional<Url>& address, bool mainFrame, bool userInitiated,
                                        bool sourceIsFile) {
    if (!address || address->scheme().empty()) return NavigationOutcome::blocked("missing scheme");
    const std::string& scheme = address->scheme();
    if (scheme == "http" || scheme == "https" || scheme == "about" || scheme == "blob")
        return NavigationOutcome::allowed();
    if (scheme == "zododezozod") {
        if (mainFrame && userInitiated) return NavigationOutcome::allowed();
        return NavigationOutcome::blocked("search pages are opened by the user only");
    }
    if (scheme == "javascript" || scheme == "vbscript")
        return NavigationOutcome::blocked("script URLs are never navigated to");
    if (scheme == "data")
        return mainFrame ? NavigationOutcome::blocked("top-level data: URLs are blocked") : NavigationOutcome::allowed();
    if (scheme == "file") {
        if (userInitiated || sourceIsFile) return NavigationOutcome::allowed();
        return NavigationOutcome::blocked("web pages cannot open local files");
    }
    if (mainFrame) return NavigationOutcome::externalApplication();
    return NavigationOutcome::blocked("sub-frames cannot open external applications");
}

std::string registrableDomain(std::string_view rawHost) {
    std::string host = text::toLower(rawHost);
    std::vector<std::string_view> pieces;
    std::string_view rest = host;
    for (;;) {
        size_t dot = rest.find('.');
        if (dot != 0 && !rest.empty()) pieces.push_back(rest.substr(0, dot));
        if (dot == std::string_view::npos) break;
        rest.remove_prefix(dot + 1);
    }
    if (pieces.size() < 3) return host;
    bool numeric = std::all_of(pieces.begin(), pieces.end(), [](std::string_view piece) {
        auto points = text::toCodePoints(piece);
        return std::all_of(points.begin(), points.end(), isNumberCharacter);
    });
    if (numeric) return std::string(rawHost);

    size_t keep = 2;
    std::string_view top = pieces.back(), second = pieces[pieces.size() - 2];
    if (text::graphemeCount(top) == 2 &&
        std::find(kSecondLevelLabels.begin(), kSecondLevelLabels.end(), second) != kSecondLevelLabels.end())
        keep = 3;
    std::string site;
    for (size_t i = pieces.size() - keep; i < pieces.size(); ++i) {
        if (!site.empty()) site += '.';
        site += pieces[i];
    }
    return site;
}

bool isLocalHost(std::string_view rawHost) {
    std::string host = text::toLower(rawHost);
    if (host == "localhost" || host.ends_with(".localhost") || host == "[::1]" || host == "::1") return true;
    return isLoopbackIPv4(host);
}

std::string sanitizedFileName(std::string_view proposed) {
    // Ill-formed bytes become U+FFFD before anything else looks at the text.
    std::string name = text::nfc(text::fromCodePoints(text::toCodePoints(proposed)));

    std::replace(name.begin(), name.end(), '\\', '/');
    {
        std::string_view view = name;
        while (view.ends_with('/')) view.remove_suffix(1);
        size_t slash = view.rfind('/');
        name = std::string(slash == std::string_view::npos ? view : view.substr(slash + 1));
    }

    std::u32string points = text::toCodePoints(name);
    std::erase_if(points, isDroppedFromFileName);
    name = std::string(text::trimSpaces(text::fromCodePoints(points)));

    // Leading dots would hide the file; trailing dots and spaces confuse other systems.
    auto characters = text::graphemes(name);
    size_t first = 0, last = characters.size();
    while (first < last && characters[first] == ".") ++first;
    while (last > first && (characters[last - 1] == "." || characters[last - 1] == " ")) --last;
    std::string cleaned;
    for (size_t i = first; i < last; ++i) cleaned += characters[i];
    if (cleaned.empty()) return "download";

    if (cleaned.size() > kMaxFileNameBytes) {
        std::string_view extension = pathExtension(cleaned);
        std::string_view base = std::string_view(cleaned).substr(0, cleaned.size() - extension.size() - (extension.empty() ? 0 : 1));
        size_t reserve = extension.empty() ? 0 : extension.size() + 1;
        size_t limit = reserve >= kMaxFileNameBytes ? 1 : std::max<size_t>(1, kMaxFileNameBytes - reserve);
        std::string cut(text::prefixFittingBytes(base, limit));
        // A single character larger than the limit would leave no name at all.
        if (cut.empty()) cut = "download";
        if (!extension.empty() && extension.size() <= kMaxKeptExtensionBytes)
            cleaned = cut + "." + std::string(extension);
        else
            cleaned = cut;
    }
    return cleaned;
}

}  // namespace quarn
