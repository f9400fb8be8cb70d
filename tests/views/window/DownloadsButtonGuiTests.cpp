/*
 * Drives the downloads button, its popover list and its rows in real browser windows, against a
 * local server whose routes stall, finish or stream a body of unknown length. A test starts a
 * download through a tab's web view, runs the main loop until the shared manager holds the new
 * item, then reads the widgets or clicks them. Windows share that one manager, so a download begun
 * in one window also shows on another window's button. WebKit works asynchronously, so a test
 * waits for a state before it reads what depends on it.
 */
#include "app/AppEnvironment.hpp"
#include "base/LocaleFormat.hpp"
#include "design/components/VeruEnvironment.hpp"
#include "design/components/VeruIconButton.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "platform/webkit/WebKitDownloads.hpp"
#include "platform/webkit/WebKitWebPage.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/LiveWindowFixture.hpp"
#include "support/gui/PointerClicks.hpp"
#include "tabs/DownloadManager.hpp"
#include "views/app/BrowserWindow.hpp"
#include "views/window/BrowserRootView.hpp"
#include "views/window/DownloadRow.hpp"
#include "views/window/DownloadsButton.hpp"
#include "views/window/DownloadsList.hpp"
#include "views/window/ToolbarView.hpp"
#include "windows/BrowserWindowState.hpp"

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/progressbar.h>
#include <webkit/webkit.h>

#include <filesystem>

using namespace quarn;
using namespace quarn::test;

namespace {

namespace fs = std::filesystem;
using Kind = DownloadItem::State::Kind;
using ItemPtr = DownloadManager::ItemPtr;

// Real windows whose WebKit downloads go to the environment's manager and
// into a temporary Downloads folder; the dialogs and the desktop launcher are
// recorded at the platform boundary.
class DownloadsGui : public LiveWindowFixture {
protected:
    DownloadsGui() {
        // The hook is in place before a test body opens a window. The flag is inverted on the way:
        // a session that is not persistent is attached as private, which is what later makes
        // `item->isPrivate` true for a download from a private window.
        dataStores.sessionCreated = [this](WebKitNetworkSession* session, bool isPersistent) {
            WebKitDownloads::attach(environment->downloads(), session, !isPersistent);
        };
        downloads().destinationDirectory = [this] { return folder; };
        fs::create_directories(folder);
        serve("/", "<html><body>downloads</body></html>");
        // Stays in progress until the test cancels it or the server stops.
        server.get("/files/slow.bin", [this](const httplib::Request&, httplib::Response& response) {
            // Sends four chunks of 16 KiB and then stalls at 65,536 of the announced 4,000,000
            // bytes, so the item has a known total but stays at about 1.6 percent.
            server.streamBody(response,
                              {.totalBytes = 4'000'000, .chunkBytes = 16 * 1024, .stallAfterBytes = 64 * 1024});
        });
        server.get("/files/unknown.bin", [this](const httplib::Request&, httplib::Response& response) {
            // A chunked response carries no content length, so the browser cannot learn the
            // 4,000,000. The stall after 32 KiB keeps the item in progress with some bytes
            // received.
            server.streamBody(response,
                              {.totalBytes = 4'000'000, .chunked = true, .stallAfterBytes = 32 * 1024});
        });
        server.get("/files/setup.exe", [](const httplib::Request&, httplib::Response& response) {
            // Small enough to finish at once. The type is generic and the body is just letters, so
            // the name's ending is what marks the file as a program.
            response.set_content(std::string(3000, 'M'), "application/octet-stream");
        });
    }

    ~DownloadsGui() override {
        // The base class is destroyed after this body, so the environment and the server still
        // exist here. Cancelling ends the stalled transfers, and draining the main loop lets their
        // callbacks run before the objects they use go away.
        for (const auto& item : downloads().items()) downloads().cancel(item);
        EXPECT_TRUE(runPendingWork());
    }

    DownloadManager& downloads() { return environment->downloads(); }
    static DownloadsButton& buttonOf(BrowserWindowController& window) {
        return window.rootView()->toolbar().downloadsButton();
    }

