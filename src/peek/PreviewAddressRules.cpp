/*
 * Decides whether a link preview may be fetched, by classing hosts and binary addresses as private
 * or not. isPreviewAllowed and allowsLocalPreviews lower-case the URL's host and hand it to
 * isPrivateHost, which tries names first and literal addresses after. Literals not settled as text
 * end as bytes in isPrivateIPv4 or isPrivateIPv6, where socket addresses go too. The IPv4 ranges
 * are written out a second time in isPrivateDottedDecimal, so a changed range has to change in
 * both places.
 */
#include "peek/PreviewAddressRules.hpp"

#include "base/Text.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace quarn {

namespace {

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Up to 18 digits fit a 64-bit unsigned long without overflow. A longer piece is not read but
// answered as ULONG_MAX, which as a first number falls under a >= 224.
std::optional<unsigned long> decimalNumber(std::string_view s) {
    if (s.empty() || s.size() > 18) return s.empty() ? std::nullopt : std::optional<unsigned long>(ULONG_MAX);
    unsigned long value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    return value;
}

// The plain rule on four dotted decimal numbers (numbers past 255 are not refused:
// a first number of 300 counts as multicast).
bool isPrivateDottedDecimal(std::string_view host) {
    std::vector<unsigned long> numbers;
    size_t start = 0;
    while (start <= host.size()) {
        size_t dot = host.find('.', start);
        if (dot == std::string_view::npos) dot = host.size();
        const std::string_view piece = host.substr(start, dot - start);
        // Empty pieces are skipped, so "10..0.0.1" still gives the four numbers 10, 0, 0, 1 and is
        // private.
        if (!piece.empty()) {
            auto number = decimalNumber(piece);
            if (!number) return false;
            numbers.push_back(*number);
        }
        start = dot + 1;
    }
    if (numbers.size() != 4) return false;
    const unsigned long a = numbers[0];
    const unsigned long b = numbers[1];
    return a == 0 || a == 10 || (a == 100 && b >= 64 && b <= 127) || a == 127 || (a == 169 && b == 254) ||
           (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168) || a >= 224;
}

std::array<uint8_t, 4> embeddedIPv4(const std::array<uint8_t, 16>& a, size_t offset) {
    return {a[offset], a[offset + 1], a[offset + 2], a[offset + 3]};
}

bool allZero(const std::array<uint8_t, 16>& a, size_t from, size_t to) {
    return std::all_of(a.begin() + static_cast<long>(from), a.begin() + static_cast<long>(to),
                       [](uint8_t b) { return b == 0; });
}

}  // namespace

bool isPrivateIPv4(std::array<uint8_t, 4> address) {
    const unsigned a = address[0];
    const unsigned b = address[1];
    return a == 0 || a == 10 || (a == 100 && b >= 64 && b <= 127) || a == 127 || (a == 169 && b == 254) ||
           (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168) || a >= 224;
}

bool isPrivateIPv6(const std::array<uint8_t, 16>& a) {
    if (a[0] == 0xfe && a[1] >= 0x80) return true;  // fe80::/10 link-local, fec0::/10 site-local
    if ((a[0] & 0xfe) == 0xfc) return true;         // fc00::/7 unique local
    if (a[0] == 0xff) return true;                  // ff00::/8 multicast
    if (allZero(a, 0, 10) && a[10] == 0xff && a[11] == 0xff) return true;  // ::ffff:0:0/96, all of it
    if (allZero(a, 0, 12)) return isPrivateIPv4(embeddedIPv4(a, 12));      // ::, ::1 and IPv4-compatible
    if (a[0] == 0x00 && a[1] == 0x64 && a[2] == 0xff && a[3] == 0x9b && allZero(a, 4, 12)) {
        return isPrivateIPv4(embeddedIPv4(a, 12));  // 64:ff9b::/96 (NAT64)
    }
    if (a[0] == 0x20 && a[1] == 0x02) return isPrivateIPv4(embeddedIPv4(a, 2));  // 2002::/16 (6to4)
    return false;
}

