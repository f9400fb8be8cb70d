/*
 * Serves sync pulls and pushes from an in-memory store and lets tests disturb the answers. A
 * request passes the guard made in the constructor, which checks that the server still exists and
 * that the user has sync set up, then takes the lock and gives either a standing failure or the
 * real answer. Pushes and put() both write through State::store(), which hands out the positions
 * that pulls page through. Standing failures, pull faults and forced conflicts live in the shared
 * State under its mutex, while one-time failures and held answers are passed on to the backend.
 */
#include "support/sync/FakeSyncServer.hpp"

#include "sync/SyncCrypto.hpp"

#include <algorithm>
#include <charconv>
#include <deque>
#include <map>

namespace quarn::test {

namespace {

using Access = FakeBackend::Access;
using Body = FakeBackend::Body;
using Call = FakeBackend::Call;
using Refusal = FakeBackend::Refusal;
using Reply = FakeBackend::Reply;

// A push above its limit is refused, while a pull asking for more than its limit is cut down to
// it.
constexpr int64_t kMaxPush = 200;
constexpr int64_t kMaxPull = 500;

// The first part with the name decides, even when its value is bad: "limit=5&limit=9" gives 5, and
// "since=12x" is refused because parsing stops before the end. Overflowing and negative values are
// refused too.
int64_t decimalParam(const std::string& query, std::string_view name) {
    const std::string prefix = std::string(name) + "=";
    size_t start = 0;
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        std::string_view part(query.data() + start, end - start);
        if (part.starts_with(prefix)) {
            part.remove_prefix(prefix.size());
            int64_t value = 0;
            auto [last, error] = std::from_chars(part.data(), part.data() + part.size(), value);
            if (part.empty() || error != std::errc() || last != part.data() + part.size() || value < 0) break;
            return value;
        }
        // For the last part `end` is the query's size, so this puts `start` beyond it and ends the
        // loop.
        start = end + 1;
    }
    throw Refusal{400, "invalid_request", "\"" + std::string(name) + "\" must be a non-negative decimal"};
}

}  // namespace

struct FakeSyncServer::State {
    struct Store {
        std::map<std::pair<std::string, std::string>, Change> latest;  // by (collection, id)
        // Holds one entry per record, under its current seq. The pointers stay valid because
        // std::map does not move its elements when others are inserted.
        std::map<int64_t, const Change*> bySeq;                         // into `latest`
        int64_t position = 0;
    };

    // Guards the members below. The methods of State do not lock it themselves, so their callers
    // must hold it.
    mutable std::mutex mutex;
    std::map<std::string, Store> stores;  // by user id
    std::map<Route, Reply> failures;
    std::deque<PullFault> pullFaults;
    bool conflictEverything = false;
    std::vector<std::shared_ptr<Gate>> gates;

    // Replaces the incoming seq with a new position. Storing A, B and then A again gives 2, 4 and
    // 6, and leaves `bySeq` with B at 4 and A at 6.
    int64_t store(const std::string& userId, Change change) {
        Store& s = stores[userId];
        s.position += 2;
        change.seq = s.position;
        auto [it, inserted] = s.latest.try_emplace({change.collection, change.id}, change);
        if (!inserted) {
            // The old seq is known only from the stored version, so its entry must go before that
            // version is overwritten; otherwise the record would be listed twice.
            s.bySeq.erase(it->second.seq);
            it->second = change;
        }
        s.bySeq.emplace(change.seq, &it->second);
        return change.seq;
    }

    std::vector<Change> ordered(const std::string& userId) const {
        std::vector<Change> out;
        auto it = stores.find(userId);
        if (it == stores.end()) return out;
        for (const auto& [seq, change] : it->second.bySeq) out.push_back(*change);
        return out;
    }

