/*
 * Drives the canvas through a browser window: adding the selected tab as a card, capturing,
 * exporting, saving and asking for a sync. The window makes one canvas controller on first use,
 * and the host it hands out links the canvas to the selected tab, the save panel and the overlay.
 * Edits change the controller's board in memory and reach the profile's store with a save, so
 * tests read `board()` for the first and `written()` for the second. A save may also lead to a
 * sync request, which the fake environment records.
 */
#include "windows/BrowserWindowState.hpp"

#include "base/Files.hpp"
#include "canvas/CanvasController.hpp"
#include "canvas/CanvasHost.hpp"
#include "canvas/CanvasStore.hpp"
#include "search/SearchResultsAddress.hpp"
#include "support/windows/CommandWindowFixture.hpp"
#include "tabs/BrowserTab.hpp"
#include "tabs/SafetyRules.hpp"

#include <gtest/gtest.h>

using namespace quarn;
using namespace quarn::test;

namespace {

struct CanvasWindowTest : CommandTest {
    // Starts with everything a sync needs: this profile as the default, a signed-in user and sync
    // switched on. Tests then take away one condition at a time.
    CanvasWindowTest() {
        env.defaultContext = context.get();
        env.signedIn = true;
        env.currentSettings.syncEnabled = true;
    }
    // Calling this makes the controller if there is none yet, so a test that expects no controller
    // must ask existingCanvasController() instead.
    CanvasBoard board() { return state->canvasController()->board(); }
    // The stored copy of the open board, as its file holds it.
    CanvasBoard written() {
        // Without this wait the read below could run before the file is written and see old
        // content or none.
        context->canvas->waitForWrites();
        auto folder = *context->canvas->directory();
        return CanvasStore::decodeBoard(files::readWholeFile(folder / (board().id.toString() + ".json")).bytes);
    }
};

}  // namespace

TEST_F(CanvasWindowTest, TheControllerIsMadeOnceOnFirstUse) {
    EXPECT_FALSE(state->existingCanvasController());
    auto first = state->canvasController();
    EXPECT_EQ(state->canvasController(), first);
    EXPECT_EQ(&first->store(), context->canvas.get());

    // Showing the canvas makes it too.
    auto other = makeWindow(context);
    // A second window of the same profile starts without a controller; the command has to make one
    // as well as raise the overlay.
    other->performCommand(CommandID::showCanvas);
    EXPECT_EQ(other->veruOverlay(), VeruOverlay::canvas);
    EXPECT_TRUE(other->existingCanvasController());
}

TEST_F(CanvasWindowTest, CanSyncOnlyForTheSignedInDefaultProfileWithSyncOn) {
    ScratchFolder otherRoot{"quarn-canvas-other"};
    auto otherContext = ProfileContext::open(Profile{}, otherRoot / "Profile", dataStores);
    auto privateContext = ProfileContext::openPrivate(*context, dataStores);
    struct Case {
        const char* name;
        std::shared_ptr<ProfileContext> profile;
        bool signedIn, syncEnabled, expected;
    };
    // The first row meets every condition and each later row breaks just one, so a wrong result
    // points to the condition that was missed.
    const Case cases[] = {
        {"the default profile", context, true, true, true},
        {"signed out", context, false, true, false},
        {"sync off", context, true, false, false},
        {"a private window", privateContext, true, true, false},
        {"another profile", otherContext, true, true, false},
    };
    for (const auto& c : cases) {
        // The flags go in before the host is made, because canSync is read from the host that
        // makeCanvasHost returns.
        env.signedIn = c.signedIn;
        env.currentSettings.syncEnabled = c.syncEnabled;
        auto window = makeWindow(c.profile);
        EXPECT_EQ(window->makeCanvasHost().canSync, c.expected) << c.name;
    }
}

TEST_F(CanvasWindowTest, TheHostsPageOpenAndDismiss) {
    // One host serves the whole test although it is made before any tab exists. It must look up
    // the selected tab at each call, not remember the one from its creation.
    auto host = state->makeCanvasHost();
    EXPECT_FALSE(host.currentPage()) << "no tab";
    auto blank = state->openTab(std::nullopt, true, nullptr, nullptr);
    EXPECT_FALSE(host.currentPage()) << "a tab without an address";

    auto tab = open("https://a.example/page");
    tab->title = "A page";
    auto page = host.currentPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->title, "A page");
    EXPECT_EQ(page->url, "https://a.example/page");

    state->toggleOverlay(VeruOverlay::canvas);
    host.open(url("https://b.example/"));
    EXPECT_EQ(state->selectedTab()->url(), url("https://b.example/"));
    EXPECT_EQ(state->veruOverlay(), VeruOverlay::none);

    state->toggleOverlay(VeruOverlay::canvas);
    host.dismiss();
    EXPECT_EQ(state->veruOverlay(), VeruOverlay::none);
}

