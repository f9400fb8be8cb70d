/*
 * Drives PasskeyCeremony without a window or a real key, against a fake backend that hands out the
 * options and takes the finished credentials. A test starts a ceremony, calls one of the handlers
 * that the fake sheet left in the shared PromptLog, and runs the scheduler until the completion
 * has filled an optional. Keyring and security key work happens on other threads, so the results
 * reach the test only while the scheduler runs. The fake security key blocks its caller until the
 * test answers, which lets a test act in the middle of a request. When each test ends, the fixture
 * checks that no ceremony is still running.
 */
#include "account/KeyringPasskeyAuthenticator.hpp"
#include "account/PasskeyCeremony.hpp"
#include "account/WebAuthnEncoding.hpp"
#include "account/WebAuthnJSON.hpp"
#include "account/BackendClient.hpp"
#include "support/WaitableScheduler.hpp"
#include "support/account/BackendTestSupport.hpp"
#include "support/account/FakeBackend.hpp"
#include "support/account/RecordingSecretStore.hpp"
#include "support/account/TestAuthenticator.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using namespace quarn;
using quarn::test::FakeBackend;
using quarn::test::RecordingSecretStore;
using quarn::test::WaitableScheduler;

namespace {

// Sent with both the register and the login verification; reauthentication sends no device.
Json devicePayload() {
    return {{"name", "Desk"},
            {"platform", "linux"},
            {"model", "Test Model"},
            {"appVersion", "1.0"},
            {"encPublicKey", base64::encode(Bytes(32, 7))}};
}

// What the sheet was asked to do, and the handlers a test clicks through.
struct PromptLog {
    // Gains one entry for each sheet created, so an empty list means that no sheet was made.
    std::vector<PasskeyPrompt::Purpose> shown;
    // Replaced whenever a new sheet is made, so a click goes to the latest ceremony.
    PasskeyPrompt::Handlers handlers;
    // Empty optional until the ceremony lists its passkeys; a list with no entries is a different
    // state and counts as shown.
    std::optional<std::vector<KeyringPasskeyAuthenticator::Passkey>> listed;
    std::vector<bool> working;  // securityKey flag of each showWorking
    std::vector<bool> pinAsked;
    // Counts over all sheets that share this log: a sign-up followed by a sign-in gives 2.
    int closed = 0;
    bool open = false;
};

// The ceremony owns this object, but the log is shared, so a test can still read it and call its
// handlers after the sheet is gone.
class FakePrompt final : public PasskeyPrompt {
public:
    explicit FakePrompt(std::shared_ptr<PromptLog> log) : log_(std::move(log)) {}
    void showPasskeys(const std::vector<KeyringPasskeyAuthenticator::Passkey>& passkeys) override {
        log_->listed = passkeys;
    }
    void showWorking(bool securityKey) override { log_->working.push_back(securityKey); }
    void askForPin(bool retry) override { log_->pinAsked.push_back(retry); }
    void close() override {
        ++log_->closed;
        log_->open = false;
    }

private:
    std::shared_ptr<PromptLog> log_;
};

// A security key whose answer the test gives, from another thread, when it likes.
class FakeSecurityKey final : public SecurityKeyAuthenticator {
public:
    PasskeyResult<PasskeyRegistration> makeCredential(const std::string& relyingParty, const Bytes& clientDataJSON,
                                                      const std::string&, const Bytes&,
                                                      const PinRequest& pin) override {
        auto answer = wait(relyingParty, clientDataJSON, {}, pin);
        if (!answer) return std::unexpected(answer.error());
        // The credential is made up, but the client data is passed back unchanged, so a test can
        // read exactly what the ceremony sent to the key.
        return PasskeyRegistration{{7}, clientDataJSON, {0xa0}};
    }
    PasskeyResult<PasskeyAssertion> getAssertion(const std::string& relyingParty, const Bytes& clientDataJSON,
                                                 const std::vector<Bytes>& allowed, const PinRequest& pin) override {
        auto answer = wait(relyingParty, clientDataJSON, allowed, pin);
        if (!answer) return std::unexpected(answer.error());
        return PasskeyAssertion{{7}, clientDataJSON, {1}, {2}, std::nullopt};
    }
    // Records the request and does not release a blocked wait(), which looks at result_ alone. The
    // worker therefore stays inside the call until answer() is used.
    void cancel() override {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
        changed_.notify_all();
    }