    // Starts a download in a tab of the window and waits for the manager to take it.
    ItemPtr download(BrowserWindowController& window, const std::string& path) {
        auto tab = window.state()->selectedTab();
        // The request needs a web view to start from. A tab that already has one is reused, so a
        // second download in the same window opens no further page.
        if (!tab || !webViewOf(*tab)) tab = openPage(window, "/");
        auto* view = WEBKIT_WEB_VIEW(webViewOf(*tab));
        // The manager is shared by the windows and may already hold items, so the wait is for one
        // more than before. The new item is then taken from the front, where the manager puts the
        // newest.
        const size_t before = downloads().items().size();
        // The call returns a reference owned by the caller. It is dropped at once because the test
        // follows the download through the manager's item instead.
        g_object_unref(webkit_web_view_download_uri(view, server.url(path).c_str()));
        EXPECT_TRUE(runMainLoopUntil([&] { return downloads().items().size() == before + 1; })) << path;
        return downloads().items().empty() ? nullptr : downloads().items().front();
    }

    // Waits until the item is running and has written to its file.
    bool receiving(const ItemPtr& item) {
        return runMainLoopUntil(
            [&] { return item->is(Kind::inProgress) && item->bytesReceived() > 0 && item->destination(); });
    }

    bool reaches(const ItemPtr& item, Kind kind) {
        return runMainLoopUntil([&] { return item->is(kind); });
    }

    // Opens the window's popover and returns the item's row once it is drawn.
    DownloadRow* showRow(BrowserWindowController& window, const ItemPtr& item) {
        window.state()->downloadsVisible = true;
        DownloadsList& list = buttonOf(window).list();
        DownloadRow* row = nullptr;
        // The row is looked up again on each pass, since it may not exist yet when the popover has
        // just been asked to open. If the wait fails the result is null, so callers check it.
        EXPECT_TRUE(runMainLoopUntil([&] { return (row = list.rowFor(item->id)) != nullptr; }));
        if (row) EXPECT_TRUE(waitForFrame(*row));
        return row;
    }

    // Emits the signal directly, without a pointer. The handlers run before this returns, so tests
    // can read a handler's immediate effects on the next line.
    static void click(Gtk::Widget& widget) { g_signal_emit_by_name(widget.gobj(), "clicked"); }

    // Initialised from the base's `root` before the constructor body runs, which creates the
    // directory.
    fs::path folder = root / "Downloads";
};

TEST_F(DownloadsGui, StartingADownloadPulsesTheButtonAndShowsTheRing) {
    auto window = openWindow();
    auto calm = openWindow();
    // Set before the download starts, because the pulse is counted as soon as the item arrives.
    VeruEnvironment::overridePolicy(buttonOf(*calm), MotionPolicy{true, false, false});
    DownloadsButton& button = buttonOf(*window);
    ASSERT_TRUE(waitForFrame(button));
    EXPECT_FALSE(button.button().isActive());
    EXPECT_FALSE(button.showsRing());
    EXPECT_EQ(button.accessibilityValue(), "");

    auto item = download(*window, "/files/slow.bin");
    ASSERT_TRUE(item);
    // Read without waiting: the pulse has begun by the time the manager lists the item.
    EXPECT_EQ(button.pulseCount(), 1);
    EXPECT_TRUE(button.pulse());
    // The control grows and settles back at its size.
    EXPECT_TRUE(runMainLoopUntil([&] { return button.scale() > 1.1; }));
    // The scale is also 1.0 before a pulse begins, so the end of the pulse is awaited too. The
    // comparison is exact because the control must land on its resting size, not merely near it.
    EXPECT_TRUE(runMainLoopUntil([&] { return !button.pulse() && button.scale() == 1.0; }));
    EXPECT_LE(button.scale(), DownloadsButton::kPulseScale);

    // Under reduced motion the other window's button does not move, but shows the same.
    DownloadsButton& still = buttonOf(*calm);
    EXPECT_EQ(still.pulseCount(), 0);
    EXPECT_EQ(still.scale(), 1.0);
    for (DownloadsButton* each : {&button, &still}) {
        EXPECT_TRUE(each->button().isActive());
        EXPECT_TRUE(each->showsRing());
        // The slow route stalls at 65,536 of 4,000,000 bytes, about 0.016, so a fraction of 0.03
        // holds only because the ring keeps a minimum arc.
        EXPECT_GE(*each->ringFraction(), 0.03);
        EXPECT_EQ(each->accessibilityValue(), "1 in progress");
    }

    ASSERT_TRUE(receiving(item));
    // The button is read with no wait in between, so cancelling has to update it before the call
    // returns.
    downloads().cancel(item);
    EXPECT_FALSE(button.showsRing());
    EXPECT_FALSE(button.button().isActive());
    EXPECT_EQ(button.accessibilityValue(), "");
}

TEST_F(DownloadsGui, APrivateDownloadActivatesEveryButtonButIsListedOnlyInPrivateWindows) {
    auto normal = openWindow();
    auto secret = openWindow(true);
    auto item = download(*secret, "/files/unknown.bin");
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->isPrivate);
    ASSERT_TRUE(receiving(item));