    Reply pull(Call& call) {
        const int64_t since = decimalParam(call.query, "since");
        const int64_t limit = std::min(decimalParam(call.query, "limit"), kMaxPull);
        const std::string& userId = call.session->userId;
        std::optional<PullFault> fault;
        // A fault is taken after the parameters were read, so a request refused for a bad
        // parameter does not use it up.
        if (!pullFaults.empty()) {
            fault = pullFaults.front();
            pullFaults.pop_front();
        }
        if (fault == PullFault::moreWithoutChanges) {
            return Reply::ok(SyncEngine::PullResponse{{}, since + 1, stores[userId].position, true}.toJson());
        }
        SyncEngine::PullResponse page;
        page.latest = stores[userId].position;
        page.next = since;
        const auto& bySeq = stores[userId].bySeq;
        // Starts strictly after `since`, so handing `next` back repeats nothing. With records at
        // 2, 4 and 6, `since` 2 and `limit` 1 give the record at 4, `next` 4 and `more` true,
        // because 6 is still to come.
        for (auto it = bySeq.upper_bound(since); it != bySeq.end(); ++it) {
            if (static_cast<int64_t>(page.changes.size()) == limit) {
                page.more = true;
                break;
            }
            page.changes.push_back(*it->second);
            page.next = it->first;
        }
        if (fault == PullFault::stuckNext) {
            page.next = since;
            page.more = true;
        }
        Json body = page.toJson();
        if (fault == PullFault::changeMissingKey || fault == PullFault::changeHoldingNull) {
            // An empty page gets a made-up deletion, so that there is a change to spoil.
            if (body["changes"].empty()) {
                body["changes"].push_back(Change{"history", "made-up", since + 1, true, "", 1}.toJson());
            }
            if (fault == PullFault::changeMissingKey) {
                body["changes"][0].erase("keyVersion");
            } else {
                body["changes"][0]["seq"] = nullptr;
            }
        }
        return Reply::ok(std::move(body));
    }

    // The checks on the whole request come before anything is stored, so a refused push changes
    // nothing. After them each change is judged alone: one may conflict while others in the same
    // push are applied.
    Reply push(Call& call) {
        SyncEngine::PushRequest request;
        try {
            request = SyncEngine::PushRequest::fromJson(call.json);
        } catch (const JsonError& error) {
            throw Refusal{400, "invalid_request", error.what()};
        }
        if (static_cast<int64_t>(request.changes.size()) > kMaxPush) {
            throw Refusal{400, "too_many_changes", "At most 200 changes per push."};
        }
        for (const auto& change : request.changes) {
            if (change.keyVersion != 1) throw Refusal{400, "invalid_key_version", "Unknown key version."};
        }
        const std::string& userId = call.session->userId;
        SyncEngine::PushResponse answer;
        for (const auto& change : request.changes) {
            Store& s = stores[userId];
            auto current = s.latest.find({change.collection, change.id});
            // Zero means that nothing is stored, so a new record must be pushed with `baseSeq` 0.
            // Stored positions start at 2 and cannot be mistaken for it.
            const int64_t currentSeq = current == s.latest.end() ? 0 : current->second.seq;
            if (conflictEverything || change.baseSeq != currentSeq) {
                if (current != s.latest.end()) {
                    answer.conflicts.push_back(current->second);
                } else {
                    // Nothing stored: a deletion at a position of its own, as if another
                    // device had just removed the record.
                    s.position += 2;
                    answer.conflicts.push_back(Change{change.collection, change.id, s.position, true, "", 1});
                }
                continue;
            }
            // The seq of 0 is a filler that store() replaces.
            const int64_t seq = store(userId, Change{change.collection, change.id, 0, change.deleted,
                                                     change.payload.value_or(""), change.keyVersion});
            answer.applied.push_back({change.collection, change.id, seq});
        }
        answer.latest = stores[userId].position;
        return Reply::ok(answer.toJson());
    }
};

// ---------------------------------------------------------------------------
// FakeSyncServer

FakeSyncServer::FakeSyncServer(FakeBackend& backend) : backend_(backend), state_(std::make_shared<State>()) {
    // The handlers hold the state weakly, so it can go with this object while the routes stay
    // registered; later requests then get the 404.
    std::weak_ptr<State> weak = state_;
    auto guarded = [weak](Route route, Reply (State::*answer)(Call&)) {
        return [weak, route, answer](Call& call) -> Reply {
            auto state = weak.lock();
            if (!state) throw Refusal{404, "not_found", "sync is gone"};
            if (!call.user().syncInitialized) {
                throw Refusal{409, "sync_not_initialized", "Sync is not set up for this account."};
            }
            std::lock_guard lock(state->mutex);
            // Checked after the set-up test, so an account without sync gets its 409 even while a
            // failure stands.
            if (auto it = state->failures.find(route); it != state->failures.end()) return it->second;
            return (state.get()->*answer)(call);
        };
    };
    backend_.route("GET", path(Route::pull), Access::signedIn, Body::none, guarded(Route::pull, &State::pull));
    backend_.route("POST", path(Route::push), Access::signedIn, Body::json, guarded(Route::push, &State::push));
}

