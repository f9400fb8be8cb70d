/*
 * Splits an address into scheme, user info, host, port, path, query and fragment, normalises them
 * and rebuilds one canonical string. Url::parse takes the scheme first, then cuts off the fragment
 * and the query, then the authority; what remains is the path. Hosts go through parseHost, which
 * picks the IPv6, IPv4, domain or opaque form, and paths through parsePath, which resolves dot
 * segments. Url::hostOf tries the plainHost scan first and falls back to parse, so the two must
 * agree on the host. href_ is derived from the other fields, so code that changes one must call
 * serialize afterwards.
 */
#include "base/Url.hpp"

#include "base/Text.hpp"

#include <unicode/uidna.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace quarn {

namespace {

bool isAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
// The caller must have checked isHexDigit: other characters give a meaningless number. 'B' is
// lowered to 'b' and gives 1 + 10 = 11.
int hexValue(char c) {
    if (isAsciiDigit(c)) return c - '0';
    return asciiLower(c) - 'a' + 10;
}

std::string asciiLowered(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = asciiLower(c);
    return out;
}

// Expects a lower-case scheme. The list serves twice: parse leaves out a port equal to the
// default, and isSpecialScheme treats a scheme that has a default as special.
std::optional<uint16_t> defaultPort(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

// "file" is named separately because it is special but has no default port.
bool isSpecialScheme(std::string_view scheme) { return scheme == "file" || defaultPort(scheme).has_value(); }

// Percent-encode sets of the URL Standard, for ASCII bytes; bytes >= 0x80 are always encoded.
enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, UserInfo };

// '%' is in none of the sets, so escapes already in the input pass through as written: "%20" stays
// "%20" and does not become "%2520".
bool inSet(unsigned char c, EncodeSet set) {
    // This test must come before the strchr calls: strchr finds the terminating NUL of its string,
    // so a zero byte would otherwise match by accident.
    if (c < 0x20 || c >= 0x7F) return true;
    switch (set) {
    case EncodeSet::C0Control:
        return false;
    case EncodeSet::Fragment:
        return std::strchr(" \"<>`", c) != nullptr;
    case EncodeSet::Query:
        return std::strchr(" \"#<>", c) != nullptr;
    case EncodeSet::SpecialQuery:
        return std::strchr(" \"#<>'", c) != nullptr;
    case EncodeSet::Path:
        return std::strchr(" \"#<>?^`{}", c) != nullptr;
    case EncodeSet::UserInfo:
        return std::strchr(" \"#<>?`{}/:;=@[\\]^|", c) != nullptr;
    }
    return true;
}

void appendEncoded(std::string& out, std::string_view s, EncodeSet set) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // The loop variable is unsigned so that bytes from 0x80 up compare as large values and index
    // kHex correctly; a space (0x20) in the Path set becomes "%20".
    for (unsigned char c : s) {
        if (inSet(c, set)) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        } else {
            out += static_cast<char>(c);
        }
    }
}

std::string encoded(std::string_view s, EncodeSet set) {
    std::string out;
    appendEncoded(out, s, set);
    return out;
}


// --- hosts -----------------------------------------------------------------

bool isForbiddenHostCodePoint(char c) {
    // NUL is compared on its own because strchr would report the string's terminator as a match
    // for it.
    return c == '\0' || c == '\t' || c == '\n' || c == '\r' || std::strchr(" #/:<>?@[\\]^|", c) != nullptr;
}

bool isForbiddenDomainCodePoint(char c) {
    auto u = static_cast<unsigned char>(c);
    return isForbiddenHostCodePoint(c) || u < 0x20 || c == '%' || u == 0x7F;
}

