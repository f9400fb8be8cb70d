/*
 * Exercises the fake backend end to end: requests go through BackendClient, or through a bare
 * HttpClient where headers and bodies have to be wrong, and the answers are compared as JSON,
 * status or error code. A passkey ceremony fetches options, has TestAuthenticator answer the
 * challenge in them, and posts the result with the matching challengeId to a verify route.
 * Signed-in calls read the fixture's token, so assigning it is how a test switches user or device.
 * A challenge can be spent once, so attempts that must not affect each other start from new
 * options.
 */
#include "account/BackendClient.hpp"
#include "base/HttpClient.hpp"
#include "support/WaitableScheduler.hpp"
#include "support/account/Base64Url.hpp"
#include "support/account/BackendTestSupport.hpp"
#include "support/account/FakeBackend.hpp"
#include "support/account/TestAuthenticator.hpp"
#include "sync/SyncCrypto.hpp"

#include <gtest/gtest.h>

#include <functional>

using namespace std::chrono_literals;
using namespace quarn;
using quarn::test::FakeBackend;
using quarn::test::TestAuthenticator;
using quarn::test::WaitableScheduler;
namespace b64url = quarn::test::base64url;
using Ceremony = TestAuthenticator::Ceremony;
using Reply = FakeBackend::Reply;

namespace {

// Flag bits of WebAuthn authenticator data. The cases combine them to leave one out at a time: UP
// | AT is 0x41, which lacks the user verification bit 0x04.
constexpr uint8_t UP = 0x01, UV = 0x04, AT = 0x40;

// Filler for values where just the length matters, or that must differ from the genuine ones.
Bytes otherBytes(size_t n, uint8_t fill) { return Bytes(n, fill); }

// The key is 32 bytes because the backend refuses other sizes, as the 31-byte case shows. Without
// an id the field is absent rather than null; with one, the sign-in is for a device the backend
// already knows.
Json devicePayload(const std::string& name = "Desk", std::optional<std::string> id = std::nullopt) {
    Json device = {{"name", name},
                   {"platform", "linux"},
                   {"model", "Test Model"},
                   {"appVersion", "1.0"},
                   {"encPublicKey", base64::encode(otherBytes(32, 7))}};
    if (id) device["id"] = *id;
    return device;
}

// The backend seen through the product's own client, answers as raw JSON.
class FakeBackendTest : public ::testing::Test {
protected:
    // Members are built in the order declared and destroyed in reverse. The client's initialiser
    // uses the backend and the scheduler, so both must stay above it.
    FakeBackend backend;
    WaitableScheduler scheduler;
    std::optional<std::string> token;  // read on this thread only: every call here is perform()
    // The token is looked up through the fixture rather than copied here, so a test can change
    // identity between calls by assigning it.
    BackendClient client{scheduler, backend.configuration(), [this] { return token; }, backend.clientOptions()};
    TestAuthenticator authenticator;

    BackendResult<Json> call(std::string method, std::string path, std::optional<Json> body = std::nullopt,
                             bool authorized = false, std::map<std::string, std::string> headers = {}) {
        return client.perform<Json>({.method = std::move(method),
                                     .path = std::move(path),
                                     .body = std::move(body),
                                     .headers = std::move(headers),
                                     .authorized = authorized});
    }

    Json ok(std::string method, std::string path, std::optional<Json> body = std::nullopt, bool authorized = false,
            std::map<std::string, std::string> headers = {}) {
        // The method and path are copied because the failure message below still needs them, while
        // the body and headers can be moved.
        auto result = call(method, path, std::move(body), authorized, std::move(headers));
        EXPECT_TRUE(result) << method << " " << path << ": " << test::describe(result);
        // A failed expectation does not stop the test, so a failure yields a null Json. A caller
        // that goes on to read nested fields should first assert that they are there.
        return result ? *result : Json();
    }

    // The backend's refusal: a 4xx error envelope.
    BackendError refused(std::string method, std::string path, std::optional<Json> body = std::nullopt,
                         bool authorized = false, std::map<std::string, std::string> headers = {}) {
        auto result = call(method, path, std::move(body), authorized, std::move(headers));
        // An accepted request has no error to read, so it is reported and left here with an empty
        // BackendError, whose code then fails the caller's comparison as well.
        if (result) {
            ADD_FAILURE() << method << " " << path << " was accepted";
            return {};
        }
        const BackendError* error = backendError(result.error());
        if (!error) {
            ADD_FAILURE() << "cancelled";
            return {};
        }
        EXPECT_GE(error->status, 400);
        EXPECT_LT(error->status, 500);
        // Searching backwards from position 0 can match just at the start, so this is a prefix
        // test. A code beginning with "http_" would mean that the reply carried no error envelope.
        EXPECT_EQ(error->code.rfind("http_", 0), std::string::npos) << "answered with an envelope: " << error->code;
        return *error;
    }

