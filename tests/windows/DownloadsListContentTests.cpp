/*
 * Checks what a downloads popover, its toolbar button and its progress ring show for given
 * downloads. The first three tests are tables of cases fed to static functions that take plain
 * values, so no window or manager is involved. The last one drives a real DownloadManager with a
 * fake task and a hand-run scheduler, so that progress travels from the task through the manager
 * into the ring.
 */
#include "windows/presenters/DownloadsListContent.hpp"

#include "support/ManualScheduler.hpp"
#include "support/ScratchFolder.hpp"
#include "support/tabs/FakeDownloadPrompts.hpp"
#include "support/tabs/FakeDownloadTask.hpp"
#include "support/tabs/FakeFileLauncher.hpp"
#include "tabs/DownloadManager.hpp"

#include <gtest/gtest.h>

namespace quarn {
namespace {

using State = DownloadItem::State;
using ItemPtr = DownloadsListContent::ItemPtr;

// Builds a download without a manager or a task. The random id gives each item its own identity,
// which idsOf relies on to tell apart two items in the same state.
ItemPtr item(State state, bool isPrivate = false, double fraction = 0) {
    auto item = std::make_shared<DownloadItem>(Uuid::random(), "files.example", isPrivate,
                                               std::chrono::system_clock::now());
    item->state = std::move(state);
    item->fraction = fraction;
    return item;
}

// Keeps the order of the items, so comparing two results checks the order of a list as well as its
// members.
std::vector<Uuid> idsOf(const std::vector<ItemPtr>& items) {
    std::vector<Uuid> ids;
    for (const auto& item : items) ids.push_back(item->id);
    return ids;
}

TEST(DownloadsListContent, ListedItemsAndClearForNormalAndPrivateWindows) {
    const auto privateRunning = item(State::inProgress(), true);
    const auto running = item(State::inProgress());
    const auto privateFinished = item(State::finished(), true);
    const auto paused = item(State::paused());
    const auto failed = item(State::failed("Interrupted"));
    const auto cancelled = item(State::cancelled(), true);

    struct Case {
        const char* name;
        std::vector<ItemPtr> items;
        bool showPrivate;
        std::vector<ItemPtr> listed;
        bool canClear;
    };
    const Case cases[] = {
        {"nothing", {}, false, {}, false},
        {"nothing, private window", {}, true, {}, false},
        {"only running and paused", {running, paused}, false, {running, paused}, false},
        {"a failed one", {running, paused, failed}, false, {running, paused, failed}, true},
        // A private window lists everything, in the manager's order.
        {"private window",
         {privateRunning, running, privateFinished, paused, failed},
         true,
         {privateRunning, running, privateFinished, paused, failed},
         true},
        // A normal window hides private downloads, and Clear follows what it lists.
        {"normal window with a finished private one", {privateRunning, running, privateFinished, paused},
         false, {running, paused}, false},
        {"private window with the finished private one", {privateRunning, running, privateFinished, paused},
         true, {privateRunning, running, privateFinished, paused}, true},
        {"cancelled private one", {cancelled}, false, {}, false},
        {"cancelled private one, private window", {cancelled}, true, {cancelled}, true},
    };
    // The list is filtered first and canClear then gets the filtered list, not c.items. With a
    // finished private download in a normal window, only running and paused are left, so the
    // answer is false although c.items holds something finished.
    for (const auto& c : cases) {
        const auto listed = DownloadsListContent::listedItems(c.items, c.showPrivate);
        EXPECT_EQ(idsOf(listed), idsOf(c.listed)) << c.name;
        EXPECT_EQ(DownloadsListContent::canClear(listed), c.canClear) << c.name;
    }
}

// The button is active when its popover is open or something is running. The count includes
// private downloads and leaves out paused ones: one running, one running in private and one paused
// give "2 in progress". A count of zero gives an empty text, not "0 in progress".
TEST(DownloadsListContent, ButtonCountsRunningDownloadsOfEveryWindow) {
    struct Case {
        const char* name;
        std::vector<ItemPtr> items;
        bool visible;
        bool active;
        const char* value;
    };
    const Case cases[] = {
        {"nothing", {}, false, false, ""},
        {"nothing, popover open", {}, true, true, ""},
        {"only paused and finished", {item(State::paused()), item(State::finished())}, false, false, ""},
        {"a private download", {item(State::inProgress(), true)}, false, true, "1 in progress"},
        {"two running", {item(State::inProgress()), item(State::inProgress(), true), item(State::paused())}, false,
         true, "2 in progress"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DownloadsListContent::isButtonActive(c.visible, c.items), c.active) << c.name;
        EXPECT_EQ(DownloadsListContent::accessibilityValue(DownloadsListContent::inProgressCount(c.items)), c.value)
            << c.name;
    }
}

// Without a running download there is no ring, whatever the overall fraction says. Otherwise the
// fraction is held between 0.03 and 1: 0.001 is raised to 0.03, 0.42 passes unchanged and 1.5 is
// cut to 1.
TEST(DownloadsListContent, RingShowsAtLeastThreePercentAndNothingWithoutRunningDownloads) {
    struct Case {
        size_t running;
        double overall;
        std::optional<double> ring;
    };
    const Case cases[] = {
        {0, 0, std::nullopt}, {0, 0.5, std::nullopt}, {1, 0, 0.03},  {1, 0.001, 0.03},
        {2, 0.03, 0.03},      {1, 0.42, 0.42},        {3, 1, 1},     {1, 1.5, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DownloadsListContent::ringFraction(c.running, c.overall), c.ring) << c.running << " " << c.overall;
}

TEST(DownloadsListContent, RingFollowsTheManager) {
    test::ScratchFolder scratch{"quarn-downloads-ring"};
    test::ManualScheduler scheduler;
    DownloadManager manager(std::nullopt, scheduler, std::make_shared<test::FakeDownloadPrompts>(),
                            std::make_shared<test::FakeFileLauncher>());
    manager.destinationDirectory = [&] { return scratch.path(); };
    EXPECT_EQ(DownloadsListContent::ringFraction(manager), std::nullopt);

    auto task = std::make_shared<test::FakeDownloadTask>("https://files.example/a.bin");
    manager.track(task, {}, true);
    task->decide("a.bin", 1'000'000);
    task->progress(0.001, 1'000, 1'000'000);
    // The scheduler is run by hand, so the ring is read only after the work queued by the task's
    // reports has been done. 1'000 of 1'000'000 bytes is 0.001, below the minimum, hence 0.03.
    scheduler.runPending();
    EXPECT_EQ(DownloadsListContent::ringFraction(manager), 0.03);
    task->progress(0.6, 600'000, 1'000'000);
    scheduler.runPending();
    EXPECT_EQ(DownloadsListContent::ringFraction(manager), 0.6);

    // A paused download alone draws no ring.
    manager.pause(manager.items().front());
    // Read without running the scheduler again: the pause has to count at once.
    EXPECT_EQ(DownloadsListContent::ringFraction(manager), std::nullopt);
}

}  // namespace
}  // namespace quarn