// Takes the text between the brackets and fills eight 16-bit pieces from left to right. compress
// remembers the piece index just after the "::", or -1 while none has been seen; the pieces behind
// it are moved to the end once their number is known.
std::optional<std::array<uint16_t, 8>> parseIPv6(std::string_view in) {
    std::array<uint16_t, 8> address{};
    int pieceIndex = 0, compress = -1;
    size_t p = 0, n = in.size();
    // Reads past the end as NUL, which is no digit, colon or dot, so the checks below need no
    // bounds tests of their own.
    auto at = [&](size_t i) { return i < n ? in[i] : '\0'; };
    if (at(p) == ':') {
        // A leading colon is valid only as the first half of "::".
        if (at(p + 1) != ':') return std::nullopt;
        p += 2;
        // The "::" takes up one zero piece itself, so the index moves on before it is stored.
        compress = ++pieceIndex;
    }
    while (p < n) {
        // Guards the writes to address below: text left over after eight pieces is an error.
        if (pieceIndex == 8) return std::nullopt;
        if (in[p] == ':') {
            // A second "::" would leave it open how many zeros each one stands for.
            if (compress != -1) return std::nullopt;
            ++p;
            compress = ++pieceIndex;
            continue;
        }
        unsigned value = 0;
        int length = 0;
        while (length < 4 && p < n && isHexDigit(in[p])) {
            value = value * 16 + static_cast<unsigned>(hexValue(in[p]));
            ++p;
            ++length;
        }
        // The digits just read belong to a dotted IPv4 tail, not to a hex piece, so the position
        // goes back over them and they are read again as decimal.
        if (at(p) == '.') {
            if (length == 0) return std::nullopt;
            p -= static_cast<size_t>(length);
            // The tail fills two pieces, so it can start at piece 6 at the latest.
            if (pieceIndex > 6) return std::nullopt;
            int numbersSeen = 0;
            while (p < n) {
                // -1 means that no digit has been read yet, which tells a lone "0" from a leading
                // zero: "0" is accepted, "01" is refused.
                int piece = -1;
                if (numbersSeen > 0) {
                    if (in[p] == '.' && numbersSeen < 4)
                        ++p;
                    else
                        return std::nullopt;
                }
                if (!isAsciiDigit(at(p))) return std::nullopt;
                while (isAsciiDigit(at(p))) {
                    int digit = in[p] - '0';
                    if (piece == -1)
                        piece = digit;
                    else if (piece == 0)
                        return std::nullopt;
                    else
                        piece = piece * 10 + digit;
                    if (piece > 255) return std::nullopt;
                    ++p;
                }
                address[static_cast<size_t>(pieceIndex)] =
                    static_cast<uint16_t>(address[static_cast<size_t>(pieceIndex)] * 0x100 + piece);
                ++numbersSeen;
                if (numbersSeen == 2 || numbersSeen == 4) ++pieceIndex;
            }
            if (numbersSeen != 4) return std::nullopt;
            break;
        } else if (at(p) == ':') {
            ++p;
            // One colon at the very end is refused. In "1::" another colon still follows here, and
            // the next round takes it as the compression.
            if (p == n) return std::nullopt;
        } else if (p < n) {
            return std::nullopt;
        }
        address[static_cast<size_t>(pieceIndex++)] = static_cast<uint16_t>(value);
    }
    if (compress != -1) {
        // Moves the pieces read after "::" to the end, last one first. For "1::2" the pieces are
        // 1, 0, 2 with compress 2 and pieceIndex 3, so one swap exchanges places 2 and 7 and
        // leaves 1, six zeros, 2.
        int swaps = pieceIndex - compress;
        pieceIndex = 7;
        while (pieceIndex != 0 && swaps > 0) {
            std::swap(address[static_cast<size_t>(pieceIndex)], address[static_cast<size_t>(compress + swaps - 1)]);
            --pieceIndex;
            --swaps;
        }
    } else if (pieceIndex != 8) {
        // Without "::" all eight pieces must be written out.
        return std::nullopt;
    }
    return address;
}

// Writes the pieces in lower-case hex without leading zeros, brackets included.
std::string serializeIPv6(const std::array<uint16_t, 8>& a) {
    // The first longest run of two or more zero pieces becomes "::".
    int bestStart = -1, bestLen = 1;
    for (int i = 0; i < 8;) {
        if (a[static_cast<size_t>(i)] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && a[static_cast<size_t>(j)] == 0) ++j;
        // bestLen starts at 1, so a single zero piece is never shortened, and the strict
        // comparison keeps the first of two equally long runs.
        if (j - i > bestLen) {
            bestStart = i;
            bestLen = j - i;
        }
        i = j;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "[";
    bool ignore0 = false;
    for (int i = 0; i < 8; ++i) {
        if (ignore0 && a[static_cast<size_t>(i)] == 0) continue;
        ignore0 = false;
        if (i == bestStart) {
            // The piece before the run has already written its own colon, so one more is enough:
            // 1, six zeros, 2 gives "[1::2]". Only a run at the very start needs both.
            out += i == 0 ? "::" : ":";
            ignore0 = true;
            continue;
        }
        uint16_t v = a[static_cast<size_t>(i)];
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            int d = (v >> shift) & 0xF;
            // Skips leading zeros but always writes the last digit, so a zero piece outside the
            // run still appears as "0".
            if (d || started || shift == 0) {
                out += kHex[d];
                started = true;
            }
        }
        if (i != 7) out += ':';
    }
    return out + "]";
}

