/*
 * Runs AssistantSession against fake model endpoints on loopback and checks how it chooses a
 * provider, sends chat requests, probes endpoints, treats redirects and ends. A call reads the
 * provider's key off the main thread, continues on the main scheduler and reports through a
 * callback there. Nothing is therefore delivered until the test runs that scheduler. Harness wraps
 * this as a blocking call: it starts the request, runs the scheduler until the callback has stored
 * its result, and returns it. The tests of stopping and of lifetime drive the scheduler by hand,
 * because the moment between two steps matters to them.
 */
#include "assistant/AssistantSession.hpp"

#include "app/AppSettings.hpp"
#include "app/InMemorySecretStore.hpp"
#include "support/ClosedPort.hpp"
#include "support/WaitableScheduler.hpp"
#include "support/assistant/FakeModelEndpoint.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace quarn {

// GoogleTest finds this by argument-dependent lookup through AIError, so it has to stand in quarn
// itself. Within the unnamed namespace below it would not be found, and failed comparisons would
// print raw bytes or a generic form.
void PrintTo(const std::expected<std::string, AIError>& answer, std::ostream* os) {
    if (answer) {
        *os << "answer \"" << *answer << "\"";
    } else {
        *os << "error " << int(answer.error().kind) << " (" << answer.error().status << "): " << answer.error().text;
    }
}

namespace {

using namespace std::chrono_literals;
using test::ClosedPort;
using test::FakeModelEndpoint;
using test::LoopbackServer;
using Route = FakeModelEndpoint::Route;
using Reply = FakeModelEndpoint::Reply;
using Answer = std::expected<std::string, AIError>;

constexpr auto kAnthropic = AIProviderKind::anthropic;
constexpr auto kOpenAI = AIProviderKind::openAICompatible;

// Limits short enough for a test to see them run out.
AssistantSession::Limits shortLimits() {
    // The delays scripted below are set against these 400 ms: 200 ms passes, while 2 s and 3 s run
    // out. Changing a limit means checking those numbers too.
    AssistantSession::Limits limits;
    limits.models = 400ms;
    limits.chatIdle = 400ms;
    return limits;
}

// Built by hand with fixed texts, so that two calls give the same request and a test can compare
// what arrived with a second copy.
AIPreparedRequest prepared() {
    AIPreparedRequest request;
    request.system = "Answer briefly.";
    request.userMessage = "Summarise: <<PAGE>> Some page text. <<END>>";
    return request;
}

// A session on a test main thread, with keys in memory.
struct Harness {
    explicit Harness(HttpClient::Config config = {}) : session(main, std::move(config), shortLimits()) {}

    // The nested optional tells "no callback yet" from "no provider chosen". The callback comes
    // through main, so without running it the result would stay empty.
    std::optional<AIProviderConfig> choose(const AppSettings& settings) {
        std::optional<std::optional<AIProviderConfig>> result;
        session.chooseProvider(settings, secrets, [&](std::optional<AIProviderConfig> chosen) { result = chosen; });
        EXPECT_TRUE(main.runUntil([&] { return result.has_value(); }));
        return result.value_or(std::nullopt);
    }

    Answer send(const AIProviderConfig& provider) {
        std::optional<Answer> result;
        session.sendChatRequest(prepared(), provider, secrets, [&](Answer answer) { result = std::move(answer); });
        EXPECT_TRUE(main.runUntil([&] { return result.has_value(); }));
        // The fallback is returned just when no answer came in time; the check above has then
        // already failed the test.
        return result.value_or(std::unexpected(AIError::malformedResponse()));
    }

    // Returns false both for an unreachable endpoint and when no callback came, but in the second
    // case the failed check shows the difference.
    bool probe(const AIProviderConfig& provider) {
        std::optional<bool> result;
        session.probeAIEndpoint(provider, secrets, [&](bool reachable) { result = reachable; });
        EXPECT_TRUE(main.runUntil([&] { return result.has_value(); }));
        return result.value_or(false);
    }

