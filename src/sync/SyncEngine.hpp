#pragma once

#include "account/BackendClient.hpp"
#include "base/Json.hpp"
#include "base/Scheduler.hpp"
#include "base/SerialQueue.hpp"
#include "sync/SecretKey.hpp"
#include "sync/SyncDatabase.hpp"
#include "sync/SyncFailure.hpp"
#include "sync/SyncReport.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quarn {

// One synchronisation run between the mirror and the backend's sync service:
// the account key checked against the server's, every change since the cursor
// pulled and applied, the mirror's pending changes pushed in batches, each
// record sealed so that the server only ever holds opaque payloads.
//
// Runs happen one at a time on the engine's own queue, which blocks on the
// backend; results come back on the main thread. The mirror is shared with the
// main thread: each remote change is read and written in one transaction under
// the connection's lock, so a local edit never lands between the two.
class SyncEngine {
public:
    // The account key this device holds, or none. Called once per run, off the main thread.
    using AccountKey = std::function<std::optional<SecretKey>()>;

    // The answer of GET /api/sync/keys.
    struct KeyState {
        bool initialized = false;
        std::optional<std::string> keyCheck;
        static KeyState fromJson(const Json& j);
    };

    // The answer of GET /api/sync/pull.
    struct PullResponse {
        struct Change {
            std::string collection;
            std::string id;
            int64_t seq = 0;
            bool deleted = false;
            std::string payload;  // present for deletions too, never read for them
            int64_t keyVersion = 0;
            static Change fromJson(const Json& j);
            Json toJson() const;
            friend bool operator==(const Change&, const Change&) = default;
        };
        std::vector<Change> changes;
        int64_t next = 0;
        int64_t latest = 0;
        bool more = false;
        static PullResponse fromJson(const Json& j);
        Json toJson() const;
    };

    // One change of a push; a deletion carries no payload key at all.
    struct PushChange {
        std::string collection;
        std::string id;
        int64_t baseSeq = 0;
        bool deleted = false;
        std::optional<std::string> payload;
        int64_t keyVersion = 1;
        static PushChange fromJson(const Json& j);
        Json toJson() const;
        friend bool operator==(const PushChange&, const PushChange&) = default;
    };

    // The body of POST /api/sync/push: at most kPushBatch changes.
    struct PushRequest {
        std::vector<PushChange> changes;
        static PushRequest fromJson(const Json& j);
        Json toJson() const;
    };

    // The answer of POST /api/sync/push.
    struct PushResponse {
        struct Applied {
            std::string collection;
            std::string id;
            int64_t seq = 0;
            static Applied fromJson(const Json& j);
            Json toJson() const;
        };
        // The server's current version of a record it did not take.
        using Conflict = PullResponse::Change;
        std::vector<Applied> applied;
        std::vector<Conflict> conflicts;
        int64_t latest = 0;
        static PushResponse fromJson(const Json& j);
        Json toJson() const;
    };

    // The clear text inside every sealed payload.
    struct Envelope {
        std::string k;  // the record's key in the mirror
        double m = 0;   // its modification time, seconds since 1970
        std::string v;  // its payload's JSON text, as the mirror stores it
        static Envelope fromJson(const Json& j);
        // Throws JsonError for a time that is not finite.
        Json toJson() const;
        friend bool operator==(const Envelope&, const Envelope&) = default;
    };

    // What a field merge of a pending local row with a remote version stores.
    struct Merge {
        std::string payload;
        double modifiedAt = 0;
        bool pending = false;
        friend bool operator==(const Merge&, const Merge&) = default;
    };

    // The run's task was cancelled at one of its checkpoints.
    struct Cancelled {
        friend bool operator==(const Cancelled&, const Cancelled&) = default;
    };
    using Error = std::variant<SyncFailure, BackendError, Cancelled>;
    template <typename T>
    using Outcome = std::expected<T, Error>;
    using Completion = std::function<void(Outcome<SyncReport>)>;

    static constexpr int64_t kPullLimit = 500;
    static constexpr int64_t kPushBatch = 200;
    static constexpr int kMaxPushPasses = 4;
    // The longest the engine keeps the mirror's transaction open for consecutive pulled changes.
    static constexpr std::chrono::milliseconds kWriteSlice{4};

    SyncEngine(Scheduler& mainThread, SyncDatabase& database, BackendClient& backend, AccountKey accountKey);
    // Aborts the request in flight and waits for the run to return; its completion is dropped.
    ~SyncEngine();

    SyncEngine(const SyncEngine&) = delete;
    SyncEngine& operator=(const SyncEngine&) = delete;

    bool running() const { return running_.load(); }
    int64_t merges() const { return merges_.load(); }

    // Starts a run; completion gets its report or error on the main thread.
    // While a run is under way the call answers the empty report and does
    // nothing else. Cancelling the task ends the run at its next checkpoint.
    Task sync(Completion completion);

    // The steps of a run, callable on their own from any thread but the main
    // one (they block on the backend and the mirror's lock).
    //
    // Applies one pulled change (force false) or conflict (force true); true
    // when the mirror changed in a way a report counts.
    bool applyRemoteChange(const std::string& collection, const std::string& id, int64_t seq, bool deleted,
                           const std::string& payload, int64_t keyVersion, const SecretKey& key, bool force);
    // One push pass; adds to the report and answers the number of conflicts.
    Outcome<int64_t> pushPending(const SecretKey& key, SyncReport& report, const Task& task = Task());
    Merge mergeItems(const std::string& collection, const SyncRecord& local, std::string_view remotePayload,
                     double remoteTime);

    // For tests of the transaction: runs between the reading of the local row
    // and the writing of the result, with the mirror's lock held.
    void setBetweenReadAndWrite(std::function<void()> hook) { betweenReadAndWrite_ = std::move(hook); }

private:
    Outcome<SyncReport> run(const Task& task);
    template <typename Answer>
    Outcome<Answer> perform(BackendClient::Request request);
    // Applies a pulled page, counting what changed the mirror.
    void applyPage(const std::vector<PullResponse::Change>& changes, const SecretKey& key, SyncReport& report);
    // Opens a live change's payload; nothing when it does not open.
    static std::optional<Envelope> open(const PullResponse::Change& change, const SecretKey& key);
    // The apply rules, inside the caller's transaction.
    bool applyOpened(const PullResponse::Change& change, const std::optional<Envelope>& envelope, bool force);
    // A push conflict in its own transaction: the server's version applied, or the
    // pushed row rebased on it.
    void resolveConflict(const PullResponse::Change& conflict, const std::optional<Envelope>& envelope,
                         const std::map<std::pair<std::string, std::string>, SyncRecord>& pushed, SyncReport& report);
    void betweenReadAndWrite();

    SyncDatabase& database_;
    BackendClient& backend_;
    const AccountKey accountKey_;
    std::atomic<bool> running_{false};
    std::atomic<int64_t> merges_{0};
    std::function<void()> betweenReadAndWrite_;

    std::mutex callMutex_;
    HttpCall call_;  // the request in flight, guarded by callMutex_
    bool closing_ = false;

    // Last: destroyed first, so the running job still finds everything above.
    SerialQueue queue_;
};

}  // namespace quarn
