#include "tabs/DownloadManager.hpp"

#include "support/ManualScheduler.hpp"
#include "support/ScratchFolder.hpp"
#include "support/tabs/FakeDownloadOrigin.hpp"
#include "support/tabs/FakeDownloadPrompts.hpp"
#include "support/tabs/FakeDownloadTask.hpp"
#include "support/tabs/FakeFileLauncher.hpp"

#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <cerrno>
#include <fstream>

namespace quarn {
namespace {

namespace fs = std::filesystem;
using test::FakeDownloadOrigin;
using test::FakeDownloadTask;
using test::readText;
using test::writeText;
using Kind = DownloadItem::State::Kind;
using State = DownloadItem::State;
using ItemPtr = DownloadManager::ItemPtr;

std::optional<std::string> readAttribute(const fs::path& file, const char* name) {
    char buffer[4096];
    ssize_t size = ::getxattr(file.c_str(), name, buffer, sizeof buffer);
    if (size < 0) return std::nullopt;
    return std::string(buffer, static_cast<size_t>(size));
}

class DownloadManagerTest : public ::testing::Test {
protected:
    test::ScratchFolder scratch{"quarn-downloads"};
    fs::path downloads = scratch / "Downloads";
    fs::path recordsFile = scratch / "downloads.json";
    test::ManualScheduler scheduler;
    std::shared_ptr<test::FakeDownloadPrompts> prompts = std::make_shared<test::FakeDownloadPrompts>();
    std::shared_ptr<test::FakeFileLauncher> launcher = std::make_shared<test::FakeFileLauncher>();
    std::unique_ptr<DownloadManager> manager = makeManager();

    std::unique_ptr<DownloadManager> makeManager() {
        auto m = std::make_unique<DownloadManager>(
            recordsFile.empty() ? std::nullopt : std::optional<fs::path>(recordsFile), scheduler, prompts, launcher);
        m->destinationDirectory = [this] { return downloads; };
        return m;
    }

    std::shared_ptr<FakeDownloadTask> start(std::optional<std::string> url = "https://files.example/report.pdf",
                                            bool isPrivate = false, std::weak_ptr<DownloadOrigin> origin = {}) {
        auto task = std::make_shared<FakeDownloadTask>(std::move(url));
        manager->track(task, std::move(origin), isPrivate);
        return task;
    }

    ItemPtr newest() { return manager->items().front(); }

    // A download that reached its file, with `content` written as the engine would.
    std::pair<std::shared_ptr<FakeDownloadTask>, ItemPtr> startWritten(const std::string& name,
                                                                      bool isPrivate = false) {
        auto task = start("https://files.example/" + name, isPrivate);
        task->decide(name);
        ItemPtr item = newest();
        writeText(*item->destination(), "partial " + name);
        return {task, item};
    }

    ItemPtr finished(const std::string& name, bool isPrivate = false) {
        auto [task, item] = startWritten(name, isPrivate);
        task->finish();
        return item;
    }