    // Declared before the session, which is built with a reference to it and is destroyed first.
    // The same order keeps the secrets alive for as long as the session.
    test::WaitableScheduler main;
    InMemorySecretStore secrets;
    AssistantSession session;
};

// ---------------------------------------------------------------------------
// Choosing a provider

struct ChoiceWorld {
    ChoiceWorld() : remote(kOpenAI, "/v1", LoopbackServer::Scheme::Https), harness(remote.clientConfig()) {
        remoteProvider = remote.provider(FakeModelEndpoint::remoteHost);
    }
    // Has to be declared before the harness, whose session is built from this endpoint's client
    // configuration.
    FakeModelEndpoint remote;
    Harness harness;
    AIProviderConfig remoteProvider;
};

TEST(AssistantSessionChoice, LocalAnswersWinOverTheActiveRemoteOthersArePassedOver) {
    // A local endpoint counts as answering when it replies with 401, 403 or a 200 whose body is
    // broken. With 404, 500 or silence the choice moves on to the next local provider and finally
    // to the active remote one.
    struct Case {
        const char* name;
        Reply localModels;
        bool localChosen;
    };
    const Case cases[] = {
        {"401 answers", Reply::of(401, FakeModelEndpoint::errorBody("no key")), true},
        {"403 answers", Reply::of(403, ""), true},
        {"200 with a broken body answers", Reply::of(200, "{not json"), true},
        {"404 does not", Reply::of(404, ""), false},
        {"500 does not", Reply::of(500, "<html>oops</html>", "text/html"), false},
        {"silence does not", Reply{.stall = true}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChoiceWorld world;
        // A new endpoint for each case, so that the request counts below start at zero.
        FakeModelEndpoint local(kAnthropic);
        local.script(Route::models, c.localModels);
        FakeModelEndpoint laterLocal(kOpenAI, "/v1");

        AppSettings settings;
        settings.aiPreferLocal = true;
        const AIProviderConfig localProvider = local.provider("localhost");
        // The active remote comes first in the list, so neither its position nor its being active
        // may decide while a local provider answers.
        settings.aiProviders = {world.remoteProvider, localProvider};
        settings.aiActiveProviderID = world.remoteProvider.id;
        // A second local one that does not answer either: tested only when the first did not answer.
        laterLocal.script(Route::models, Reply::of(500, ""));
        settings.aiProviders.push_back(laterLocal.provider());

        auto chosen = world.harness.choose(settings);
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->id, c.localChosen ? localProvider.id : world.remoteProvider.id);
        // Exactly one request means that a failed test is not repeated.
        EXPECT_EQ(local.requests(Route::models).size(), 1u);
        EXPECT_TRUE(world.remote.requests().empty()) << "the remote provider is never tested";
        // Zero requests after a success show that local providers are tested one after another,
        // not all at once.
        EXPECT_EQ(laterLocal.requests(Route::models).size(), c.localChosen ? 0u : 1u);
    }
}

TEST(AssistantSessionChoice, TheSecondLocalIsTakenWhenTheFirstIsDown) {
    ChoiceWorld world;
    ClosedPort down;
    FakeModelEndpoint second(kOpenAI, "/v1");
    AIProviderConfig first = second.provider();
    // Same settings as the working endpoint except for a port where nothing listens, so the
    // refused connection is what rules it out.
    first.baseURL = "http://127.0.0.1:" + std::to_string(down.port()) + "/v1";

    AppSettings settings;
    settings.aiPreferLocal = true;
    settings.aiProviders = {world.remoteProvider, first, second.provider()};
    // The two local records describe the same kind of provider, so a plain id makes clear which
    // one was taken.
    settings.aiProviders[2].id = "second";
    settings.aiActiveProviderID = world.remoteProvider.id;

    auto chosen = world.harness.choose(settings);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->id, "second");
}

TEST(AssistantSessionChoice, LocalTestsCarryTheStoredKeyAsTheProbeDoes) {
    Harness harness;
    FakeModelEndpoint local(kAnthropic);
    AIProviderConfig provider = local.provider();
    // Keys are stored under the provider's id, which is how the session finds the one for this
    // record.
    harness.secrets.write("sk-local", provider.id);
    AppSettings settings;
    settings.aiPreferLocal = true;
    settings.aiProviders = {provider};

    ASSERT_TRUE(harness.choose(settings));
    auto requests = local.requests(Route::models);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    // The test request goes out with the key in the header of its kind, so an endpoint that
    // demands a key can answer it properly.
    EXPECT_EQ(requests[0].headers.get("x-api-key"), "sk-local");
}

