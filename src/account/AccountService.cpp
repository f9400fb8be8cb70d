/*
 * Signs the user in and out with passkeys and keeps the account's sync key, in memory and in the
 * secret store. A passkey flow fetches options from the backend, has the authorizer produce a
 * credential, posts it, and then adoptSession saves the session and settles the key status. Store
 * work goes through storeJob, whose second half changes the in-memory state. Callbacks check a
 * weak pointer to alive_ before they touch the service. Refusals found before any request are
 * delivered through later(), so a completion does not run inside the call that received it.
 */
#include "account/AccountService.hpp"

#include "account/PasskeyAuthorizer.hpp"
#include "app/SecretStore.hpp"
#include "base/Base64.hpp"
#include "base/I18n.hpp"
#include "base/Scheduler.hpp"
#include "base/SerialQueue.hpp"
#include "sync/SyncLabels.hpp"

#include <chrono>

namespace quarn {

namespace {

// The bodies and answers of the key calls, each used by one operation.
struct KeyUploadBody {
    // Derived from the account key. The key itself travels just in wrapped form, inside
    // recoveryBlob.
    std::string keyProof;
    std::string recoveryBlob;
    std::string recoveryAuth;
    Json toJson() const {
        Json j = Json::object();
        json::put(j, "keyProof", keyProof);
        json::put(j, "recoveryBlob", recoveryBlob);
        json::put(j, "recoveryAuth", recoveryAuth);
        return j;
    }
};

// The blob is the wrapped account key. keyCheck lets restoreSyncKey confirm that what it unwrapped
// is the key the backend expects.
struct RecoveryAnswer {
    std::string recoveryBlob;
    std::string keyCheck;
    static RecoveryAnswer fromJson(const Json& j) {
        json::expectObject(j);
        return {json::required<std::string>(j, "recoveryBlob"), json::required<std::string>(j, "keyCheck")};
    }
};

struct ClaimBody {
    std::string keyProof;
    Json toJson() const { return Json{{"keyProof", keyProof}}; }
};

// encPublicKey repeats the key the envelope was sealed to, in the text form the backend sent, so
// the request states which device key was approved.
struct ApproveBody {
    std::string deviceId;
    std::string encPublicKey;
    std::string envelope;
    std::string keyProof;
    Json toJson() const {
        return Json{{"deviceId", deviceId}, {"encPublicKey", encPublicKey}, {"envelope", envelope}, {"keyProof", keyProof}};
    }
};

struct PendingAnswer {
    std::vector<PendingDevice> devices;
    static PendingAnswer fromJson(const Json& j) {
        json::expectObject(j);
        return {json::required<std::vector<PendingDevice>>(j, "devices")};
    }
};

// The bodies and answers of the passkey flows, each used by one operation.
struct RegistrationOptionsBody {
    std::string displayName;
    std::optional<std::string> inviteCode;
    Json toJson() const {
        Json j = Json::object();
        json::put(j, "displayName", displayName);
        json::put(j, "inviteCode", inviteCode);
        return j;
    }
};

struct RecoveryOptionsBody {
    std::string userId;
    std::string recoveryAuth;
    Json toJson() const { return Json{{"userId", userId}, {"recoveryAuth", recoveryAuth}}; }
};

struct Added {
    bool ok = false;
    static Added fromJson(const Json& j) {
        json::expectObject(j);
        return {json::required<bool>(j, "ok")};
    }
};

// signedOutSelf tells removeDevice that the device it removed was this one, which then has to sign
// out locally as well.
struct DeviceRemoval {
    bool ok = false;
    bool signedOutSelf = false;
    static DeviceRemoval fromJson(const Json& j) {
        json::expectObject(j);
        return {json::required<bool>(j, "ok"), json::required<bool>(j, "signedOutSelf")};
    }
};

struct LogoutAll {
    bool ok = false;
    static LogoutAll fromJson(const Json& j) {
        json::expectObject(j);
        return {json::required<bool>(j, "ok")};
    }
};

// A backend identifier as one path segment. Only RFC 3986 unreserved characters
// stay as they are: a "/", "?", "#" or "%" of an identifier must not change
// which resource a DELETE names. "." and ".." would be removed as dot segments
// when the address is resolved (so "../account" would name the account), and
// an empty identifier names the collection: those are refused.
std::optional<std::string> pathSegment(std::string_view id) {
    if (id.empty() || id == "." || id == "..") return std::nullopt;
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : id) {
        // Goes through unsigned char because a plain char may be negative, and shifting it would
        // index before the start of kHex.
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += c;
        } else {
            out += '%';
            // Writes the high four bits, then the low four: "/" is 0x2F and becomes "%2F". A
            // character of several UTF-8 bytes gets one such triple per byte, so "é" becomes
            // "%C3%A9".
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0f];
        }
    }
    return out;
}

// Carries a transport failure over into the service's own Error variant. A failure that holds no
// BackendError is taken as a cancellation.
AccountService::Error errorOf(BackendFailure failure) {
    if (auto* error = backendError(failure)) return *error;
    return BackendCancelled{};
}

// The text form of a device's public key. The uploaded payload and the approval code are both made
// from it, so a change of encoding here would change the codes that users compare.
std::string publicKeyText(const SecretKey& privateKey) { return base64::encode(Hpke::publicKey(privateKey)); }

// Derives a separate key under its own label, so the backend can recognize the holder of the
// recovery secret without being sent the secret that wraps the account key. Setting up, renewing
// and recovering must all use the same derivation, or a valid kit would be refused.
std::string recoveryAuthenticator(const SecretKey& recoverySecret) {
    return base64::encode(SyncCrypto::deriveKey(recoverySecret, sync_labels::kRecoveryAuthenticator).bytes());
}

}  // namespace

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------

Json AccountService::DevicePayload::toJson() const {
    Json j = Json::object();
    json::put(j, "id", id);
    json::put(j, "name", name);
    json::put(j, "platform", platform);
    json::put(j, "model", model);
    json::put(j, "appVersion", appVersion);
    json::put(j, "encPublicKey", encPublicKey);
    return j;
}

AccountService::SessionResponse::SyncState AccountService::SessionResponse::SyncState::fromJson(const Json& j) {
    json::expectObject(j);
    return {json::required<bool>(j, "initialized"), json::required<bool>(j, "hasEnvelope")};
}

Json AccountService::SessionResponse::SyncState::toJson() const {
    return Json{{"initialized", initialized}, {"hasEnvelope", hasEnvelope}};
}

AccountService::SessionResponse AccountService::SessionResponse::fromJson(const Json& j) {
    json::expectObject(j);
    SessionResponse r;
    r.sessionToken = json::required<std::string>(j, "sessionToken");
    r.expiresAt = json::required<double>(j, "expiresAt");
    r.user = json::required<AccountUser>(j, "user");
    r.deviceId = json::required<std::string>(j, "deviceId");
    r.sync = json::required<SyncState>(j, "sync");
    return r;
}