    // The test's side.
    void answer(std::expected<void, PasskeyError> result) {
        // May come before the worker gets to its wait: the result is kept and the wait then
        // returns at once. It is not cleared afterwards, so a later request on the same fake gets
        // the same answer unless another is set.
        std::lock_guard lock(mutex_);
        result_ = std::move(result);
        changed_.notify_all();
    }
    // True once the worker has passed the PIN step and is about to block. Everything it recorded
    // was written before called_ was set under the same mutex, so the test can then read pinGiven,
    // relyingParty and allowed without locking. Gives up with false after 10 seconds.
    bool waitUntilCalled() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return called_; });
    }
    bool wasCancelled() {
        std::lock_guard lock(mutex_);
        return cancelled_;
    }
    // The worker reads this without the lock, so set it before starting the ceremony.
    bool askForPin = false;
    // Empty both when no PIN was asked for and when the request came back without one.
    std::optional<std::string> pinGiven;
    std::string relyingParty;
    std::vector<Bytes> allowed;

private:
    // Common path of both operations, run on the ceremony's worker thread: record the arguments,
    // ask for a PIN if the test wants that, then block until answer() has been called.
    std::expected<void, PasskeyError> wait(const std::string& rp, const Bytes&, const std::vector<Bytes>& allowedIDs,
                                           const PinRequest& pin) {
        {
            std::lock_guard lock(mutex_);
            relyingParty = rp;
            allowed = allowedIDs;
        }
        if (askForPin) {
            // Called without holding the mutex, because it blocks until the sheet responds. With
            // the lock held, a cancel() from the test's thread in the meantime would block too.
            // False marks a first request, not a retry.
            auto given = pin(false);
            std::lock_guard lock(mutex_);
            pinGiven = given;
            if (!given) return std::unexpected(PasskeyError::cancelled());
        }
        std::unique_lock lock(mutex_);
        called_ = true;
        changed_.notify_all();
        // A key that goes on answering after it was cancelled: its late answer must change nothing.
        changed_.wait(lock, [&] { return result_.has_value(); });
        return *result_;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool called_ = false;
    bool cancelled_ = false;
    std::optional<std::expected<void, PasskeyError>> result_;
};

class PasskeyCeremonyTest : public ::testing::Test {
protected:
    FakeBackend backend;
    WaitableScheduler scheduler;
    // The client reads this through its callback, so assigning a new token changes whose session
    // later authorized requests use.
    std::optional<std::string> token;
    // Has to stay below backend, scheduler and token: members are built in declaration order and
    // destroyed in reverse, and the client is built from all three.
    BackendClient client{scheduler, backend.configuration(), [this] { return token; }, backend.clientOptions()};
    std::shared_ptr<RecordingSecretStore> store = std::make_shared<RecordingSecretStore>();
    std::shared_ptr<PromptLog> prompt = std::make_shared<PromptLog>();
    std::shared_ptr<FakeSecurityKey> securityKey = std::make_shared<FakeSecurityKey>();
    bool hasAnchor = true;

    // Runs after the test body, while the members are still alive. A test that starts a ceremony
    // must therefore see it through, or the count is not zero here.
    ~PasskeyCeremonyTest() override { EXPECT_EQ(PasskeyCeremony::runningCount(), 0u); }

    // One computer: its keyring authenticator over `over`.
    PasskeyCeremony::Services services(std::shared_ptr<SecretStore> over) {
        PasskeyCeremony::Services s;
        s.mainThread = &scheduler;
        s.relyingParty = backend.relyingParty();
        // A new authenticator on each call, so two calls with one store share passkeys through
        // that store and not through memory.
        s.keyring = std::make_shared<KeyringPasskeyAuthenticator>(std::move(over));
        s.securityKey = [key = securityKey] { return key; };
        // Captures the fixture, and mainThread points into it as well, so these services must not
        // outlive the test. hasAnchor is read when a sheet is requested, not when the services are
        // built.
        s.prompt = [this](PasskeyPrompt::Purpose purpose,
                          PasskeyPrompt::Handlers handlers) -> std::unique_ptr<PasskeyPrompt> {
            // Returns before anything is logged, so a refused sheet leaves no trace in the prompt
            // log.
            if (!hasAnchor) return nullptr;
            prompt->shown.push_back(purpose);
            prompt->handlers = std::move(handlers);
            prompt->open = true;
            return std::make_unique<FakePrompt>(prompt);
        };
        return s;
    }
    PasskeyCeremony::Services services() { return services(store); }