    std::vector<DownloadRecord> storedRecords() {
        return decodeJson<std::vector<DownloadRecord>>(json::parse(readText(recordsFile)), DateStyle::iso8601);
    }
};

TEST_F(DownloadManagerTest, TrackAddsAPreparingItemAtTheFront) {
    auto origin = std::make_shared<FakeDownloadOrigin>("https://page.example/list");
    auto first = start("https://Files.Example:8443/a.zip");
    auto second = start(std::nullopt, true, origin);
    auto third = start(std::nullopt);
    manager->track(first, {}, false);  // the same download again

    ASSERT_EQ(manager->items().size(), 3u);
    EXPECT_EQ(manager->startCounter(), 3);
    const auto& items = manager->items();
    EXPECT_EQ(items[2]->sourceHost, "files.example");
    EXPECT_EQ(items[1]->sourceHost, "page.example");
    EXPECT_TRUE(items[1]->isPrivate);
    EXPECT_EQ(items[0]->sourceHost, "");

    const ItemPtr& item = items[2];
    EXPECT_EQ(item->filename(), "Preparing…");
    EXPECT_EQ(item->state(), State::inProgress());
    EXPECT_EQ(item->fraction(), 0);
    EXPECT_EQ(item->bytesReceived(), 0);
    EXPECT_EQ(item->bytesExpected(), -1);
    EXPECT_EQ(item->risk(), DownloadRisk::normal);
    EXPECT_FALSE(item->destination());
    EXPECT_EQ(item->download, first);
    EXPECT_NE(items[0]->id, items[1]->id);
}

// Automatic names: the first free one of name, "base (2).ext", … in the Downloads folder.
TEST_F(DownloadManagerTest, NumbersTheNameUntilItIsFreeAndNeverTouchesWhatExists) {
    struct Case {
        std::vector<std::string> existingFiles;
        std::vector<std::string> existingFolders;
        std::string suggested;
        std::string expected;
        DownloadRisk risk;
    };
    const Case cases[] = {
        {{"report.pdf", "report (2).pdf"}, {}, "report.pdf", "report (3).pdf", DownloadRisk::normal},
        {{"README"}, {}, "README", "README (2)", DownloadRisk::normal},
        {{"archive.tar.gz"}, {}, "archive.tar.gz", "archive.tar (2).gz", DownloadRisk::archive},
        {{}, {"photos.zip"}, "photos.zip", "photos (2).zip", DownloadRisk::archive},
        {{"report (2).pdf"}, {}, "report.pdf", "report.pdf", DownloadRisk::normal},
        {{}, {}, "../../etc/install.sh", "install.sh", DownloadRisk::executable},
        {{}, {}, "", "download", DownloadRisk::normal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.suggested + " -> " + c.expected);
        fs::remove_all(downloads);
        fs::create_directories(downloads);
        for (const auto& name : c.existingFiles) writeText(downloads / name, "old " + name);
        for (const auto& name : c.existingFolders) fs::create_directory(downloads / name);

        auto task = start();
        task->decide(c.suggested, 4096);
        ItemPtr item = newest();

        const fs::path expected = downloads / c.expected;
        EXPECT_TRUE(task->answered);
        EXPECT_EQ(task->answer, expected);
        EXPECT_EQ(item->destination(), expected);
        EXPECT_EQ(item->filename(), c.expected);
        EXPECT_EQ(item->risk(), c.risk);
        EXPECT_EQ(item->bytesExpected(), 4096);
        // The name is taken right away, so no one else can take it meanwhile.
        EXPECT_TRUE(fs::is_regular_file(expected));
        EXPECT_EQ(fs::file_size(expected), 0u);
        for (const auto& name : c.existingFiles) EXPECT_EQ(readText(downloads / name), "old " + name);
        for (const auto& name : c.existingFolders) EXPECT_TRUE(fs::is_directory(downloads / name));
    }
}

TEST_F(DownloadManagerTest, TwoDownloadsOfTheSameNameGetTwoFiles) {
    auto first = start();
    auto second = start();
    first->decide("report.pdf");
    second->decide("report.pdf");
    EXPECT_EQ(first->answer, downloads / "report.pdf");
    EXPECT_EQ(second->answer, downloads / "report (2).pdf");
}

TEST_F(DownloadManagerTest, FailsRatherThanOverwriteWhenEveryNumberIsTaken) {
    fs::create_directories(downloads);
    writeText(downloads / "report.pdf", "keep");
    for (int n = 2; n <= 9999; ++n) std::ofstream(downloads / ("report (" + std::to_string(n) + ").pdf"));

    auto task = start();
    task->decide("report.pdf");
    ItemPtr item = newest();

    EXPECT_TRUE(task->answered);
    EXPECT_FALSE(task->answer);
    EXPECT_EQ(item->state(), State::failed("Could not create “report.pdf”: File exists"));
    EXPECT_FALSE(item->destination());
    EXPECT_EQ(readText(downloads / "report.pdf"), "keep");
    EXPECT_FALSE(fs::exists(downloads / "report (10000).pdf"));
    // The engine's own report of the abandoned download changes nothing.
    task->fail(true, "cancelled");
    EXPECT_EQ(item->state().kind, Kind::failed);
}

TEST_F(DownloadManagerTest, FailsWhenTheFolderCannotBeMade) {
    writeText(scratch / "file", "x");
    manager->destinationDirectory = [this] { return scratch / "file" / "Downloads"; };
    auto task = start();
    task->decide("report.pdf");
    EXPECT_FALSE(task->answer);
    EXPECT_EQ(newest()->state(), State::failed("Could not create “report.pdf”: Not a directory"));
}

TEST_F(DownloadManagerTest, SaveDialogShowsTheSafeNameInTheDownloadsFolder) {
    manager->askWhereToSave = [] { return true; };
    auto task = start();
    task->decide("re:port.pdf");
    EXPECT_EQ(prompts->saveDialogs, 1);
    EXPECT_EQ(prompts->shownFolder, downloads);
    EXPECT_EQ(prompts->shownName, newest()->filename());
    EXPECT_NE(prompts->shownName, "re:port.pdf");
    EXPECT_FALSE(task->answered);  // waits for the user
}

// A name the user picks that is free is taken at once, like an automatic one.
TEST_F(DownloadManagerTest, SaveDialogTakesAFreeNameAtOnce) {
    manager->askWhereToSave = [] { return true; };
    struct Case {
        const char* chosen;
        std::optional<std::string> expectedFailure;
    };
    const Case cases[] = {
        {"elsewhere/mine.pdf", std::nullopt},
        {"missing/mine.pdf", "Could not create “mine.pdf”: No such file or directory"},
    };
    fs::create_directories(scratch / "elsewhere");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        auto task = start();
        task->decide("report.pdf");
        const fs::path chosen = scratch / c.chosen;
        prompts->answerSaveDialog(chosen);
        ItemPtr item = newest();
        EXPECT_TRUE(task->answered);
        if (c.expectedFailure) {
            EXPECT_FALSE(task->answer);
            EXPECT_EQ(item->state(), State::failed(*c.expectedFailure));
            EXPECT_FALSE(fs::exists(chosen));
            continue;
        }
        EXPECT_EQ(task->answer, chosen);
        EXPECT_EQ(item->destination(), chosen);
        EXPECT_EQ(item->filename(), "mine.pdf");
        EXPECT_TRUE(fs::is_regular_file(chosen));
        EXPECT_EQ(fs::file_size(chosen), 0u);
    }
}

// Replacing a file through the save dialog: the engine writes a new file
// beside the old one, and the old one gives way only to a complete download.
TEST_F(DownloadManagerTest, ReplacingKeepsTheOldFileUntilTheNewOneIsComplete) {
    manager->askWhereToSave = [] { return true; };
    // User attributes need a file system that keeps them (tmpfs may not).
    fs::path folder = scratch / "elsewhere";
    fs::path fallback = fs::current_path() / ("download-replace-" + Uuid::random().toString());
    fs::create_directories(folder);
    const bool attributesKept = ::setxattr(folder.c_str(), "user.probe", "1", 1, 0) == 0 || errno != ENOTSUP;
    if (!attributesKept) {
        fs::create_directories(fallback);
        folder = fallback;
    }
    const fs::path target = folder / "mine.pdf";

    using Ending = std::function<void(DownloadManager&, FakeDownloadTask&, const ItemPtr&)>;
    struct Case {
        const char* ending;
        Ending end;
        State expectedState;
        std::string expectedContent;
    };
    const Case cases[] = {
        {"finished", [](DownloadManager&, FakeDownloadTask& task, const ItemPtr&) { task.finish(); },
         State::finished(), "new"},
        {"network failure",
         [](DownloadManager&, FakeDownloadTask& task, const ItemPtr&) { task.fail(false, "The connection was lost."); },
         State::failed("The connection was lost."), "old"},
        {"cancelled by the engine",
         [](DownloadManager&, FakeDownloadTask& task, const ItemPtr&) { task.fail(true, "cancelled"); },
         State::cancelled(), "old"},
        {"cancelled by the user",
         [](DownloadManager& manager, FakeDownloadTask& task, const ItemPtr& item) {
             manager.cancel(item);
             task.fail(true, "cancelled");
         },
         State::cancelled(), "old"},
        {"cancelled just before the engine finished",
         [](DownloadManager& manager, FakeDownloadTask& task, const ItemPtr& item) {
             manager.cancel(item);
             task.finish();
         },
         State::cancelled(), "old"},
        {"removed from the list",
         [](DownloadManager& manager, FakeDownloadTask&, const ItemPtr& item) { manager.remove(item); },
         State::cancelled(), "old"},
        {"paused without resume data",
         [this](DownloadManager& manager, FakeDownloadTask& task, const ItemPtr& item) {
             manager.pause(item);
             task.fail(true, "cancelled");
             task.resumeDataCallback(std::nullopt);
             scheduler.runPending();
         },
         State::failed("This server does not support resuming."), "old"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ending);
        writeText(target, "old");
        auto task = start("https://files.example/dl/report.pdf");
        task->decide("report.pdf");
        prompts->answerSaveDialog(target);
        ItemPtr item = newest();

        ASSERT_TRUE(task->answer);
        const fs::path partial = *task->answer;
        EXPECT_EQ(partial.parent_path(), folder);
        EXPECT_NE(partial, target);
        EXPECT_EQ(readText(target), "old");
        EXPECT_EQ(item->destination(), target);
        EXPECT_EQ(item->filename(), "mine.pdf");
        // The engine reports the file it writes; the item keeps showing the one it replaces.
        task->created(partial);
        EXPECT_EQ(item->destination(), target);
        writeText(partial, "new");

        c.end(*manager, *task, item);
        EXPECT_EQ(item->state(), c.expectedState);
        EXPECT_EQ(readText(target), c.expectedContent);
        EXPECT_EQ(scratch.entries(folder), std::vector<std::string>{"mine.pdf"});
        EXPECT_EQ(item->destination(), target);
        EXPECT_FALSE(item->download);
        if (c.expectedState == State::finished()) {
            EXPECT_EQ(readAttribute(target, "user.xdg.origin.url"), "https://files.example/dl/report.pdf");
            EXPECT_EQ(manager->records().cached().front().path, target.string());
            launcher->opened.clear();
            manager->open(item);
            EXPECT_EQ(launcher->opened, std::vector<fs::path>{target});
        }
    }

    std::error_code ignored;
    fs::remove_all(fallback, ignored);
}

TEST_F(DownloadManagerTest, APausedReplaceKeepsItsPartialFileAndResumesIntoIt) {
    manager->askWhereToSave = [] { return true; };
    const fs::path target = scratch / "mine.iso";
    writeText(target, "old");
    auto origin = std::make_shared<FakeDownloadOrigin>();
    auto task = start("https://files.example/big.iso", false, origin);
    task->decide("big.iso");
    prompts->answerSaveDialog(target);
    ItemPtr item = newest();
    ASSERT_TRUE(task->answer);
    const fs::path partial = *task->answer;
    writeText(partial, "first half");
    task->progress(0.5, 50, 100);
    scheduler.runPending();

    manager->pause(item);
    task->resumeDataCallback(std::string("resume-1"));
    scheduler.runPending();
    task->fail(true, "cancelled", std::string("resume-1"));
    EXPECT_EQ(readText(partial), "first half");
    EXPECT_EQ(readText(target), "old");

    auto resumed = std::make_shared<FakeDownloadTask>();
    origin->nextResumedTask = resumed;
    manager->resume(item);
    resumed->decide("big.iso");
    EXPECT_EQ(resumed->answer, partial);
    EXPECT_EQ(item->destination(), target);
    writeText(partial, "whole");
    resumed->finish();
    EXPECT_EQ(item->state(), State::finished());
    EXPECT_EQ(readText(target), "whole");
    EXPECT_FALSE(fs::exists(partial));
}

// A chosen "file" that cannot be replaced (a folder) fails the download at
// the end and leaves what is there alone.
TEST_F(DownloadManagerTest, AReplaceThatCannotHappenFailsAndKeepsWhatIsThere) {
    manager->askWhereToSave = [] { return true; };
    const fs::path target = scratch / "folder.pdf";
    fs::create_directories(target);
    writeText(target / "inside.txt", "kept");
    auto task = start();
    task->decide("folder.pdf");
    prompts->answerSaveDialog(target);
    ASSERT_TRUE(task->answer);
    writeText(*task->answer, "new");
    task->finish();

    ItemPtr item = newest();
    EXPECT_EQ(item->state().kind, Kind::failed);
    EXPECT_EQ(item->state().message, "Could not replace “folder.pdf”: Is a directory");
    EXPECT_EQ(readText(target / "inside.txt"), "kept");
    EXPECT_EQ(scratch.entries(), (std::vector<std::string>{"downloads.json", "folder.pdf"}));
}

TEST_F(DownloadManagerTest, CancellingTheSaveDialogCancelsTheDownload) {
    manager->askWhereToSave = [] { return true; };
    auto task = start();
    task->decide("report.pdf");
    prompts->answerSaveDialog(std::nullopt);

    ItemPtr item = newest();
    EXPECT_TRUE(task->answered);
    EXPECT_FALSE(task->answer);
    EXPECT_EQ(item->state(), State::cancelled());
    EXPECT_EQ(item->filename(), "report.pdf");
    EXPECT_FALSE(item->destination());
    task->fail(true, "cancelled");
    EXPECT_EQ(item->state(), State::cancelled());
    EXPECT_FALSE(item->download);
    EXPECT_FALSE(fs::exists(recordsFile));
}

TEST_F(DownloadManagerTest, WithoutAWindowTheNameIsChosenAutomatically) {
    manager->askWhereToSave = [] { return true; };
    prompts->hasWindow = false;
    auto task = start();
    task->decide("report.pdf");
    EXPECT_EQ(prompts->saveDialogs, 0);
    EXPECT_EQ(task->answer, downloads / "report.pdf");
}

TEST_F(DownloadManagerTest, ADialogAnsweredAfterTheDownloadWasCancelledTouchesNothing) {
    manager->askWhereToSave = [] { return true; };
    writeText(scratch / "keep.pdf", "keep");
    auto task = start();
    task->decide("report.pdf");
    manager->cancel(newest());
    prompts->answerSaveDialog(scratch / "keep.pdf");

    EXPECT_TRUE(task->answered);
    EXPECT_FALSE(task->answer);
    EXPECT_EQ(readText(scratch / "keep.pdf"), "keep");
    EXPECT_EQ(newest()->state(), State::cancelled());
}

TEST_F(DownloadManagerTest, ADialogAnsweredAfterTheManagerWentAbandonsTheDownload) {
    manager->askWhereToSave = [] { return true; };
    auto task = start();
    task->decide("report.pdf");
    manager.reset();
    prompts->answerSaveDialog(scratch / "x.pdf");
    EXPECT_TRUE(task->answered);
    EXPECT_FALSE(task->answer);
    EXPECT_EQ(task->delegate, nullptr);
}

TEST_F(DownloadManagerTest, ProgressIsAppliedLaterAndOnlyWhileRunning) {
    auto a = start();
    auto b = start();
    auto c = start();
    ItemPtr itemC = manager->items()[0], itemB = manager->items()[1], itemA = manager->items()[2];

    a->progress(0.2, 200, 1000);
    b->progress(0.6, 600, 1000);
    c->progress(0.9, 900, 1000);
    EXPECT_EQ(itemA->fraction(), 0);  // not before the main loop gets to it
    scheduler.runPending();
    EXPECT_EQ(itemA->fraction(), 0.2);
    EXPECT_EQ(itemA->bytesReceived(), 200);
    EXPECT_EQ(itemA->bytesExpected(), 1000);

    manager->pause(itemC);
    c->progress(0.95, 950, 1000);
    scheduler.runPending();
    EXPECT_EQ(itemC->fraction(), 0.9);
    EXPECT_DOUBLE_EQ(manager->overallProgress(), 0.4);
    EXPECT_EQ(manager->activeDownloadCount(), 2u);

    // Already queued when the cancel comes: still ignored.
    b->progress(0.7, 700, 1000);
    manager->cancel(itemB);
    scheduler.runPending();
    EXPECT_EQ(itemB->fraction(), 0.6);
    EXPECT_EQ(itemB->bytesReceived(), 600);
    EXPECT_DOUBLE_EQ(manager->overallProgress(), 0.2);

    manager->cancel(itemA);
    EXPECT_EQ(manager->overallProgress(), 0);
    EXPECT_EQ(manager->activeDownloadCount(), 0u);
}

TEST_F(DownloadManagerTest, FinishingMarksTheFileAndStoresTheRecord) {
    fs::path folder = downloads;
    // User attributes need a file system that keeps them (tmpfs may not).
    fs::path fallback = fs::current_path() / ("download-xattr-" + Uuid::random().toString());
    fs::create_directories(downloads);
    if (::setxattr(downloads.c_str(), "user.probe", "1", 1, 0) != 0 && errno == ENOTSUP) {
        fs::create_directories(fallback);
        folder = fallback;
    }
    manager->destinationDirectory = [&] { return folder; };

    auto origin = std::make_shared<FakeDownloadOrigin>("https://anna:secret@page.example/list?x=1");
    auto task = start("https://bob:pw@files.example/dl/report.pdf", false, origin);
    task->decide("report.pdf");
    ItemPtr item = newest();
    writeText(folder / "report.pdf", "content");
    task->finish();

    EXPECT_EQ(item->state(), State::finished());
    EXPECT_EQ(item->fraction(), 1);
    EXPECT_FALSE(item->download);
    EXPECT_EQ(task->delegate, nullptr);
    EXPECT_EQ(readText(folder / "report.pdf"), "content");
    EXPECT_EQ(readAttribute(folder / "report.pdf", "user.xdg.origin.url"), "https://files.example/dl/report.pdf");
    EXPECT_EQ(readAttribute(folder / "report.pdf", "user.xdg.referrer.url"), "https://page.example/list?x=1");

    auto records = storedRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].id, item->id);
    EXPECT_EQ(records[0].path, (folder / "report.pdf").string());
    EXPECT_EQ(records[0].sourceHost, "files.example");
    EXPECT_TRUE(records[0].succeeded);
    EXPECT_EQ(formatISO8601(records[0].date), formatISO8601(item->startedAt));

    Json stored = json::parse(readText(recordsFile));
    ASSERT_TRUE(stored.is_array());
    std::vector<std::string> keys;
    for (const auto& [key, value] : stored[0].items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"date", "filename", "id", "path", "sourceHost", "succeeded"}));
    EXPECT_EQ(stored[0]["id"], item->id.toString());

    std::error_code ignored;
    fs::remove_all(fallback, ignored);
}