Json AccountService::SessionResponse::toJson() const {
    Json j = Json::object();
    json::put(j, "sessionToken", sessionToken);
    json::put(j, "expiresAt", expiresAt);
    json::put(j, "user", user);
    json::put(j, "deviceId", deviceId);
    json::put(j, "sync", sync);
    return j;
}

AccountService::OK AccountService::OK::fromJson(const Json& j) {
    json::expectObject(j);
    return {json::required<bool>(j, "ok")};
}

AccountService::KeysResponse::Envelope AccountService::KeysResponse::Envelope::fromJson(const Json& j) {
    json::expectObject(j);
    return {json::required<std::string>(j, "sealed"), json::required<std::string>(j, "fromDeviceId"),
            json::required<std::string>(j, "fromDeviceName")};
}

Json AccountService::KeysResponse::Envelope::toJson() const {
    return Json{{"sealed", sealed}, {"fromDeviceId", fromDeviceId}, {"fromDeviceName", fromDeviceName}};
}

AccountService::KeysResponse AccountService::KeysResponse::fromJson(const Json& j) {
    json::expectObject(j);
    KeysResponse r;
    r.initialized = json::required<bool>(j, "initialized");
    // Stays optional because refreshKeyStatus treats a missing check as its own case: it neither
    // confirms a local key nor condemns it.
    r.keyCheck = json::optional<std::string>(j, "keyCheck");
    r.isHolder = json::required<bool>(j, "isHolder");
    r.envelope = json::optional<Envelope>(j, "envelope");
    return r;
}

Json AccountService::KeysResponse::toJson() const {
    Json j = Json::object();
    json::put(j, "initialized", initialized);
    json::put(j, "keyCheck", keyCheck);
    json::put(j, "isHolder", isHolder);
    json::put(j, "envelope", envelope);
    return j;
}

// Returns a copy made under the lock, so the caller can use the token while another thread
// replaces it.
std::optional<std::string> AccountService::TokenBox::read() const {
    std::lock_guard lock(lock_);
    return value_;
}

void AccountService::TokenBox::write(std::optional<std::string> value) {
    std::optional<std::string> old;
    {
        std::lock_guard lock(lock_);
        // Swapping the old token out lets its memory be released after the lock's scope has ended.
        // value_ is empty after the swap and then takes the new token.
        old.swap(value_);
        value_ = std::move(value);
    }
}

std::optional<SecretKey> AccountService::KeyBox::read() const {
    std::lock_guard lock(lock_);
    return value_;
}

void AccountService::KeyBox::write(std::optional<SecretKey> value) {
    // The old key is wiped (by its destructor) after the lock is released.
    std::optional<SecretKey> old;
    {
        std::lock_guard lock(lock_);
        old.swap(value_);
        value_ = std::move(value);
    }
}

// Gives a plain, untranslated description of any error. std::visit needs an overload for every
// alternative, so a new kind of Error has to be added here too.
std::string describe(const AccountService::Error& error) {
    struct Describer {
        std::string operator()(const BackendError& e) const { return "BackendError " + e.code + ": " + e.message; }
        std::string operator()(const BackendCancelled&) const { return "cancelled"; }
        std::string operator()(SyncFailure f) const { return "SyncFailure " + std::to_string(static_cast<int>(f)); }
        std::string operator()(SyncCrypto::Failure f) const {
            return "SyncCrypto.Failure " + std::to_string(static_cast<int>(f));
        }
        std::string operator()(Hpke::Failure f) const { return "Hpke.Failure " + std::to_string(static_cast<int>(f)); }
        std::string operator()(const PasskeyError& e) const { return "PasskeyError: " + e.message(); }
    };
    return std::visit(Describer{}, error);
}

// ---------------------------------------------------------------------------
// Creation
// ---------------------------------------------------------------------------

double AccountService::systemWallClock() {
    using namespace std::chrono;
    // Counts microseconds and divides by 1000, which keeps the fraction: 1500 microseconds become
    // 1.5. The result is in milliseconds, the unit that a session's expiresAt is compared in.
    return static_cast<double>(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count()) / 1000.0;
}

// Sets up the boxes and the queue, then the backend client, and then tries to restore the last
// session from the store. Each early return leaves the service signed out with the stored items
// untouched. Only a session that decodes and has not expired is taken over, and its key status is
// settled from the store alone, without a request.
AccountService::AccountService(Scheduler& mainThread, BackendConfiguration configuration,
                               std::shared_ptr<SecretStore> secrets, std::shared_ptr<PasskeyAuthorizer> authorizer,
                               std::optional<BackendClient::Options> backendOptions, DeviceProvider device,
                               WallClock wallClock)
    : scheduler_(mainThread),
      secrets_(std::move(secrets)),
      authorizer_(std::move(authorizer)),
      device_(std::move(device)),
      wallClock_(std::move(wallClock)),
      tokenBox_(std::make_shared<TokenBox>()),
      keyBox_(std::make_shared<KeyBox>()),
      queue_(std::make_unique<SerialQueue>(mainThread)),
      alive_(std::make_shared<AccountService*>(this)) {
    // Captures the shared box and not the service, so the client can ask for the token without
    // depending on the service's lifetime. Because the box is read on each call, a token written
    // later is used without telling the client.
    auto token = [box = tokenBox_] { return box->read(); };
    backend_ = backendOptions
                   ? std::make_unique<BackendClient>(mainThread, std::move(configuration), token, *backendOptions)
                   : std::make_unique<BackendClient>(mainThread, std::move(configuration), token);

    // Restoring reads on this thread: a locked keyring answers nothing here,
    // which leaves the service signed out without touching any item.
    // Both items are asked for together: one exchange with the keyring instead of two.
    auto items = secrets_->readAll({kSessionItem, kAccountKeyItem});
    // The answers come in the order asked for: index 0 is the session, index 1 the account key.
    const auto& text = items[0];
    if (!text) return;
    auto stored = StoredSession::decode(*text);
    if (!stored) return;
    // Written as a negated comparison so that an expiry that is not a number counts as expired
    // too. An expiry equal to the current time is also over.
    if (!(stored->expiresAt > wallClock_())) return;

    session.set(*stored);
    tokenBox_->write(stored->token);
    // A stored key counts as ready at once. Whether it still matches the account is found out by
    // refreshKeyStatus.
    if (auto key = accountKeyFrom(items[1])) {
        keyBox_->write(std::move(key));
        keyStatus.set(SyncKeyStatus::ready());
        return;
    }
    auto deviceKey = readDeviceKey(*secrets_);
    if (!deviceKey) {
        // The same key goes to the store job and into the approval code below. If the job made its
        // own, the code shown would belong to a key that was never stored.
        deviceKey = Hpke::newPrivateKey();
        storeJob(
            [key = *deviceKey](SecretStore& store) {
                store.write(base64::encode(key.bytes()), kDeviceKeyItem);
                return true;
            },
            [](bool) {});
    }
    keyStatus.set(SyncKeyStatus::waitingForApproval(approvalCodeOf(*deviceKey)));
}

AccountService::~AccountService() {
    // Expires the weak pointers before the queue is drained, so the second half of a job, or a
    // late answer, finds the service gone and leaves its members alone.
    alive_.reset();
    // Nothing queued may be lost: the writes reach the store before the process ends.
    queue_->waitForJobs();
    queue_.reset();
    backend_.reset();
}

