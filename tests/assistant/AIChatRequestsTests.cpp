/*
 * Checks the HTTP requests built for two kinds of AI provider and the reading of their answers.
 * makeChatRequest validates the configuration and key and returns a request or an AIError, while
 * makeModelsRequest is more lenient about model and key and simply gives no request when the
 * address is unacceptable. parseAnswer takes a body, a status and the provider kind and returns
 * the text or an error. Nothing is sent: requests are compared as text, so header order, JSON key
 * order and escaping are all fixed by these tests.
 */
#include "assistant/AIChatRequests.hpp"

#include <gtest/gtest.h>

namespace quarn {
namespace {

// The request as one text: what goes on the wire, in order.
std::string wire(const HttpRequest& request) {
    // Method and URL come first, then one line per header, a blank line and the body. A request
    // without a body therefore ends in an empty line.
    std::string out = request.method + " " + request.url + "\n";
    // Headers are written in their stored order, so a reordering fails the comparison even if the
    // set is the same.
    for (const auto& [name, value] : request.headers.fields()) out += name + ": " + value + "\n";
    out += "\n" + request.body;
    return out;
}

// The model is a valid "m" and a key is required unless stated otherwise, so a test changes only
// the field it is about.
AIProviderConfig provider(AIProviderKind kind, std::string baseURL, bool requiresKey = true) {
    return {.id = "P", .name = "P", .kind = kind, .baseURL = std::move(baseURL), .model = "m", .requiresKey = requiresKey};
}

// The quotes and the line break are there to show that message text is escaped in the JSON body.
const std::vector<AIMessage> kOneQuestion{{AIMessage::Role::user, "Hi \"there\"\n"}};

TEST(AIChatRequestsTest, ChatRequestBytesForBothKinds) {
    // The same conversation is sent in two shapes. The anthropic kind puts the system text in its
    // own field, sets max_tokens and uses x-api-key; the other kind sends the system text as the
    // first message and the key as a Bearer token. In the raw strings \n is the two characters of
    // a JSON escape, while in the plain strings it is a real line break.
    struct Case {
        const char* name;
        AIProviderConfig config;
        // Both no value and an empty string mean no key, and then the key header is left out, not
        // sent empty. The anthropic-version header stays in a chat request even without a key.
        std::optional<std::string> key;
        const char* expected;
    } cases[] = {
        {"anthropic with a key", provider(AIProviderKind::anthropic, "https://api.example.com"), "k-1",
         "POST https://api.example.com/v1/messages\n"
         "Content-Type: application/json\nx-api-key: k-1\nanthropic-version: 2026-10-21\n\n"
         R"({"max_tokens":16000,"messages":[{"content":"Hi \"there\"\n","role":"user"}],"model":"m","system":"S"})"},
        {"anthropic without a key", provider(AIProviderKind::anthropic, "http://localhost:8080/", false), std::nullopt,
         "POST http://localhost:8080/v1/messages\n"
         "Content-Type: application/json\nanthropic-version: 2026-10-21\n\n"
         R"({"max_tokens":16000,"messages":[{"content":"Hi \"there\"\n","role":"user"}],"model":"m","system":"S"})"},
        {"openai with a key", provider(AIProviderKind::openAICompatible, "https://api.example.com/v1"), "k-1",
         "POST https://api.example.com/v1/chat/completions\n"
         "Content-Type: application/json\nAuthorization: Bearer k-1\n\n"
         R"({"messages":[{"content":"S","role":"system"},{"content":"Hi \"there\"\n","role":"user"}],)"
         R"("model":"m","stream":false})"},
        {"openai without a key", provider(AIProviderKind::openAICompatible, "http://127.0.0.1:1234/v1/", false), "",
         "POST http://127.0.0.1:1234/v1/chat/completions\n"
         "Content-Type: application/json\n\n"
         R"({"messages":[{"content":"S","role":"system"},{"content":"Hi \"there\"\n","role":"user"}],)"
         R"("model":"m","stream":false})"},
        {"a key with blanks and a line break is trimmed", provider(AIProviderKind::openAICompatible, " https://a.example/v1 "),
         " \tk-2\n",
         "POST https://a.example/v1/chat/completions\n"
         "Content-Type: application/json\nAuthorization: Bearer k-2\n\n"
         R"({"messages":[{"content":"S","role":"system"},{"content":"Hi \"there\"\n","role":"user"}],)"
         R"("model":"m","stream":false})"},
    };
    for (const auto& c : cases) {
        auto request = makeChatRequest(c.config, c.key, "S", kOneQuestion);
        ASSERT_TRUE(request) << c.name;
        EXPECT_EQ(wire(*request), c.expected) << c.name;
        // Five minutes of silence and ten minutes overall are allowed for a chat, against three
        // seconds overall for the models request.
        EXPECT_EQ(request->idleTimeout, std::chrono::seconds(300)) << c.name;
        EXPECT_EQ(request->totalTimeout, std::chrono::seconds(600)) << c.name;
    }
}

