/*
 * Exercises the account flows end to end: sign-up, sign-in, recovery, re-authentication, passkeys,
 * devices, sign-out, deletion and erasing the synchronised copy. A test builds one or more
 * Computers, each with its own AccountService, over one shared FakeBackend, and the fixture's
 * helpers run an asynchronous call to its end and return its Result. Tests then compare three
 * views of the outcome: the service's state, the computer's secret store, and the backend's state
 * and request log. Failures are produced by scripting a reply for a route or by changing how the
 * simulated user answers the ceremony.
 */
#include "account/AccountService.hpp"
#include "app/InMemorySecretStore.hpp"
#include "support/ClosedPort.hpp"
#include "support/WaitableScheduler.hpp"
#include "support/account/AccountServiceTestSupport.hpp"
#include "support/account/BackendTestSupport.hpp"
#include "support/account/FakeBackend.hpp"
#include "support/account/RecordingSecretStore.hpp"
#include "support/account/TestPasskeyAuthorizer.hpp"
#include "sync/SyncCrypto.hpp"

#include <gtest/gtest.h>

using namespace quarn;
using quarn::test::FakeBackend;
using quarn::test::RecordingSecretStore;
using quarn::test::TestPasskeyAuthorizer;
using quarn::test::WaitableScheduler;
using Kit = SyncCrypto::RecoveryKit;
using Reply = FakeBackend::Reply;
using User = TestPasskeyAuthorizer::User;

namespace {

// Turns a result into text for assertion messages, so a failed expectation shows which error came
// back and not just that there was one.
template <typename T>
std::string describeResult(const AccountService::Result<T>& result) {
    return result ? std::string("success") : quarn::describe(result.error());
}

// Returns null both for success and for an error of another type, so a test that asserts on the
// pointer checks two things at once. The pointer leads into the result passed in and must not
// outlive it; callers keep the result in a local variable for that reason.
template <typename T>
const BackendError* backendErrorOf(const AccountService::Result<T>& result) {
    return result ? nullptr : std::get_if<BackendError>(&result.error());
}

// The counterpart of backendErrorOf for errors of the passkey ceremony, with the same rules for
// null and for the pointer's lifetime.
template <typename T>
const PasskeyError* passkeyErrorOf(const AccountService::Result<T>& result) {
    return result ? nullptr : std::get_if<PasskeyError>(&result.error());
}

// Lists the member names in the object's iteration order. Comparing the whole list makes a test
// fail on an extra member as well as on a missing one, which checks of single members would not
// notice.
std::vector<std::string> keysOf(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
}

// One computer: its account secret store, its authorizer over a passkey store
// (which computers may share) and its account service.
struct Computer {
    // Replaced by another computer's store when a test wants a second service over the same saved
    // session and key.
    std::shared_ptr<RecordingSecretStore> store = std::make_shared<RecordingSecretStore>();
    std::shared_ptr<TestPasskeyAuthorizer> authorizer;
    std::unique_ptr<AccountService> service;
    // Number of onStateChange calls since computer() or the last reset in signedUp().
    int hook = 0;
    std::vector<bool> busy;  // every change of isBusy
    // The value of isBusy at the moment a request reached the authorizer, one entry per request.
    // Together with busy it shows that the flag was already up during the ceremony, not merely at
    // some point of the call.
    std::vector<bool> busyAtCeremony;

    bool waitsForApproval() const { return service->keyStatus.get().kind == SyncKeyStatus::Case::waitingForApproval; }
    std::optional<std::string> storedKey() const { return store->peek(AccountService::kAccountKeyItem); }
};

// GoogleTest constructs a new fixture for each test, so backend, passkeys and request log start
// afresh and the tests can expect exact counts.
class AccountFlowsTest : public testing::Test {
protected:
    // The order of these members matters: the client below is built from the scheduler and the
    // backend and its callback reads token, so it is declared last and destroyed first.
    FakeBackend backend;
    WaitableScheduler scheduler;
    std::shared_ptr<InMemorySecretStore> passkeys = std::make_shared<InMemorySecretStore>();
    // A client of the test's own, to fetch real options answers to doctor.
    std::optional<std::string> token;
    // The callback returns the member's current value, so realAnswer can switch between an
    // anonymous and a signed-in call by assigning token.
    BackendClient client{scheduler, backend.configuration(), [this] { return token; }, backend.clientOptions()};

    // Builds a computer from defaults that a test can replace one by one. Without a passkey store
    // it shares the fixture's, like a user whose passkeys are available on several machines; a
    // separate empty store stands for a machine without the account's passkey. Passing an existing
    // secret store acts like starting the service again on the same machine.
    std::unique_ptr<Computer> computer(std::shared_ptr<SecretStore> passkeyStore = nullptr,
                                       std::shared_ptr<RecordingSecretStore> store = nullptr,
                                       std::optional<BackendConfiguration> configuration = std::nullopt) {
        auto c = std::make_unique<Computer>();
        if (store) c->store = store;
        c->authorizer = std::make_shared<TestPasskeyAuthorizer>(scheduler, backend.relyingParty(),
                                                                passkeyStore ? passkeyStore : passkeys);
        c->service = std::make_unique<AccountService>(scheduler, configuration.value_or(backend.configuration()),
                                                      c->store, c->authorizer, backend.clientOptions(),
                                                      &test::testDevice);
        // The callbacks capture the address of the Computer itself and not the local unique_ptr,
        // which is moved out on return. The object stays where it is on the heap, so the address
        // remains right after the move. The callbacks are attached after the service is
        // constructed, so hook and busy record what happens from here on.
        Computer* raw = c.get();
        c->service->onStateChange = [raw] { ++raw->hook; };
        c->service->isBusy.observe([raw](bool busy) { raw->busy.push_back(busy); });
        c->authorizer->onRequest = [raw] { raw->busyAtCeremony.push_back(raw->service->isBusy.get()); };
        return c;
    }

