/*
 * Checks how a page's address and whether all its content came securely combine into one security
 * state, and which label each state has.
 */
#include "tabs/SecurityState.hpp"

#include <gtest/gtest.h>

using namespace quarn;
using S = SecurityState;

TEST(SecurityState, ClassifiesPagesByAddress) {
    struct Case {
        const char* address;
        // In these rows it matters for https alone, where false turns secure into mixed; http
        // addresses are local or insecure either way.
        bool onlySecure;
        S expected;
    } cases[] = {
        {"https://example.com/", true, S::secure},
        {"https://example.com/", false, S::mixed},
        {"HTTPS://EXAMPLE.COM/", true, S::secure},
        {"http://localhost:8080/", false, S::local},
        {"http://192.168.1.20/", false, S::local},
        {"http://[::1]/", false, S::local},
        {"http://printer.lan/", true, S::local},
        {"http://nas.home/", false, S::local},
        {"http://example.com/", true, S::insecure},
        {"http://intranet/", false, S::insecure},  // single label other than localhost
        {"http://10.0.0.300.example/", false, S::insecure},
        {"file:///home/a/page.html", false, S::local},
        {"about:blank", false, S::none},
        {"zododezozod://results?q=x", false, S::none},
        {"data:text/html,hi", true, S::none},
    };
    // The parse result is passed on unchecked, so an address that did not parse would be judged as
    // none, like the missing address below.
    for (const auto& c : cases) EXPECT_EQ(securityState(Url::parse(c.address), c.onlySecure), c.expected) << c.address;
    EXPECT_EQ(securityState(std::nullopt, true), S::none);
}

TEST(SecurityState, Labels) {
    EXPECT_EQ(label(S::none), "");
    EXPECT_EQ(label(S::secure), "Secure connection");
    EXPECT_EQ(label(S::mixed), "Connection partly insecure");
    EXPECT_EQ(label(S::insecure), "Connection not secure");
    EXPECT_EQ(label(S::local), "Local page");
}