    for (auto* window : {normal.get(), secret.get()}) {
        // The button counts private downloads even in the normal window, while the list beside it
        // leaves them out. That is why the button can be active over an empty list.
        EXPECT_TRUE(buttonOf(*window).button().isActive());
        EXPECT_TRUE(buttonOf(*window).showsRing());
    }
    EXPECT_TRUE(buttonOf(*normal).list().listedItems().empty());
    EXPECT_TRUE(buttonOf(*normal).list().showsEmptyState());
    ASSERT_EQ(buttonOf(*secret).list().listedItems().size(), 1u);

    // A body of unknown length shows the bytes so far, and a bar.
    DownloadRow* row = showRow(*secret, item);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->progressBar().get_visible());
    // The byte count is read in the same pass as the label. Both may still be moving, so the wait
    // ends when the text has caught up with the item.
    EXPECT_TRUE(runMainLoopUntil([&] {
        return row->statusLabel().get_text().raw() == formatFileSize(item->bytesReceived()) + " \u00B7 127.0.0.1";
    }));
    EXPECT_EQ(row->statusLabel().get_text().raw().find(" of "), std::string::npos);
}

TEST_F(DownloadsGui, ThePopoverFollowsDownloadsVisibleAndTheCommand) {
    auto window = openWindow();
    openPage(*window, "/");
    DownloadsButton& button = buttonOf(*window);
    BrowserWindowState& state = *window->state();

    state.downloadsVisible = true;
    EXPECT_TRUE(runMainLoopUntil([&] { return button.popover().get_visible(); }));
    // No download exists here, so the open popover alone makes the button active.
    EXPECT_TRUE(button.button().isActive());
    EXPECT_TRUE(button.list().showsEmptyState());
    EXPECT_FALSE(button.list().clearButton().get_sensitive());

    // Closing the popover writes the flag back.
    button.popover().popdown();
    EXPECT_TRUE(runMainLoopUntil([&] { return !state.downloadsVisible(); }));
    EXPECT_FALSE(button.button().isActive());

    ASSERT_TRUE(state.canPerformCommand(CommandID::showDownloads));
    // The command toggles: the first run opens the popover and the second closes it again.
    state.performCommand(CommandID::showDownloads);
    EXPECT_TRUE(runMainLoopUntil([&] { return button.popover().get_visible(); }));
    state.performCommand(CommandID::showDownloads);
    EXPECT_TRUE(runMainLoopUntil([&] { return !button.popover().get_visible(); }));

    // The button toggles the flag too.
    click(button.button());
    // The flag changes within the click, whereas the popover follows on the main loop and has to
    // be awaited.
    EXPECT_TRUE(state.downloadsVisible());
    EXPECT_TRUE(runMainLoopUntil([&] { return button.popover().get_visible(); }));
}

TEST_F(DownloadsGui, CancelDeletesThePartialFileAndPauseEndsInTheServersRefusal) {
    auto window = openWindow();
    auto cancelled = download(*window, "/files/slow.bin");
    ASSERT_TRUE(receiving(cancelled));
    auto paused = download(*window, "/files/unknown.bin");
    ASSERT_TRUE(receiving(paused));
    // Copied before the cancel, so the path can still be checked once the file is gone.
    const fs::path partial = *cancelled->destination();
    ASSERT_TRUE(fs::exists(partial));

    DownloadRow* row = showRow(*window, cancelled);
    ASSERT_TRUE(row);
    // A running row holds pause at index 0 and cancel at index 1; the clicks below rely on that
    // order.
    ASSERT_EQ(row->buttons().size(), 2u);
    EXPECT_EQ(row->buttons()[1]->symbol(), "xmark");
    click(*row->buttons()[1]);
    EXPECT_TRUE(cancelled->is(Kind::cancelled));
    EXPECT_FALSE(fs::exists(partial));
    EXPECT_EQ(row->statusLabel().get_text(), "Cancelled \u00B7 127.0.0.1");
    EXPECT_FALSE(row->progressBar().get_visible());

    // The popover is already open for the other item, so this row can be looked up without showing
    // the list again.
    DownloadRow* pausedRow = buttonOf(*window).list().rowFor(paused->id);
    ASSERT_TRUE(pausedRow);
    ASSERT_EQ(pausedRow->buttons().size(), 2u);
    EXPECT_EQ(pausedRow->buttons()[0]->symbol(), "pause.fill");
    click(*pausedRow->buttons()[0]);
    // The label changes within the click, while the refusal arrives later. In between, the first
    // button has turned into a disabled Resume.
    EXPECT_EQ(pausedRow->statusLabel().get_text(), "Pausing… \u00B7 127.0.0.1");
    EXPECT_FALSE(pausedRow->buttons()[0]->get_sensitive());  // Resume
    ASSERT_TRUE(reaches(paused, Kind::failed));
    EXPECT_EQ(pausedRow->statusLabel().get_text(), "This server does not support resuming.");
    // A failure that cannot be resumed leaves removal as the row's one button.
    ASSERT_EQ(pausedRow->buttons().size(), 1u);
    EXPECT_EQ(pausedRow->buttons()[0]->symbol(), "trash");

    // Clear leaves nothing that could be cleared, and the list empties.
    click(buttonOf(*window).list().clearButton());
    EXPECT_TRUE(downloads().items().empty());
    EXPECT_TRUE(buttonOf(*window).list().showsEmptyState());
}