TEST_F(DownloadManagerTest, FailuresBecomeFailedOrCancelled) {
    auto [broken, brokenItem] = startWritten("a.bin");
    broken->fail(false, "The network connection was lost.", "resume-a");
    EXPECT_EQ(brokenItem->state(), State::failed("The network connection was lost."));
    EXPECT_EQ(brokenItem->resumeData, "resume-a");
    EXPECT_FALSE(brokenItem->download);

    auto [stopped, stoppedItem] = startWritten("b.bin");
    stopped->fail(true, "cancelled");
    EXPECT_EQ(stoppedItem->state(), State::cancelled());

    auto records = storedRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].id, brokenItem->id);
    EXPECT_FALSE(records[0].succeeded);

    // A late finish report of an ended download is ignored.
    broken->finish();
    EXPECT_EQ(brokenItem->state().kind, Kind::failed);
}

TEST_F(DownloadManagerTest, PauseWithoutResumeDataEndsFailed) {
    auto origin = std::make_shared<FakeDownloadOrigin>();
    auto task = start("https://files.example/big.iso", false, origin);
    task->decide("big.iso");
    ItemPtr item = newest();

    manager->pause(item);
    EXPECT_EQ(item->state(), State::paused());
    EXPECT_EQ(task->cancelForResumeCount, 1);
    EXPECT_EQ(task->cancelCount, 0);
    task->fail(true, "cancelled");  // the engine reports its cancellation
    EXPECT_EQ(item->state(), State::paused());

    task->resumeDataCallback(std::nullopt);
    EXPECT_EQ(item->state(), State::paused());  // applied on the main loop
    scheduler.runPending();
    EXPECT_EQ(item->state(), State::failed("This server does not support resuming."));
    EXPECT_FALSE(item->canResume());
    manager->resume(item);
    EXPECT_TRUE(origin->resumedFrom.empty());
}

