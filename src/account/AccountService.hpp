#pragma once

#include "account/AccountUser.hpp"
#include "account/BackendClient.hpp"
#include "account/BackendConfiguration.hpp"
#include "account/BackendResult.hpp"
#include "account/DeviceDescription.hpp"
#include "account/PasskeyError.hpp"
#include "account/PendingDevice.hpp"
#include "account/StoredSession.hpp"
#include "account/SyncKeyStatus.hpp"
#include "account/WebAuthnJSON.hpp"
#include "base/Json.hpp"
#include "base/Property.hpp"
#include "sync/Hpke.hpp"
#include "sync/SecretKey.hpp"
#include "sync/SyncCrypto.hpp"
#include "sync/SyncFailure.hpp"

#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quarn {

class PasskeyAuthorizer;
class Scheduler;
class SecretStore;
class SerialQueue;

// The process's one account: the signed-in session, this device's key-agreement
// key and the account key of end-to-end synchronisation, kept in the account's
// secret store across launches.
//
// Creation restores a stored session with reads on the calling (main) thread; a
// locked keyring answers nothing there, which leaves the service signed out and
// overwrites nothing. Every later secret-store call runs, in order, as a job on
// the service's own SerialQueue (so an unlock prompt may appear and the main
// thread never waits on D-Bus); the in-memory effects of each operation follow
// on the main thread, in the same order, once its store calls are done. The
// queue is drained when the service is destroyed.
//
// Everything but the two boxes lives on the main thread.
class AccountService {
public:
    static constexpr const char* kSessionItem = "identity.session";
    static constexpr const char* kAccountKeyItem = "sync.account-key";
    static constexpr const char* kDeviceKeyItem = "identity.device-key";
    static constexpr const char* kLastUserItem = "identity.last-user-id";
    static constexpr const char* kLastDeviceItem = "identity.last-device-id";

    using DeviceProvider = std::function<DeviceDescription()>;
    // Milliseconds since 1970.
    using WallClock = std::function<double()>;

    // This device as the sign-up, sign-in and recovery verify calls describe it.
    struct DevicePayload {
        std::optional<std::string> id;
        std::string name;
        std::string platform;
        std::string model;
        std::string appVersion;
        std::string encPublicKey;  // base64 of the 32-byte X25519 public key
        Json toJson() const;
        friend bool operator==(const DevicePayload&, const DevicePayload&) = default;
    };

    // The answer of a passkey options call, over the options record the caller expects.
    template <typename Options>
    struct OptionsResponse {
        std::string challengeId;
        Options options;
        static OptionsResponse fromJson(const Json& j) {
            json::expectObject(j);
            OptionsResponse r;
            r.challengeId = json::required<std::string>(j, "challengeId");
            const Json* options = json::member(j, "options");
            if (!options) throw JsonError("missing", "options");
            try {
                r.options = Options::fromJson(*options);
            } catch (const JsonError& e) {
                throw e.insideKey("options");
            }
            return r;
        }
    };

    // The answer of a verify call that opens a session.
    struct SessionResponse {
        struct SyncState {
            bool initialized = false;
            bool hasEnvelope = false;
            static SyncState fromJson(const Json& j);
            Json toJson() const;
            friend bool operator==(const SyncState&, const SyncState&) = default;
        };
        std::string sessionToken;
        double expiresAt = 0;
        AccountUser user;
        std::string deviceId;
        SyncState sync;
        static SessionResponse fromJson(const Json& j);
        Json toJson() const;  // the wire form, for fakes and tests
        friend bool operator==(const SessionResponse&, const SessionResponse&) = default;
    };

    // The body of every passkey verify call, over the credential record.
    template <typename Credential>
    struct VerifyBody {
        std::string challengeId;
        Credential credential;
        std::optional<DevicePayload> device;
        std::optional<std::string> label;
        Json toJson() const {
            Json j = Json::object();
            json::put(j, "challengeId", challengeId);
            j["credential"] = BackendClient::encode(credential);
            if (device) j["device"] = device->toJson();
            json::put(j, "label", label);
            return j;
        }
    };

    // The answer of calls that only confirm: {"ok": <boolean>}; {} is none.
    struct OK {
        bool ok = false;
        static OK fromJson(const Json& j);
        friend bool operator==(const OK&, const OK&) = default;
    };

