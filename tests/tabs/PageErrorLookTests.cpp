/*
 * Checks how a page error is presented: PageErrorLook::of gives each kind a symbol, a tint and
 * perhaps a button, and detailsText joins the technical parts of the error into two lines.
 */
#include "tabs/PageErrorLook.hpp"

#include <gtest/gtest.h>

using namespace quarn;
using K = PageError::Kind;
using T = PageErrorLook::Tint;

TEST(PageErrorLook, EachKindHasItsSymbolTintAndButton) {
    struct Case {
        K kind;
        const char* symbol;
        T tint;
        // Empty means no button; of these kinds only K::blocked has none.
        std::optional<std::string> action;
    } cases[] = {
        {K::offline, "wifi.slash", T::secondary, "Try Again"},
        {K::hostNotFound, "questionmark.circle", T::secondary, "Try Again"},
        {K::timeout, "clock.badge.exclamationmark", T::secondary, "Try Again"},
        {K::tls, "lock.slash", T::orange, "Try Again"},
        {K::connection, "xmark.octagon", T::secondary, "Try Again"},
        {K::blocked, "hand.raised", T::orange, std::nullopt},
        {K::other, "exclamationmark.triangle", T::secondary, "Try Again"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol);
        const auto look = PageErrorLook::of(c.kind);
        EXPECT_EQ(look.symbol, c.symbol);
        EXPECT_EQ(look.tint, c.tint);
        EXPECT_EQ(look.actionTitle(), c.action);
    }
}

TEST(PageErrorLook, DetailsTextIsDomainBlankSignedCodeThenTheDetail) {
    struct Case {
        const char* domain;
        // The lowest row value is written as -2147483647L - 1 because 2147483648 is read before
        // its minus sign and doesn't fit a 32-bit long.
        long code;
        const char* detail;
        const char* expected;
    } cases[] = {
        {"NSURLErrorDomain", -1009, "The Internet connection appears to be offline.",
         "NSURLErrorDomain -1009\nThe Internet connection appears to be offline."},
        {"g-io-error-quark", 39, "Could not connect: Connection refused",
         "g-io-error-quark 39\nCould not connect: Connection refused"},
        {"WebKitPolicyError", 103, "", "WebKitPolicyError 103\n"},
        {"", 0, "", " 0\n"},
        // A detail that looks like a format stays as it is.
        {"g-tls-error-quark", -2147483647L - 1, "100%s bad", "g-tls-error-quark -2147483648\n100%s bad"},
    };
    for (const auto& c : cases) {
        PageError error{std::nullopt, K::other, c.code, c.domain, c.detail};
        // The blank and the line break stay even around empty parts: no domain, code 0 and no
        // detail give " 0\n".
        EXPECT_EQ(PageErrorLook::detailsText(error), c.expected);
    }
}