TEST_F(DownloadManagerTest, PauseWithResumeDataCanResumeWhileTheWebViewLives) {
    auto origin = std::make_shared<FakeDownloadOrigin>();
    auto task = start("https://files.example/big.iso", false, origin);
    task->decide("big.iso");
    ItemPtr item = newest();
    const fs::path file = *item->destination();
    task->progress(0.5, 50, 100);
    scheduler.runPending();

    manager->pause(item);
    manager->pause(item);  // only once
    EXPECT_EQ(task->cancelForResumeCount, 1);
    task->resumeDataCallback(std::string("resume-1"));
    scheduler.runPending();
    task->fail(true, "cancelled", std::string("resume-1"));
    EXPECT_EQ(item->state(), State::paused());
    EXPECT_TRUE(item->canResume());

    auto resumed = std::make_shared<FakeDownloadTask>();
    origin->nextResumedTask = resumed;
    manager->resume(item);
    EXPECT_EQ(origin->resumedFrom, (std::vector<std::string>{"resume-1"}));
    EXPECT_EQ(item->state(), State::inProgress());
    EXPECT_EQ(item->download, resumed);
    EXPECT_FALSE(item->resumeData);

    // The resumed download goes on with the same file.
    resumed->decide("big.iso");
    EXPECT_EQ(resumed->answer, file);
    EXPECT_EQ(item->destination(), file);
    resumed->progress(0.75, 75, 100);
    scheduler.runPending();
    EXPECT_EQ(item->fraction(), 0.75);

    // Once the web view is gone there is nothing to resume from.
    manager->pause(item);
    resumed->resumeDataCallback(std::string("resume-2"));
    scheduler.runPending();
    EXPECT_TRUE(item->canResume());
    origin.reset();
    EXPECT_FALSE(item->canResume());
}

