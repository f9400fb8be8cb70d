/*
 * Checks three sides of UserAgentModel: the fixed list of presets, the cleaning and checking of
 * typed text, and applying that text to a window. The text rules lead into apply: the ends are
 * trimmed first, and a control character left inside makes the text unusable. An accepted text is
 * stored in the settings, closes the sheet and reloads the selected tab, while a refused one
 * leaves settings, sheet and page as they were. The apply tests read their results from the
 * fixture's environment, window state and recorded page calls.
 */
#include "windows/presenters/UserAgentModel.hpp"

#include "support/windows/CommandWindowFixture.hpp"
#include "tabs/BrowserTab.hpp"

#include <gtest/gtest.h>

using namespace quarn;
using namespace quarn::test;

namespace {

TEST(UserAgentPresets, NamesAndTextsInMenuOrder) {
    const std::vector<std::pair<std::string, std::string>> expected{
        {"Safari (macOS)",
         "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.0 "
         "Safari/605.1.15"},
        {"Chrome (macOS)",
         "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/130.0.0.0 "
         "Safari/537.36"},
        {"Firefox (macOS)", "Mozilla/5.0 (Macintosh; Intel Mac OS X 10.15; rv:132.0) Gecko/20100101 Firefox/132.0"},
        {"Safari (iPhone)",
         "Mozilla/5.0 (iPhone; CPU iPhone OS 18_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
         "Version/18.0 Mobile/15E148 Safari/604.1"},
    };
    std::vector<std::pair<std::string, std::string>> presets;
    // Copied into pairs so that one comparison covers order, count, names and texts; a changed
    // preset has to be changed in the list above too.
    for (const auto& preset : UserAgentModel::presets()) presets.emplace_back(preset.name, preset.text);
    EXPECT_EQ(presets, expected);
}

TEST(UserAgentText, TrimsTheEndsAndRefusesControlCharactersInside) {
    // A refused text still comes back from trimmed() with its inner characters intact. U+2028, a
    // line separator, is refused as well, while a non-ASCII letter such as é passes.
    const struct {
        const char* typed;
        const char* stored;
        bool applicable;
    } cases[] = {
        {"  Agent/1.0 \n", "Agent/1.0", true},
        {"\n\tAgent/1.0\r\n", "Agent/1.0", true},
        {"", "", true},     // the default
        {" \n ", "", true},  // also the default
        {"Agent/1.0\nX-Injected: 1", "Agent/1.0\nX-Injected: 1", false},
        {"Agent/1.0\r\nX: 1", "Agent/1.0\r\nX: 1", false},
        {"Agent\t/1.0", "Agent\t/1.0", false},
        {"Agent\x7f/1.0", "Agent\x7f/1.0", false},
        {"Agent\u2028/1.0", "Agent\u2028/1.0", false},
        {"Agent \u00e9/1.0", "Agent \u00e9/1.0", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UserAgentModel::trimmed(c.typed), c.stored) << c.typed;
        // problem() gets the raw text, so it has to disregard the ends itself: "  Agent/1.0 \n"
        // ends in a line break and is still applicable.
        EXPECT_EQ(!UserAgentModel::problem(c.typed), c.applicable) << c.typed;
    }
}

class UserAgentApplyTest : public CommandTest {};

TEST_F(UserAgentApplyTest, StoresTheTrimmedTextClosesAndReloadsTheSelectedTab) {
    auto other = open("https://other.example/");
    auto selected = open("https://selected.example/");
    // Calls recorded while the tabs were opened are dropped, so the checks below see just what
    // apply() causes.
    page(other).calls.clear();
    page(selected).calls.clear();
    state->sheet = OverlaySheet::userAgent;

    EXPECT_TRUE(UserAgentModel::apply(*state, "  Agent/2.0\n"));

    ASSERT_EQ(env.storedSettings.size(), 1u);
    EXPECT_EQ(env.storedSettings.back().customUserAgent, "Agent/2.0");
    EXPECT_EQ(state->sheet(), OverlaySheet::none);
    // Comparing the whole list proves exactly one reload and no other call on the page.
    EXPECT_EQ(page(selected).calls, std::vector<std::string>{"reload"});
    EXPECT_TRUE(page(other).calls.empty());
}

TEST_F(UserAgentApplyTest, ATextWithALineBreakChangesNothing) {
    env.currentSettings.customUserAgent = "Before/1.0";
    auto tab = open("https://selected.example/");
    page(tab).calls.clear();
    state->sheet = OverlaySheet::userAgent;

    EXPECT_FALSE(UserAgentModel::apply(*state, "Agent/2.0\nX: 1"));

    EXPECT_TRUE(env.storedSettings.empty());
    EXPECT_EQ(env.settings().customUserAgent, "Before/1.0");
    EXPECT_EQ(state->sheet(), OverlaySheet::userAgent);
    EXPECT_TRUE(page(tab).calls.empty());
}

TEST_F(UserAgentApplyTest, AnEmptyTextStoresTheDefault) {
    env.currentSettings.customUserAgent = "Before/1.0";
    EXPECT_TRUE(UserAgentModel::apply(*state, " "));
    ASSERT_EQ(env.storedSettings.size(), 1u);
    EXPECT_EQ(env.storedSettings.back().customUserAgent, "");
}

}  // namespace
