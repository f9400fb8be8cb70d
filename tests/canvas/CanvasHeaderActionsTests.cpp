/*
 * Checks the actions behind the canvas header: adding notes, pages and captures, renaming,
 * synchronising, exporting, the wording of the delete question and the rows of the card list. The
 * actions change a board through its controller, and the tests read the result back from the
 * controller or, where writing matters, from the store. Adding a note or page gives its id at
 * once, while a capture reports through a callback after the host has answered. The fixture's host
 * keeps such answers waiting, so a test can change the board or let go of the controller in
 * between.
 */
#include "canvas/CanvasHeaderActions.hpp"

#include "canvas/CanvasController.hpp"
#include "canvas/CanvasStore.hpp"
#include "support/ManualScheduler.hpp"
#include "support/ScratchFolder.hpp"

#include <gtest/gtest.h>

using namespace quarn;
using Kind = CanvasCard::Kind;
using quarn::test::ScratchFolder;

namespace {

// The store and the controller are shared pointers because a capture still under way may have to
// keep the controller alive after the test has let go of it.
class CanvasHeaderActionsTest : public ::testing::Test {
protected:
    ScratchFolder root{"quarn-canvas-header"};
    test::ManualScheduler scheduler;
    std::shared_ptr<CanvasStore> store = std::make_shared<CanvasStore>(root / "Canvas");
    std::shared_ptr<CanvasController> controller = std::make_shared<CanvasController>(store, scheduler);

    // A host whose capture waits until the test answers it.
    std::vector<CanvasHost::CaptureDone> captures;
    // Hosts made here push into the same `captures`, in the order of the requests, and calling an
    // entry answers that request. The lambda holds `this`, so a host must not be used after the
    // fixture is gone.
    CanvasHost host() {
        CanvasHost made;
        made.capture = [this](CanvasHost::CaptureDone done) { captures.push_back(std::move(done)); };
        return made;
    }
    void fill() {
        controller->mutate([](CanvasBoard& b) {
            for (size_t i = 0; i < CanvasBoard::kMaxCards; ++i) b.addCard(Kind::text, "", "x", {}, {}, Point{});
        });
    }
    // Waits for queued writes before asking the store, so an earlier state is not mistaken for the
    // result. It needs `controller`, and cannot be called once a test has moved that away.
    std::optional<CanvasBoard> onDisk() {
        store->waitForWrites();
        return store->board(controller->board().id);
    }
};

}  // namespace

TEST_F(CanvasHeaderActionsTest, NoteIsCentredWhenRegularAndAtTheNextFreePlaceWhenCompact) {
    controller->viewport = VeruViewport{.scale = 2, .offset = {-200, 100}};
    auto regular = CanvasHeaderActions::addNote(*controller, false);
    ASSERT_TRUE(regular);
    const CanvasCard* note = controller->board().findCard(*regular);
    EXPECT_EQ(note->kind, Kind::note);
    EXPECT_DOUBLE_EQ(note->x + note->width / 2, 100);  // the visible centre (200 ÷ 2, −100 ÷ 2)
    EXPECT_DOUBLE_EQ(note->y + note->height / 2, -50);
    EXPECT_EQ(controller->selection(), std::set<Uuid>{*regular});
    EXPECT_EQ(controller->editing(), regular) << "its editor opens";

    CanvasBoard before = controller->board();
    // The free place is worked out before the second note is added, because that note would itself
    // take the place and move the next one on. A compact note is checked by its corner, not by its
    // centre.
    const Point free = before.nextCardOrigin(CanvasBoard::defaultCardSize(Kind::note).width);
    auto compact = CanvasHeaderActions::addNote(*controller, true);
    const CanvasCard* second = controller->board().findCard(*compact);
    EXPECT_DOUBLE_EQ(second->x, free.x);
    EXPECT_DOUBLE_EQ(second->y, free.y);
}

TEST_F(CanvasHeaderActionsTest, AFullBoardTakesNoNoteAndKeepsSelectionAndEditor) {
    fill();
    const Uuid first = controller->board().cards[0].id;
    // Selection and editor are set to a known card first, so an action that cleared or moved them
    // before finding the board full would be noticed.
    controller->selection = std::set<Uuid>{first};
    controller->editing = first;
    EXPECT_FALSE(CanvasHeaderActions::addNote(*controller, false));
    EXPECT_FALSE(CanvasHeaderActions::addPage(*controller, {"T", "https://a.example/"}, false));
    EXPECT_EQ(controller->board().cards.size(), CanvasBoard::kMaxCards);
    EXPECT_EQ(controller->selection(), std::set<Uuid>{first});
    EXPECT_EQ(controller->editing(), first);
}

