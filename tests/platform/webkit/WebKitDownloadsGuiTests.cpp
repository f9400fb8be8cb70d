/*
 * Runs real WebKit downloads from a loopback HTTP server through DownloadManager and checks the
 * files, item states, records and extended attributes that result. The fixture attaches the
 * manager to an ephemeral network session, so a download started on the session or on a web view
 * turns up as a manager item, which the tests watch by running the main loop until a condition
 * holds. A second handler on the session counts the downloads still open, and teardown cancels the
 * items and waits for that count to reach zero before it releases the session. Save dialogs,
 * warnings and file launches go to fakes.
 */
#include "platform/gtk/GlibScheduler.hpp"
#include "platform/webkit/WebKitDownloads.hpp"
#include "tabs/DownloadManager.hpp"

#include "support/LoopbackServer.hpp"
#include "support/ScratchFolder.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/tabs/FakeDownloadPrompts.hpp"
#include "support/tabs/FakeFileLauncher.hpp"

#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include <sys/xattr.h>

#include <cerrno>

namespace quarn {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::readText;
using test::runMainLoopUntil;
using test::writeText;
using Kind = DownloadItem::State::Kind;
using ItemPtr = DownloadManager::ItemPtr;

// On failure errno stays as getxattr set it, and callers read it straight away to tell a file
// system without attributes (ENOTSUP) from a missing attribute. The value comes without a
// terminating null, so its length is taken from the return value; an empty attribute gives an
// empty string, not nullopt. A value over 4096 bytes does not fit the buffer and also ends as
// nullopt.
std::optional<std::string> readAttribute(const fs::path& file, const char* name) {
    char buffer[4096];
    ssize_t size = ::getxattr(file.c_str(), name, buffer, sizeof buffer);
    if (size < 0) return std::nullopt;
    return std::string(buffer, static_cast<size_t>(size));
}

// A download manager fed by a real ephemeral network session, writing into
// a temporary Downloads folder, with fake dialogs and launcher.
class WebKitDownloadsTest : public ::testing::Test {
protected:
    // The order of these members matters: the manager is built from the folder, scheduler, prompts
    // and launcher above it, and attach() needs both manager and session. Destruction runs the
    // other way, so the manager goes before anything it was given.
    test::ScratchFolder scratch{"quarn-webkit-downloads"};
    fs::path downloads = scratch / "Downloads";
    test::LoopbackServer server;
    GlibScheduler scheduler;
    std::shared_ptr<test::FakeDownloadPrompts> prompts = std::make_shared<test::FakeDownloadPrompts>();
    std::shared_ptr<test::FakeFileLauncher> launcher = std::make_shared<test::FakeFileLauncher>();
    DownloadManager manager{scratch / "downloads.json", scheduler, prompts, launcher};
    // The fixture owns this reference and drops it as the last step of its destructor.
    WebKitNetworkSession* session = webkit_network_session_new_ephemeral();
    unsigned long handler = WebKitDownloads::attach(manager, session, false);
    // Downloads of the session that WebKit has not reported finished yet.
    std::shared_ptr<int> unfinished = std::make_shared<int>(0);
    // Each closure owns a heap-allocated shared_ptr to the count, freed by its destroy notify. A
    // late "finished" therefore still has a live integer to decrement, even after the session
    // handler is disconnected. The unary plus turns the lambda into the plain function pointer
    // that G_CALLBACK can cast.
    unsigned long counting = g_signal_connect_data(
        session, "download-started",
        G_CALLBACK(+[](WebKitNetworkSession*, WebKitDownload* download, gpointer data) {
            auto count = *static_cast<std::shared_ptr<int>*>(data);
            ++*count;
            g_signal_connect_data(
                download, "finished",
                G_CALLBACK(+[](WebKitDownload*, gpointer left) { --**static_cast<std::shared_ptr<int>*>(left); }),
                new std::shared_ptr<int>(count),
                [](gpointer left, GClosure*) { delete static_cast<std::shared_ptr<int>*>(left); }, GConnectFlags(0));
        }),
        new std::shared_ptr<int>(unfinished),
        [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<int>*>(data); }, GConnectFlags(0));

