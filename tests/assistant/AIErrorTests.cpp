/*
 * Pins the user-visible text of each AI error, the rule by which errors compare equal, and the
 * strict JSON form of a chat message.
 */
#include "assistant/AIError.hpp"
#include "assistant/AIMessage.hpp"

#include <gtest/gtest.h>

namespace quarn {
namespace {

// The payload is appended as it is: an empty one leaves the fixed text with its trailing space, as
// in the 500 case and the empty refusal. Changing a wording means changing it here too.
TEST(AIErrorTest, EveryCaseHasItsText) {
    struct Case {
        AIError error;
        const char* text;
    } cases[] = {
        {AIError::invalidConfiguration("Enter the model name to use."), "Enter the model name to use."},
        {AIError::http(401, "bad key"), "The provider answered with an error (401): bad key"},
        {AIError::http(500, ""), "The provider answered with an error (500): "},
        {AIError::refused("Not allowed."), "The model declined this request. Not allowed."},
        {AIError::refused(""), "The model declined this request. "},
        {AIError::unreachable("Connection refused"), "The endpoint could not be reached: Connection refused"},
        {AIError::missingKey(), "No API key is stored for this provider. Add one in Settings › Intelligence."},
        {AIError::truncated(), "The answer was cut off because it reached the length limit."},
        {AIError::emptyResponse(), "The provider returned an empty answer."},
        {AIError::malformedResponse(), "The provider's answer could not be read."},
    };
    for (const auto& c : cases) EXPECT_EQ(c.error.errorDescription(), c.text);
}

// Kind, status and text all count. The last check uses the same text in two kinds, so comparing
// the payload alone would not pass.
TEST(AIErrorTest, EqualOnlyWithTheSameCaseAndPayload) {
    EXPECT_EQ(AIError::http(401, "x"), AIError::http(401, "x"));
    EXPECT_NE(AIError::http(401, "x"), AIError::http(403, "x"));
    EXPECT_NE(AIError::http(401, "x"), AIError::http(401, "y"));
    EXPECT_NE(AIError::refused("x"), AIError::unreachable("x"));
}

TEST(AIMessageTest, StoredFormAndStrictRoles) {
    AIMessage message{AIMessage::Role::assistant, "Hi"};
    EXPECT_EQ(json::write(message.toJson()), R"({"content":"Hi","role":"assistant"})");
    EXPECT_EQ(AIMessage::fromJson(message.toJson()), message);
    // Reading is strict: a role other than those known is an error, not a fallback to user, and a
    // message without content is refused as well.
    EXPECT_THROW(AIMessage::fromJson(json::parse(R"({"content":"Hi","role":"system"})")), JsonError);
    EXPECT_THROW(AIMessage::fromJson(json::parse(R"({"role":"user"})")), JsonError);
}

}  // namespace
}  // namespace quarn
