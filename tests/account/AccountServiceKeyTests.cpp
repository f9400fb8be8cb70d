/*
 * Takes the account service through the life of the sync key against a fake backend: set-up,
 * restoring with a recovery kit, renewing that kit, approving another device and refreshing the
 * key status. Each Device has its own service and secret store, while the devices of a test share
 * one backend and one scheduler. The service answers through callbacks, so the fixture's wrappers
 * run the scheduler until a Result arrives. A device holds its key twice, in the store and in the
 * key box; the tests compare both, along with the status, the hook count and the requests
 * received.
 */
#include "account/AccountService.hpp"
#include "support/WaitableScheduler.hpp"
#include "support/account/AccountServiceTestSupport.hpp"
#include "support/account/BackendTestSupport.hpp"
#include "support/account/FakeBackend.hpp"
#include "support/account/RecordingSecretStore.hpp"
#include "sync/SyncCrypto.hpp"

#include <gtest/gtest.h>

using namespace quarn;
using quarn::test::FakeBackend;
using quarn::test::RecordingSecretStore;
using quarn::test::WaitableScheduler;
using Item = AccountService;
using Kit = SyncCrypto::RecoveryKit;
using Reply = FakeBackend::Reply;

namespace {

// Gives none for a success, so value() on it is valid just after a failure. The assertion message
// that does this is evaluated only when the assertion has failed.
template <typename T>
std::optional<AccountService::Error> errorOf(const AccountService::Result<T>& result) {
    if (result) return std::nullopt;
    return result.error();
}

// Compares the kind of error first and then its content. For a backend error the code alone
// decides, so an expected value need not repeat status and message; other errors must be equal.
// For example, wrongKey does not match malformed, although both are SyncCrypto failures.
template <typename T>
bool failedWith(const AccountService::Result<T>& result, const AccountService::Error& expected) {
    if (result) return false;
    // This has to come before the std::get below, which would throw if the expected error were of
    // another kind.
    if (result.error().index() != expected.index()) return false;
    if (auto* backend = std::get_if<BackendError>(&result.error())) {
        return backend->code == std::get<BackendError>(expected).code;
    }
    return result.error() == expected;
}

// One device of the account: its own secret store and service over the shared backend.
struct Device {
    std::shared_ptr<RecordingSecretStore> store = std::make_shared<RecordingSecretStore>();
    std::unique_ptr<AccountService> service;
    // The ids and token the backend issued for this device; tests use them to find its records in
    // the backend's state.
    FakeBackend::MintedSession minted;
    // Counts calls of onStateChange since signIn() returned or since a test last set it to zero.
    int hook = 0;

    std::optional<std::string> storedKey() const { return store->peek(Item::kAccountKeyItem); }
    // Encodes the key as base64, the form in which the store holds it, so the result can be
    // compared with storedKey() directly. None when the box is empty.
    std::optional<std::string> boxedKey() const {
        auto key = service->keyBox()->read();
        if (!key) return std::nullopt;
        return base64::encode(key->bytes());
    }
};

class AccountServiceKeyTest : public testing::Test {
protected:
    // Devices are locals of a test body, so backend and scheduler outlive the services that are
    // built on them.
    FakeBackend backend;
    WaitableScheduler scheduler;

    // A device signed in with a session minted by the backend.
    std::unique_ptr<Device> signIn(FakeBackend::MintedSession minted, bool initialized,
                                   std::shared_ptr<RecordingSecretStore> store = nullptr) {
        auto device = std::make_unique<Device>();
        if (store) device->store = store;
        device->minted = minted;
        device->service = std::make_unique<AccountService>(scheduler, backend.configuration(), device->store, nullptr,
                                                           backend.clientOptions(), &test::testDevice);
        // The hook keeps a plain pointer to the Device. That works because the Device lives on the
        // heap: handing the unique_ptr to the caller does not move the object.
        device->service->onStateChange = [d = device.get()] { ++d->hook; };
        // The initialized flag sets the starting status of a device without a key: false leads to
        // notSetUp, true to waitingForApproval. The session expires one hour ahead, 3,600,000 ms,
        // so it stays valid during the test.
        test::awaitDone(scheduler, [&](auto done) {
            device->service->adoptSession(
                test::sessionAnswer(minted.userId, minted.deviceId, minted.token,
                                    AccountService::systemWallClock() + 3600e3, initialized),
                done);
        });
        // Adopting the session can itself count as a state change, so counting starts after it.
        device->hook = 0;
        return device;
    }