    // The options carry the challenge as base64url text, while the authenticator works on the raw
    // bytes. Text that does not decode makes value() throw, which fails the test at once.
    static Bytes challengeOf(const Json& options) {
        return b64url::decode(options["options"]["challenge"].get<std::string>()).value();
    }

    // The challengeId and the signed challenge must come from the same options, or the backend
    // would compare the credential with another challenge. The ceremony replaces chosen parts of
    // an otherwise valid registration.
    Json registrationBody(const Json& options, const TestAuthenticator& by, const Ceremony& ceremony = {}) {
        return Json{{"challengeId", options["challengeId"]},
                    {"credential", TestAuthenticator::toJson(by.registration(challengeOf(options),
                                                                             backend.relyingParty(), ceremony))},
                    {"device", devicePayload()}};
    }

    // Takes the authenticator as non-const, unlike registrationBody, since making an assertion can
    // move its signature counter. The body includes a device, which suits signing in; a
    // re-authentication has to erase it before posting.
    Json assertionBody(const Json& options, TestAuthenticator& by, const Ceremony& ceremony = {},
                       std::optional<Bytes> userHandle = std::nullopt) {
        return Json{{"challengeId", options["challengeId"]},
                    {"credential", TestAuthenticator::toJson(by.assertion(challengeOf(options), backend.relyingParty(),
                                                                          std::move(userHandle), ceremony))},
                    {"device", devicePayload()}};
    }

    // A new account whose passkey is `by`; leaves its session token in `token`.
    Json signUp(const TestAuthenticator& by, const std::string& name = "Ada") {
        const Json options = ok("POST", "/api/auth/register/options", Json{{"displayName", name}});
        Json session = ok("POST", "/api/auth/register/verify", registrationBody(options, by));
        // After a failed verification the session is null, so the token keeps its former value.
        if (session.contains("sessionToken")) token = session["sessionToken"].get<std::string>();
        return session;
    }

    Json loginOptions() { return ok("POST", "/api/auth/login/options", Json::object()); }
};

}  // namespace

// Signing up creates the user, the passkey and the device in one go. Signing in again then has to
// find the same user through the stored passkey.
TEST_F(FakeBackendTest, SignUpAndSignInWithAFixedKeyPass) {
    const Json session = signUp(authenticator);
    ASSERT_TRUE(session.contains("sessionToken"));
    EXPECT_EQ(session["user"]["displayName"], "Ada");
    // Both are false because no sync key has been uploaded for the new account.
    EXPECT_EQ(session["sync"], (Json{{"initialized", false}, {"hasEnvelope", false}}));
    const std::string userId = session["user"]["id"];
    const std::string deviceId = session["deviceId"];

    const auto passkeys = backend.passkeys();
    ASSERT_EQ(passkeys.size(), 1u);
    EXPECT_EQ(passkeys[0].id, authenticator.credentialIdText());
    EXPECT_EQ(passkeys[0].x, authenticator.key().x());
    EXPECT_EQ(passkeys[0].userId, userId);

    // Sign in again on the same device: the stored device id is kept.
    Json body = assertionBody(loginOptions(), authenticator);
    // Replaces the device that assertionBody put in, which has no id. Sending the stored id is
    // what keeps the account at one device further down.
    body["device"] = devicePayload("Desk", deviceId);
    const Json again = ok("POST", "/api/auth/login/verify", body);
    EXPECT_EQ(again["user"]["id"], userId);
    EXPECT_EQ(again["deviceId"], deviceId);
    // A sign-in mints a token of its own and leaves the earlier session alive, hence two sessions
    // on one device in the account details.
    EXPECT_NE(again["sessionToken"], session["sessionToken"]);

    token = again["sessionToken"].get<std::string>();
    const Json details = ok("GET", "/api/account", std::nullopt, true);
    EXPECT_EQ(details["currentDeviceId"], deviceId);
    EXPECT_EQ(details["devices"].size(), 1u);
    EXPECT_EQ(details["passkeys"][0]["id"], authenticator.credentialIdText());
    EXPECT_EQ(details["sessions"].size(), 2u);
    EXPECT_EQ(details["sync"], (Json{{"initialized", false}, {"hasEnvelope", false}, {"records", 0}}));
}