void AccountService::waitForStore() { queue_->waitForJobs(); }

// Runs work on the queue with the store and hands its result to apply. Work must bring copies of
// what it needs and must not use the service's members, because it keeps the store alive by itself
// and may outlast a change of state. Apply may use the service, since it is skipped once alive_
// has expired.
template <typename Work, typename Apply>
void AccountService::storeJob(Work work, Apply apply) {
    std::weak_ptr<AccountService*> weak = alive_;
    queue_->async([store = secrets_, work = std::move(work)]() mutable { return work(*store); },
                  [weak, apply = std::move(apply)](auto result) mutable {
                      if (weak.lock()) apply(std::move(result));
                  });
}

// Posts fn to the scheduler instead of calling it, so early refusals reach the caller the same way
// as answers from the backend: after the call has returned. If the service is destroyed first, fn
// is dropped and the completion is not called.
void AccountService::later(std::function<void()> fn) {
    std::weak_ptr<AccountService*> weak = alive_;
    scheduler_.post([weak, fn = std::move(fn)] {
        if (weak.lock()) fn();
    });
}

void AccountService::notifyStateChange() {
    if (onStateChange) onStateChange();
}

// ---------------------------------------------------------------------------
// Keys in the store
// ---------------------------------------------------------------------------

std::optional<SecretKey> AccountService::loadAccountKey(const SecretStore& store) {
    return accountKeyFrom(store.read(kAccountKeyItem));
}

// Missing text and text that is not Base64 both count as having no key. The constructor passes an
// item it has already read, and loadAccountKey reads one itself, so both accept the same stored
// form.
std::optional<SecretKey> AccountService::accountKeyFrom(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    auto bytes = base64::decode(*text);
    if (!bytes) return std::nullopt;
    return SecretKey::fromBytes(*bytes);
}

// Reads without creating anything, which is why a const store is enough. deviceKey is the variant
// that makes a key when this one finds none.
std::optional<SecretKey> AccountService::readDeviceKey(const SecretStore& store) {
    auto text = store.read(kDeviceKeyItem);
    if (!text) return std::nullopt;
    auto bytes = base64::decode(*text);
    if (!bytes) return std::nullopt;
    // Every 32 bytes are an X25519 private key (the scalar is clamped when used).
    return SecretKey::fromBytes(*bytes);
}

// Finds the device's private key or creates it. It may write, so it is called from store jobs.
SecretKey AccountService::deviceKey(SecretStore& store) {
    if (auto key = readDeviceKey(store)) return *key;
    // Missing or damaged: a new key, and with it a new public key and approval code.
    SecretKey key = Hpke::newPrivateKey();
    // Stored before it is returned, so the next call finds the same key. Otherwise the code shown
    // to the user and an envelope sealed to this key would belong to a key that is already lost.
    store.write(base64::encode(key.bytes()), kDeviceKeyItem);
    return key;
}

std::string AccountService::approvalCodeOf(const SecretKey& deviceKey) {
    // Six digits that the user compares on both devices. A backend that wanted to
    // slip in a key of its own could search for one with the same code (one in a
    // million per try); the code's form is shared with the other devices, so it stays.
    return SyncCrypto::approvalCode(publicKeyText(deviceKey));
}

