/*
 * Turns an engine error into what the error page shows and tells which errors deserve no page.
 * makePageError keeps the engine's code, domain and message for the technical details and asks
 * kindOf for the kind, from which title and message pick their texts. isIgnorableNavigationError
 * is a separate test on the same domain and code, and makePageError does not apply it, so a caller
 * has to ask it first.
 */
#include "tabs/PageError.hpp"

#include "base/I18n.hpp"

#include <climits>
#include <string_view>

namespace quarn {

namespace {

using Kind = PageError::Kind;

// Both ends of the code range are included; a single code is written as the same number twice.
struct KindRule {
    std::string_view domain;
    int firstCode;
    int lastCode;
    Kind kind;
};

// How the errors that WebKitGTK, libsoup and GIO report for a load map to
// the kinds of the error page. Anything not listed is `other`.
constexpr KindRule kKindRules[] = {
    {"g-io-error-quark", 38, 38, Kind::offline},               // G_IO_ERROR_NETWORK_UNREACHABLE
    {"g-io-error-quark", 44, 44, Kind::offline},               // G_IO_ERROR_CONNECTION_CLOSED: connection lost
    {"g-resolver-error-quark", 0, 1, Kind::hostNotFound},      // G_RESOLVER_ERROR_NOT_FOUND, _TEMPORARY_FAILURE
    {"g-io-error-quark", 28, 28, Kind::hostNotFound},          // G_IO_ERROR_HOST_NOT_FOUND
    {"g-io-error-quark", 24, 24, Kind::timeout},               // G_IO_ERROR_TIMED_OUT
    {"g-tls-error-quark", INT_MIN, INT_MAX, Kind::tls},        // every TLS failure, bad certificates included
    {"g-io-error-quark", 37, 37, Kind::connection},            // G_IO_ERROR_HOST_UNREACHABLE
    {"g-io-error-quark", 39, 39, Kind::connection},            // G_IO_ERROR_CONNECTION_REFUSED
    {"soup-session-error-quark", 0, 1, Kind::connection},      // SOUP_SESSION_ERROR_PARSING, _ENCODING: bad response
};

// Both parts have to match, because a number has meaning only within its domain: code 19 is a
// cancellation under g-io-error-quark and nothing special elsewhere.
struct IgnorableRule {
    std::string_view domain;
    int code;
};

constexpr IgnorableRule kIgnorable[] = {
    {"WebKitNetworkError", 302},  // WEBKIT_NETWORK_ERROR_CANCELLED
    {"g-io-error-quark", 19},     // G_IO_ERROR_CANCELLED
    {"WebKitPolicyError", 102},   // WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE
};

}  // namespace

std::string PageError::title(Kind kind) {
    switch (kind) {
        case Kind::offline: return tr("You are offline");
        case Kind::hostNotFound: return tr("This site can\u2019t be found");
        case Kind::timeout: return tr("The site took too long to respond");
        case Kind::tls: return tr("A secure connection could not be established");
        case Kind::connection: return tr("The site refused the connection");
        case Kind::blocked: return tr("Navigation blocked");
        case Kind::other: break;
    }
    // The kind `other` leaves the switch and shares this general text.
    return tr("This page could not be loaded");
}

std::string PageError::message(Kind kind) {
    switch (kind) {
        case Kind::offline: return tr("Check your network connection, then try again.");
        case Kind::hostNotFound:
            return tr("Check the address for typing mistakes. The site may also be temporarily unavailable.");
        case Kind::timeout: return tr("The server may be busy or unreachable. Try again in a moment.");
        case Kind::tls:
            return tr("The site\u2019s certificate or encryption is not valid. Quarn Browser does not offer a way to "
                      "bypass this check, because doing so would expose what you send to the site.");
        case Kind::connection: return tr("The server is not accepting connections at this address or port.");
        case Kind::blocked: return tr("Quarn Browser stopped this navigation to protect you.");
        case Kind::other: break;
    }
    return tr("Try reloading the page.");
}

PageError::Kind PageError::kindOf(const std::string& domain, int code) {
    // The first matching row wins. Code 0 shows why the domain is compared: from
    // g-resolver-error-quark it gives hostNotFound, from soup-session-error-quark connection. Code
    // 39 of g-io-error-quark gives connection, and code 1 of that domain matches no row and ends
    // as `other`.
    for (const auto& rule : kKindRules)
        if (rule.domain == domain && code >= rule.firstCode && code <= rule.lastCode) return rule.kind;
    return Kind::other;
}

PageError makePageError(const EngineError& error, const std::optional<Url>& url) {
    PageError page;
    page.url = url;
    // The caller's address takes precedence; the engine's text is parsed only as a substitute, and
    // if it does not parse the page error has no address.
    if (!page.url && error.failingURL) page.url = Url::parse(*error.failingURL);
    page.code = error.code;
    page.domain = error.domain;
    page.detail = error.message;
    page.kind = PageError::kindOf(error.domain, error.code);
    return page;
}

bool isIgnorableNavigationError(const EngineError& error) {
    for (const auto& rule : kIgnorable)
        if (rule.domain == error.domain && rule.code == error.code) return true;
    return false;
}

}  // namespace quarn