TEST_F(DownloadManagerTest, CancelRemovesThePartialFile) {
    auto [running, runningItem] = startWritten("a.bin");
    const fs::path runningFile = *runningItem->destination();
    manager->cancel(runningItem);
    EXPECT_EQ(runningItem->state(), State::cancelled());
    EXPECT_EQ(running->cancelCount, 1);
    EXPECT_FALSE(fs::exists(runningFile));
    EXPECT_FALSE(runningItem->download);

    // A paused download was already cancelled with the pause.
    auto [paused, pausedItem] = startWritten("b.bin");
    const fs::path pausedFile = *pausedItem->destination();
    manager->pause(pausedItem);
    paused->resumeDataCallback(std::string("data"));
    scheduler.runPending();
    manager->cancel(pausedItem);
    EXPECT_EQ(pausedItem->state(), State::cancelled());
    EXPECT_EQ(paused->cancelCount, 0);
    EXPECT_FALSE(pausedItem->resumeData);
    EXPECT_FALSE(fs::exists(pausedFile));

    // Cancelled just before the engine reports the end: the whole file goes.
    auto [late, lateItem] = startWritten("c.bin");
    const fs::path lateFile = *lateItem->destination();
    writeText(lateFile, "complete");  // the engine has written the whole file
    manager->cancel(lateItem);
    late->finish();
    EXPECT_EQ(lateItem->state(), State::cancelled());
    EXPECT_FALSE(fs::exists(lateFile));

    // Finished downloads cannot be cancelled.
    ItemPtr done = finished("d.bin");
    manager->cancel(done);
    EXPECT_EQ(done->state(), State::finished());
    EXPECT_TRUE(done->fileExists());

    EXPECT_FALSE(fs::exists(downloads / "a.bin"));
    EXPECT_FALSE(fs::exists(downloads / "b.bin"));
    EXPECT_EQ(storedRecords().size(), 1u);
}