TEST(AIChatRequestsTest, ModelNameIsSentAsStoredAndMessagesKeepTheirOrder) {
    auto config = provider(AIProviderKind::anthropic, "https://api.example.com");
    // Blanks around a model name are kept, unlike those around a chat key. They must reach the
    // body unchanged.
    config.model = "  big model ";
    // An empty system text is still sent, as "system":"".
    auto request = makeChatRequest(config, "k", "", {{AIMessage::Role::user, "a"}, {AIMessage::Role::assistant, "b"}});
    ASSERT_TRUE(request);
    EXPECT_EQ(request->body, R"({"max_tokens":16000,"messages":[{"content":"a","role":"user"},)"
                             R"({"content":"b","role":"assistant"}],"model":"  big model ","system":""})");
}

TEST(AIChatRequestsTest, PathIsJoinedWithExactlyOneSlash) {
    struct Case {
        const char* base;
        AIProviderKind kind;
        const char* chat;
        const char* models;
    } cases[] = {
        {"https://a.example/v1", AIProviderKind::openAICompatible, "https://a.example/v1/chat/completions",
         "https://a.example/v1/models"},
        {"https://a.example/v1/", AIProviderKind::openAICompatible, "https://a.example/v1/chat/completions",
         "https://a.example/v1/models"},
        {"https://a.example", AIProviderKind::anthropic, "https://a.example/v1/messages", "https://a.example/v1/models"},
        {"https://a.example/", AIProviderKind::anthropic, "https://a.example/v1/messages", "https://a.example/v1/models"},
        {"https://a.example/proxy/#x", AIProviderKind::anthropic, "https://a.example/proxy/v1/messages",
         "https://a.example/proxy/v1/models"},
    };
    for (const auto& c : cases) {
        auto config = provider(c.kind, c.base);
        // An empty message list is no error; the checks are about the configuration and the key.
        auto chat = makeChatRequest(config, "k", "S", {});
        ASSERT_TRUE(chat) << c.base;
        EXPECT_EQ(chat->url, c.chat);
        // The config asks for a key, yet the models request is built without one.
        auto models = makeModelsRequest(config, std::nullopt);
        ASSERT_TRUE(models) << c.base;
        EXPECT_EQ(models->url, c.models);
    }
}