    // On failure this records a test failure and returns a null Json, for which contains() is
    // false. With authorized set, the request is made in the session of the current token.
    Json post(const std::string& path, Json body, bool authorized = false) {
        auto result = client.perform<Json>({.method = "POST", .path = path, .body = std::move(body),
                                            .authorized = authorized});
        EXPECT_TRUE(result) << path << ": " << test::describe(result);
        return result ? *result : Json();
    }

    // Runs the scheduler on the test's thread, since completions are delivered there. If nothing
    // arrives, the caller gets a "no result" error instead of an empty optional. The value is
    // copied out, so the same optional can be waited for and read again.
    template <typename T>
    PasskeyResult<T> waitFor(std::optional<PasskeyResult<T>>& result) {
        EXPECT_TRUE(scheduler.runUntil([&] { return result.has_value(); })) << "no result";
        return result.value_or(std::unexpected(PasskeyError::failed("no result")));
    }

    // Sign-up through the backend, saving the passkey on the computer of `with`.
    Json signUp(const PasskeyCeremony::Services& with, const std::string& name = "ada") {
        const Json answer = post("/api/auth/register/options", {{"displayName", name}});
        const auto options = WebAuthnJSON::RegistrationOptions::fromJson(answer["options"]);
        std::optional<PasskeyResult<PasskeyRegistration>> result;
        PasskeyCeremony::registerPasskey(with, options.relyingParty(with.relyingParty),
                                         *base64url::decode(options.challenge), options.user.name,
                                         *base64url::decode(options.user.id), [&](auto r) { result = std::move(r); });
        // An earlier sheet set open to false when it closed, so this waits for the new sheet and
        // the click below cannot land on old handlers.
        EXPECT_TRUE(scheduler.runUntil([&] { return prompt->open; }));
        prompt->handlers.saveOnThisComputer();
        auto registration = waitFor(result);
        EXPECT_TRUE(registration) << registration.error().message();
        if (!registration) return {};
        // The challengeId has to come from the same options answer whose challenge was signed up
        // with, as the backend pairs the two.
        Json session = post("/api/auth/register/verify",
                            {{"challengeId", answer["challengeId"]},
                             {"credential", registrationCredentialJSON(*registration).toJson()},
                             {"device", devicePayload()}});
        // Later authorized requests now belong to this user: after signing up ada and then bob,
        // the session is bob's.
        if (session.contains("sessionToken")) token = session["sessionToken"].get<std::string>();
        return session;
    }

    // Starts an assertion for the login (or given) options and waits for the sheet's list.
    std::optional<PasskeyResult<PasskeyAssertion>>& startAssertion(const PasskeyCeremony::Services& with,
                                                                   const Json& answer) {
        const auto options = WebAuthnJSON::AuthenticationOptions::fromJson(answer["options"]);
        // Both are cleared before the ceremony starts; otherwise a list left by the previous one
        // would end the wait below too early.
        assertion_.reset();
        prompt->listed.reset();
        PasskeyCeremony::assertPasskey(with, *base64url::decode(options.challenge),
                                       options.relyingParty(with.relyingParty), options.allowedCredentialIDs(),
                                       [this](auto r) { assertion_ = std::move(r); });
        EXPECT_TRUE(scheduler.runUntil([&] { return prompt->listed.has_value(); }));
        // The ceremony is still open at this point: the caller chooses a passkey or the security
        // key and then waits on this reference. It is the same member each time, so a new call
        // clears what an earlier reference showed.
        return assertion_;
    }

    // Takes the options answer given to startAssertion, because its challengeId must match the
    // challenge in the assertion.
    Json verifyLogin(const Json& answer, const PasskeyAssertion& assertion) {
        return post("/api/auth/login/verify", {{"challengeId", answer["challengeId"]},
                                               {"credential", assertionCredentialJSON(assertion).toJson()},
                                               {"device", devicePayload()}});
    }