    // Passes false because a newly minted account has no sync key yet. Later devices of the same
    // account are signed in with that user's id and true.
    std::unique_ptr<Device> firstDevice() { return signIn(backend.mintSession(), false); }

    // Like the wrappers below, this makes a callback method read like a plain call. The lambda may
    // capture by reference because await() does not return before the result is there.
    AccountService::Result<Kit> setUp(Device& d) {
        return test::await<Kit>(scheduler, [&](auto done) { d.service->setUpSync(done); });
    }
    AccountService::Result<SyncKeyStatus> refresh(Device& d) {
        return test::await<SyncKeyStatus>(scheduler, [&](auto done) { d.service->refreshKeyStatus(done); });
    }
    AccountService::Result<void> restore(Device& d, Kit kit) {
        return test::await<void>(scheduler, [&](auto done) { d.service->restoreSyncKey(kit, done); });
    }
    AccountService::Result<Kit> renew(Device& d) {
        return test::await<Kit>(scheduler, [&](auto done) { d.service->renewRecoveryKey(done); });
    }
    AccountService::Result<std::vector<PendingDevice>> pending(Device& d) {
        return test::await<std::vector<PendingDevice>>(scheduler,
                                                       [&](auto done) { d.service->fetchPendingDevices(done); });
    }
    AccountService::Result<void> approve(Device& d, const PendingDevice& device) {
        return test::await<void>(scheduler, [&](auto done) { d.service->approveDevice(device, done); });
    }

    // Counts over the whole test and all its devices, so a check for 0 means that no such request
    // has been sent so far.
    size_t requests(std::string_view method, std::string_view path) { return backend.requestsTo(method, path).size(); }
};

TEST_F(AccountServiceKeyTest, SetUpStoresANewKeyWhoseCheckTheBackendReportsBack) {
    auto a = firstDevice();
    auto kit = setUp(*a);
    ASSERT_TRUE(kit) << quarn::describe(errorOf(kit).value());
    EXPECT_EQ(kit->userID, a->minted.userId);
    // The user keeps the kit as text, so writing it out and reading it back must give an equal
    // kit.
    EXPECT_EQ(SyncCrypto::parseRecoveryKey(*SyncCrypto::recoveryKeyText(*kit)), *kit);
    EXPECT_EQ(a->service->keyStatus.get(), SyncKeyStatus::ready());
    // Store, box and status all change during a set-up, but the hook fires once for the whole of
    // it.
    EXPECT_EQ(a->hook, 1);
    ASSERT_TRUE(a->storedKey());
    EXPECT_EQ(a->storedKey(), a->boxedKey());

    // The backend's own key check of what it got equals this key's.
    BackendClient& client = a->service->backend();
    // Asks the backend directly through the service's own session, so the check comes from what
    // was uploaded and not from the service's view of it.
    auto keys = client.perform<AccountService::KeysResponse>({.path = "/api/sync/keys", .authorized = true});
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->keyCheck, SyncCrypto::keyCheck(*a->service->keyBox()->read()));

    // The recovery copy opens with the kit.
    auto blob = backend.withState([&](auto& state) { return state.users.at(a->minted.userId).recoveryBlob; });
    auto unwrapped = SyncCrypto::unwrapAccountKey(blob, kit->userID, kit->secret);
    ASSERT_TRUE(unwrapped);
    EXPECT_EQ(*unwrapped, *a->service->keyBox()->read());
}