    // The answer of GET /api/sync/keys.
    struct KeysResponse {
        struct Envelope {
            std::string sealed;
            std::string fromDeviceId;
            std::string fromDeviceName;
            static Envelope fromJson(const Json& j);
            Json toJson() const;
        };
        bool initialized = false;
        std::optional<std::string> keyCheck;
        bool isHolder = false;
        std::optional<Envelope> envelope;
        static KeysResponse fromJson(const Json& j);
        Json toJson() const;
    };

    // The session token for other threads (the backend client reads it once per
    // authorized request). The lock is held only to copy the value.
    class TokenBox {
    public:
        std::optional<std::string> read() const;
        void write(std::optional<std::string> value);

    private:
        mutable std::mutex lock_;
        std::optional<std::string> value_;
    };

    // The account key for other threads (the sync engine reads it on its queue).
    // The lock is held only to copy the value; every copy wipes itself when dropped.
    class KeyBox {
    public:
        std::optional<SecretKey> read() const;
        void write(std::optional<SecretKey> value);

    private:
        mutable std::mutex lock_;
        std::optional<SecretKey> value_;
    };

    // Why an account or key operation failed.
    using Error =
        std::variant<BackendError, BackendCancelled, SyncFailure, SyncCrypto::Failure, Hpke::Failure, PasskeyError>;
    template <typename T>
    using Result = std::expected<T, Error>;
    template <typename T>
    using Completion = std::function<void(Result<T>)>;

    // Restores a stored session; never fails. `backendOptions` none gives the
    // client its default options. The device provider may be called from any thread.
    AccountService(Scheduler& mainThread, BackendConfiguration configuration, std::shared_ptr<SecretStore> secrets,
                   std::shared_ptr<PasskeyAuthorizer> authorizer, std::optional<BackendClient::Options> backendOptions,
                   DeviceProvider device, WallClock wallClock = systemWallClock);
    // Waits for the store jobs already queued; their main-thread effects are dropped.
    ~AccountService();

    AccountService(const AccountService&) = delete;
    AccountService& operator=(const AccountService&) = delete;

    static double systemWallClock();

    // Observable state, set only by the account service and its flows (each
    // setter is change-only).
    Property<std::optional<StoredSession>> session;
    Property<SyncKeyStatus> keyStatus{SyncKeyStatus::signedOut()};
    Property<bool> isBusy{false};

    bool isSignedIn() const { return session.get().has_value(); }

    BackendClient& backend() { return *backend_; }
    SecretStore& secrets() { return *secrets_; }
    const std::shared_ptr<PasskeyAuthorizer>& authorizer() const { return authorizer_; }
    // Shared so that readers on other threads may keep them.
    const std::shared_ptr<TokenBox>& tokenBox() const { return tokenBox_; }
    const std::shared_ptr<KeyBox>& keyBox() const { return keyBox_; }

    // Called on the main thread after the account's state changed.
    std::function<void()> onStateChange;

    // Each `done` (may be empty) runs on the main thread once the operation's
    // store calls are made and its in-memory effects applied.

    // Signs out on this device, keeping the account key, when a session is held.
    void dropRejectedSession(std::function<void()> done = {});
    void adoptSession(const SessionResponse& response, std::function<void()> done = {});
    void signOutLocally(bool removeKey, std::function<void()> done = {});
    void makeDevicePayload(std::function<void(DevicePayload)> done);
    // Stores the key, puts it into the key box, sets `ready` and calls the hook.
    void storeAccountKey(const SecretKey& key, std::function<void()> done = {});
    // Removes the stored key and empties the key box.
    void forgetAccountKey(std::function<void()> done = {});

    // Runs `work` with the busy flag set; `work` calls its argument when it has
    // ended, successfully or not. The flag is no guard against overlapping work.
    void withBusyFlag(std::function<void(std::function<void()> finished)> work);

    // The account key's operations. Completions run on the main thread.
    void setUpSync(Completion<SyncCrypto::RecoveryKit> completion);
    void refreshKeyStatus(Completion<SyncKeyStatus> completion);
    void restoreSyncKey(SyncCrypto::RecoveryKit kit, Completion<void> completion);
    void renewRecoveryKey(Completion<SyncCrypto::RecoveryKit> completion);
    void fetchPendingDevices(Completion<std::vector<PendingDevice>> completion);
    void approveDevice(const PendingDevice& device, Completion<void> completion);

