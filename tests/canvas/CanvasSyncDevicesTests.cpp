// Two devices of one account, each with its own Canvas folder, mirror, engine and
// canvas bridge, synchronised through the loopback sync server. Each run goes the
// way a sync run does: push, the engine, then the pull when the run changed
// "canvas".
#include "canvas/CanvasStore.hpp"
#include "canvas/CanvasSyncBridge.hpp"
#include "support/ScratchFolder.hpp"
#include "support/WaitableScheduler.hpp"
#include "support/account/FakeBackend.hpp"
#include "support/canvas/CanvasSyncSupport.hpp"
#include "support/sync/FailingSelects.hpp"
#include "support/sync/FakeSyncServer.hpp"
#include "sync/SyncEngine.hpp"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace quarn;
using namespace quarn::test;
using Outcome = SyncEngine::Outcome<SyncReport>;

namespace {

// Base time in seconds. Edits are stamped at small offsets above it, at most 400, while the
// fixture's clock begins 1000 above it, so an edit's stamp lies before the time the bridge reads.
constexpr double kStart = 1'700'000'000;

// The engine and the bridge are built from the store, mirror and client, so those must stay
// declared first. The bridge keeps a reference to the clock, which has to outlive the device.
struct Device {
    Device(WaitableScheduler& scheduler, FakeBackend& backend, const std::filesystem::path& folder, std::string token,
           const SecretKey& key, BackendClient::Options options, const double& clock)
        : store(std::make_shared<CanvasStore>(folder / "Canvas")),
          mirror(folder / "sync.sqlite"),
          client(scheduler, backend.configuration(), [token] { return std::optional<std::string>(token); },
                 std::move(options)),
          engine(scheduler, mirror, client, [key] { return std::optional<SecretKey>(key); }),
          bridge(store, mirror, [&clock] { return secondsAt(clock); }) {}
    // Runs before the members are destroyed, so pending writes of the store end while it still
    // exists. A device made again on the same folder depends on this.
    ~Device() { store->waitForWrites(); }

    std::shared_ptr<CanvasStore> store;
    SyncDatabase mirror;
    BackendClient client;
    SyncEngine engine;
    CanvasSyncBridge bridge;

    std::optional<CanvasBoard> board(const Uuid& id) { return store->board(id); }
    // Changes a copy and saves it whole. The board must exist, as the lookup is dereferenced
    // unchecked. The stamp is set after the change, so it replaces a modifiedAt the change may
    // have written.
    void edit(const Uuid& id, const std::function<void(CanvasBoard&)>& change, double seconds) {
        auto board = *store->board(id);
        change(board);
        board.modifiedAt = secondsAt(seconds);
        store->save(board);
    }
};

// The two devices are declared last because makeDevice reads the backend, scheduler, folder, key
// and clock. They are therefore also destroyed first, before what they refer to.
class CanvasSyncDevicesTest : public ::testing::Test {
protected:
    FakeBackend backend;
    FakeSyncServer server{backend};
    WaitableScheduler scheduler;
    ScratchFolder folder{"canvas-sync-devices"};
    const SecretKey key = SecretKey::random();
    const FakeSyncServer::Account account = server.newAccount(key);
    // Both devices read this one variable by reference, so a run of either moves the time for
    // both.
    double clock = kStart + 1000;
    std::unique_ptr<Device> a = makeDevice("a", account.firstToken);
    std::unique_ptr<Device> b = makeDevice("b", account.secondToken);

    // The name picks the folder: calling this again with the same name opens the same Canvas
    // folder and mirror file, which is how a restart is played.
    std::unique_ptr<Device> makeDevice(const std::string& name, const std::string& token) {
        auto options = backend.clientOptions();
        options.idleTimeout = 5s;
        options.totalTimeout = 20s;
        return std::make_unique<Device>(scheduler, backend, folder / name, token, key, options, clock);
    }

    // The engine's part of a run; answers whether it changed "canvas".
    bool engineRun(Device& device) {
        // Stays empty until the engine calls back. The wait of 30 s is longer than the client's
        // total timeout of 20 s, so a request that times out can still be reported as an outcome.
        std::optional<Outcome> outcome;
        device.engine.sync([&](Outcome o) { outcome = std::move(o); });
        EXPECT_TRUE(scheduler.runUntil([&] { return outcome.has_value(); }, 30s));
        EXPECT_TRUE(outcome && *outcome);
        // A failed EXPECT does not end the function, so presence and success are tested again
        // before the report is read.
        return outcome && *outcome && (*outcome)->changedCollections.contains("canvas");
    }