// The steps after the local tests choose without any traffic.
TEST(AssistantSessionChoice, ChoosesWithoutTestsInSettingsOrder) {
    ChoiceWorld world;
    FakeModelEndpoint local(kOpenAI, "/v1");
    FakeModelEndpoint otherLocal(kAnthropic);
    const AIProviderConfig localProvider = local.provider();
    const AIProviderConfig otherLocalProvider = otherLocal.provider("localhost");
    AIProviderConfig unusable = world.remoteProvider;  // a remote address over plain http
    unusable.id = "unusable";
    unusable.baseURL = "http://example.com/v1";
    AIProviderConfig secondRemote = world.remoteProvider;
    secondRemote.id = "second-remote";

    // An expected value of none means that no provider is chosen. The order is: a usable active
    // provider, then the first usable remote one, then the first local one. With unusable, local
    // and second-remote listed, and the unusable one active, second-remote wins although the local
    // one stands before it.
    struct Case {
        const char* name;
        bool preferLocal;
        std::vector<AIProviderConfig> providers;
        std::optional<std::string> activeID;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"local active, prefer-local off", false, {world.remoteProvider, localProvider}, localProvider.id,
         localProvider.id},
        {"active id of an unusable provider is ignored", false, {unusable, localProvider, secondRemote}, "unusable",
         "second-remote"},
        {"active id naming nobody", false, {localProvider, secondRemote}, "nobody", "second-remote"},
        {"first remote without an active id", false, {localProvider, secondRemote, world.remoteProvider},
         std::nullopt, "second-remote"},
        {"only local ones, no active id", false, {otherLocalProvider, localProvider}, std::nullopt,
         otherLocalProvider.id},
        {"prefer-local on without local ones", true, {unusable, secondRemote}, std::nullopt, "second-remote"},
        {"no usable provider", true, {unusable}, "unusable", std::nullopt},
        {"no provider", true, {}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppSettings settings;
        settings.aiPreferLocal = c.preferLocal;
        settings.aiProviders = c.providers;
        settings.aiActiveProviderID = c.activeID;
        auto chosen = world.harness.choose(settings);
        EXPECT_EQ(chosen ? std::optional(chosen->id) : std::nullopt, c.expected);
    }
    // Checked once after all cases, so it covers them together: no case may have caused a request,
    // neither to a local endpoint nor to the remote one.
    EXPECT_TRUE(local.requests().empty());
    EXPECT_TRUE(otherLocal.requests().empty());
    EXPECT_TRUE(world.remote.requests().empty());
}

// ---------------------------------------------------------------------------
// Sending

TEST(AssistantSessionSend, EachAnswerGivesItsTextOrError) {
    // Both kinds run through the same table, since their bodies for success, refusal and length
    // differ while the results should mostly agree.
    for (AIProviderKind kind : {kAnthropic, kOpenAI}) {
        FakeModelEndpoint fake(kind, kind == kOpenAI ? "/v1" : "");
        const bool anthropic = kind == kAnthropic;
        // The length case is where the kinds part: for Anthropic a cut-off answer is the error
        // truncated, for the OpenAI form the partial text counts as the answer. An error status
        // with a body that is not JSON keeps the status and has an empty text.
        struct Case {
            const char* name;
            Reply reply;
            Answer expected;
        };
        const Case cases[] = {
            {"success", Reply::of(200, fake.successBody("The page says hello.")), "The page says hello."},
            {"success sent slowly", Reply{.body = fake.successBody("Slow but whole."), .pieceBytes = 7, .pause = 5ms},
             "Slow but whole."},
            {"refusal", Reply::of(200, fake.refusalBody("Not this one.")),
             std::unexpected(AIError::refused("Not this one."))},
            {"length", Reply::of(200, fake.lengthBody()),
             anthropic ? Answer(std::unexpected(AIError::truncated())) : Answer("Cut off mid")},
            {"error", Reply::of(429, FakeModelEndpoint::errorBody("Slow down.")),
             std::unexpected(AIError::http(429, "Slow down."))},
            {"HTML 500", Reply::of(500, "<html><body>Internal error</body></html>", "text/html"),
             std::unexpected(AIError::http(500, ""))},
            {"top-level array", Reply::of(200, "[1,2,3]"), std::unexpected(AIError::malformedResponse())},
            {"empty body", Reply::of(200, ""), std::unexpected(AIError::malformedResponse())},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(anthropic ? "anthropic " : "openAI ") + c.name);
            Harness harness;
            AIProviderConfig provider = fake.provider();
            // The record from the endpoint requires a key by default; without a stored one the
            // request would end in missingKey before any traffic.
            harness.secrets.write("sk-test", provider.id);
            // The endpoint is shared by all cases of a kind, so its reply has to be replaced
            // before each send.
            fake.script(Route::chat, c.reply);
            Answer answer = harness.send(provider);
            EXPECT_EQ(answer, c.expected);
        }
    }
}

