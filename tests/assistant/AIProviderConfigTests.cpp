/*
 * Checks the provider record's fresh id, its equality and its JSON form, which is strict on
 * reading: a missing key or an unknown kind is an error.
 */
#include "assistant/AIProviderConfig.hpp"

#include <gtest/gtest.h>

namespace quarn {
namespace {

TEST(AIProviderConfigTest, NewRecordGetsAnUpperCaseUuidText) {
    AIProviderConfig a, b;
    auto parsed = Uuid::parse(a.id);
    ASSERT_TRUE(parsed);
    // Parsing accepts other spellings, so the round trip back to the same text is what shows that
    // the id is in the written form.
    EXPECT_EQ(parsed->toString(), a.id);
    EXPECT_NE(a.id, b.id);
}

TEST(AIProviderConfigTest, StoredFormAndEquality) {
    // The blanks around the address are deliberate: storing keeps the text as entered and does not
    // trim it.
    AIProviderConfig config{.id = "local-1",
                            .name = "Local",
                            .kind = AIProviderKind::anthropic,
                            .baseURL = " http://localhost:11434/v1 ",
                            .model = "m",
                            .requiresKey = false};
    EXPECT_EQ(json::write(config.toJson()),
              R"({"baseURL":" http://localhost:11434/v1 ","id":"local-1","kind":"anthropic","model":"m",)"
              R"("name":"Local","requiresKey":false})");
    EXPECT_EQ(AIProviderConfig::fromJson(config.toJson()), config);
    auto other = config;
    other.kind = AIProviderKind::openAICompatible;
    EXPECT_NE(other, config);
}

TEST(AIProviderConfigTest, EveryKeyIsRequiredAndKindMustNameACase) {
    AIProviderConfig config;
    // A default record serialises with all six keys, so erasing one leaves that key as the sole
    // reason for the error.
    for (const char* key : {"id", "name", "kind", "baseURL", "model", "requiresKey"}) {
        Json j = config.toJson();
        j.erase(key);
        EXPECT_THROW(AIProviderConfig::fromJson(j), JsonError) << key;
    }
    Json j = config.toJson();
    // A close spelling is not accepted; the kind has to match a case name exactly.
    j["kind"] = "openai";
    EXPECT_THROW(AIProviderConfig::fromJson(j), JsonError);
    j["kind"] = "openAICompatible";
    EXPECT_EQ(AIProviderConfig::fromJson(j).kind, AIProviderKind::openAICompatible);
}

}  // namespace
}  // namespace quarn