TEST_F(DownloadManagerTest, OnlyFinishedAndFailedNonPrivateDownloadsAreStored) {
    ItemPtr ok = finished("ok.txt");
    auto [broken, brokenItem] = startWritten("broken.txt");
    broken->fail(false, "Server error");
    finished("secret.txt", true);
    auto [running, runningItem] = startWritten("running.txt");
    auto [paused, pausedItem] = startWritten("paused.txt");
    manager->pause(pausedItem);
    auto [stopped, stoppedItem] = startWritten("stopped.txt");
    manager->cancel(stoppedItem);
    manager->clearFinished();  // stores, and keeps the running and paused ones
    EXPECT_EQ(manager->items(), (std::vector<ItemPtr>{pausedItem, runningItem}));
    EXPECT_TRUE(storedRecords().empty());

    // Restart with the ones stored before the clear.
    manager.reset();
    writeText(recordsFile, json::write(encodeJson(
                               std::vector<DownloadRecord>{
                                   {ok->id, "ok.txt", (downloads / "ok.txt").string(), "files.example", ok->startedAt, true},
                                   {brokenItem->id, "broken.exe", "/nowhere/broken.exe", "", brokenItem->startedAt, false}},
                               DateStyle::iso8601)));
    manager = makeManager();
    ASSERT_EQ(manager->items().size(), 2u);
    const ItemPtr& first = manager->items()[0];
    const ItemPtr& second = manager->items()[1];
    EXPECT_EQ(first->id, ok->id);
    EXPECT_EQ(first->state(), State::finished());
    EXPECT_EQ(first->fraction(), 1);
    EXPECT_EQ(first->filename(), "ok.txt");
    EXPECT_EQ(first->destination(), downloads / "ok.txt");
    EXPECT_EQ(first->sourceHost, "files.example");
    EXPECT_TRUE(first->fileExists());
    EXPECT_EQ(second->state(), State::failed("Interrupted"));
    EXPECT_EQ(second->fraction(), 0);
    EXPECT_EQ(second->risk(), DownloadRisk::executable);
    EXPECT_FALSE(second->fileExists());
    EXPECT_FALSE(second->isPrivate);
    EXPECT_FALSE(second->download);
    EXPECT_EQ(second->bytesExpected(), -1);
    EXPECT_EQ(manager->startCounter(), 0);
}