// For both attestation formats an intact registration is accepted and one with a flipped signature
// bit is refused, which shows that the attestation signature is really checked.
TEST_F(FakeBackendTest, SecurityKeysRegisterWithPackedAttestation) {
    for (auto attestation : {TestAuthenticator::Attestation::packedSelf, TestAuthenticator::Attestation::packedX5c}) {
        SCOPED_TRACE(static_cast<int>(attestation));
        TestAuthenticator key(test::P256Key::generate(), otherBytes(20, uint8_t(attestation)));
        const Json options = ok("POST", "/api/auth/register/options", Json{{"displayName", "Key"}});
        ok("POST", "/api/auth/register/verify", registrationBody(options, key, {.attestation = attestation}));
        Ceremony broken{.flipSignatureBit = true, .attestation = attestation};
        // The broken attempt has its own key and credential id, so its refusal cannot come from a
        // duplicate passkey. Adding 0x40 keeps the fill bytes apart: an enumerator of value 1
        // gives 0x01 above and 0x41 here.
        TestAuthenticator other(test::P256Key::generate(), otherBytes(20, uint8_t(0x40 + int(attestation))));
        const Json again = ok("POST", "/api/auth/register/options", Json{{"displayName", "Key"}});
        EXPECT_EQ(refused("POST", "/api/auth/register/verify", registrationBody(again, other, broken)).code,
                  "verification_failed");
    }
    // One passkey for each format; the broken attempts stored nothing.
    EXPECT_EQ(backend.passkeys().size(), 2u);
}