TEST(AIChatRequestsTest, ChatRequestFailsBeforeAnythingIsBuilt) {
    // From here on each step leaves just one thing wrong, so each error can be tied to its cause.
    auto config = provider(AIProviderKind::openAICompatible, "http://api.example.com/v1");
    // The whole message is compared, which also shows that the key does not appear in it.
    EXPECT_EQ(makeChatRequest(config, "secret-key", "S", {}).error(),
              AIError::invalidConfiguration(
                  "Remote endpoints must use HTTPS. Plain HTTP is only accepted for this computer (localhost)."));
    config = provider(AIProviderKind::openAICompatible, "https://api.example.com/v1");
    // A name made only of blanks counts as empty, although blanks around a real name are kept.
    config.model = " ";
    EXPECT_EQ(makeChatRequest(config, "secret-key", "S", {}).error(),
              AIError::invalidConfiguration("Enter the model name to use."));
    config.model = "m";
    // A key made only of blanks is the same as none, because chat keys are trimmed before they are
    // checked.
    for (std::optional<std::string> key : {std::optional<std::string>(), std::optional<std::string>(" \n\t")})
        EXPECT_EQ(makeChatRequest(config, key, "S", {}).error(), AIError::missingKey());
    // The same missing key is accepted once the provider does not require one, as with a local
    // server.
    config.requiresKey = false;
    EXPECT_TRUE(makeChatRequest(config, std::nullopt, "S", {}));
}

TEST(AIChatRequestsTest, ModelsRequest) {
    // There is no Content-Type, since a GET carries no body. Without a key the anthropic kind also
    // leaves out its version header, unlike in a chat request. The key goes out untrimmed here: "
    // k " gives "Bearer", then two blanks, "k" and one more blank.
    struct Case {
        const char* name;
        AIProviderConfig config;
        std::optional<std::string> key;
        const char* expected;  // null: no request
    } cases[] = {
        {"anthropic with a key", provider(AIProviderKind::anthropic, "https://api.example.com"), "k-1",
         "GET https://api.example.com/v1/models\nx-api-key: k-1\nanthropic-version: 2026-10-21\n\n"},
        {"anthropic without a key", provider(AIProviderKind::anthropic, "https://api.example.com"), "",
         "GET https://api.example.com/v1/models\n\n"},
        {"openai with a key", provider(AIProviderKind::openAICompatible, "http://localhost:11434/v1"), "k-1",
         "GET http://localhost:11434/v1/models\nAuthorization: Bearer k-1\n\n"},
        {"openai without a key", provider(AIProviderKind::openAICompatible, "http://localhost:11434/v1"), std::nullopt,
         "GET http://localhost:11434/v1/models\n\n"},
        {"the key is not trimmed", provider(AIProviderKind::openAICompatible, "http://localhost:11434/v1"), " k ",
         "GET http://localhost:11434/v1/models\nAuthorization: Bearer  k \n\n"},
        {"remote plain http", provider(AIProviderKind::openAICompatible, "http://api.example.com/v1"), "k-1", nullptr},
        {"credentials", provider(AIProviderKind::openAICompatible, "https://u:p@api.example.com/v1"), "k-1", nullptr},
        {"not an address", provider(AIProviderKind::openAICompatible, "v1"), "k-1", nullptr},
    };
    for (const auto& c : cases) {
        auto request = makeModelsRequest(c.config, c.key);
        // A bad address gives no request and no reason. Remote plain http, credentials in the URL
        // and a bare "v1" all end here.
        if (!c.expected) {
            EXPECT_FALSE(request) << c.name;
            continue;
        }
        ASSERT_TRUE(request) << c.name;
        EXPECT_EQ(wire(*request), c.expected) << c.name;
        EXPECT_EQ(request->totalTimeout, std::chrono::seconds(3)) << c.name;
    }
}

TEST(AIChatRequestsTest, OnlyAnEmptyModelNameStillAllowsTheModelsRequest) {
    auto config = provider(AIProviderKind::openAICompatible, "https://api.example.com/v1");
    // A chat request would be refused with this config. The list of models can be fetched before a
    // name has been chosen.
    config.model = "";
    EXPECT_TRUE(makeModelsRequest(config, std::nullopt));
    // The model name is still empty, so leniency about the name must not let an unacceptable
    // address through.
    config.baseURL = "http://api.example.com/v1";
    EXPECT_FALSE(makeModelsRequest(config, std::nullopt));
}

