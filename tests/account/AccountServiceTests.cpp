/*
 * Checks AccountService against a RecordingSecretStore and a clock frozen at kNow. A test puts
 * items into the store, builds a service with make(), drives it with adopt() or signOut(), which
 * return once the service has reported completion, and then compares three views of the result:
 * the stored items, the token and key boxes, and the observable values. Items meant for launch
 * must be in the store before make() is called. Calling make() twice over one store plays a
 * relaunch, and Observer counts the notifications and hook calls in between.
 */
#include "account/AccountService.hpp"
#include "support/WaitableScheduler.hpp"
#include "support/account/AccountServiceTestSupport.hpp"
#include "support/account/RecordingSecretStore.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace quarn;
using quarn::test::RecordingSecretStore;
using quarn::test::WaitableScheduler;
using Item = AccountService;

namespace {

// Services made by the fixture see this as the current time, so expiry is written as an offset
// from it: kNow + 1 is still valid, while kNow itself has already expired.
constexpr double kNow = 1765900000000.0;

// Gives the stored form of a key made of equal bytes. A usable key has 32 of them, so 31 and 33
// test both neighbours; the fill tells an account key (0x2a) from the device key (7) when both are
// in the store.
std::string keyText(size_t length, uint8_t fill = 0x2a) { return base64::encode(Bytes(length, fill)); }

// Builds the session item as a launch would find it. The ready and waiting cases compare against
// the default token, so changing it here means changing them too.
std::string sessionText(double expiresAt, std::string userId = "u-1", std::string token = "token-1") {
    return StoredSession{std::move(token), {std::move(userId), "Ada", std::nullopt}, "d-1", expiresAt}.encode();
}

class AccountServiceTest : public testing::Test {
protected:
    WaitableScheduler scheduler;
    std::shared_ptr<RecordingSecretStore> store = std::make_shared<RecordingSecretStore>();

    // The service gets the store that `store` points to at this moment. A test that wants a fresh
    // store has to replace the pointer first.
    std::unique_ptr<AccountService> make() {
        return std::make_unique<AccountService>(scheduler, BackendConfiguration::builtInDefault(), store, nullptr,
                                                std::nullopt, &test::testDevice, [] { return kNow; });
    }