    // A member and not a local, since the completion writes to it after startAssertion has
    // returned.
    std::optional<PasskeyResult<PasskeyAssertion>> assertion_;
};

}  // namespace

TEST_F(PasskeyCeremonyTest, KeyringPasskeyRegistersAndSignsInAtTheBackend) {
    const Json session = signUp(services());
    ASSERT_TRUE(session.contains("sessionToken")) << session;
    EXPECT_EQ(backend.passkeys().size(), 1u);
    EXPECT_EQ(backend.passkeys()[0].attestationFormat, "none");
    // Every keyring call ran off the main thread.
    EXPECT_EQ(store->mainThreadCalls(), 0u);
    // Guards the check above: zero calls on the main thread would mean little if the store had not
    // been used.
    EXPECT_FALSE(store->log().empty());

    const auto s = services();
    // The request names no user, so the passkey picked in the sheet decides who signs in.
    const Json login = post("/api/auth/login/options", Json::object());
    auto& result = startAssertion(s, login);
    ASSERT_EQ(prompt->listed->size(), 1u);
    EXPECT_EQ((*prompt->listed)[0].userName, "ada");
    EXPECT_EQ(base64url::encode((*prompt->listed)[0].credentialID), backend.passkeys()[0].id);

    prompt->handlers.usePasskey((*prompt->listed)[0].credentialID);
    auto assertion = waitFor(result);
    ASSERT_TRUE(assertion) << assertion.error().message();
    // The handle was stored with the key at sign-up and comes back with the assertion, matching
    // the backend's own record of the user.
    EXPECT_EQ(assertion->userHandle, backend.users()[0].handle);
    const Json signedIn = verifyLogin(login, *assertion);
    EXPECT_EQ(signedIn["user"]["id"], session["user"]["id"]);
    // One close for the sign-up sheet and one for the sign-in sheet.
    EXPECT_EQ(prompt->closed, 2);
}

TEST_F(PasskeyCeremonyTest, TwoComputersSharingOnePasskeyStoreBothSignIn) {
    const Json session = signUp(services());
    for (int computer = 0; computer < 2; ++computer) {
        // Each round asks for its own challenge, and its sign-in must lead to the account made
        // once above.
        const Json login = post("/api/auth/login/options", Json::object());
        auto& result = startAssertion(services(), login);  // a new authenticator over the same store
        ASSERT_EQ(prompt->listed->size(), 1u);
        prompt->handlers.usePasskey((*prompt->listed)[0].credentialID);
        auto assertion = waitFor(result);
        ASSERT_TRUE(assertion) << assertion.error().message();
        EXPECT_EQ(verifyLogin(login, *assertion)["user"]["id"], session["user"]["id"]) << computer;
    }
}

TEST_F(PasskeyCeremonyTest, AnotherRelyingPartyIsRefusedBeforeAnythingIsShownOrStored) {
    const auto s = services();
    std::optional<PasskeyResult<PasskeyRegistration>> registration;
    PasskeyCeremony::registerPasskey(s, "elsewhere.example", {1, 2, 3}, "ada", {4},
                                     [&](auto r) { registration = std::move(r); });
    std::optional<PasskeyResult<PasskeyAssertion>> assertion;
    // This name begins with the test's own domain, so a check that compared just the beginning
    // would let it through.
    PasskeyCeremony::assertPasskey(s, {1, 2, 3}, "quarn.test.elsewhere.example", {},
                                   [&](auto r) { assertion = std::move(r); });

    const PasskeyError unreadable = PasskeyError::failed("The server sent an unreadable answer.");
    EXPECT_EQ(waitFor(registration).error(), unreadable);
    EXPECT_EQ(waitFor(assertion).error(), unreadable);
    // Checked after both results are in, so a late sheet or keyring call from either ceremony
    // would have been seen.
    EXPECT_TRUE(prompt->shown.empty());
    EXPECT_TRUE(store->log().empty());
    EXPECT_FALSE(securityKey->wasCancelled());
}