TEST_F(AccountServiceKeyTest, ARefusedSecondSetUpKeepsTheOldKey) {
    auto a = firstDevice();
    ASSERT_TRUE(setUp(*a));
    const auto before = a->storedKey();
    a->hook = 0;
    // The scripted refusal is used up by one request; the third set-up further down gets the
    // backend's regular answer.
    backend.script("POST", "/api/sync/keys/bootstrap", Reply::error(503, "unavailable", "Try later."));
    auto second = setUp(*a);
    ASSERT_FALSE(second);
    ASSERT_TRUE(std::holds_alternative<BackendError>(second.error()));
    EXPECT_EQ(std::get<BackendError>(second.error()).status, 503);
    // A set-up makes a new key but must not put it in place before the backend has accepted it.
    // Otherwise a refusal would leave this device with a key that does not belong to the synced
    // data.
    EXPECT_EQ(a->storedKey(), before);
    EXPECT_EQ(a->boxedKey(), before);
    EXPECT_EQ(a->hook, 0);

    // Accepted, a second set-up replaces it.
    ASSERT_TRUE(setUp(*a));
    EXPECT_NE(a->storedKey(), before);
}

TEST_F(AccountServiceKeyTest, NewKitsWhoseTextCannotBeReadBackSendNothing) {
    // A user id over 255 bytes cannot be written into a recovery key.
    const std::string longId(300, 'u');
    auto store = std::make_shared<RecordingSecretStore>();
    // Built by hand because signIn() uses an id minted by the backend, while this test has to
    // choose the id itself.
    AccountService service(scheduler, backend.configuration(), store, nullptr, backend.clientOptions(),
                           &test::testDevice);
    test::awaitDone(scheduler, [&](auto done) {
        service.adoptSession(test::sessionAnswer(longId, "d-1", "tok", AccountService::systemWallClock() + 3600e3, false),
                             done);
    });
    auto kit = test::await<Kit>(scheduler, [&](auto done) { service.setUpSync(done); });
    EXPECT_TRUE(failedWith(kit, SyncCrypto::Failure::unsupported));
    EXPECT_EQ(service.keyStatus.get(), SyncKeyStatus::notSetUp());
    EXPECT_EQ(store->peek(Item::kAccountKeyItem), std::nullopt);

    // Renewal first needs a local key. Without this step it would fail with keyUnavailable, as in
    // the next test, and never get as far as the unreadable kit.
    test::awaitDone(scheduler, [&](auto done) { service.storeAccountKey(SecretKey::random(), done); });
    auto renewed = test::await<Kit>(scheduler, [&](auto done) { service.renewRecoveryKey(done); });
    EXPECT_TRUE(failedWith(renewed, SyncCrypto::Failure::unsupported));
    // Adopting the session and storing a key locally send nothing either, so the count can cover
    // the whole test.
    EXPECT_EQ(backend.requests().size(), 0u) << "nothing may be sent for such a kit";
}

TEST_F(AccountServiceKeyTest, SetUpWithoutASessionFails) {
    auto store = std::make_shared<RecordingSecretStore>();
    AccountService service(scheduler, backend.configuration(), store, nullptr, backend.clientOptions(),
                           &test::testDevice);
    EXPECT_TRUE(failedWith(test::await<Kit>(scheduler, [&](auto done) { service.setUpSync(done); }),
                           SyncFailure::notSignedIn));
    // With neither session nor key, renewal reports the missing key, whereas set-up, which needs
    // no earlier key, reports the missing session.
    EXPECT_TRUE(failedWith(test::await<Kit>(scheduler, [&](auto done) { service.renewRecoveryKey(done); }),
                           SyncFailure::keyUnavailable));
    EXPECT_EQ(backend.requests().size(), 0u);
}