    WebKitDownloadsTest() {
        // The folder is looked up through `this` at the time the manager asks, so the callback
        // must not be used once the fixture is gone.
        manager.destinationDirectory = [this] { return downloads; };
        fs::create_directories(downloads);
    }

    ~WebKitDownloadsTest() override {
        // WebKit ends what is still running before the manager and the folder go.
        for (const auto& item : manager.items()) manager.cancel(item);
        // EXPECT rather than ASSERT: a timeout is reported, yet the handlers are still
        // disconnected and the session still released.
        EXPECT_TRUE(webKitFinishedAll());
        g_signal_handler_disconnect(session, counting);
        g_signal_handler_disconnect(session, handler);
        g_object_unref(session);
    }

    // Waits until WebKit has reported every download of the session finished
    // (after a failure or a cancellation too): none writes or reports anything more.
    bool webKitFinishedAll() {
        return runMainLoopUntil([&] { return *unfinished == 0; });
    }

    // Starts a download on the session and waits until the manager lists exactly one item more
    // than before. The front of the list is taken as the new item, so the manager has to list the
    // newest first. The result is null when there is no item at all, which callers check before
    // using it.
    ItemPtr startDownload(const std::string& uri) {
        const size_t before = manager.items().size();
        // The call returns a reference owned by the caller; the test follows the manager's item
        // instead and gives it back at once.
        g_object_unref(webkit_network_session_download_uri(session, uri.c_str()));
        EXPECT_TRUE(runMainLoopUntil([&] { return manager.items().size() == before + 1; }));
        return manager.items().empty() ? nullptr : manager.items().front();
    }

    // The state changes while the main loop runs, since WebKit delivers its signals there; a false
    // result means the wait ended without reaching `kind`.
    bool waitForState(const ItemPtr& item, Kind kind) {
        return runMainLoopUntil([&] { return item->is(kind); });
    }

    // A body that sends `stallAfter` bytes of 4 MB and then waits until the server shuts down.
    void serveStalledStream(const std::string& path, size_t stallAfter) {
        // The handler runs for later requests, after this function has returned, so `stallAfter`
        // is captured by value. With 256 KB and chunks of 16 KB, 16 chunks go out before the
        // stall.
        server.get(path, [this, stallAfter](const httplib::Request&, httplib::Response& response) {
            server.streamBody(response, {.totalBytes = 4 * 1024 * 1024, .chunkBytes = 16 * 1024,
                                         .stallAfterBytes = stallAfter});
        });
    }
};

TEST_F(WebKitDownloadsTest, FinishedDownloadGetsAFreeNameAndItsOrigin) {
    const std::string body(200 * 1024, 'r');
    server.get("/files/report.pdf", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(body, "application/pdf");
    });
    // With both names taken, the numbering has to pass over 2 as well, which makes "report
    // (3).pdf" the first free name.
    writeText(downloads / "report.pdf", "first");
    writeText(downloads / "report (2).pdf", "second");

    // The address without credentials is kept as the expected origin. The request itself inserts a
    // user name and password after the scheme, so a stored copy of the requested address would
    // differ from this one.
    const std::string address = server.url("/files/report.pdf");
    ItemPtr item = startDownload("http://anna:secret@" + address.substr(std::string("http://").size()));
    ASSERT_TRUE(item);
    // The host stands alone, without user info or port.
    EXPECT_EQ(item->sourceHost, "127.0.0.1");
    ASSERT_TRUE(waitForState(item, Kind::finished)) << item->state().message;