TEST(AIChatRequestsTest, RequestsWithAKeyFollowNoRedirect) {
    // The first redirect changes only the path and so stays on the same origin; the second moves
    // to another host.
    HttpRequest::Redirect sameOrigin{302, "https://a.example/v1/models", "https://a.example/v2/models", 1};
    HttpRequest::Redirect otherOrigin{302, "https://a.example/v1/models", "https://b.example/v1/models", 1};
    // The key is optional here, so one config serves both the request with a key and the one
    // without.
    auto config = provider(AIProviderKind::openAICompatible, "https://a.example/v1", false);

    auto withKey = makeChatRequest(config, "k", "S", {});
    ASSERT_TRUE(withKey);
    // The key travels in a header, and following a redirect could carry it to an address the user
    // never entered.
    EXPECT_FALSE(withKey->redirects.follow);
    auto models = makeModelsRequest(config, "k");
    ASSERT_TRUE(models);
    EXPECT_FALSE(models->redirects.follow);

    auto withoutKey = makeChatRequest(config, std::nullopt, "S", {});
    ASSERT_TRUE(withoutKey);
    // Both the flag and the callback are checked first, because the next two lines call allow.
    ASSERT_TRUE(withoutKey->redirects.follow && withoutKey->redirects.allow);
    EXPECT_TRUE(withoutKey->redirects.allow(sameOrigin));
    EXPECT_FALSE(withoutKey->redirects.allow(otherOrigin));
}