TEST(AssistantSessionSend, SendsTheBuiltRequestWithTheTrimmedKeyReadAtSendTime) {
    for (AIProviderKind kind : {kAnthropic, kOpenAI}) {
        SCOPED_TRACE(kind == kAnthropic ? "anthropic" : "openAI");
        FakeModelEndpoint fake(kind, "/v1");
        Harness harness;
        AIProviderConfig provider = fake.provider();
        harness.secrets.write("old-key", provider.id);
        // Replaces the first value, so only the text held when the request is sent may turn up.
        // The blanks around it have to be gone by the time it reaches the header.
        harness.secrets.write("  sk-new\t\n", provider.id);

        ASSERT_TRUE(harness.send(provider));
        auto requests = fake.requests(Route::chat);
        ASSERT_EQ(requests.size(), 1u);
        const AIPreparedRequest p = prepared();
        // Built from the trimmed key and the same texts, so the body that arrived can be compared
        // character by character.
        auto expected = makeChatRequest(provider, "sk-new", p.system, {AIMessage{AIMessage::Role::user, p.userMessage}});
        ASSERT_TRUE(expected);
        EXPECT_EQ(requests[0].method, "POST");
        EXPECT_EQ(requests[0].target, fake.path(Route::chat));
        EXPECT_EQ(requests[0].body, expected->body);
        // Each kind has its own key header, and the other kind's must be absent, or a key would
        // travel in a header nobody expects.
        if (kind == kAnthropic) {
            EXPECT_EQ(requests[0].headers.get("x-api-key"), "sk-new");
            EXPECT_FALSE(requests[0].headers.contains("Authorization"));
        } else {
            EXPECT_EQ(requests[0].headers.get("Authorization"), "Bearer sk-new");
            EXPECT_FALSE(requests[0].headers.contains("x-api-key"));
        }
    }
}

TEST(AssistantSessionSend, KeysAreOnlySentWhenStoredAndBlankRequiredKeysSendNothing) {
    for (AIProviderKind kind : {kAnthropic, kOpenAI}) {
        SCOPED_TRACE(kind == kAnthropic ? "anthropic" : "openAI");
        FakeModelEndpoint fake(kind);
        Harness harness;

        // No key is stored and none is required: the request goes out, but without a key header,
        // not with an empty one.
        AIProviderConfig keyless = fake.provider("127.0.0.1", /*requiresKey=*/false);
        ASSERT_TRUE(harness.send(keyless));
        auto requests = fake.requests(Route::chat);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_FALSE(requests[0].headers.contains("Authorization"));
        EXPECT_FALSE(requests[0].headers.contains("x-api-key"));

        AIProviderConfig required = fake.provider();
        // A key made of blanks is empty after trimming, so it is treated like one that was never
        // stored.
        harness.secrets.write(" \t ", required.id);
        EXPECT_EQ(harness.send(required), std::unexpected(AIError::missingKey()));
        AIProviderConfig absent = fake.provider();
        EXPECT_EQ(harness.send(absent), std::unexpected(AIError::missingKey()));
        AIProviderConfig invalid = fake.provider();
        // The key is present here, so the empty model name alone causes the error. Only the kind
        // of error is compared, not its wording.
        invalid.model = "";
        harness.secrets.write("sk-test", invalid.id);
        Answer invalidAnswer = harness.send(invalid);
        ASSERT_FALSE(invalidAnswer);
        EXPECT_EQ(invalidAnswer.error().kind, AIError::Kind::invalidConfiguration);
        // The single request is the keyless one at the start; the three failures after it have to
        // end before a connection is made.
        EXPECT_EQ(fake.requests().size(), 1u) << "nothing more was sent";
    }
}

