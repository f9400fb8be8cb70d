/*
 * Sorts typed text into an address to open or a search to run. resolveInput trims the text, then
 * tries a keyword engine, a plain search for whatever holds white space, an explicit scheme, and
 * last a guessed web host; where these give no address, the default engine searches for the whole
 * text. Search addresses are built by one route: the query is escaped, put in place of "%s", and
 * the result is parsed. No state is kept between calls.
 */
#include "library/InputResolution.hpp"

#include "base/Text.hpp"
#include "library/HostKind.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace quarn {

namespace {

// Schemes whose addresses run code or carry content: typed, they are searched, never opened.
constexpr std::array<std::string_view, 4> kSearchedSchemes = {"javascript", "vbscript", "data", "blob"};
// Schemes opened only when the address is complete.
constexpr std::array<std::string_view, 4> kCheckedSchemes = {"http", "https", "file", "about"};

template <size_t N>
bool contains(const std::array<std::string_view, N>& table, std::string_view value) {
    return std::find(table.begin(), table.end(), value) != table.end();
}

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool isAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool allDigits(std::string_view s) { return std::all_of(s.begin(), s.end(), isAsciiDigit); }

// `from` must not be empty: an empty match would not move `pos`, and the loop would not end.
// Inserted text is not scanned again, because matching goes on in the input.
std::string replaceAll(std::string_view in, std::string_view from, std::string_view to) {
    std::string out;
    size_t pos = 0;
    for (;;) {
        size_t hit = in.find(from, pos);
        if (hit == std::string_view::npos) break;
        out.append(in.substr(pos, hit - pos)).append(to);
        pos = hit + from.size();
    }
    out.append(in.substr(pos));
    return out;
}

std::optional<Url> searchWith(std::string_view searchTemplate, std::string_view encodedQuery) {
    return Url::parse(replaceAll(searchTemplate, "%s", encodedQuery));
}

bool containsWhitespace(std::string_view s) {
    for (char32_t c : text::toCodePoints(s))
        if (u_isUWhiteSpace(static_cast<UChar32>(c))) return true;
    return false;
}

}  // namespace

std::string encodeSearchQuery(std::string_view query) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(query.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(query.data());
    int32_t n = static_cast<int32_t>(query.size());
    for (int32_t i = 0; i < n;) {
        int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, n, c);
        // U8_NEXT gives a negative code point for ill-formed bytes, so the c >= 0 test must come
        // before the category lookup; such bytes then go to the escaping loop.
        bool kept = c == '-' || c == '.' || c == '_' || c == '~' ||
                    (c >= 0 && (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0);
        if (kept) {
            out.append(query.substr(static_cast<size_t>(start), static_cast<size_t>(i - start)));
            continue;
        }
        // Escapes byte by byte, not by code point: "€" is E2 82 AC in UTF-8 and becomes
        // "%E2%82%AC". A literal "%" becomes "%25", so a typed "%s" cannot pass for the
        // placeholder.
        for (int32_t b = start; b < i; ++b) {
            out += '%';
            out += kHex[bytes[b] >> 4];
            out += kHex[bytes[b] & 0x0F];
        }
    }
    return out;
}

std::optional<Url> searchURL(std::string_view text, std::string_view searchTemplate) {
    std::string query = encodeSearchQuery(text);
    if (auto url = searchWith(searchTemplate, query)) return url;
    return searchWith(kFallbackSearchTemplate, query);
}