TEST(AIChatRequestsTest, ParseAnswer) {
    using K = AIProviderKind;
    using Result = std::expected<std::string, AIError>;
    // Wraps an error as the failed side of Result, so rows for answers and for errors have the
    // same type.
    auto fail = [](AIError e) { return Result(std::unexpected(std::move(e))); };
    // Each row is one response and the single result it must give; the name identifies it when a
    // check fails.
    struct Case {
        const char* name;
        // For anthropic the text items are joined and others skipped, as is a text item without a
        // text, so "Hello, " and "world" give "Hello, world". A refusal is looked at before the
        // content and wins over any text. Reaching max_tokens is an error only when there is no
        // text to return.
        K kind;
        // The status decides first. Outside the success range the body is searched only for an
        // error message, so a 302 with a well-formed answer is still an http error, and so is 0,
        // which stands for no HTTP answer at all.
        int status;
        // An error body may hold an object with a message or a plain string. Anything else, such
        // as an HTML page or a top-level array, gives an empty message and never the raw body.
        std::string body;
        // For the other kind an empty refusal string does not count as one, and a null content is
        // an empty response. A missing message or an empty choices list is malformed instead: the
        // expected structure is not there.
        Result expected;
    } cases[] = {
        {"anthropic texts joined, tool use skipped", K::anthropic, 200,
         R"({"content":[{"type":"tool_use","id":"t"},{"type":"text","text":"Hello, "},{"type":"text"},)"
         R"({"type":"text","text":"world"}],"stop_reason":"end_turn"})",
         Result("Hello, world")},
        {"anthropic cut off with text", K::anthropic, 200,
         R"({"content":[{"type":"text","text":"Part"}],"stop_reason":"max_tokens"})", Result("Part")},
        {"anthropic cut off without text", K::anthropic, 200, R"({"content":[],"stop_reason":"max_tokens"})",
         fail(AIError::truncated())},
        {"anthropic empty", K::anthropic, 200, R"({"content":[{"type":"text","text":""}]})",
         fail(AIError::emptyResponse())},
        {"anthropic refusal wins over text", K::anthropic, 200,
         R"({"content":[{"type":"text","text":"x"}],"stop_reason":"refusal",)"
         R"("stop_details":{"explanation":"Not this."}})",
         fail(AIError::refused("Not this."))},
        {"anthropic refusal without details", K::anthropic, 200, R"({"stop_reason":"refusal","stop_details":5})",
         fail(AIError::refused(""))},
        {"anthropic content missing", K::anthropic, 200, R"({"stop_reason":"end_turn"})",
         fail(AIError::malformedResponse())},
        {"anthropic content not a list", K::anthropic, 200, R"({"content":"text"})", fail(AIError::malformedResponse())},
        {"anthropic content item not an object", K::anthropic, 200, R"({"content":["text"]})",
         fail(AIError::malformedResponse())},
        {"openai content", K::openAICompatible, 200,
         R"({"choices":[{"message":{"content":"Answer","refusal":""},"finish_reason":"length"}]})", Result("Answer")},
        {"openai refusal", K::openAICompatible, 200,
         R"({"choices":[{"message":{"content":"x","refusal":"No."}}]})", fail(AIError::refused("No."))},
        {"openai null content", K::openAICompatible, 200, R"({"choices":[{"message":{"content":null}}]})",
         fail(AIError::emptyResponse())},
        {"openai empty choices", K::openAICompatible, 200, R"({"choices":[]})", fail(AIError::malformedResponse())},
        {"openai choice without message", K::openAICompatible, 200, R"({"choices":[{"text":"x"}]})",
         fail(AIError::malformedResponse())},
        {"success with a top-level array", K::openAICompatible, 200, R"([{"choices":[]}])",
         fail(AIError::malformedResponse())},
        {"success that is not JSON", K::anthropic, 200, "Hello", fail(AIError::malformedResponse())},
        {"error object", K::anthropic, 401, R"({"error":{"type":"auth","message":"invalid x-api-key"}})",
         fail(AIError::http(401, "invalid x-api-key"))},
        {"error text", K::openAICompatible, 429, R"({"error":"slow down"})", fail(AIError::http(429, "slow down"))},
        {"error without message", K::openAICompatible, 400, R"({"error":{"code":3}})", fail(AIError::http(400, ""))},
        {"html error page", K::openAICompatible, 500, "<html><body>Internal error</body></html>",
         fail(AIError::http(500, ""))},
        {"error as a top-level array", K::openAICompatible, 500, R"([{"error":"x"}])", fail(AIError::http(500, ""))},
        {"no http answer", K::anthropic, 0, "", fail(AIError::http(0, ""))},
        {"redirect status", K::anthropic, 302, R"({"content":[{"type":"text","text":"x"}]})",
         fail(AIError::http(302, ""))},
    };
    for (const auto& c : cases) EXPECT_EQ(parseAnswer(c.body, c.status, c.kind), c.expected) << c.name;
    // The page's markup is not passed on to the user, so nothing follows the colon.
    EXPECT_EQ(parseAnswer("<html></html>", 500, K::anthropic).error().errorDescription(),
              "The provider answered with an error (500): ");
}

TEST(AIChatRequestsTest, ProviderMessagesAreCutAt300Characters) {
    // "e" with a combining acute accent: one character, three bytes.
    std::string character = "e\xCC\x81";
    std::string message;
    // 301 characters make 903 bytes, one character over the limit.
    for (int i = 0; i < 301; ++i) message += character;
    auto result = parseAnswer(json::write(Json{{"error", {{"message", message}}}}), 401, AIProviderKind::anthropic);
    ASSERT_FALSE(result);
    // The cut falls after 300 whole characters, which are 900 bytes. Counting bytes would keep
    // only 100 of them and counting code points 150, and a cut in between could split the accent
    // from its letter.
    EXPECT_EQ(result.error().text, message.substr(0, 300 * character.size()));

    // Exactly 300 characters is still within the limit and must come back whole.
    message.resize(300 * character.size());
    // This time the error is a plain string and the provider is of the other kind, so both forms
    // of message pass through the same limit.
    result = parseAnswer(json::write(Json{{"error", message}}), 403, AIProviderKind::openAICompatible);
    EXPECT_EQ(result.error().text, message);
}

}  // namespace
}  // namespace quarn