// One part of a dotted IPv4 address: decimal, "0x" hex or leading-zero octal.
std::optional<uint64_t> parseIPv4Number(std::string_view s) {
    if (s.empty()) return std::nullopt;
    unsigned radix = 10;
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        // Nothing may be left after the prefix: a bare "0x" passes the loop below without a digit
        // and counts as 0.
        s.remove_prefix(2);
        radix = 16;
    } else if (s.size() >= 2 && s[0] == '0') {
        s.remove_prefix(1);
        radix = 8;
    }
    uint64_t value = 0;
    for (char c : s) {
        unsigned d;
        if (isAsciiDigit(c))
            d = static_cast<unsigned>(c - '0');
        else if (radix == 16 && isHexDigit(c))
            d = static_cast<unsigned>(hexValue(c));
        else
            return std::nullopt;
        if (d >= radix) return std::nullopt;
        value = value * radix + d;
        // The cap keeps long digit strings from overflowing 64 bits. It lies above the largest
        // limit parseIPv4 applies, 2^32, so a capped value is still refused there.
        if (value > (uint64_t{1} << 40)) value = uint64_t{1} << 40;  // already out of range
    }
    return value;
}

// Always returns at least one part, the empty text giving one empty part, so callers may use
// back() without a check. A trailing dot gives an empty last part.
std::vector<std::string_view> splitDots(std::string_view s) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        size_t dot = s.find('.', start);
        parts.push_back(s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return parts;
}

// Decides whether parseHost must read the host as IPv4. One trailing dot is ignored.
bool endsInANumber(std::string_view host) {
    auto parts = splitDots(host);
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    std::string_view last = parts.back();
    if (!last.empty() && std::all_of(last.begin(), last.end(), isAsciiDigit)) return true;
    return parseIPv4Number(last).has_value();
}

std::optional<std::string> parseIPv4(std::string_view host) {
    auto parts = splitDots(host);
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return std::nullopt;
    std::vector<uint64_t> numbers;
    for (auto part : parts) {
        auto n = parseIPv4Number(part);
        if (!n) return std::nullopt;
        numbers.push_back(*n);
    }
    for (size_t i = 0; i + 1 < numbers.size(); ++i)
        if (numbers[i] > 255) return std::nullopt;
    // With n parts the last may take 5 - n bytes: below 2^32 when it stands alone, below 256 when
    // it is the fourth.
    if (numbers.back() >= (uint64_t{1} << (8 * (5 - numbers.size())))) return std::nullopt;
    uint64_t address = numbers.back();
    for (size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
    return std::to_string(address >> 24) + '.' + std::to_string((address >> 16) & 0xFF) + '.' +
           std::to_string((address >> 8) & 0xFF) + '.' + std::to_string(address & 0xFF);
}

// Opened on first use and then shared by all calls. A failed open is kept as null and not tried
// again, so callers must handle null: domainToAscii refuses the name, unicodeHost keeps the ASCII
// form.
const UIDNA* uts46() {
    static const UIDNA* idna = [] {
        UErrorCode status = U_ZERO_ERROR;
        UIDNA* p = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                                       UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                   &status);
        return U_SUCCESS(status) ? p : nullptr;
    }();
    return idna;
}

// Errors that the URL Standard does not check (CheckHyphens and VerifyDnsLength are off).
constexpr uint32_t kIgnoredIdnaErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                        UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                        UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