    const fs::path file = downloads / "report (3).pdf";
    EXPECT_EQ(item->filename(), "report (3).pdf");
    EXPECT_EQ(item->destination(), file);
    EXPECT_EQ(item->fraction(), 1);
    EXPECT_EQ(readText(file), body);
    EXPECT_EQ(readText(downloads / "report.pdf"), "first");
    EXPECT_EQ(readText(downloads / "report (2).pdf"), "second");
    // Comparing the whole folder also shows that no temporary file is left. The space in "report
    // (2).pdf" sorts before the dot in "report.pdf", hence the order.
    EXPECT_EQ(scratch.entries(downloads),
              (std::vector<std::string>{"report (2).pdf", "report (3).pdf", "report.pdf"}));

    // Extended attributes need a file system that keeps user attributes.
    if (readAttribute(file, "user.xdg.origin.url") || errno != ENOTSUP) {
        // The engine writes the requested address itself, credentials included,
        // whenever its background write lands; the manager writes it again.
        EXPECT_TRUE(runMainLoopUntil([&] { return readAttribute(file, "user.xdg.origin.url") == address; }));
        // Repeats the condition of the wait so that a mismatch prints the value found.
        EXPECT_EQ(readAttribute(file, "user.xdg.origin.url"), address);
        EXPECT_FALSE(readAttribute(file, "user.xdg.referrer.url"));  // no page led to it
    }

    // One finished download makes one record; the cancelled download in a later test must leave
    // none.
    auto records = manager.records().cached();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].path, file.string());
    EXPECT_TRUE(records[0].succeeded);
    EXPECT_EQ(manager.activeDownloadCount(), 0u);
}

TEST_F(WebKitDownloadsTest, DownloadFromAPageKnowsItsViewAndIsTrackedOnce) {
    server.get("/page", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<!doctype html><title>list</title>", "text/html");
    });
    server.get("/tool.sh", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("#!/bin/sh\n", "application/x-sh");
    });
    GtkWidget* window = gtk_window_new();
    // The view has to get the fixture's session at construction, as the property cannot be set
    // afterwards. Otherwise its downloads would run in another session, where neither handler sees
    // them.
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session, nullptr));
    gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(view));
    gtk_window_present(GTK_WINDOW(window));
    webkit_web_view_load_uri(view, server.url("/page").c_str());
    // The page must be loaded before the download starts, because its address is expected as the
    // referrer below.
    ASSERT_TRUE(runMainLoopUntil([&] { return !webkit_web_view_is_loading(view); }));

    // The returned reference is kept until track() has been called with the same download, then
    // released.
    WebKitDownload* download = webkit_web_view_download_uri(view, server.url("/tool.sh").c_str());
    ASSERT_TRUE(runMainLoopUntil([&] { return manager.items().size() == 1; }));
    // The tab hands the same download over as well.
    WebKitDownloads::track(manager, download, view, false);
    g_object_unref(download);
    // The session handler has already added this download, so handing it over again must not add a
    // second item.
    ASSERT_EQ(manager.items().size(), 1u);
    ItemPtr item = manager.items().front();
    ASSERT_TRUE(waitForState(item, Kind::finished)) << item->state().message;
    EXPECT_EQ(item->risk(), DownloadRisk::executable);
    const fs::path file = downloads / "tool.sh";
    if (readAttribute(file, "user.xdg.origin.url") || errno != ENOTSUP) {
        EXPECT_EQ(readAttribute(file, "user.xdg.referrer.url"), server.url("/page"));
    }

    // The warning comes before the launcher.
    manager.open(item);
    EXPECT_EQ(prompts->warnings, 1);
    EXPECT_EQ(prompts->warningMessage, "“tool.sh” can run code on your computer");
    EXPECT_TRUE(launcher->opened.empty());
    // Accepting the warning runs the held-back open at once: the launcher is checked without
    // running the main loop in between.
    prompts->answerWarning(true);
    EXPECT_EQ(launcher->opened, std::vector<fs::path>{file});
    gtk_window_destroy(GTK_WINDOW(window));
}

