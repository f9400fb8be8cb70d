/*
 * Feeds a table of override maps through UserDefaults into loadBackendConfiguration and compares
 * the resulting base URL and relying party with literal values. The address leads: when it is
 * absent or refused, a relying party given beside it is dropped too, while an accepted address
 * keeps the built-in relying party unless one is given. The built-in default is pinned first,
 * because the fallback rows expect those same literals.
 */
#include "account/BackendConfiguration.hpp"
#include "app/UserDefaults.hpp"

#include <gtest/gtest.h>

using namespace quarn;

TEST(BackendConfiguration, OverridesAreHonouredOnlyWithASafeAddress) {
    const BackendConfiguration& fallback = BackendConfiguration::builtInDefault();
    EXPECT_EQ(fallback.baseURL.absoluteString(), "https://api.quarn.io/");
    EXPECT_EQ(fallback.relyingParty, "api.quarn.io");

    struct Case {
        UserDefaults::Overrides given;
        std::string baseURL;
        std::string relyingParty;
    };
    const std::string fallbackURL = "https://api.quarn.io/";
    const std::string fallbackRP = "api.quarn.io";
    // Plain http passes for loopback hosts: 127.x.x.x, [::1] and localhost. A name that merely
    // begins with "127." or "localhost." does not count, nor does the private address 10.0.0.1.
    const Case cases[] = {
        {{}, fallbackURL, fallbackRP},
        {{{"QRNRelyingParty", "alone.test"}}, fallbackURL, fallbackRP},
        {{{"QRNBackendURL", "not an address"}, {"QRNRelyingParty", "x.test"}}, fallbackURL, fallbackRP},
        {{{"QRNBackendURL", "mailto:x@y.test"}, {"QRNRelyingParty", "x.test"}}, fallbackURL, fallbackRP},
        {{{"QRNBackendURL", "ftp://files.test/"}, {"QRNRelyingParty", "x.test"}}, fallbackURL, fallbackRP},
        // Plain http would carry the bearer token and key proofs in the clear.
        {{{"QRNBackendURL", "http://example.com"}, {"QRNRelyingParty", "x.test"}}, fallbackURL, fallbackRP},
        {{{"QRNBackendURL", "http://127.evil.test"}}, fallbackURL, fallbackRP},
        {{{"QRNBackendURL", "http://localhost.evil.test"}}, fallbackURL, fallbackRP},
        {{{"QRNBackendURL", "http://10.0.0.1"}}, fallbackURL, fallbackRP},
        {{{"QRNBackendURL", "http://127.0.0.1:8080"}}, "http://127.0.0.1:8080/", fallbackRP},
        {{{"QRNBackendURL", "http://127.9.8.7/base"}}, "http://127.9.8.7/base", fallbackRP},
        {{{"QRNBackendURL", "http://127.1"}}, "http://127.0.0.1/", fallbackRP},
        {{{"QRNBackendURL", "http://[::1]:9000"}}, "http://[::1]:9000/", fallbackRP},
        {{{"QRNBackendURL", "http://LOCALHOST:3000"}, {"QRNRelyingParty", "localhost"}}, "http://localhost:3000/",
         "localhost"},
        {{{"QRNBackendURL", "https://b.test"}, {"QRNRelyingParty", ""}}, "https://b.test/", ""},
        {{{"QRNBackendURL", "https://b.test/base?x=1"}, {"QRNRelyingParty", "b.test"}}, "https://b.test/base?x=1",
         "b.test"},
    };
    for (const Case& c : cases) {
        // Rows without an address have nothing to look up, so presence is tested first.
        SCOPED_TRACE(c.given.contains("QRNBackendURL") ? c.given.at("QRNBackendURL") : "(absent)");
        UserDefaults defaults(std::nullopt, c.given);
        const auto loaded = loadBackendConfiguration(defaults);
        EXPECT_EQ(loaded.baseURL.absoluteString(), c.baseURL);
        EXPECT_EQ(loaded.relyingParty, c.relyingParty);
    }
}