std::optional<std::string> domainToAscii(std::string_view domain) {
    // Plain ASCII names without punycode labels only need lower-casing.
    bool plain = std::all_of(domain.begin(), domain.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (plain) {
        std::string lowered = asciiLowered(domain);
        for (auto label : splitDots(lowered))
            if (label.starts_with("xn--")) plain = false;
        // A label starting with "xn--" clears the flag above, because punycode must be decoded and
        // checked even though it is ASCII.
        if (plain) return lowered;
    }
    const UIDNA* idna = uts46();
    if (!idna) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    // A first guess at the size. On overflow ICU reports the length it needs, and the second call
    // runs with a buffer of exactly that length.
    std::string out(domain.size() * 4 + 64, '\0');
    int32_t len = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                                         static_cast<int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        info = UIDNA_INFO_INITIALIZER;
        out.assign(static_cast<size_t>(len), '\0');
        len = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                                     static_cast<int32_t>(out.size()), &info, &status);
    }
    if (U_FAILURE(status) || (info.errors & ~kIgnoredIdnaErrors) != 0 || len <= 0) return std::nullopt;
    out.resize(static_cast<size_t>(len));
    return out;
}

// Returns the host in its serialised form, or nothing if it is not valid. The input must not hold
// user info or a port; special selects domain rules over the opaque form that other schemes use.
std::optional<std::string> parseHost(std::string_view input, bool special) {
    if (input.starts_with('[')) {
        if (!input.ends_with(']')) return std::nullopt;
        auto address = parseIPv6(input.substr(1, input.size() - 2));
        if (!address) return std::nullopt;
        return serializeIPv6(*address);
    }
    if (!special) {
        for (char c : input)
            if (isForbiddenHostCodePoint(c)) return std::nullopt;
        return encoded(input, EncodeSet::C0Control);
    }
    // The order matters: escapes are decoded before the name is mapped, and forbidden characters
    // are looked for only afterwards, so that "%2F" or a character that maps to a forbidden one is
    // caught too.
    std::string domain = percentDecoded(input);
    if (!text::isValidUtf8(domain)) return std::nullopt;
    auto ascii = domainToAscii(domain);
    if (!ascii) return std::nullopt;
    for (char c : *ascii)
        if (isForbiddenDomainCodePoint(c)) return std::nullopt;
    // The IPv4 check sees the mapped name, so digits written as escapes or in full width are
    // recognised as well.
    if (endsInANumber(*ascii)) return parseIPv4(*ascii);
    return ascii;
}

bool isPlainHostChar(char c) { return isAsciiAlpha(c) || isAsciiDigit(c) || c == '-' || c == '_' || c == '.'; }

// The host of a plain address, or nothing where only the full parse can tell:
// user info, escapes, punycode, IP addresses, file hosts, anything unusual.
// What it does take, the full parse would take the same way: the host as
// written, lower-cased for a special scheme. Past the host only the bytes
// matter that can fail the parse: ASCII is always valid UTF-8, and controls,
// spaces and tabs there are dropped or escaped, not refused.
std::optional<std::string> plainHost(std::string_view text) {
    // Collects the bits of all bytes, so that one test of the top bit afterwards shows whether the
    // text is pure ASCII.
    unsigned char high = 0;
    for (char c : text) high |= static_cast<unsigned char>(c);
    if ((high & 0x80) != 0 || text.empty() || !isAsciiAlpha(text[0])) return std::nullopt;
    size_t colon = 1;
    while (colon < text.size() && (isAsciiAlpha(text[colon]) || isAsciiDigit(text[colon]) || text[colon] == '+' ||
                                   text[colon] == '-' || text[colon] == '.'))
        ++colon;
    // The size test guarantees a character after "://", which the file case below reads without
    // checking.
    if (!text.substr(colon).starts_with("://") || colon + 3 == text.size()) return std::nullopt;
    // Lower-cased in place: the special schemes are all short.
    char buffer[8];
    const size_t length = std::min(colon, sizeof buffer);
    for (size_t i = 0; i < length; ++i) buffer[i] = asciiLower(text[i]);
    const std::string_view scheme(buffer, length);
    // A scheme longer than the buffer was cut off, so the length is tested as well: the shortened
    // text must not be mistaken for a special scheme.
    const bool special = colon <= sizeof buffer && isSpecialScheme(scheme);
    const size_t start = colon + 3;
    // "file:///x" has an empty host; a named one may be a drive letter or "localhost".
    if (special && scheme == "file") return text[start] == '/' ? std::optional<std::string>("") : std::nullopt;

    size_t end = start;
    while (end < text.size() && isPlainHostChar(text[end])) ++end;
    const std::string_view written = text.substr(start, end - start);
    if (written.empty()) return std::nullopt;
    if (end < text.size() && text[end] == ':') {
        // The port is not returned but must be checked, since parse refuses one above 65535.
        // Testing after each digit also keeps the sum from overflowing.
        uint32_t port = 0;
        for (++end; end < text.size() && isAsciiDigit(text[end]); ++end)
            if ((port = port * 10 + static_cast<uint32_t>(text[end] - '0')) > 65535) return std::nullopt;
    }
    if (end < text.size()) {
        const char c = text[end];
        // Another character here, such as '@' or '%', means that the text read so far may not be
        // the whole host.
        if (c != '/' && c != '?' && c != '#' && !(special && c == '\\')) return std::nullopt;
    }
    if (!special) return std::string(written);

    std::string host(written);
    for (char& c : host) c = asciiLower(c);
    // Only a label starting with a digit can make the host an IPv4 address.
    std::string_view last = host;
    // Finds the last label the way endsInANumber does, ignoring one trailing dot: "a.b.7." gives
    // "7" and is left to the full parse.
    if (last.ends_with('.')) last.remove_suffix(1);
    if (const size_t dot = last.rfind('.'); dot != std::string_view::npos) last.remove_prefix(dot + 1);
    if (!last.empty() && isAsciiDigit(last.front())) return std::nullopt;
    if (host.starts_with("xn--") || host.find(".xn--") != std::string::npos) return std::nullopt;
    return host;
}