TEST_F(AccountServiceKeyTest, RestoreOpensTheRecoveryCopyOnAnotherDevice) {
    auto a = firstDevice();
    auto kit = setUp(*a);
    ASSERT_TRUE(kit);
    auto b = signIn(backend.mintSession(a->minted.userId, "Laptop"), true);
    ASSERT_EQ(b->service->keyStatus.get().kind, SyncKeyStatus::Case::waitingForApproval);

    // Another user's kit: refused before anything is asked.
    Kit foreign = SyncCrypto::newRecoveryKit("u-other");
    // The kit carries its user id, so this mismatch can be found on the device. In the next
    // attempt the id is right, and the wrong secret shows when the recovery copy does not open.
    EXPECT_TRUE(failedWith(restore(*b, foreign), SyncCrypto::Failure::wrongKey));
    EXPECT_EQ(requests("GET", "/api/sync/keys/recovery"), 0u);
    // The right user with a wrong secret.
    EXPECT_TRUE(failedWith(restore(*b, SyncCrypto::newRecoveryKit(a->minted.userId)), SyncCrypto::Failure::wrongKey));
    // Neither refused attempt may leave a key behind.
    EXPECT_EQ(b->storedKey(), std::nullopt);

    ASSERT_TRUE(restore(*b, *kit));
    EXPECT_EQ(b->service->keyStatus.get(), SyncKeyStatus::ready());
    EXPECT_EQ(b->boxedKey(), a->boxedKey());
    EXPECT_EQ(b->storedKey(), a->storedKey());
    // The count covers all three attempts: the two refusals did not fire the hook, the successful
    // restore did so once.
    EXPECT_EQ(b->hook, 1);
    // Restoring also claims the key at the backend, which from then on lists this device as a
    // holder.
    EXPECT_TRUE(backend.withState([&](auto& state) { return state.devices.at(b->minted.deviceId).hasSyncKey; }));
}

