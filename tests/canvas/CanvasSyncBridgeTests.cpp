// The canvas bridge over a real store (board files in a scratch folder) and a
// real mirror, with other devices' records written into the mirror the way the
// engine stores them.
#include "canvas/CanvasSyncBridge.hpp"

#include "canvas/CanvasStore.hpp"
#include "support/ScratchFolder.hpp"
#include "support/canvas/CanvasSyncSupport.hpp"
#include "support/sync/FailingSelects.hpp"
#include "sync/SyncPayloadEncoder.hpp"
#include "sync/SyncedLibrary.hpp"

#include <gtest/gtest.h>

#include <functional>

using namespace quarn;
using namespace quarn::test;
namespace fs = std::filesystem;
using Header = CanvasSyncBridge::BoardHeader;
using Record = CanvasSyncBridge::CardRecord;

namespace {

// A whole number of seconds. Tests add fractions such as 0.25 or 0.5, which a double holds exactly
// at this size, so a lost fraction shows as a real difference and not as rounding.
constexpr double kStart = 1'700'000'000;

// Joins a store of board files and a mirror database through the bridge under test. pushBoards
// carries boards from the store into the mirror as rows waiting for the server, and pullBoards
// carries rows back into the store. The helpers play the two outside parties: acknowledgeAll is
// the server and storeRemote another device. The folder must be declared before what is built in
// it, and the store, mirror and clock before the bridge.
struct CanvasSyncBridgeTest : ::testing::Test {
    ScratchFolder root{"canvas-sync-bridge"};
    // Later than the record times the tests use. The bridge is given a function that reads this
    // member, so changing it also affects a bridge that already exists.
    double clock = kStart + 5000;
    std::shared_ptr<CanvasStore> store = std::make_shared<CanvasStore>(root / "Canvas");
    SyncDatabase mirror{root / "sync.sqlite"};
    std::unique_ptr<CanvasSyncBridge> bridge = makeBridge();
    // Shared by acknowledgements and remote records and raised before each use, so every row these
    // helpers write gets a sequence number of its own.
    int64_t seq = 0;
    // Counts the store's change signals, including those from the saves a test makes itself. Set
    // it to 0 right before the step to be measured.
    int saves = 0;
    // The connection is kept so that a test which replaces the store can cut it first.
    sigc::connection counting = store->signalBoardChanged().connect([this](const Uuid&) { ++saves; });

    std::unique_ptr<CanvasSyncBridge> makeBridge() {
        return std::make_unique<CanvasSyncBridge>(store, mirror, [this] { return secondsAt(clock); });
    }

    // The server took every pending row: clean rows, and tombstones gone.
    void acknowledgeAll() {
        // The limit is far above what these tests create, so one call covers all pending rows.
        for (const auto& row : mirror.pendingRecords(100000)) mirror.acknowledge(row, "id-" + row.key, ++seq);
    }