// --- paths -----------------------------------------------------------------

bool isSingleDot(std::string_view s) { return s == "." || asciiLowered(s) == "%2e"; }
bool isDoubleDot(std::string_view s) {
    // The shortest form is ".." and the longest "%2e%2e", so other lengths are ruled out before a
    // lower-cased copy is made.
    if (s.size() < 2 || s.size() > 6) return false;
    std::string l = asciiLowered(s);
    return l == ".." || l == ".%2e" || l == "%2e." || l == "%2e%2e";
}
bool isNormalizedDriveLetter(std::string_view s) { return s.size() == 2 && isAsciiAlpha(s[0]) && s[1] == ':'; }
bool isDriveLetter(std::string_view s) {
    return s.size() == 2 && isAsciiAlpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

// `text` starts with a separator; returns the serialised path.
std::string parsePath(std::string_view text, bool special, bool isFile) {
    // A backslash separates segments only under special schemes; elsewhere it is part of the
    // segment.
    auto isSeparator = [&](char c) { return c == '/' || (special && c == '\\'); };
    std::vector<std::string> segments;
    size_t pos = 1;
    for (;;) {
        size_t next = pos;
        while (next < text.size() && !isSeparator(text[next])) ++next;
        std::string_view segment = text.substr(pos, next - pos);
        bool atEnd = next >= text.size();
        if (isDoubleDot(segment)) {
            // A file path never climbs above its drive letter.
            if (!segments.empty() && !(isFile && segments.size() == 1 && isNormalizedDriveLetter(segments[0])))
                segments.pop_back();
            // Dots at the end name a directory, so an empty segment is added to keep the final
            // slash: "/a/../b/." gives "/b/", and "/a/.." gives "/".
            if (atEnd) segments.emplace_back();
        } else if (isSingleDot(segment)) {
            if (atEnd) segments.emplace_back();
        } else {
            std::string s = encoded(segment, EncodeSet::Path);
            // Only the first segment of a file path can be a drive letter; "C|" is stored as "C:"
            // so that the test for ".." above recognises it.
            if (isFile && segments.empty() && isDriveLetter(s)) s[1] = ':';
            segments.push_back(std::move(s));
        }
        if (atEnd) break;
        pos = next + 1;
    }
    std::string out;
    for (const auto& s : segments) out += '/' + s;
    return out;
}

}  // namespace

std::optional<std::string> Url::hostOf(std::string_view text) {
    if (auto host = plainHost(text)) return host;
    auto url = parse(text);
    if (!url) return std::nullopt;
    return url->host();
}

// The string is static, so the returned reference stays valid after the call.
const std::string& Url::empty() {
    static const std::string e;
    return e;
}