TEST_F(CanvasWindowTest, CaptureTakesTheSelectedPagesPNGAndIsAbsentInAPrivateWindow) {
    auto host = state->makeCanvasHost();
    // `capture` is a callable that can be empty, as the private window below shows, so code using
    // a host has to test it before calling.
    ASSERT_TRUE(host.capture);
    std::vector<std::optional<std::string>> got;
    // Without a tab the callback still runs, at once and with no value, so the caller is not left
    // waiting.
    host.capture([&](std::optional<std::string> png) { got.push_back(std::move(png)); });
    ASSERT_EQ(got.size(), 1u);
    EXPECT_FALSE(got[0]) << "no tab, no picture";

    auto tab = open("https://a.example/");
    host.capture([&](std::optional<std::string> png) { got.push_back(std::move(png)); });
    ASSERT_EQ(page(tab).pngRequests.size(), 1u);
    // The fake page holds the request until the test answers it here. The first byte cannot start
    // a UTF-8 character, so the picture must pass through as raw bytes and not as text.
    page(tab).pngRequests[0](std::string("\x89PNG data"));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1], std::string("\x89PNG data"));

    auto privateWindow = makeWindow(ProfileContext::openPrivate(*context, dataStores));
    EXPECT_FALSE(privateWindow->makeCanvasHost().capture);
}

TEST_F(CanvasWindowTest, ExportOffersAMarkdownFileNamedAfterTheBoardAndToastsTheOutcome) {
    auto host = state->makeCanvasHost();
    host.exportMarkdown("# Plans\n", "Plans: 2027/Q1");
    ASSERT_EQ(handle->savePanels.size(), 1u);
    // The board's name holds a slash, which would otherwise split the suggestion into folders. The
    // extension is added to the name and must survive the clean-up.
    EXPECT_EQ(handle->savePanels[0].panel.suggestedName, sanitizedFileName("Plans: 2027/Q1.md"));
    EXPECT_TRUE(handle->savePanels[0].panel.suggestedName.ends_with(".md"));
    EXPECT_EQ(handle->savePanels[0].panel.type, WindowHandle::FileType::markdown);

    const auto destination = root / "plans.md";
    handle->savePanels[0].done(destination);
    EXPECT_EQ(files::readWholeFile(destination).bytes, "# Plans\n");
    // The file is already on disk at this point, but the toast waits for the clock to run its
    // pending tasks.
    EXPECT_EQ(toast(), "(none)") << "told from a task of its own";
    env.clock().runPending();
    EXPECT_EQ(toast(), "Canvas exported.");

    // Clearing the toast before each export keeps an earlier message from satisfying the next
    // check.
    state->toast = std::nullopt;
    host.exportMarkdown("# Plans\n", "Plans");
    handle->savePanels[1].done(root / "missing-folder" / "plans.md");
    env.clock().runPending();
    EXPECT_EQ(toast(), "The canvas could not be exported.");

    state->toast = std::nullopt;
    host.exportMarkdown("# Plans\n", "Plans");
    // No destination means the panel was cancelled, which is neither success nor failure, so no
    // toast appears.
    handle->savePanels[2].done(std::nullopt);
    env.clock().runPending();
    EXPECT_EQ(toast(), "(none)") << "cancelled";
}

TEST_F(CanvasWindowTest, AddToCanvasPutsTheTabOnTheBoardAndWritesItAtOnce) {
    struct Case {
        std::string address;
        CanvasCard::Kind kind;
    };
    // The kind follows the extension of the address's path, ignoring case. "report.pdf?page=2" is
    // a PDF because the query is not part of the path, while "report.pdf/more" is a tab because
    // its last segment is "more".
    const Case cases[] = {
        {"https://a.example/page", CanvasCard::Kind::tab},
        {"https://a.example/REPORT.PDF", CanvasCard::Kind::pdf},
        {"https://a.example/report.pdf?page=2", CanvasCard::Kind::pdf},  // the path's extension
        {"https://a.example/report.pdf/more", CanvasCard::Kind::tab},
    };
    for (const auto& c : cases) {
        auto tab = open(c.address);
        tab->title = "Title";
        state->toast = std::nullopt;
        state->performCommand(CommandID::addToCanvas);
        const auto card = board().cards.back();
        EXPECT_EQ(card.kind, c.kind) << c.address;
        EXPECT_EQ(card.url, c.address);
        EXPECT_EQ(card.title, "Title");
        EXPECT_EQ(card.text, "");
        // The selection is replaced and not extended: after the fourth card it still holds a
        // single id.
        EXPECT_EQ(state->canvasController()->selection(), std::set<Uuid>{card.id});
        EXPECT_EQ(toast(), "Added to canvas “My canvas”");
    }
    // Nothing here calls saveNow or moves the clock on, so four cards in the file show that adding
    // a tab saves by itself.
    EXPECT_EQ(written().cards.size(), std::size(cases)) << "saved without waiting";
}

