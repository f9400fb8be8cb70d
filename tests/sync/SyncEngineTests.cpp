/*
 * Runs a sync engine against a fake backend and fake sync server, and checks what it sends, what
 * it stores in the device's mirror database and how each run ends. Most engine tests build on a
 * fixture that creates an account and a first device; cases that need a server state of their own
 * build a separate backend and device inside the loop. A run fetches the key state, pulls pages
 * from a stored cursor and then pushes dirty rows, so tests arm a held, failed or scripted answer
 * before starting it. Completions arrive through a shared scheduler, which the test has to pump
 * until the outcome is set. Wire decoding, sealing and the rules for applying one remote change
 * are also tested directly, without a whole run.
 */
#include "sync/SyncEngine.hpp"

#include "support/ScratchFolder.hpp"
#include "support/WaitableScheduler.hpp"
#include "support/account/BackendTestSupport.hpp"
#include "support/account/FakeBackend.hpp"
#include "support/sync/FakeSyncServer.hpp"
#include "support/sync/SecretPrinters.hpp"
#include "sync/HistorySyncItem.hpp"
#include "sync/SearchHistoryItem.hpp"
#include "sync/SyncCrypto.hpp"
#include "sync/SyncPayloadDecoder.hpp"
#include "sync/SyncPayloadEncoder.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;
using namespace quarn;
using quarn::test::FakeBackend;
using quarn::test::FakeSyncServer;
using quarn::test::ScratchFolder;
using quarn::test::WaitableScheduler;
using Change = SyncEngine::PullResponse::Change;
using Envelope = SyncEngine::Envelope;
using Outcome = SyncEngine::Outcome<SyncReport>;
using Reply = FakeBackend::Reply;
using Route = FakeSyncServer::Route;

namespace {

// Takes seconds, fractions included, and converts through milliseconds: at(1000) is built from
// 1,000,000 ms. The result is dereferenced unchecked, so pass only times that the conversion
// accepts.
Date at(double seconds) { return *dateFromMillisecondsSince1970(seconds * 1000); }

// Goes through the real payload encoder because several tests compare whole JSON strings with rows
// the engine wrote. Hand-written JSON could differ in key order or number format and fail for no
// good reason.
std::string historyJson(const std::string& url, const std::string& title, double lastVisit, int64_t visits) {
    return *syncPayloadEncoder.encode(HistorySyncItem{url, title, at(lastVisit), visits});
}

// The parameters are in a different order from the item's fields: the query comes first here and
// last in SearchHistoryItem.
std::string searchJson(const std::string& query, int64_t count, double lastUsed) {
    return *syncPayloadEncoder.encode(SearchHistoryItem{count, at(lastUsed), query});
}

// Text for assertion messages. The error is a variant, so whatever is neither a SyncFailure nor a
// BackendError falls through to "cancelled".
std::string describe(const Outcome& outcome) {
    if (outcome) return "a report";
    if (auto* failure = std::get_if<SyncFailure>(&outcome.error())) return "SyncFailure " + std::to_string(int(*failure));
    if (auto* error = std::get_if<BackendError>(&outcome.error())) return "BackendError " + error->code;
    return "cancelled";
}

// Null covers a successful run as well as a SyncFailure or a cancellation, so one ASSERT_TRUE on
// the pointer rules out all three. The pointer refers into the outcome, which must therefore
// outlive it; callers keep the outcome in a local variable.
const BackendError* backendErrorOf(const Outcome& outcome) {
    return outcome ? nullptr : std::get_if<BackendError>(&outcome.error());
}

// A sealed change as another device holding `key` would push it.
Change sealedChange(const SecretKey& key, const std::string& collection, const Envelope& envelope, int64_t seq,
                    std::optional<std::string> id = std::nullopt, int64_t keyVersion = 1) {
    // Without an explicit id, it is derived from the record's plain key, the collection and the
    // account key. Sealing the same record twice thus names the same server record, which the
    // overwrite and conflict tests rely on.
    const std::string identifier = id.value_or(SyncCrypto::recordIdentifier(envelope.k, collection, key));
    // Collection, identifier and key version go into the seal and also travel in the clear beside
    // it. Tests that change one of the clear copies afterwards expect the payload no longer to
    // open.
    return {collection, identifier, seq, false,
            SyncCrypto::sealRecord(key, collection, identifier, keyVersion, json::write(envelope.toJson())), keyVersion};
}

// One device: its mirror, its backend client with its own session, its engine.
struct Device {
    // The key callback captures this and reads accountKey when it is called, not at construction,
    // so a test can remove the key from a finished device. A Device has to stay at one address for
    // that; the mutex member already rules out copying and moving.
    Device(WaitableScheduler& scheduler, FakeBackend& backend, const std::filesystem::path& file, std::string token,
           std::optional<SecretKey> key, BackendClient::Options options)
        : mirror(file),
          client(scheduler, backend.configuration(), [token] { return std::optional<std::string>(token); },
                 std::move(options)),
          accountKey(std::move(key)),
          engine(scheduler, mirror, client, [this] {
              std::lock_guard lock(keyMutex);
              return accountKey;
          }) {}

    SyncDatabase mirror;
    BackendClient client;
    // Guards accountKey, which the engine reads through its callback while a test may change it.
    // Hold it for direct writes to the key as well.
    std::mutex keyMutex;
    std::optional<SecretKey> accountKey;
    // Declared last so that it is built after the mirror, client and key it works with, and
    // destroyed before them. Moving it up would let its callback outlive the mutex and key.
    SyncEngine engine;
};

// Members are initialised in declaration order and the later ones use the earlier ones: the
// account needs the server and the key, and the first device needs the scheduler, backend, folder,
// key and token. Reordering them would read members that are not yet built. GoogleTest makes a new
// fixture for each test, so no state carries over.
class SyncEngineTest : public ::testing::Test {
protected:
    FakeBackend backend;
    FakeSyncServer server{backend};
    WaitableScheduler scheduler;
    ScratchFolder folder{"sync-engine"};
    const SecretKey key = SecretKey::random();
    const FakeSyncServer::Account account = server.newAccount(key);
    std::unique_ptr<Device> first = makeDevice("first.sqlite", account.firstToken);

    // Devices made here share the backend, the scheduler and the account key but have separate
    // mirror files, so give each a different name. Pass a short idle timeout only where an answer
    // is meant to stall; otherwise 5 s applies.
    std::unique_ptr<Device> makeDevice(const std::string& name, const std::string& token,
                                       std::optional<std::chrono::milliseconds> idleTimeout = std::nullopt) {
        auto options = backend.clientOptions();
        options.idleTimeout = idleTimeout.value_or(5s);
        options.totalTimeout = 20s;
        return std::make_unique<Device>(scheduler, backend, folder / name, token, key, options);
    }

    // Starts a run and pumps the scheduler until its completion has been called. The 30 s limit is
    // longer than the 20 s total timeout of the client options, so a request that times out can
    // still report its own error first.
    Outcome runSync(Device& device) {
        std::optional<Outcome> outcome;
        device.engine.sync([&](Outcome o) { outcome = std::move(o); });
        EXPECT_TRUE(scheduler.runUntil([&] { return outcome.has_value(); }, 30s));
        // By the time the completion is seen, the engine must have left its running state;
        // otherwise a sync started straight afterwards would get the empty answer meant for
        // overlapping calls.
        EXPECT_FALSE(device.engine.running());
        // If the wait ran out there is no outcome to return. Substituting Cancelled makes the
        // caller's next assertion fail normally instead of dereferencing an empty optional.
        return outcome.value_or(std::unexpected(SyncEngine::Cancelled{}));
    }

    // Query strings of the pulls received so far in this fixture's backend, over all runs and
    // devices. Tests with several runs therefore look at the last entries rather than the whole
    // list.
    std::vector<std::string> pullQueries() {
        std::vector<std::string> out;
        for (const auto& r : backend.requestsTo("GET", "/api/sync/pull")) out.push_back(r.query);
        return out;
    }