    // A record as the engine stores another device's version.
    void storeRemote(const std::string& key, const std::string& payload, double seconds) {
        // The id is formed as in acknowledgeAll, so a record keeps the same id whether it was
        // pushed from here first or came from elsewhere.
        mirror.storeRemote("canvas", key, payload, seconds, ++seq, false, "id-" + key);
    }
    void storeRemoteHeader(const Header& header) {
        storeRemote(CanvasSyncBridge::headerKey(header.id), *syncPayloadEncoder.encode(header),
                    secondsSince1970(header.modifiedAt));
    }
    // The row carries the card's own time, not that of its board, so one card can be newer than
    // the rest.
    void storeRemoteCard(const Uuid& boardID, const CanvasCard& card) {
        storeRemote(CanvasSyncBridge::cardKey(boardID, card.id), *syncPayloadEncoder.encode(Record{boardID, card}),
                    secondsSince1970(card.modifiedAt));
    }
    // A board pushed and taken by the server.
    CanvasBoard pushedBoard(std::vector<CanvasCard> cards) {
        // The result is a copy of what was saved. Changing it has no effect until the test saves
        // it again.
        auto board = canvasBoard("Shared", std::move(cards), true, kStart);
        store->save(board);
        bridge->pushBoards();
        acknowledgeAll();
        return board;
    }
    // The board must exist, as the lookup is not checked.
    CanvasBoard stored(const Uuid& id) { return *store->board(id); }
};

// MARK: - Records

TEST_F(CanvasSyncBridgeTest, RecordsHaveTheirKeysPayloadsAndTimes) {
    auto card = canvasCard("Card", kStart + 1.25);
    card.asset = "picture.png";
    card.url = "https://example.com/";
    auto board = canvasBoard("Board", {card}, true, kStart + 0.5);
    // Set apart from the creation time, so that the check on the header's row can tell which of
    // the two it carries.
    board.modifiedAt = secondsAt(kStart + 7.75);
    store->save(board);

    bridge->pushBoards();

    const auto hk = CanvasSyncBridge::headerKey(board.id);
    const auto ck = CanvasSyncBridge::cardKey(board.id, card.id);
    EXPECT_EQ(hk, "b:" + board.id.toString());
    // Two characters of prefix and 36 of the id make 38. A card key adds a colon and a second id:
    // 2 + 36 + 1 + 36 = 75.
    EXPECT_EQ(hk.size(), 38u);
    EXPECT_EQ(ck, "c:" + board.id.toString() + ":" + card.id.toString());
    EXPECT_EQ(ck.size(), 75u);
    // Each record is stored under its own key, one for the board and one per card. The board's
    // comes first because b sorts before c.
    EXPECT_EQ(liveCanvasKeys(mirror), (std::vector<std::string>{hk, ck}));

    const auto header = *mirror.record("canvas", hk);
    EXPECT_TRUE(header.dirty);
    EXPECT_DOUBLE_EQ(header.modifiedAt, kStart + 7.75);
    const Json h = json::parse(header.json);
    std::vector<std::string> keys;
    for (const auto& [k, v] : h.items()) keys.push_back(k);
    // The cards are missing since they have rows of their own. The sync flag and the version are
    // not sent either, so a pull has to supply them.
    EXPECT_EQ(keys, (std::vector<std::string>{"connections", "createdAt", "groups", "id", "modifiedAt", "name"}));
    // Times are written as whole milliseconds: half a second after the start ends in 500. This
    // keeps fractions that the board files lose.
    EXPECT_EQ(h["createdAt"], Json(1'700'000'000'500));
    EXPECT_EQ(h["id"], board.id.toString());

    const auto row = *mirror.record("canvas", ck);
    EXPECT_DOUBLE_EQ(row.modifiedAt, kStart + 1.25);
    const Json c = json::parse(row.json);
    EXPECT_EQ(c["board"], board.id.toString());
    EXPECT_FALSE(c["card"].contains("asset")) << "assets stay in the local folder";
    EXPECT_EQ(c["card"]["createdAt"], Json(1'700'000'001'250));
    EXPECT_EQ(c["card"]["url"], "https://example.com/");
    // The text is the encoder's own: sorted keys, no spaces.
    EXPECT_EQ(row.json, *syncPayloadEncoder.encode(json::parse(row.json)));
}

TEST_F(CanvasSyncBridgeTest, LibraryReadersTellTheKindsApartByTheirKeys) {
    const auto board = canvasBoard("Board", {}, true, kStart);
    const auto card = canvasCard("Card", kStart);
    const Header header = Header::of(board);
    Json headerJson = json::parse(*syncPayloadEncoder.encode(header));
    Json recordJson = json::parse(*syncPayloadEncoder.encode(Record{board.id, card}));
    struct Case {
        std::string key;
        std::string payload;
        int headers, records;
    } cases[] = {
        {"b:whole", SyncPayloadEncoder::write(headerJson), 1, 0},
        {"c:whole", SyncPayloadEncoder::write(recordJson), 0, 1},
        {"b:no-groups", "", 0, 0},
        {"c:no-board", "", 0, 0},
        {"x:empty", "{}", 0, 0},
        {"x:text", "not json", 0, 0},
    };
    // The two incomplete payloads, each missing one required key.
    Json noGroups = headerJson;
    // The index below is the position in the table above, so the order of the cases must not
    // change without it.
    noGroups.erase("groups");
    cases[2].payload = SyncPayloadEncoder::write(noGroups);
    Json noBoard = recordJson;
    noBoard.erase("board");
    cases[3].payload = SyncPayloadEncoder::write(noBoard);

    SyncedLibrary library(mirror);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // First each row alone, then all of them together. Deleting the row at the end of each
        // round leaves the mirror empty for the second pass.
        storeRemote(c.key, c.payload, kStart);
        EXPECT_EQ(library.canvasBoardHeader("canvas", c.key).has_value(), c.headers == 1);
        mirror.deleteRecord("canvas", c.key);
    }
    for (const auto& c : cases) storeRemote(c.key, c.payload, kStart);
    // A row that is incomplete or unreadable is passed over and does not spoil the whole read: of
    // the six rows, one header and one card come out.
    EXPECT_EQ(library.canvasBoardHeaders("canvas"), (std::vector<Header>{header}));
    EXPECT_EQ(library.canvasCardRecords("canvas"), (std::vector<Record>{Record{board.id, card}}));
    // Deletes the way a local change does, which leaves a marker under the key until the server
    // has taken it. The reader must not take that marker for a live header.
    mirror.deleteLocal("canvas", "b:whole", kStart);
    EXPECT_FALSE(library.canvasBoardHeader("canvas", "b:whole")) << "a tombstone is no header";
}

