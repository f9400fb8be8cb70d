/*
 * Drives AccountViewModel through the real service hub against a fake backend and sync server, and
 * checks what the model shows and what is left in the account, the secrets and the mirror. A
 * Computer bundles one device's hub and model; the fixture makes several over one backend and one
 * passkey store, so that they can sign in to the same account. perform() runs an action to its end
 * and then does a load of its own, so the checks after it see settled values. Where the order of
 * answers matters, a gate holds one back and runUntilHeld() waits until it is caught there.
 */
#include "account/AccountViewModel.hpp"

#include "account/AccountService.hpp"
#include "account/AccountViewConfirmation.hpp"
#include "app/BrowserServices.hpp"
#include "app/InMemorySecretStore.hpp"
#include "base/Base64.hpp"
#include "support/ManualScheduler.hpp"
#include "support/ScratchFolder.hpp"
#include "support/WaitableScheduler.hpp"
#include "support/account/AccountServiceTestSupport.hpp"
#include "support/account/FakeBackend.hpp"
#include "support/account/TestPasskeyAuthorizer.hpp"
#include "support/sync/FakeSyncServer.hpp"
#include "sync/SyncCoordinator.hpp"
#include "sync/SyncDatabase.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <thread>

using namespace quarn;
using quarn::test::FakeBackend;
using quarn::test::FakeSyncServer;
using quarn::test::ManualScheduler;
using quarn::test::ScratchFolder;
using quarn::test::TestPasskeyAuthorizer;
using quarn::test::WaitableScheduler;
using Kit = SyncCrypto::RecoveryKit;
using Reply = FakeBackend::Reply;

namespace {

// One computer: its account secrets, an authorizer over the passkeys that
// computers of a test share, the real hub over a mirror file, and the model.
struct Computer {
    Computer(WaitableScheduler& main, FakeBackend& backend, const std::filesystem::path& folder,
             std::shared_ptr<SecretStore> passkeys, std::string name = "Desk") {
        // The passkeys come from outside while `secrets` is the computer's own. A second computer
        // can therefore sign in with the same passkey but has no account key until it is approved
        // or recovered.
        authorizer = std::make_shared<TestPasskeyAuthorizer>(main, backend.relyingParty(), std::move(passkeys));
        hub = std::make_unique<BrowserServices>(
            main, clock, folder, secrets, authorizer, DeviceDescription{std::move(name), "linux", "Model", "1.0"},
            backend.configuration(), [] { return true; },
            BrowserServices::Options{.backendOptions = backend.clientOptions(), .wallClock = nullptr});
        // Lets the launch finish reading the secrets and delivers what it posted, so the model
        // starts on a settled account state.
        hub->account().waitForStore();
        main.runPending();
        model = std::make_unique<AccountViewModel>(*hub, main);
    }
    // The model was built on a reference to the hub, so it has to go first; the hub goes before
    // the clock, secrets and authorizer it was given.
    ~Computer() {
        model.reset();
        hub.reset();
    }
    AccountService& account() { return hub->account(); }
    // Empty text stands for signed out.
    std::string token() const { return hub->account().session.get() ? hub->account().session.get()->token : ""; }

    ManualScheduler clock;
    std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();
    std::shared_ptr<TestPasskeyAuthorizer> authorizer;
    std::unique_ptr<BrowserServices> hub;
    std::unique_ptr<AccountViewModel> model;
};

// One backend, one sync server and one passkey store serve all computers of a test, which lets a
// second computer reach an account that the first one made.
struct AccountViewModelTest : ::testing::Test {
    FakeBackend backend;
    FakeSyncServer server{backend};
    WaitableScheduler main;
    ScratchFolder folder{"account-view-model"};
    std::shared_ptr<InMemorySecretStore> passkeys = std::make_shared<InMemorySecretStore>();
    // Numbers the folders, so the first computer keeps its mirror in "0" and the next in "1", and
    // two computers do not share a mirror.
    int computers = 0;

    std::unique_ptr<Computer> computer(std::string name = "Desk") {
        return std::make_unique<Computer>(main, backend, folder / std::to_string(computers++), passkeys,
                                          std::move(name));
    }