    // Completion is reported through the scheduler, so the helper runs it until `done` has been
    // called; the checks after it can then read the final state.
    void adopt(AccountService& service, const AccountService::SessionResponse& answer) {
        test::awaitDone(scheduler, [&](auto done) { service.adoptSession(answer, done); });
    }
    void signOut(AccountService& service, bool removeKey) {
        test::awaitDone(scheduler, [&](auto done) { service.signOutLocally(removeKey, done); });
    }
};

// Counts notifications of the three observable values and calls of the hook.
struct Observer {
    int session = 0, keyStatus = 0, busy = 0, hook = 0;
    // The callbacks hold `this`, so an Observer must not be copied or moved, and the service must
    // not notify once it is gone. Counting starts when it is attached: the tests expect zero until
    // something changes, so observe() must not report the current value at once.
    explicit Observer(AccountService& service) {
        service.session.observe([this](const auto&) { ++session; });
        service.keyStatus.observe([this](const auto&) { ++keyStatus; });
        service.isBusy.observe([this](const auto&) { ++busy; });
        // The hook is a single slot, unlike the observable values above, so this replaces a hook
        // set earlier.
        service.onStateChange = [this] { ++hook; };
    }
};

TEST_F(AccountServiceTest, LaunchRestoresOnlyAValidUnexpiredSession) {
    enum class Expect { signedOut, ready, waiting };
    struct Case {
        const char* name;
        std::optional<std::string> session;
        std::optional<std::string> accountKey;
        Expect expect;
    };
    // The rows fall into two groups. An unreadable, incomplete or expired session means signed out
    // even though a good key is stored; with a valid session, a missing or unusable key means
    // waiting for approval, not a failed launch.
    const Case cases[] = {
        {"nothing stored", std::nullopt, keyText(32), Expect::signedOut},
        {"damaged JSON", std::string("{\"token\":\"t\","), keyText(32), Expect::signedOut},
        {"not a session", std::string(R"({"token":"t"})"), keyText(32), Expect::signedOut},
        {"expires now", sessionText(kNow), keyText(32), Expect::signedOut},
        {"expired", sessionText(kNow - 1), keyText(32), Expect::signedOut},
        {"valid with key", sessionText(kNow + 1), keyText(32), Expect::ready},
        {"valid, no key", sessionText(kNow + 1), std::nullopt, Expect::waiting},
        {"valid, key of 31 bytes", sessionText(kNow + 1), keyText(31), Expect::waiting},
        {"valid, key of 33 bytes", sessionText(kNow + 1), keyText(33), Expect::waiting},
        {"valid, key not base64", sessionText(kNow + 1), std::string("not*base64=="), Expect::waiting},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new store for each row keeps one row's items out of the next; the service of the
        // previous row has already been destroyed.
        store = std::make_shared<RecordingSecretStore>();
        store->put(Item::kSessionItem, c.session);
        store->put(Item::kAccountKeyItem, c.accountKey);
        // A good device key is present in all rows, so the launch has no reason to make one and
        // the approval code can be worked out in advance.
        store->put(Item::kDeviceKeyItem, keyText(32, 7));
        auto service = make();
        // Without this wait, a write still in the queue could land after the checks below and go
        // unnoticed.
        service->waitForStore();

        // Nothing is removed or replaced at launch.
        EXPECT_EQ(store->peek(Item::kSessionItem), c.session);
        EXPECT_EQ(store->peek(Item::kAccountKeyItem), c.accountKey);
        EXPECT_EQ(store->peek(Item::kDeviceKeyItem), keyText(32, 7));
        switch (c.expect) {
            case Expect::signedOut:
                EXPECT_FALSE(service->isSignedIn());
                EXPECT_EQ(service->keyStatus.get(), SyncKeyStatus::signedOut());
                EXPECT_EQ(service->tokenBox()->read(), std::nullopt);
                // The stored key is good in the signed-out rows, yet it must not reach the box
                // while there is no session.
                EXPECT_FALSE(service->keyBox()->read().has_value());
                break;
            case Expect::ready:
                EXPECT_TRUE(service->isSignedIn());
                EXPECT_EQ(service->keyStatus.get(), SyncKeyStatus::ready());
                EXPECT_EQ(service->tokenBox()->read(), "token-1");
                ASSERT_TRUE(service->keyBox()->read().has_value());
                EXPECT_EQ(base64::encode(service->keyBox()->read()->bytes()), keyText(32));
                break;
            case Expect::waiting:
                EXPECT_TRUE(service->isSignedIn());
                // The code comes from the device key, so the expected one is computed from the
                // same 32 bytes of value 7 that were put into the store.
                EXPECT_EQ(service->keyStatus.get(),
                          SyncKeyStatus::waitingForApproval(test::approvalCodeOfStoredKey(keyText(32, 7))));
                EXPECT_EQ(service->tokenBox()->read(), "token-1");
                EXPECT_FALSE(service->keyBox()->read().has_value());
                break;
        }
    }
}

TEST_F(AccountServiceTest, LaunchMakesAMissingOrDamagedDeviceKeyAndNoNotification) {
    // The three inputs are no item at all, text that does not decode, and a key that decodes to 31
    // bytes. They must end the same way, with a new key of 32 bytes.
    for (const std::optional<std::string>& deviceKey :
         {std::optional<std::string>(), std::optional<std::string>("%%%"), std::optional(keyText(31))}) {
        store = std::make_shared<RecordingSecretStore>();
        store->put(Item::kSessionItem, sessionText(kNow + 1000));
        store->put(Item::kDeviceKeyItem, deviceKey);
        int hook = 0;
        auto service = make();
        // The hook is set after the launch, so it would catch a call that was posted for later.
        // Running the scheduler below gives such a call its chance.
        service->onStateChange = [&] { ++hook; };
        service->waitForStore();
        scheduler.runPending();

        auto made = store->peek(Item::kDeviceKeyItem);
        ASSERT_TRUE(made.has_value());
        EXPECT_NE(made, deviceKey);
        EXPECT_EQ(base64::decode(*made)->size(), 32u);
        // The code has to match the key that was stored, not merely some new key, or the other
        // device would be shown a code that does not belong to this one.
        EXPECT_EQ(service->keyStatus.get(), SyncKeyStatus::waitingForApproval(test::approvalCodeOfStoredKey(*made)));
        EXPECT_EQ(hook, 0);
    }
}

TEST_F(AccountServiceTest, AdoptingAnotherUserForgetsTheKeyBeforeTheSessionIsWritten) {
    // The remembered user differs from the one who signs in below, which is what marks the stored
    // account key as someone else's.
    store->put(Item::kLastUserItem, "u-old");
    store->put(Item::kAccountKeyItem, keyText(32));
    store->put(Item::kDeviceKeyItem, keyText(32, 7));
    auto service = make();
    // Drops what the launch itself read, so the log holds the adoption alone.
    store->clearLog();

    adopt(*service, test::sessionAnswer("u-new", "d-5", "tok", kNow + 1000, true));
    // The order protects against a stop halfway. If the session were written before the delete, a
    // relaunch could find the new session beside the old user's key and call it ready. If the new
    // user id were written before the delete, the next sign-in would take the old key for this
    // user's own.
    const std::vector<std::string> expected = {
        "read identity.last-user-id", "delete sync.account-key",  "write identity.last-user-id",
        "write identity.last-device-id", "write identity.session", "read identity.device-key",
    };
    EXPECT_EQ(store->log(), expected);
    EXPECT_EQ(store->mainThreadCalls(), 0u) << "the main thread waited on the store";
    EXPECT_EQ(store->peek(Item::kAccountKeyItem), std::nullopt);
    EXPECT_FALSE(service->keyBox()->read().has_value());
    EXPECT_EQ(service->keyStatus.get(), SyncKeyStatus::waitingForApproval(test::approvalCodeOfStoredKey(keyText(32, 7))));
    EXPECT_EQ(store->peek(Item::kLastUserItem), "u-new");
    EXPECT_EQ(store->peek(Item::kLastDeviceItem), "d-5");
    auto stored = StoredSession::decode(*store->peek(Item::kSessionItem));
    ASSERT_TRUE(stored);
    // The display name is the one sessionAnswer makes from the user id, here "User u-new".
    EXPECT_EQ(*stored, (StoredSession{"tok", {"u-new", "User u-new", std::nullopt}, "d-5", kNow + 1000}));
    EXPECT_EQ(service->session.get(), stored);
    EXPECT_EQ(service->tokenBox()->read(), "tok");
}

TEST_F(AccountServiceTest, AdoptingKeepsOrLoadsTheKeyOfTheSameOrAFirstUser) {
    struct Case {
        const char* name;
        std::optional<std::string> lastUser;
        std::optional<std::string> accountKey;
        // Decides the outcome when no usable key is stored: false gives notSetUp, true gives
        // waitingForApproval. With a good key the status is ready either way, as the first two
        // rows show.
        bool initialized;
        SyncKeyStatus::Case expect;
    };
    // A missing last user counts as the first sign-in and keeps the key; forgetting it needs a
    // remembered user who differs.
    const Case cases[] = {
        {"same user, key stored", "u-1", keyText(32), true, SyncKeyStatus::Case::ready},
        {"first sign-in, key stored", std::nullopt, keyText(32), false, SyncKeyStatus::Case::ready},
        {"no key, not initialized", std::nullopt, std::nullopt, false, SyncKeyStatus::Case::notSetUp},
        {"no key, initialized", "u-1", std::nullopt, true, SyncKeyStatus::Case::waitingForApproval},
        {"short key, initialized", "u-1", keyText(31), true, SyncKeyStatus::Case::waitingForApproval},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store = std::make_shared<RecordingSecretStore>();
        store->put(Item::kLastUserItem, c.lastUser);
        store->put(Item::kAccountKeyItem, c.accountKey);
        auto service = make();
        Observer observer(*service);
        adopt(*service, test::sessionAnswer("u-1", "d-1", "tok", kNow + 1000, c.initialized));
        EXPECT_EQ(service->keyStatus.get().kind, c.expect);
        EXPECT_EQ(store->peek(Item::kAccountKeyItem), c.accountKey) << "the stored key is never touched here";
        // The box and the status must agree: a key is in memory exactly when the status is ready.
        EXPECT_EQ(service->keyBox()->read().has_value(), c.expect == SyncKeyStatus::Case::ready);
        if (c.expect == SyncKeyStatus::Case::waitingForApproval) {
            // The device key was made for the code.
            auto deviceKey = store->peek(Item::kDeviceKeyItem);
            ASSERT_TRUE(deviceKey);
            EXPECT_EQ(service->keyStatus.get().verificationCode, test::approvalCodeOfStoredKey(*deviceKey));
        }
        // One notification per value means the status goes straight from signed out to its final
        // case. A short stop at another status would count as two.
        EXPECT_EQ(observer.session, 1);
        EXPECT_EQ(observer.keyStatus, 1);
        EXPECT_EQ(observer.hook, 1);
        EXPECT_EQ(observer.busy, 0);
    }
}

TEST_F(AccountServiceTest, AdoptingAnEqualSessionNotifiesNothingButCallsTheHook) {
    auto service = make();
    Observer observer(*service);
    // Token, expiry and user are the same both times, so the second session compares equal to the
    // first and the observers stay quiet.
    const auto answer = test::sessionAnswer("u-1", "d-1", "tok", kNow + 1000, false);
    adopt(*service, answer);
    adopt(*service, answer);
    EXPECT_EQ(observer.session, 1);
    EXPECT_EQ(observer.keyStatus, 1);
    EXPECT_EQ(observer.hook, 2);

    // A new token is a new session.
    adopt(*service, test::sessionAnswer("u-1", "d-1", "tok-2", kNow + 1000, false));
    EXPECT_EQ(observer.session, 2);
    // The new token changes the session, but the status is notSetUp before and after, so its count
    // stays at one.
    EXPECT_EQ(observer.keyStatus, 1);
    EXPECT_EQ(service->tokenBox()->read(), "tok-2");
}

TEST_F(AccountServiceTest, SigningOutKeepsTheIdentityItems) {
    store->put(Item::kAccountKeyItem, keyText(32));
    store->put(Item::kDeviceKeyItem, keyText(32, 7));
    auto service = make();
    adopt(*service, test::sessionAnswer("u-1", "d-1", "tok", kNow + 1000, true));
    // Sign-out has to start with a key in memory and in the store, or the checks that both are
    // gone would pass without proving anything.
    ASSERT_EQ(service->keyStatus.get(), SyncKeyStatus::ready());
    // Attached after the sign-in, so the counts below belong to the sign-out alone.
    Observer observer(*service);

    signOut(*service, true);
    EXPECT_FALSE(service->isSignedIn());
    EXPECT_EQ(service->keyStatus.get(), SyncKeyStatus::signedOut());
    EXPECT_EQ(service->tokenBox()->read(), std::nullopt);
    EXPECT_FALSE(service->keyBox()->read().has_value());
    EXPECT_EQ(store->peek(Item::kSessionItem), std::nullopt);
    EXPECT_EQ(store->peek(Item::kAccountKeyItem), std::nullopt);
    // The device key and the last ids describe this computer and its last user. The next sign-in
    // needs them to keep the device's identity and to notice a change of user.
    EXPECT_EQ(store->peek(Item::kDeviceKeyItem), keyText(32, 7));
    EXPECT_EQ(store->peek(Item::kLastUserItem), "u-1");
    EXPECT_EQ(store->peek(Item::kLastDeviceItem), "d-1");
    EXPECT_EQ(observer.session, 1);
    EXPECT_EQ(observer.keyStatus, 1);
    EXPECT_EQ(observer.hook, 1);
    EXPECT_EQ(observer.busy, 0);
}

TEST_F(AccountServiceTest, DroppingARejectedSessionKeepsTheKeyForTheSameUser) {
    store->put(Item::kAccountKeyItem, keyText(32));
    auto service = make();
    Observer observer(*service);
    // Signed out: nothing happens, no hook.
    test::awaitDone(scheduler, [&](auto done) { service->dropRejectedSession(done); });
    EXPECT_EQ(observer.hook, 0);

    adopt(*service, test::sessionAnswer("u-1", "d-1", "tok", kNow + 1000, true));
    test::awaitDone(scheduler, [&](auto done) { service->dropRejectedSession(done); });
    // One call comes from the adoption and one from the drop; the earlier drop, made while signed
    // out, added none.
    EXPECT_EQ(observer.hook, 2);
    EXPECT_EQ(service->keyStatus.get(), SyncKeyStatus::signedOut());
    EXPECT_EQ(service->tokenBox()->read(), std::nullopt);
    // Unlike a sign-out that removes the key, this keeps it both in the box and in the store,
    // which is why the sign-in below is ready without an approval.
    EXPECT_TRUE(service->keyBox()->read().has_value());
    EXPECT_EQ(store->peek(Item::kAccountKeyItem), keyText(32));
    EXPECT_EQ(store->peek(Item::kSessionItem), std::nullopt);

    // The same user is ready again at once.
    adopt(*service, test::sessionAnswer("u-1", "d-1", "tok-2", kNow + 1000, true));
    EXPECT_EQ(service->keyStatus.get(), SyncKeyStatus::ready());
}

TEST_F(AccountServiceTest, DevicePayloadCarriesTheKnownDeviceIdentifier) {
    store->put(Item::kDeviceKeyItem, keyText(32, 7));
    auto service = make();
    // The payload arrives through a callback, so the scheduler runs until it is there. If it does
    // not come, an empty payload is returned and the checks on its fields fail without reading an
    // empty optional.
    auto payload = [&] {
        std::optional<AccountService::DevicePayload> out;
        service->makeDevicePayload([&](AccountService::DevicePayload p) { out = std::move(p); });
        EXPECT_TRUE(scheduler.runUntil([&] { return out.has_value(); }));
        return out.value_or(AccountService::DevicePayload{});
    };
    auto first = payload();
    EXPECT_EQ(first.id, std::nullopt);
    // An unknown id is left out of the JSON altogether, not sent as null or as empty text.
    EXPECT_FALSE(first.toJson().contains("id"));
    EXPECT_EQ(first.name, "Test Computer");
    EXPECT_EQ(first.platform, "linux");
    // The same 32 bytes that were put into the store, so the public key the payload must carry can
    // be derived here on its own.
    SecretKey deviceKey = *SecretKey::fromBytes(Bytes(32, 7));
    EXPECT_EQ(first.encPublicKey, base64::encode(Hpke::publicKey(deviceKey)));

    adopt(*service, test::sessionAnswer("u-1", "d-8", "tok", kNow + 1000, false));
    EXPECT_EQ(payload().id, "d-8");
    signOut(*service, true);
    EXPECT_EQ(payload().id, "d-8") << "the last device id outlives the session";
}

TEST_F(AccountServiceTest, BusyFlagNotifiesOnlyOnChange) {
    auto service = make();
    Observer observer(*service);
    std::function<void()> first, second;
    // The callbacks are kept and called by hand, so the two busy periods overlap for as long as
    // the test wants.
    service->withBusyFlag([&](auto finished) { first = finished; });
    service->withBusyFlag([&](auto finished) { second = finished; });
    EXPECT_TRUE(service->isBusy.get());
    first();
    EXPECT_FALSE(service->isBusy.get()) << "the first end clears the flag";
    second();
    // The two changes are false to true at the first start and true to false at the first end. The
    // second start finds the flag already set and the second end finds it already cleared.
    EXPECT_EQ(observer.busy, 2);
}

TEST_F(AccountServiceTest, KeyStatusWithTheSameCodeNotifiesOnce) {
    auto service = make();
    Observer observer(*service);
    service->keyStatus.set(SyncKeyStatus::waitingForApproval("111 222"));
    service->keyStatus.set(SyncKeyStatus::waitingForApproval("111 222"));
    service->keyStatus.set(SyncKeyStatus::waitingForApproval("111 223"));
    // The first and third values count; the second equals the one before it.
    EXPECT_EQ(observer.keyStatus, 2);
}

TEST_F(AccountServiceTest, FailedWritesStillChangeTheStateInMemory) {
    // Set before the launch, so a device key made by this service cannot be stored either. The
    // approval status below therefore has to come from a key held in memory.
    store->failWrites = true;
    auto service = make();
    adopt(*service, test::sessionAnswer("u-1", "d-1", "tok", kNow + 1000, true));
    EXPECT_TRUE(service->isSignedIn());
    EXPECT_EQ(service->keyStatus.get().kind, SyncKeyStatus::Case::waitingForApproval);
    EXPECT_EQ(store->peek(Item::kSessionItem), std::nullopt);
    // Nothing was kept, so a relaunch is signed out.
    auto relaunched = make();
    EXPECT_FALSE(relaunched->isSignedIn());
}

// Meant for ThreadSanitizer as much as for the values: readers on another
// thread never see a torn or foreign value while the main thread writes.
TEST_F(AccountServiceTest, BoxesAreReadFromAWorkerWhileTheMainThreadWrites) {
    auto service = make();
    std::atomic<bool> stop{false};
    std::atomic<int> foreign{0};
    const SecretKey keyA = *SecretKey::fromBytes(Bytes(32, 1));
    const SecretKey keyB = *SecretKey::fromBytes(Bytes(32, 2));
    // The two boxes are copied into the thread's own captures, so the reader goes to them directly
    // and makes no call on the service while the main thread changes it.
    std::thread reader([&, tokens = service->tokenBox(), keys = service->keyBox()] {
        while (!stop) {
            auto token = tokens->read();
            // An empty box is allowed, because the loop below also signs out; a value has to be
            // one of the two that are written.
            if (token && *token != "tok-a" && *token != "tok-b") ++foreign;
            auto key = keys->read();
            if (key && !(*key == keyA) && !(*key == keyB)) ++foreign;
        }
    });
    for (int i = 0; i < 200; ++i) {
        service->tokenBox()->write(i % 2 ? "tok-a" : "tok-b");
        service->keyBox()->write(i % 2 ? keyA : keyB);
        // True for i = 0, 50, 100 and 150. At 0 and 100 it adopts tok-b and signs out with the key
        // removed; at 50 and 150 it adopts tok-a and keeps the key. The reader thus also meets
        // boxes being filled and emptied by the service itself.
        if (i % 50 == 0) {
            adopt(*service, test::sessionAnswer("u-1", "d-1", i % 100 ? "tok-a" : "tok-b", kNow + 1000, false));
            signOut(*service, i % 100 == 0);
        }
    }
    // Must come before the join, since the reader loops until it sees the flag.
    stop = true;
    reader.join();
    EXPECT_EQ(foreign, 0);
}

}  // namespace
