/*
 * Checks the way from an engine error to the words on the error page. PageError::kindOf picks a
 * kind from the domain and code together, makePageError adds the address and keeps the technical
 * parts, and title and message supply the text for a kind. isIgnorableNavigationError looks at the
 * engine error itself and sorts out failures that are no real errors, such as a cancelled load.
 */
#include "tabs/PageError.hpp"

#include <gtest/gtest.h>

using namespace quarn;
using K = PageError::Kind;

TEST(PageError, MapsEngineErrorsToKinds) {
    // A code means nothing without its domain: 0 is hostNotFound from the resolver, tls from the
    // TLS domain, connection from soup and other from g-io. Pairs that no rule knows end as
    // K::other, and no row here leads to K::blocked.
    struct Case {
        const char* domain;
        int code;
        K kind;
    } cases[] = {
        {"g-io-error-quark", 38, K::offline},              // network unreachable
        {"g-io-error-quark", 44, K::offline},              // connection closed
        {"g-resolver-error-quark", 0, K::hostNotFound},    // name not found
        {"g-resolver-error-quark", 1, K::hostNotFound},    // temporary failure
        {"g-resolver-error-quark", 2, K::other},           // resolver internal error
        {"g-io-error-quark", 28, K::hostNotFound},
        {"g-io-error-quark", 24, K::timeout},
        {"g-tls-error-quark", 0, K::tls},
        {"g-tls-error-quark", 2, K::tls},                  // bad certificate
        {"g-tls-error-quark", 5, K::tls},                  // certificate required
        {"g-io-error-quark", 39, K::connection},           // refused
        {"g-io-error-quark", 37, K::connection},           // host unreachable
        {"soup-session-error-quark", 0, K::connection},    // unparsable response
        {"soup-session-error-quark", 2, K::other},         // too many redirects
        {"g-io-error-quark", 0, K::other},
        {"WebKitNetworkError", 399, K::other},
        {"WebKitPolicyError", 101, K::other},
        {"WebKitPolicyError", 103, K::other},              // restricted port
        {"WebKitPolicyError", 199, K::other},
        {"g-io-error-quark-x", 39, K::other},               // the domain must match exactly
        {"", 24, K::other},
    };
    // The rows with a longer and an empty domain use codes 39 and 24, which g-io would map to
    // connection and timeout. Matching by prefix or by code alone would therefore fail here.
    for (const auto& c : cases) EXPECT_EQ(PageError::kindOf(c.domain, c.code), c.kind) << c.domain << " " << c.code;
}

TEST(PageError, IsMadeFromAnEngineError) {
    EngineError error{"g-io-error-quark", 39, "Could not connect: Connection refused", "http://127.0.0.1:9/a"};
    // With no address given, the failing address in the engine error is parsed and used.
    PageError fromFailingURL = makePageError(error, std::nullopt);
    EXPECT_EQ(fromFailingURL.url, Url::parse("http://127.0.0.1:9/a"));
    EXPECT_EQ(fromFailingURL.kind, K::connection);
    EXPECT_EQ(fromFailingURL.code, 39);
    EXPECT_EQ(fromFailingURL.domain, "g-io-error-quark");
    EXPECT_EQ(fromFailingURL.detail, "Could not connect: Connection refused");

    // A given address wins, although the error still names another one.
    EXPECT_EQ(makePageError(error, Url::parse("https://given.example/")).url, Url::parse("https://given.example/"));
    // An address that can't be parsed, or none at all, still gives an error, only without a URL.
    error.failingURL = "not an address";
    EXPECT_EQ(makePageError(error, std::nullopt).url, std::nullopt);
    error.failingURL.reset();
    EXPECT_EQ(makePageError(error, std::nullopt).url, std::nullopt);
}

TEST(PageError, TitlesAndMessages) {
    EXPECT_EQ(PageError::title(K::offline), "You are offline");
    EXPECT_EQ(PageError::message(K::offline), "Check your network connection, then try again.");
    // The apostrophe is the typographic one, U+2019; a straight one in the text would not compare
    // equal.
    EXPECT_EQ(PageError::title(K::hostNotFound), "This site can\u2019t be found");
    EXPECT_EQ(PageError::title(K::timeout), "The site took too long to respond");
    EXPECT_EQ(PageError::title(K::tls), "A secure connection could not be established");
    EXPECT_EQ(PageError::message(K::tls),
              "The site\u2019s certificate or encryption is not valid. Quarn Browser does not offer a way to bypass "
              "this check, because doing so would expose what you send to the site.");
    EXPECT_EQ(PageError::title(K::connection), "The site refused the connection");
    EXPECT_EQ(PageError::message(K::connection), "The server is not accepting connections at this address or port.");
    EXPECT_EQ(PageError::title(K::blocked), "Navigation blocked");
    EXPECT_EQ(PageError::message(K::blocked), "Quarn Browser stopped this navigation to protect you.");
    EXPECT_EQ(PageError::title(K::other), "This page could not be loaded");
    EXPECT_EQ(PageError::message(K::other), "Try reloading the page.");
}

TEST(PageError, IgnorableFailures) {
    // Ignorable failures are picked by exact domain and code. Each domain with a true row also has
    // a false one, such as policy code 102 beside 101, so skipping a whole domain would hide
    // failures the user has to see.
    struct Case {
        const char* domain;
        int code;
        bool ignorable;
    } cases[] = {
        {"WebKitNetworkError", 302, true},   // cancelled
        {"g-io-error-quark", 19, true},      // cancelled
        {"WebKitPolicyError", 102, true},    // became a download or went to another application
        {"WebKitPolicyError", 101, false},   // cannot show the address
        {"WebKitPolicyError", 100, false},
        {"WebKitNetworkError", 399, false},
        {"g-io-error-quark", 39, false},
        {"g-tls-error-quark", 2, false},
    };
    // The message and failing address are left empty, so the answer rests on domain and code
    // alone.
    for (const auto& c : cases)
        EXPECT_EQ(isIgnorableNavigationError(EngineError{c.domain, c.code, "", std::nullopt}), c.ignorable)
            << c.domain << " " << c.code;
}