std::optional<SyncCrypto::Failure> AccountService::checkKitText(const SyncCrypto::RecoveryKit& kit) {
    // A kit whose text cannot be read back would be shown as a key that restores nothing.
    auto text = SyncCrypto::recoveryKeyText(kit);
    if (!text) return SyncCrypto::Failure::unsupported;
    auto parsed = SyncCrypto::parseRecoveryKey(*text);
    // Compares the whole kit, so a text that parses but yields another user or secret is refused
    // as well.
    if (!parsed || !(*parsed == kit)) return SyncCrypto::Failure::unsupported;
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Session
// ---------------------------------------------------------------------------

void AccountService::adoptSession(const SessionResponse& response, std::function<void()> done) {
    // The session is adopted in two steps. The job saves it, drops the key of a different user and
    // loads the key that remains; the second half then updates memory. The resulting status is
    // ready with a key, waiting for approval when the account has a key that this device lacks,
    // and not set up when the account has none.
    StoredSession stored{response.sessionToken, response.user, response.deviceId, response.expiresAt};
    // An unencodable session is adopted in memory only.
    std::optional<std::string> text;
    try {
        text = stored.encode();
    } catch (const JsonError&) {
    } catch (const nlohmann::json::exception&) {
    }

    struct Outcome {
        bool forgot = false;
        std::optional<SecretKey> loaded;
        std::optional<std::string> code;
    };
    const bool initialized = response.sync.initialized;
    storeJob(
        [userId = response.user.id, deviceId = response.deviceId, text, initialized](SecretStore& store) {
            Outcome outcome;
            // Another user's key leaves the store before anything else is written.
            auto lastUser = store.read(kLastUserItem);
            if (lastUser && *lastUser != userId) {
                store.write(std::nullopt, kAccountKeyItem);
                outcome.forgot = true;
            }
            // Remembered apart from the session and left in place by signOutLocally, so the next
            // sign-in can tell whether the stored key belongs to the same user.
            store.write(userId, kLastUserItem);
            store.write(deviceId, kLastDeviceItem);
            if (text) store.write(*text, kSessionItem);
            // After a change of user nothing is loaded, which leaves outcome.loaded empty and
            // leads on to an approval code if sync is initialized.
            if (!outcome.forgot) outcome.loaded = loadAccountKey(store);
            // The code is computed just when it will be shown, because deviceKey may create and
            // store a key.
            if (!outcome.loaded && initialized) outcome.code = approvalCodeOf(deviceKey(store));
            return outcome;
        },
        [this, stored = std::move(stored), initialized, done = std::move(done)](Outcome outcome) {
            // Must come before the keyBox_ checks below: the previous user's key could still be in
            // memory and would make this account look ready.
            if (outcome.forgot) keyBox_->write(std::nullopt);
            session.set(stored);
            // Set before done runs, since what follows an adoption, such as setUpSync or
            // refreshKeyStatus, sends authorized requests with this token.
            tokenBox_->write(stored.token);
            // A key already in memory is kept, and the one from the store fills in just when there
            // is none.
            if (!keyBox_->read() && outcome.loaded) keyBox_->write(std::move(outcome.loaded));
            if (keyBox_->read()) {
                keyStatus.set(SyncKeyStatus::ready());
            } else if (initialized && outcome.code) {
                keyStatus.set(SyncKeyStatus::waitingForApproval(*outcome.code));
            } else {
                keyStatus.set(SyncKeyStatus::notSetUp());
            }
            notifyStateChange();
            if (done) done();
        });
}

// Clears the stored session first and the memory afterwards. With removeKey false the account key
// stays in both places, so the same user can sign in again and be ready without a new approval.
// The device key, the last user and the last device identifier are left in the store in either
// case.
void AccountService::signOutLocally(bool removeKey, std::function<void()> done) {
    storeJob(
        [removeKey](SecretStore& store) {
            store.write(std::nullopt, kSessionItem);
            if (removeKey) store.write(std::nullopt, kAccountKeyItem);
            return true;
        },
        [this, removeKey, done = std::move(done)](bool) {
            if (removeKey) keyBox_->write(std::nullopt);
            tokenBox_->write(std::nullopt);
            session.set(std::nullopt);
            keyStatus.set(SyncKeyStatus::signedOut());
            notifyStateChange();
            if (done) done();
        });
}

// Ends a session without removing the account key, which does not become wrong because a session
// did. When already signed out there is nothing to clear, but done is still called, and later
// rather than at once.
void AccountService::dropRejectedSession(std::function<void()> done) {
    if (isSignedIn()) {
        signOutLocally(false, std::move(done));
    } else if (done) {
        later(std::move(done));
    }
}

// Describes this device for a sign-in. The session is read here, before the job, because the job
// must not touch the service's members; the public key is made in the job, where the device key
// can be created if it is missing.
void AccountService::makeDevicePayload(std::function<void(DevicePayload)> done) {
    DeviceDescription description = device_ ? device_() : DeviceDescription{};
    std::optional<std::string> sessionDevice;
    if (session.get()) sessionDevice = session.get()->deviceID;
    storeJob(
        [description, sessionDevice](SecretStore& store) {
            DevicePayload payload;
            // The identifier of the running session comes first. Without a session, the one kept
            // from the last sign-in is sent, so the backend can recognize a returning device; it
            // may be empty on a first sign-in.
            payload.id = sessionDevice ? sessionDevice : store.read(kLastDeviceItem);
            payload.name = description.name;
            payload.platform = description.platform;
            payload.model = description.model;
            payload.appVersion = description.appVersion;
            payload.encPublicKey = publicKeyText(deviceKey(store));
            return payload;
        },
        [done = std::move(done)](DevicePayload payload) { done(std::move(payload)); });
}

// Saves the key, then puts it in memory and reports ready; done comes last and can rely on both.
// The callers come here after the backend has accepted the key, so a refused key is not kept.
void AccountService::storeAccountKey(const SecretKey& key, std::function<void()> done) {
    storeJob(
        [key](SecretStore& store) {
            store.write(base64::encode(key.bytes()), kAccountKeyItem);
            return true;
        },
        [this, key, done = std::move(done)](bool) {
            keyBox_->write(key);
            keyStatus.set(SyncKeyStatus::ready());
            notifyStateChange();
            if (done) done();
        });
}

// Removes the key from the store and then from memory. It leaves keyStatus as it is: the caller
// has to set the status that fits its reason, as eraseSyncData does in its callback.
void AccountService::forgetAccountKey(std::function<void()> done) {
    storeJob(
        [](SecretStore& store) {
            store.write(std::nullopt, kAccountKeyItem);
            return true;
        },
        [this, done = std::move(done)](bool) {
            keyBox_->write(std::nullopt);
            if (done) done();
        });
}

// Raises the flag and passes work a function that lowers it. Work must call that function on every
// way out, including failures, or isBusy stays true.
void AccountService::withBusyFlag(std::function<void(std::function<void()> finished)> work) {
    isBusy.set(true);
    std::weak_ptr<AccountService*> weak = alive_;
    work([weak, this] {
        // The weak pointer is tested before isBusy is reached through this, as a flow may end
        // after the service is gone.
        if (weak.lock()) isBusy.set(false);
    });
}

// ---------------------------------------------------------------------------
// The account key
// ---------------------------------------------------------------------------

void AccountService::setUpSync(Completion<SyncCrypto::RecoveryKit> completion) {
    // Creates the account's first key: a random key and a new recovery kit are made here, the
    // proof and the wrapped key are uploaded, and the key is stored once the backend agrees. A
    // refusal therefore leaves no key behind that the account does not know.
    if (!session.get()) {
        later([completion] { completion(std::unexpected(SyncFailure::notSignedIn)); });
        return;
    }
    SecretKey accountKey = SecretKey::random();
    SyncCrypto::RecoveryKit kit = SyncCrypto::newRecoveryKit(session.get()->user.id);
    // Checked before the upload, so the backend is not given a recovery blob that the user's kit
    // could not open.
    if (auto failure = checkKitText(kit)) {
        later([completion, failure = *failure] { completion(std::unexpected(failure)); });
        return;
    }
    KeyUploadBody body{SyncCrypto::keyProof(accountKey), SyncCrypto::wrapAccountKey(accountKey, kit.userID, kit.secret),
                       recoveryAuthenticator(kit.secret)};
    std::weak_ptr<AccountService*> weak = alive_;
    backend_->send<OK>({.method = "POST", .path = "/api/sync/keys/bootstrap", .body = BackendClient::encode(body),
                        .authorized = true},
                       [this, weak, accountKey, kit, completion](BackendResult<OK> answer) {
                           if (!weak.lock()) return;
                           if (!answer) return completion(std::unexpected(errorOf(answer.error())));
                           // The kit is handed over after the key is stored, so whoever receives
                           // it finds the key status already ready.
                           storeAccountKey(accountKey, [completion, kit] { completion(kit); });
                       });
}

// Gets the account key back with a recovery kit, in two requests: one fetches the wrapped key,
// which is opened and checked here, and the second claims it with a proof. The key is stored after
// the claim succeeds, and a failure at any step leaves this device's keys as they were.
void AccountService::restoreSyncKey(SyncCrypto::RecoveryKit kit, Completion<void> completion) {
    // A kit of another account is refused before any request. Its user identifier is also an input
    // to the unwrapping, so it could not fit this account's blob.
    if (!session.get() || session.get()->user.id != kit.userID) {
        later([completion] { completion(std::unexpected(SyncCrypto::Failure::wrongKey)); });
        return;
    }
    std::weak_ptr<AccountService*> weak = alive_;
    backend_->send<RecoveryAnswer>(
        {.method = "GET", .path = "/api/sync/keys/recovery", .authorized = true},
        [this, weak, kit, completion](BackendResult<RecoveryAnswer> answer) {
            if (!weak.lock()) return;
            if (!answer) return completion(std::unexpected(errorOf(answer.error())));
            auto key = SyncCrypto::unwrapAccountKey(answer->recoveryBlob, kit.userID, kit.secret);
            if (!key) return completion(std::unexpected(key.error()));
            // Opening the blob is not enough. The key must also give the check value that came
            // with it, or this device would store a key that does not match the account's.
            if (SyncCrypto::keyCheck(*key) != answer->keyCheck) {
                return completion(std::unexpected(SyncCrypto::Failure::wrongKey));
            }
            ClaimBody claim{SyncCrypto::keyProof(*key)};
            backend_->send<OK>({.method = "POST", .path = "/api/sync/keys/claim",
                                .body = BackendClient::encode(claim), .authorized = true},
                               [this, weak, key = *key, completion](BackendResult<OK> claimed) {
                                   if (!weak.lock()) return;
                                   if (!claimed) return completion(std::unexpected(errorOf(claimed.error())));
                                   storeAccountKey(key, [completion] { completion({}); });
                               });
        });
}

// Gives the user a new recovery kit while the account key stays the same: it is just wrapped again
// under the new secret and sent in place of the old blob. Neither the store nor keyBox_ changes,
// so no device needs a new approval.
void AccountService::renewRecoveryKey(Completion<SyncCrypto::RecoveryKit> completion) {
    auto key = keyBox_->read();
    if (!session.get() || !key) {
        later([completion] { completion(std::unexpected(SyncFailure::keyUnavailable)); });
        return;
    }
    SyncCrypto::RecoveryKit kit = SyncCrypto::newRecoveryKit(session.get()->user.id);
    if (auto failure = checkKitText(kit)) {
        later([completion, failure = *failure] { completion(std::unexpected(failure)); });
        return;
    }
    KeyUploadBody body{SyncCrypto::keyProof(*key), SyncCrypto::wrapAccountKey(*key, kit.userID, kit.secret),
                       recoveryAuthenticator(kit.secret)};
    std::weak_ptr<AccountService*> weak = alive_;
    backend_->send<OK>(
        {.method = "PUT", .path = "/api/sync/keys/recovery", .body = BackendClient::encode(body), .authorized = true},
        [weak, kit, completion](BackendResult<OK> answer) {
            if (!weak.lock()) return;
            if (!answer) return completion(std::unexpected(errorOf(answer.error())));
            // Handed out after the backend has accepted the new blob; on a failure the caller gets
            // no kit that would not work.
            completion(kit);
        });
}

void AccountService::fetchPendingDevices(Completion<std::vector<PendingDevice>> completion) {
    // A device without the account key has nothing to pass on, so it answers with an empty list,
    // as a success and without a request.
    if (!keyBox_->read()) {
        later([completion] { completion(std::vector<PendingDevice>{}); });
        return;
    }
    std::weak_ptr<AccountService*> weak = alive_;
    backend_->send<PendingAnswer>({.method = "GET", .path = "/api/sync/keys/pending", .authorized = true},
                                  [weak, completion](BackendResult<PendingAnswer> answer) {
                                      if (!weak.lock()) return;
                                      if (!answer) return completion(std::unexpected(errorOf(answer.error())));
                                      completion(std::move(answer->devices));
                                  });
}

// Lets another device in by sealing the account key to that device's public key and leaving the
// envelope with the backend. The other device picks it up in refreshKeyStatus. This device needs a
// session and the key itself, since both go into the envelope.
void AccountService::approveDevice(const PendingDevice& device, Completion<void> completion) {
    auto key = keyBox_->read();
    if (!session.get() || !key) {
        later([completion] { completion(std::unexpected(SyncFailure::keyUnavailable)); });
        return;
    }
    auto publicKey = base64::decode(device.encPublicKey);
    // Checked before sealing, so text that is not Base64 or has the wrong length is reported as
    // malformed and not as a failure of the encryption.
    if (!publicKey || publicKey->size() != Hpke::kPublicKeySize) {
        later([completion] { completion(std::unexpected(SyncCrypto::Failure::malformed)); });
        return;
    }
    // Binds the envelope to this user and to that one device. refreshKeyStatus builds the same
    // info from its own session, and an envelope made for other identifiers does not open.
    Bytes info = SyncCrypto::envelopeInfo(session.get()->user.id, device.id);
    auto sealed = Hpke::seal(*publicKey, info, {}, key->bytes());
    if (!sealed) {
        later([completion, failure = sealed.error()] { completion(std::unexpected(failure)); });
        return;
    }
    ApproveBody body{device.id, device.encPublicKey, base64::encode(*sealed), SyncCrypto::keyProof(*key)};
    std::weak_ptr<AccountService*> weak = alive_;
    backend_->send<OK>({.method = "POST", .path = "/api/sync/keys/approve", .body = BackendClient::encode(body),
                        .authorized = true},
                       [weak, completion](BackendResult<OK> answer) {
                           if (!weak.lock()) return;
                           if (!answer) return completion(std::unexpected(errorOf(answer.error())));
                           completion({});
                       });
}

// What a store job of refreshKeyStatus found, for applyRefresh to act on. notInitialized takes
// precedence over received, and code is filled just when neither of them applies.
struct AccountService::RefreshOutcome {
    bool deleteKey = false;
    bool notInitialized = false;
    std::optional<SecretKey> received;
    std::string code;
};

// Asks the backend about the account key and brings this device in line with the answer. No key on
// the account removes the local one; a matching local key means ready. Otherwise a mismatched
// local key is dropped and the envelope is tried, and if that yields no key the status becomes
// waiting for approval. Store changes are made in a job and the memory follows in applyRefresh. A
// failed request changes nothing.
void AccountService::refreshKeyStatus(Completion<SyncKeyStatus> completion) {
    if (!session.get()) {
        keyStatus.set(SyncKeyStatus::signedOut());
        later([this, completion] { completion(keyStatus.get()); });
        return;
    }
    std::weak_ptr<AccountService*> weak = alive_;
    backend_->send<KeysResponse>(
        {.method = "GET", .path = "/api/sync/keys", .authorized = true},
        [this, weak, completion](BackendResult<KeysResponse> answer) {
            if (!weak.lock()) return;
            if (!answer) return completion(std::unexpected(errorOf(answer.error())));
            // Read again because the session may have ended while the request was under way. The
            // check before the request proves nothing about this moment.
            const std::optional<StoredSession>& current = session.get();
            if (!current) {
                keyStatus.set(SyncKeyStatus::signedOut());
                return completion(keyStatus.get());
            }
            auto localKey = keyBox_->read();
            // The account has no key, so one kept here is left over from earlier. It is removed,
            // and the status becomes not set up.
            if (!answer->initialized) {
                storeJob(
                    [deleteKey = localKey.has_value()](SecretStore& store) {
                        if (deleteKey) store.write(std::nullopt, kAccountKeyItem);
                        RefreshOutcome outcome;
                        outcome.deleteKey = deleteKey;
                        outcome.notInitialized = true;
                        return outcome;
                    },
                    [this, completion](RefreshOutcome outcome) { applyRefresh(std::move(outcome), completion); });
                return;
            }
            bool deleteKey = false;
            if (localKey) {
                if (!answer->keyCheck) {
                    // An answer that claims a key but gives no check cannot prove the
                    // local key wrong, and it may be the only copy of the account key.
                    return completion(std::unexpected(BackendError::invalidResponse(200)));
                }
                // The usual case once a device is approved: the local key fits, and the store is
                // not touched.
                if (*answer->keyCheck == SyncCrypto::keyCheck(*localKey)) {
                    keyStatus.set(SyncKeyStatus::ready());
                    return completion(keyStatus.get());
                }
                // Both checks are present and differ, so the local key is not the account's
                // current one. It is replaced if the envelope below holds the right key.
                deleteKey = true;
            }
            // The job receives the answer and the identifiers as its own values, since the session
            // may change before it runs.
            storeJob(
                [deleteKey, keys = std::move(*answer), userId = current->user.id,
                 deviceId = current->deviceID](SecretStore& store) {
                    RefreshOutcome outcome;
                    outcome.deleteKey = deleteKey;
                    if (deleteKey) store.write(std::nullopt, kAccountKeyItem);
                    // May be a new key if the stored one is missing or damaged. An envelope sealed
                    // to the old one then fails to open, and the code of the new key is shown.
                    SecretKey device = deviceKey(store);
                    if (keys.envelope) {
                        auto sealed = base64::decode(keys.envelope->sealed);
                        // An envelope starts with the encapsulated key, so anything not longer
                        // than that carries no ciphertext and is not passed to open.
                        if (sealed && sealed->size() > Hpke::kEncapsulatedKeySize) {
                            // The info must be built exactly as in approveDevice, with this
                            // device's own identifier, or the envelope does not open.
                            auto opened = Hpke::open(device, SyncCrypto::envelopeInfo(userId, deviceId), {}, *sealed);
                            std::optional<SecretKey> key;
                            if (opened) key = SecretKey::fromBytes(*opened);
                            // The plain bytes are overwritten as soon as the SecretKey has been
                            // made from them, whether or not that worked.
                            if (opened) std::fill(opened->begin(), opened->end(), 0);
                            // The key must also match the account's check value. An envelope that
                            // opens but holds another key, or an answer without a check, falls
                            // through to the approval code.
                            if (key && keys.keyCheck && *keys.keyCheck == SyncCrypto::keyCheck(*key)) {
                                store.write(base64::encode(key->bytes()), kAccountKeyItem);
                                outcome.received = std::move(key);
                                return outcome;
                            }
                        }
                    }
                    outcome.code = approvalCodeOf(device);
                    return outcome;
                },
                [this, completion](RefreshOutcome outcome) { applyRefresh(std::move(outcome), completion); });
        });
}

void AccountService::applyRefresh(RefreshOutcome outcome, Completion<SyncKeyStatus> completion) {
    // Comes first because a replacement key may follow: done afterwards, it would erase the key
    // just received.
    if (outcome.deleteKey) keyBox_->write(std::nullopt);
    if (outcome.notInitialized) {
        keyStatus.set(SyncKeyStatus::notSetUp());
        notifyStateChange();
    } else if (outcome.received) {
        keyBox_->write(std::move(outcome.received));
        keyStatus.set(SyncKeyStatus::ready());
        notifyStateChange();
    } else {
        // No usable key was found; the user has to compare this code on a device that holds the
        // key.
        keyStatus.set(SyncKeyStatus::waitingForApproval(outcome.code));
    }
    completion(keyStatus.get());
}

// ---------------------------------------------------------------------------
// Passkey ceremonies
// ---------------------------------------------------------------------------

std::expected<Bytes, BackendError> AccountService::decodeChallenge(const std::string& challenge) {
    // Challenges arrive as base64url. One that cannot be decoded is reported as an invalid answer
    // of the server, before the user is shown a passkey prompt.
    if (auto bytes = base64url::decode(challenge)) return std::move(*bytes);
    return std::unexpected(BackendError{BackendError::Kind::invalidResponse, "bad_challenge",
                                        tr("The server sent an unreadable answer."), 0, std::nullopt});
}

// Wraps a whole flow in the busy flag by giving work a completion of its own, which lowers the
// flag and then passes the result on. Work therefore has to finish through that completion and not
// through the original one.
template <typename T>
void AccountService::busy(std::function<void(Completion<T>)> work, Completion<T> completion) {
    withBusyFlag([work = std::move(work), completion = std::move(completion)](std::function<void()> finished) {
        work([finished, completion](Result<T> result) {
            // Lowered first, so the caller's completion sees the service idle and a flow it starts
            // from there keeps its own flag.
            finished();
            completion(std::move(result));
        });
    });
}

// Decodes what the authorizer needs, asks it for a new passkey and returns the result as the JSON
// credential that the verify requests carry. The three refusals before the prompt go through
// later(). The callback passed in may use the service without a check of its own, because it is
// reached only while alive_ holds.
void AccountService::registerPasskey(const WebAuthnJSON::RegistrationOptions& options,
                                     Completion<Credential> completion) {
    // The user handle is looked at before the challenge.
    auto userID = base64url::decode(options.user.id);
    if (!userID) {
        later([completion] { completion(std::unexpected(PasskeyError::unreadableAnswer())); });
        return;
    }
    auto challenge = decodeChallenge(options.challenge);
    if (!challenge) {
        later([completion, error = challenge.error()] { completion(std::unexpected(error)); });
        return;
    }
    // A service created without an authorizer can still restore and use a session; just the
    // passkey steps report that they are not available.
    if (!authorizer_) {
        later([completion] { completion(std::unexpected(PasskeyError::notAvailable())); });
        return;
    }
    std::weak_ptr<AccountService*> weak = alive_;
    authorizer_->registerPasskey(options.relyingParty(backend_->configuration().relyingParty), *challenge,
                                 options.user.name, *userID,
                                 [weak, completion](PasskeyResult<PasskeyRegistration> registration) {
                                     if (!weak.lock()) return;
                                     if (!registration) return completion(std::unexpected(registration.error()));
                                     completion(registrationCredentialJSON(*registration));
                                 });
}

// The counterpart of registerPasskey for an existing passkey. An empty allowed list leaves the
// choice open to any passkey of the relying party, which is how signIn calls it.
void AccountService::assertPasskey(const WebAuthnJSON::AuthenticationOptions& options, std::vector<Bytes> allowed,
                                   Completion<Credential> completion) {
    auto challenge = decodeChallenge(options.challenge);
    if (!challenge) {
        later([completion, error = challenge.error()] { completion(std::unexpected(error)); });
        return;
    }
    if (!authorizer_) {
        later([completion] { completion(std::unexpected(PasskeyError::notAvailable())); });
        return;
    }
    std::weak_ptr<AccountService*> weak = alive_;
    authorizer_->assertPasskey(*challenge, options.relyingParty(backend_->configuration().relyingParty), allowed,
                               [weak, completion](PasskeyResult<PasskeyAssertion> assertion) {
                                   if (!weak.lock()) return;
                                   if (!assertion) return completion(std::unexpected(assertion.error()));
                                   completion(assertionCredentialJSON(*assertion));
                               });
}

// The shared last step of signing up, signing in and recovering: it posts the credential with the
// device payload and adopts the session that comes back. The request is not marked authorized,
// because the session it would need is what it is asking for. The completion runs after the
// adoption, so later steps can send authorized requests.
void AccountService::verifyAndAdopt(std::string path, std::string challengeId, Credential credential,
                                    DevicePayload device, Completion<void> completion) {
    // The last field is the passkey's label, which just addPasskey fills in.
    VerifyBody<Credential> body{std::move(challengeId), std::move(credential), std::move(device), std::nullopt};
    std::weak_ptr<AccountService*> weak = alive_;
    backend_->send<SessionResponse>(
        {.method = "POST", .path = std::move(path), .body = BackendClient::encode(body)},
        [this, weak, completion](BackendResult<SessionResponse> answer) {
            if (!weak.lock()) return;
            if (!answer) return completion(std::unexpected(errorOf(answer.error())));
            adoptSession(*answer, [completion] { completion({}); });
        });
}

void AccountService::signUp(std::string displayName, std::optional<std::string> inviteCode,
                            Completion<SyncCrypto::RecoveryKit> completion) {
    using Options = OptionsResponse<WebAuthnJSON::RegistrationOptions>;
    // Creates an account in one chain: options, new passkey, device payload, verification, and
    // then setUpSync, whose recovery kit becomes the result. Each step starts in the callback of
    // the one before it, and a failure ends the chain with that step's error.
    RegistrationOptionsBody body{std::move(displayName), std::move(inviteCode)};
    std::weak_ptr<AccountService*> weak = alive_;
    backend_->send<Options>(
        {.method = "POST", .path = "/api/auth/register/options", .body = BackendClient::encode(body)},
        [this, weak, completion](BackendResult<Options> options) {
            if (!weak.lock()) return;
            if (!options) return completion(std::unexpected(errorOf(options.error())));
            registerPasskey(options->options, [this, challengeId = options->challengeId,
                                               completion](Result<Credential> credential) {
                if (!credential) return completion(std::unexpected(credential.error()));
                makeDevicePayload([this, challengeId, credential = std::move(*credential),
                                   completion](DevicePayload device) {
                    // A new account has no devices: an identifier kept from an
                    // earlier account names nothing of it.
                    device.id.reset();
                    verifyAndAdopt("/api/auth/register/verify", challengeId, credential, std::move(device),
                                   [this, completion](Result<void> adopted) {
                                       if (!adopted) return completion(std::unexpected(adopted.error()));
                                       // The account exists and the session is adopted by now. If
                                       // this step fails, the completion gets the error but the
                                       // user stays signed in, without a sync key.
                                       setUpSync(completion);
                                   });
                });
            });
        });
}

// Signs in with an existing passkey. The steps are those of signUp with an assertion in place of a
// registration, and with refreshKeyStatus at the end, which can pick up a waiting envelope.
void AccountService::signIn(Completion<void> completion) {
    busy<void>(
        [this](Completion<void> done) {
            using Options = OptionsResponse<WebAuthnJSON::AuthenticationOptions>;
            std::weak_ptr<AccountService*> weak = alive_;
            backend_->send<Options>(
                {.method = "POST", .path = "/api/auth/login/options",
                 .body = BackendClient::encode(BackendClient::Empty{})},
                [this, weak, done](BackendResult<Options> options) {
                    if (!weak.lock()) return;
                    if (!options) return done(std::unexpected(errorOf(options.error())));
                    // Any allowed credentials are ignored: every passkey of the relying party may answer.
                    assertPasskey(options->options, {}, [this, challengeId = options->challengeId,
                                                         done](Result<Credential> credential) {
                        if (!credential) return done(std::unexpected(credential.error()));
                        makeDevicePayload([this, challengeId, credential = std::move(*credential),
                                           done](DevicePayload device) {
                            verifyAndAdopt("/api/auth/login/verify", challengeId, credential, std::move(device),
                                           [this, done](Result<void> adopted) {
                                               if (!adopted) return done(adopted);
                                               // Signed in once adopted: the refresh only settles the key status.
                                               refreshKeyStatus([done](Result<SyncKeyStatus>) { done({}); });
                                           });
                        });
                    });
                });
        },
        std::move(completion));
}

// Gets back into an account without its old passkeys. The value derived from the kit's secret is
// what the options request presents, a new passkey is registered, and the session that follows is
// used to restore the sync key with the same kit.
void AccountService::recoverAccount(SyncCrypto::RecoveryKit kit, Completion<void> completion) {
    busy<void>(
        [this, kit = std::move(kit)](Completion<void> done) {
            using Options = OptionsResponse<WebAuthnJSON::RegistrationOptions>;
            RecoveryOptionsBody body{kit.userID, recoveryAuthenticator(kit.secret)};
            std::weak_ptr<AccountService*> weak = alive_;
            backend_->send<Options>(
                {.method = "POST", .path = "/api/auth/recover/options", .body = BackendClient::encode(body)},
                [this, weak, kit, done](BackendResult<Options> options) {
                    if (!weak.lock()) return;
                    if (!options) return done(std::unexpected(errorOf(options.error())));
                    registerPasskey(options->options, [this, kit, challengeId = options->challengeId,
                                                       done](Result<Credential> credential) {
                        if (!credential) return done(std::unexpected(credential.error()));
                        makeDevicePayload([this, kit, challengeId, credential = std::move(*credential),
                                           done](DevicePayload device) {
                            verifyAndAdopt("/api/auth/recover/verify", challengeId, credential, std::move(device),
                                           [this, kit, done](Result<void> adopted) {
                                               if (!adopted) return done(adopted);
                                               // The outcome of the restore is the outcome of the
                                               // recovery. If it fails, the new passkey and the
                                               // session remain, and restoreSyncKey can be called
                                               // again with the kit.
                                               restoreSyncKey(kit, done);
                                           });
                        });
                    });
                });
        },
        std::move(completion));
}

void AccountService::reauthenticate(Completion<void> completion) {
    using Options = OptionsResponse<WebAuthnJSON::AuthenticationOptions>;
    // Has the user confirm with a passkey inside a running session, before something that cannot
    // be undone: removePasskey and deleteAccount wait for its success. It adopts no new session
    // and just reports whether the proof was accepted. It does not raise the busy flag itself,
    // since both callers already have.
    std::weak_ptr<AccountService*> weak = alive_;
    backend_->send<Options>(
        {.method = "POST", .path = "/api/auth/reauth/options", .body = BackendClient::encode(BackendClient::Empty{}),
         .authorized = true},
        [this, weak, completion](BackendResult<Options> options) {
            if (!weak.lock()) return;
            if (!options) return completion(std::unexpected(errorOf(options.error())));
            // Only the identifiers that decode, in order; none left allows any passkey.
            auto allowed = options->options.allowedCredentialIDs();
            assertPasskey(options->options, std::move(allowed), [this, challengeId = options->challengeId,
                                                                 completion](Result<Credential> credential) {
                if (!credential) return completion(std::unexpected(credential.error()));
                // No device and no label: the session already names the device, and no passkey is
                // being added.
                VerifyBody<Credential> body{challengeId, std::move(*credential), std::nullopt, std::nullopt};
                // A new weak pointer for the next request. This callback runs only while the
                // service is alive, so alive_ can be read here.
                std::weak_ptr<AccountService*> weak = alive_;
                backend_->send<OK>({.method = "POST", .path = "/api/auth/reauth/verify",
                                    .body = BackendClient::encode(body), .authorized = true},
                                   [weak, completion](BackendResult<OK> answer) {
                                       if (!weak.lock()) return;
                                       if (!answer) return completion(std::unexpected(errorOf(answer.error())));
                                       completion({});
                                   });
            });
        });
}

// ---------------------------------------------------------------------------
// Passkeys, devices, sign-out and deletion
// ---------------------------------------------------------------------------

void AccountService::addPasskey(std::optional<std::string> label, Completion<void> completion) {
    // Registers a further passkey for the signed-in account. Both requests are authorized and the
    // answer carries no session, so the session and the keys stay as they are.
    busy<void>(
        [this, label = std::move(label)](Completion<void> done) {
            using Options = OptionsResponse<WebAuthnJSON::RegistrationOptions>;
            std::weak_ptr<AccountService*> weak = alive_;
            backend_->send<Options>(
                {.method = "POST", .path = "/api/auth/passkeys/options",
                 .body = BackendClient::encode(BackendClient::Empty{}), .authorized = true},
                [this, weak, label, done](BackendResult<Options> options) {
                    if (!weak.lock()) return;
                    if (!options) return done(std::unexpected(errorOf(options.error())));
                    registerPasskey(options->options, [this, label, challengeId = options->challengeId,
                                                       done](Result<Credential> credential) {
                        if (!credential) return done(std::unexpected(credential.error()));
                        // The device field is left empty, because the passkey is added to the
                        // account and not to a new device session.
                        VerifyBody<Credential> body{challengeId, std::move(*credential), std::nullopt, label};
                        std::weak_ptr<AccountService*> weak = alive_;
                        backend_->send<Added>({.method = "POST", .path = "/api/auth/passkeys/verify",
                                               .body = BackendClient::encode(body), .authorized = true},
                                              [weak, done](BackendResult<Added> answer) {
                                                  if (!weak.lock()) return;
                                                  if (!answer) return done(std::unexpected(errorOf(answer.error())));
                                                  done({});
                                              });
                    });
                });
        },
        std::move(completion));
}

void AccountService::removePasskey(std::string passkeyID, Completion<void> completion) {
    busy<void>(
        [this, passkeyID = std::move(passkeyID)](Completion<void> done) {
            // A bad identifier is refused before the user is asked for anything.
            auto segment = pathSegment(passkeyID);
            if (!segment) {
                later([done] { done(std::unexpected(BackendError::badURL())); });
                return;
            }
            // The path is built before the prompt and carried through it, so the resource that is
            // deleted is the one that was checked.
            reauthenticate([this, path = "/api/auth/passkeys/" + *segment, done](Result<void> proven) {
                if (!proven) return done(proven);
                std::weak_ptr<AccountService*> weak = alive_;
                backend_->send<OK>({.method = "DELETE", .path = path, .authorized = true},
                                   [weak, done](BackendResult<OK> answer) {
                                       if (!weak.lock()) return;
                                       if (!answer) return done(std::unexpected(errorOf(answer.error())));
                                       done({});
                                   });
            });
        },
        std::move(completion));
}

// Removes a device of the account. It goes straight to the request, without a passkey prompt, but
// refuses an identifier that cannot form a path segment.
void AccountService::removeDevice(std::string deviceID, Completion<void> completion) {
    auto segment = pathSegment(deviceID);
    if (!segment) {
        later([completion] { completion(std::unexpected(BackendError::badURL())); });
        return;
    }
    std::weak_ptr<AccountService*> weak = alive_;
    backend_->send<DeviceRemoval>({.method = "DELETE", .path = "/api/devices/" + *segment, .authorized = true},
                                  [this, weak, completion](BackendResult<DeviceRemoval> answer) {
                                      if (!weak.lock()) return;
                                      if (!answer) return completion(std::unexpected(errorOf(answer.error())));
                                      // Another device was removed, so nothing changes here. If it
                                      // was this one, the local session and the account key go as
                                      // well, and the completion waits until they are gone.
                                      if (!answer->signedOutSelf) return completion({});
                                      signOutLocally(true, [completion] { completion({}); });
                                  });
}

void AccountService::signOut(std::function<void()> done) {
    std::weak_ptr<AccountService*> weak = alive_;
    // Sent before the local sign-out, because the request needs the token that signOutLocally
    // clears. The account key is removed too, so signing in again later needs an approval or the
    // recovery kit.
    backend_->send<OK>({.method = "POST", .path = "/api/auth/logout",
                        .body = BackendClient::encode(BackendClient::Empty{}), .authorized = true},
                       [this, weak, done](BackendResult<OK>) {
                           // Whatever the backend says, this device signs out.
                           if (!weak.lock()) return;
                           signOutLocally(true, done);
                       });
}

// Unlike signOut, this one depends on the answer: if the request fails, this device stays signed
// in too, and the caller can report that the other sessions may still be running.
void AccountService::signOutEverywhere(Completion<void> completion) {
    std::weak_ptr<AccountService*> weak = alive_;
    backend_->send<LogoutAll>({.method = "POST", .path = "/api/auth/logout-all",
                               .body = BackendClient::encode(BackendClient::Empty{}), .authorized = true},
                              [this, weak, completion](BackendResult<LogoutAll> answer) {
                                  if (!weak.lock()) return;
                                  if (!answer) return completion(std::unexpected(errorOf(answer.error())));
                                  signOutLocally(true, [completion] { completion({}); });
                              });
}

// Deletes the account after a fresh passkey confirmation. Local data is cleared once the backend
// has confirmed, so a failed deletion or a cancelled prompt leaves the user signed in with the key
// in place.
void AccountService::deleteAccount(Completion<void> completion) {
    busy<void>(
        [this](Completion<void> done) {
            reauthenticate([this, done](Result<void> proven) {
                if (!proven) return done(proven);
                std::weak_ptr<AccountService*> weak = alive_;
                backend_->send<OK>({.method = "DELETE", .path = "/api/account", .authorized = true},
                                   [this, weak, done](BackendResult<OK> answer) {
                                       if (!weak.lock()) return;
                                       if (!answer) return done(std::unexpected(errorOf(answer.error())));
                                       signOutLocally(true, [done] { done({}); });
                                   });
            });
        },
        std::move(completion));
}

// Erases the synchronized data while the user stays signed in. It needs the account key, because
// the request has to prove possession of it; the proof goes in a header, as this DELETE is sent
// without a body.
void AccountService::eraseSyncData(Completion<void> completion) {
    auto key = keyBox_->read();
    if (!key) {
        later([completion] { completion(std::unexpected(SyncFailure::keyUnavailable)); });
        return;
    }
    std::weak_ptr<AccountService*> weak = alive_;
    backend_->send<OK>({.method = "DELETE", .path = "/api/sync/data",
                        .headers = {{"X-Quarn-Key-Proof", SyncCrypto::keyProof(*key)}}, .authorized = true},
                       [this, weak, completion](BackendResult<OK> answer) {
                           if (!weak.lock()) return;
                           if (!answer) return completion(std::unexpected(errorOf(answer.error())));
                           // The local key is dropped after the backend has erased the data it
                           // belonged to. The status is set here because forgetAccountKey leaves
                           // it alone, and setUpSync can then start again with a new key.
                           forgetAccountKey([this, completion] {
                               keyStatus.set(SyncKeyStatus::notSetUp());
                               notifyStateChange();
                               completion({});
                           });
                       });
}

}  // namespace quarn