TEST_F(DownloadManagerTest, KeepsTheNewest200) {
    recordsFile.clear();  // in memory: 250 atomic writes would only slow the test down
    manager = makeManager();
    std::vector<ItemPtr> all;
    for (int n = 0; n < 250; ++n) all.push_back(finished("f" + std::to_string(n) + ".txt"));
    auto records = manager->records().cached();
    ASSERT_EQ(records.size(), 200u);
    EXPECT_EQ(records.front().id, all[249]->id);
    EXPECT_EQ(records.back().id, all[50]->id);
}

TEST_F(DownloadManagerTest, ReadingRecords) {
    const std::string id = "e621e1f8-c36c-495a-93fc-0c247a3e6e5f";
    writeText(recordsFile, R"([{"date":"2025-01-31T09:15:00Z","filename":"a.pdf","id":")" + id +
                               R"(","path":"/d/a.pdf","sourceHost":"h","succeeded":true,"extra":1}])");
    manager = makeManager();
    ASSERT_EQ(manager->items().size(), 1u);
    EXPECT_EQ(manager->items()[0]->id.toString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(formatISO8601(manager->items()[0]->startedAt), "2025-01-31T09:15:00Z");

    // One record without a key spoils the file: it is set aside, the list starts empty.
    writeText(recordsFile, R"([{"date":"2025-01-31T09:15:00Z","filename":"a.pdf","id":")" + id +
                               R"(","path":"/d/a.pdf","succeeded":true}])");
    manager = makeManager();
    EXPECT_TRUE(manager->items().empty());
    EXPECT_TRUE(manager->records().recoveredFromCorruption());
    ASSERT_EQ(scratch.entries().size(), 1u);
    EXPECT_TRUE(scratch.entries()[0].starts_with("downloads.json.corrupt-"));
}