bool isPrivateSocketAddress(const sockaddr* address, size_t length) {
    // Whatever cannot be read as IPv4 or IPv6 counts as private: null, another family, or a length
    // too short for the family. The structures are copied out because the caller's buffer need not
    // be aligned for them.
    if (!address) return true;
    if (address->sa_family == AF_INET && length >= sizeof(sockaddr_in)) {
        sockaddr_in v4;
        std::memcpy(&v4, address, sizeof v4);
        std::array<uint8_t, 4> bytes;
        std::memcpy(bytes.data(), &v4.sin_addr, 4);
        return isPrivateIPv4(bytes);
    }
    if (address->sa_family == AF_INET6 && length >= sizeof(sockaddr_in6)) {
        sockaddr_in6 v6;
        std::memcpy(&v6, address, sizeof v6);
        std::array<uint8_t, 16> bytes;
        std::memcpy(bytes.data(), &v6.sin6_addr, 16);
        return isPrivateIPv6(bytes);
    }
    return true;
}

bool isPrivateHost(std::string_view host) {
    while (!host.empty() && (host.front() == '[' || host.front() == ']')) host.remove_prefix(1);
    while (!host.empty() && (host.back() == '[' || host.back() == ']')) host.remove_suffix(1);
    if (host.size() > 1 && host.back() == '.') host.remove_suffix(1);

    if (host == "localhost") return true;
    for (std::string_view suffix : {".localhost", ".local", ".internal", ".lan", ".home.arpa"}) {
        if (endsWith(host, suffix)) return true;
    }
    const bool hasDot = host.find('.') != std::string_view::npos;
    const bool hasColon = host.find(':') != std::string_view::npos;
    // Besides single labels this catches an empty host and an address written as one number, such
    // as 2130706433 for 127.0.0.1.
    if (!hasDot && !hasColon) return true;

    const std::string text(host);
    if (hasColon) {
        if (host == "::1" || host == "::" || host.starts_with("fe80:") || host.starts_with("fc") ||
            host.starts_with("fd") || host.starts_with("::ffff:")) {
            return true;
        }
        std::array<uint8_t, 16> bytes;
        return inet_pton(AF_INET6, text.c_str(), bytes.data()) == 1 && isPrivateIPv6(bytes);
    }
    if (isPrivateDottedDecimal(host)) return true;
    // Shorthand, octal and hexadecimal forms (127.1, 0177.0.0.1, 0x7f.0.0.1) read as
    // the resolver and the URL parser read them.
    in_addr v4;
    // glibc's inet_aton accepts an address followed by white space and other text, so hosts
    // containing white space are kept away from it.
    if (host.find_first_of(" \t\n\r\v\f") == std::string_view::npos && inet_aton(text.c_str(), &v4) == 1) {
        std::array<uint8_t, 4> bytes;
        std::memcpy(bytes.data(), &v4, 4);
        return isPrivateIPv4(bytes);
    }
    return false;
}

bool isPreviewAllowed(const Url& url, bool allowLocal) {
    if (url.scheme() != "http" && url.scheme() != "https") return false;
    const std::string host = text::toLower(url.host());
    if (host.empty()) return false;
    if (url.hasCredentials()) return false;
    // allowLocal lifts only this last check; the scheme, host and credential rules above hold
    // either way.
    return allowLocal || !isPrivateHost(host);
}

bool allowsLocalPreviews(const std::optional<Url>& pageAddress) {
    if (!pageAddress) return false;
    if (pageAddress->scheme() == "file") return true;
    if (pageAddress->scheme() != "http" && pageAddress->scheme() != "https") return false;
    const std::string host = text::toLower(pageAddress->host());
    // The empty check is needed because isPrivateHost counts an empty host as private.
    return !host.empty() && isPrivateHost(host);
}

}  // namespace quarn
