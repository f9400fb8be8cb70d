#include "tabs/SafetyRules.hpp"

#include "base/Text.hpp"
#include "tabs/DownloadRisk.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <libpsl.h>

#include <algorithm>
#include <vector>

namespace quarn {

namespace {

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

// An IPv6 address, or a host whose last label is a number (which makes it an
// IPv4 address for the engine).
bool isIPAddress(std::string_view host) {
    if (host.starts_with('[') || host.find(':') != std::string_view::npos) return true;
    const size_t dot = host.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? host : host.substr(dot + 1);
    return !last.empty() && std::ranges::all_of(last, [](char c) { return c >= '0' && c <= '9'; });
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
    while (host.ends_with('.')) host.pop_back();
    while (host.starts_with('.')) host.erase(0, 1);
    if (host.empty() || isIPAddress(host)) return host;
    // The engine reads the same list through the same library, so both agree on every site.
    static psl_ctx_t* const suffixes = psl_latest(nullptr);
    if (!suffixes) return host;
    const char* domain = psl_registrable_domain(suffixes, host.c_str());
    return domain ? std::string(domain) : host;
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