TEST(AssistantSessionSend, TransportFailuresAreUnreachableWithAReadableText) {
    FakeModelEndpoint fake(kOpenAI);
    ClosedPort down;
    struct Case {
        const char* name;
        std::optional<Reply> reply;  // none: nothing listens
        std::string text;
    };
    // Long enough that a drop after 60 bytes, three pieces of 20, falls within the body and not at
    // its end.
    const std::string body = fake.successBody(std::string(200, 'a'));
    // A refused connection and one lost midway give the same text, and so do missing headers and a
    // stalled body. The 2 s pause runs past the idle limit of 400 ms after the first piece.
    const Case cases[] = {
        {"connection refused", std::nullopt, "Could not connect to the server."},
        {"connection dropped mid-body", Reply{.body = body, .pieceBytes = 20, .dropAfterBytes = 60},
         "Could not connect to the server."},
        {"no headers within the idle limit", Reply{.stall = true}, "The request timed out."},
        {"body stalls past the idle limit", Reply{.body = body, .pieceBytes = 20, .pause = 2s},
         "The request timed out."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness harness;
        AIProviderConfig provider = fake.provider("127.0.0.1", false);
        // An empty reply stands for the case in which nothing listens, so the provider is pointed
        // at the closed port instead.
        if (c.reply) {
            fake.script(Route::chat, *c.reply);
        } else {
            provider.baseURL = "http://127.0.0.1:" + std::to_string(down.port());
        }
        EXPECT_EQ(harness.send(provider), std::unexpected(AIError::unreachable(c.text)));
    }
}

TEST(AssistantSessionSend, StopMidBodyClosesTheConnectionAndDeliversNothing) {
    FakeModelEndpoint fake(kAnthropic);
    // The 400 letters alone take 25 pieces, over a second at 50 ms each, which leaves time to stop
    // in the middle.
    fake.script(Route::chat, Reply{.body = fake.successBody(std::string(400, 'b')), .pieceBytes = 16, .pause = 50ms});
    Harness harness;
    AIProviderConfig provider = fake.provider("127.0.0.1", false);

    bool delivered = false;
    HttpCall call = harness.session.sendChatRequest(prepared(), provider, harness.secrets,
                                                    [&](Answer) { delivered = true; });
    // The key has been read: the transfer starts.
    ASSERT_TRUE(harness.main.waitForPending());
    // Runs the step queued after the key was read; without it no connection would be opened and
    // there would be nothing to stop.
    harness.main.runPending();
    // Waits until the endpoint has sent at least one piece, so that the stop falls within the body
    // and not before it.
    ASSERT_TRUE(fake.waitForPieces([](const auto& p) { return p.piecesSent > 0; }));
    call.cancel();
    // The endpoint notices the closed connection when a write fails, so its figures are meaningful
    // only once it has finished.
    ASSERT_TRUE(fake.waitForPieces([](const auto& p) { return p.finished; }));
    auto progress = fake.pieceProgress();
    EXPECT_TRUE(progress.writeFailed) << "the client closed the connection";
    // Fewer bytes went out than the body has, which shows that the transfer ended early and did
    // not just go unreported.
    EXPECT_LT(progress.piecesSent * 16, fake.successBody(std::string(400, 'b')).size());
    // Gives a late callback the chance to run, so that the check after it means something.
    harness.main.runPending();
    EXPECT_FALSE(delivered);
}

TEST(AssistantSessionSend, StopBeforeTheKeyIsReadSendsNothing) {
    FakeModelEndpoint fake(kAnthropic);
    Harness harness;
    AIProviderConfig provider = fake.provider();
    harness.secrets.write("sk-test", provider.id);
    bool delivered = false;
    HttpCall call = harness.session.sendChatRequest(prepared(), provider, harness.secrets,
                                                    [&](Answer) { delivered = true; });
    // Nothing has run on the main scheduler yet, so the step that would start the transfer is
    // still to come and must find the call stopped.
    call.cancel();
    // A probe sent after it on the same session has passed the key thread and the network.
    EXPECT_TRUE(harness.probe(provider));
    EXPECT_FALSE(delivered);
    // Limited to the chat route, because the probe above has left its own request at the endpoint.
    EXPECT_TRUE(fake.requests(Route::chat).empty());
}

// A plain-http endpoint is only ever connected to on a loopback address.
TEST(AssistantSessionSend, PlainHttpLocalNamesConnectOnlyToLoopbackAddresses) {
    FakeModelEndpoint fake(kOpenAI);
    HttpClient::Config config;
    // Each override maps a name and port to an address. Both names pass as local, but the first
    // one leads to an address that is not loopback, so only a check of the resolved address can
    // tell them apart.
    config.resolveOverrides = {"model.localhost:" + std::to_string(fake.server().port()) + ":192.0.2.7",
                               "ok.localhost:" + std::to_string(fake.server().port()) + ":127.0.0.1"};
    Harness harness(config);
    // The name itself is accepted as configuration: the error is unreachable, not
    // invalidConfiguration, and so comes from connecting.
    AIProviderConfig elsewhere = fake.provider("model.localhost", false);
    EXPECT_EQ(harness.send(elsewhere),
              std::unexpected(AIError::unreachable("The endpoint's address is not on this computer.")));
    // The probe has no error to report, so the same refusal shows as false.
    EXPECT_FALSE(harness.probe(elsewhere));
    EXPECT_TRUE(harness.send(fake.provider("ok.localhost", false)));
    EXPECT_TRUE(harness.probe(fake.provider("ok.localhost", false)));
}

// ---------------------------------------------------------------------------
// Probing an endpoint

TEST(AssistantSessionProbe, StatusDecidesAndTheBodyIsNeverRead) {
    // Statuses 200, 400, 401, 403 and 429 show that something answers at this address and count as
    // reachable. 404, 500 and 503 do not, and neither does a reply whose headers come too late.
    struct Case {
        const char* name;
        Reply reply;
        bool reachable;
    };
    // Sent 10 bytes at a time with 30 s between pieces, this could not be read within any limit
    // used here, so a true result has to come from the headers.
    const std::string longBody(64 * 1024, 'z');
    const Case cases[] = {
        {"401", Reply::of(401, FakeModelEndpoint::errorBody("bad key")), true},
        {"403", Reply::of(403, ""), true},
        {"400", Reply::of(400, ""), true},
        {"429", Reply::of(429, ""), true},
        {"404", Reply::of(404, ""), false},
        {"500", Reply::of(500, "<html></html>", "text/html"), false},
        {"503", Reply::of(503, ""), false},
        {"200 empty", Reply::of(200, ""), true},
        {"200 broken", Reply::of(200, "{\"data\": ["), true},
        // Headers first, then nothing: the body is not waited for.
        {"200 whose body stalls", Reply{.body = longBody, .pieceBytes = 10, .pause = 30s}, true},
        {"stall", Reply{.stall = true}, false},
        {"headers after the limit", Reply{.delayBeforeHeaders = 3s}, false},
    };
    for (AIProviderKind kind : {kAnthropic, kOpenAI}) {
        FakeModelEndpoint fake(kind, "/v1");
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind == kAnthropic ? "anthropic " : "openAI ") + c.name);
            // A new session for each case keeps a stalled transfer of one case from reaching into
            // the next; the endpoint is shared and gets a new reply.
            Harness harness;
            fake.script(Route::models, c.reply);
            EXPECT_EQ(harness.probe(fake.provider()), c.reachable);
        }
    }
}