    // One run in the coordinator's order; `betweenPushAndPull` runs after the
    // push, as a local edit saved while the engine works.
    void sync(Device& device, const std::function<void()>& betweenPushAndPull = nullptr) {
        // Each run happens a minute after the one before.
        clock += 60;
        device.bridge.pushBoards();
        if (betweenPushAndPull) betweenPushAndPull();
        // Without a change to "canvas" the pull is skipped, so a test that needs a pull must first
        // let the other device upload something.
        if (engineRun(device)) device.bridge.pullBoards();
    }

    // Leaves both devices holding the board: A's run uploads it, B's run fetches it. Returns the
    // board as A saved it, for later comparison.
    CanvasBoard sharedBoard() {
        auto board = canvasBoard("Trip", {canvasCard("Flights", kStart + 1), canvasCard("Hotel", kStart + 2),
                                          canvasCard("Museums", kStart + 3)},
                                 true, kStart);
        a->store->save(board);
        sync(*a);
        sync(*b);
        return board;
    }
};

TEST_F(CanvasSyncDevicesTest, ASyncedBoardAppearsElsewhereAndFollowsItsEdits) {
    a->store->save(canvasBoard("Not synced", {canvasCard("Private", kStart)}, false, kStart));
    const auto board = sharedBoard();
    ASSERT_TRUE(b->board(board.id));
    EXPECT_EQ(*b->board(board.id), board);
    EXPECT_EQ(b->store->allBoards().size(), 1u) << "only the synced board travels";

    // A card moved on B moves on A; a card added on A appears on B.
    const auto hotel = board.cards[1].id;
    // The card's own stamp and the board's are both set to 100 after the start, as for a real
    // move.
    b->edit(board.id, [&](CanvasBoard& bb) {
        auto card = *bb.findCard(hotel);
        card.x = 640;
        bb.updateCard(card, secondsAt(kStart + 100));
    }, kStart + 100);
    sync(*b);
    // A has not pulled the move yet, so it saves a board with the hotel at its old place. The push
    // must send the new card without undoing B's move to 640.
    a->edit(board.id, [&](CanvasBoard& ab) { ab.cards.push_back(canvasCard("Dinner", kStart + 110)); }, kStart + 110);
    sync(*a);
    // B needs this second run, since Dinner reached the server only with A's run.
    sync(*b);
    EXPECT_EQ(a->board(board.id)->findCard(hotel)->x, 640);
    EXPECT_EQ(cardTitles(*b->board(board.id)), (std::vector<std::string>{"Flights", "Hotel", "Museums", "Dinner"}));
    EXPECT_EQ(*a->board(board.id), *b->board(board.id));
}

TEST_F(CanvasSyncDevicesTest, ABoardDeletedOnOneDeviceStaysDeletedAndTheOtherKeepsItUnsynced) {
    const auto board = sharedBoard();
    a->store->remove(board.id);

    sync(*a);
    EXPECT_FALSE(a->board(board.id));
    EXPECT_TRUE(liveCanvasKeys(a->mirror).empty()) << "the header and the cards are withdrawn";

    sync(*b);
    ASSERT_TRUE(b->board(board.id));
    EXPECT_FALSE(b->board(board.id)->isSynced);
    // Only the cards are compared, because the whole boards now differ in isSynced.
    EXPECT_EQ(b->board(board.id)->cards, board.cards);

    // Further runs on both bring nothing back.
    sync(*a);
    sync(*b);
    sync(*a);
    EXPECT_FALSE(a->board(board.id));
    // B's copy still exists but is no longer synced, so its pushes must not put the records back.
    EXPECT_TRUE(liveCanvasKeys(b->mirror).empty());
}

TEST_F(CanvasSyncDevicesTest, ABoardDeletedBetweenPushAndPullIsNotRebuilt) {
    const auto board = sharedBoard();
    // Gives A's next run a change to "canvas"; otherwise its pull would not happen and the test
    // would prove nothing.
    b->edit(board.id, [](CanvasBoard& bb) { bb.name = "Trip, renamed"; }, kStart + 50);
    sync(*b);

    // The push has already passed when the board goes, so the pull meets live records for a board
    // the store no longer has.
    sync(*a, [&] { a->store->remove(board.id); });
    EXPECT_FALSE(a->board(board.id));
    // This run's push is the first to see the deletion, and it withdraws the records.
    sync(*a);
    EXPECT_FALSE(a->board(board.id));
    EXPECT_TRUE(liveCanvasKeys(a->mirror).empty());
}

TEST_F(CanvasSyncDevicesTest, EditsSavedBetweenPushAndPullSurviveThePullAndTravelNext) {
    const auto board = sharedBoard();
    const auto flights = board.cards[0].id, hotel = board.cards[1].id, museums = board.cards[2].id;
    // B renames the board, moves the flights and removes the museums.
    b->edit(board.id, [&](CanvasBoard& bb) {
        bb.name = "Trip to Lisbon";
        auto card = *bb.findCard(flights);
        card.x = 500;
        bb.updateCard(card, secondsAt(kStart + 200));
        bb.removeCards({museums}, secondsAt(kStart + 200));
    }, kStart + 200);
    sync(*b);

    // A's edits land after its push: the hotel changed, a card added, a connection drawn.
    Uuid added;
    sync(*a, [&] {
        // A edits the board as it was before B's changes, still with the old name and the museums,
        // and stamps it 210 against B's 200.
        a->edit(board.id, [&](CanvasBoard& ab) {
            auto card = *ab.findCard(hotel);
            card.title = "Hotel, booked";
            ab.updateCard(card, secondsAt(kStart + 210));
            auto fresh = canvasCard("Tram 28", kStart + 210);
            added = fresh.id;
            ab.cards.push_back(fresh);
            ab.toggleConnection(flights, hotel, secondsAt(kStart + 210));
        }, kStart + 210);
    });

    const auto merged = *a->board(board.id);
    // A's board carries the later stamp, yet B's name holds. Taking the newer board whole would
    // have lost the rename, the move and the removal.
    EXPECT_EQ(merged.name, "Trip to Lisbon");
    EXPECT_EQ(merged.findCard(flights)->x, 500);
    EXPECT_FALSE(merged.findCard(museums));
    EXPECT_EQ(merged.findCard(hotel)->title, "Hotel, booked");
    EXPECT_TRUE(merged.findCard(added));
    // The connection joins a card B moved and a card A changed, so both ends must survive the
    // merge.
    EXPECT_EQ(merged.connections.size(), 1u);

    // A's edits missed the previous push; this one uploads them and B's run fetches them.
    sync(*a);
    sync(*b);
    EXPECT_EQ(*b->board(board.id), *a->board(board.id));
}

TEST_F(CanvasSyncDevicesTest, APullWhoseCardReadFailsChangesNothingAndThePushWithdrawsNothing) {
    const auto board = sharedBoard();
    b->edit(board.id, [&](CanvasBoard& bb) { bb.name = "Renamed on B"; }, kStart + 300);
    sync(*b);

    // A's pull: the first read works, every later one fails.
    clock += 60;
    // The steps of sync() are written out so that the failure can cover the pull alone.
    a->bridge.pushBoards();
    ASSERT_TRUE(engineRun(*a));
    {
        // Lives only in this block, so later runs read the mirror normally again.
        FailingSelects failing(a->mirror.db(), 1);
        a->bridge.pullBoards();
    }
    // The whole board is compared: not even the new name may be applied when the cards could not
    // be read.
    EXPECT_EQ(*a->board(board.id), board);

    // The mirror is now ahead of A's store. The push comes first and must not take that gap for
    // local deletions.
    sync(*a);
    sync(*b);
    for (Device* device : {a.get(), b.get()}) {
        ASSERT_TRUE(device->board(board.id));
        EXPECT_EQ(device->board(board.id)->cards, board.cards);
    }
    // The rename left out by the failed pull still arrives with A's next run.
    EXPECT_EQ(a->board(board.id)->name, "Renamed on B");
}

TEST_F(CanvasSyncDevicesTest, QuittingBetweenTheRunAndThePullLosesNoCardOfTheOtherDevice) {
    const auto board = sharedBoard();
    const auto hotel = board.cards[1].id;
    auto spa = canvasCard("Spa", kStart + 400);
    b->edit(board.id, [&](CanvasBoard& bb) {
        bb.cards.push_back(spa);
        auto card = *bb.findCard(hotel);
        card.y = 720;
        bb.updateCard(card, secondsAt(kStart + 400));
    }, kStart + 400);
    sync(*b);

    // A's run brings B's records into its mirror, and A quits before the pull.
    clock += 60;
    a->bridge.pushBoards();
    ASSERT_TRUE(engineRun(*a));
    // The old device must be gone before the new one is made. A plain assignment would build the
    // new one while the old still had the same files open.
    a.reset();
    a = makeDevice("a", account.firstToken);

    // The mirror holds the spa card but the reloaded store does not. The push before the pull must
    // not read this as a card deleted on A.
    sync(*a);
    sync(*b);
    for (Device* device : {a.get(), b.get()}) {
        SCOPED_TRACE(device == a.get() ? "A" : "B");
        const auto onDevice = *device->board(board.id);
        EXPECT_TRUE(onDevice.findCard(spa.id));
        EXPECT_EQ(onDevice.findCard(hotel)->y, 720);
    }
}

}  // namespace