FakeSyncServer::~FakeSyncServer() {
    std::lock_guard lock(state_->mutex);
    for (auto& gate : state_->gates) gate->release();
}

std::string FakeSyncServer::path(Route route) {
    switch (route) {
        case Route::keys: return "/api/sync/keys";
        case Route::pull: return "/api/sync/pull";
        case Route::push: return "/api/sync/push";
    }
    return {};
}

static const char* methodOf(FakeSyncServer::Route route) {
    return route == FakeSyncServer::Route::push ? "POST" : "GET";
}

FakeSyncServer::Account FakeSyncServer::newAccount(const SecretKey& key) {
    auto first = backend_.mintSession("Sync User");
    auto second = backend_.mintSession(first.userId, "Second Computer");
    initialize(first.userId, key);
    return {first.userId, first.token, second.token};
}

// The key version set here is the one that push() accepts. An unknown user id makes at() throw.
void FakeSyncServer::initialize(const std::string& userId, const SecretKey& key) {
    const std::string proof = SyncCrypto::keyProof(key);
    backend_.withState([&](FakeBackendState& state) {
        auto& user = state.users.at(userId);
        user.syncInitialized = true;
        user.keyProof = proof;
        user.keyVersion = 1;
    });
}

// Changes the flag alone: the key proof, key version and stored records stay as they were.
void FakeSyncServer::setInitialized(const std::string& userId, bool initialized) {
    backend_.withState([&](FakeBackendState& state) { state.users.at(userId).syncInitialized = initialized; });
}

int64_t FakeSyncServer::put(const std::string& userId, Change change) {
    std::lock_guard lock(state_->mutex);
    return state_->store(userId, std::move(change));
}

std::vector<FakeSyncServer::Change> FakeSyncServer::records(const std::string& userId) const {
    std::lock_guard lock(state_->mutex);
    return state_->ordered(userId);
}

// Gives nothing in two cases: the payload does not open under the key, or the opened text is not a
// valid envelope.
std::optional<SyncEngine::Envelope> FakeSyncServer::open(const Change& change, const SecretKey& key) {
    auto clear = SyncCrypto::openRecord(key, change.collection, change.id, change.keyVersion, change.payload);
    if (!clear) return std::nullopt;
    try {
        return SyncEngine::Envelope::fromJson(json::parse(*clear));
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

void FakeSyncServer::failEvery(Route route, Reply reply) {
    std::lock_guard lock(state_->mutex);
    state_->failures.insert_or_assign(route, std::move(reply));
}

void FakeSyncServer::clearFailures() {
    std::lock_guard lock(state_->mutex);
    state_->failures.clear();
}

// Goes through the backend's own script rather than `failures`, so it can also name the keys
// route, which has no handler here.
std::shared_ptr<FakeBackend::Scripted> FakeSyncServer::failNext(Route route, Reply reply) {
    return backend_.script(methodOf(route), path(route), std::move(reply));
}

void FakeSyncServer::injectIntoNextPull(PullFault fault) {
    std::lock_guard lock(state_->mutex);
    // Faults queue up: two calls affect the next two pulls, in the order of the calls.
    state_->pullFaults.push_back(fault);
}

void FakeSyncServer::setConflictEverything(bool conflict) {
    std::lock_guard lock(state_->mutex);
    state_->conflictEverything = conflict;
}

std::shared_ptr<FakeSyncServer::Gate> FakeSyncServer::holdNext(Route route) {
    auto gate = std::make_shared<Gate>();
    {
        // The gate is listed before the backend can wait on it, so the destructor can release it.
        // The lock ends with this block and is not held during the call into the backend.
        std::lock_guard lock(state_->mutex);
        state_->gates.push_back(gate);
    }
    backend_.holdNext(methodOf(route), path(route), [gate] { gate->pass(); });
    return gate;
}

}  // namespace quarn::test