    // The passkey ceremonies and account management. Each step waits for the
    // one before; nothing is retried, and nothing changes here before a verify
    // call has answered. signIn, recoverAccount, addPasskey, removePasskey and
    // deleteAccount raise `isBusy` while they run (cleared before they complete).

    // The challenge of passkey options as bytes; "bad_challenge" when it is not base64url.
    static std::expected<Bytes, BackendError> decodeChallenge(const std::string& challenge);
    // A new account with its first passkey; gives the recovery kit of its new
    // account key. Leaves `isBusy` to the caller.
    void signUp(std::string displayName, std::optional<std::string> inviteCode,
                Completion<SyncCrypto::RecoveryKit> completion);
    // Any passkey of the relying party; a failing key-status refresh afterwards is dropped.
    void signIn(Completion<void> completion);
    // A new passkey on the kit's account, then the account key from the kit.
    void recoverAccount(SyncCrypto::RecoveryKit kit, Completion<void> completion);
    // Fresh proof with a passkey of the signed-in account; changes nothing here.
    void reauthenticate(Completion<void> completion);

    // The account's passkeys and devices.
    void addPasskey(std::optional<std::string> label, Completion<void> completion);
    void removePasskey(std::string passkeyID, Completion<void> completion);
    // Signs out here, dropping the key, when the backend says this device was removed.
    void removeDevice(std::string deviceID, Completion<void> completion);
    // Never fails: this device ends signed out without its account key.
    void signOut(std::function<void()> done = {});
    void signOutEverywhere(Completion<void> completion);
    void deleteAccount(Completion<void> completion);
    // Erases the synchronised copy at the backend, then the key here; the session stays.
    void eraseSyncData(Completion<void> completion);

    // Blocks until every store job queued so far has run (for quitting and tests).
    void waitForStore();

private:
    using Credential = WebAuthnJSON::Credential;

    // The registration steps shared by sign-up, recovery and adding a passkey.
    void registerPasskey(const WebAuthnJSON::RegistrationOptions& options, Completion<Credential> completion);
    // The assertion of sign-in and re-authentication.
    void assertPasskey(const WebAuthnJSON::AuthenticationOptions& options, std::vector<Bytes> allowed,
                       Completion<Credential> completion);
    // Posts the verify call of a ceremony that opens a session and adopts the session.
    void verifyAndAdopt(std::string path, std::string challengeId, Credential credential, DevicePayload device,
                        Completion<void> completion);
    // Completes after the busy flag was cleared.
    template <typename T>
    void busy(std::function<void(Completion<T>)> work, Completion<T> completion);

    struct RefreshOutcome;

    // Store calls, made on the queue (or, during creation, on the main thread).
    static std::optional<SecretKey> loadAccountKey(const SecretStore& store);
    static std::optional<SecretKey> accountKeyFrom(const std::optional<std::string>& text);
    static std::optional<SecretKey> readDeviceKey(const SecretStore& store);
    static SecretKey deviceKey(SecretStore& store);
    static std::string approvalCodeOf(const SecretKey& deviceKey);

    // Runs work(store) on the queue, then apply(result) on the main thread while
    // the service lives.
    template <typename Work, typename Apply>
    void storeJob(Work work, Apply apply);
    // Calls fn on the main thread soon, while the service lives.
    void later(std::function<void()> fn);

    // Checks that a new recovery kit can be written as text and read back before
    // anything of it is sent.
    static std::optional<SyncCrypto::Failure> checkKitText(const SyncCrypto::RecoveryKit& kit);
    void applyRefresh(RefreshOutcome outcome, Completion<SyncKeyStatus> completion);
    void notifyStateChange();

    Scheduler& scheduler_;
    std::shared_ptr<SecretStore> secrets_;
    std::shared_ptr<PasskeyAuthorizer> authorizer_;
    DeviceProvider device_;
    WallClock wallClock_;
    std::shared_ptr<TokenBox> tokenBox_;
    std::shared_ptr<KeyBox> keyBox_;
    std::unique_ptr<BackendClient> backend_;
    std::unique_ptr<SerialQueue> queue_;
    std::shared_ptr<AccountService*> alive_;
};

std::string describe(const AccountService::Error& error);

}  // namespace quarn