TEST_F(AccountServiceKeyTest, RestoreReportsDamagedCopiesAndAFailedClaimStoresNothing) {
    auto a = firstDevice();
    auto kit = setUp(*a);
    ASSERT_TRUE(kit);
    auto b = signIn(backend.mintSession(a->minted.userId, "Laptop"), true);
    const auto waiting = b->service->keyStatus.get();
    // Takes the genuine copy and the genuine key check, so that each scripted answer below can
    // pair one true part with one false part.
    auto [blob, keyCheck] = backend.withState([&](auto& state) {
        const auto& user = state.users.at(a->minted.userId);
        return std::pair{user.recoveryBlob, SyncCrypto::keyCheck(*a->service->keyBox()->read())};
    });
    std::string tampered = blob;
    // Replaces one base64 character by another valid one. The text still decodes and the damage
    // appears when the copy is opened, hence wrongKey and not malformed.
    tampered[10] = tampered[10] == 'A' ? 'B' : 'A';

    struct Case {
        const char* name;
        std::string blob;
        AccountService::Error expected;
    };
    // The expected error tells the two stages apart: text that does not decode, or decodes to just
    // 8 bytes, is malformed, while a well-formed copy that does not open is a wrong key.
    const Case cases[] = {
        {"tampered", tampered, SyncCrypto::Failure::wrongKey},
        {"not base64", "%%%not-base64%%%", SyncCrypto::Failure::malformed},
        {"too short", base64::encode(Bytes(8, 1)), SyncCrypto::Failure::malformed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The key check in this answer is correct, so the damaged copy alone causes the failure.
        backend.script("GET", "/api/sync/keys/recovery", Reply::ok(Json{{"recoveryBlob", c.blob}, {"keyCheck", keyCheck}}));
        EXPECT_TRUE(failedWith(restore(*b, *kit), c.expected));
    }
    // A key check of another key.
    backend.script("GET", "/api/sync/keys/recovery",
                   Reply::ok(Json{{"recoveryBlob", blob}, {"keyCheck", std::string(64, 'a')}}));
    // Here the copy opens with the kit, but the key inside does not match the reported check, so
    // it must not be accepted.
    EXPECT_TRUE(failedWith(restore(*b, *kit), SyncCrypto::Failure::wrongKey));
    // None of the four failures may get as far as claiming the key.
    EXPECT_EQ(requests("POST", "/api/sync/keys/claim"), 0u);

    // The recovery answer is no longer scripted, so the genuine copy opens and just the claim
    // fails. The key may be kept only once the claim is accepted; store, box, status and hook must
    // all be as before.
    backend.script("POST", "/api/sync/keys/claim", Reply::error(500, "boom", "Broken."));
    auto claimed = restore(*b, *kit);
    ASSERT_FALSE(claimed);
    EXPECT_TRUE(std::holds_alternative<BackendError>(claimed.error()));
    EXPECT_EQ(b->storedKey(), std::nullopt);
    EXPECT_EQ(b->boxedKey(), std::nullopt);
    EXPECT_EQ(b->service->keyStatus.get(), waiting);
    EXPECT_EQ(b->hook, 0);
}

TEST_F(AccountServiceKeyTest, RenewalReplacesOnlyTheBackendsRecoveryCopy) {
    auto a = firstDevice();
    auto oldKit = setUp(*a);
    ASSERT_TRUE(oldKit);
    const auto key = a->storedKey();
    // Set-up has written to the store. Clearing the log makes sure that an entry found later comes
    // from the renewal.
    a->store->clearLog();
    a->hook = 0;
    int statusChanges = 0;
    // Counts changes of the published status. The expected 0 also relies on observe() not calling
    // back at once with the current value.
    a->service->keyStatus.observe([&](const auto&) { ++statusChanges; });

    auto kit = renew(*a);
    ASSERT_TRUE(kit);
    EXPECT_NE(kit->secret, oldKit->secret);
    EXPECT_EQ(a->storedKey(), key);
    EXPECT_EQ(a->boxedKey(), key);
    EXPECT_EQ(a->service->keyStatus.get(), SyncKeyStatus::ready());
    EXPECT_EQ(statusChanges, 0);
    EXPECT_EQ(a->hook, 0);
    // Store work can still be under way when the result arrives; waiting for it keeps a late write
    // from slipping past the empty-log check.
    a->service->waitForStore();
    EXPECT_TRUE(a->store->log().empty());
    auto blob = backend.withState([&](auto& state) { return state.users.at(a->minted.userId).recoveryBlob; });
    EXPECT_TRUE(SyncCrypto::unwrapAccountKey(blob, kit->userID, kit->secret));
    // The old kit must stop working although the account key is unchanged: renewal wraps the same
    // key under a new secret and replaces the copy.
    EXPECT_FALSE(SyncCrypto::unwrapAccountKey(blob, oldKit->userID, oldKit->secret));
}

TEST_F(AccountServiceKeyTest, PendingListAndApprovalNeedTheKeyAndAWellFormedDeviceKey) {
    auto a = firstDevice();
    // A device without the key could not approve anyone, so it gets an empty list without asking
    // the backend. This counts as a success, while approving in the same state is an error.
    auto empty = pending(*a);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    EXPECT_EQ(requests("GET", "/api/sync/keys/pending"), 0u);

    // The public key has the right length of 32 bytes, so the failure below can come only from the
    // missing account key.
    PendingDevice other{"d-x", "Laptop", "linux", "M", base64::encode(Bytes(32, 9)), 1};
    EXPECT_TRUE(failedWith(approve(*a, other), SyncFailure::keyUnavailable));
    ASSERT_TRUE(setUp(*a));

    // One byte too few, one too many, and text that is not base64. All three must be refused on
    // the device, before anything is sent.
    for (const std::string& bad : {base64::encode(Bytes(31, 9)), base64::encode(Bytes(33, 9)), std::string("%%%%")}) {
        PendingDevice malformed = other;
        malformed.encPublicKey = bad;
        EXPECT_TRUE(failedWith(approve(*a, malformed), SyncCrypto::Failure::malformed)) << bad;
    }
    EXPECT_EQ(requests("POST", "/api/sync/keys/approve"), 0u);

    auto b = signIn(backend.mintSession(a->minted.userId, "Laptop"), true);
    auto payload = std::optional<AccountService::DevicePayload>();
    b->service->makeDevicePayload([&](auto p) { payload = p; });
    ASSERT_TRUE(scheduler.runUntil([&] { return payload.has_value(); }));
    // The backend has to know the public key that belongs to this device's own private key; the
    // pending list then returns it, and the approval must post the same one.
    backend.withState([&](auto& state) { state.devices.at(b->minted.deviceId).encPublicKey = payload->encPublicKey; });
    auto list = pending(*a);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1u);
    ASSERT_TRUE(approve(*a, list->front()));
    auto posted = backend.requestsTo("POST", "/api/sync/keys/approve");
    ASSERT_EQ(posted.size(), 1u);
    Json body = json::parse(posted[0].body);
    // In base64, 80 bytes become 27 groups of four characters, which is 108. That fits a 32-byte
    // encapsulated key, a 32-byte account key and a 16-byte tag.
    EXPECT_EQ(body["envelope"].get<std::string>().size(), 108u);
    EXPECT_EQ(body["encPublicKey"], payload->encPublicKey);
    EXPECT_EQ(body["deviceId"], b->minted.deviceId);
    // The single call comes from the set-up earlier in this test.
    EXPECT_EQ(a->hook, 1) << "approving changes nothing here";
}