// If this succeeded, the server would hold a passkey whose private key was kept nowhere, and the
// user could not sign in with it.
TEST_F(PasskeyCeremonyTest, ARegistrationWhoseKeyCannotBeStoredFails) {
    store->failWrites = true;
    const Json answer = post("/api/auth/register/options", {{"displayName", "ada"}});
    const auto options = WebAuthnJSON::RegistrationOptions::fromJson(answer["options"]);
    std::optional<PasskeyResult<PasskeyRegistration>> result;
    PasskeyCeremony::registerPasskey(services(), backend.relyingParty(), *base64url::decode(options.challenge), "ada",
                                     *base64url::decode(options.user.id), [&](auto r) { result = std::move(r); });
    // No wait is needed: registerPasskey asks for its sheet before it returns, so the handlers are
    // already in place.
    prompt->handlers.saveOnThisComputer();
    auto registration = waitFor(result);
    ASSERT_FALSE(registration);
    EXPECT_EQ(registration.error().kind, PasskeyError::Kind::failed);
    EXPECT_EQ(store->peek(KeyringPasskeyAuthenticator::itemName(backend.relyingParty())), std::nullopt);
    EXPECT_EQ(prompt->closed, 1);
}

// Saving adds to the one item that holds all passkeys of a relying party. Writing a fresh list
// over an item that cannot be parsed would lose whatever it held, so the registration fails and
// the text stays as it was.
TEST_F(PasskeyCeremonyTest, ADamagedItemIsNeverReplaced) {
    const std::string item = KeyringPasskeyAuthenticator::itemName(backend.relyingParty());
    store->put(item, "not json");
    std::optional<PasskeyResult<PasskeyRegistration>> result;
    PasskeyCeremony::registerPasskey(services(), backend.relyingParty(), {1}, "ada", {2},
                                     [&](auto r) { result = std::move(r); });
    prompt->handlers.saveOnThisComputer();
    EXPECT_FALSE(waitFor(result));
    EXPECT_EQ(store->peek(item), "not json");
}

TEST_F(PasskeyCeremonyTest, WithoutAWindowNothingIsShownAndPasskeysAreNotAvailable) {
    hasAnchor = false;
    std::optional<PasskeyResult<PasskeyRegistration>> registration;
    PasskeyCeremony::registerPasskey(services(), backend.relyingParty(), {1}, "ada", {2},
                                     [&](auto r) { registration = std::move(r); });
    std::optional<PasskeyResult<PasskeyAssertion>> assertion;
    PasskeyCeremony::assertPasskey(services(), {1}, backend.relyingParty(), {},
                                   [&](auto r) { assertion = std::move(r); });
    EXPECT_EQ(waitFor(registration).error(), PasskeyError::notAvailable());
    EXPECT_EQ(waitFor(assertion).error(), PasskeyError::notAvailable());
    // Waiting a second time is fine, because the first wait copied the result and left it in
    // place.
    EXPECT_EQ(waitFor(assertion).error().message(), "Passkeys are not available on this device.");
    EXPECT_TRUE(store->log().empty());
}

TEST_F(PasskeyCeremonyTest, CancellingDeliversOnceEvenWhenTheSecurityKeyAnswersLate) {
    // Counted separately, because a second delivery of an equal result would not show in the
    // optional.
    int deliveries = 0;
    std::optional<PasskeyResult<PasskeyAssertion>> result;
    PasskeyCeremony::assertPasskey(services(), {1}, backend.relyingParty(), {}, [&](auto r) {
        ++deliveries;
        result = std::move(r);
    });
    ASSERT_TRUE(scheduler.runUntil([&] { return prompt->listed.has_value(); }));
    prompt->handlers.useSecurityKey();
    EXPECT_EQ(prompt->working, std::vector<bool>{true});
    // Makes sure the worker is inside the key's call before cancelling, so that this tests a
    // request already under way.
    ASSERT_TRUE(securityKey->waitUntilCalled());

    prompt->handlers.cancel();
    EXPECT_EQ(waitFor(result).error(), PasskeyError::cancelled());
    EXPECT_EQ(result->error().message(), "The passkey request was cancelled.");
    EXPECT_TRUE(securityKey->wasCancelled());
    // The worker is still blocked in the fake key here, so the ceremony has ended without waiting
    // for it.
    EXPECT_EQ(PasskeyCeremony::runningCount(), 0u);

    // The key answers after all, and the sheet reports a second close: nothing changes.
    securityKey->answer({});
    prompt->handlers.cancel();
    prompt->handlers.useSecurityKey();
    // The late answer comes back as work for the scheduler. It has to arrive and run before the
    // count is checked, or the test would pass without having tried it.
    ASSERT_TRUE(scheduler.waitForPending());
    scheduler.runPending();
    EXPECT_EQ(deliveries, 1);
    EXPECT_EQ(result->error(), PasskeyError::cancelled());
}