TEST_F(WebKitDownloadsTest, CancelMidwayRemovesThePartialFile) {
    serveStalledStream("/stream.bin", 256 * 1024);
    ItemPtr item = startDownload(server.url("/stream.bin"));
    ASSERT_TRUE(item);
    // Waiting for the first bytes makes sure the transfer is under way, so the cancellation really
    // has partial data to clear away.
    ASSERT_TRUE(runMainLoopUntil([&] { return item->bytesReceived() > 0; }));
    EXPECT_EQ(item->filename(), "stream.bin");
    EXPECT_EQ(item->bytesExpected(), 4 * 1024 * 1024);
    EXPECT_GT(item->fraction(), 0);
    EXPECT_EQ(manager.activeDownloadCount(), 1u);

    manager.cancel(item);
    EXPECT_EQ(item->state(), DownloadItem::State::cancelled());
    // Kept to show that no progress report arriving after the cancellation changes the item.
    const int64_t received = item->bytesReceived();
    // WebKit removes its own partial data too; nothing is left behind.
    EXPECT_TRUE(runMainLoopUntil([&] { return scratch.entries(downloads).empty(); }))
        << ::testing::PrintToString(scratch.entries(downloads));
    // Once WebKit has reported its own end of the download, the state is checked again: that later
    // report must not turn cancelled into failed.
    ASSERT_TRUE(webKitFinishedAll());
    EXPECT_EQ(item->state(), DownloadItem::State::cancelled());
    EXPECT_EQ(item->bytesReceived(), received);
    EXPECT_EQ(manager.activeDownloadCount(), 0u);
    EXPECT_TRUE(manager.records().cached().empty());
}

TEST_F(WebKitDownloadsTest, PauseEndsFailedBecauseWebKitCannotResume) {
    serveStalledStream("/big.iso", 128 * 1024);
    ItemPtr item = startDownload(server.url("/big.iso"));
    ASSERT_TRUE(item);
    ASSERT_TRUE(runMainLoopUntil([&] { return item->bytesReceived() > 0; }));

    // The item passes through two states. It is paused and no longer active as soon as pause()
    // returns, then becomes failed once the main loop has run.
    manager.pause(item);
    EXPECT_EQ(item->state(), DownloadItem::State::paused());
    EXPECT_EQ(manager.activeDownloadCount(), 0u);
    ASSERT_TRUE(waitForState(item, Kind::failed));
    EXPECT_EQ(item->state().message, "This server does not support resuming.");
    EXPECT_FALSE(item->canResume());
    // The item must also have let go of its WebKit download, and the partial file must disappear.
    EXPECT_FALSE(item->download);
    EXPECT_TRUE(runMainLoopUntil([&] { return scratch.entries(downloads).empty(); }));
}

TEST_F(WebKitDownloadsTest, SaveDialogAnswersLaterOrCancels) {
    // Sends each download of this test to the save dialog instead of straight into the Downloads
    // folder.
    manager.askWhereToSave = [] { return true; };
    server.get("/notes.txt", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("new notes", "text/plain");
    });
    // The chosen file already exists. An answer from the dialog is used as it stands, so the old
    // text is replaced and no "(2)" is added.
    writeText(scratch / "chosen.txt", "old");

    ItemPtr saved = startDownload(server.url("/notes.txt"));
    ASSERT_TRUE(runMainLoopUntil([&] { return prompts->saveDialogs == 1; }));
    EXPECT_EQ(prompts->shownName, "notes.txt");
    EXPECT_EQ(prompts->shownFolder, downloads);
    ASSERT_TRUE(test::runPendingWork());  // WebKit waits for the answer meanwhile
    EXPECT_EQ(saved->state(), DownloadItem::State::inProgress());
    prompts->answerSaveDialog(scratch / "chosen.txt");
    ASSERT_TRUE(waitForState(saved, Kind::finished)) << saved->state().message;
    EXPECT_EQ(saved->filename(), "chosen.txt");
    EXPECT_EQ(readText(scratch / "chosen.txt"), "new notes");

    ItemPtr refused = startDownload(server.url("/notes.txt"));
    ASSERT_TRUE(runMainLoopUntil([&] { return prompts->saveDialogs == 2; }));
    // An empty answer means the dialog was dismissed. The item is cancelled at once, while its
    // WebKit download is released later; the state is therefore checked both before and after
    // that.
    prompts->answerSaveDialog(std::nullopt);
    EXPECT_EQ(refused->state(), DownloadItem::State::cancelled());
    EXPECT_TRUE(runMainLoopUntil([&] { return !refused->download; }));
    EXPECT_EQ(refused->state(), DownloadItem::State::cancelled());
    EXPECT_EQ(refused->filename(), "notes.txt");
    EXPECT_TRUE(scratch.entries(downloads).empty());
}