TEST_F(DownloadsGui, AFinishedExecutableWarnsBeforeOpeningAndAMissingFileDisablesItsActions) {
    auto window = openWindow();
    auto tool = download(*window, "/files/setup.exe");
    // Finished before the slow download starts, so the manager holds one ended and one running
    // item. Clear is checked against that mix at the end.
    ASSERT_TRUE(reaches(tool, Kind::finished)) << tool->state().message;
    auto running = download(*window, "/files/slow.bin");
    ASSERT_TRUE(receiving(running));

    DownloadRow* row = showRow(*window, tool);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->symbolView().symbol(), "exclamationmark.shield");
    EXPECT_EQ(row->statusLabel().get_text(), "Can run code — open with care \u00B7 127.0.0.1");

    // A double click asks first; the launcher runs only after the answer.
    ASSERT_TRUE(clickWidget(GTK_WIDGET(row->nameLabel().gobj()), 2));
    ASSERT_TRUE(runMainLoopUntil([&] { return downloadPrompts->warnings == 1; }));
    EXPECT_EQ(downloadPrompts->warningMessage, "“setup.exe” can run code on your computer");
    // Checked while the warning is still unanswered, which proves that the double click alone
    // launched nothing.
    EXPECT_TRUE(fileLauncher->opened.empty());
    downloadPrompts->answerWarning(true);
    EXPECT_EQ(fileLauncher->opened, std::vector<fs::path>{*tool->destination()});

    // Show in Folder goes to the file manager.
    ASSERT_EQ(row->buttons().size(), 1u);
    click(*row->buttons()[0]);
    EXPECT_EQ(fileLauncher->revealed, std::vector<fs::path>{*tool->destination()});

    // Deleted behind the browser's back: shown when the list opens again.
    fs::remove(*tool->destination());
    // The row is not told about the deletion. Closing and reopening the list makes it look at the
    // file again, and the row is fetched anew afterwards.
    window->state()->downloadsVisible = false;
    row = showRow(*window, tool);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->statusLabel().get_text(), "File moved or deleted \u00B7 127.0.0.1");
    EXPECT_EQ(row->symbolView().symbol(), "exclamationmark.shield");
    EXPECT_FALSE(row->buttons()[0]->get_sensitive());
    // The actions are read with the menu open. Opening and revealing need the file, but removing
    // the entry does not, so that one stays enabled.
    row->popupMenu(4, 4);
    EXPECT_FALSE(row->menuActions()->lookup_action("open")->get_enabled());
    EXPECT_FALSE(row->menuActions()->lookup_action("reveal")->get_enabled());
    EXPECT_TRUE(row->menuActions()->lookup_action("remove")->get_enabled());
    // The menu belongs to the row, so it is closed before Clear takes the row away.
    row->menu().popdown();

    // Clear keeps the running download.
    EXPECT_TRUE(buttonOf(*window).list().clearButton().get_sensitive());
    click(buttonOf(*window).list().clearButton());
    ASSERT_EQ(downloads().items().size(), 1u);
    EXPECT_EQ(downloads().items().front(), running);
    // What is left is running, and a running item does not count as clearable.
    EXPECT_FALSE(buttonOf(*window).list().clearButton().get_sensitive());
}

}  // namespace