std::optional<std::string> explicitScheme(std::string_view text) {
    size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    std::string_view scheme = text.substr(0, colon);
    if (!isAsciiAlpha(scheme[0])) return std::nullopt;
    for (char c : scheme)
        if (!isAsciiAlpha(c) && !isAsciiDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    // "host:8080" names a port, not a scheme.
    std::string_view after = text.substr(colon + 1);
    std::string_view piece = after.substr(0, after.find_first_of("/?#"));
    if (!piece.empty() && allDigits(piece)) return std::nullopt;
    // Lower-cased because the scheme tables are compared exactly, so "HTTP:" must become "http".
    std::string lowered(scheme);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lowered;
}

std::optional<Url> guessWebURL(std::string_view text) {
    size_t cut = text.find_first_of("/?#");
    std::string hostPart(text.substr(0, cut));
    std::string_view rest = cut == std::string_view::npos ? std::string_view() : text.substr(cut);
    // User names and passwords are never guessed.
    if (hostPart.empty() || hostPart.find('@') != std::string::npos) return std::nullopt;

    std::string host;
    if (hostPart.starts_with('[')) {
        size_t close = hostPart.find(']');
        if (close == std::string::npos) return std::nullopt;
        std::string_view inside = std::string_view(hostPart).substr(1, close - 1);
        bool literal = !inside.empty() && inside.find(':') != std::string_view::npos &&
                       std::all_of(inside.begin(), inside.end(),
                                   [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.'; });
        if (!literal) return std::nullopt;
        std::string_view after = std::string_view(hostPart).substr(close + 1);
        if (!after.empty() && (after.size() < 2 || after[0] != ':' || !allDigits(after.substr(1)))) return std::nullopt;
        host = hostPart.substr(0, close + 1);
    } else {
        // The last colon splits off the port; an earlier one stays in the host for hostKind to
        // judge.
        size_t colon = hostPart.rfind(':');
        if (colon == std::string::npos) {
            host = hostPart;
        } else {
            std::string_view port = std::string_view(hostPart).substr(colon + 1);
            if (port.empty() || !allDigits(port)) return std::nullopt;
            unsigned value = 0;
            for (char c : port) {
                value = value * 10 + static_cast<unsigned>(c - '0');
                // Checked after each digit, so `value` cannot overflow however long the port is:
                // the largest value reached is 65535 * 10 + 9.
                if (value > 65535) return std::nullopt;
            }
            host = hostPart.substr(0, colon);
        }
    }

    // Drops one final dot: "example.com.:8080" becomes "example.com:8080". The port holds only
    // digits, so replaceAll cannot touch it. The size test keeps a lone "." from becoming an empty
    // host.
    if (host.size() >= 2 && host.ends_with('.')) {
        std::string stripped = host.substr(0, host.size() - 1);
        hostPart = replaceAll(hostPart, host, stripped);
        host = std::move(stripped);
    }

    const char* scheme = "https";
    switch (hostKind(host)) {
    case HostKind::invalid:
        return std::nullopt;
    case HostKind::local:
        scheme = "http";
        break;
    case HostKind::public_:
        scheme = "https";
        break;
    }
    return Url::parse(std::string(scheme) + "://" + hostPart + std::string(rest));
}

bool isCompleteAddress(const Url& url) {
    const std::string& scheme = url.scheme();
    if (scheme.empty()) return false;
    if (scheme == "http" || scheme == "https") return !url.host().empty();
    if (scheme == "file") return !url.path().empty();
    return true;
}

std::optional<ResolvedInput> resolveInput(std::string_view rawText, SearchEngineTerms defaultEngine,
                                          std::span<const SearchEngineTerms> keywordEngines) {
    std::string_view text = text::trimWhitespace(rawText);
    if (text.empty()) return std::nullopt;

    // Searches for the whole trimmed text, keyword included, and gives nothing only when the
    // fallback template fails too.
    auto search = [&]() -> std::optional<ResolvedInput> {
        if (auto url = searchURL(text, defaultEngine.searchTemplate))
            return ResolvedInput{ResolvedInput::Kind::search, std::move(*url)};
        return std::nullopt;
    };

    // "keyword query", the keyword optionally written "!keyword".
    if (size_t blank = text.find(' '); blank != std::string_view::npos) {
        // The typed keyword is lower-cased but the shortcut is not, so a shortcut with capitals
        // cannot match. "!W cats" looks up "w" with the query "cats"; only one "!" is dropped.
        std::string keyword = text::toLower(text.substr(0, blank));
        if (keyword.starts_with('!')) keyword.erase(0, 1);
        std::string_view query = text::trimSpaces(text.substr(blank + 1));
        if (!query.empty()) {
            auto engine = std::find_if(keywordEngines.begin(), keywordEngines.end(),
                                       [&](const SearchEngineTerms& e) { return e.shortcut == keyword; });
            // An unknown keyword, or an engine whose template gives no address, falls through to
            // the default search below.
            if (engine != keywordEngines.end())
                if (auto url = searchWith(engine->searchTemplate, encodeSearchQuery(query)))
                    return ResolvedInput{ResolvedInput::Kind::search, std::move(*url)};
        }
    }

    // Must come before the scheme and host steps, so that "note: buy milk" is searched and not
    // read as the scheme "note".
    if (containsWhitespace(text)) return search();

    if (auto scheme = explicitScheme(text)) {
        if (contains(kSearchedSchemes, *scheme)) return search();
        if (contains(kCheckedSchemes, *scheme)) {
            // An incomplete address such as "http:" becomes a search instead of an error.
            auto url = Url::parse(text);
            if (url && isCompleteAddress(*url)) return ResolvedInput{ResolvedInput::Kind::url, std::move(*url)};
            return search();
        }
        // The text before the colon was a host name ("host.example:abc").
        if (scheme->find('.') != std::string::npos) return search();
        if (auto url = Url::parse(text)) return ResolvedInput{ResolvedInput::Kind::url, std::move(*url)};
        return search();
    }

    if (auto url = guessWebURL(text)) return ResolvedInput{ResolvedInput::Kind::url, std::move(*url)};
    return search();
}

}  // namespace quarn