TEST_F(CanvasHeaderActionsTest, CurrentPageIsAPDFOnlyWhenTheAddressEndsSo) {
    struct Case {
        const char* url;
        Kind kind;
    };
    // The ending is compared without regard to case and over the whole address: "REPORT.PDF"
    // counts as a PDF, while "report.pdf?page=2" ends in the query and stays a tab.
    const Case cases[] = {
        {"https://a.example/page", Kind::tab},
        {"https://a.example/REPORT.PDF", Kind::pdf},
        {"https://a.example/report.pdf?page=2", Kind::tab},
    };
    for (const auto& c : cases) {
        auto id = CanvasHeaderActions::addPage(*controller, {"Title", c.url}, false);
        ASSERT_TRUE(id) << c.url;
        const CanvasCard* card = controller->board().findCard(*id);
        EXPECT_EQ(card->kind, c.kind) << c.url;
        EXPECT_EQ(card->url, c.url);
        EXPECT_EQ(card->title, "Title");
        EXPECT_EQ(controller->selection(), std::set<Uuid>{*id});
        // Unlike a note, a page is selected without opening an editor.
        EXPECT_FALSE(controller->editing());
    }
}

TEST_F(CanvasHeaderActionsTest, TheCaptureOutlivesTheScreenAndLandsOnTheBoardOpenWhenItArrives) {
    std::optional<Uuid> added;
    CanvasHeaderActions::addCapture(controller, host(), {"Page", "https://a.example/"}, nullptr,
                                    [&](std::optional<Uuid> id) { added = id; });
    ASSERT_EQ(captures.size(), 1u);
    // The screen goes, another board is opened meanwhile.
    std::weak_ptr<CanvasController> weak = controller;
    // Moving the fixture's pointer into a local makes `held` the test's last strong reference, so
    // after its reset only the waiting capture can keep the controller alive. `controller` is null
    // from here on, which is why the rest goes through `store`.
    auto held = std::move(controller);
    // The capture was asked for on the first board. Opening another one before the answer shows
    // that the target is chosen on arrival and not at the request.
    held->newBoard("Later");
    const Uuid later = held->board().id;
    held.reset();
    ASSERT_FALSE(weak.expired()) << "the capture keeps the controller";

    // The answer is handled within this call, so `added` can be checked on the next line without
    // running the scheduler.
    captures[0](std::string("\x89PNG"));
    ASSERT_TRUE(added);
    auto board = store->board(later);
    ASSERT_TRUE(board);
    const CanvasCard* card = board->findCard(*added);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->kind, Kind::capture);
    EXPECT_EQ(card->url, "https://a.example/");
    ASSERT_TRUE(card->asset);
    EXPECT_TRUE(card->asset->ends_with(".png"));
    // The asset is looked up under the later board's id, so the picture must be filed with the
    // board that got the card.
    auto file = store->assetURL(card->asset, later);
    ASSERT_TRUE(file);
    EXPECT_EQ(quarn::test::readText(*file), "\x89PNG");
    // The answered callback is let go here, and with it what it still keeps of the controller,
    // while the store and scheduler are alive.
    captures.clear();
}