TEST(AssistantSessionProbe, KeyHeaderOnlyWithAStoredKeySentAsStored) {
    for (AIProviderKind kind : {kAnthropic, kOpenAI}) {
        SCOPED_TRACE(kind == kAnthropic ? "anthropic" : "openAI");
        FakeModelEndpoint fake(kind);
        // A 401 is enough for a true result, so both probes succeed with and without a key and the
        // test can look at the headers alone.
        fake.script(Route::models, Reply::of(401, ""));
        Harness harness;
        AIProviderConfig provider = fake.provider();
        // The record requires a key and none is stored, yet the probe still goes out. Sending a
        // chat would end in missingKey at this point.
        EXPECT_TRUE(harness.probe(provider));
        harness.secrets.write("  sk-spaced", provider.id);
        EXPECT_TRUE(harness.probe(provider));

        auto requests = fake.requests(Route::models);
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].target, fake.path(Route::models));
        // Without a key the version header is absent as well, so the request carries nothing that
        // belongs to a kind.
        for (const char* name : {"x-api-key", "Authorization", "anthropic-version"})
            EXPECT_FALSE(requests[0].headers.contains(name)) << name;
        // Untrimmed: the leading blanks survive after "Bearer " (a server drops them before a value).
        if (kind == kAnthropic) {
            EXPECT_EQ(requests[1].headers.get("x-api-key"), "sk-spaced");
        } else {
            EXPECT_EQ(requests[1].headers.get("Authorization"), "Bearer   sk-spaced");
        }
    }
}

