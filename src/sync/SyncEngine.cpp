/*
 * Brings the mirror and the server into step: a run checks the account key, pulls changes page by
 * page, then pushes pending rows in passes. Pulled changes, push conflicts and single remote
 * changes all end in applyOpened, which chooses per record between the local and the server's
 * version and asks mergeItems when both are live. Payloads are opened before the mirror is locked,
 * and each decision is read and written in one transaction. running_ admits one run at a time;
 * call_ and closing_ are shared with the destructor under callMutex_.
 */
#include "sync/SyncEngine.hpp"

#include "app/LockedTransaction.hpp"
#include "base/Dates.hpp"
#include "sync/HistorySyncItem.hpp"
#include "sync/SearchHistoryItem.hpp"
#include "sync/SyncCrypto.hpp"
#include "sync/SyncPayloadDecoder.hpp"
#include "sync/SyncPayloadEncoder.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <chrono>

namespace quarn {

namespace {

using Change = SyncEngine::PullResponse::Change;

// The elements of a required array member, each read by `read`.
template <typename T, typename Read>
std::vector<T> requiredArray(const Json& j, std::string_view key, Read read) {
    const Json* value = json::member(j, key);
    if (!value) throw JsonError("missing", std::string(key));
    if (!value->is_array()) throw JsonError("expected an array, found " + json::kindName(*value), std::string(key));
    std::vector<T> out;
    out.reserve(value->size());
    for (size_t i = 0; i < value->size(); ++i) {
        try {
            // The element readers used here (Change, PushChange, Applied) go straight to their
            // members, so this is where a non-object element is refused.
            json::expectObject((*value)[i]);
            out.push_back(read((*value)[i]));
        } catch (const JsonError& e) {
            // The error gains its index and then the array's key on the way out, so a bad "seq" in
            // the third change is reported under "changes", index 2. One bad element fails the
            // whole array.
            throw e.insideIndex(i).insideKey(key);
        }
    }
    return out;
}

template <typename T>
Json arrayOf(const std::vector<T>& items) {
    Json out = Json::array();
    for (const auto& item : items) out.push_back(item.toJson());
    return out;
}

// Without a precision, to_chars writes the fewest digits that read back as the same double:
// 1700000000.25 becomes "1700000000.25". 32 characters hold any double in this form; an error
// would give an empty string.
std::string shortestText(double value) {
    char buffer[32];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string();
}

double secondsSince1970Now() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// A failure that carries no backend error is taken as a cancellation.
SyncEngine::Error errorOf(BackendFailure failure) {
    if (auto* error = backendError(failure)) return *error;
    return SyncEngine::Cancelled{};
}

}  // namespace

// ---------------------------------------------------------------------------
// Wire records

SyncEngine::KeyState SyncEngine::KeyState::fromJson(const Json& j) {
    json::expectObject(j);
    KeyState state;
    state.initialized = json::required<bool>(j, "initialized");
    // May be absent; run then ends with keyUnavailable, just as for an account that is not
    // initialized.
    state.keyCheck = json::optional<std::string>(j, "keyCheck");
    return state;
}

Change Change::fromJson(const Json& j) {
    Change change;
    change.collection = json::required<std::string>(j, "collection");
    change.id = json::required<std::string>(j, "id");
    change.seq = json::required<int64_t>(j, "seq");
    change.deleted = json::required<bool>(j, "deleted");
    // Required for deletions too, unlike in PushChange, but a deletion's payload is never opened.
    change.payload = json::required<std::string>(j, "payload");
    change.keyVersion = json::required<int64_t>(j, "keyVersion");
    return change;
}

Json Change::toJson() const {
    return Json{{"collection", collection}, {"id", id},           {"seq", seq},
                {"deleted", deleted},       {"payload", payload}, {"keyVersion", keyVersion}};
}

SyncEngine::PullResponse SyncEngine::PullResponse::fromJson(const Json& j) {
    json::expectObject(j);
    PullResponse response;
    response.changes = requiredArray<Change>(j, "changes", Change::fromJson);
    response.next = json::required<int64_t>(j, "next");
    response.latest = json::required<int64_t>(j, "latest");
    response.more = json::required<bool>(j, "more");
    return response;
}

Json SyncEngine::PullResponse::toJson() const {
    return Json{{"changes", arrayOf(changes)}, {"next", next}, {"latest", latest}, {"more", more}};
}

SyncEngine::PushChange SyncEngine::PushChange::fromJson(const Json& j) {
    PushChange change;
    change.collection = json::required<std::string>(j, "collection");
    change.id = json::required<std::string>(j, "id");
    change.baseSeq = json::required<int64_t>(j, "baseSeq");
    change.deleted = json::required<bool>(j, "deleted");
    change.keyVersion = json::required<int64_t>(j, "keyVersion");
    if (change.deleted) {
        // Even a null payload is refused here. toJson leaves the member out for a deletion, so the
        // two agree.
        if (j.contains("payload")) throw JsonError("a deletion carries no payload", "payload");
    } else {
        change.payload = json::required<std::string>(j, "payload");
    }
    return change;
}

Json SyncEngine::PushChange::toJson() const {
    Json j{{"collection", collection}, {"id", id}, {"baseSeq", baseSeq}, {"deleted", deleted}, {"keyVersion", keyVersion}};
    if (!deleted && payload) j["payload"] = *payload;
    return j;
}

SyncEngine::PushRequest SyncEngine::PushRequest::fromJson(const Json& j) {
    json::expectObject(j);
    return PushRequest{requiredArray<PushChange>(j, "changes", PushChange::fromJson)};
}

Json SyncEngine::PushRequest::toJson() const { return Json{{"changes", arrayOf(changes)}}; }

SyncEngine::PushResponse::Applied SyncEngine::PushResponse::Applied::fromJson(const Json& j) {
    Applied applied;
    applied.collection = json::required<std::string>(j, "collection");
    applied.id = json::required<std::string>(j, "id");
    applied.seq = json::required<int64_t>(j, "seq");
    return applied;
}

Json SyncEngine::PushResponse::Applied::toJson() const {
    return Json{{"collection", collection}, {"id", id}, {"seq", seq}};
}

SyncEngine::PushResponse SyncEngine::PushResponse::fromJson(const Json& j) {
    json::expectObject(j);
    PushResponse response;
    response.applied = requiredArray<Applied>(j, "applied", Applied::fromJson);
    response.conflicts = requiredArray<Conflict>(j, "conflicts", Conflict::fromJson);
    response.latest = json::required<int64_t>(j, "latest");
    return response;
}

Json SyncEngine::PushResponse::toJson() const {
    return Json{{"applied", arrayOf(applied)}, {"conflicts", arrayOf(conflicts)}, {"latest", latest}};
}

// The clear text inside a sealed payload: k is the record's key, m its modification time and v its
// JSON as text. These travel only in sealed form; the wire record around them shows the
// collection, id and sequence.
SyncEngine::Envelope SyncEngine::Envelope::fromJson(const Json& j) {
    json::expectObject(j);
    Envelope envelope;
    envelope.k = json::required<std::string>(j, "k");
    envelope.m = json::required<double>(j, "m");
    envelope.v = json::required<std::string>(j, "v");
    return envelope;
}

Json SyncEngine::Envelope::toJson() const {
    Json j = Json::object();
    json::put(j, "k", k);
    json::put(j, "m", m);
    json::put(j, "v", v);
    return j;
}

// ---------------------------------------------------------------------------
// Engine

SyncEngine::SyncEngine(Scheduler& mainThread, SyncDatabase& database, BackendClient& backend, AccountKey accountKey)
    : database_(database), backend_(backend), accountKey_(std::move(accountKey)), queue_(mainThread) {}

// Closing and cancelling happen under one lock, so the run cannot slip a new request in between
// them; without that, the wait for the run could last as long as that request.
SyncEngine::~SyncEngine() {
    {
        std::lock_guard lock(callMutex_);
        closing_ = true;
        call_.cancel();
    }
    // queue_ goes first and waits for the (now aborted) run.
}

Task SyncEngine::sync(Completion completion) {
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    Task task(cancelled);
    // A call during a run starts nothing: its completion gets an empty report on the main thread,
    // and cancelling the returned task does not stop the run already under way.
    if (running_.exchange(true)) {
        queue_.postToMain([completion = std::move(completion)] { completion(SyncReport{}); });
        return task;
    }
    queue_.async([this, task] { return run(task); },
                 [completion = std::move(completion)](Outcome<SyncReport> outcome) { completion(std::move(outcome)); });
    return task;
}

template <typename Answer>
SyncEngine::Outcome<Answer> SyncEngine::perform(BackendClient::Request request) {
    request.authorized = true;
    HttpCall call;
    {
        // The call is published under the same lock that guards closing_. Either the destructor
        // finds it in call_ and cancels it, or this request sees closing_ and is never sent.
        std::lock_guard lock(callMutex_);
        if (closing_) return std::unexpected(Cancelled{});
        call_ = call;
    }
    auto answer = backend_.template perform<Answer>(std::move(request), call);
    if (!answer) return std::unexpected(errorOf(std::move(answer.error())));
    return std::move(*answer);
}

// An early return keeps what was already stored: applied pages, the cursor and acknowledged rows
// stand, and the next run goes on from there. The task's cancellation is looked at only between
// steps, so a request under way is finished first.
SyncEngine::Outcome<SyncReport> SyncEngine::run(const Task& task) {
    // Clears the flag on every way out, including an exception. It happens before the outcome
    // reaches the completion, so a completion may call sync again and get a real run.
    struct ClearRunning {
        std::atomic<bool>& running;
        ~ClearRunning() { running.store(false); }
    } clearRunning{running_};

    // This run's commits leave folding the log into the file to checkpointAside,
    // called between its transactions, so the main thread never waits for it.
    SyncDatabase::CheckpointsAside checkpointsAside(database_);

    const std::optional<SecretKey> key = accountKey_();
    if (!key) return std::unexpected(SyncFailure::keyUnavailable);

    auto keyState = perform<KeyState>({.method = "GET", .path = "/api/sync/keys"});
    if (!keyState) return std::unexpected(keyState.error());
    if (!keyState->initialized || !keyState->keyCheck) return std::unexpected(SyncFailure::keyUnavailable);
    // Must come before the pull: with a different key no record would open, each would be dropped,
    // and the cursor would still move past them.
    if (*keyState->keyCheck != SyncCrypto::keyCheck(*key)) return std::unexpected(SyncFailure::keyMismatch);

    const auto storedCheck = database_.metaValue(SyncDatabase::kKeyCheckKey);
    if (!storedCheck || *storedCheck != *keyState->keyCheck) {
        database_.resetForNewKey();
        // Stored after the reset: if the program stops between the two, the old check still
        // differs and the next run resets again.
        database_.setMetaValue(SyncDatabase::kKeyCheckKey, *keyState->keyCheck);
    }

    SyncReport report;
    merges_.store(0);
    if (task.isCancelled()) return std::unexpected(Cancelled{});

    // Each page is asked from the previous answer's `next`, not from the cursor
    // read back: a cursor that failed to store must not repeat a page forever.
    int64_t cursor = database_.cursor();
    for (;;) {
        auto page = perform<PullResponse>(
            {.method = "GET",
             .path = "/api/sync/pull?since=" + std::to_string(cursor) + "&limit=" + std::to_string(kPullLimit)});
        if (!page) return std::unexpected(page.error());
        applyPage(page->changes, *key, report);
        // Stored only after the page is applied. If the program stops in between, the page is
        // pulled again, and clean rows already at those sequences are skipped by applyOpened.
        database_.setMetaValue(SyncDatabase::kCursorKey, std::to_string(page->next));
        // Tested before the position check, because a last page with nothing new may well answer
        // `next` equal to the cursor.
        if (!page->more) break;
        // More to come from a position that does not advance would ask for the same page forever.
        if (page->next <= cursor) return std::unexpected(BackendError::invalidResponse(200));
        if (task.isCancelled()) return std::unexpected(Cancelled{});
        cursor = page->next;
    }

    // A row kept pending by a conflict is sent again only in the next pass, now based on the
    // server's newer sequence. When the passes run out, such rows stay dirty for a later run.
    for (int pass = 0; pass < kMaxPushPasses; ++pass) {
        auto conflicts = pushPending(*key, report, task);
        if (!conflicts) return std::unexpected(conflicts.error());
        if (*conflicts == 0) break;
    }

    // Reached only when the pull and the push passes ended without an error, so a failed or
    // cancelled run leaves the previous time in place.
    database_.setMetaValue(SyncDatabase::kLastSyncKey, shortestText(secondsSince1970Now()));
    report.conflictsResolved = merges_.load();
    return report;
}

// Sends batches until a fetched batch yields nothing to send, and returns the number of conflicts
// met. The mirror is asked afresh each round, so rows edited meanwhile can be picked up too.
SyncEngine::Outcome<int64_t> SyncEngine::pushPending(const SecretKey& key, SyncReport& report, const Task& task) {
    if (task.isCancelled()) return std::unexpected(Cancelled{});
    std::set<std::pair<std::string, std::string>> sent;        // (collection, key)
    std::map<std::pair<std::string, std::string>, SyncRecord> pushed;  // (collection, identifier)
    int64_t conflictCount = 0;

    for (;;) {
        PushRequest request;
        for (auto& row : database_.pendingRecords(kPushBatch)) {
            // Rows in conflict or edited during the request are still dirty and come back in the
            // next fetch; without this set the loop could send them forever.
            if (!sent.insert({row.collection, row.key}).second) continue;
            // A row the server has not confirmed yet has no id, so one is computed from its key,
            // its collection and the account key. The mirror learns it only from the server's
            // answer.
            const std::string id =
                row.remoteID ? *row.remoteID : SyncCrypto::recordIdentifier(row.key, row.collection, key);
            PushChange change{row.collection, id, row.serverSeq, row.deleted, std::nullopt, SyncCrypto::kRecordKeyVersion};
            if (!row.deleted) {
                try {
                    const std::string clear = json::write(Envelope{row.key, row.modifiedAt, row.json}.toJson());
                    // Collection, id and key version go into the sealing as well as the key, and
                    // open hands over the same values from the wire record; change both sides
                    // together.
                    change.payload = SyncCrypto::sealRecord(key, row.collection, id, SyncCrypto::kRecordKeyVersion, clear);
                } catch (const std::exception&) {
                    continue;  // stays dirty; in the sent set, so not tried again this pass
                }
            }
            // Keeps the row exactly as sent, for acknowledge to compare with the row as it is by
            // then: an edit made during the request must stay dirty. The row is moved only now,
            // after the change was built from it.
            pushed.insert_or_assign({row.collection, id}, std::move(row));
            request.changes.push_back(std::move(change));
        }
        if (request.changes.empty()) return conflictCount;

        auto answer = perform<PushResponse>(
            {.method = "POST", .path = "/api/sync/push", .body = BackendClient::encode(request)});
        if (!answer) return std::unexpected(answer.error());

        // Acknowledged rows share a commit for at most a short slice, as applied
        // pages do: few commits, and the main thread never waits long for the mirror.
        size_t next = 0;
        while (next < answer->applied.size()) {
            {
                LockedTransaction transaction(database_.db());
                const auto sliceEnd = std::chrono::steady_clock::now() + kWriteSlice;
                do {
                    const auto& applied = answer->applied[next++];
                    auto it = pushed.find({applied.collection, applied.id});
                    // An answer for a record not sent in this pass is ignored. `continue` in a
                    // do-while goes to the condition, and `next` has already advanced, so the loop
                    // still ends.
                    if (it == pushed.end()) continue;
                    database_.acknowledge(it->second, applied.id, applied.seq);
                    ++report.pushed;
                } while (next < answer->applied.size() && std::chrono::steady_clock::now() < sliceEnd);
            }
            // Placed after the inner block, which has ended the transaction: waiting threads can
            // get the connection only then, and checkpointAside must not be called with the lock
            // held.
            database_.db().lock().letWaitersIn();
            database_.checkpointAside();
        }
        for (const auto& conflict : answer->conflicts) {
            const auto envelope = conflict.deleted ? std::nullopt : open(conflict, key);
            resolveConflict(conflict, envelope, pushed, report);
            database_.db().lock().letWaitersIn();
            database_.checkpointAside();
        }
        conflictCount += static_cast<int64_t>(answer->conflicts.size());
        // Checked only once the whole answer is recorded; stopping earlier would leave accepted
        // rows dirty and send them again.
        if (task.isCancelled()) return std::unexpected(Cancelled{});
    }
}

// Applies the server's version with force. When that changes nothing, the pushed row may still
// hold its old sequence, for instance because the server's payload does not open or the row has no
// remote id to be found by. It then adopts the conflict's sequence, since pushing on the old one
// would meet the same conflict.
void SyncEngine::resolveConflict(const PullResponse::Change& conflict, const std::optional<Envelope>& envelope,
                                 const std::map<std::pair<std::string, std::string>, SyncRecord>& pushed,
                                 SyncReport& report) {
    LockedTransaction transaction(database_.db());
    if (applyOpened(conflict, envelope, true)) {
        report.changedCollections.insert(conflict.collection);
        return;
    }
    auto it = pushed.find({conflict.collection, conflict.id});
    if (it == pushed.end()) return;
    const auto current = database_.record(it->second.collection, it->second.key);
    // applyOpened has already rebased or merged the row onto this sequence.
    if (current && current->serverSeq == conflict.seq) return;
    database_.rebasePending(it->second.collection, it->second.key, conflict.seq, conflict.id);
}

std::optional<SyncEngine::Envelope> SyncEngine::open(const Change& change, const SecretKey& key) {
    auto clear = SyncCrypto::openRecord(key, change.collection, change.id, change.keyVersion, change.payload);
    if (!clear) return std::nullopt;
    try {
        return Envelope::fromJson(json::parse(*clear));
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

void SyncEngine::applyPage(const std::vector<Change>& changes, const SecretKey& key, SyncReport& report) {
    // Opened first, outside the mirror's lock: decryption needs no mirror.
    std::vector<std::optional<Envelope>> envelopes;
    envelopes.reserve(changes.size());
    // Runs parallel to `changes` by index. An empty entry means a deletion or a payload that did
    // not open; change.deleted tells which.
    for (const auto& change : changes) envelopes.push_back(change.deleted ? std::nullopt : open(change, key));

    // Each change is read and written inside a transaction; consecutive changes
    // share one for at most a short slice, so that a page costs few commits while
    // the main thread never waits long for the connection.
    size_t next = 0;
    while (next < changes.size()) {
        {
            LockedTransaction transaction(database_.db());
            const auto sliceEnd = std::chrono::steady_clock::now() + kWriteSlice;
            // The time is checked after a change, not before, so each transaction handles at least
            // one and the page always advances, however short the slice.
            do {
                const auto& change = changes[next];
                const auto& envelope = envelopes[next];
                ++next;
                if (!change.deleted && !envelope) continue;  // dropped silently
                if (applyOpened(change, envelope, false)) {
                    // Counts only changes that applyOpened reports as taken over, so the total can
                    // be smaller than the number of changes received.
                    ++report.pulled;
                    report.changedCollections.insert(change.collection);
                }
            } while (next < changes.size() && std::chrono::steady_clock::now() < sliceEnd);
        }
        database_.db().lock().letWaitersIn();
        database_.checkpointAside();
    }
}

// Puts a single change through the same decision as a pulled page, opening the payload before
// taking the lock. True means the mirror's content changed.
bool SyncEngine::applyRemoteChange(const std::string& collection, const std::string& id, int64_t seq, bool deleted,
                                   const std::string& payload, int64_t keyVersion, const SecretKey& key, bool force) {
    const Change change{collection, id, seq, deleted, payload, keyVersion};
    std::optional<Envelope> envelope;
    if (!deleted) {
        envelope = open(change, key);
        if (!envelope) return false;  // dropped silently; the mirror is not touched
    }
    LockedTransaction transaction(database_.db());
    return applyOpened(change, envelope, force);
}

// Runs the hook, if one is set, at the point where applyOpened has read the row but not yet
// written it, with the transaction still open.
void SyncEngine::betweenReadAndWrite() {
    if (betweenReadAndWrite_) betweenReadAndWrite_();
}

// Needs an open transaction, as its callers provide, since each write relies on the row read just
// before. False covers more than "nothing written": a rebase, or a merge that leaves the local
// payload as it was, also returns false. `force` matters only for a live change meeting a clean
// row.
bool SyncEngine::applyOpened(const Change& change, const std::optional<Envelope>& envelope, bool force) {
    if (change.deleted) {
        const auto row = database_.recordByRemoteID(change.collection, change.id);
        betweenReadAndWrite();
        if (!row) return false;
        // With the row at sequence 5 and the deletion at 9, the row moves to 9 and stays pending,
        // so the next push is based on the deletion and brings the record back.
        if (row->dirty && !row->deleted && row->serverSeq < change.seq) {
            // The local edit wins over the deletion and goes on top of it.
            database_.rebasePending(change.collection, row->key, change.seq, change.id);
            return false;
        }
        database_.deleteRecord(change.collection, row->key);
        return true;
    }
    if (!envelope) return false;

    const auto row = database_.record(change.collection, envelope->k);
    betweenReadAndWrite();
    if (row && row->dirty && row->deleted) {
        // Local deletion against a live server version: the later time wins and a tie goes to the
        // deletion. Deleted at 100 against a change at 100 stays deleted and pending; against 101
        // the record returns, clean.
        if (row->modifiedAt >= envelope->m) {
            database_.rebasePending(change.collection, envelope->k, change.seq, change.id);
            return false;
        }
        database_.storeRemote(change.collection, envelope->k, envelope->v, envelope->m, change.seq, false, change.id);
        return true;
    }
    if (row && row->dirty) {
        const Merge merged = mergeItems(change.collection, *row, envelope->v, envelope->m);
        // Counts a resolved conflict only when the payloads differ as text; equal ones need just
        // the new sequence.
        if (row->json != envelope->v) merges_.fetch_add(1);
        database_.storeRemote(change.collection, envelope->k, merged.payload, merged.modifiedAt, change.seq,
                              merged.pending, change.id);
        return merged.payload != row->json;
    }
    // Skips what the mirror already has, such as this device's own push: acknowledged at 12 while
    // the cursor stood at 10, it comes back in the next pull. A conflict answer is stored
    // regardless.
    if (row && row->serverSeq >= change.seq && !force) return false;
    database_.storeRemote(change.collection, envelope->k, envelope->v, envelope->m, change.seq, false, change.id);
    return true;
}

// Combines two live versions of one record. The result is pending only when it holds something the
// server's version lacks; otherwise the row becomes clean and nothing is sent back.
SyncEngine::Merge SyncEngine::mergeItems(const std::string& collection, const SyncRecord& local,
                                         std::string_view remotePayload, double remoteTime) {
    const double newerTime = std::max(local.modifiedAt, remoteTime);
    // If the merged item cannot be encoded, the server's payload is used in its place.
    const auto encodedOr = [&](const auto& item) {
        auto encoded = syncPayloadEncoder.encode(item);
        return encoded ? std::move(*encoded) : std::string(remotePayload);
    };
    if (collection == "history") {
        auto mine = syncPayloadDecoder.decode<HistorySyncItem>(local.json);
        auto theirs = syncPayloadDecoder.decode<HistorySyncItem>(remotePayload);
        if (mine && theirs) {
            const HistorySyncItem& newer = mine->lastVisit >= theirs->lastVisit ? *mine : *theirs;
            HistorySyncItem merged;
            merged.url = theirs->url;
            // The title of the later visit wins (mine on a tie), but an empty title never replaces
            // one that is known.
            merged.title = !newer.title.empty() ? newer.title : !mine->title.empty() ? mine->title : theirs->title;
            merged.lastVisit = std::max(mine->lastVisit, theirs->lastVisit);
            // The larger count, not the sum: both sides may include the same visits, and adding
            // would inflate the count at every merge. Mine with 5 visits, last at 100, and theirs
            // with 3, last at 200, give 5 visits, last at 200, pending because 5 exceeds 3.
            merged.visitCount = std::max(mine->visitCount, theirs->visitCount);
            const bool pending = merged.title != theirs->title || mine->visitCount > theirs->visitCount ||
                                 mine->lastVisit > theirs->lastVisit;
            return {encodedOr(merged), newerTime, pending};
        }
    } else if (collection == "searches") {
        auto mine = syncPayloadDecoder.decode<SearchHistoryItem>(local.json);
        auto theirs = syncPayloadDecoder.decode<SearchHistoryItem>(remotePayload);
        if (mine && theirs) {
            SearchHistoryItem merged;
            merged.query = theirs->query;
            merged.lastUsed = std::max(mine->lastUsed, theirs->lastUsed);
            merged.count = std::max(mine->count, theirs->count);
            const bool pending = mine->lastUsed > theirs->lastUsed || mine->count > theirs->count;
            return {encodedOr(merged), newerTime, pending};
        }
    }
    // For other collections, or when either payload does not decode, the later version wins whole.
    // On equal times the server's is taken and the row becomes clean, so a tie causes no further
    // push.
    if (local.modifiedAt > remoteTime) return {local.json, local.modifiedAt, true};
    return {std::string(remotePayload), remoteTime, false};
}

}  // namespace quarn