TEST_F(AccountServiceKeyTest, TwoDevicesCompareCodesAndHandOverTheKey) {
    auto a = firstDevice();
    ASSERT_TRUE(setUp(*a));
    auto b = signIn(backend.mintSession(a->minted.userId, "Laptop"), true);
    // Keeps the whole status with its code, so the comparison after the refresh also proves that
    // the code has not changed.
    const SyncKeyStatus waiting = b->service->keyStatus.get();
    ASSERT_EQ(waiting.kind, SyncKeyStatus::Case::waitingForApproval);
    // B tells the backend its key as sign-in would.
    std::optional<AccountService::DevicePayload> payload;
    b->service->makeDevicePayload([&](auto p) { payload = p; });
    ASSERT_TRUE(scheduler.runUntil([&] { return payload.has_value(); }));
    backend.withState([&](auto& state) { state.devices.at(b->minted.deviceId).encPublicKey = payload->encPublicKey; });

    // B's refresh before the approval keeps waiting with the same code.
    EXPECT_EQ(refresh(*b), waiting);

    auto list = pending(*a);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1u);
    // One side derives the code from the public key in the backend's list, the other from its own
    // device key. If the backend listed a different key, the two people comparing codes would see
    // a difference.
    EXPECT_EQ(SyncCrypto::approvalCode(list->front().encPublicKey), waiting.verificationCode);
    ASSERT_TRUE(approve(*a, list->front()));

    // This refresh finds the envelope that the approval left at the backend, opens it with the
    // device key and takes over the account key.
    EXPECT_EQ(refresh(*b), SyncKeyStatus::ready());
    // The earlier refresh, which just confirmed the waiting status, did not count.
    EXPECT_EQ(b->hook, 1);
    EXPECT_EQ(b->boxedKey(), a->boxedKey());
    EXPECT_EQ(b->storedKey(), a->storedKey());
    auto keys = b->service->backend().perform<AccountService::KeysResponse>({.path = "/api/sync/keys", .authorized = true});
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->keyCheck, SyncCrypto::keyCheck(*b->service->keyBox()->read()));
}