    // Parsed bodies of the pushes received so far. Their number is the number of push requests,
    // which is how batches and passes are counted.
    std::vector<Json> pushBodies() {
        std::vector<Json> out;
        for (const auto& r : backend.requestsTo("POST", "/api/sync/push")) out.push_back(json::parse(r.body));
        return out;
    }

    // Row i is modified at from + i, so the rows have distinct, rising times and row 0 is the
    // oldest. The test for push order depends on that.
    void addHistoryRows(Device& device, int count, double from = 1000) {
        for (int i = 0; i < count; ++i) {
            const std::string url = "https://site.test/page/" + std::to_string(i);
            device.mirror.upsertLocal("history", url, historyJson(url, "Page " + std::to_string(i), from + i, 1),
                                      from + i);
        }
    }

    // Stores `count` history records on the server as another device would.
    void putRemoteHistory(int count) {
        // Record i has the same URL, and so the same identifier, on each call. A second call with
        // count 1 therefore replaces record 0 instead of adding one.
        for (int i = 0; i < count; ++i) {
            const std::string url = "https://remote.test/" + std::to_string(i);
            // The seq of 0 is a filler: put returns the sequence under which the server filed the
            // change, and tests read the real values back from the server's records.
            server.put(account.userId,
                       sealedChange(key, "history", {url, 500.0 + i, historyJson(url, "R", 500.0 + i, 1)}, 0));
        }
    }
};

// ---------------------------------------------------------------------------
// Wire records

struct DecodeCase {
    const char* name;
    std::function<void(const Json&)> decode;
    const char* text;
    bool valid;
};

// These three wrappers give the decoders one signature for the case table and drop the decoded
// value, since the tests look only at whether decoding throws.
void decodePull(const Json& j) { SyncEngine::PullResponse::fromJson(j); }
void decodePush(const Json& j) { SyncEngine::PushResponse::fromJson(j); }
void decodeKeys(const Json& j) { SyncEngine::KeyState::fromJson(j); }

// One bad change must make the whole answer throw, even when a good one stands before it; a partly
// decoded page could move the cursor past a change that was lost. Unknown keys are tolerated, as
// the "extra" entry in the shared prefix shows.
TEST(SyncEngineWire, DecodersRefuseTheWholeAnswerForAnyMissingNullOrMistypedKey) {
    const std::string change = R"({"collection":"history","id":"a","seq":4,"deleted":false,"payload":"p","keyVersion":1})";
    const std::string deletion = R"({"collection":"history","id":"a","seq":4,"deleted":true,"payload":"","keyVersion":1})";
    const std::string noPayload = R"({"collection":"history","id":"a","seq":4,"deleted":true,"keyVersion":1})";
    const std::string nullSeq = R"({"collection":"history","id":"a","seq":null,"deleted":true,"payload":"","keyVersion":1})";
    const std::string textSeq = R"({"collection":"history","id":"a","seq":"4","deleted":true,"payload":"","keyVersion":1})";
    // Left open on purpose: each case appends its changes and the closing "]}". The scalars before
    // it are valid, so a failure in those cases comes from the changes.
    const std::string pull = R"({"next":4,"latest":9,"more":false,"extra":1,"changes":[)";
    const std::vector<std::pair<std::string, bool>> pulls = {
        {pull + change + "]}", true},
        {pull + deletion + "," + change + "]}", true},
        {pull + change + "," + noPayload + "]}", false},
        {pull + change + "," + nullSeq + "]}", false},
        {pull + textSeq + "]}", false},
        {R"({"changes":[],"next":4,"latest":9})", false},
        {R"({"changes":[],"next":4.5,"latest":9,"more":true})", false},
        {R"({"changes":null,"next":4,"latest":9,"more":true})", false},
        {R"({"changes":[],"next":4,"latest":9,"more":"true"})", false},
        {R"({"changes":[1],"next":4,"latest":9,"more":true})", false},
    };
    for (const auto& [text, valid] : pulls) {
        SCOPED_TRACE(text);
        if (valid) {
            EXPECT_NO_THROW(decodePull(json::parse(text)));
        } else {
            EXPECT_THROW(decodePull(json::parse(text)), JsonError);
        }
    }
    // For the key check, null is a valid answer while a number is refused. Valid key states appear
    // both with and without isHolder, so that key is optional to the decoder.
    const DecodeCase cases[] = {
        {"push answer", decodePush, R"({"applied":[{"collection":"c","id":"i","seq":2}],"conflicts":[],"latest":2})", true},
        {"applied without seq", decodePush, R"({"applied":[{"collection":"c","id":"i"}],"conflicts":[],"latest":2})", false},
        {"conflict without payload", decodePush,
         R"({"applied":[],"conflicts":[{"collection":"c","id":"i","seq":2,"deleted":true,"keyVersion":1}],"latest":2})",
         false},
        {"no latest", decodePush, R"({"applied":[],"conflicts":[]})", false},
        {"key state", decodeKeys, R"({"initialized":true,"keyCheck":"ab","isHolder":false})", true},
        {"key check null", decodeKeys, R"({"initialized":true,"keyCheck":null})", true},
        {"key check number", decodeKeys, R"({"initialized":true,"keyCheck":5})", false},
        {"initialized null", decodeKeys, R"({"initialized":null})", false},
        {"not an object", decodeKeys, R"([true])", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.valid) {
            EXPECT_NO_THROW(c.decode(json::parse(c.text)));
        } else {
            EXPECT_THROW(c.decode(json::parse(c.text)), JsonError);
        }
    }
}

TEST(SyncEngineWire, APushedDeletionHasNoPayloadKeyAndALiveChangeHasOne) {
    const SyncEngine::PushRequest request{{{"history", "a", 3, true, std::nullopt, 1}, {"history", "b", 0, false, "box", 1}}};
    // Compares exact text, so the keys must come out in alphabetical order. A deletion, whose
    // payload is nullopt, has no payload key at all rather than a null or an empty string.
    EXPECT_EQ(json::write(request.toJson()),
              R"({"changes":[{"baseSeq":3,"collection":"history","deleted":true,"id":"a","keyVersion":1},)"
              R"({"baseSeq":0,"collection":"history","deleted":false,"id":"b","keyVersion":1,"payload":"box"}]})");
    // The rule also holds when reading: a deletion with a payload key is refused even if the
    // payload is empty.
    EXPECT_THROW(SyncEngine::PushChange::fromJson(
                     json::parse(R"({"baseSeq":3,"collection":"c","deleted":true,"id":"a","keyVersion":1,"payload":""})")),
                 JsonError);
}

// ---------------------------------------------------------------------------
// Sealed envelopes

TEST_F(SyncEngineTest, ASealedRecordOpensOnlyForItsCollectionIdentifierAndKeyVersion) {
    const Envelope envelope{"https://a.test/", 12.5, historyJson("https://a.test/", "A", 12.5, 1)};
    const Change sealed = sealedChange(key, "history", envelope, 2, "id-1");
    // Establishes that the untouched change opens. Without this, the refusals below could come
    // from a broken fixture instead of the edited field.
    ASSERT_EQ(FakeSyncServer::open(sealed, key), envelope);

    struct Case {
        const char* name;
        Change change;
        bool opens;
    };
    // Copies the sealed change and edits the copy, so the cases stay independent and a relabelled
    // one keeps its original payload.
    auto with = [&](auto edit) {
        Change c = sealed;
        edit(c);
        return c;
    };
    // The two version cases belong together. Sealed as 1 and labelled 2 fails, while sealed and
    // labelled 2 opens, so the version must match the seal but is not fixed at 1.
    const Case cases[] = {
        {"as sealed", sealed, true},
        {"as bookmarks", with([](Change& c) { c.collection = "bookmarks"; }), false},
        {"under another id", with([](Change& c) { c.id = "id-2"; }), false},
        {"under key version 2", with([](Change& c) { c.keyVersion = 2; }), false},
        {"sealed and read as version 2", sealedChange(key, "history", envelope, 2, "id-1", 2), true},
        {"not base64", with([](Change& c) { c.payload = "%%%"; }), false},
        {"shorter than a box", with([](Change& c) { c.payload = base64::encode(Bytes(27, 1)); }), false},
        {"under another account key", sealedChange(SecretKey::random(), "history", envelope, 2, "id-1"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new mirror per case, because a row left by a case that opened would satisfy the lookup
        // in a later one that should store nothing.
        SyncDatabase mirror;
        // The callback has no key to offer, which does not matter here: applyRemoteChange gets the
        // key as an argument.
        SyncEngine engine(scheduler, mirror, first->client, [] { return std::nullopt; });
        EXPECT_EQ(engine.applyRemoteChange(c.change.collection, c.change.id, c.change.seq, false, c.change.payload,
                                           c.change.keyVersion, key, false),
                  c.opens);
        // Looks the row up by the envelope's plain key, which the change itself does not show.
        // Finding it proves that the key was taken from the opened payload.
        EXPECT_EQ(mirror.record(c.change.collection, envelope.k).has_value(), c.opens);
    }
}

TEST_F(SyncEngineTest, AnEnvelopeValueWithQuotesAndLineBreaksSurvivesByteForByte) {
    // As a whole this is not valid JSON, because loose text follows the closing brace. The engine
    // must carry the value as an opaque string; parsing and writing it again would fail or change
    // bytes.
    const std::string value = "{\"note\":\"say \\\"hi\\\"\\nand\\r\\nbye\",\"raw\":\"tab\\there\"}\n  \"loose\" quote\n";
    first->mirror.upsertLocal("notes", "n1", value, 42.25);
    ASSERT_TRUE(runSync(*first));

    const auto stored = server.records(account.userId);
    ASSERT_EQ(stored.size(), 1u);
    const auto envelope = FakeSyncServer::open(stored[0], key);
    ASSERT_TRUE(envelope);
    EXPECT_EQ(envelope->v, value);
    EXPECT_EQ(envelope->k, "n1");
    EXPECT_EQ(envelope->m, 42.25);

    // The second device starts with an empty mirror, so its copy can only have come through the
    // server. This checks the opening side as well as the sealing side.
    auto second = makeDevice("second.sqlite", account.secondToken);
    ASSERT_TRUE(runSync(*second));
    EXPECT_EQ(second->mirror.record("notes", "n1")->json, value);
}

// ---------------------------------------------------------------------------
// Runs

TEST_F(SyncEngineTest, TheFirstRunResetsAndPullsFromZeroAndLaterRunsContinue) {
    // State from another key: a remote id, a server sequence and a tombstone.
    first->mirror.storeRemote("history", "https://old.test/", historyJson("https://old.test/", "O", 5, 1), 5, 9, false,
                              "old-id");
    // Builds a tombstone the server would know about: insert the row, acknowledge it so that it
    // gets a remote id and seq 4, then delete it locally.
    first->mirror.upsertLocal("history", "https://gone.test/", historyJson("https://gone.test/", "G", 6, 1), 6);
    first->mirror.acknowledge(*first->mirror.record("history", "https://gone.test/"), "gone-id", 4);
    first->mirror.deleteLocal("history", "https://gone.test/", 7);
    // A cursor without a stored key check is what the run has to distrust. Had it been kept, the
    // pull would have asked for since=77 and missed the two remote records.
    first->mirror.setMetaValue("cursor", "77");
    putRemoteHistory(2);

    const auto report = runSync(*first);
    ASSERT_TRUE(report) << describe(report);
    EXPECT_EQ(pullQueries(), std::vector<std::string>{"since=0&limit=500"});
    EXPECT_EQ(first->mirror.metaValue("keyCheck"), SyncCrypto::keyCheck(key));
    EXPECT_EQ(report->pulled, 2);
    EXPECT_EQ(report->pushed, 1);  // the old row, as new; the tombstone went with the reset
    const auto pushes = pushBodies();
    ASSERT_EQ(pushes.size(), 1u);
    ASSERT_EQ(pushes[0]["changes"].size(), 1u);
    // The row was stored at seq 9 under "old-id", yet it is sent with base 0 and an identifier
    // derived from the current key. The reset must clear both values, or the push would refer to a
    // record this account does not have.
    EXPECT_EQ(pushes[0]["changes"][0]["baseSeq"], 0);
    EXPECT_EQ(pushes[0]["changes"][0]["id"], SyncCrypto::recordIdentifier("https://old.test/", "history", key));
    EXPECT_TRUE(first->mirror.metaValue("lastSync"));
    const std::string cursor = *first->mirror.metaValue("cursor");

    putRemoteHistory(1);  // overwrites remote.test/0 with a newer version
    ASSERT_TRUE(runSync(*first));
    // The key check is now stored and matches, so the second run skips the reset and continues
    // from the cursor the first one left.
    EXPECT_EQ(pullQueries().back(), "since=" + cursor + "&limit=500");
    EXPECT_EQ(first->mirror.metaValue("keyCheck"), SyncCrypto::keyCheck(key));
}

TEST_F(SyncEngineTest, PendingRowsGoInBatchesOfTwoHundred) {
    addHistoryRows(*first, 450);
    const auto report = runSync(*first);
    ASSERT_TRUE(report) << describe(report);
    std::vector<size_t> sizes;
    for (const auto& body : pushBodies()) sizes.push_back(body["changes"].size());
    // 450 rows make two full batches and a rest: 200 + 200 + 50. Each acknowledged batch leaves
    // the pending set, so the next request takes the rows after it.
    EXPECT_EQ(sizes, (std::vector<size_t>{200, 200, 50}));
    EXPECT_EQ(report->pushed, 450);
    EXPECT_EQ(first->mirror.dirtyCount(), 0);
    EXPECT_EQ(server.records(account.userId).size(), 450u);
    // Oldest change first.
    EXPECT_EQ(FakeSyncServer::open(server.records(account.userId).front(), key)->k, "https://site.test/page/0");
}

TEST_F(SyncEngineTest, ARowEditedWhileItsPushIsInFlightIsAcknowledgedButStaysDirty) {
    addHistoryRows(*first, 2);
    // The hold has to be armed before the sync starts. Once the gate is reached, the rows have
    // been read and sent but no answer has come back, which is the window the edit must fall into.
    auto gate = server.holdNext(Route::push);
    std::optional<Outcome> outcome;
    first->engine.sync([&](Outcome o) { outcome = std::move(o); });
    ASSERT_TRUE(gate->waitUntilReached());
    const std::string edited = "https://site.test/page/1";
    // The new time, 5000, is later than the 1001 the row was sent with, so the stored row no
    // longer matches the version in the request.
    first->mirror.upsertLocal("history", edited, historyJson(edited, "Edited", 5000, 2), 5000);
    gate->release();
    ASSERT_TRUE(scheduler.runUntil([&] { return outcome.has_value(); }));
    ASSERT_TRUE(*outcome) << describe(*outcome);

    // Both rows count as pushed, the edited one included, because the server did accept the
    // version it was sent.
    EXPECT_EQ((*outcome)->pushed, 2);
    EXPECT_EQ(pushBodies().size(), 1u);  // not sent again in the same pass
    const auto row = first->mirror.record("history", edited);
    ASSERT_TRUE(row);
    // The acknowledgement records the remote id and sequence but must not clear the dirty flag, or
    // the edit would stay on this device. With the new sequence as its base, the next push does
    // not conflict with the device's own earlier one.
    EXPECT_TRUE(row->dirty);
    EXPECT_EQ(row->remoteID, SyncCrypto::recordIdentifier(edited, "history", key));
    EXPECT_GT(row->serverSeq, 0);
    EXPECT_FALSE(first->mirror.record("history", "https://site.test/page/0")->dirty);
}

TEST_F(SyncEngineTest, ConflictsOnEveryPushEndAfterFourPassesAndStillFinishTheRun) {
    addHistoryRows(*first, 3);
    server.setConflictEverything(true);
    const auto report = runSync(*first);
    ASSERT_TRUE(report) << describe(report);
    // Conflicts start another pass, and the limit of four keeps a server that refuses everything
    // from holding the run forever. Reaching it is not an error: the run reports success, writes
    // lastSync and leaves the three rows dirty for next time.
    EXPECT_EQ(pushBodies().size(), 4u);
    EXPECT_EQ(report->pushed, 0);
    EXPECT_TRUE(first->mirror.metaValue("lastSync"));
    EXPECT_EQ(first->mirror.dirtyCount(), 3);
}

TEST_F(SyncEngineTest, AFailureOnTheSecondPageKeepsTheFirstPageAndItsCursorWithoutLastSync) {
    // One record more than the page limit of 500, so exactly one change is left for a second page.
    putRemoteHistory(501);
    // Holding the first pull allows the failure to be armed while that request is already under
    // way. Arming it before the sync would fail the first page instead of the second.
    auto gate = server.holdNext(Route::pull);
    std::optional<Outcome> outcome;
    first->engine.sync([&](Outcome o) { outcome = std::move(o); });
    ASSERT_TRUE(gate->waitUntilReached());
    server.failNext(Route::pull, Reply::error(503, "unavailable", "Try later.", 30));
    gate->release();
    ASSERT_TRUE(scheduler.runUntil([&] { return outcome.has_value(); }));

    const auto* error = backendErrorOf(*outcome);
    ASSERT_TRUE(error) << describe(*outcome);
    EXPECT_EQ(error->status, 503);
    EXPECT_EQ(error->retryAfter, 30);
    EXPECT_EQ(first->mirror.liveRecordCount("history"), 500);
    // Index 499 is the 500th record, the last one on page one. The cursor must be stored together
    // with progress that is really in the mirror, so that the next run neither repeats the page
    // nor skips record 501.
    EXPECT_EQ(first->mirror.cursor(), server.records(account.userId)[499].seq);
    EXPECT_FALSE(first->mirror.metaValue("lastSync"));
    EXPECT_TRUE(pushBodies().empty());

    // The next run continues from the stored cursor.
    const auto report = runSync(*first);
    ASSERT_TRUE(report) << describe(report);
    EXPECT_EQ(report->pulled, 1);
    EXPECT_EQ(pullQueries().back(), "since=" + std::to_string(server.records(account.userId)[499].seq) + "&limit=500");
}

// An overlapping call is answered at once with success and an empty report. It neither waits for
// the first run nor starts requests of its own, hence the single key request at the end.
TEST_F(SyncEngineTest, ASecondSyncDuringTheKeyRequestAnswersEmptyWithoutARequest) {
    auto gate = server.holdNext(Route::keys);
    std::optional<Outcome> firstOutcome, secondOutcome;
    first->engine.sync([&](Outcome o) { firstOutcome = std::move(o); });
    ASSERT_TRUE(gate->waitUntilReached());
    EXPECT_TRUE(first->engine.running());
    first->engine.sync([&](Outcome o) { secondOutcome = std::move(o); });
    ASSERT_TRUE(scheduler.runUntil([&] { return secondOutcome.has_value(); }));
    ASSERT_TRUE(*secondOutcome);
    // The first star opens the optional, the second the outcome inside it. The line before has
    // checked that the outcome holds a report.
    EXPECT_EQ(**secondOutcome, SyncReport{});
    EXPECT_FALSE(firstOutcome);
    gate->release();
    ASSERT_TRUE(scheduler.runUntil([&] { return firstOutcome.has_value(); }));
    EXPECT_TRUE(*firstOutcome);
    EXPECT_EQ(backend.requestsTo("GET", "/api/sync/keys").size(), 1u);
}

TEST_F(SyncEngineTest, KeyProblemsEndTheRunBeforeAnythingIsPulledOrPushed) {
    struct Case {
        const char* name;
        // Called after the device and its mirror are set up and before the run, to create the one
        // problem the case is about.
        std::function<void(FakeBackend&, FakeSyncServer&, const std::string& userId, Device&)> arrange;
        SyncFailure failure;
        // Zero where the device has no key, since the run then ends before asking the server; one
        // where the answer to the key request reveals the problem.
        size_t keyRequests;
    };
    const Case cases[] = {
        {"no account key on the device",
         [](FakeBackend&, FakeSyncServer&, const std::string&, Device& device) {
             std::lock_guard lock(device.keyMutex);
             device.accountKey.reset();
         },
         SyncFailure::keyUnavailable, 0},
        {"sync not set up",
         [](FakeBackend&, FakeSyncServer& server, const std::string& userId, Device&) {
             server.setInitialized(userId, false);
         },
         SyncFailure::keyUnavailable, 1},
        {"no key check",
         [](FakeBackend& backend, FakeSyncServer&, const std::string&, Device&) { backend.setOmitKeyCheck(true); },
         SyncFailure::keyUnavailable, 1},
        {"another key's check",
         [](FakeBackend&, FakeSyncServer& server, const std::string& userId, Device&) {
             server.initialize(userId, SecretKey::random());
         },
         SyncFailure::keyMismatch, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case changes server settings such as the omitted key check, so it gets its own
        // backend to keep them from reaching the next case.
        FakeBackend caseBackend;
        FakeSyncServer caseServer(caseBackend);
        ScratchFolder scratch("sync-key");
        const auto caseAccount = caseServer.newAccount(key);
        Device device(scheduler, caseBackend, scratch / "m.sqlite", caseAccount.firstToken, key,
                      caseBackend.clientOptions());
        device.mirror.upsertLocal("history", "https://x.test/", historyJson("https://x.test/", "X", 1, 1), 1);
        device.mirror.setMetaValue("cursor", "8");
        // Reads all rows with their columns, so the comparison after the run notices any change to
        // a sequence, remote id or dirty flag, not just missing rows.
        const auto before = device.mirror.fetchRecords("SELECT * FROM records");
        c.arrange(caseBackend, caseServer, caseAccount.userId, device);

        const auto outcome = runSync(device);
        ASSERT_FALSE(outcome);
        ASSERT_TRUE(std::holds_alternative<SyncFailure>(outcome.error())) << describe(outcome);
        EXPECT_EQ(std::get<SyncFailure>(outcome.error()), c.failure);
        EXPECT_EQ(caseBackend.requestsTo("GET", "/api/sync/keys").size(), c.keyRequests);
        EXPECT_TRUE(caseBackend.requestsTo("GET", "/api/sync/pull").empty());
        EXPECT_TRUE(caseBackend.requestsTo("POST", "/api/sync/push").empty());
        // Unlike the first run with a good key, a key problem must not trigger the reset. The rows
        // and the cursor of 8 stay, and no key check is stored that a later run could take as
        // confirmed.
        EXPECT_EQ(device.mirror.fetchRecords("SELECT * FROM records"), before);
        EXPECT_EQ(device.mirror.metaValue("cursor"), "8");
        EXPECT_FALSE(device.mirror.metaValue("keyCheck"));
    }
}

TEST_F(SyncEngineTest, CancellationEndsTheRunAtEachCheckpoint) {
    struct Case {
        const char* name;
        Route held;
        int remote;  // records on the server
        int local;   // pending rows
        // Counts include the request being held when the run is cancelled, so 1 means that no
        // further request of that kind followed.
        size_t pulls, pushes;
        bool pageApplied;
    };
    // The record counts make sure there is work left after the held request. With 501 remote
    // records a second page is due, and with 450 local rows a second batch is due; the counts show
    // that neither was asked for.
    const Case cases[] = {
        {"after the key check", Route::keys, 1, 1, 0, 0, false},
        {"between pull pages", Route::pull, 501, 1, 1, 0, true},
        {"at the start of a push pass", Route::pull, 1, 1, 1, 0, true},
        {"after a push answer", Route::push, 0, 450, 1, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeBackend caseBackend;
        FakeSyncServer caseServer(caseBackend);
        ScratchFolder scratch("sync-cancel");
        auto caseAccount = caseServer.newAccount(key);
        for (int i = 0; i < c.remote; ++i) {
            const std::string url = "https://remote.test/" + std::to_string(i);
            caseServer.put(caseAccount.userId, sealedChange(key, "history", {url, 1.0 * i, historyJson(url, "R", i, 1)}, 0));
        }
        Device device(scheduler, caseBackend, scratch / "m.sqlite", caseAccount.firstToken, key,
                      caseBackend.clientOptions());
        addHistoryRows(device, c.local);

        auto gate = caseServer.holdNext(c.held);
        std::optional<Outcome> outcome;
        Task task = device.engine.sync([&](Outcome o) { outcome = std::move(o); });
        ASSERT_TRUE(gate->waitUntilReached());
        // Cancelled while the answer is held, then released. The answer is still processed, which
        // is why the pull cases expect their page in the mirror, and the run stops at the next
        // checkpoint.
        task.cancel();
        gate->release();
        ASSERT_TRUE(scheduler.runUntil([&] { return outcome.has_value(); }));

        ASSERT_FALSE(*outcome);
        EXPECT_TRUE(std::holds_alternative<SyncEngine::Cancelled>(outcome->error())) << describe(*outcome);
        EXPECT_FALSE(device.engine.running());
        EXPECT_EQ(caseBackend.requestsTo("GET", "/api/sync/pull").size(), c.pulls);
        EXPECT_EQ(caseBackend.requestsTo("POST", "/api/sync/push").size(), c.pushes);
        // The local rows live under other URLs than the remote ones, so a count above c.local
        // means that remote rows were added.
        EXPECT_EQ(device.mirror.liveRecordCount("history") > c.local, c.pageApplied);
        EXPECT_FALSE(device.mirror.metaValue("lastSync"));
        if (c.held == Route::push) {
            // The first batch of 200 was acknowledged despite the cancellation, leaving 450 - 200
            // = 250. Dropping that answer would have sent rows again that the server already has.
            EXPECT_EQ(device.mirror.dirtyCount(), 250);
        }
    }
}

TEST_F(SyncEngineTest, ARequestFailureEndsTheRunWithTheBackendErrorUnchanged) {
    using Kind = BackendError::Kind;
    struct Case {
        const char* name;
        Route route;
        Reply reply;
        Kind kind;
        std::string code;
    };
    Reply html = Reply::raw(200, "<html>hello</html>", "text/html");
    Reply malformed = Reply::raw(200, "{\"changes\":[", "application/json");
    // The answer comes after 20 s, but the device for this case waits only 1 s for data, so the
    // client gives up long before.
    Reply stall;
    stall.json = Json::object();
    stall.delay = 20s;
    Reply dropped;
    dropped.json = Json{{"applied", Json::array()}};
    dropped.dropConnection = true;
    Reply bare(Reply::raw(500, "", "text/plain"));
    // The body is plain text without an error envelope, so the expected code is formed from the
    // status, http_429, and the wait of 12 s has to come from the header.
    Reply limited = Reply::raw(429, "slow down", "text/plain");
    limited.header("Retry-After", "12");
    const Case cases[] = {
        {"session gone", Route::pull, Reply::error(401, "unauthenticated", "Sign in again."), Kind::unauthenticated,
         "unauthenticated"},
        {"rate limited with a header", Route::push, limited, Kind::rateLimited, "http_429"},
        {"server error without an envelope", Route::pull, bare, Kind::server, "http_500"},
        {"not set up", Route::pull, Reply::error(409, "sync_not_initialized", "Set up sync."), Kind::server,
         "sync_not_initialized"},
        {"an HTML page", Route::keys, html, Kind::invalidResponse, "invalid_response"},
        {"malformed JSON", Route::pull, malformed, Kind::invalidResponse, "invalid_response"},
        {"a stall", Route::pull, stall, Kind::timeout, "timeout"},
        // How the cut shows (reset or short body) is the transport's; either is offline.
        {"a dropped connection", Route::push, dropped, Kind::offline, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A short wait for data only where the answer stalls.
        auto device = makeDevice(std::string("fail-") + c.name + ".sqlite", account.firstToken,
                                 c.reply.delay > 0ms ? std::optional(1s) : std::nullopt);
        // One pending row is needed for the push cases, as a run with nothing dirty would not
        // reach the armed failure. The row must still be dirty afterwards.
        device->mirror.upsertLocal("history", "https://x.test/", historyJson("https://x.test/", "X", 1, 1), 1);
        server.failNext(c.route, c.reply);
        const auto outcome = runSync(*device);
        const auto* error = backendErrorOf(outcome);
        ASSERT_TRUE(error) << describe(outcome);
        EXPECT_EQ(error->kind, c.kind);
        // An empty code means that the case does not fix one; only the kind is checked then.
        if (!c.code.empty()) {
            EXPECT_EQ(error->code, c.code);
        }
        if (c.reply.status == 429) {
            EXPECT_EQ(error->retryAfter, 12);
        }
        EXPECT_FALSE(device->mirror.metaValue("lastSync"));
        EXPECT_EQ(device->mirror.dirtyCount(), 1);
    }
}

TEST_F(SyncEngineTest, AMalformedChangeMakesThePageUnreadableAndAnEmptyPageWithMoreMovesOn) {
    putRemoteHistory(2);
    // Both runs use the same device. Because the page is refused as a whole, neither of its two
    // changes is stored and the next run starts from zero again.
    for (auto fault : {FakeSyncServer::PullFault::changeMissingKey, FakeSyncServer::PullFault::changeHoldingNull}) {
        server.injectIntoNextPull(fault);
        const auto outcome = runSync(*first);
        const auto* error = backendErrorOf(outcome);
        ASSERT_TRUE(error) << describe(outcome);
        EXPECT_EQ(error->code, "invalid_response");
        EXPECT_EQ(first->mirror.liveRecordCount("history"), 0);
    }
    // This page holds no changes but says that more follow. The engine must go on from its next
    // value instead of taking the empty list as the end.
    server.injectIntoNextPull(FakeSyncServer::PullFault::moreWithoutChanges);
    const auto report = runSync(*first);
    ASSERT_TRUE(report) << describe(report);
    EXPECT_EQ(report->pulled, 2);
    const auto queries = pullQueries();
    ASSERT_GE(queries.size(), 2u);
    // The failed runs above also left pulls in the list, so the check counts back from the end:
    // since=0 got the empty page and since=1 is the request that followed its next.
    EXPECT_EQ(queries[queries.size() - 2], "since=0&limit=500");
    EXPECT_EQ(queries.back(), "since=1&limit=500");
}

TEST_F(SyncEngineTest, ChangesThatDoNotOpenAreSkippedAndTheCursorMovesPastThem) {
    const Envelope envelope{"https://a.test/", 3, historyJson("https://a.test/", "A", 3, 1)};
    // Four ways to make a change that does not open: a flipped bit in the middle of the payload,
    // and a collection, an id or a key version that differs from the one it was sealed with.
    Change corrupt = sealedChange(key, "history", envelope, 0, "c1");
    corrupt.payload[corrupt.payload.size() / 2] ^= 1;
    Change otherCollection = sealedChange(key, "bookmarks", envelope, 0, "c2");
    otherCollection.collection = "history";
    Change otherId = sealedChange(key, "history", envelope, 0, "c3");
    otherId.id = "c4";
    Change otherVersion = sealedChange(key, "history", envelope, 0, "c5");
    otherVersion.keyVersion = 2;
    for (auto& change : {corrupt, otherCollection, otherId, otherVersion}) server.put(account.userId, change);

    const auto report = runSync(*first);
    ASSERT_TRUE(report) << describe(report);
    // Skipped changes count neither as pulled nor as a changed collection, although they were
    // received.
    EXPECT_EQ(report->pulled, 0);
    EXPECT_TRUE(report->changedCollections.empty());
    EXPECT_EQ(first->mirror.liveRecordCount("history"), 0);
    // The cursor must pass changes that cannot be opened. If it stopped before them, each later
    // run would fetch the same ones and might not get to newer records.
    EXPECT_EQ(first->mirror.cursor(), server.records(account.userId).back().seq);
}

// ---------------------------------------------------------------------------
// Mended faults

TEST_F(SyncEngineTest, APageWhoseNextDoesNotAdvanceEndsTheRunWithAnError) {
    putRemoteHistory(1);
    // With a next that stays where it was, following it would repeat the same request without end.
    // The engine has to treat it as an unreadable answer, which is why a single pull is expected.
    server.injectIntoNextPull(FakeSyncServer::PullFault::stuckNext);
    const auto outcome = runSync(*first);
    const auto* error = backendErrorOf(outcome);
    ASSERT_TRUE(error) << describe(outcome);
    EXPECT_EQ(error->code, "invalid_response");
    EXPECT_EQ(pullQueries().size(), 1u);
    EXPECT_FALSE(first->mirror.metaValue("lastSync"));
}

TEST_F(SyncEngineTest, PagesFollowTheAnswersNextWhenTheCursorCannotBeStored) {
    putRemoteHistory(501);
    // The trigger blocks only inserts of the cursor into meta; other keys can still be written.
    // The run has to take its place from the answer's next, because reading the stored cursor back
    // would request page one again.
    first->mirror.db().execute(
        "CREATE TRIGGER no_cursor BEFORE INSERT ON meta WHEN NEW.key = 'cursor' BEGIN SELECT RAISE(ABORT, 'no'); END");
    const auto report = runSync(*first);
    ASSERT_TRUE(report) << describe(report);
    EXPECT_EQ(report->pulled, 501);
    const std::string page1Next = std::to_string(server.records(account.userId)[499].seq);
    EXPECT_EQ(pullQueries(), (std::vector<std::string>{"since=0&limit=500", "since=" + page1Next + "&limit=500"}));
}

TEST_F(SyncEngineTest, ALocalEditBetweenReadingAndWritingARemoteChangeSurvives) {
    const std::string url = "https://a.test/";
    const std::string localJson = R"({"title":"local"})";
    // The same race through three entrances: one change applied directly, a page pulled by a full
    // run, and a conflict returned by a push.
    enum class Path { oneChange, pulledPage, conflict };
    for (const Path path : {Path::oneChange, Path::pulledPage, Path::conflict}) {
        SCOPED_TRACE(static_cast<int>(path));
        FakeBackend caseBackend;
        FakeSyncServer caseServer(caseBackend);
        ScratchFolder scratch("sync-seam");
        const auto caseAccount = caseServer.newAccount(key);
        Device device(scheduler, caseBackend, scratch / "m.sqlite", caseAccount.firstToken, key,
                      caseBackend.clientOptions());
        // Stores the matching key check beforehand so that the full run does not reset the mirror
        // and wipe the row's sequence and remote id.
        device.mirror.setMetaValue("keyCheck", SyncCrypto::keyCheck(key));
        device.mirror.storeRemote("bookmarks", url, R"({"title":"old"})", 10, 1, false, "b-id");
        // The times set the expected winner: the stored row is from 10, the remote change from 20
        // and the racing edit from 30. The edit is newest and must survive whichever write comes
        // first.
        Change change = sealedChange(key, "bookmarks", {url, 20, R"({"title":"remote"})"}, 4, "b-id");
        // The server assigns its own sequence, so the filler 4 is replaced by the real one for the
        // comparison at the end.
        if (path == Path::pulledPage) change.seq = caseServer.put(caseAccount.userId, change);
        if (path == Path::conflict) {
            // Pushed as an older local edit; the server's newer version comes back as a conflict.
            device.mirror.upsertLocal("bookmarks", url, R"({"title":"older edit"})", 5);
            // Scripts the push answer: nothing applied, one conflict holding the newer version and
            // 4 as the latest sequence.
            caseBackend.script("POST", "/api/sync/push", Reply::ok(SyncEngine::PushResponse{{}, {change}, 4}.toJson()));
        }

        // A second thread edits the row while the engine sits between its read and
        // its write: it gets in unless the engine still holds the connection.
        std::thread editor;
        std::mutex mutex;
        std::condition_variable changed;
        // Two ways for the hook to go on: the edit is finished, or the editor found the connection
        // locked and will have to wait. Waiting for the first alone would hang whenever the engine
        // holds the lock.
        bool editorDone = false, editorBlocked = false;
        device.engine.setBetweenReadAndWrite([&] {
            // The hook may be reached more than once in a run. Only the first call starts the
            // editor; assigning to a thread that is still joinable would terminate the program.
            if (editor.joinable()) return;
            editor = std::thread([&] {
                auto& lock = device.mirror.db().lock();
                // Tests whether the engine holds the connection without blocking, and gives the
                // lock back at once if it was free, so that the edit below takes it in the usual
                // way.
                const bool free = lock.try_lock();
                if (free) lock.unlock();
                {
                    std::lock_guard guard(mutex);
                    // Must be announced before the upsert. If the engine holds the lock, the
                    // upsert blocks until the engine's write is done, while the engine waits in
                    // the hook for this flag; the other order would deadlock.
                    editorBlocked = !free;
                }
                changed.notify_all();
                device.mirror.upsertLocal("bookmarks", url, localJson, 30);
                {
                    std::lock_guard guard(mutex);
                    editorDone = true;
                }
                changed.notify_all();
            });
            std::unique_lock guard(mutex);
            changed.wait(guard, [&] { return editorDone || editorBlocked; });
        });
        if (path == Path::pulledPage) {
            ASSERT_TRUE(runSync(device));
        } else if (path == Path::conflict) {
            SyncReport report;
            std::thread([&] { EXPECT_TRUE(device.engine.pushPending(key, report)); }).join();
        } else {
            EXPECT_TRUE(device.engine.applyRemoteChange(change.collection, change.id, change.seq, false,
                                                        change.payload, change.keyVersion, key, false));
        }
        // Proves that the hook ran. Without a started editor there was no race, and the checks
        // below would mean nothing.
        ASSERT_TRUE(editor.joinable());
        // In the blocked case the edit lands only after the engine lets go, possibly after the
        // call above has returned, so wait for it before reading the row.
        editor.join();

        const auto row = device.mirror.record("bookmarks", url);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->json, localJson);
        EXPECT_EQ(row->modifiedAt, 30);
        // After its pull the run goes on to push, and it depends on timing whether the edit is in
        // by then. Both endings are accepted: pushed and clean, with the edit on the server, or
        // still dirty.
        if (path == Path::pulledPage && !row->dirty) {
            // The run went on to push the edit: the server holds it now.
            EXPECT_EQ(FakeSyncServer::open(caseServer.records(caseAccount.userId).back(), key)->v, localJson);
        } else {
            EXPECT_TRUE(row->dirty);
            // The row keeps the local text but takes the remote change's sequence as its base, so
            // that its next push builds on the version the server has.
            EXPECT_EQ(row->serverSeq, change.seq);
        }
    }
}

// ---------------------------------------------------------------------------
// Apply rules

struct ApplyCase {
    const char* name;
    // Row placed in the mirror before the change is applied; nullopt means that the mirror starts
    // empty.
    std::optional<SyncRecord> before;
    bool deleted;
    int64_t seq;
    double remoteTime;
    std::string remoteJson;
    // Passed as the last argument of applyRemoteChange. It lets a change replace a clean row at an
    // equal sequence, which is otherwise left alone.
    bool force;
    // The whole expected row, flags and sequence included; nullopt means that no row may remain,
    // not even a tombstone.
    std::optional<SyncRecord> after;
    // Expected return value. It can be false although the row was written, for example when a
    // local edit is kept but moved to the new sequence.
    bool answer;
    int64_t merges;
};

// JSON comes first and the identifying fields last with defaults, the reverse of SyncRecord's own
// order, so that most cases name only what they vary.
SyncRecord row(std::string json, double modifiedAt, bool deleted, int64_t serverSeq, bool dirty,
               std::optional<std::string> remoteID = "rid", std::string collection = "bookmarks",
               std::string key = "k") {
    return {std::move(collection), std::move(key), std::move(json), modifiedAt, deleted, serverSeq, dirty,
            std::move(remoteID)};
}

TEST_F(SyncEngineTest, RemoteChangesFollowTheApplyRules) {
    const std::string local = R"({"title":"local"})", remote = R"({"title":"remote"})";
    const double T = 1000;
    const std::string h = "https://h.test/";
    const std::string hLocal = historyJson(h, "", T + 3600, 3), hRemote = historyJson(h, "T", T, 5);
    // Merged field by field. The local row has no title, 3 visits and the later time 4600; the
    // remote one has "T", 5 visits and time 1000. The result takes "T", 4600 and 5, and since it
    // equals neither side it stays dirty to be pushed.
    const std::string hMerged = historyJson(h, "T", T + 3600, 5);
    const std::string hLocalTitled = historyJson(h, "Mine", T, 2), hRemoteUntitled = historyJson(h, "", T + 60, 2);
    // Both searches have the same time, with counts of 2 and 4. The merge gives 4, which is
    // exactly the remote version, so that row ends clean with nothing left to push.
    const std::string sLocal = searchJson("cats", 2, T), sRemote = searchJson("cats", 4, T);
    // A clean row follows a higher sequence even if the remote time is older. For dirty rows the
    // times decide, and ties differ: a tombstone dated at the remote time stays, while a live
    // bookmark loses a tie to the remote. A deletion carries no time, so a dirty live row survives
    // it as long as its sequence is lower than the deletion's.
    const std::vector<ApplyCase> cases = {
        {"deletion of an unknown id", std::nullopt, true, 7, 0, "", false, std::nullopt, false, 0},
        {"deletion of a clean row", row(local, T, false, 5, false), true, 7, 0, "", false, std::nullopt, true, 0},
        {"deletion of a dirty tombstone", row("", T, true, 5, true), true, 7, 0, "", false, std::nullopt, true, 0},
        {"deletion against a newer local edit", row(local, T, false, 5, true), true, 7, 0, "", false,
         row(local, T, false, 7, true), false, 0},
        {"deletion of a dirty row already at its seq", row(local, T, false, 7, true), true, 7, 0, "", false,
         std::nullopt, true, 0},
        {"new record", std::nullopt, false, 3, T, remote, false, row(remote, T, false, 3, false), true, 0},
        {"clean row at an equal seq", row(local, T, false, 9, false), false, 9, T + 1, remote, false,
         row(local, T, false, 9, false), false, 0},
        {"conflict replacing a clean row at an equal seq", row(local, T, false, 9, false), false, 9, T + 1, remote,
         true, row(remote, T + 1, false, 9, false), true, 0},
        {"clean row at a lower seq", row(local, T, false, 4, false), false, 9, T - 5, remote, false,
         row(remote, T - 5, false, 9, false), true, 0},
        {"dirty tombstone dated at the remote time", row("", T, true, 4, true), false, 9, T, remote, false,
         row("", T, true, 9, true), false, 0},
        {"dirty tombstone older than the remote", row("", T - 1, true, 4, true), false, 9, T, remote, false,
         row(remote, T, false, 9, false), true, 0},
        {"newer local bookmark", row(local, T + 0.5, false, 4, true), false, 9, T, remote, false,
         row(local, T + 0.5, false, 9, true), false, 1},
        {"a tie goes to the remote", row(local, T + 0.5, false, 4, true), false, 9, T + 0.5, remote, false,
         row(remote, T + 0.5, false, 9, false), true, 1},
        {"equal payloads are not counted", row(remote, T, false, 4, true), false, 9, T + 2, remote, false,
         row(remote, T + 2, false, 9, false), false, 0},
        {"history fields merge", row(hLocal, T + 3600, false, 4, true, "rid", "history", "k"), false, 9, T, hRemote,
         false, row(hMerged, T + 3600, false, 9, true, "rid", "history", "k"), true, 1},
        {"history keeps the local title", row(hLocalTitled, T, false, 4, true, "rid", "history", "k"), false, 9,
         T + 60, hRemoteUntitled, false,
         row(historyJson(h, "Mine", T + 60, 2), T + 60, false, 9, true, "rid", "history", "k"), true, 1},
        {"searches merge clean", row(sLocal, T, false, 4, true, "rid", "searches", "k"), false, 9, T, sRemote, false,
         row(sRemote, T, false, 9, false, "rid", "searches", "k"), true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SyncDatabase mirror;
        SyncEngine engine(scheduler, mirror, first->client, [] { return std::nullopt; });
        // A case may start without a row, end without one, or both. The collection comes from
        // whichever row exists, with bookmarks as the fallback for the unknown deletion.
        const std::string collection = c.before ? c.before->collection : c.after ? c.after->collection : "bookmarks";
        if (c.before) {
            const auto& b = *c.before;
            // Written with plain SQL so that each column can be set freely; going through the
            // mirror's own calls would tie the flags and sequences to its rules.
            mirror.db().execute(
                "INSERT INTO records(collection, key, json, modified_at, deleted, server_seq, dirty, remote_id) "
                "VALUES(?,?,?,?,?,?,?,?)",
                {b.collection, b.key, b.json, b.modifiedAt, b.deleted ? 1 : 0, b.serverSeq, b.dirty ? 1 : 0,
                 b.remoteID ? SQLValue(*b.remoteID) : SQLValue()});
        }
        // Deletions have an empty, unsealed payload, and the remote time of the case goes unused.
        // Live changes are sealed under "rid", the id stored in the starting rows.
        Change change = c.deleted ? Change{collection, "rid", c.seq, true, "", 1}
                                  : sealedChange(key, collection, {"k", c.remoteTime, c.remoteJson}, c.seq, "rid");
        EXPECT_EQ(engine.applyRemoteChange(change.collection, change.id, change.seq, change.deleted, change.payload,
                                           change.keyVersion, key, c.force),
                  c.answer);
        EXPECT_EQ(mirror.record(collection, "k"), c.after);
        // The engine is new for each case, so the counter shows this one change. It rises even
        // when the local side wins, but not when the payloads are equal.
        EXPECT_EQ(engine.merges(), c.merges);
    }
}

TEST_F(SyncEngineTest, ConflictsThatDoNotApplyRebaseThePushedRowUnlessItAlreadyHasTheirSeq) {
    struct Case {
        const char* name;
        int64_t conflictSeq;
        int64_t serverSeqBefore;
        int64_t serverSeqAfter;
    };
    // In the first case a base of 3 meets a conflict at 8 and has to move to 8, or the next push
    // would name the old base and conflict again. In the second the row already has the conflict's
    // sequence and stays at 3.
    const Case cases[] = {{"another seq rebases", 8, 3, 8}, {"the same seq leaves the row", 3, 3, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeBackend caseBackend;
        ScratchFolder scratch("sync-rebase");
        auto session = caseBackend.mintSession();
        Device device(scheduler, caseBackend, scratch / "m.sqlite", session.token, key, caseBackend.clientOptions());
        const std::string url = "https://a.test/";
        device.mirror.storeRemote("bookmarks", url, "{}", 5, c.serverSeqBefore, false, "rid");
        // The order matters: storeRemote leaves a clean row with a remote id and sequence, and
        // this edit then makes it dirty on top of that base. Its time of 50 beats the 10 in the
        // conflict.
        device.mirror.upsertLocal("bookmarks", url, R"({"title":"local"})", 50);
        // The server's version is older than the local edit, so it does not apply.
        const Change conflict = sealedChange(key, "bookmarks", {url, 10, R"({"title":"server"})"}, c.conflictSeq, "rid");
        caseBackend.script("POST", "/api/sync/push",
                           Reply::ok(SyncEngine::PushResponse{{}, {conflict}, 10}.toJson()));
        SyncReport report;
        std::optional<SyncEngine::Outcome<int64_t>> conflicts;
        std::thread([&] { conflicts = device.engine.pushPending(key, report); }).join();
        // Two layers: the optional shows that the thread delivered a result, and the outcome
        // inside shows that the push did not fail.
        ASSERT_TRUE(conflicts && *conflicts);
        EXPECT_EQ(**conflicts, 1);
        const auto after = device.mirror.record("bookmarks", url);
        ASSERT_TRUE(after);
        EXPECT_EQ(after->json, R"({"title":"local"})");
        EXPECT_TRUE(after->dirty);
        EXPECT_EQ(after->serverSeq, c.serverSeqAfter);
    }
}

TEST_F(SyncEngineTest, AnAppliedEntryNamingNoPushedRowIsNotCounted) {
    addHistoryRows(*first, 1);
    const std::string id = SyncCrypto::recordIdentifier("https://site.test/page/0", "history", key);
    // The entry for an unknown id comes first, so the engine has to pass over it and still handle
    // the second. Only that one counts, and the row gets its sequence 6, not 4.
    backend.script("POST", "/api/sync/push",
                   Reply::ok(SyncEngine::PushResponse{{{"history", "someone-else", 4}, {"history", id, 6}}, {}, 6}.toJson()));
    SyncReport report;
    std::optional<SyncEngine::Outcome<int64_t>> conflicts;
    std::thread([&] { conflicts = first->engine.pushPending(key, report); }).join();
    ASSERT_TRUE(conflicts && *conflicts);
    EXPECT_EQ(report.pushed, 1);
    EXPECT_EQ(first->mirror.record("history", "https://site.test/page/0")->serverSeq, 6);
}

// ---------------------------------------------------------------------------
// Two devices

TEST_F(SyncEngineTest, TwoDevicesConverge) {
    // Both devices use one account key with separate session tokens, so the same page gets the
    // same record identifier on each without any prior contact.
    auto second = makeDevice("second.sqlite", account.secondToken);
    const std::string page = "https://news.test/story", both = "https://both.test/";
    const std::string mark = "B1", gone = "B2", gone2 = "https://old.test/";

    // Edits made on both devices before either has synchronised.
    first->mirror.upsertLocal("history", page, historyJson(page, "Story", 1000, 3), 1000);
    first->mirror.upsertLocal("history", both, historyJson(both, "Both", 500, 1), 500);
    first->mirror.upsertLocal("bookmarks", mark, R"({"title":"first"})", 100);
    first->mirror.upsertLocal("bookmarks", gone, R"({"title":"to delete"})", 100);
    second->mirror.upsertLocal("history", page, historyJson(page, "", 2000, 2), 2000);
    second->mirror.upsertLocal("history", both, historyJson(both, "Both", 600, 1), 600);
    second->mirror.upsertLocal("history", gone2, historyJson(gone2, "Old", 900, 1), 900);
    second->mirror.upsertLocal("bookmarks", mark, R"({"title":"second"})", 200);
    ASSERT_TRUE(runSync(*first));
    ASSERT_EQ(server.records(account.userId).size(), 4u);

    // Pushed before pulling, the second device's versions of the same records meet
    // the first's under the same ids: conflicts, not new records.
    SyncReport report;
    std::optional<SyncEngine::Outcome<int64_t>> conflicts;
    std::thread([&] { conflicts = second->engine.pushPending(key, report); }).join();
    ASSERT_TRUE(conflicts && *conflicts);
    // The three conflicts are the story page, the page visited on both and the shared bookmark.
    // Only the old page is new to the server, which brings its records from 4 to 5.
    EXPECT_EQ(**conflicts, 3);
    EXPECT_EQ(server.records(account.userId).size(), 5u);

    // The order carries the result back: the second device sends its merged rows first, and the
    // first device then picks them up.
    ASSERT_TRUE(runSync(*second));
    ASSERT_TRUE(runSync(*first));

    // Deletions travel both ways.
    first->mirror.deleteLocal("bookmarks", gone, 300);
    second->mirror.deleteLocal("history", gone2, 3000);
    // Three runs are needed. The first device pushes its deletion, the second pulls that and
    // pushes its own, and the first has to run again to learn of it.
    ASSERT_TRUE(runSync(*first));
    ASSERT_TRUE(runSync(*second));
    ASSERT_TRUE(runSync(*first));

    for (Device* device : {first.get(), second.get()}) {
        SCOPED_TRACE(device == first.get() ? "first" : "second");
        const auto history = syncPayloadDecoder.decode<HistorySyncItem>(device->mirror.record("history", page)->json);
        ASSERT_TRUE(history);
        // The devices recorded 3 and 2 visits, and the merge keeps the larger number instead of
        // adding them to 5. The later visit, 2000, comes from the second device and the title from
        // the first, as the second had none.
        EXPECT_EQ(history->visitCount, 3);
        EXPECT_EQ(history->lastVisit, at(2000));
        EXPECT_EQ(history->title, "Story");
        EXPECT_EQ(device->mirror.record("bookmarks", mark)->json, R"({"title":"second"})");
        EXPECT_TRUE(device->mirror.record("history", both));
        EXPECT_FALSE(device->mirror.record("bookmarks", gone));
        EXPECT_FALSE(device->mirror.record("history", gone2));
        EXPECT_EQ(device->mirror.dirtyCount(), 0);
    }
}

TEST_F(SyncEngineTest, NothingTheServerStoredOrReceivedHoldsAFixtureInClear) {
    const std::string address = "https://secret-clinic.test/appointments";
    const std::string title = "Very Private Title";
    first->mirror.upsertLocal("history", address, historyJson(address, title, 1000, 2), 1000);
    first->mirror.upsertLocal("searches", "private query", searchJson("private query", 1, 1000), 1000);
    ASSERT_TRUE(runSync(*first));
    // Deleting after the first sync sends a deletion for a record the server already holds, so
    // that kind of push is searched as well.
    first->mirror.deleteLocal("searches", "private query", 2000);
    ASSERT_TRUE(runSync(*first));
    auto second = makeDevice("second.sqlite", account.secondToken);
    ASSERT_TRUE(runSync(*second));
    EXPECT_TRUE(second->mirror.record("history", address));

    std::string everything;
    for (const auto& change : server.records(account.userId)) everything += json::write(change.toJson());
    // Covers the path, query and body of the requests, pulls and key requests included, in
    // addition to the records the server kept.
    for (const auto& request : backend.requests()) everything += request.rawPath + request.query + request.body;
    // A search in empty text finds nothing, so the checks below would pass without having tested
    // anything.
    ASSERT_FALSE(everything.empty());
    // Built from pointer and length because the key is raw bytes; a zero byte in it would cut a C
    // string short and weaken the search.
    const std::string keyText(reinterpret_cast<const char*>(key.bytes().data()), key.bytes().size());
    for (const std::string& secret :
         {address, std::string("secret-clinic"), title, std::string("private query"), keyText,
          base64::encode(key.bytes())}) {
        EXPECT_EQ(everything.find(secret), std::string::npos) << secret;
    }
}

}  // namespace