TEST_F(CanvasHeaderActionsTest, ACaptureWithoutPictureOrHostAddsNothing) {
    std::vector<std::optional<Uuid>> results;
    auto record = [&](std::optional<Uuid> id) { results.push_back(id); };
    CanvasHeaderActions::addCapture(controller, host(), {"Page", "https://a.example/"}, nullptr, record);
    captures[0](std::nullopt);
    // A host without a capture function still has to report. It adds nothing to `captures`, so the
    // answer to the third request is captures[1].
    CanvasHeaderActions::addCapture(controller, CanvasHost{}, {"Page", "https://a.example/"}, nullptr, record);
    // Too large to store.
    CanvasHeaderActions::addCapture(controller, host(), {"Page", "https://a.example/"}, nullptr, record);
    // A picture of exactly kMaxAssetBytes is already too large, the same exclusive limit as for
    // dropped files.
    captures[1](std::string(CanvasStore::kMaxAssetBytes, 'x'));
    // Three requests, three reports: a failure calls back with nullopt instead of staying silent.
    EXPECT_EQ(results, (std::vector<std::optional<Uuid>>{std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_TRUE(controller->board().cards.empty());
}

TEST_F(CanvasHeaderActionsTest, RenameAndSyncWriteAtOnce) {
    const std::string name = controller->board().name;
    CanvasHeaderActions::rename(*controller, "  \t ");
    EXPECT_EQ(controller->board().name, name) << "blanks keep the name";
    EXPECT_FALSE(controller->isSavePending());

    CanvasHeaderActions::rename(*controller, " Trip ");
    // The blanks around the name are kept; only a name of nothing but blanks is refused.
    EXPECT_EQ(onDisk()->name, " Trip ");

    int changes = 0;
    // Installed after the renames, so the count covers just the toggles: it must be 1 after the
    // first one.
    controller->onChange = [&] { ++changes; };
    CanvasHeaderActions::toggleSync(*controller);
    EXPECT_TRUE(onDisk()->isSynced);
    EXPECT_EQ(changes, 1) << "the change hook runs at once";
    CanvasHeaderActions::toggleSync(*controller);
    EXPECT_FALSE(onDisk()->isSynced);
}

TEST_F(CanvasHeaderActionsTest, ExportHandsTheBoardsMarkdownAndNameToTheHost) {
    controller->renameBoard("Plans");
    CanvasHeaderActions::addPage(*controller, {"A page", "https://a.example/"}, true);
    std::vector<std::pair<std::string, std::string>> exported;
    CanvasHost with;
    with.exportMarkdown = [&](const std::string& text, const std::string& name) { exported.emplace_back(text, name); };
    CanvasHeaderActions::exportBoard(*controller, with);
    ASSERT_EQ(exported.size(), 1u);
    // The text is compared with the board's own export, so this covers the hand-over; the format
    // has its tests with the goldens. The name is passed without a file ending.
    EXPECT_EQ(exported[0].first, controller->board().markdownExport());
    EXPECT_EQ(exported[0].second, "Plans");
}

TEST_F(CanvasHeaderActionsTest, TheDeleteConfirmationNamesTheBoardAndItsCards) {
    controller->renameBoard("Trip");
    for (int i = 0; i < 3; ++i) CanvasHeaderActions::addNote(*controller, true);
    EXPECT_EQ(CanvasHeaderActions::deleteTitle(controller->board()), "Delete “Trip”?");
    // The number comes from the board's cards, here the 3 notes added above.
    EXPECT_EQ(CanvasHeaderActions::deleteMessage(controller->board()),
              "Its 3 cards and their images will be removed from this device.");
}

TEST_F(CanvasHeaderActionsTest, ListRowsAreNewestChangeFirstAndFilteredByTheQuery) {
    CanvasBoard board;
    auto add = [&](const char* title, const char* url, int seconds) {
        auto card = *board.addCard(Kind::link, title, "", std::string(url), {}, Point{},
                                   Date{} + std::chrono::seconds(seconds));
        return card.id;
    };
    const Uuid old = add("Old Recipes", "https://food.example/", 10);
    const Uuid newer = add("Travel", "https://maps.example/rome", 30);
    const Uuid tie = add("Notes", "https://notes.example/", 30);
    // Collects ids instead of comparing the pointers listRows gives, so a mismatch can be read as
    // a list of cards.
    auto ids = [&](const std::string& query) {
        std::vector<Uuid> out;
        for (const auto* card : CanvasHeaderActions::listRows(board, query)) out.push_back(card->id);
        return out;
    };
    EXPECT_EQ(ids(""), (std::vector<Uuid>{newer, tie, old})) << "ties keep the board's order";
    EXPECT_EQ(ids("ROME"), std::vector<Uuid>{newer}) << "capitals find small letters in the address";
    EXPECT_EQ(ids("recipes"), std::vector<Uuid>{old});
    // An empty query lists the whole board, but blanks are a real query without a match, although
    // "Old Recipes" contains a space.
    EXPECT_TRUE(ids("   ").empty()) << "blanks find nothing";
    EXPECT_TRUE(ids("nothing like it").empty());
}