    // This helper and those below wrap a callback-style call: await passes in a done callback and
    // gives back the Result delivered to it, so tests read as straight-line code. The lambda may
    // capture the arguments by reference because the call is awaited before the helper returns.
    AccountService::Result<Kit> signUp(Computer& c, std::string name = "Ada",
                                       std::optional<std::string> invite = std::nullopt) {
        return test::await<Kit>(scheduler, [&](auto done) { c.service->signUp(name, invite, done); });
    }
    AccountService::Result<void> signIn(Computer& c) {
        return test::await<void>(scheduler, [&](auto done) { c.service->signIn(done); });
    }
    AccountService::Result<void> recover(Computer& c, Kit kit) {
        return test::await<void>(scheduler, [&](auto done) { c.service->recoverAccount(kit, done); });
    }
    AccountService::Result<void> reauthenticate(Computer& c) {
        return test::await<void>(scheduler, [&](auto done) { c.service->reauthenticate(done); });
    }
    AccountService::Result<void> addPasskey(Computer& c, std::optional<std::string> label) {
        return test::await<void>(scheduler, [&](auto done) { c.service->addPasskey(label, done); });
    }
    AccountService::Result<void> removePasskey(Computer& c, std::string id) {
        return test::await<void>(scheduler, [&](auto done) { c.service->removePasskey(id, done); });
    }
    AccountService::Result<void> removeDevice(Computer& c, std::string id) {
        return test::await<void>(scheduler, [&](auto done) { c.service->removeDevice(id, done); });
    }
    AccountService::Result<void> signOutEverywhere(Computer& c) {
        return test::await<void>(scheduler, [&](auto done) { c.service->signOutEverywhere(done); });
    }
    AccountService::Result<void> deleteAccount(Computer& c) {
        return test::await<void>(scheduler, [&](auto done) { c.service->deleteAccount(done); });
    }
    AccountService::Result<void> eraseSyncData(Computer& c) {
        return test::await<void>(scheduler, [&](auto done) { c.service->eraseSyncData(done); });
    }
    // Sign-out reports no result, only that it is done, so there is no error for a test to check
    // here.
    void signOut(Computer& c) {
        test::awaitDone(scheduler, [&](auto done) { c.service->signOut(done); });
    }

    // A computer with a new account, its key set up.
    std::pair<std::unique_ptr<Computer>, Kit> signedUp() {
        auto c = computer();
        auto kit = signUp(*c);
        // EXPECT and not ASSERT, because GoogleTest's fatal assertions return without a value and
        // cannot be used in a function that returns one.
        EXPECT_TRUE(kit) << describeResult(kit);
        // Forgets what sign-up itself recorded, so a test counts only the effects of its own
        // calls. The backend's request log is not reset: tests can still look up sign-up's
        // requests there, and those that need a clean start take the log's size first.
        c->hook = 0;
        c->busy.clear();
        c->busyAtCeremony.clear();
        c->authorizer->requests.clear();
        // A pair has to be returned even after a failure, so the caller gets a kit for a made-up
        // user id. The expectation above has already marked the test as failed.
        if (!kit) return {std::move(c), SyncCrypto::newRecoveryKit("no account")};
        return {std::move(c), *kit};
    }

    // A real options answer of the backend, for a test to change and script.
    Json realAnswer(const std::string& path, Json body, const std::optional<std::string>& as = std::nullopt) {
        // Sends a genuine request, so the answer carries a challenge the backend really issued and
        // a test can alter one member while the rest stays usable. Call it before scripting a
        // reply for the same path. The request also lands in the backend's log, so take any index
        // for after() once this has returned.
        token = as;
        auto answer = client.perform<Json>({.method = "POST", .path = path, .body = std::move(body),
                                            .authorized = as.has_value()});
        EXPECT_TRUE(answer) << path << ": " << test::describe(answer);
        return answer.value_or(Json());
    }

    // Returns the requests logged from the given index on; with the log's size taken before a
    // call, these are the requests of that call. The index is clamped to the size, so one past the
    // end gives an empty list and not an invalid iterator.
    std::vector<FakeBackend::LoggedRequest> after(size_t index) {
        auto all = backend.requests();
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(index, all.size())), all.end()};
    }

    // Body of the nth request to a route, counted from 0 in the order of arrival. When there were
    // not that many requests it returns a null Json, so a comparison with an expected object fails
    // instead of reading past the end.
    Json loggedBody(std::string_view method, std::string_view path, size_t nth = 0) {
        auto requests = backend.requestsTo(method, path);
        if (requests.size() <= nth) return Json();
        return json::parse(requests[nth].body);
    }

    // Empty when nobody is signed in. A test that needs the token after signing out must therefore
    // read it beforehand.
    std::string sessionToken(Computer& c) { return c.service->session.get() ? c.service->session.get()->token : std::string(); }
};

// -- challenges -----------------------------------------------------------------