TEST_F(DownloadManagerTest, RemoveAndDiscardPrivateDownloads) {
    ItemPtr kept = finished("kept.txt");
    manager->remove(kept);
    EXPECT_TRUE(manager->items().empty());
    EXPECT_EQ(readText(downloads / "kept.txt"), "partial kept.txt");
    EXPECT_TRUE(storedRecords().empty());

    auto [running, runningItem] = startWritten("running.txt");
    manager->remove(runningItem);
    EXPECT_EQ(running->cancelCount, 1);
    EXPECT_FALSE(fs::exists(downloads / "running.txt"));

    ItemPtr normal = finished("normal.txt");
    ItemPtr privateDone = finished("private-done.txt", true);
    auto [privateTask, privateRunning] = startWritten("private-running.txt", true);
    const std::string recordsBefore = readText(recordsFile);
    manager->discardPrivateDownloads();
    EXPECT_EQ(manager->items(), std::vector<ItemPtr>{normal});
    EXPECT_EQ(privateTask->cancelCount, 1);
    EXPECT_EQ(privateRunning->state(), State::cancelled());
    EXPECT_FALSE(fs::exists(downloads / "private-running.txt"));
    EXPECT_TRUE(fs::exists(downloads / "private-done.txt"));
    EXPECT_EQ(readText(recordsFile), recordsBefore);
}

TEST_F(DownloadManagerTest, OpenWarnsBeforeRunningCode) {
    ItemPtr text = finished("notes.txt");
    manager->open(text);
    EXPECT_EQ(launcher->opened, std::vector<fs::path>{downloads / "notes.txt"});
    EXPECT_EQ(prompts->warnings, 0);

    auto task = start(std::nullopt);
    task->decide("setup.AppImage");
    writeText(downloads / "setup.AppImage", "#!");
    task->finish();
    ItemPtr program = newest();
    launcher->opened.clear();

    manager->open(program);
    EXPECT_EQ(prompts->warnings, 1);
    EXPECT_EQ(prompts->warningMessage, "“setup.AppImage” can run code on your computer");
    EXPECT_EQ(prompts->warningInformativeText,
              "It was downloaded from an unknown site. Open it only if you trust this source.");
    prompts->answerWarning(false);
    EXPECT_TRUE(launcher->opened.empty());

    manager->open(program);
    prompts->answerWarning(true);
    EXPECT_EQ(launcher->opened, std::vector<fs::path>{downloads / "setup.AppImage"});

    auto named = start("https://tools.example/x.sh");
    named->decide("x.sh");
    named->finish();
    manager->open(newest());
    EXPECT_EQ(prompts->warningInformativeText,
              "It was downloaded from tools.example. Open it only if you trust this source.");
}

TEST_F(DownloadManagerTest, OpenAndRevealNeedTheFile) {
    auto [running, runningItem] = startWritten("running.txt");
    manager->open(runningItem);  // not finished
    manager->reveal(runningItem);
    EXPECT_EQ(launcher->revealed, std::vector<fs::path>{downloads / "running.txt"});

    ItemPtr gone = finished("gone.txt");
    fs::remove(downloads / "gone.txt");
    EXPECT_FALSE(gone->fileExists());
    manager->open(gone);
    manager->reveal(gone);
    EXPECT_TRUE(launcher->opened.empty());
    EXPECT_EQ(launcher->revealed.size(), 1u);
}

TEST_F(DownloadManagerTest, ReportsOfUnknownDownloadsAreIgnored) {
    auto tracked = start();
    DownloadTask::Delegate* delegate = tracked->delegate;
    ASSERT_NE(delegate, nullptr);

    FakeDownloadTask stranger;
    delegate->decideDestination(stranger, -1, "x.pdf", [&](std::optional<fs::path> path) {
        stranger.answered = true;
        stranger.answer = path;
    });
    EXPECT_TRUE(stranger.answered);
    EXPECT_FALSE(stranger.answer);
    delegate->downloadDidFinish(stranger);
    delegate->downloadDidFail(stranger, false, "x", std::nullopt);
    EXPECT_EQ(manager->items().size(), 1u);
    EXPECT_EQ(newest()->state(), State::inProgress());
    EXPECT_FALSE(fs::exists(downloads));
}

}  // namespace
}  // namespace quarn
