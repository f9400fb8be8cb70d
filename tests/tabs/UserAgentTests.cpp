/*
 * Runs one table of raw settings through customUserAgentValue, which yields either the trimmed
 * value or nullopt when no usable value remains.
 */
#include "tabs/UserAgent.hpp"

#include <gtest/gtest.h>

using namespace quarn;

TEST(CustomUserAgentValue, TrimsBlanksAndRefusesControlCharacters) {
    struct Case {
        const char* setting;
        std::optional<std::string> expected;
    };
    // Only outer spaces and tabs are trimmed: " \t Agent/1.0 \t " becomes "Agent/1.0", while the
    // inner blank in "Agent/1.0 (Test)" stays.
    const Case cases[] = {
        {"Agent/1.0 (Test)", "Agent/1.0 (Test)"},
        {" \t Agent/1.0 \t ", "Agent/1.0"},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"Agent/1.0\r\nX-Injected: yes", std::nullopt},
        {"Agent/1.0\n", std::nullopt},  // line breaks are not trimmed away
        {"Agent\x01/1.0", std::nullopt},
        {"Agent\x7F/1.0", std::nullopt},
        {"Agent\xC2\x85/1.0", std::nullopt},      // NEXT LINE
        {"Agent\xE2\x80\xA8/1.0", std::nullopt},  // LINE SEPARATOR
        {"Agent/1.0 caf\xC3\xA9", "Agent/1.0 caf\xC3\xA9"},
    };
    for (const Case& c : cases) EXPECT_EQ(customUserAgentValue(c.setting), c.expected) << c.setting;
}