// MARK: - Push

TEST_F(CanvasSyncBridgeTest, PushWithdrawsTheRecordsOfBoardsNotSynced) {
    struct Case {
        std::string name;
        // Gives a board of the store, not synced, whose records are live in the mirror.
        std::function<CanvasBoard(CanvasSyncBridgeTest&)> arrange;
    };
    // The first board has been pushed from here and is then switched off. The second was never
    // pushed, and its records come from another device. Both must end the same way, since the
    // store holds the board and says it is not synced.
    const Case cases[] = {
        {"synchronisation switched off",
         [](CanvasSyncBridgeTest& t) {
             auto board = t.pushedBoard({canvasCard("One", kStart), canvasCard("Two", kStart + 1)});
             board.isSynced = false;
             t.store->save(board);
             return board;
         }},
        {"records of a board never synced here",
         [](CanvasSyncBridgeTest& t) {
             auto board = canvasBoard("Local", {canvasCard("One", kStart), canvasCard("Two", kStart + 1)}, false,
                                      kStart);
             t.store->save(board);
             t.storeRemoteHeader(Header::of(board));
             for (const auto& card : board.cards) t.storeRemoteCard(board.id, card);
             return board;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto board = c.arrange(*this);
        // One header and two cards. Without this check, an empty mirror after the push could
        // simply mean that nothing had been there.
        ASSERT_EQ(liveCanvasKeys(mirror).size(), 3u);

        bridge->pushBoards();

        EXPECT_TRUE(liveCanvasKeys(mirror).empty());
        std::vector<std::string> expected = {CanvasSyncBridge::headerKey(board.id),
                                             CanvasSyncBridge::cardKey(board.id, board.cards[0].id),
                                             CanvasSyncBridge::cardKey(board.id, board.cards[1].id)};
        // Card ids are random, so the order of the keys differs from run to run and has to be
        // fixed before comparing.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(tombstonedCanvasKeys(mirror), expected);
        EXPECT_EQ(stored(board.id), board) << "the local board stays as it is";
        // Files are written in the background; looking for the file before the writes are done
        // could miss it.
        store->waitForWrites();
        EXPECT_TRUE(fs::exists(root / "Canvas" / (board.id.toString() + ".json")));
        acknowledgeAll();  // the tombstones reach the server and go
    }
}

TEST_F(CanvasSyncBridgeTest, ARemovedCardIsWithdrawnAndNothingElseRewritten) {
    auto board = pushedBoard({canvasCard("One", kStart), canvasCard("Two", kStart + 1), canvasCard("Three", kStart + 2)});
    const auto removed = board.cards[1].id;
    board.removeCards({removed}, secondsAt(kStart + 100));
    // The board's time is part of the header, so this change is what makes the header one of the
    // pending rows.
    board.modifiedAt = secondsAt(kStart + 100);
    store->save(board);

    bridge->pushBoards();

    const auto pending = mirror.pendingRecords(100);
    std::vector<std::string> keys;
    // Marks tombstones in the text, so that one comparison covers both which rows are pending and
    // which of them are deletions. The two cards left alone must not appear at all.
    for (const auto& row : pending) keys.push_back(row.key + (row.deleted ? " deleted" : ""));
    std::sort(keys.begin(), keys.end());
    std::vector<std::string> expected = {CanvasSyncBridge::headerKey(board.id),
                                         CanvasSyncBridge::cardKey(board.id, removed) + " deleted"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(keys, expected) << "the header (its time changed) and the removed card only";
}

TEST_F(CanvasSyncBridgeTest, PushesWithNothingNewWriteNothing) {
    auto board = pushedBoard({canvasCard("One", kStart), canvasCard("Two", kStart + 1)});
    struct Case {
        std::string name;
        std::function<void(CanvasBoard&)> change;
    } cases[] = {
        {"nothing changed", [](CanvasBoard&) {}},
        {"only an asset changed", [](CanvasBoard& b) { b.cards[0].asset = "new.png"; }},
        {"an unsynced board changed", [](CanvasBoard&) {}},
    };
    store->save(canvasBoard("Local only", {canvasCard("Mine", kStart)}, false, kStart));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.change(board);
        store->save(board);
        // Read just before the push, because setting up the board wrote to the mirror as well.
        const auto before = mirrorChanges(mirror);
        bridge->pushBoards();
        EXPECT_EQ(mirrorChanges(mirror), before);
        EXPECT_EQ(mirror.dirtyCount(), 0);
    }
}

TEST_F(CanvasSyncBridgeTest, AfterARestartTheFirstPushRewritesOnlyTimesThatLostTheirFraction) {
    auto whole = canvasCard("Whole", kStart + 1);
    // Half a second that the board file drops: after reloading the card says 2 where its row says
    // 2.5, so it counts as changed. The first card is at a whole second and still matches.
    auto fraction = canvasCard("Fraction", kStart + 2.5);
    auto board = canvasBoard("Board", {whole, fraction}, true, kStart);
    board.modifiedAt = secondsAt(kStart + 3.25);
    store->save(board);
    bridge->pushBoards();
    acknowledgeAll();

    // The board read back from its file has whole seconds.
    store->waitForWrites();
    // The test is about to let go of the old store, so its signal is disconnected first.
    counting.disconnect();
    store = std::make_shared<CanvasStore>(root / "Canvas");
    // The old bridge still points to the old store. The new one knows nothing but what the folder
    // and the mirror hold, as after a real start.
    bridge = makeBridge();
    bridge->pushBoards();

    std::vector<std::string> rewritten;
    for (const auto& row : mirror.pendingRecords(100)) rewritten.push_back(row.key);
    std::sort(rewritten.begin(), rewritten.end());
    std::vector<std::string> expected = {CanvasSyncBridge::headerKey(board.id),
                                         CanvasSyncBridge::cardKey(board.id, fraction.id)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(rewritten, expected);

    acknowledgeAll();
    // The rows now carry whole seconds like the files, so a further push finds no difference. The
    // rewriting happens once and does not repeat.
    const auto before = mirrorChanges(mirror);
    bridge->pushBoards();
    EXPECT_EQ(mirrorChanges(mirror), before);
}

TEST_F(CanvasSyncBridgeTest, RecordsThisStoreNeverHeldAreNeverWithdrawn) {
    pushedBoard({canvasCard("Mine", kStart)});
    // This board goes into the mirror but not into the store, as when another device's records
    // have arrived and no pull has run yet. A push that withdrew whatever the store lacks would
    // delete them for everyone.
    const auto foreignBoard = canvasBoard("Elsewhere", {}, true, kStart);
    const auto foreignCard = canvasCard("Foreign", kStart);
    storeRemoteHeader(Header::of(foreignBoard));
    storeRemoteCard(foreignBoard.id, foreignCard);
    // An orphan card record and keys that name no board.
    storeRemoteCard(Uuid::random(), canvasCard("Orphan", kStart));
    // Keys with a missing or unreadable id. The push must neither stop at them nor assign them to
    // some board.
    for (const char* key : {"c:", "b:not-a-uuid", "x", "c:not-a-uuid:also-not"}) storeRemote(key, "{}", kStart);
    // Contains the pushed board's own rows too, so the comparison also shows that those survive.
    const auto before = liveCanvasKeys(mirror);

    bridge->pushBoards();

    EXPECT_EQ(liveCanvasKeys(mirror), before);
    EXPECT_TRUE(tombstonedCanvasKeys(mirror).empty());
}

// MARK: - Pull

TEST_F(CanvasSyncBridgeTest, PullBuildsANewBoardFromItsRecords) {
    auto board = canvasBoard("From elsewhere", {}, true, kStart + 0.5);
    board.modifiedAt = secondsAt(kStart + 9.5);
    auto late = canvasCard("Late", kStart + 30);
    auto early = canvasCard("Early", kStart + 10);
    // Both tied cards were created at the same second and differ in their modification times, 50
    // and 40 seconds after the start.
    auto tieNewer = canvasCard("Tie, newer row", kStart + 20);
    auto tieOlder = canvasCard("Tie, older row", kStart + 20);
    tieNewer.modifiedAt = secondsAt(kStart + 50);
    tieOlder.modifiedAt = secondsAt(kStart + 40);
    auto named = canvasCard("Names an asset", kStart + 5);
    named.asset = "elsewhere.png";
    storeRemoteHeader(Header::of(board));
    // Stored in a different order from the expected one. The board's order has to come from the
    // cards: by creation time, and the more recently modified first when those are equal. That
    // gives 5, 10, 20 (modified at 50), 20 (modified at 40) and 30.
    for (const auto& card : {late, early, tieOlder, tieNewer, named}) storeRemoteCard(board.id, card);
    // A card record whose board has no header makes nothing.
    storeRemoteCard(Uuid::random(), canvasCard("Orphan", kStart));

    bridge->pullBoards();

    ASSERT_EQ(store->allBoards().size(), 1u);
    const auto pulled = stored(board.id);
    EXPECT_EQ(pulled.name, "From elsewhere");
    EXPECT_TRUE(pulled.isSynced);
    // The header carries neither the version nor the sync flag, so both are filled in when the
    // board is built.
    EXPECT_EQ(pulled.version, 1);
    EXPECT_EQ(pulled.createdAt, board.createdAt);
    EXPECT_EQ(pulled.modifiedAt, board.modifiedAt);
    EXPECT_EQ(cardTitles(pulled),
              (std::vector<std::string>{"Names an asset", "Early", "Tie, newer row", "Tie, older row", "Late"}));
    EXPECT_EQ(pulled.cards[0].asset, std::nullopt) << "a card new here has no asset";
}

TEST_F(CanvasSyncBridgeTest, PullTakesRemoteChangesKeepsLocalAssetsAndSavesOnlyWhatChanged) {
    auto withAsset = canvasCard("Picture", kStart);
    withAsset.asset = "local.png";
    auto board = pushedBoard({withAsset, canvasCard("Other", kStart + 1)});

    auto renamed = board.cards[0];
    renamed.asset.reset();  // records never carry one
    renamed.title = "Picture, renamed elsewhere";
    renamed.modifiedAt = secondsAt(kStart + 60);
    // The remote card has no asset, so taking it over as it stands would lose the picture. The
    // pull has to bring the asset across from the local card with the same id.
    storeRemoteCard(board.id, renamed);
    auto header = Header::of(board);
    header.name = "Renamed elsewhere";
    header.modifiedAt = secondsAt(kStart + 60);
    storeRemoteHeader(header);

    saves = 0;
    bridge->pullBoards();
    const auto pulled = stored(board.id);
    EXPECT_EQ(pulled.name, "Renamed elsewhere");
    EXPECT_EQ(pulled.cards[0].title, "Picture, renamed elsewhere");
    EXPECT_EQ(pulled.cards[0].asset, "local.png");
    EXPECT_EQ(pulled.modifiedAt, header.modifiedAt);
    // Two records changed, the header and a card, but they belong to one board and are saved
    // together.
    EXPECT_EQ(saves, 1);

    // Nothing new: no save, and the push that follows writes nothing.
    saves = 0;
    // The board built from the records equals the stored one, so it is not saved again.
    bridge->pullBoards();
    EXPECT_EQ(saves, 0);
    const auto before = mirrorChanges(mirror);
    // What was pulled must not go out again as a local change, or two devices would keep answering
    // each other's updates.
    bridge->pushBoards();
    EXPECT_EQ(mirrorChanges(mirror), before);
}

TEST_F(CanvasSyncBridgeTest, AHeaderOverALocalUnsyncedBoardLeavesItAndThePushWithdrawsIt) {
    auto local = canvasBoard("Mine, not synced", {canvasCard("Mine", kStart)}, false, kStart);
    store->save(local);
    auto header = Header::of(local);
    // The header has the id of the local board but another name, so a pull that took it over would
    // show in the comparison with local.
    header.name = "Same id elsewhere";
    storeRemoteHeader(header);
    const auto theirs = canvasCard("Theirs", kStart);
    storeRemoteCard(local.id, theirs);

    saves = 0;
    bridge->pullBoards();
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(stored(local.id), local);

    bridge->pushBoards();
    EXPECT_TRUE(liveCanvasKeys(mirror).empty());
    // The header and the other device's card. That card was never on the local board, so the push
    // finds the rows to withdraw by the board id in their keys and not by the cards it holds.
    EXPECT_EQ(tombstonedCanvasKeys(mirror).size(), 2u);
}

TEST_F(CanvasSyncBridgeTest, AHeaderWithoutCardRecordsGivesABoardWithoutCards) {
    // A new board, and a board whose cards were all withdrawn elsewhere.
    const auto empty = canvasBoard("Empty elsewhere", {}, true, kStart);
    storeRemoteHeader(Header::of(empty));
    auto emptied = pushedBoard({canvasCard("One", kStart), canvasCard("Two", kStart)});
    // Removes the rows outright, with no tombstone left to tell the pull what happened. It has to
    // conclude this from the missing rows.
    for (const auto& card : emptied.cards) mirror.deleteRecord("canvas", CanvasSyncBridge::cardKey(emptied.id, card.id));

    bridge->pullBoards();

    EXPECT_TRUE(stored(empty.id).cards.empty());
    // The local copy still held both cards. A header without card rows means an empty board, not
    // data still on its way, so the cards go.
    EXPECT_TRUE(stored(emptied.id).cards.empty());
}

TEST_F(CanvasSyncBridgeTest, AWithdrawnHeaderEndsSynchronisationAndKeepsTheBoard) {
    struct Case {
        std::string name;
        std::function<void(SyncDatabase&, const std::string&)> withdraw;
    } cases[] = {
        {"tombstone", [](SyncDatabase& m, const std::string& key) { m.deleteLocal("canvas", key, kStart + 99); }},
        {"removed by the engine", [](SyncDatabase& m, const std::string& key) { m.deleteRecord("canvas", key); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto board = pushedBoard({canvasCard("Kept", kStart)});
        c.withdraw(mirror, CanvasSyncBridge::headerKey(board.id));

        bridge->pullBoards();

        // The withdrawn header ends the sharing but not the board: the card and the modification
        // time are compared along with the flag.
        auto expected = board;
        expected.isSynced = false;
        EXPECT_EQ(stored(board.id), expected) << "only the flag changes, the time included";
    }
}

// MARK: - Failures

TEST_F(CanvasSyncBridgeTest, AReadThatFailsPartWayChangesNothing) {
    auto board = pushedBoard({canvasCard("One", kStart), canvasCard("Two", kStart + 1)});
    // Puts a change in the mirror that the store has not seen, so that a pull which got through
    // would be visible as x = 900.
    auto moved = board.cards[0];
    moved.x = 900;
    moved.modifiedAt = secondsAt(kStart + 60);
    storeRemoteCard(board.id, moved);

    // The pull reads three times and the push twice; each count of reads that
    // work before the rest fail.
    for (int allowed = 0; allowed < 3; ++allowed) {
        SCOPED_TRACE(allowed);
        // The bridge keeps its own bookkeeping in the mirror under this key. If a failed push
        // altered it, later pushes would decide what to withdraw from a wrong list.
        const auto metaBefore = mirror.metaValue(CanvasSyncBridge::kKnownKey);
        saves = 0;
        {
            // Reads fail for as long as this object lives. The inner block ends it before the
            // checks, which read the mirror themselves.
            FailingSelects failing(mirror.db(), allowed);
            bridge->pullBoards();
        }
        EXPECT_EQ(saves, 0);
        // A read cut short must not look like missing rows. Otherwise the pull would take the
        // cards as withdrawn, or the header as gone, and change the board accordingly.
        EXPECT_EQ(stored(board.id), board);

        const auto before = mirrorChanges(mirror);
        {
            FailingSelects failing(mirror.db(), allowed);
            bridge->pushBoards();
        }
        // With two reads allowed the push gets all it needs and runs to its end. It still writes
        // nothing, although the card's row differs from the store: the row is 60 seconds newer and
        // must not be overwritten by the older local card.
        EXPECT_EQ(mirrorChanges(mirror), before);
        EXPECT_EQ(mirror.metaValue(CanvasSyncBridge::kKnownKey), metaBefore);
    }
    // Once the mirror reads again, the change arrives and no card was lost.
    bridge->pullBoards();
    // Both cards are still there, which shows that none of the failed rounds left a trace that a
    // later pull acts on.
    EXPECT_EQ(stored(board.id).cards.size(), 2u);
    EXPECT_EQ(stored(board.id).cards[0].x, 900);
}

}  // namespace