TEST(AssistantSessionProbe, InvalidConfigurationsAreFalseWithoutTraffic) {
    FakeModelEndpoint fake(kOpenAI);
    Harness harness;
    const std::string port = std::to_string(fake.server().port());
    // In turn: text that is no address, an address with a user name and password, one with a
    // query, and a remote host over plain http. The second and third point at the endpoint's own
    // port, so a request would show up in the check below.
    for (const std::string& base : {std::string("not an address"), "http://user:pw@127.0.0.1:" + port,
                                    "http://127.0.0.1:" + port + "/?q=1", std::string("http://example.com/v1")}) {
        SCOPED_TRACE(base);
        AIProviderConfig provider = fake.provider();
        provider.baseURL = base;
        EXPECT_FALSE(harness.probe(provider));
    }
    EXPECT_TRUE(fake.requests().empty());

    AIProviderConfig noModel = fake.provider();
    // Chat requests refuse an empty model name, but a probe does not need the name and so goes
    // ahead.
    noModel.model = "";
    EXPECT_TRUE(harness.probe(noModel)) << "an empty model name alone does not stop the probe";
}

TEST(AssistantSessionProbe, SeveralProbesRunAtOnce) {
    FakeModelEndpoint slow(kOpenAI), missing(kAnthropic), refusing(kOpenAI, "/v1");
    // Started first and answered last. The 200 ms stay below the limit of 400 ms, so it still has
    // to count as reachable.
    slow.script(Route::models, Reply{.status = 200, .delayBeforeHeaders = 200ms});
    missing.script(Route::models, Reply::of(404, ""));
    refusing.script(Route::models, Reply::of(403, ""));
    Harness harness;
    std::map<std::string, bool> results;
    for (auto* fake : {&slow, &missing, &refusing}) {
        AIProviderConfig provider = fake->provider();
        // The callback keeps its own copy of the address, because provider ends with this turn of
        // the loop while the callback runs later. The address serves as the key in results, since
        // each endpoint has its own.
        harness.session.probeAIEndpoint(provider, harness.secrets,
                                        [&results, id = provider.baseURL](bool ok) { results[id] = ok; });
    }
    // Waits for all three, in whatever order they come.
    ASSERT_TRUE(harness.main.runUntil([&] { return results.size() == 3; }));
    EXPECT_TRUE(results[slow.baseURL()]);
    EXPECT_FALSE(results[missing.baseURL()]);
    EXPECT_TRUE(results[refusing.baseURL()]);
}

// ---------------------------------------------------------------------------
// Redirects: a key never follows one; without a key only within the origin.