TEST_F(CanvasWindowTest, AddToCanvasOfTheResultsPageKeepsTheQuery) {
    open(searchResultsURL("canvas ideas", SearchKind::web)->absoluteString());
    state->performCommand(CommandID::addToCanvas);
    // For a results page the card's text carries the query; the ordinary pages in the test above
    // leave it empty.
    EXPECT_EQ(board().cards.back().text, "Quarn Search: canvas ideas");
    EXPECT_EQ(board().cards.back().kind, CanvasCard::Kind::tab);
}

TEST_F(CanvasWindowTest, AFullBoardTakesNothingAndSaysNothing) {
    auto controller = state->canvasController();
    // Fills the board exactly to its limit, so the next card is the first one too many.
    controller->mutate([](CanvasBoard& b) {
        for (size_t i = 0; i < CanvasBoard::kMaxCards; ++i) b.addCard(CanvasCard::Kind::text, "", "x", {}, {}, Point{});
    });
    // Selecting the first card gives the refused command something to disturb; the checks below
    // prove that it stays selected.
    controller->selection = std::set<Uuid>{controller->board().cards[0].id};
    open("https://a.example/");
    state->performCommand(CommandID::addToCanvas);
    EXPECT_EQ(controller->board().cards.size(), CanvasBoard::kMaxCards);
    EXPECT_EQ(controller->selection(), std::set<Uuid>{controller->board().cards[0].id});
    EXPECT_EQ(toast(), "(none)");
}

TEST_F(CanvasWindowTest, AddToCanvasNeedsAnAddress) {
    state->openTab(std::nullopt, true, nullptr, nullptr);
    EXPECT_FALSE(state->canPerformCommand(CommandID::addToCanvas));
    // Calls the method directly, past the check that canPerformCommand makes, to show that the
    // method itself also stops when there is no address.
    state->addToCanvas();
    EXPECT_FALSE(state->existingCanvasController()) << "nothing to add, nothing made";
    open("https://a.example/");
    EXPECT_TRUE(state->canPerformCommand(CommandID::addToCanvas));
    EXPECT_TRUE(state->canPerformCommand(CommandID::showCanvas));
}

TEST_F(CanvasWindowTest, TheChangeHookAsksForASyncOnlyWhenCanvasDataTravels) {
    auto controller = state->canvasController();
    struct Case {
        const char* name;
        bool synced;
        int64_t liveRecords;
        std::vector<double> expected;
    };
    // Either a synchronised board or canvas records left in the mirror is enough for a request.
    // The third row matters most: a local board still asks when the mirror holds 3 records.
    const Case cases[] = {
        {"a local board, nothing in the mirror", false, 0, {}},
        {"a synchronised board", true, 0, {6}},
        {"a local board, canvas records in the mirror", false, 3, {6}},
    };
    for (const auto& c : cases) {
        controller->mutate([&](CanvasBoard& b) { b.isSynced = c.synced; });
        env.liveSyncRecords["canvas"] = c.liveRecords;
        // Cleared after the change and right before the save, so only requests made by saveNow are
        // counted.
        env.syncRequests.clear();
        controller->saveNow();
        EXPECT_EQ(env.syncRequests, c.expected) << c.name;
    }
}

TEST_F(CanvasWindowTest, ClosingTheWindowWritesAnEditStillWaitingForItsSaveAndEndsTheHook) {
    auto controller = state->canvasController();
    controller->mutate([](CanvasBoard& b) {
        b.isSynced = true;
        b.addCard(CanvasCard::Kind::note, "", "typed just now", {}, {}, {});
    });
    // Proves that the edit has not been saved yet; otherwise the teardown below would have nothing
    // to write.
    ASSERT_TRUE(controller->isSavePending());
    env.syncRequests.clear();
    // The order inside the teardown matters: the waiting save must run while the hook is still
    // attached, and only then may the hook go. Detaching first would lose the sync request.
    state->tearDownTabs();
    EXPECT_FALSE(controller->isSavePending());
    ASSERT_EQ(written().cards.size(), 1u);
    EXPECT_EQ(written().cards[0].text, "typed just now");
    EXPECT_EQ(env.syncRequests, std::vector<double>{6}) << "the last save of the open window still asks";

    // A later save (the screen leaving, a late capture) asks nothing of the closed window.
    env.syncRequests.clear();
    // The controller outlives the teardown here. It must go on writing to the file, now with two
    // cards, without reaching the closed window.
    controller->mutate([](CanvasBoard& b) { b.addCard(CanvasCard::Kind::note, "", "late", {}, {}, {}); });
    controller->saveNow();
    EXPECT_EQ(written().cards.size(), 2u);
    EXPECT_TRUE(env.syncRequests.empty());
}