std::optional<Url> Url::parse(std::string_view raw) {
    // Leading and trailing C0 controls and spaces are dropped, tabs and line breaks removed.
    while (!raw.empty() && static_cast<unsigned char>(raw.front()) <= 0x20) raw.remove_prefix(1);
    while (!raw.empty() && static_cast<unsigned char>(raw.back()) <= 0x20) raw.remove_suffix(1);
    std::string input;
    input.reserve(raw.size());
    for (char c : raw)
        if (c != '\t' && c != '\n' && c != '\r') input += c;
    if (!text::isValidUtf8(input)) return std::nullopt;

    // Scheme.
    if (input.empty() || !isAsciiAlpha(input[0])) return std::nullopt;
    size_t colon = 1;
    while (colon < input.size() &&
           (isAsciiAlpha(input[colon]) || isAsciiDigit(input[colon]) || std::strchr("+-.", input[colon])))
        ++colon;
    if (colon >= input.size() || input[colon] != ':') return std::nullopt;

    Url url;
    url.scheme_ = asciiLowered(std::string_view(input).substr(0, colon));
    url.special_ = isSpecialScheme(url.scheme_);
    const bool special = url.special_;
    const bool isFile = url.scheme_ == "file";
    std::string_view rest = std::string_view(input).substr(colon + 1);
    auto isSlash = [&](char c) { return c == '/' || (special && c == '\\'); };

    // Split off the fragment and the query: they end everything before them.
    size_t hash = rest.find('#');
    // The fragment goes first because a '?' after '#' belongs to it: "a#b?c" has no query.
    if (hash != std::string_view::npos) {
        url.fragment_ = encoded(rest.substr(hash + 1), EncodeSet::Fragment);
        rest = rest.substr(0, hash);
    }
    size_t question = rest.find('?');
    std::optional<std::string_view> rawQuery;
    if (question != std::string_view::npos) {
        rawQuery = rest.substr(question + 1);
        rest = rest.substr(0, question);
    }

    bool hasAuthority = rest.size() >= 2 && isSlash(rest[0]) && isSlash(rest[1]);
    // Special schemes other than file need both slashes, so "http:x" and "http:/x" are refused.
    if (special && !isFile && !hasAuthority) return std::nullopt;
    if (isFile && (rest.empty() || !isSlash(rest[0]))) return std::nullopt;

    std::string_view pathText;
    if (hasAuthority) {
        rest.remove_prefix(2);
        if (special && !isFile)
            while (!rest.empty() && isSlash(rest.front())) rest.remove_prefix(1);
        size_t end = 0;
        while (end < rest.size() && !isSlash(rest[end])) ++end;
        std::string_view authority = rest.substr(0, end);
        pathText = rest.substr(end);

        if (isFile) {
            if (isDriveLetter(authority)) {
                // "file://C:/x" names a path on a drive, not a host.
                url.host_ = "";
                // Parses rest and not pathText, because the drive letter is the first segment of
                // the path.
                url.path_ = parsePath("/" + std::string(rest), true, true);
            } else {
                // A file authority is taken whole as a host, with no split for user info or port;
                // a ':' or '@' in it is refused by parseHost.
                auto host = authority.empty() ? std::optional<std::string>("") : parseHost(authority, true);
                if (!host) return std::nullopt;
                url.host_ = *host == "localhost" ? "" : *host;
                url.path_ = parsePath(pathText.empty() ? "/" : pathText, true, true);
            }
        } else {
            std::string_view hostPort = authority;
            size_t at = authority.rfind('@');
            if (at != std::string_view::npos) {
                std::string_view userInfo = authority.substr(0, at);
                hostPort = authority.substr(at + 1);
                size_t c = userInfo.find(':');
                url.user_ = encoded(userInfo.substr(0, c), EncodeSet::UserInfo);
                if (c != std::string_view::npos) url.password_ = encoded(userInfo.substr(c + 1), EncodeSet::UserInfo);
                if (hostPort.empty()) return std::nullopt;
            }
            // The port colon is the first one outside brackets.
            size_t portColon = std::string_view::npos;
            bool inBrackets = false;
            // Colons inside brackets belong to an IPv6 address: "[::1]:8080" splits at the colon
            // after the bracket.
            for (size_t i = 0; i < hostPort.size(); ++i) {
                if (hostPort[i] == '[') inBrackets = true;
                if (hostPort[i] == ']') inBrackets = false;
                if (hostPort[i] == ':' && !inBrackets) {
                    portColon = i;
                    break;
                }
            }
            std::string_view hostText = hostPort.substr(0, portColon);
            std::string_view portText =
                portColon == std::string_view::npos ? std::string_view() : hostPort.substr(portColon + 1);
            if (hostText.empty()) {
                if (special) return std::nullopt;
                if (url.hasCredentials() || portColon != std::string_view::npos || at != std::string_view::npos)
                    return std::nullopt;
            }
            auto host = hostText.empty() ? std::optional<std::string>("") : parseHost(hostText, special);
            if (!host) return std::nullopt;
            url.host_ = std::move(*host);
            if (!portText.empty()) {
                uint32_t port = 0;
                for (char c : portText) {
                    if (!isAsciiDigit(c)) return std::nullopt;
                    port = port * 10 + static_cast<uint32_t>(c - '0');
                    // Checked after each digit, so a long run of digits cannot overflow.
                    if (port > 65535) return std::nullopt;
                }
                // A scheme without a default port compares unequal here, so its port is always
                // kept. For http, "80" and "0080" are both dropped.
                if (port != defaultPort(url.scheme_)) url.port_ = static_cast<uint16_t>(port);
            }
            if (!pathText.empty())
                url.path_ = parsePath(pathText, special, false);
            else if (special)
                url.path_ = "/";
        }
    } else if (!rest.empty() && isSlash(rest[0])) {
        url.path_ = parsePath(rest, special, isFile);
        if (isFile) url.host_ = "";
    } else {
        // No slash follows the scheme, as in "mailto:x": the rest is one opaque text in which dots
        // and slashes have no meaning.
        url.opaquePath_ = true;
        url.path_ = encoded(rest, EncodeSet::C0Control);
    }

    // "?" with nothing after it stores an empty query, which is not the same as none: serialize
    // writes the '?' again.
    if (rawQuery) url.query_ = encoded(*rawQuery, special ? EncodeSet::SpecialQuery : EncodeSet::Query);
    url.serialize();
    return url;
}