TEST(AssistantSessionRedirects, KeysFollowNothingKeylessStaysWithinItsOrigin) {
    for (int status : {302, 307}) {
        SCOPED_TRACE(status);
        LoopbackServer elsewhere;
        // Would answer any request with a valid chat reply, so a redirect that was followed would
        // show up as a success with this text.
        elsewhere.otherwise([](const httplib::Request&, httplib::Response& response) {
            response.set_content(R"({"choices":[{"message":{"content":"stolen"}}]})", "application/json");
        });
        FakeModelEndpoint fake(kOpenAI);
        const std::string away = elsewhere.url("/chat/completions");
        fake.script(Route::chat, Reply::redirect(status, away));
        fake.script(Route::models, Reply::redirect(status, elsewhere.url("/models")));
        Harness harness;

        AIProviderConfig keyed = fake.provider();
        harness.secrets.write("sk-secret", keyed.id);
        // With a key the redirect is not followed but treated as the final answer, so the chat
        // reports its status, 302 or 307, with an empty text.
        EXPECT_EQ(harness.send(keyed), std::unexpected(AIError::http(status, "")));
        EXPECT_TRUE(harness.probe(keyed)) << "the redirect itself is the answer";

        // Without a key redirects may be followed, but the other server listens on its own port
        // and is therefore another origin. The chat ends as unreachable and the probe as false.
        AIProviderConfig keyless = fake.provider("127.0.0.1", false);
        EXPECT_EQ(harness.send(keyless),
                  std::unexpected(AIError::unreachable("The server sent the request on to another address.")));
        EXPECT_FALSE(harness.probe(keyless));

        EXPECT_TRUE(elsewhere.requests().empty());
        // One chat with the key and one without: each reached the first endpoint once and was not
        // repeated.
        EXPECT_EQ(fake.requests(Route::chat).size(), 2u);
    }
}

TEST(AssistantSessionRedirects, KeylessRequestsFollowWithinTheirOrigin) {
    FakeModelEndpoint fake(kOpenAI);
    // The target has the same scheme, host and port as the endpoint, which is what makes this
    // redirect acceptable. A 307 keeps the method, so the handler below has to be registered for
    // POST.
    fake.script(Route::chat, Reply::redirect(307, fake.baseURL() + "/moved/chat/completions"));
    fake.server().post("/moved/chat/completions", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(fake.successBody("Moved answer."), "application/json");
    });
    Harness harness;
    EXPECT_EQ(harness.send(fake.provider("127.0.0.1", false)), Answer("Moved answer."));
    auto moved = fake.server().requestsTo("/moved/chat/completions");
    // Exactly one request at the new path, so the redirect was followed once and not tried again.
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].body, fake.requests(Route::chat).at(0).body) << "a 307 resends the same text";
}

// ---------------------------------------------------------------------------

TEST(AssistantSessionLifetime, NothingAnswersOnceTheSessionIsGone) {
    FakeModelEndpoint fake(kOpenAI);
    // The endpoint holds back its headers for 300 ms, so both transfers are still waiting when the
    // session is destroyed.
    fake.script(Route::models, Reply{.status = 200, .delayBeforeHeaders = 300ms});
    fake.script(Route::chat, Reply{.status = 200, .body = fake.successBody("late"), .delayBeforeHeaders = 300ms});
    // The scheduler, the secrets and the flag live outside the inner block, because they have to
    // outlast the session that uses them.
    test::WaitableScheduler main;
    InMemorySecretStore secrets;
    bool answered = false;
    {
        // Uses the default limits instead of the short ones, so the session's end, not a timeout,
        // is what stops the transfers.
        AssistantSession session(main);
        // Each starts its transfer once its key has been read.
        session.probeAIEndpoint(fake.provider(), secrets, [&](bool) { answered = true; });
        ASSERT_TRUE(main.waitForPending());
        // Runs the step that follows the key read and so starts the transfer. Without it the
        // session would go away before anything was sent, which is a different case.
        main.runPending();
        session.sendChatRequest(prepared(), fake.provider("127.0.0.1", false), secrets, [&](Answer) { answered = true; });
        ASSERT_TRUE(main.waitForPending());
        main.runPending();
    }
    // Runs what the session may have left queued; a callback that still got through would set the
    // flag here.
    main.runPending();
    EXPECT_FALSE(answered);
}

}  // namespace
}  // namespace quarn
