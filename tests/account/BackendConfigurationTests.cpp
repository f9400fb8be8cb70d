#include "account/BackendConfiguration.hpp"
#include "app/UserDefaults.hpp"

#include <gtest/gtest.h>

using namespace quarn;

TEST(BackendConfiguration, OverridesAreHonouredOnlyWithAValidAddress) {
    const BackendConfiguration& fallback = BackendConfiguration::builtInDefault();
    EXPECT_EQ(fallback.baseURL.absoluteString(), "https://api.quarn.io/");
    EXPECT_EQ(fallback.relyingParty, "api.quarn.io");

    struct Case {
        UserDefaults::Overrides given;
        std::string baseURL;
        std::string relyingParty;
    };
    const Case cases[] = {
        {{}, "https://api.quarn.io/", "api.quarn.io"},
        {{{"QRNRelyingParty", "alone.test"}}, "https://api.quarn.io/", "api.quarn.io"},
        {{{"QRNBackendURL", "not an address"}, {"QRNRelyingParty", "x.test"}}, "https://api.quarn.io/", "api.quarn.io"},
        {{{"QRNBackendURL", "mailto:x@y.test"}}, "https://api.quarn.io/", "api.quarn.io"},
        {{{"QRNBackendURL", "http://127.0.0.1:8443/base"}}, "http://127.0.0.1:8443/base", "api.quarn.io"},
        {{{"QRNBackendURL", "https://b.test"}, {"QRNRelyingParty", ""}}, "https://b.test/", ""},
        {{{"QRNBackendURL", "https://b.test"}, {"QRNRelyingParty", "b.test"}}, "https://b.test/", "b.test"},
    };
    for (const Case& c : cases) {
        UserDefaults defaults(std::nullopt, c.given);
        const auto loaded = loadBackendConfiguration(defaults);
        EXPECT_EQ(loaded.baseURL.absoluteString(), c.baseURL);
        EXPECT_EQ(loaded.relyingParty, c.relyingParty);
    }
}
