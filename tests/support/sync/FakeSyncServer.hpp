#pragma once

#include "support/account/FakeBackend.hpp"
#include "sync/SecretKey.hpp"
#include "sync/SyncEngine.hpp"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quarn::test {

// The sync routes of the fake backend: pull and push over one store of opaque
// sealed records per account, behind the backend's own sessions (so two devices
// of one user share the store). The key state is the account routes' own
// GET /api/sync/keys; the doors here set it.
//
// Positions advance by two per stored version, so a test can answer an empty
// page that moves the cursor by one without skipping a change.
class FakeSyncServer {
public:
    using Change = SyncEngine::PullResponse::Change;
    enum class Route { keys, pull, push };

    // A malformed or odd pull answer, given once to the next pull.
    enum class PullFault {
        changeMissingKey,    // the first change has no "keyVersion"
        changeHoldingNull,   // the first change's "seq" is null
        moreWithoutChanges,  // no changes, `next` one above `since`, `more` true
        stuckNext,           // the real page, with `next` equal to `since` and `more` true
    };

    using Gate = FakeBackend::Gate;

    struct Account {
        std::string userId;
        std::string firstToken;   // the first device's session
        std::string secondToken;  // the second device's session
    };

    explicit FakeSyncServer(FakeBackend& backend);
    // Lets every held answer go.
    ~FakeSyncServer();

    FakeSyncServer(const FakeSyncServer&) = delete;
    FakeSyncServer& operator=(const FakeSyncServer&) = delete;

    static std::string path(Route route);

    // A user with two signed-in devices, sync set up under `key`.
    Account newAccount(const SecretKey& key);
    // Sync set up for the user under the key: `initialized` true and its key check.
    void initialize(const std::string& userId, const SecretKey& key);
    void setInitialized(const std::string& userId, bool initialized);

    // Stores a version as a push would, without any check; answers its seq.
    int64_t put(const std::string& userId, Change change);
    // The latest version of every record of the user, oldest position first.
    std::vector<Change> records(const std::string& userId) const;
    // The record's envelope under the key, or nothing when it does not open.
    static std::optional<SyncEngine::Envelope> open(const Change& change, const SecretKey& key);

    // Every request to the route gets this answer until cleared (pull and push).
    void failEvery(Route route, FakeBackend::Reply reply);
    void clearFailures();
    // Only the next request to the route gets it.
    std::shared_ptr<FakeBackend::Scripted> failNext(Route route, FakeBackend::Reply reply);
    void injectIntoNextPull(PullFault fault);
    // Every pushed change answered as a conflict with the record's current version.
    void setConflictEverything(bool conflict);
    // The next answer to the route waits at the gate.
    std::shared_ptr<Gate> holdNext(Route route);

private:
    struct State;
    FakeBackend& backend_;
    std::shared_ptr<State> state_;
};

}  // namespace quarn::test