// Rebuilds href_ from the parts. A host that is set but empty still writes "//", while an unset
// one does not.
void Url::serialize() {
    href_ = scheme_ + ':';
    if (host_) {
        href_ += "//";
        if (!user_.empty() || (password_ && !password_->empty())) {
            href_ += user_;
            if (password_ && !password_->empty()) href_ += ':' + *password_;
            href_ += '@';
        }
        href_ += *host_;
        if (port_) href_ += ':' + std::to_string(*port_);
    } else if (!opaquePath_ && path_.starts_with("//")) {
        href_ += "/.";  // keeps the path from reading as an authority
    }
    href_ += path_;
    if (query_) href_ += '?' + *query_;
    if (fragment_) href_ += '#' + *fragment_;
}

// For display: turns punycode labels back into Unicode. If ICU is unavailable or reports an error
// that is not ignored, the ASCII host is returned instead.
std::string Url::unicodeHost() const {
    const std::string& ascii = host();
    if (!special_ || ascii.empty() || ascii.starts_with('[') || ascii.find("xn--") == std::string::npos) return ascii;
    const UIDNA* idna = uts46();
    if (!idna) return ascii;
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    std::string out(ascii.size() * 4 + 16, '\0');
    int32_t len = uidna_nameToUnicodeUTF8(idna, ascii.data(), static_cast<int32_t>(ascii.size()), out.data(),
                                          static_cast<int32_t>(out.size()), &info, &status);
    if (U_FAILURE(status) || (info.errors & ~kIgnoredIdnaErrors) != 0 || len <= 0) return ascii;
    out.resize(static_cast<size_t>(len));
    return out;
}

// Works on a copy and rebuilds its href_; without that call the copy would still show the old user
// info.
Url Url::withoutUserInfo() const {
    Url copy = *this;
    copy.user_.clear();
    copy.password_.reset();
    copy.serialize();
    return copy;
}

Url Url::withoutFragment() const {
    Url copy = *this;
    copy.fragment_.reset();
    copy.serialize();
    return copy;
}

// Decodes in a single pass, so "%2541" gives "%41" and not "A". A '%' without two hex digits stays
// as it is. The result can hold arbitrary bytes, NUL included, which is why parseHost checks it
// for valid UTF-8.
std::string percentDecoded(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && isHexDigit(s[i + 1]) && isHexDigit(s[i + 2])) {
            out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

}  // namespace quarn
