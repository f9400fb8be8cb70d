#include "tabs/ContentRules.hpp"

#include "tabs/BuiltInBlockLists.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

namespace quarn {
namespace {

using Hosts = std::vector<std::string>;

TEST(ContentRules, RuleDocumentTextAndIdentifier) {
    EXPECT_EQ(ruleDocumentText(Json::array()), "[]");
    EXPECT_EQ(ruleListIdentifier("[]"), "quarnbrowser-blocker-9612b07b5ecb5a5") << "no leading zero";
    EXPECT_EQ(compileRuleListDocument(false, false, {}, {}), "quarnbrowser-blocker-9612b07b5ecb5a5");
    // FNV-1a reference values.
    EXPECT_EQ(ruleListIdentifier(""), "quarnbrowser-blocker-cbf29ce484222325");
    EXPECT_EQ(ruleListIdentifier("a"), "quarnbrowser-blocker-af63dc4c8601ec8c");

    EXPECT_EQ(hostPattern("Ads.Example"), R"(^[^:]+://+([^:/]+\.)?ads\.example[:/])");
    EXPECT_EQ(ruleDocumentText(contentRulesForDomains(false, false, {"Ads.Example"}, {"Site.Example"})),
              R"([{"action":{"type":"block"},"trigger":{"load-type":["third-party"],)"
              R"("url-filter":"^[^:]+://+([^:/]+\\.)?ads\\.example[:/]"}},)"
              R"({"action":{"type":"ignore-previous-rules"},"trigger":{"if-top-url":)"
              R"(["^[^:]+://+([^:/]+\\.)?site\\.example[:/]"],"url-filter":".*"}}])");

    const auto a = compileRuleListDocument(true, false, {}, {});
    EXPECT_EQ(a, compileRuleListDocument(true, false, {}, {})) << "equal documents, equal identifiers";
    EXPECT_NE(a, compileRuleListDocument(true, true, {}, {}));
    EXPECT_NE(a, compileRuleListDocument(true, false, {}, {"site.example"}));
    EXPECT_EQ(a, ruleListIdentifier(ruleDocumentText(contentRulesForDomains(true, false, {}, {}))));
}

// The service writes the document text directly; it must be the text of the document.
TEST(ContentRules, DirectTextEqualsTheWrittenDocument) {
    struct Case {
        bool trackers, ads;
        Hosts sources, disabled;
    };
    Hosts many;
    for (int i = 0; i < 41'000; ++i) many.push_back("h" + std::to_string(i) + ".example");
    const std::vector<Case> cases = {
        {false, false, {}, {}},
        {true, true, {}, {}},
        {false, false, {}, {"Site.Example", "a.example", "localhost"}},
        {true, false, {"Mixed.Case.Example", "x-y.example", "10.0.0.1"}, {"b.example"}},
        {true, true, many, {"site.example"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.disabled));
        auto rules = contentRulesForDomains(c.trackers, c.ads, c.sources, c.disabled);
        auto document = buildRuleDocument(c.trackers, c.ads, c.sources, c.disabled);
        EXPECT_EQ(document.text, ruleDocumentText(rules));
        EXPECT_EQ(document.ruleCount, rules.size());
    }
}

// A large document is compiled in parts; together they must block exactly
// what the whole document blocks, and the exception rule must reach every part.
TEST(ContentRules, PartsHoldTheDocumentsRulesInOrderEachWithTheException) {
    struct Case {
        std::string name;
        size_t hosts;
        Hosts disabled;
        size_t parts;
    };
    const std::vector<Case> cases = {
        {"exactly one part's worth", kBlockRulesPerPart, {"site.example"}, 1},
        {"one block rule more", kBlockRulesPerPart + 1, {"site.example"}, 2},
        {"several parts, no switched-off site", 2 * kBlockRulesPerPart + 7, {}, 3},
        {"several parts with switched-off sites", 3 * kBlockRulesPerPart, {"b.example", "a.example"}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Hosts hosts;
        for (size_t i = 0; i < c.hosts; ++i) hosts.push_back("h" + std::to_string(i) + ".example");
        const auto document = buildRuleDocument(false, false, hosts, c.disabled);
        ASSERT_EQ(document.parts.size(), c.parts);
        if (c.parts == 1) {
            EXPECT_EQ(document.parts[0], document.text) << "a small document is compiled as it is hashed";
            continue;
        }

        const Json whole = Json::parse(document.text);
        const bool hasException = !c.disabled.empty();
        const Json exception = hasException ? whole.back() : Json();
        Json blockRules = Json::array();
        for (const auto& text : document.parts) {
            const Json part = Json::parse(text);
            ASSERT_TRUE(part.is_array());
            size_t blocks = part.size();
            if (hasException) {
                EXPECT_EQ(part.back(), exception) << "the exception rule closes every part";
                --blocks;
            }
            EXPECT_LE(blocks, kBlockRulesPerPart);
            for (size_t i = 0; i < blocks; ++i) blockRules.push_back(part[i]);
        }
        Json expected = whole;
        if (hasException) expected.erase(expected.size() - 1);
        EXPECT_EQ(blockRules, expected) << "every block rule once, in the document's order";
        EXPECT_EQ(document.ruleCount, c.hosts + (hasException ? 1 : 0)) << "the count is the document's";
    }

    // Only the exception rule: one part, the whole text.
    const auto alone = buildRuleDocument(false, false, {}, {"site.example"});
    EXPECT_EQ(alone.parts, std::vector<std::string>{alone.text});
}

TEST(ContentRules, PartIdentifiers) {
    EXPECT_EQ(rulePartIdentifier("quarnbrowser-blocker-ab", 0, 1), "quarnbrowser-blocker-ab");
    EXPECT_EQ(rulePartIdentifier("quarnbrowser-blocker-ab", 0, 3), "quarnbrowser-blocker-ab-1");
    EXPECT_EQ(rulePartIdentifier("quarnbrowser-blocker-ab", 2, 3), "quarnbrowser-blocker-ab-3");
}

TEST(ContentRules, RuleCountsFollowTheSettings) {
    struct Case {
        std::string name;
        bool trackers, ads;
        Hosts sources, disabled;
        size_t blockRules;
        bool exception;
    };
    const std::vector<Case> cases = {
        {"both built-in lists", true, true, {}, {}, 136, false},
        {"trackers only", true, false, {}, {}, 82, false},
        {"ads only", false, true, {}, {}, 54, false},
        {"nothing", false, false, {}, {}, 0, false},
        {"one switched-off site alone", false, false, {}, {"site.example"}, 0, true},
        {"only unusable switched-off sites", true, false, {}, {"127.0.0.1", "localhost", "intranet", "[::1]"}, 82,
         false},
        {"source hosts, some unusable or repeated", false, true,
         {"a.example", "a.example", "doubleclick.net", "10.0.0.1", "printer.local", "bücher.example", "x"}, {}, 55,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json rules = contentRulesForDomains(c.trackers, c.ads, c.sources, c.disabled);
        ASSERT_TRUE(rules.is_array());
        EXPECT_EQ(rules.size(), c.blockRules + (c.exception ? 1 : 0));
        for (size_t i = 0; i < c.blockRules; ++i) EXPECT_EQ(rules[i]["action"]["type"], "block");
        if (c.exception) {
            EXPECT_EQ(rules.back()["action"]["type"], "ignore-previous-rules");
        }
    }
}

TEST(ContentRules, BlockedDomainsAreUniqueSortedAndCut) {
    EXPECT_EQ(blockedDomains(false, false, {"b.example", "a.example", "b.example", "localhost", "1.2.3.4"}),
              (Hosts{"a.example", "b.example"}));
    EXPECT_EQ(blockedDomains(false, false, {"Mixed.Example"}), Hosts{"Mixed.Example"}) << "added as stored";

    auto builtIn = blockedDomains(true, true, {});
    EXPECT_EQ(builtIn.size(), 136u);
    EXPECT_TRUE(std::ranges::is_sorted(builtIn));

    // More than the limit across sources and built-in lists: the alphabetically first.
    Hosts many;
    for (int i = 0; i < 45'000; ++i) many.push_back("h" + std::to_string(100'000 + i) + ".example");
    std::ranges::reverse(many);
    auto cut = blockedDomains(true, true, many);
    ASSERT_EQ(cut.size(), kMaxBlockedHosts);
    Hosts all = many;
    for (auto h : builtInTrackerHosts()) all.emplace_back(h);
    for (auto h : builtInAdHosts()) all.emplace_back(h);
    std::ranges::sort(all);
    all.resize(kMaxBlockedHosts);
    EXPECT_EQ(cut, all);
    EXPECT_EQ(contentRulesForDomains(true, true, many, {"site.example"}).size(), kMaxBlockedHosts + 1);
}

TEST(ContentRules, SwitchedOffSitesAreLowerCasedSortedAndUsedAsGiven) {
    Json rules = contentRulesForDomains(false, false, {}, {"WWW.Shop.Example", "news.example", "localhost", "10.1.1.1"});
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0]["trigger"]["url-filter"], ".*");
    EXPECT_EQ(rules[0]["trigger"]["if-top-url"],
              Json::array({hostPattern("news.example"), hostPattern("www.shop.example")}));
}

// The engine's rule language is a subset of ECMAScript regular expressions,
// so the pattern's meaning can be checked here.
TEST(ContentRules, HostPatternMatchesTheHostAndItsSubdomainsOnly) {
    const std::regex pattern(hostPattern("tracker.com"), std::regex::ECMAScript);
    const std::vector<std::pair<std::string, bool>> cases = {
        {"http://tracker.com/", true},
        {"https://tracker.com/pixel.gif?x=1", true},
        {"https://tracker.com:8443/", true},
        {"wss://tracker.com/socket", true},
        {"ftp:///tracker.com/", true},
        {"https://cdn.tracker.com/a.js", true},
        {"https://a.b.tracker.com:81/", true},
        {"https://nottracker.com/", false},
        {"https://tracker.community/", false},
        {"https://tracker.co/", false},
        {"https://trackerXcom/", false},
        {"https://tracker.com.evil.example/", false},
        {"https://evil.example/tracker.com/", false},
        {"https://evil.example/?u=https://tracker.com/", false},
    };
    for (const auto& [url, matches] : cases) {
        SCOPED_TRACE(url);
        EXPECT_EQ(std::regex_search(url, pattern), matches);
    }
}

}  // namespace
}  // namespace quarn