    // Runs the action through perform and waits until it has ended.
    void perform(Computer& c, AccountViewModel::Action action) {
        // The action gets a wrapped Done that sets `ended` before it passes the result on. Both
        // conditions are needed: `ended` shows that this action ran and was not dropped, and
        // isWorking shows that the model has dealt with its result. A dropped action would leave
        // `ended` false and fail the wait.
        bool ended = false;
        c.model->perform([&ended, action](AccountViewModel::Done done) {
            action([&ended, done](AccountService::Result<void> r) {
                ended = true;
                done(std::move(r));
            });
        });
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_TRUE(main.runUntil([&] { return ended && !c.model->isWorking.get(); }));
        // The refresh that follows the action, as a load that is surely the newest.
        load(c);
    }
    // A load of its own, which makes every earlier one stale, run to its end.
    void load(Computer& c) {
        bool done = false;
        // Used for loads that succeed, fail or find nobody signed in, so the model has to call
        // back in all three cases.
        c.model->load([&] { done = true; });
        ASSERT_TRUE(main.runUntil([&] { return done; }));
    }
    // A computer with a new account, its key ready and its details loaded.
    std::pair<std::unique_ptr<Computer>, Kit> signedUp(std::string name = "Ada") {
        // The empty text is the invitation code. The returned kit is the one the model made during
        // the sign-up, and it carries the user id that later tests mint sessions for.
        auto c = computer();
        perform(*c, [m = c->model.get(), name](auto done) { m->createAccount(name, "", done); });
        EXPECT_FALSE(c->model->errorMessage.get()) << *c->model->errorMessage.get();
        EXPECT_TRUE(c->model->recoveryKit.get());
        // The fallback avoids reading an empty optional after a failed sign-up; the expectation
        // above has already reported that failure.
        Kit kit = c->model->recoveryKit.get().value_or(SyncCrypto::newRecoveryKit("none"));
        load(*c);
        return {std::move(c), kit};
    }
    size_t requestCount() const { return backend.requests().size(); }
};

// Runs the main thread until an answer of the backend waits at the gate.
bool runUntilHeld(WaitableScheduler& main, FakeBackend::Gate& gate) {
    std::atomic<bool> reached{false};
    // Waiting at the gate blocks, and the main thread must keep running its tasks for the request
    // to get that far, so the wait has a thread of its own.
    std::thread waiter([&] {
        reached = gate.waitUntilReached();
        main.post([] {});  // wakes the main thread to look again
    });
    const bool held = main.runUntil([&] { return reached.load(); });
    // The thread refers to `reached` and the gate, so it has to end before this function returns.
    waiter.join();
    return held;
}

// Makes the kind of text a person might type: lower case, no dashes, one space after the eighth
// character, and blanks around it. "ABCD-EFGH-IJKL" becomes two blanks, "abcdefgh ijkl" and a line
// break. Without its dashes the key needs at least eight characters, or substr(8) throws.
std::string looselyTyped(const std::string& keyText) {
    std::string text;
    for (char ch : keyText)
        if (ch != '-') text += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return "  " + text.substr(0, 8) + " " + text.substr(8) + "\n";
}

// -- perform --------------------------------------------------------------------

TEST_F(AccountViewModelTest, PerformRunsOneActionAtATimeAndDropsTheSecond) {
    auto c = computer();
    AccountViewModel::Done first;
    int secondRuns = 0;
    // Keeps its Done without calling it, so this action stays open until the test ends it.
    c->model->perform([&](AccountViewModel::Done done) { first = done; });
    EXPECT_TRUE(c->model->isWorking.get());
    c->model->perform([&](AccountViewModel::Done done) {
        ++secondRuns;
        done({});
    });
    // isWorking is already true at this point, but the action itself may start later from the
    // scheduler, so the test waits for its Done to arrive.
    ASSERT_TRUE(main.runUntil([&] { return bool(first); }));
    main.runPending();
    EXPECT_TRUE(c->model->isWorking.get());
    first({});
    EXPECT_FALSE(c->model->isWorking.get());
    // Had the second press been queued, it would run now that the first action has ended, and the
    // count below would show it.
    main.runPending();
    EXPECT_EQ(secondRuns, 0) << "a press during an action is dropped, not queued";
}

TEST_F(AccountViewModelTest, FailuresReachTheMessageExceptACancelledPasskeyPrompt) {
    struct Case {
        const char* name;
        TestPasskeyAuthorizer::User user;
        std::optional<std::string> message;
    };
    const Case cases[] = {
        {"cancelled", TestPasskeyAuthorizer::User::cancels, std::nullopt},
        {"confirmed, no account", TestPasskeyAuthorizer::User::confirms, std::nullopt},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto c = computer();
        // A message left from before has to be cleared even by a cancelled action, which sets none
        // of its own.
        c->model->errorMessage = "earlier";
        c->authorizer->user = test.user;
        // The error is scripted for the confirming user alone. The cancelling one gets a normal
        // answer to the options request and so reaches the prompt.
        if (test.user == TestPasskeyAuthorizer::User::confirms)
            backend.script("POST", "/api/auth/login/options", Reply::error(429, "rate_limited", "Slow down."));
        perform(*c, [m = c->model.get()](auto done) { m->signIn(done); });
        if (test.user == TestPasskeyAuthorizer::User::cancels) {
            EXPECT_EQ(c->model->errorMessage.get(), std::nullopt);
        } else {
            EXPECT_EQ(c->model->errorMessage.get(), "Slow down.");
        }
        EXPECT_FALSE(c->account().isSignedIn());
    }
}

TEST_F(AccountViewModelTest, TheFormComesBackBeforeTheRefreshAndTheMessageSurvivesIt) {
    auto [c, kit] = signedUp();
    auto gate = std::make_shared<FakeBackend::Gate>();
    // The request caught here is the refresh that follows the action, as the action itself sends
    // nothing.
    backend.holdNext("GET", "/api/account", [gate] { gate->pass(); });
    std::vector<bool> working;
    c->model->isWorking.observe([&](bool w) { working.push_back(w); });
    // Emptied by hand, so that details appearing later can only come from the held refresh.
    c->model->details = std::nullopt;

    c->model->perform([](AccountViewModel::Done done) {
        done(std::unexpected(BackendError{BackendError::Kind::server, "boom", "The server broke.", 500, {}}));
    });
    ASSERT_TRUE(runUntilHeld(main, *gate));
    // The refresh is held at the backend now.
    EXPECT_EQ(working, (std::vector<bool>{true, false}));
    EXPECT_EQ(c->model->errorMessage.get(), "The server broke.");
    EXPECT_FALSE(c->model->details.get());
    gate->release();
    // Waiting for the details shows that the refresh has landed; the message is then checked again
    // after that point.
    ASSERT_TRUE(main.runUntil([&] { return c->model->details.get().has_value(); }));
    EXPECT_EQ(c->model->errorMessage.get(), "The server broke.") << "a successful refresh keeps the message";
}

// -- load -----------------------------------------------------------------------

TEST_F(AccountViewModelTest, LoadFillsDetailsPendingDevicesAndThePhase) {
    auto [c, kit] = signedUp("Ada");
    ASSERT_TRUE(c->model->details.get());
    EXPECT_EQ(c->model->details.get()->user.displayName, "Ada");
    ASSERT_EQ(c->model->details.get()->devices.size(), 1u);
    EXPECT_TRUE(c->model->details.get()->devices[0].isCurrent);
    EXPECT_TRUE(c->model->pending.get().empty());
    EXPECT_EQ(c->hub->sync().phase.get(), SyncCoordinator::Phase::idle());

    // A second computer signs in and waits for this one's approval.
    auto other = computer("Laptop");
    // The passkey from the first computer's sign-up is in the shared store, so this signs in to
    // the same account, but without its key.
    perform(*other, [m = other->model.get()](auto done) { m->signIn(done); });
    ASSERT_EQ(other->account().keyStatus.get().kind, SyncKeyStatus::Case::waitingForApproval);
    load(*c);
    ASSERT_EQ(c->model->pending.get().size(), 1u);
    EXPECT_EQ(c->model->pending.get()[0].name, "Laptop");
    // The two sides reach the code separately: this one from the public key in the pending list,
    // the other from its own device key. The user compares them before approving.
    EXPECT_EQ(SyncCrypto::approvalCode(c->model->pending.get()[0].encPublicKey),
              other->account().keyStatus.get().verificationCode);

    // Approved from here, the other computer's next load finds its key.
    perform(*c, [m = c->model.get(), device = c->model->pending.get()[0]](auto done) { m->approve(device, done); });
    EXPECT_FALSE(c->model->errorMessage.get());
    // The list is empty because perform() loads again after the approval, not because the approval
    // edits the list here.
    EXPECT_TRUE(c->model->pending.get().empty());
    // Approval leaves the key at the backend; the other computer has it once it asks, so its
    // status changes with this load.
    load(*other);
    EXPECT_EQ(other->account().keyStatus.get(), SyncKeyStatus::ready());
}

TEST_F(AccountViewModelTest, ALoadWhileSignedOutAsksNothingAndClearsWhatWasShown) {
    auto [c, kit] = signedUp();
    // A row put in by hand, so that its disappearance can be seen.
    c->model->pending = {PendingDevice{"d", "Old", "linux", "", "", 0}};
    // Signs out through the service and not through the model, which therefore still holds the old
    // details when the load begins.
    test::awaitDone(main, [&](auto done) { c->account().signOutLocally(false, done); });
    // Counted after the sign-out, so only requests made by the load could raise it.
    const auto before = requestCount();
    load(*c);
    EXPECT_EQ(requestCount(), before);
    EXPECT_EQ(c->model->details.get(), std::nullopt);
    EXPECT_TRUE(c->model->pending.get().empty());
}

TEST_F(AccountViewModelTest, AFailingFirstLoadShowsItsMessageAndALaterOneKeepsTheDetails) {
    auto [c, kit] = signedUp();
    // The first load of a fresh pane fails.
    c->model = std::make_unique<AccountViewModel>(*c->hub, main);
    // The model was just replaced and has no details yet, so a failure has nothing else to show
    // and must give its message.
    backend.script("GET", "/api/account", Reply::error(503, "unavailable", "Try again later."));
    load(*c);
    EXPECT_EQ(c->model->errorMessage.get(), "Try again later.");
    EXPECT_FALSE(c->model->details.get());

    // Shown details stay through a failing refresh, without a message.
    c->model = std::make_unique<AccountViewModel>(*c->hub, main);
    load(*c);
    // Kept as a whole, to prove that the failing refresh below leaves the shown details unchanged
    // and not merely present.
    const auto shown = c->model->details.get();
    ASSERT_TRUE(shown);
    backend.script("GET", "/api/account", Reply::error(503, "unavailable", "Try again later."));
    load(*c);
    EXPECT_EQ(c->model->details.get(), shown);
    EXPECT_EQ(c->model->errorMessage.get(), std::nullopt);
}

TEST_F(AccountViewModelTest, ARejectedSessionSignsOutHereKeepingTheKey) {
    auto [c, kit] = signedUp();
    const auto key = c->secrets->read(AccountService::kAccountKeyItem);
    ASSERT_TRUE(key);
    // The rejection comes from the key request while the account request succeeds. One 401 among
    // the load's requests is enough to end the session and leave the details empty.
    backend.script("GET", "/api/sync/keys", Reply::error(401, "unauthenticated", "Sign in again."));
    load(*c);
    // The drop is written through the store's queue, so both the queue and the tasks it posts back
    // have to run before the state is read.
    c->account().waitForStore();
    main.runPending();
    EXPECT_FALSE(c->account().isSignedIn());
    EXPECT_EQ(c->model->details.get(), std::nullopt);
    EXPECT_EQ(c->model->errorMessage.get(), std::nullopt);
    // The key stays so that the same user is ready again after signing in, without a new approval.
    EXPECT_EQ(c->secrets->read(AccountService::kAccountKeyItem), key);
}

TEST_F(AccountViewModelTest, OnlyTheNewestLoadWritesSoAStaleAnswerBringsNothingBack) {
    auto [c, kit] = signedUp();
    // Adds a second device to the account directly at the backend, without another Computer.
    auto laptop = backend.mintSession(kit.userID, "Laptop");
    // The first load's answer, still listing the laptop, is held back.
    auto gate = std::make_shared<FakeBackend::Gate>();
    backend.holdNext("GET", "/api/account", [gate] { gate->pass(); });
    bool firstDone = false;
    c->model->load([&] { firstDone = true; });
    // The removal must wait until the first answer is caught. If it came earlier, that answer
    // might no longer list the laptop and the test would prove nothing.
    ASSERT_TRUE(runUntilHeld(main, *gate));

    // Removed through the service, which leaves the model's list alone; the load after it is what
    // brings the count down to one.
    test::await<void>(main, [&](auto done) { c->account().removeDevice(laptop.deviceId, done); });
    load(*c);
    ASSERT_TRUE(c->model->details.get());
    EXPECT_EQ(c->model->details.get()->devices.size(), 1u);

    gate->release();
    // The overtaken load must still report its end to its caller, even though its answer is thrown
    // away.
    ASSERT_TRUE(main.runUntil([&] { return firstDone; }));
    EXPECT_EQ(c->model->details.get()->devices.size(), 1u) << "the removed device came back";
}

TEST_F(AccountViewModelTest, ARejectionOfAnOlderTokenLeavesASessionAdoptedSince) {
    auto [c, kit] = signedUp();
    auto gate = std::make_shared<FakeBackend::Gate>();
    // Script and gate together give a 401 that belongs to the first session's token but arrives
    // after another session has replaced it.
    backend.script("GET", "/api/account", Reply::error(401, "unauthenticated", "Sign in again."));
    backend.holdNext("GET", "/api/account", [gate] { gate->pass(); });
    bool done = false;
    c->model->load([&] { done = true; });
    ASSERT_TRUE(runUntilHeld(main, *gate));

    // Meanwhile this computer signs in to another account.
    auto minted = backend.mintSession("Grace");
    test::awaitDone(main, [&](auto finished) {
        c->account().adoptSession(test::sessionAnswer(minted.userId, minted.deviceId, minted.token,
                                                      AccountService::systemWallClock() + 3600e3, false),
                                  finished);
    });
    gate->release();
    ASSERT_TRUE(main.runUntil([&] { return done; }));
    // If the late 401 did drop the session, this lets the drop finish, so that the checks below
    // would see it.
    c->account().waitForStore();
    main.runPending();
    EXPECT_TRUE(c->account().isSignedIn());
    // A rejection counts against the token that the request carried. Grace's token is a different
    // one, so her session stays.
    EXPECT_EQ(c->token(), minted.token);
}

// -- actions ----------------------------------------------------------------------

TEST_F(AccountViewModelTest, CreateAccountSendsNoEmptyInvitationAndKeepsTheKitForTheSheet) {
    auto c = computer();
    perform(*c, [m = c->model.get()](auto done) { m->createAccount("Ada", "", done); });
    ASSERT_TRUE(c->model->recoveryKit.get());
    // The comparison covers the whole body, so an empty invitation has to be left out and not sent
    // as empty text.
    EXPECT_EQ(json::parse(backend.requestsTo("POST", "/api/auth/register/options").at(0).body),
              (Json{{"displayName", "Ada"}}));
    EXPECT_EQ(c->model->recoveryKit.get()->userID, backend.users().at(0).id);

    // A failing action leaves the kit that waits for the sheet.
    const auto kit = c->model->recoveryKit.get();
    // The refusal comes from the request that stores the new recovery key. A kit shown before the
    // backend has accepted it would not open the account, so the model must keep the old one.
    backend.script("PUT", "/api/sync/keys/recovery", Reply::error(500, "internal", "Server trouble."));
    perform(*c, [m = c->model.get()](auto done) { m->renewRecoveryKey(done); });
    EXPECT_EQ(c->model->errorMessage.get(), "Server trouble.");
    EXPECT_EQ(c->model->recoveryKit.get(), kit);

    // The same action without a scripted error goes through, and then the kit is replaced.
    perform(*c, [m = c->model.get()](auto done) { m->renewRecoveryKey(done); });
    ASSERT_TRUE(c->model->recoveryKit.get());
    EXPECT_NE(c->model->recoveryKit.get(), kit);
}

TEST_F(AccountViewModelTest, AnInvitationCodeIsSentExactlyAsTyped) {
    auto c = computer();
    perform(*c, [m = c->model.get()](auto done) { m->createAccount("Ada", " INV 1 ", done); });
    // The blanks at both ends and inside are part of the expected value, so trimming would fail
    // here.
    EXPECT_EQ(json::parse(backend.requestsTo("POST", "/api/auth/register/options").at(0).body),
              (Json{{"displayName", "Ada"}, {"inviteCode", " INV 1 "}}));
}

TEST_F(AccountViewModelTest, RecoverRefusesTextThatIsNoKeyWithoutAnyRequest) {
    auto c = computer();
    for (const std::string text : {"", "ABCD-EFGH-IJKL", "QRN1-0000"}) {
        SCOPED_TRACE(text);
        // The count stays exact although perform() also loads, because a load while signed out
        // sends no request.
        const auto before = requestCount();
        perform(*c, [m = c->model.get(), text](auto done) { m->recover(text, done); });
        EXPECT_EQ(c->model->errorMessage.get(), "This is not a valid recovery key.");
        EXPECT_EQ(requestCount(), before);
    }
}

TEST_F(AccountViewModelTest, RecoverRegainsTheAccountWhenSignedOutAndTheKeyWhenSignedIn) {
    auto [first, kit] = signedUp();
    // One recovery text is used on two computers below, so using it once must not spend it.
    const auto text = *SyncCrypto::recoveryKeyText(kit);

    // Signed out: the account itself, with a new passkey.
    auto lost = computer("New Desk");
    // The typed form has other letter case and spacing than the kit's own text, so reading it back
    // has to ignore both.
    perform(*lost, [m = lost->model.get(), t = looselyTyped(text)](auto done) { m->recover(t, done); });
    EXPECT_EQ(lost->model->errorMessage.get(), std::nullopt);
    EXPECT_TRUE(lost->account().isSignedIn());
    EXPECT_EQ(lost->account().keyStatus.get(), SyncKeyStatus::ready());
    EXPECT_EQ(backend.requestsTo("POST", "/api/auth/recover/verify").size(), 1u);
    // One passkey comes from the sign-up and one was made by the recovery on this computer.
    EXPECT_EQ(backend.passkeys().size(), 2u);

    // Signed in but waiting for the key: only the key, from the same text.
    auto waiting = computer("Laptop");
    perform(*waiting, [m = waiting->model.get()](auto done) { m->signIn(done); });
    ASSERT_EQ(waiting->account().keyStatus.get().kind, SyncKeyStatus::Case::waitingForApproval);
    perform(*waiting, [m = waiting->model.get(), text](auto done) { m->recover(text, done); });
    EXPECT_EQ(waiting->model->errorMessage.get(), std::nullopt);
    EXPECT_EQ(waiting->account().keyStatus.get(), SyncKeyStatus::ready());
    // Still one, from the computer that was signed out. With a session present, the recovery must
    // fetch and open the key without signing in again.
    EXPECT_EQ(backend.requestsTo("POST", "/api/auth/recover/verify").size(), 1u);

    // Another secret for the same account does not open its key.
    auto third = computer("Tablet");
    perform(*third, [m = third->model.get()](auto done) { m->signIn(done); });
    // A new kit for the same user id: it names the right account but holds another secret. It
    // therefore passes as a well-formed key and fails when it is used to open the account key.
    const auto wrong = *SyncCrypto::recoveryKeyText(SyncCrypto::newRecoveryKit(kit.userID));
    perform(*third, [m = third->model.get(), wrong](auto done) { m->recover(wrong, done); });
    EXPECT_EQ(third->model->errorMessage.get(), "This recovery key does not fit this account.");
    EXPECT_EQ(third->account().keyStatus.get().kind, SyncKeyStatus::Case::waitingForApproval);
}

TEST_F(AccountViewModelTest, PasskeysAndDevicesAreAddedAndRemovedThroughTheService) {
    auto [c, kit] = signedUp();
    perform(*c, [m = c->model.get()](auto done) { m->addPasskey(done); });
    ASSERT_EQ(c->model->details.get()->passkeys.size(), 2u);
    // The backend lists passkeys in no set order.
    const auto& passkeys = c->model->details.get()->passkeys;
    // Exactly one match means that the passkey of the sign-up carries some other label. Looking by
    // label and not by position is needed because of the free order.
    EXPECT_EQ(std::ranges::count(passkeys, std::string("Desk"), &AccountDetails::Passkey::label), 1)
        << "labelled with this device's name";
    // Copied, because the refresh after the removal replaces the details that this list belongs
    // to.
    const auto id = c->model->details.get()->passkeys[0].id;
    perform(*c, [m = c->model.get(), id](auto done) { m->removePasskey(id, done); });
    ASSERT_EQ(c->model->details.get()->passkeys.size(), 1u);
    EXPECT_NE(c->model->details.get()->passkeys[0].id, id);

    auto laptop = backend.mintSession(kit.userID, "Laptop");
    // The session was minted behind the model's back, so the list has to be loaded before the new
    // device can be seen.
    load(*c);
    ASSERT_EQ(c->model->details.get()->devices.size(), 2u);
    perform(*c, [m = c->model.get(), id = laptop.deviceId](auto done) { m->removeDevice(id, done); });
    ASSERT_EQ(c->model->details.get()->devices.size(), 1u);
    EXPECT_TRUE(c->model->details.get()->devices[0].isCurrent);
}

// -- leaving an account and the mirror --------------------------------------------

TEST_F(AccountViewModelTest, LeavingAnAccountCleansTheMirrorOnlyWhenTheBackendAgreed) {
    enum class Op { signOut, signOutEverywhere, deleteAccount, erase };
    struct Case {
        const char* name;
        Op op;
        std::optional<std::pair<std::string, std::string>> failing;  // method, path
        // Says that the tabs, closed and handoff records are gone afterwards, as happens when the
        // account is left.
        bool devicesDropped;
        // Says that the sync state starts over: the cursor is zero and the records that remain are
        // marked for upload.
        bool reset;
    };
    // Erasing is the one operation that resets without dropping, since the user stays signed in
    // and this device's records go up again. In the refused rows both flags are false, so the
    // mirror must be just as it was before.
    const Case cases[] = {
        {"sign out", Op::signOut, std::nullopt, true, true},
        {"sign out everywhere", Op::signOutEverywhere, std::nullopt, true, true},
        {"sign out everywhere refused", Op::signOutEverywhere, std::pair{"POST", "/api/auth/logout-all"}, false,
         false},
        {"delete", Op::deleteAccount, std::nullopt, true, true},
        {"delete refused", Op::deleteAccount, std::pair{"POST", "/api/auth/reauth/options"}, false, false},
        {"erase", Op::erase, std::nullopt, false, true},
        {"erase refused", Op::erase, std::pair{"DELETE", "/api/sync/data"}, false, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto [c, kit] = signedUp();
        auto& mirror = c->hub->mirror();
        // Seeds one record per collection as if it had come from the server: not dirty and with a
        // remote id. Both are the opposite of what a reset leaves, so a reset can be told from no
        // change.
        for (const char* collection : {"tabs", "closed", "handoff", "history", "bookmarks"})
            mirror.storeRemote(collection, "k1", "{}", 1000, 7, false, std::string("remote-") + collection);
        // A cursor other than zero, so that setting it back can be seen.
        mirror.setMetaValue("cursor", "7");
        if (test.failing)
            backend.script(test.failing->first, test.failing->second, Reply::error(500, "internal", "No."));
        perform(*c, [m = c->model.get(), op = test.op](auto done) {
            switch (op) {
                case Op::signOut: return m->signOut(done);
                case Op::signOutEverywhere: return m->signOutEverywhere(done);
                case Op::deleteAccount: return m->deleteAccount(done);
                case Op::erase: return m->eraseSyncedData(done);
            }
        });
        EXPECT_EQ(c->model->errorMessage.get().has_value(), test.failing.has_value());
        // Three outcomes are possible here: no record after leaving, a dirty one after erasing,
        // and a clean one after a refusal.
        for (const char* collection : {"tabs", "closed", "handoff"}) {
            SCOPED_TRACE(collection);
            auto record = mirror.record(collection, "k1");
            EXPECT_EQ(record.has_value(), !test.devicesDropped);
            if (record) {
                EXPECT_EQ(record->dirty, test.reset);
            }
        }
        // These two stay in the mirror whatever the operation. After a reset they are dirty and
        // have no remote id, so they would be sent as new records.
        for (const char* collection : {"history", "bookmarks"}) {
            SCOPED_TRACE(collection);
            auto record = mirror.record(collection, "k1");
            ASSERT_TRUE(record);
            EXPECT_EQ(record->dirty, test.reset);
            EXPECT_EQ(record->remoteID.has_value(), !test.reset);
        }
        // Compares two truths: the cursor is zero exactly when the row expects a reset, and still
        // 7 otherwise.
        EXPECT_EQ(mirror.cursor() == 0, test.reset);
    }
}

// -- syncNow -----------------------------------------------------------------------

TEST_F(AccountViewModelTest, SyncNowRunsOnceAndRefreshes) {
    auto [c, kit] = signedUp();
    // A local change gives the run something to push; its record is dirty until the server has
    // taken it.
    c->hub->mirror().upsertLocal("history", "h1", R"({"url":"https://a.test/"})", 1000);
    // Both counts are taken after the sign-up, which made requests of its own.
    const auto pushes = backend.requestsTo("POST", "/api/sync/push").size();
    const auto loads = backend.requestsTo("GET", "/api/account").size();
    bool done = false;
    c->model->syncNow([&] { done = true; });
    ASSERT_TRUE(main.runUntil([&] { return done; }));
    // More pushes than before is enough, as a run may need several, while the refresh after it
    // must ask for the account exactly once.
    EXPECT_GT(backend.requestsTo("POST", "/api/sync/push").size(), pushes);
    EXPECT_EQ(backend.requestsTo("GET", "/api/account").size(), loads + 1);
    EXPECT_EQ(c->hub->mirror().dirtyCount(), 0);
}

// -- texts and cases ---------------------------------------------------------------

TEST(AccountViewModelMessages, ErrorsWithoutTextOfTheirOwnGetOurs) {
    using Error = AccountViewModel::Error;
    // Errors of the backend and of a failed passkey step keep the text they carry; the other two
    // have none and get one from the model.
    const std::vector<std::pair<Error, std::string>> cases = {
        {BackendError{BackendError::Kind::timeout, "timeout", "The request timed out.", 0, {}},
         "The request timed out."},
        {PasskeyError::failed("This is not a valid recovery key."), "This is not a valid recovery key."},
        {PasskeyError::notAvailable(), "Passkeys are not available on this device."},
        {SyncCrypto::Failure::wrongKey, "This recovery key does not fit this account."},
    };
    for (const auto& [error, text] : cases) EXPECT_EQ(AccountViewModel::message(error), text);
    // Here it matters only that some text is there; the wording may change without breaking the
    // test.
    for (Error error : {Error(SyncFailure::keyMismatch), Error(Hpke::Failure::openFailed),
                        Error(SyncCrypto::Failure::malformed), Error(SyncFailure::keyUnavailable)})
        EXPECT_FALSE(AccountViewModel::message(error).empty());
    // Cancelling is told apart from the other passkey errors, because the model stays silent for
    // it, while a missing passkey feature has to be shown.
    EXPECT_TRUE(AccountViewModel::isCancellation(PasskeyError::cancelled()));
    EXPECT_FALSE(AccountViewModel::isCancellation(PasskeyError::notAvailable()));
}

TEST(AccountViewConfirmationCases, AreNamedByTheirRawTextInOrder) {
    // Collects the raw texts in the order the enum lists them, so a renamed, added or moved case
    // fails here.
    std::vector<std::string> raws;
    for (const auto& c : allEnumCases<AccountViewConfirmation>()) raws.emplace_back(c.raw);
    EXPECT_EQ(raws, (std::vector<std::string>{"signOutEverywhere", "erase", "delete"}));
    // The raw text "delete" differs from the enumerator's name deleteAccount. The lookup goes by
    // raw text, exactly and with letter case, so neither the enumerator's name nor "Erase" finds a
    // case.
    EXPECT_EQ(enumFromText<AccountViewConfirmation>("delete"), AccountViewConfirmation::deleteAccount);
    EXPECT_EQ(enumFromText<AccountViewConfirmation>("deleteAccount"), std::nullopt);
    EXPECT_EQ(enumFromText<AccountViewConfirmation>("Erase"), std::nullopt);
    EXPECT_EQ(confirmationTexts(AccountViewConfirmation::erase).action, "Erase Synchronized Data");
    EXPECT_EQ(confirmationTexts(AccountViewConfirmation::deleteAccount).title, "Delete your Quarn Browser account?");
}

}  // namespace
