/*
 * Checks how text handed to an intent becomes a URL, given the user's settings. openAddressURL
 * accepts only something that reads as a web address and otherwise gives invalidAddress, while
 * searchWebURL puts any words into the template of the engine chosen by searchEngineID. Both
 * return a result that must be tested before its URL or error is read.
 */
#include "app/SystemIntents.hpp"

#include <gtest/gtest.h>

using namespace quarn;

namespace {

AppSettings withEngine(const std::string& id) {
    AppSettings settings;
    settings.searchEngineID = id;
    return settings;
}

}  // namespace

TEST(SystemIntents, OpenAddressTakesWebAddressesOnly) {
    // An engine is set, so "two plain words" could be searched for; the intent must still refuse
    // it.
    const AppSettings settings = withEngine("google");
    struct Case {
        const char* typed;
        const char* opened;  // nullptr: the intent fails
    };
    // A bare host gains https and a final slash; an explicit http address keeps its scheme, port
    // and path.
    const Case cases[] = {
        {"example.com", "https://example.com/"},
        {"http://localhost:8080/x", "http://localhost:8080/x"},
        {"two plain words", nullptr},         // a search, not an address
        {"g cats", nullptr},                  // a built-in engine's keyword search
        {"file:///etc/hosts", nullptr},       // not http or https
        {"mailto:someone@example.com", nullptr},
        {"   ", nullptr},
    };
    for (const Case& c : cases) {
        const auto result = intents::openAddressURL(c.typed, settings);
        if (c.opened) {
            ASSERT_TRUE(result.has_value()) << c.typed;
            EXPECT_EQ(result->absoluteString(), c.opened) << c.typed;
        } else {
            ASSERT_FALSE(result.has_value()) << c.typed;
            EXPECT_EQ(result.error(), IntentError::invalidAddress);
        }
    }
    EXPECT_EQ(intentErrorMessage(IntentError::invalidAddress), "This is not a web address Quarn Browser can open.");
}

TEST(SystemIntents, SearchWebEncodesTheQueryIntoTheCurrentEngine) {
    auto result = intents::searchWebURL("rock & roll", withEngine("duckduckgo"));
    ASSERT_TRUE(result.has_value());
    // A space becomes %20, not "+", and "&" becomes %26, as a bare one would start a new query
    // parameter.
    EXPECT_EQ(result->absoluteString(), "https://duckduckgo.com/?q=rock%20%26%20roll");

    // Letters of any script and "-._~" stay; everything else is escaped.
    result = intents::searchWebURL("café-1.2_3~x/y?", withEngine("google"));
    ASSERT_TRUE(result.has_value());
    // "é" is escaped as its two UTF-8 bytes, C3 and A9.
    EXPECT_EQ(result->absoluteString(), "https://www.google.com/search?q=caf%C3%A9-1.2_3~x%2Fy%3F");

    // Every "%s" of a custom template is filled.
    AppSettings custom;
    custom.customSearchEngines = {{"mine", "Mine", "https://find.test/%s?again=%s", "m"}};
    custom.searchEngineID = "mine";
    result = intents::searchWebURL("a b", custom);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->absoluteString(), "https://find.test/a%20b?again=a%20b");
}