TEST_F(PasskeyCeremonyTest, ASecurityKeyAsksForItsPinThroughTheSheet) {
    securityKey->askForPin = true;
    std::optional<PasskeyResult<PasskeyRegistration>> result;
    PasskeyCeremony::registerPasskey(services(), backend.relyingParty(), {1, 2}, "ada", {3},
                                     [&](auto r) { result = std::move(r); });
    prompt->handlers.useSecurityKey();
    // The worker is blocked inside its PIN request meanwhile. The scheduler must run for the
    // question to reach the sheet, and the entered PIN then lets the worker go on.
    ASSERT_TRUE(scheduler.runUntil([&] { return !prompt->pinAsked.empty(); }));
    EXPECT_EQ(prompt->pinAsked, std::vector<bool>{false});
    prompt->handlers.pinEntered("1234");
    ASSERT_TRUE(securityKey->waitUntilCalled());
    EXPECT_EQ(securityKey->pinGiven, "1234");
    EXPECT_EQ(securityKey->relyingParty, backend.relyingParty());
    securityKey->answer({});
    auto registration = waitFor(result);
    ASSERT_TRUE(registration);
    // The client data is ours, compact and in this order, for the configured origin.
    const std::string clientData(registration->clientDataJSON.begin(), registration->clientDataJSON.end());
    EXPECT_EQ(clientData,
              R"({"type":"webauthn.create","challenge":"AQI","origin":"https://quarn.test","crossOrigin":false})");
}

TEST_F(PasskeyCeremonyTest, ReauthenticationOffersOnlyTheAllowedPasskeys) {
    signUp(services(), "ada");
    signUp(services(), "bob");  // the second passkey in the same item
    const Json reauth = post("/api/auth/reauth/options", Json::object(), true);  // bob's session
    auto& result = startAssertion(services(), reauth);
    // The store holds two passkeys by now, so a list of one shows that the server's allowed list
    // was applied.
    ASSERT_EQ(prompt->listed->size(), 1u);
    EXPECT_EQ((*prompt->listed)[0].userName, "bob");

    // Ada's passkey is not on offer, whatever the sheet sends.
    const auto all = KeyringPasskeyAuthenticator(store).passkeys(backend.relyingParty());
    ASSERT_EQ(all.size(), 2u);
    // An accepted click shows the working state at once, within the handler, so an unchanged count
    // right after the click means it was refused. The ceremony stays open, and bob's passkey can
    // still be chosen.
    const size_t workingBefore = prompt->working.size();
    prompt->handlers.usePasskey(all[0].credentialID);
    EXPECT_EQ(prompt->working.size(), workingBefore);
    prompt->handlers.usePasskey((*prompt->listed)[0].credentialID);
    auto assertion = waitFor(result);
    ASSERT_TRUE(assertion);
    EXPECT_EQ(assertion->credentialID, all[1].credentialID);
    EXPECT_EQ(post("/api/auth/reauth/verify",
                   {{"challengeId", reauth["challengeId"]},
                    {"credential", assertionCredentialJSON(*assertion).toJson()}},
                   true)["ok"],
              true);

    // A security key gets the allowed list too.
    const Json again = post("/api/auth/reauth/options", Json::object(), true);
    // Refers to the same member as result above; the first assertion was copied out by waitFor and
    // has already been used.
    auto& second = startAssertion(services(), again);
    prompt->handlers.useSecurityKey();
    ASSERT_TRUE(securityKey->waitUntilCalled());
    EXPECT_EQ(securityKey->allowed, std::vector<Bytes>{all[1].credentialID});
    // Releases the worker, which would otherwise block for good. The fake's made-up credential is
    // not sent to the backend; it is enough here that the ceremony completes.
    securityKey->answer({});
    EXPECT_TRUE(waitFor(second));
}