TEST(AccountFlowsChallenge, DecodesBase64UrlWithOrWithoutPaddingAndRefusesAnythingElse) {
    // Each character carries six bits. "AQID" is 0, 16, 8, 3, or 000000 010000 001000 000011,
    // which regroups to the bytes 1, 2, 3. "-_8" is 62, 63, 60 and gives fb ff with two bits left
    // over, the same as "+/8=" in the standard alphabet. A lone "A" has six bits, too few for one
    // byte, and is refused, while the empty text is a valid encoding of no bytes.
    const std::vector<std::pair<std::string, std::optional<Bytes>>> cases = {
        {"AQID", Bytes{1, 2, 3}},
        {"AQI", Bytes{1, 2}},
        {"AQI=", Bytes{1, 2}},
        {"-_8", Bytes{0xfb, 0xff}},
        {"+/8=", Bytes{0xfb, 0xff}},  // the standard alphabet is read too
        {"", Bytes{}},
        {"AQ ID", std::nullopt},
        {"AQ*D", std::nullopt},
        {"A", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        auto decoded = AccountService::decodeChallenge(text);
        if (expected) {
            ASSERT_TRUE(decoded);
            EXPECT_EQ(*decoded, *expected);
            continue;
        }
        ASSERT_FALSE(decoded);
        // Compares the whole error and not just its code: status 0 and the missing last member
        // belong to what callers get for an unreadable challenge.
        EXPECT_EQ(decoded.error(), (BackendError{BackendError::Kind::invalidResponse, "bad_challenge",
                                                 "The server sent an unreadable answer.", 0, std::nullopt}));
    }
}

// -- sign-up ------------------------------------------------------------------

TEST_F(AccountFlowsTest, SignUpCreatesTheAccountItsPasskeyDeviceAndKey) {
    auto c = computer();
    // An identifier of an earlier account's device names nothing of the new one.
    c->store->put(AccountService::kLastDeviceItem, "d-earlier");
    auto kit = signUp(*c, "Ada");
    ASSERT_TRUE(kit) << describeResult(kit);

    EXPECT_EQ(loggedBody("POST", "/api/auth/register/options"), (Json{{"displayName", "Ada"}}));
    const Json verify = loggedBody("POST", "/api/auth/register/verify");
    // The exact list of members rules out anything else being sent. The device part must have no
    // id although the store holds "d-earlier": sign-up makes a new account, and the backend
    // assigns the new device's identifier.
    EXPECT_EQ(keysOf(verify), (std::vector<std::string>{"challengeId", "credential", "device"}));
    EXPECT_FALSE(verify["device"].contains("id")) << verify["device"];
    EXPECT_EQ(verify["device"]["name"], "Test Computer");

    EXPECT_TRUE(c->service->isSignedIn());
    EXPECT_EQ(c->service->keyStatus.get(), SyncKeyStatus::ready());
    EXPECT_TRUE(c->busy.empty()) << "sign-up leaves the busy flag to its caller";
    // The kit must survive being written down: turned into its text form and parsed back, it has
    // to equal the original, or the user could not recover with the printed text.
    EXPECT_EQ(SyncCrypto::parseRecoveryKey(*SyncCrypto::recoveryKeyText(*kit)), *kit);

    ASSERT_EQ(backend.users().size(), 1u);
    const auto user = backend.users()[0];
    EXPECT_EQ(user.displayName, "Ada");
    EXPECT_EQ(kit->userID, user.id);
    // The backend's proof has to match one computed from the key this computer holds, which ties
    // the uploaded registration to the local key.
    EXPECT_EQ(user.keyProof, SyncCrypto::keyProof(*c->service->keyBox()->read()));
    ASSERT_EQ(backend.passkeys().size(), 1u);
    EXPECT_EQ(backend.passkeys()[0].userId, user.id);
    ASSERT_EQ(backend.devices().size(), 1u);
    // The session's device id is the one the backend created, not the stale one put into the store
    // above.
    EXPECT_EQ(backend.devices()[0].id, c->service->session.get()->deviceID);
    EXPECT_NE(backend.devices()[0].id, "d-earlier");

    // The passkey was made for the configured relying party, with the backend's user name.
    ASSERT_EQ(c->authorizer->requests.size(), 1u);
    EXPECT_EQ(c->authorizer->requests[0].relyingParty, backend.relyingParty());
    EXPECT_EQ(c->authorizer->requests[0].userName, "Ada");
    EXPECT_EQ(c->authorizer->requests[0].userID, user.handle);
}

TEST_F(AccountFlowsTest, AnInvitationCodeIsSentAlong) {
    auto c = computer();
    // The body is compared as a whole here as in the sign-up test, where no code was given and the
    // body held displayName alone. So the member is left out, not sent as null, when there is no
    // invitation.
    ASSERT_TRUE(signUp(*c, "Ada", "INVITE-1"));
    EXPECT_EQ(loggedBody("POST", "/api/auth/register/options"),
              (Json{{"displayName", "Ada"}, {"inviteCode", "INVITE-1"}}));
}

// Sign-up adopts the session first and sets up the key afterwards. When the second step fails the
// caller gets that error, yet the account exists and the session stays; the status notSetUp with
// no stored key tells that only the key is still to be done.
TEST_F(AccountFlowsTest, AFailingKeySetUpAfterAdoptionFailsSignUpButKeepsTheSession) {
    auto c = computer();
    backend.script("POST", "/api/sync/keys/bootstrap", Reply::error(503, "unavailable", "Try later."));
    auto kit = signUp(*c);
    ASSERT_FALSE(kit);
    ASSERT_TRUE(backendErrorOf(kit));
    EXPECT_EQ(backendErrorOf(kit)->status, 503);
    EXPECT_TRUE(c->service->isSignedIn());
    EXPECT_EQ(c->service->keyStatus.get(), SyncKeyStatus::notSetUp());
    EXPECT_FALSE(c->storedKey());
}

// -- the options of the ceremonies ------------------------------------------------

TEST_F(AccountFlowsTest, RegistrationOptionsAreCheckedInOrderBeforeAnythingMoreIsSent) {
    struct Case {
        const char* name;
        std::function<void(Json& options)> change;
        bool succeeds;
        std::optional<std::string> backendCode;  // else a PasskeyError "unreadable"
        size_t ceremonies;                       // requests that reached the authorizer
    };
    // The table shows the order of the checks. The first case breaks both the user id and the
    // challenge and expects the passkey error, so the user id is read first. A missing rp id is
    // accepted and the configured one used. A differing rp id is refused only once the request has
    // reached the authorizer, hence its ceremony count of 1.
    const std::vector<Case> cases = {
        // A user id that does not decode fails before the (also broken) challenge is looked at.
        {"bad user id", [](Json& o) { o["user"]["id"] = "no user id"; o["challenge"] = "no challenge"; },
         false, std::nullopt, 0},
        {"bad challenge", [](Json& o) { o["challenge"] = "not base64"; }, false, "bad_challenge", 0},
        {"no rp id", [](Json& o) { o["rp"].erase("id"); }, true, std::nullopt, 1},
        {"another rp id", [](Json& o) { o["rp"]["id"] = "elsewhere.example"; }, false, std::nullopt, 1},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // A passkey store for this case alone, so that a passkey made in the case that succeeds
        // cannot influence another.
        auto c = computer(std::make_shared<InMemorySecretStore>());
        Json answer = realAnswer("/api/auth/register/options", {{"displayName", "Ada"}});
        test.change(answer["options"]);
        backend.script("POST", "/api/auth/register/options", Reply::ok(answer));
        // Taken after realAnswer, whose own request is already in the log. The check further down
        // then counts only what the service sent.
        const size_t before = backend.requests().size();

        auto kit = signUp(*c);
        EXPECT_EQ(c->authorizer->requests.size(), test.ceremonies);
        if (test.succeeds) {
            ASSERT_TRUE(kit) << describeResult(kit);
            EXPECT_EQ(c->authorizer->requests[0].relyingParty, backend.relyingParty());
            continue;
        }
        ASSERT_FALSE(kit);
        if (test.backendCode) {
            ASSERT_TRUE(backendErrorOf(kit)) << describeResult(kit);
            EXPECT_EQ(backendErrorOf(kit)->code, *test.backendCode);
            EXPECT_EQ(backendErrorOf(kit)->kind, BackendError::Kind::invalidResponse);
            EXPECT_EQ(backendErrorOf(kit)->message, "The server sent an unreadable answer.");
            EXPECT_EQ(backendErrorOf(kit)->status, 0);
        } else {
            ASSERT_TRUE(passkeyErrorOf(kit)) << describeResult(kit);
            EXPECT_EQ(*passkeyErrorOf(kit), PasskeyError::failed("The server sent an unreadable answer."));
        }
        // Holds for the differing rp id too: that request reached the authorizer, but was turned
        // down before the user was shown anything.
        EXPECT_EQ(c->authorizer->sheetsShown, 0);
        // Only the options call went out; nothing changed here.
        EXPECT_EQ(after(before).size(), 1u);
        EXPECT_FALSE(c->service->isSignedIn());
        EXPECT_EQ(c->store->peek(AccountService::kSessionItem), std::nullopt);
    }
}

TEST_F(AccountFlowsTest, ABadChallengeOfSignInFailsBeforeTheAuthenticator) {
    auto [a, kit] = signedUp();
    auto b = computer();
    Json answer = realAnswer("/api/auth/login/options", Json::object());
    // A blank is in neither base64 alphabet, so the decoding fails. The rest of the answer is
    // genuine, which leaves the challenge as the one possible cause of the error.
    answer["options"]["challenge"] = "has a blank";
    backend.script("POST", "/api/auth/login/options", Reply::ok(answer));
    auto result = signIn(*b);
    ASSERT_TRUE(backendErrorOf(result)) << describeResult(result);
    EXPECT_EQ(backendErrorOf(result)->code, "bad_challenge");
    // The challenge is decoded before the authorizer is asked, so the user does not confirm
    // something that could not be used, and no verify call follows.
    EXPECT_TRUE(b->authorizer->requests.empty());
    EXPECT_TRUE(backend.requestsTo("POST", "/api/auth/login/verify").empty());
}

// -- sign-in ------------------------------------------------------------------------

TEST_F(AccountFlowsTest, SignInOnASecondComputerWaitsForApprovalAndLaterSendsItsDeviceId) {
    auto [a, kit] = signedUp();
    auto b = computer();  // shares the passkey store, not the account's secrets

    // Allowed credentials of sign-in options are ignored.
    Json answer = realAnswer("/api/auth/login/options", Json::object());
    // Puts a credential into the answer that must not reach the authorizer. Sign-in passes an
    // empty allowed list, leaving the choice of passkey open; re-authentication, tested further
    // down, does pass the list on.
    answer["options"]["allowCredentials"] = Json::array({{{"type", "public-key"}, {"id", "AQID"}}});
    backend.script("POST", "/api/auth/login/options", Reply::ok(answer));

    auto first = signIn(*b);
    ASSERT_TRUE(first) << describeResult(first);
    ASSERT_EQ(b->authorizer->requests.size(), 1u);
    EXPECT_TRUE(b->authorizer->requests[0].allowed.empty());
    EXPECT_EQ(b->authorizer->requests[0].relyingParty, backend.relyingParty());
    EXPECT_EQ(b->service->session.get()->user.id, kit.userID);
    // The passkey proves who the user is but does not bring the synchronisation key. The key lives
    // in the first computer's secret store, which this one does not share, so it has to wait.
    EXPECT_TRUE(b->waitsForApproval());
    EXPECT_EQ(loggedBody("POST", "/api/auth/login/options"), Json::object());
    const Json firstVerify = loggedBody("POST", "/api/auth/login/verify", 0);
    EXPECT_EQ(keysOf(firstVerify), (std::vector<std::string>{"challengeId", "credential", "device"}));
    EXPECT_FALSE(firstVerify["device"].contains("id"));
    const std::string deviceId = b->service->session.get()->deviceID;
    EXPECT_NE(deviceId, a->service->session.get()->deviceID);

    // Signing out drops the session and the key but keeps the device id in the store. The next
    // sign-in sends it, and the backend reuses the device: the count stays at two, one for each
    // computer, instead of growing to three.
    signOut(*b);
    ASSERT_TRUE(signIn(*b));
    EXPECT_EQ(loggedBody("POST", "/api/auth/login/verify", 1)["device"]["id"], deviceId);
    EXPECT_EQ(b->service->session.get()->deviceID, deviceId);
    EXPECT_EQ(backend.devices().size(), 2u);
    // One true and false pair per sign-in. The sign-out between them adds no entry, so it leaves
    // the flag alone.
    EXPECT_EQ(b->busy, (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(b->busyAtCeremony, (std::vector<bool>{true, true}));
}

TEST_F(AccountFlowsTest, AFailingKeyStatusRefreshNeverFailsSignIn) {
    auto [a, kit] = signedUp();
    auto b = computer();
    // Makes the status refresh that follows a successful verify call fail. By then the session has
    // been adopted, so the failure is swallowed and sign-in still reports success.
    backend.script("GET", "/api/sync/keys", Reply::error(503, "unavailable", "Try later."));
    auto result = signIn(*b);
    ASSERT_TRUE(result) << describeResult(result);
    EXPECT_TRUE(b->service->isSignedIn());
    // One request and no more: the failed refresh is not repeated as part of sign-in.
    EXPECT_EQ(backend.requestsTo("GET", "/api/sync/keys").size(), 1u);
    // The status that adoption set stays.
    EXPECT_TRUE(b->waitsForApproval());
}

TEST_F(AccountFlowsTest, SignInAfterSignOutWaitsForTheKeyAgain) {
    auto [a, kit] = signedUp();
    signOut(*a);
    EXPECT_FALSE(a->storedKey());
    // A new service over the first computer's store, so it finds whatever sign-out left behind
    // there. The key must not be among it.
    auto again = computer(nullptr, a->store);
    ASSERT_TRUE(signIn(*again));
    // The key was dropped at sign-out: this computer waits for another device or the kit.
    EXPECT_TRUE(again->waitsForApproval());
}

TEST_F(AccountFlowsTest, AFailedOrCancelledSignInChangesNothing) {
    auto [a, kit] = signedUp();
    // Both outcomes end at the authorizer, before a verify call. They must stay distinguishable,
    // because a user who cancelled and a missing window are different errors to the caller.
    for (User user : {User::cancels, User::noWindow}) {
        auto b = computer();
        b->authorizer->user = user;
        auto result = signIn(*b);
        ASSERT_TRUE(passkeyErrorOf(result)) << describeResult(result);
        EXPECT_EQ(*passkeyErrorOf(result),
                  user == User::cancels ? PasskeyError::cancelled() : PasskeyError::notAvailable());
        EXPECT_FALSE(b->service->isSignedIn());
        EXPECT_EQ(b->service->keyStatus.get(), SyncKeyStatus::signedOut());
        EXPECT_EQ(b->hook, 0);
        // The flag has to come down on failure as well, or a caller that disables its controls
        // while busy would stay locked.
        EXPECT_EQ(b->busy, (std::vector<bool>{true, false}));
    }
    EXPECT_TRUE(backend.requestsTo("POST", "/api/auth/login/verify").empty());

    // A refused verify call, too.
    auto c = computer();
    // Here the ceremony succeeds and the backend refuses its outcome. Nothing may have been stored
    // by then, so a session is saved only after verify has succeeded.
    backend.script("POST", "/api/auth/login/verify", Reply::error(400, "verification_failed", "No."));
    auto refused = signIn(*c);
    ASSERT_TRUE(backendErrorOf(refused));
    EXPECT_EQ(backendErrorOf(refused)->code, "verification_failed");
    EXPECT_FALSE(c->service->isSignedIn());
    EXPECT_EQ(c->store->peek(AccountService::kSessionItem), std::nullopt);
}

// -- recovery --------------------------------------------------------------------------

TEST_F(AccountFlowsTest, RecoveryOnAFreshComputerRegistersANewPasskeyAndRestoresTheKey) {
    auto [a, kit] = signedUp();
    auto c = computer(std::make_shared<InMemorySecretStore>());  // no passkey of the account here
    auto result = recover(*c, kit);
    ASSERT_TRUE(result) << describeResult(result);

    EXPECT_EQ(c->service->keyStatus.get(), SyncKeyStatus::ready());
    EXPECT_EQ(c->service->session.get()->user.id, kit.userID);
    // Recovery has to give back the very same key, not a new one; otherwise this computer could
    // not read what the first one synchronised.
    EXPECT_EQ(*c->service->keyBox()->read(), *a->service->keyBox()->read());
    // The passkey from sign-up and the one just registered. Recovery adds a passkey and leaves the
    // existing one in place.
    EXPECT_EQ(backend.passkeys().size(), 2u);
    const Json options = loggedBody("POST", "/api/auth/recover/options");
    EXPECT_EQ(keysOf(options), (std::vector<std::string>{"recoveryAuth", "userId"}));
    EXPECT_EQ(options["userId"], kit.userID);
    // The request carries a value that equals the one the backend keeps for the user. The list of
    // members above shows that the kit's secret is not sent along as a member of its own.
    EXPECT_EQ(options["recoveryAuth"], backend.users()[0].recoveryAuth);
    EXPECT_EQ(c->busy, (std::vector<bool>{true, false}));
    EXPECT_EQ(c->busyAtCeremony, std::vector<bool>{true});
}

TEST_F(AccountFlowsTest, RecoverySendsTheStoredDeviceId) {
    auto [a, kit] = signedUp();
    const std::string deviceId = a->service->session.get()->deviceID;
    // The device id outlives sign-out, so recovery on the same computer takes up its old device
    // again, as sign-in does.
    signOut(*a);
    ASSERT_TRUE(recover(*a, kit));
    EXPECT_EQ(loggedBody("POST", "/api/auth/recover/verify")["device"]["id"], deviceId);
    EXPECT_EQ(a->service->session.get()->deviceID, deviceId);
    EXPECT_EQ(a->service->keyStatus.get(), SyncKeyStatus::ready());
}

TEST_F(AccountFlowsTest, ARefusedRecoveryCreatesNoSession) {
    auto [a, kit] = signedUp();
    auto c = computer(std::make_shared<InMemorySecretStore>());
    // The right user with a wrong secret. The backend refuses at the options call already, so the
    // authorizer is not asked and no useless passkey is created.
    auto wrong = SyncCrypto::newRecoveryKit(kit.userID);  // another secret
    auto result = recover(*c, wrong);
    ASSERT_TRUE(backendErrorOf(result)) << describeResult(result);
    EXPECT_EQ(backendErrorOf(result)->code, "recovery_failed");
    EXPECT_EQ(backendErrorOf(result)->status, 403);
    EXPECT_FALSE(c->service->isSignedIn());
    EXPECT_TRUE(c->authorizer->requests.empty());
    EXPECT_EQ(c->busy, (std::vector<bool>{true, false}));
}

TEST_F(AccountFlowsTest, AFailingKeyRestoreFailsRecoveryButKeepsTheSession) {
    auto [a, kit] = signedUp();
    auto c = computer(std::make_shared<InMemorySecretStore>());
    // The claim comes after the new passkey has been verified and the session adopted. Its failure
    // is reported, but the user stays signed in and the status shows that the key is still
    // missing.
    backend.script("POST", "/api/sync/keys/claim", Reply::error(503, "unavailable", "Try later."));
    auto result = recover(*c, kit);
    ASSERT_TRUE(backendErrorOf(result)) << describeResult(result);
    EXPECT_EQ(backendErrorOf(result)->status, 503);
    EXPECT_TRUE(c->service->isSignedIn());
    EXPECT_TRUE(c->waitsForApproval());
    EXPECT_FALSE(c->storedKey());
}

// -- re-authentication --------------------------------------------------------------------

TEST_F(AccountFlowsTest, ReauthenticationPassesOnlyTheDecodableCredentialsInOrder) {
    auto [a, kit] = signedUp();
    const std::string passkeyId = backend.passkeys()[0].id;
    struct Case {
        Json allowCredentials;
        std::vector<Bytes> expected;
    };
    // Entries whose id does not decode are skipped and the others keep their order: of three in
    // the first case, the first and third remain. If none decodes, or the member is absent, the
    // authorizer gets an empty list and re-authentication goes on; it is not an error.
    const std::vector<Case> cases = {
        {Json::array({{{"type", "public-key"}, {"id", "AQID"}},
                      {{"type", "public-key"}, {"id", "not base64"}},
                      {{"type", "public-key"}, {"id", passkeyId}}}),
         {Bytes{1, 2, 3}, *base64url::decode(passkeyId)}},
        {Json::array({{{"type", "public-key"}, {"id", "not base64"}}}), {}},
        {Json(), {}},  // member absent
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.allowCredentials.dump());
        // These options belong to a signed-in user, so the test's client borrows the session token
        // of the computer. Every round fetches a new answer, because each one runs a complete
        // verify with its challenge.
        Json answer = realAnswer("/api/auth/reauth/options", Json::object(), sessionToken(*a));
        if (test.allowCredentials.is_null()) answer["options"].erase("allowCredentials");
        else answer["options"]["allowCredentials"] = test.allowCredentials;
        backend.script("POST", "/api/auth/reauth/options", Reply::ok(answer));
        a->authorizer->requests.clear();
        auto result = reauthenticate(*a);
        ASSERT_TRUE(result) << describeResult(result);
        ASSERT_EQ(a->authorizer->requests.size(), 1u);
        EXPECT_EQ(a->authorizer->requests[0].allowed, test.expected);
    }
    const auto verifies = backend.requestsTo("POST", "/api/auth/reauth/verify");
    // One per case: realAnswer fetches options but does not verify. All three rounds must have
    // gone through to the backend.
    ASSERT_EQ(verifies.size(), 3u);
    EXPECT_EQ(keysOf(json::parse(verifies[0].body)), (std::vector<std::string>{"challengeId", "credential"}));
    EXPECT_EQ(a->hook, 0);
    // Re-authentication by itself changes neither the account state nor the busy flag. Flows that
    // contain it, such as deletion, raise the flag themselves.
    EXPECT_TRUE(a->busy.empty());
}

// -- passkeys ----------------------------------------------------------------------------------

TEST_F(AccountFlowsTest, PasskeysAreAddedWithAndWithoutALabel) {
    auto [a, kit] = signedUp();
    ASSERT_TRUE(addPasskey(*a, "Laptop"));
    ASSERT_TRUE(addPasskey(*a, std::nullopt));

    const Json labelled = loggedBody("POST", "/api/auth/passkeys/verify", 0);
    EXPECT_EQ(keysOf(labelled), (std::vector<std::string>{"challengeId", "credential", "label"}));
    EXPECT_EQ(labelled["label"], "Laptop");
    // Without a label the member is absent, not null or empty.
    EXPECT_EQ(keysOf(loggedBody("POST", "/api/auth/passkeys/verify", 1)),
              (std::vector<std::string>{"challengeId", "credential"}));
    EXPECT_EQ(loggedBody("POST", "/api/auth/passkeys/options"), Json::object());
    // The one from sign-up and the two added here.
    EXPECT_EQ(backend.passkeys().size(), 3u);
    EXPECT_EQ(a->busy, (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(a->busyAtCeremony, (std::vector<bool>{true, true}));
    EXPECT_EQ(a->service->keyStatus.get(), SyncKeyStatus::ready());
}

TEST_F(AccountFlowsTest, CancellingTheCeremonySendsNoDeletion) {
    auto [a, kit] = signedUp();
    const std::string passkeyId = backend.passkeys()[0].id;
    a->authorizer->user = User::cancels;

    // Removing a passkey and deleting the account both ask for a ceremony first. A cancelled one
    // must stop them before the destructive request, and the error has to say that the user
    // cancelled, so that a caller can tell this from a real failure.
    auto removal = removePasskey(*a, passkeyId);
    ASSERT_TRUE(passkeyErrorOf(removal)) << describeResult(removal);
    EXPECT_TRUE(passkeyErrorOf(removal)->isCancelled());
    auto deletion = deleteAccount(*a);
    ASSERT_TRUE(passkeyErrorOf(deletion)) << describeResult(deletion);
    EXPECT_TRUE(passkeyErrorOf(deletion)->isCancelled());

    // Walks the whole log rather than one route, so a deletion sent to any path would be noticed.
    for (const auto& request : backend.requests()) EXPECT_NE(request.method, "DELETE") << request.rawPath;
    EXPECT_EQ(backend.passkeys().size(), 1u);
    EXPECT_TRUE(a->service->isSignedIn());
    EXPECT_TRUE(a->storedKey());
    EXPECT_EQ(a->busy, (std::vector<bool>{true, false, true, false}));

    // Confirmed, the passkey goes.
    a->authorizer->user = User::confirms;
    // A second passkey is added first, so the removed one is not the account's last, and its label
    // shows afterwards which of the two is left.
    ASSERT_TRUE(addPasskey(*a, "Second"));
    auto removed = removePasskey(*a, passkeyId);
    ASSERT_TRUE(removed) << describeResult(removed);
    ASSERT_EQ(backend.passkeys().size(), 1u);
    EXPECT_EQ(backend.passkeys()[0].label, "Second");
}

// Identifiers from the backend go into a DELETE path as exactly one segment.
TEST_F(AccountFlowsTest, IdentifiersAreOnePathSegment) {
    auto [a, kit] = signedUp();
    const std::string userId = kit.userID;
    struct Case {
        std::string id;
        std::optional<std::string> segment;  // none: refused before anything is sent
    };
    // Without encoding, "../account" under /api/devices/ would resolve to /api/account, the path
    // that deletes the whole account. A percent sign is encoded too, so "%2e%2e" becomes
    // "%252e%252e" and decodes back to the literal id. "." and ".." consist of characters that
    // encoding leaves alone, and URL rules treat them as steps in the path; an empty id would name
    // no segment. These three are therefore refused.
    const std::vector<Case> cases = {
        {"d-77", "d-77"},
        {"A.b_c~9", "A.b_c~9"},
        {"a b", "a%20b"},
        {"../account", "..%2Faccount"},
        {"a/b", "a%2Fb"},
        {"a?b", "a%3Fb"},
        {"a#b", "a%23b"},
        {"%2e%2e", "%252e%252e"},
        {"\xC3\xA9t\xC3\xA9", "%C3%A9t%C3%A9"},
        {".", std::nullopt},
        {"..", std::nullopt},
        {"", std::nullopt},
    };
    // Each identifier names a real device and a real passkey of the account.
    backend.withState([&](auto& state) {
        for (const auto& test : cases) {
            state.devices[test.id] = {.id = test.id, .userId = userId, .name = "Odd"};
            state.passkeys[test.id] = {.id = test.id, .userId = userId};
        }
    });

    for (const std::string collection : {"/api/devices/", "/api/auth/passkeys/"}) {
        for (const auto& test : cases) {
            SCOPED_TRACE(collection + test.id);
            const size_t before = backend.requests().size();
            auto result = collection == "/api/devices/" ? removeDevice(*a, test.id) : removePasskey(*a, test.id);
            const auto sent = after(before);
            if (!test.segment) {
                ASSERT_TRUE(backendErrorOf(result)) << describeResult(result);
                EXPECT_EQ(backendErrorOf(result)->code, "bad_url");
                // Holds for passkeys as well, so a bad identifier is refused before the
                // re-authentication and the user is not asked to confirm in vain.
                EXPECT_TRUE(sent.empty());
                continue;
            }
            ASSERT_TRUE(result) << describeResult(result);
            ASSERT_FALSE(sent.empty());
            // Removing a passkey sends the re-authentication calls first, so the deletion is the
            // last request and not the sole one.
            const auto& deletion = sent.back();
            EXPECT_EQ(deletion.method, "DELETE");
            // The raw path shows the encoding on the wire, the decoded path that the backend gets
            // the original id back. For "a?b" the query has to stay empty, and for "a/b" the route
            // must still be the one with a single id.
            EXPECT_EQ(deletion.rawPath, collection + *test.segment);
            EXPECT_EQ(deletion.path, collection + test.id);
            EXPECT_EQ(deletion.query, "");
            EXPECT_EQ(deletion.route, collection + "{id}");
        }
    }

    // Exactly the named devices and passkeys went; the account and this device stay.
    EXPECT_EQ(backend.users().size(), 1u);
    EXPECT_TRUE(a->service->isSignedIn());
    for (const auto& device : backend.devices()) {
        EXPECT_TRUE(device.id == "." || device.id == ".." || device.id.empty() ||
                    device.id == a->service->session.get()->deviceID)
            << device.id;
    }
    // Twelve devices were added to the account's own, and the nine with an encodable id were
    // removed: 13 less 9 leaves 4.
    EXPECT_EQ(backend.devices().size(), 4u);
    EXPECT_EQ(backend.passkeys().size(), 4u);  // the three refused and the account's own
}

// -- devices, sign-out, deletion ----------------------------------------------------------------

TEST_F(AccountFlowsTest, RemovingThisDeviceSignsOutAndRemovingAnotherChangesNothing) {
    auto [a, kit] = signedUp();
    // Gives the same account a second device directly at the backend, without the cost of another
    // computer and its ceremony.
    const auto other = backend.mintSession(kit.userID, "Other");
    ASSERT_TRUE(removeDevice(*a, other.deviceId));
    EXPECT_TRUE(a->service->isSignedIn());
    EXPECT_TRUE(a->storedKey());
    EXPECT_EQ(a->service->keyStatus.get(), SyncKeyStatus::ready());
    EXPECT_EQ(a->hook, 0);

    // Removing the device in use has the same local effect as signing out: session, key and both
    // boxes are emptied, and the state change is reported once.
    ASSERT_TRUE(removeDevice(*a, a->service->session.get()->deviceID));
    EXPECT_FALSE(a->service->isSignedIn());
    EXPECT_FALSE(a->storedKey());
    EXPECT_FALSE(a->service->keyBox()->read());
    EXPECT_FALSE(a->service->tokenBox()->read());
    EXPECT_EQ(a->service->keyStatus.get(), SyncKeyStatus::signedOut());
    EXPECT_EQ(a->hook, 1);
    EXPECT_TRUE(a->busy.empty());
}

TEST_F(AccountFlowsTest, SignOutWithTheBackendDownStillSignsOutAndDropsTheKey) {
    auto [a, kit] = signedUp();
    // The first service may still be writing to the store. The next one reads its session and key
    // from it, so the writes have to be finished before it is built.
    a->service->waitForStore();
    test::ClosedPort closed;
    // A service over the same saved session whose backend address leads to a port nobody listens
    // on. It is signed in and ready from the store alone, before any request, and the logout call
    // is bound to fail.
    auto offline = computer(nullptr, a->store,
                            BackendConfiguration{*Url::parse("https://127.0.0.1:" + std::to_string(closed.port())),
                                                 backend.relyingParty()});
    ASSERT_TRUE(offline->service->isSignedIn());
    ASSERT_EQ(offline->service->keyStatus.get(), SyncKeyStatus::ready());
    signOut(*offline);
    EXPECT_FALSE(offline->service->isSignedIn());
    EXPECT_EQ(offline->service->keyStatus.get(), SyncKeyStatus::signedOut());
    EXPECT_FALSE(offline->service->keyBox()->read());
    // The checks above read the state in memory, which changes at once. The store is checked only
    // after its pending writes are through.
    offline->service->waitForStore();
    EXPECT_FALSE(offline->storedKey());
    EXPECT_EQ(offline->store->peek(AccountService::kSessionItem), std::nullopt);
    EXPECT_EQ(offline->hook, 1);
}

TEST_F(AccountFlowsTest, SignOutEndsTheSessionAtTheBackend) {
    auto [a, kit] = signedUp();
    // Read now, because sessionToken gives an empty text once the user is signed out, and the
    // check at the end would then prove nothing.
    const std::string token = sessionToken(*a);
    signOut(*a);
    EXPECT_FALSE(a->service->isSignedIn());
    EXPECT_FALSE(a->storedKey());
    EXPECT_EQ(loggedBody("POST", "/api/auth/logout"), Json::object());
    for (const auto& session : backend.sessions()) EXPECT_NE(session.token, token);
}

TEST_F(AccountFlowsTest, RefusedSignOutEverywhereOrDeletionKeepsTheUserSignedIn) {
    auto [a, kit] = signedUp();
    // Unlike a plain sign-out, which goes through even when the backend is down, these two promise
    // something about the backend. If it refuses, signing out locally would hide that the other
    // sessions or the account still exist, so everything stays as it was.
    backend.script("POST", "/api/auth/logout-all", Reply::error(503, "unavailable", "Try later."));
    auto everywhere = signOutEverywhere(*a);
    ASSERT_TRUE(backendErrorOf(everywhere));
    EXPECT_EQ(backendErrorOf(everywhere)->status, 503);

    backend.script("DELETE", "/api/account", Reply::error(500, "server_error", "Broken."));
    auto deletion = deleteAccount(*a);
    ASSERT_TRUE(backendErrorOf(deletion));
    EXPECT_EQ(backendErrorOf(deletion)->status, 500);

    EXPECT_TRUE(a->service->isSignedIn());
    EXPECT_TRUE(a->storedKey());
    EXPECT_TRUE(a->service->keyBox()->read());
    EXPECT_EQ(a->service->keyStatus.get(), SyncKeyStatus::ready());
    EXPECT_EQ(a->hook, 0);
    EXPECT_EQ(backend.users().size(), 1u);
    EXPECT_EQ(a->busy, (std::vector<bool>{true, false}));  // deletion only
}

TEST_F(AccountFlowsTest, SignOutEverywhereEndsEverySession) {
    auto [a, kit] = signedUp();
    // A session besides the computer's own, so that the empty list at the end shows that more than
    // the calling session was ended.
    backend.mintSession(kit.userID, "Other");
    ASSERT_TRUE(signOutEverywhere(*a));
    EXPECT_FALSE(a->service->isSignedIn());
    EXPECT_FALSE(a->storedKey());
    EXPECT_TRUE(backend.sessions().empty());
}

TEST_F(AccountFlowsTest, DeletingTheAccountReauthenticatesThenSignsOut) {
    auto [a, kit] = signedUp();
    auto result = deleteAccount(*a);
    ASSERT_TRUE(result) << describeResult(result);
    EXPECT_TRUE(backend.users().empty());
    EXPECT_FALSE(a->service->isSignedIn());
    EXPECT_FALSE(a->storedKey());
    EXPECT_EQ(a->service->keyStatus.get(), SyncKeyStatus::signedOut());
    EXPECT_EQ(a->busy, (std::vector<bool>{true, false}));
    EXPECT_EQ(a->busyAtCeremony, std::vector<bool>{true});
    const auto requests = backend.requests();
    // Guards the indexing from the end below: the size is unsigned, and with fewer than three
    // entries the subtraction would wrap around to a huge index.
    ASSERT_GE(requests.size(), 3u);
    EXPECT_EQ(requests[requests.size() - 3].path, "/api/auth/reauth/options");
    EXPECT_EQ(requests[requests.size() - 2].path, "/api/auth/reauth/verify");
    // The deletion is the final request: the sign-out that follows it happens locally and sends no
    // logout for a session that went with the account.
    EXPECT_EQ(requests.back().method + " " + requests.back().path, "DELETE /api/account");
}

// -- erasing the synchronised copy -------------------------------------------------------------

TEST_F(AccountFlowsTest, ErasingSendsTheKeyProofAndKeepsTheSession) {
    auto [a, kit] = signedUp();
    // The proof that sign-up registered. The erase request has to present the same value in its
    // header, which shows the backend that the caller holds the current key.
    const std::string uploadedProof = loggedBody("POST", "/api/sync/keys/bootstrap")["keyProof"];
    auto result = eraseSyncData(*a);
    ASSERT_TRUE(result) << describeResult(result);

    const auto erase = backend.requestsTo("DELETE", "/api/sync/data");
    ASSERT_EQ(erase.size(), 1u);
    EXPECT_EQ(erase[0].headers.get("X-Quarn-Key-Proof"), uploadedProof);
    EXPECT_EQ(erase[0].body, "");
    EXPECT_TRUE(a->service->isSignedIn());
    // Erasing drops the key here as well, since nothing encrypted with it remains at the backend.
    // The status returns to notSetUp, not to signedOut, because the session is untouched.
    EXPECT_EQ(a->service->keyStatus.get(), SyncKeyStatus::notSetUp());
    EXPECT_FALSE(a->storedKey());
    EXPECT_FALSE(a->service->keyBox()->read());
    EXPECT_EQ(a->hook, 1);
    EXPECT_FALSE(backend.users()[0].syncInitialized);

    // Without a key nothing is sent.
    const size_t before = backend.requests().size();
    auto again = eraseSyncData(*a);
    ASSERT_FALSE(again);
    // The error is neither a backend nor a passkey error but a SyncFailure: without a key no proof
    // can be computed, so the call ends before a request is made.
    EXPECT_EQ(again.error(), AccountService::Error(SyncFailure::keyUnavailable));
    EXPECT_EQ(backend.requests().size(), before);

    // The account can be set up again.
    auto kit2 = test::await<Kit>(scheduler, [&](auto done) { a->service->setUpSync(done); });
    ASSERT_TRUE(kit2) << describeResult(kit2);
    EXPECT_EQ(a->service->keyStatus.get(), SyncKeyStatus::ready());
}

TEST_F(AccountFlowsTest, ARefusedEraseKeepsTheKey) {
    auto [a, kit] = signedUp();
    // The key may go only after the backend has confirmed the erase. Dropped earlier, a refusal
    // would leave data at the backend that this computer could no longer read.
    backend.script("DELETE", "/api/sync/data", Reply::error(403, "key_mismatch", "No."));
    auto result = eraseSyncData(*a);
    ASSERT_TRUE(backendErrorOf(result));
    EXPECT_EQ(backendErrorOf(result)->code, "key_mismatch");
    EXPECT_TRUE(a->storedKey());
    EXPECT_EQ(a->service->keyStatus.get(), SyncKeyStatus::ready());
    EXPECT_EQ(a->hook, 0);
}

}  // namespace