// The key-status refresh, row by row.
TEST_F(AccountServiceKeyTest, RefreshBringsTheLocalKeyInLineWithTheBackend) {
    // The key the second device holds before the refresh: none, the account key itself, or a
    // random one that the backend's check does not match.
    enum class Local { none, matching, different };
    // What the backend holds for the second device. The bad envelopes differ in what is wrong: the
    // text, the length, the device it was sealed for, or a changed byte.
    enum class Envelope { none, good, otherDevice, short32, tampered, notBase64 };
    struct Case {
        const char* name;
        bool initialized;
        Local local;
        bool omitKeyCheck;
        Envelope envelope;
        SyncKeyStatus::Case expect;
        bool keyAfter;  // a key in the box and the store afterwards
        int hooks;
    };
    using S = SyncKeyStatus::Case;
    // A backend without sync data means notSetUp, and a local key is dropped. Otherwise a key that
    // matches the check stays, while a different one is dropped and replaced if an envelope opens.
    // Without a key check the key from an envelope cannot be confirmed, so the device keeps
    // waiting. The hook is expected when sync turns out not to be set up and when a key is taken
    // over, but not when a key is dropped and the device goes on waiting.
    const Case cases[] = {
        {"not initialized, local key", false, Local::matching, false, Envelope::none, S::notSetUp, false, 1},
        {"not initialized, no key", false, Local::none, false, Envelope::none, S::notSetUp, false, 1},
        {"matching key", true, Local::matching, false, Envelope::none, S::ready, true, 0},
        {"different key", true, Local::different, false, Envelope::none, S::waitingForApproval, false, 0},
        {"no key, no envelope", true, Local::none, false, Envelope::none, S::waitingForApproval, false, 0},
        {"envelope opens", true, Local::none, false, Envelope::good, S::ready, true, 1},
        {"different key, envelope opens", true, Local::different, false, Envelope::good, S::ready, true, 1},
        {"envelope for another device", true, Local::none, false, Envelope::otherDevice, S::waitingForApproval, false, 0},
        {"envelope of 32 bytes", true, Local::none, false, Envelope::short32, S::waitingForApproval, false, 0},
        {"tampered envelope", true, Local::none, false, Envelope::tampered, S::waitingForApproval, false, 0},
        {"envelope not base64", true, Local::none, false, Envelope::notBase64, S::waitingForApproval, false, 0},
        {"envelope opens, no key check", true, Local::none, true, Envelope::good, S::waitingForApproval, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The setting stays in the shared backend from row to row, so it is reset before this
        // row's own set-up.
        backend.setOmitKeyCheck(false);
        auto a = firstDevice();
        ASSERT_TRUE(setUp(*a));
        const SecretKey accountKey = *a->service->keyBox()->read();
        auto b = signIn(backend.mintSession(a->minted.userId, "Laptop"), true);
        // The envelopes must be sealed to this device's real key, and the expected approval code
        // is derived from it as well, so it is read from the device's own store.
        const std::string deviceKeyText = *b->store->peek(Item::kDeviceKeyItem);
        const SecretKey deviceKey = *SecretKey::fromBytes(*base64::decode(deviceKeyText));
        if (c.local != Local::none) {
            test::awaitDone(scheduler, [&](auto done) {
                b->service->storeAccountKey(c.local == Local::matching ? accountKey : SecretKey::random(), done);
            });
        }
        // Always seals to the second device's public key but binds the given device id through the
        // info value. With the first device's id the private key still fits, yet opening fails
        // because the info differs. This shows that an envelope cannot be used under another
        // device's id.
        auto seal = [&](const std::string& forDevice) {
            auto sealed = Hpke::seal(Hpke::publicKey(deviceKey), SyncCrypto::envelopeInfo(a->minted.userId, forDevice),
                                     {}, accountKey.bytes());
            return base64::encode(*sealed);
        };
        std::optional<std::string> envelope;
        switch (c.envelope) {
            case Envelope::none: break;
            case Envelope::good: envelope = seal(b->minted.deviceId); break;
            case Envelope::otherDevice: envelope = seal(a->minted.deviceId); break;
            case Envelope::short32: envelope = base64::encode(Bytes(32, 5)); break;
            case Envelope::tampered: {
                auto bytes = *base64::decode(seal(b->minted.deviceId));
                // One flipped bit is enough: HPKE authenticates its ciphertext, so opening fails
                // instead of yielding a wrong key.
                bytes[40] ^= 1;
                envelope = base64::encode(bytes);
                break;
            }
            case Envelope::notBase64: envelope = "not base64"; break;
        }
        // Changes the backend behind the backs of both services, after set-up and sign-in, so the
        // second device can learn of it only through the refresh.
        backend.withState([&](auto& state) {
            auto& user = state.users.at(a->minted.userId);
            user.syncInitialized = c.initialized;
            if (envelope) state.devices.at(b->minted.deviceId).envelope = {{*envelope, a->minted.deviceId, "Desk"}};
        });
        backend.setOmitKeyCheck(c.omitKeyCheck);
        // Storing a local key above may have fired the hook; just the refresh is to be counted.
        b->hook = 0;

        auto result = refresh(*b);
        ASSERT_TRUE(result) << quarn::describe(result.error());
        EXPECT_EQ(result->kind, c.expect);
        EXPECT_EQ(b->service->keyStatus.get(), *result);
        if (c.expect == S::waitingForApproval) {
            // The code depends on the device key alone, so a dropped account key or a bad envelope
            // must not change it.
            EXPECT_EQ(result->verificationCode, test::approvalCodeOfStoredKey(deviceKeyText));
        }
        EXPECT_EQ(b->boxedKey().has_value(), c.keyAfter);
        EXPECT_EQ(b->storedKey().has_value(), c.keyAfter);
        // Whether the key was kept or came from an envelope, it has to be the account key itself
        // and not just some key.
        if (c.keyAfter) EXPECT_EQ(b->boxedKey(), base64::encode(accountKey.bytes()));
        EXPECT_EQ(b->hook, c.hooks);
    }
}

TEST_F(AccountServiceKeyTest, RefreshKeepsTheOnlyKeyWhenTheAnswerLacksItsCheck) {
    auto a = firstDevice();
    ASSERT_TRUE(setUp(*a));
    const auto key = a->storedKey();
    a->hook = 0;
    // Without a key check the answer can neither confirm nor refute the local key. The refresh
    // therefore fails with invalid_response and leaves everything in place; dropping the key here
    // could lose the only copy on a device. In the table above a device without a key merely goes
    // on waiting in this situation.
    backend.setOmitKeyCheck(true);
    auto result = refresh(*a);
    ASSERT_FALSE(result);
    ASSERT_TRUE(std::holds_alternative<BackendError>(result.error()));
    EXPECT_EQ(std::get<BackendError>(result.error()).code, "invalid_response");
    EXPECT_EQ(a->storedKey(), key);
    EXPECT_EQ(a->boxedKey(), key);
    EXPECT_EQ(a->service->keyStatus.get(), SyncKeyStatus::ready());
    EXPECT_EQ(a->hook, 0);
}

TEST_F(AccountServiceKeyTest, RefreshWithoutSessionOrAnswerChangesNothingElse) {
    auto a = firstDevice();
    ASSERT_TRUE(setUp(*a));
    a->hook = 0;
    // A failed request says nothing about the key, so status and box must stay as they were.
    backend.script("GET", "/api/sync/keys", Reply::error(500, "boom", "Broken."));
    auto failed = refresh(*a);
    ASSERT_FALSE(failed);
    EXPECT_EQ(a->service->keyStatus.get(), SyncKeyStatus::ready());
    EXPECT_TRUE(a->boxedKey().has_value());

    // Dropping the session changes state on its own. The hook is zeroed and the requests are
    // counted after it, so the checks below see the refresh alone.
    test::awaitDone(scheduler, [&](auto done) { a->service->dropRejectedSession(done); });
    a->hook = 0;
    const size_t asked = backend.requests().size();
    // Without a session the refresh succeeds with signedOut instead of failing, sends no request
    // and does not fire the hook.
    EXPECT_EQ(refresh(*a), SyncKeyStatus::signedOut());
    EXPECT_EQ(backend.requests().size(), asked);
    EXPECT_EQ(a->hook, 0);
}

}  // namespace
