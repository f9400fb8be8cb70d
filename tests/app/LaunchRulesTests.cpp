/*
 * Tests the decisions made at launch as plain functions: which addresses to open, which feature to
 * show and when, whether this is a test host, and how arguments combine with environment
 * variables. Variable lookups are passed in as functions backed by maps, so no test depends on the
 * real environment.
 */
#include "app/LaunchOverrides.hpp"
#include "app/LaunchRules.hpp"

#include <gtest/gtest.h>

#include <map>

using namespace quarn;

namespace {

std::vector<std::string> texts(const std::vector<Url>& urls) {
    std::vector<std::string> out;
    for (const auto& url : urls) out.push_back(url.absoluteString());
    return out;
}

}  // namespace

TEST(LaunchRules, OpenURLsDropEmptyAndUnparsablePieces) {
    EXPECT_EQ(texts(launch::openURLs("https://a.test/,,http://b.test/x")),
              (std::vector<std::string>{"https://a.test/", "http://b.test/x"}));
    // Pieces are not trimmed: " https://c.test" still parses (the parser
    // drops leading blanks), a bare word does not.
    EXPECT_EQ(texts(launch::openURLs("not an address,https://c.test,")), (std::vector<std::string>{"https://c.test/"}));
    EXPECT_TRUE(launch::openURLs("").empty());
    EXPECT_TRUE(launch::openURLs(",,,").empty());
}

TEST(LaunchRules, HandedOverAddressesKeepOnlyWebAndFileSchemesInAnyCase) {
    const std::vector<std::string> given = {
        "mailto:someone@example.com", "FILE:///tmp/page.html", "HTTPS://Example.COM/a", "http://b.test/",
        "ftp://c.test/",              "no scheme at all",      "javascript:alert(1)",
    };
    EXPECT_EQ(texts(launch::acceptedHandedOverURLs(given)),
              (std::vector<std::string>{"file:///tmp/page.html", "https://example.com/a", "http://b.test/"}));
}

TEST(LaunchRules, FeatureNamesAreExactAndTheDelayDefaultsToSixSeconds) {
    EXPECT_EQ(launch::featureCommand("flow"), CommandID::showFlow);
    EXPECT_EQ(launch::featureCommand("newtab"), CommandID::newTab);
    EXPECT_EQ(launch::featureCommand("orbit"), CommandID::commandOrbit);
    EXPECT_EQ(launch::featureCommand("Flow"), std::nullopt);
    EXPECT_EQ(launch::featureCommand("settings"), std::nullopt);

    using std::chrono::milliseconds;
    EXPECT_EQ(launch::featureDelay(std::nullopt), milliseconds(6000));
    // Zero and negative delays count as not given, so a feature cannot be made to show at once.
    // Fractions survive: 2.5 seconds is 2500 ms.
    EXPECT_EQ(launch::featureDelay(0.0), milliseconds(6000));
    EXPECT_EQ(launch::featureDelay(-1.0), milliseconds(6000));
    EXPECT_EQ(launch::featureDelay(2.5), milliseconds(2500));
}

TEST(LaunchRules, LaunchTimeFileHasItsExactBytes) {
    EXPECT_EQ(launch::launchTimeFileText(412), "{\"launchToFirstWindowMs\": 412}\n");
    const auto elapsed = launch::millisecondsSinceProcessStart();
    ASSERT_TRUE(elapsed.has_value());
    EXPECT_GE(*elapsed, 0);
    // A day is a loose limit for a test run, yet it still catches a time counted from 1970 or
    // given in a finer unit.
    EXPECT_LT(*elapsed, 24LL * 3600 * 1000);
}

TEST(LaunchRules, TestHostComesFromEitherVariable) {
    const auto with = [](std::map<std::string, std::string> variables) {
        // The map is captured by value, so the pointers returned stay valid while the lookup
        // exists. A null pointer means the variable is not set, as with getenv.
        return launch::isTestHost([variables](const char* name) -> const char* {
            auto found = variables.find(name);
            return found == variables.end() ? nullptr : found->second.c_str();
        });
    };
    EXPECT_FALSE(with({}));
    EXPECT_TRUE(with({{"XCTestConfigurationFilePath", ""}}));
    EXPECT_TRUE(with({{"QRN_TEST_HOST", "1"}}));
    // This variable is judged by its value and not by its presence: "1" counts and "0" does not.
    EXPECT_FALSE(with({{"QRN_TEST_HOST", "0"}}));
}

TEST(LaunchOverrides, ArgumentsWinOverEnvironmentVariablesAndLeaveTheRest) {
    const std::vector<std::string> argv = {"quarn", "-QRNOpenURLs", "https://a.test,https://b.test", "https://c.test",
                                           "--new-window", "-QRNVeru", "flow", "-QRNPerfLog"};
    const std::map<std::string, std::string> variables = {
        {"QRNVeru", "palette"}, {"QRNDataDir", "/tmp/root"}, {"PATH", "/bin"}};
    const auto parsed = parseLaunchArguments(argv, [&](const char* name) -> const char* {
        auto found = variables.find(name);
        return found == variables.end() ? nullptr : found->second.c_str();
    });
    // A recognised flag is removed together with the value after it, and the rest keep their
    // order. The closing -QRNPerfLog has no value, so it appears neither here nor among the
    // overrides.
    EXPECT_EQ(parsed.remaining, (std::vector<std::string>{"quarn", "https://c.test", "--new-window"}));
    const UserDefaults::Overrides expected = {
        {"QRNOpenURLs", "https://a.test,https://b.test"}, {"QRNVeru", "flow"}, {"QRNDataDir", "/tmp/root"}};
    // QRNVeru is "flow" from the arguments although the environment says "palette". QRNDataDir
    // comes from the environment because no argument gives it, and PATH is not picked up.
    EXPECT_EQ(parsed.overrides, expected);
}
