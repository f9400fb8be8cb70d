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

constexpr const char* kInvalid = "The endpoint address is not a valid URL.";
constexpr const char* kHttps = "Remote endpoints must use HTTPS. Plain HTTP is only accepted for this computer (localhost).";
constexpr const char* kCredentials = "The endpoint address must not contain credentials or query parameters.";
constexpr const char* kModel = "Enter the model name to use.";

TEST(AIProviderConfigTest, ValidationChecksInOrderAndReportsTheFirstProblem) {
    struct Case {
        const char* baseURL;
        const char* model;
        const char* message;  // null: usable
    } cases[] = {
        {"https://api.example.com", "m", nullptr},
        {"https://api.example.com/v1#part", "m", nullptr},
        {" \thttps://api.example.com/v1\t ", "m", nullptr},
        {"https://api.example.com/v1\n", "m", kInvalid},
        {"\nhttps://api.example.com/v1", "m", kInvalid},
        {"https://api.exa mple.com/v1", "m", kInvalid},
        {"", "m", kInvalid},
        {"api.example.com", "m", kInvalid},
        {"localhost:11434", "m", kInvalid},
        {"https://", "m", kInvalid},
        {"file:///tmp/x", "m", kInvalid},
        {"mailto:a@example.com", "m", kInvalid},
        {"http://localhost:11434/v1", "m", nullptr},
        {"HTTP://LOCALHOST:11434", "m", nullptr},
        {"http://127.0.0.1:8080", "m", nullptr},
        {"http://127.1:8080", "m", nullptr},
        {"http://[::1]:8080/v1", "m", nullptr},
        {"http://models.localhost", "m", nullptr},
        {"http://api.example.com/v1", "m", kHttps},
        {"http://127.attacker.example/v1", "m", kHttps},
        {"http://localhost.example.com", "m", kHttps},
        {"http://[::2]", "m", kHttps},
        {"ftp://localhost/v1", "m", kHttps},
        {"wss://api.example.com", "m", kHttps},
        {"https://user@api.example.com", "m", kCredentials},
        {"https://user:secret@api.example.com", "m", kCredentials},
        {"https://:secret@api.example.com", "m", kCredentials},
        {"https://api.example.com/v1?key=1", "m", kCredentials},
        {"https://api.example.com/v1?key=1", "  ", kCredentials},
        {"http://api.example.com/v1?key=1", "", kHttps},
        {"not a url", "", kInvalid},
        {"https://api.example.com", "", kModel},
        {"https://api.example.com", " \t ", kModel},
        {"https://api.example.com", " m ", nullptr},
    };
    for (const auto& c : cases) {
        AIProviderConfig config{.baseURL = c.baseURL, .model = c.model};
        auto message = config.validationMessage();
        if (c.message)
            EXPECT_EQ(message, std::optional<std::string>(c.message)) << c.baseURL << " / '" << c.model << "'";
        else
            EXPECT_EQ(message, std::nullopt) << c.baseURL << " / '" << c.model << "'";
    }
}

TEST(AIProviderConfigTest, LocalEndpointIsDecidedByTheHostAlone) {
    struct Case {
        const char* baseURL;
        bool local;
    } cases[] = {
        {"http://localhost:11434/v1", true},
        {"https://LOCALHOST/v1", true},
        {"ftp://localhost", true},
        {"\t http://127.0.0.1:1234 ", true},
        {"http://127.1", true},
        {"http://a.localhost", true},
        {"http://[::1]:8080", true},
        {"http://127.attacker.example", false},
        {"https://localhost.example.com", false},
        {"http://[::2]", false},
        {"https://api.example.com", false},
        {"localhost", false},
        {"", false},
        {"http://localhost\n", false},
    };
    for (const auto& c : cases) {
        AIProviderConfig config{.baseURL = c.baseURL, .model = "m"};
        EXPECT_EQ(config.isLocalEndpoint(), c.local) << c.baseURL;
    }
}

TEST(AIProviderConfigTest, AMissingKeyDoesNotMakeARecordUnusable) {
    AIProviderConfig config{.baseURL = "https://api.example.com", .model = "m", .requiresKey = true};
    EXPECT_EQ(config.validationMessage(), std::nullopt);
}

}  // namespace
}  // namespace quarn