// Replacing a file from the save dialog: the old file stays until the new one
// is complete, and nothing else is left in the folder however the download ends.
TEST_F(WebKitDownloadsTest, ReplacingAFileKeepsItUntilTheNewOneIsComplete) {
    manager.askWhereToSave = [] { return true; };
    const std::string body(300 * 1024, 'n');
    server.get("/whole.bin", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(body, "application/octet-stream");
    });
    server.get("/dropped.bin", [this](const httplib::Request&, httplib::Response& response) {
        // The connection closes after 256 KB of the 4 MB planned, so the download must count as
        // failed, not as a short but finished file.
        server.streamBody(response, {.totalBytes = 4 * 1024 * 1024, .dropAfterBytes = 256 * 1024});
    });
    serveStalledStream("/stalled.bin", 256 * 1024);

    const fs::path target = downloads / "chosen.bin";
    // The marker tells a deleted target from an empty one when a comparison fails.
    auto contentOfTarget = [&]() -> std::string { return fs::exists(target) ? readText(target) : "(missing)"; };
    struct Case {
        const char* path;
        Kind expected;
        bool cancelWhileRunning;
        std::string expectedContent;
    };
    const Case cases[] = {
        {"/whole.bin", Kind::finished, false, body},
        {"/dropped.bin", Kind::failed, false, "original"},
        {"/stalled.bin", Kind::cancelled, true, "original"},
    };
    // The fake's dialog counter runs on across the cases, so the waits are for 1, 2 and 3 in turn.
    int dialogs = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Written anew for each case, because the first one replaces the content with `body`.
        writeText(target, "original");
        ItemPtr item = startDownload(server.url(c.path));
        ASSERT_TRUE(item);
        ASSERT_TRUE(runMainLoopUntil([&] { return prompts->saveDialogs == dialogs + 1; }));
        ++dialogs;
        prompts->answerSaveDialog(target);
        if (c.cancelWhileRunning) {
            ASSERT_TRUE(runMainLoopUntil([&] { return item->bytesReceived() > 0; }));
            // While bytes arrive, the target must keep its old content although destination()
            // already names it, so the new data has to be collected somewhere else.
            EXPECT_EQ(contentOfTarget(), "original");
            EXPECT_EQ(item->destination(), target);
            manager.cancel(item);
        }
        ASSERT_TRUE(waitForState(item, c.expected)) << item->state().message;
        EXPECT_TRUE(runMainLoopUntil([&] { return !item->download; }));
        EXPECT_EQ(contentOfTarget(), c.expectedContent);
        // Clearing up may come later than the final state, hence a wait. The target must be the
        // only entry left, whichever way the download ended.
        EXPECT_TRUE(runMainLoopUntil([&] { return scratch.entries(downloads) == std::vector<std::string>{"chosen.bin"}; }))
            << ::testing::PrintToString(scratch.entries(downloads));
        EXPECT_EQ(item->destination(), target);
        EXPECT_EQ(item->filename(), "chosen.bin");
        if (c.expected == Kind::finished) {
            if (readAttribute(target, "user.xdg.origin.url") || errno != ENOTSUP)
                EXPECT_EQ(readAttribute(target, "user.xdg.origin.url"), server.url(c.path));
            EXPECT_EQ(manager.records().cached().front().path, target.string());
        }
    }
}

}  // namespace
}  // namespace quarn