// Each row spoils one part of an otherwise valid registration, so the refusal points at that part.
// The ceremony changes what the authenticator produces, while edit changes the finished body
// afterwards.
TEST_F(FakeBackendTest, RegistrationRefusesEachChangedPart) {
    struct Case {
        std::string name;
        Ceremony ceremony;
        std::function<void(Json&)> edit;  // on the verify body
        // Used by rows that name no code. The short device key names its own, since it is a
        // malformed request rather than a failed verification.
        std::string code = "verification_failed";
    };
    const std::vector<Case> cases = {
        {"client data type", {.type = "webauthn.get"}, {}},
        {"challenge", {.challenge = otherBytes(32, 1)}, {}},
        {"origin of another site", {.origin = "https://evil.test"}, {}},
        {"origin over http", {.origin = "http://quarn.test"}, {}},
        {"rpIdHash", {.rpIdHashOf = "evil.test"}, {}},
        {"no user verification", {.flags = uint8_t(UP | AT)}, {}},
        {"no user presence", {.flags = uint8_t(UV | AT)}, {}},
        {"no attested credential", {.flags = uint8_t(UP | UV)}, {}},
        {"credential id not the authenticator's",
         {},
         [](Json& body) { body["credential"]["id"] = body["credential"]["rawId"] = b64url::encode(otherBytes(16, 9)); }},
        {"id and rawId differ", {}, [](Json& body) { body["credential"]["id"] = b64url::encode(otherBytes(16, 9)); }},
        {"type of the credential", {}, [](Json& body) { body["credential"]["type"] = "password"; }},
        {"attestation object cut short",
         {},
         [](Json& body) {
             // Shortens the decoded object by one byte and encodes it again, so the base64url text
             // stays valid and it is the attestation object itself that ends too early.
             auto bytes = b64url::decode(body["credential"]["response"]["attestationObject"].get<std::string>());
             bytes->resize(bytes->size() - 1);
             body["credential"]["response"]["attestationObject"] = b64url::encode(*bytes);
         }},
        {"a device key of 31 bytes",
         {},
         [](Json& body) { body["device"]["encPublicKey"] = base64::encode(otherBytes(31, 7)); },
         "invalid_request"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New options for each row, so that no row is refused over a challenge spent by the one
        // before it.
        const Json options = ok("POST", "/api/auth/register/options", Json{{"displayName", "Ada"}});
        Json body = registrationBody(options, authenticator, c.ceremony);
        if (c.edit) c.edit(body);
        EXPECT_EQ(refused("POST", "/api/auth/register/verify", body).code, c.code);
        // A refused registration must leave neither a user nor a passkey behind. That also lets
        // the next row use the same authenticator without meeting a duplicate.
        EXPECT_TRUE(backend.users().empty());
        EXPECT_TRUE(backend.passkeys().empty());
    }

    // A challenge serves one ceremony, once.
    const Json options = ok("POST", "/api/auth/register/options", Json{{"displayName", "Ada"}});
    const Json body = registrationBody(options, authenticator);
    ok("POST", "/api/auth/register/verify", body);
    EXPECT_EQ(refused("POST", "/api/auth/register/verify", body).code, "invalid_challenge");
    // A new key and credential id rule out a duplicate passkey, so the refusal below can be put
    // down to the challenge having been issued for signing in.
    TestAuthenticator second(test::P256Key::generate(), otherBytes(16, 0x33));
    const Json signIn = loginOptions();
    EXPECT_EQ(refused("POST", "/api/auth/register/verify", registrationBody(signIn, second)).code, "invalid_challenge");
    EXPECT_EQ(backend.users().size(), 1u);
}

TEST_F(FakeBackendTest, AssertionRefusesEachChangedPart) {
    // Set before signing up, so the stored counter and the authenticator's both stay at 0
    // throughout the table. Otherwise a row might be refused for its count rather than for the
    // part it changes.
    authenticator.setCounterStep(0);
    const Json session = signUp(authenticator);
    // The handle the backend gave this user. It goes into each row's assertion, and the last row
    // overwrites it with one that belongs to no user.
    const Bytes handle = backend.users().front().handle;

    struct Case {
        std::string name;
        Ceremony ceremony;
        std::function<void(Json&)> edit;
        std::string code = "verification_failed";
    };
    const std::vector<Case> cases = {
        {"client data type", {.type = "webauthn.create"}, {}},
        {"challenge", {.challenge = otherBytes(32, 1)}, {}},
        {"origin", {.origin = "https://quarn.test.evil.test"}, {}},
        {"rpIdHash", {.rpIdHashOf = "evil.test"}, {}},
        {"no user verification", {.flags = UP}, {}},
        {"a signature bit", {.flipSignatureBit = true}, {}},
        {"a counter that stays 0 on both sides is no fault", {.signCount = 0}, {}, ""},
        {"unknown credential id",
         {},
         [](Json& body) { body["credential"]["id"] = body["credential"]["rawId"] = b64url::encode(otherBytes(16, 9)); },
         "unknown_credential"},
        {"user handle of nobody", {}, [](Json& body) { body["credential"]["response"]["userHandle"] = "AAAA"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json body = assertionBody(loginOptions(), authenticator, c.ceremony, handle);
        if (c.edit) c.edit(body);
        // A row without a code is one the backend must accept, so it takes the success path and
        // skips the refusal check.
        if (c.code.empty()) {
            ok("POST", "/api/auth/login/verify", body);
            continue;
        }
        EXPECT_EQ(refused("POST", "/api/auth/login/verify", body).code, c.code);
    }

    // Counting: it must grow; staying at 0 on both sides is the only standstill.
    authenticator.setCounterStep(5);
    ok("POST", "/api/auth/login/verify", assertionBody(loginOptions(), authenticator));
    for (uint32_t count : {5u, 4u, 0u}) {
        SCOPED_TRACE(count);
        EXPECT_EQ(refused("POST", "/api/auth/login/verify",
                          assertionBody(loginOptions(), authenticator, {.signCount = count}))
                      .code,
                  "verification_failed");
    }
    ok("POST", "/api/auth/login/verify", assertionBody(loginOptions(), authenticator, {.signCount = 6}));

    // One use, and only for signing in.
    const Json body = assertionBody(loginOptions(), authenticator);
    ok("POST", "/api/auth/login/verify", body);
    EXPECT_EQ(refused("POST", "/api/auth/login/verify", body).code, "invalid_challenge");
    // The assertions for the registration challenge and the re-authentication challenge are
    // otherwise in order. They fail because a challenge is bound to the kind of ceremony it was
    // issued for.
    const Json signUpOptions = ok("POST", "/api/auth/register/options", Json{{"displayName", "Eve"}});
    EXPECT_EQ(refused("POST", "/api/auth/login/verify", assertionBody(signUpOptions, authenticator)).code,
              "invalid_challenge");
    token = session["sessionToken"].get<std::string>();
    const Json reauth = ok("POST", "/api/auth/reauth/options", Json::object(), true);
    EXPECT_EQ(refused("POST", "/api/auth/login/verify", assertionBody(reauth, authenticator)).code,
              "invalid_challenge");
}

TEST_F(FakeBackendTest, ReauthenticationTakesOnlyTheUsersOwnPasskeys) {
    TestAuthenticator eve(test::P256Key::generate(), otherBytes(16, 0xEE));
    // The order matters: signUp leaves its session in token, so the second call makes Ada the
    // signed-in user for the rest of the test.
    signUp(eve, "Eve");
    const Json session = signUp(authenticator, "Ada");
    const std::string passkeyPath = "/api/auth/passkeys/" + authenticator.credentialIdText();

    EXPECT_EQ(refused("DELETE", passkeyPath, std::nullopt, true).code, "reauthentication_required");

    const Json options = ok("POST", "/api/auth/reauth/options", Json::object(), true);
    // The options list the signed-in user's passkey and not Eve's, although the backend knows
    // both.
    EXPECT_EQ(options["options"]["allowCredentials"],
              Json::array({{{"type", "public-key"}, {"id", authenticator.credentialIdText()}}}));
    Json foreign = assertionBody(options, eve);
    // The device has to go first. A body that still has one is refused as invalid_request, as
    // shown below, and that would hide the code checked here.
    foreign.erase("device");
    EXPECT_EQ(refused("POST", "/api/auth/reauth/verify", foreign, true).code, "credential_not_allowed");

    Json own = assertionBody(ok("POST", "/api/auth/reauth/options", Json::object(), true), authenticator);
    EXPECT_EQ(refused("POST", "/api/auth/reauth/verify", own, true).code, "invalid_request")
        << "a re-authentication carries no device";
    // Starts again from new options, so the result does not depend on whether the refused attempt
    // spent its challenge.
    own = assertionBody(ok("POST", "/api/auth/reauth/options", Json::object(), true), authenticator);
    own.erase("device");
    EXPECT_EQ(ok("POST", "/api/auth/reauth/verify", own, true), (Json{{"ok", true}}));
    // This is the same request that was refused at the start; the completed re-authentication is
    // what lets it through.
    EXPECT_EQ(ok("DELETE", passkeyPath, std::nullopt, true), (Json{{"ok", true}}));
    EXPECT_EQ(backend.passkeys().size(), 1u) << "Eve's remains";
}

TEST_F(FakeBackendTest, SignedInRoutesNeedALiveBearerToken) {
    double now = 1'800'000'000'000.0;
    // The clock reads the local variable by reference, in milliseconds, so changing that variable
    // moves the backend's time. It is installed before the session is minted, so that the
    // session's lifetime is counted on this clock.
    backend.setClock([&now] { return now; });
    const auto minted = backend.mintSession();
    // The routes mix reading, changing and deleting. No device "d-1" was set up, yet its route
    // must answer 401 too, so the token is checked before the device is looked up.
    const std::vector<std::pair<std::string, std::string>> routes = {
        {"GET", "/api/account"},       {"GET", "/api/sync/keys"},          {"GET", "/api/sync/keys/pending"},
        {"DELETE", "/api/account"},    {"DELETE", "/api/devices/d-1"},     {"DELETE", "/api/sync/data"},
        {"POST", "/api/auth/logout"},  {"POST", "/api/auth/reauth/options"}, {"POST", "/api/auth/passkeys/options"},
    };
    auto expectUnauthenticated = [&](const std::string& why) {
        for (const auto& [method, path] : routes) {
            SCOPED_TRACE(why + ": " + method + " " + path);
            // The POST routes are given an empty JSON object as body, while GET and DELETE are
            // sent without one.
            const std::optional<Json> body = method == "POST" ? std::optional<Json>(Json::object()) : std::nullopt;
            EXPECT_EQ(refused(method, path, body, true),
                      (BackendError{BackendError::Kind::unauthenticated, "unauthenticated", "Sign in again.", 401, {}}));
        }
    };
    expectUnauthenticated("no token");
    token = "not-a-session";
    expectUnauthenticated("unknown token");

    token = minted.token;
    ok("GET", "/api/account", std::nullopt, true);
    // 31 days are 2,678,400,000 ms, which is more than a 32-bit int can hold (2,147,483,647).
    // Starting with 31.0 makes the whole product a double.
    now += 31.0 * 24 * 3600 * 1000;
    expectUnauthenticated("expired");

    // Turning the clock back makes the session valid again, so the logout succeeds and the
    // refusals after it come from signing out, not from expiry.
    now -= 31.0 * 24 * 3600 * 1000;
    ok("POST", "/api/auth/logout", Json::object(), true);
    expectUnauthenticated("signed out");
}

// Uses HttpClient directly so that the test decides on the exact headers and body text. The first
// request is well formed, and those after it mostly depart from it in one respect.
TEST_F(FakeBackendTest, RequestsMustBeWhatTheWireFormatSays) {
    HttpClient http(scheduler, backend.clientOptions().http);
    auto send = [&](std::string method, std::string path, std::string body, HttpHeaders headers) {
        HttpRequest request;
        request.method = std::move(method);
        request.url = backend.origin() + path;
        request.body = std::move(body);
        request.headers = std::move(headers);
        auto result = http.perform(request);
        EXPECT_TRUE(result);
        // A request that gets no response counts as status 0, which matches none of the expected
        // values.
        return result ? result->status : 0;
    };
    const HttpHeaders json = {{"Accept", "application/json"}, {"Content-Type", "application/json"}};
    const HttpHeaders acceptOnly = {{"Accept", "application/json"}};
    EXPECT_EQ(send("POST", "/api/auth/login/options", "{}", json), 200);
    EXPECT_EQ(send("POST", "/api/auth/login/options", "{}", {{"Content-Type", "application/json"}}), 406);
    EXPECT_EQ(send("POST", "/api/auth/login/options", "{}", {{"Accept", "application/json"}, {"Content-Type", "text/plain"}}),
              415);
    // With neither a body nor a Content-Type, the answer is about the type (415) and not about the
    // missing JSON (400).
    EXPECT_EQ(send("POST", "/api/auth/login/options", "", acceptOnly), 415);
    // Three ways for a body to be wrong under the right headers: "{" is not JSON, "[]" is JSON but
    // no object, and "extra" is a field the route does not know.
    EXPECT_EQ(send("POST", "/api/auth/login/options", "{", json), 400);
    EXPECT_EQ(send("POST", "/api/auth/login/options", "[]", json), 400);
    EXPECT_EQ(send("POST", "/api/auth/login/options", R"({"extra":1})", json), 400);
    EXPECT_EQ(send("POST", "/api/auth/register/options", R"({"displayName":7})", json), 400);
    // An explicit null is accepted for the invite code, just as the other tests leave it out
    // altogether.
    EXPECT_EQ(send("POST", "/api/auth/register/options", R"({"displayName":"A","inviteCode":null})", json), 200);
    EXPECT_EQ(send("GET", "/api/sync/keys", "{}", json), 400) << "a GET carries no body";
    // A known path with an unsupported method is answered as not found (404), not as method not
    // allowed (405).
    EXPECT_EQ(send("PATCH", "/api/account", "", acceptOnly), 404);
}

TEST_F(FakeBackendTest, KeyRoutesCheckProofsSizesAndHolders) {
    const auto first = backend.mintSession("Ada");
    // Passing the first session's user id adds a second device to the same account instead of
    // creating another user.
    const auto second = backend.mintSession(first.userId, "Laptop");
    const SecretKey accountKey = SecretKey::random();
    const auto kit = SyncCrypto::newRecoveryKit(first.userId);
    const std::string proof = SyncCrypto::keyProof(accountKey);
    const std::string blob = SyncCrypto::wrapAccountKey(accountKey, kit.userID, kit.secret);
    const std::string recoveryAuth = base64::encode(otherBytes(32, 5));
    const std::string otherProof = SyncCrypto::keyProof(SecretKey::random());
    // Pins the lengths that the bad uploads depart from. A proof of 44 characters is cut to 43 or
    // extended to 45. Removing four characters takes away three bytes but leaves valid base64, so
    // the blob drops from 60 bytes to 57 and is wrong in size alone.
    ASSERT_EQ(proof.size(), 44u);
    ASSERT_EQ(blob.size(), 80u);

    token = first.token;
    EXPECT_EQ(ok("GET", "/api/sync/keys", std::nullopt, true), (Json{{"initialized", false}, {"isHolder", false}}));
    struct Bad {
        std::string name;
        Json body;
    };
    const std::vector<Bad> badUploads = {
        {"short proof", {{"keyProof", proof.substr(0, 43)}, {"recoveryBlob", blob}, {"recoveryAuth", recoveryAuth}}},
        {"long proof", {{"keyProof", proof + "="}, {"recoveryBlob", blob}, {"recoveryAuth", recoveryAuth}}},
        {"proof not base64", {{"keyProof", std::string(44, '*')}, {"recoveryBlob", blob}, {"recoveryAuth", recoveryAuth}}},
        {"short blob", {{"keyProof", proof}, {"recoveryBlob", blob.substr(4)}, {"recoveryAuth", recoveryAuth}}},
        {"short recovery auth", {{"keyProof", proof}, {"recoveryBlob", blob}, {"recoveryAuth", recoveryAuth.substr(4)}}},
        {"missing blob", {{"keyProof", proof}, {"recoveryAuth", recoveryAuth}}},
    };
    for (const Bad& bad : badUploads) {
        SCOPED_TRACE(bad.name);
        EXPECT_EQ(refused("POST", "/api/sync/keys/bootstrap", bad.body, true).code, "invalid_request");
    }
    // The refused uploads must have stored nothing, or this correct one would be answered with
    // already_initialized.
    const Json upload = {{"keyProof", proof}, {"recoveryBlob", blob}, {"recoveryAuth", recoveryAuth}};
    ok("POST", "/api/sync/keys/bootstrap", upload, true);
    EXPECT_EQ(ok("GET", "/api/sync/keys", std::nullopt, true),
              (Json{{"initialized", true}, {"isHolder", true}, {"keyCheck", SyncCrypto::keyCheck(accountKey)}}));
    // While this is set, the reply leaves out keyCheck and is otherwise unchanged. It is reset at
    // once because the next request expects the field again.
    backend.setOmitKeyCheck(true);
    EXPECT_EQ(ok("GET", "/api/sync/keys", std::nullopt, true), (Json{{"initialized", true}, {"isHolder", true}}));
    backend.setOmitKeyCheck(false);
    EXPECT_EQ(ok("GET", "/api/sync/keys/recovery", std::nullopt, true),
              (Json{{"recoveryBlob", blob}, {"keyCheck", SyncCrypto::keyCheck(accountKey)}}));

    // The second device waits, and cannot replace the key it does not hold.
    token = second.token;
    EXPECT_EQ(ok("GET", "/api/sync/keys", std::nullopt, true)["isHolder"], false);
    // The upload is the very one accepted before, with the right proof, so it is refused because a
    // key exists and not because of its content.
    EXPECT_EQ(refused("POST", "/api/sync/keys/bootstrap", upload, true).code, "already_initialized");
    // Reads the device's real key from the backend's state and copies it into a Json, so nothing
    // refers to that state once the callback has returned.
    const Json secondDevice = backend.withState([&](auto& state) {
        const auto& d = state.devices.at(second.deviceId);
        return Json{{"id", d.id}, {"encPublicKey", d.encPublicKey}};
    });

    token = first.token;
    const Json pending = ok("GET", "/api/sync/keys/pending", std::nullopt, true);
    ASSERT_EQ(pending["devices"].size(), 1u);
    EXPECT_EQ(pending["devices"][0]["id"], secondDevice["id"]);
    // 80 bytes of filler, not a real sealed key. The backend accepts it below, so it goes by the
    // envelope's size and cannot tell whether the device could open it.
    const std::string envelope = base64::encode(otherBytes(80, 3));
    // Builds an approval for the second device with three parts left open, so that each refusal
    // below differs from the accepted request in one of them.
    auto approval = [&](std::string deviceKey, std::string sealed, std::string withProof) {
        return Json{{"deviceId", secondDevice["id"]},
                    {"encPublicKey", std::move(deviceKey)},
                    {"envelope", std::move(sealed)},
                    {"keyProof", std::move(withProof)}};
    };
    const std::string deviceKey = secondDevice["encPublicKey"];
    EXPECT_EQ(refused("POST", "/api/sync/keys/approve", approval(deviceKey, envelope, otherProof), true).code,
              "key_mismatch");
    EXPECT_EQ(refused("POST", "/api/sync/keys/approve", approval(deviceKey, envelope.substr(4), proof), true).code,
              "invalid_request");
    EXPECT_EQ(refused("POST", "/api/sync/keys/approve",
                      approval(base64::encode(otherBytes(31, 1)), envelope, proof), true)
                  .code,
              "invalid_request");
    // A key of 31 bytes is malformed, but this one has the right size and simply is not the key on
    // record. The separate code tells the approving device that it sealed the account key for a
    // key the other device does not have.
    EXPECT_EQ(refused("POST", "/api/sync/keys/approve",
                      approval(base64::encode(otherBytes(32, 1)), envelope, proof), true)
                  .code,
              "device_key_changed");
    ok("POST", "/api/sync/keys/approve", approval(deviceKey, envelope, proof), true);
    // Approval takes the device off the waiting list, although it becomes a holder later, when it
    // claims the key with a proof.
    EXPECT_TRUE(ok("GET", "/api/sync/keys/pending", std::nullopt, true)["devices"].empty());

    token = second.token;
    const Json keys = ok("GET", "/api/sync/keys", std::nullopt, true);
    EXPECT_EQ(keys["envelope"],
              (Json{{"sealed", envelope}, {"fromDeviceId", first.deviceId}, {"fromDeviceName", "Test Computer"}}));
    // Tampering changes the content and keeps the length, so a size check cannot notice it. It
    // applies to the reply while switched on.
    backend.setTamperEnvelopes(true);
    const std::string tampered = ok("GET", "/api/sync/keys", std::nullopt, true)["envelope"]["sealed"];
    EXPECT_NE(tampered, envelope);
    EXPECT_EQ(tampered.size(), envelope.size());
    backend.setTamperEnvelopes(false);

    // Having been sent an envelope is not enough: the device must prove that it has the account
    // key before it counts as a holder.
    EXPECT_EQ(refused("POST", "/api/sync/keys/claim", Json{{"keyProof", otherProof}}, true).code, "key_mismatch");
    ok("POST", "/api/sync/keys/claim", Json{{"keyProof", proof}}, true);
    EXPECT_EQ(ok("GET", "/api/sync/keys", std::nullopt, true)["isHolder"], true);

    // Erasing needs the proof in its header.
    EXPECT_EQ(refused("DELETE", "/api/sync/data", std::nullopt, true).code, "key_mismatch");
    EXPECT_EQ(refused("DELETE", "/api/sync/data", std::nullopt, true, {{"X-Quarn-Key-Proof", otherProof}}).code,
              "key_mismatch");
    ok("DELETE", "/api/sync/data", std::nullopt, true, {{"X-Quarn-Key-Proof", proof}});
    // Erasing returns the account to its state before the bootstrap: no key, and this device is no
    // longer a holder.
    EXPECT_EQ(ok("GET", "/api/sync/keys", std::nullopt, true), (Json{{"initialized", false}, {"isHolder", false}}));
}

TEST_F(FakeBackendTest, RoutesScriptsAndTheRequestLog) {
    backend.route("GET", "/api/test/{name}/items", FakeBackend::Access::open, FakeBackend::Body::none,
                  [](FakeBackend::Call& call) { return Reply::ok(Json{{"name", call.params.at("name")}}); });

    // The route is matched on the escaped path, where "a%20b%2Fc" is a single segment. The
    // parameter is decoded afterwards, so its slash does not split it. The query takes no part in
    // the match.
    EXPECT_EQ(ok("GET", "/api/test/a%20b%2Fc/items?q=1"), (Json{{"name", "a b/c"}}));
    auto logged = backend.requests().back();
    EXPECT_EQ(logged.rawPath, "/api/test/a%20b%2Fc/items");
    // In the decoded path the parameter's slash looks like a separator, which is why the raw path
    // is logged beside it.
    EXPECT_EQ(logged.path, "/api/test/a b/c/items");
    EXPECT_EQ(logged.query, "q=1");
    EXPECT_EQ(logged.route, "/api/test/{name}/items");
    EXPECT_EQ(logged.status, 200);
    EXPECT_FALSE(logged.scripted);

    // Scripts wait in order, by path or by the route's pattern, each used once.
    auto first = backend.script("GET", "/api/test/{name}/items", Reply::error(503, "first", "First."));
    // The first script waits for the pattern and this one for a concrete path. The request for "y"
    // therefore takes the first and leaves this one waiting for "x".
    auto second = backend.script("GET", "/api/test/x/items", Reply::error(429, "second", "Second.", 3));
    // A wait of 0 ms just asks whether the script has been used yet.
    EXPECT_FALSE(first->waitUntilServed(0ms));
    // Uses call because refused insists on a 4xx status, and this script answers 503.
    auto result = call("GET", "/api/test/y/items");
    ASSERT_FALSE(result);
    EXPECT_EQ(backendError(result.error())->code, "first");
    EXPECT_TRUE(first->waitUntilServed(0ms));
    EXPECT_TRUE(backend.requests().back().scripted);
    EXPECT_EQ(backend.requests().back().status, 503);
    // With the first script spent, the same request reaches the route's handler again.
    EXPECT_EQ(ok("GET", "/api/test/y/items"), (Json{{"name", "y"}})) << "the other script is for another path";
    EXPECT_FALSE(second->waitUntilServed(0ms));
    EXPECT_EQ(refused("GET", "/api/test/x/items").retryAfter, 3);
    EXPECT_TRUE(second->waitUntilServed(0ms));
    EXPECT_EQ(ok("GET", "/api/test/x/items"), (Json{{"name", "x"}}));

    EXPECT_EQ(refused("GET", "/api/nowhere").code, "not_found");
}
