#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// An absolute URL, parsed and serialised the way the web engine does (the
// WHATWG URL Standard), so that absoluteString() compares equal to the text
// WebKit reports: "HTTPS://Example.COM:443" -> "https://example.com/",
// "https://münchen.example" -> "https://xn--mnchen-3ya.example/".
//
// parse() takes absolute URL text only; text without a scheme ("example.com")
// fails, while "localhost:3000" is the scheme "localhost" with the path "3000"
// (turning typed text into an address is InputResolution's job). It is
// stricter than the standard where the standard would repair text that is not
// a complete address: "http:" and friends must be followed by "//", and
// "file:" by "/".
class Url {
public:
    static std::optional<Url> parse(std::string_view text);
    // The host parse(text) would give, as host() gives it; nothing where parse
    // fails. A plain address (ASCII, "scheme://", a host of letters, digits,
    // "-", "_" and ".", maybe a port) is read without parsing the rest.
    static std::optional<std::string> hostOf(std::string_view text);

    // Lower-case, without the ":".
    const std::string& scheme() const { return scheme_; }
    // http, https, ws, wss, ftp, file.
    bool isSpecial() const { return special_; }

    // The serialised host: lower-case ASCII (punycode) for the special schemes,
    // IPv6 in brackets, as written for other schemes; empty when there is none.
    const std::string& host() const { return host_ ? *host_ : empty(); }
    // True when the URL has an authority ("//"), even with an empty host (file:///x).
    bool hasAuthority() const { return host_.has_value(); }
    // The host with punycode labels shown in their own script (for display and checks).
    std::string unicodeHost() const;
    // An explicit port other than the scheme's default.
    std::optional<uint16_t> port() const { return port_; }

    // Percent-encoded as in the address text.
    const std::string& user() const { return user_; }
    // Present when the user-info held a ":", even with an empty password.
    const std::optional<std::string>& password() const { return password_; }
    bool hasCredentials() const { return !user_.empty() || password_.has_value(); }

    // The serialised path: "/a/b" or, for addresses such as "mailto:x", the opaque text "x".
    const std::string& path() const { return path_; }
    bool hasOpaquePath() const { return opaquePath_; }
    // Without the "?" / "#"; absent is not the same as empty ("https://a/?").
    const std::optional<std::string>& query() const { return query_; }
    const std::optional<std::string>& fragment() const { return fragment_; }

    const std::string& absoluteString() const { return href_; }

    Url withoutUserInfo() const;
    Url withoutFragment() const;

    bool operator==(const Url& other) const { return href_ == other.href_; }
    std::strong_ordering operator<=>(const Url& other) const { return href_ <=> other.href_; }

private:
    Url() = default;
    void serialize();
    static const std::string& empty();

    std::string scheme_;
    bool special_ = false;
    std::string user_;
    std::optional<std::string> password_;
    std::optional<std::string> host_;
    std::optional<uint16_t> port_;
    std::string path_;
    bool opaquePath_ = false;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
    std::string href_;
};

// Percent escapes decoded byte for byte; a "+" stays a plus sign and a broken
// escape stays as written. The result need not be valid UTF-8.
std::string percentDecoded(std::string_view s);

}  // namespace quarn

template <>
struct std::hash<quarn::Url> {
    size_t operator()(const quarn::Url& u) const noexcept { return std::hash<std::string>{}(u.absoluteString()); }
};
