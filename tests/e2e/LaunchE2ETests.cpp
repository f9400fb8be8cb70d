// The real quarn binary, launched as the desktop launches it, each test on a
// session bus, a home folder and a storage root of its own.
#include "app/AppSettings.hpp"
#include "app/RendererChoice.hpp"
#include "support/LoopbackServer.hpp"
#include "support/ScratchFolder.hpp"
#include "support/e2e/QuarnProcess.hpp"
#include "windows/SessionSnapshot.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <regex>
#include <sstream>

using namespace quarn;
using namespace quarn::test;
using namespace std::chrono_literals;

namespace {

constexpr auto kLaunchTimeout = 30s;

// A few pages with titles, served on the loopback interface.
class Pages {
public:
    // Serves "/a" to "/d", titled "Page A" to "Page D". Tests wait for these titles, as a title
    // shows that the page itself has loaded. Each handler copies its title, because it runs long
    // after the loop's variable is gone.
    Pages() {
        for (const char* name : {"a", "b", "c", "d"}) {
            const std::string title = std::string("Page ") + static_cast<char>(std::toupper(name[0]));
            server.get(std::string("/") + name, [title](const httplib::Request&, httplib::Response& response) {
                response.set_content("<!doctype html><title>" + title + "</title><p>" + title, "text/html");
            });
        }
    }
    std::string url(const char* name) const { return server.url(std::string("/") + name); }

    // Public because the download tests add handlers of their own, which they do before launching.
    LoopbackServer server;
};

// Tests launch the process, wait for a window or title, then compare the saved session or other
// files with what was asked for. State is observed from outside, through windows, files and the
// session bus, and it changes with a delay, so it is mostly polled. The process is declared after
// the pages and therefore ends before their server does.
class LaunchE2E : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(getenv("DISPLAY"), nullptr) << "e2e tests run under a display (make test)";
    }

    // Waits until the application shows a window.
    void expectWindow() {
        EXPECT_TRUE(waitUntil([&] { return !app->windowTitles().empty(); }, kLaunchTimeout))
            << "no visible window of quarn";
    }

    // The last saved session once it satisfies `condition`.
    std::optional<SessionSnapshot> sessionWhere(const std::function<bool(const SessionSnapshot&)>& condition,
                                                std::chrono::milliseconds timeout = 20s) {
        // Stays empty when the time runs out, which is why the result of the wait is not looked
        // at; callers assert on the returned value.
        std::optional<SessionSnapshot> found;
        waitUntil(
            [&] {
                auto text = app->sessionText();
                if (!text) return false;
                // A file caught halfway through a write fails to parse. That counts as "not yet",
                // like a missing file, and the next check reads it again.
                try {
                    auto snapshot = SessionSnapshot::fromJson(json::parse(*text));
                    if (!condition(snapshot)) return false;
                    found = std::move(snapshot);
                    return true;
                } catch (const std::exception&) {
                    return false;
                }
            },
            timeout);
        return found;
    }

    static std::vector<std::string> tabURLs(const WindowSnapshot& window) {
        std::vector<std::string> urls;
        // A blank tab has no address and is listed as "", so the expected lists can include the
        // tab a window opens with.
        for (const auto& tab : window.tabs) urls.push_back(tab.url.value_or(""));
        return urls;
    }

    static std::string selectedURL(const WindowSnapshot& window) {
        for (const auto& tab : window.tabs)
            if (tab.id == window.selectedTabID) return tab.url.value_or("");
        // Differs from the "" of a selected blank tab, so a selection that matches no tab is not
        // mistaken for one.
        return "(none)";
    }

    bool hasWindowTitled(const std::string& title) {
        for (const auto& t : app->windowTitles())
            if (t == title) return true;
        return false;
    }

    // Waits until launching has finished: the launch-time file of -QRNPerfLog
    // is written on the first turn of the main loop after it, and the round
    // trip makes sure the windows launching made have reached the X server.
    void expectLaunchFinished(const std::filesystem::path& storageRoot) {
        // The root is passed in because it isn't the same for all tests: without a chosen root the
        // file appears under the home folder.
        EXPECT_TRUE(waitUntil([&] { return std::filesystem::exists(storageRoot / "perf-launch.json"); }, kLaunchTimeout))
            << "launching never finished";
        EXPECT_TRUE(app->roundTrip());
    }

    Pages pages;
    std::unique_ptr<QuarnProcess> app = std::make_unique<QuarnProcess>(QUARN_BINARY);
};

}  // namespace

TEST_F(LaunchE2E, OpensOneWindowWithTheLaunchAddressesAndTakesLaterOnesAtOnce) {
    // The empty entry between the two commas must open nothing: "a,,b" gives two tabs beside the
    // blank one, three in all.
    app->launch({"-QRNOpenURLs", pages.url("a") + ",," + pages.url("b")});
    expectWindow();
    EXPECT_TRUE(waitUntil([&] { return hasWindowTitled("Page B"); }, kLaunchTimeout));
    EXPECT_EQ(app->windowTitles().size(), 1u);

    // Windows show their titles before the session is saved, so this waits for a save that already
    // holds all three tabs. The exact list is compared afterwards, which also catches a surplus
    // tab.
    auto session = sessionWhere([](const SessionSnapshot& s) { return !s.windows.empty() && s.windows[0].tabs.size() >= 3; });
    ASSERT_TRUE(session);
    ASSERT_EQ(session->windows.size(), 1u);
    // The window's first (empty) tab, then the two addresses; the last one is selected.
    EXPECT_EQ(tabURLs(session->windows[0]), (std::vector<std::string>{"", pages.url("a"), pages.url("b")}));
    EXPECT_EQ(selectedURL(session->windows[0]), pages.url("b"));

    // Handed over while running: opened at once, in the same window; mail addresses are dropped.
    auto again = app->runAgain({"mailto:someone@example.com", pages.url("d")});
    // The second process hands its addresses over and exits; its status says that the handover
    // worked, not that the page has loaded.
    EXPECT_EQ(again.status, 0) << again.output;
    // Three tabs are already saved, so a count of four singles out a save made after the handover.
    session = sessionWhere([](const SessionSnapshot& s) { return !s.windows.empty() && s.windows[0].tabs.size() >= 4; });
    ASSERT_TRUE(session);
    EXPECT_EQ(tabURLs(session->windows[0]),
              (std::vector<std::string>{"", pages.url("a"), pages.url("b"), pages.url("d")}));
    EXPECT_EQ(selectedURL(session->windows[0]), pages.url("d"));
    EXPECT_EQ(app->windowTitles().size(), 1u);
}

TEST_F(LaunchE2E, AddressesHandedOverAtLaunchOpenAfterTheLaunchOverride) {
    ScratchFolder files;
    writeText(files / "page.html", "<!doctype html><title>Local Page</title>");
    const std::string fileURL = "FILE://" + (files / "page.html").string();

    // The first address belongs to the override, the rest are plain arguments. The mail address is
    // dropped, so blank, a, c and the file make four tabs, in that order.
    app->launch({"-QRNOpenURLs", pages.url("a"), pages.url("c"), "mailto:someone@example.com", fileURL});
    expectWindow();
    auto session = sessionWhere([](const SessionSnapshot& s) { return !s.windows.empty() && s.windows[0].tabs.size() >= 4; });
    ASSERT_TRUE(session);
    EXPECT_EQ(tabURLs(session->windows[0]),
              (std::vector<std::string>{"", pages.url("a"), pages.url("c"), "file://" + (files / "page.html").string()}));
    EXPECT_TRUE(waitUntil([&] { return hasWindowTitled("Local Page"); }, kLaunchTimeout));
}

TEST_F(LaunchE2E, QuittingSavesTheSessionAndTheNextLaunchRestoresIt) {
    app->launch({"-QRNOpenURLs", pages.url("a") + "," + pages.url("b")});
    EXPECT_TRUE(waitUntil([&] { return hasWindowTitled("Page B"); }, kLaunchTimeout));
    // Removes what was saved while running, so a session found after the exit can't be one left
    // from before this point.
    std::filesystem::remove(app->dataDir() / "Sessions" / "session.json");

    auto quit = app->activateAction("quit");
    EXPECT_EQ(quit.status, 0) << quit.output;
    EXPECT_EQ(app->waitForExit(20s), 0);
    auto text = app->sessionText();
    ASSERT_TRUE(text) << "quitting wrote no session";
    auto saved = SessionSnapshot::fromJson(json::parse(*text));
    ASSERT_EQ(saved.windows.size(), 1u);
    EXPECT_EQ(tabURLs(saved.windows[0]), (std::vector<std::string>{"", pages.url("a"), pages.url("b")}));
    ASSERT_TRUE(saved.windows[0].frame);
    // The frame is two whole numbers with an optional " maximized" after them; the whole text must
    // match, so a sign or a fraction would fail.
    EXPECT_TRUE(std::regex_match(*saved.windows[0].frame, std::regex("[0-9]+ [0-9]+( maximized)?")));

    // No address is passed this time, so "Page B" can come from nowhere but the restored session.
    app->launch();
    EXPECT_TRUE(waitUntil([&] { return hasWindowTitled("Page B"); }, kLaunchTimeout))
        << "the restored window does not show its selected tab";
    EXPECT_EQ(app->windowTitles().size(), 1u);
}

TEST_F(LaunchE2E, PerfLogWritesTheLaunchTimeFile) {
    app->launch({"-QRNPerfLog", "YES"});
    expectWindow();
    const auto file = app->dataDir() / "perf-launch.json";
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(file); }, kLaunchTimeout));
    // The file may exist before its text is complete; the closing newline marks its end. The
    // result is ignored because the match below reports a short file along with its text.
    waitUntil([&] { return readText(file).ends_with("\n"); }, 5s);
    // The whole file has to match: one object with a single whole number of milliseconds, then a
    // newline.
    EXPECT_TRUE(std::regex_match(readText(file), std::regex("\\{\"launchToFirstWindowMs\": [0-9]+\\}\n")))
        << readText(file);
}

TEST_F(LaunchE2E, TheRendererChoiceIsWrittenToTheDiagnosticsLogOnce) {
    // Left to the program, then chosen by the user.
    for (const std::optional<std::string> renderer : {std::optional<std::string>(), std::optional<std::string>("cairo")}) {
        SCOPED_TRACE(renderer.value_or("GSK_RENDERER unset"));
        // A new process object for each round, so the second round's log is not mixed with the
        // first's. The settings are written before launching because the choice is logged during
        // start-up.
        app = std::make_unique<QuarnProcess>(QUARN_BINARY);
        AppSettings settings;
        settings.diagnosticsEnabled = true;
        writeText(app->dataDir() / "settings.json", settings.toJson().dump());
        app->environment["GSK_RENDERER"] = renderer.value_or("");
        app->launch();
        expectWindow();

        const auto log = app->dataDir() / "diagnostics.log";
        // The expected line is computed by the same decision code with the same inputs, since it
        // depends on whether this machine has a usable render node.
        const std::string expected =
            "[rendering] " + RendererChoice::decide(hasUsableRenderNode(), renderer).description() + "\n";
        EXPECT_TRUE(waitUntil([&] { return std::filesystem::exists(log) && readText(log).ends_with("\n"); }, 5s));
        std::istringstream lines(std::filesystem::exists(log) ? readText(log) : "");
        std::vector<std::string> rendering;
        // Cuts off whatever stands before the tag and puts back the newline that getline removed,
        // so the line compares equal to the expected text.
        for (std::string line; std::getline(lines, line);)
            if (line.find("[rendering]") != std::string::npos) rendering.push_back(line.substr(line.find("[rendering]")) + "\n");
        // Comparing the whole list checks "once" as well: a second rendering line would make it
        // longer.
        EXPECT_EQ(rendering, std::vector<std::string>{expected});

        EXPECT_EQ(app->activateAction("quit").status, 0);
        EXPECT_EQ(app->waitForExit(20s), 0);
    }
}

TEST_F(LaunchE2E, SettingsAndAmbientOverridesApplyOnlyWithKnownNames) {
    app->launch({"-QRNShowSettings", "privacy", "-QRNAmbient", "cosmos"});
    EXPECT_TRUE(waitUntil([&] { return hasWindowTitled("Settings"); }, kLaunchTimeout));
    const auto settingsFile = app->dataDir() / "settings.json";
    // The override is stored in the settings file some time after launch, so the file is polled
    // until it names the ambient.
    EXPECT_TRUE(waitUntil(
        [&] {
            return std::filesystem::exists(settingsFile) &&
                   json::parse(readText(settingsFile))["startPage"]["ambient"] == "cosmos";
        },
        10s));
    // Ends the first instance before the next is made; assigning the new one directly would
    // construct it while the old one still existed.
    app.reset();

    app = std::make_unique<QuarnProcess>(QUARN_BINARY);
    // "Privacy" differs from the accepted name by its capital alone, so names are matched by case;
    // "sparkles" is an unknown ambient.
    app->launch({"-QRNShowSettings", "Privacy", "-QRNAmbient", "sparkles", "-QRNPerfLog", "YES"});
    expectWindow();
    const auto otherSettings = app->dataDir() / "settings.json";
    // What follows checks that something did not happen, which means little before launching is
    // over. The performance log is switched on above for this wait.
    expectLaunchFinished(app->dataDir());
    EXPECT_FALSE(app->madeWindowNamed("Settings"));
    // The settings file need not exist, as nothing may have been saved; the value matters if it
    // does.
    if (std::filesystem::exists(otherSettings))
        EXPECT_NE(json::parse(readText(otherSettings))["startPage"]["ambient"], "sparkles");
}

TEST_F(LaunchE2E, AmbientNeedsAChosenStorageRoot) {
    // Without this variable the application uses its default folder under the test's home, and the
    // ambient override must then be ignored.
    app->environment.erase("QRNDataDir");
    app->launch({"-QRNAmbient", "cosmos", "-QRNPerfLog", "YES"});
    expectWindow();
    const auto storageRoot = app->home() / ".local" / "share" / "Quarn Browser";
    // Waits on the default root, not dataDir(), because the launch-time file is written where the
    // application really keeps its storage.
    expectLaunchFinished(storageRoot);
    const auto settingsFile = storageRoot / "settings.json";
    if (std::filesystem::exists(settingsFile))
        EXPECT_NE(json::parse(readText(settingsFile))["startPage"]["ambient"], "cosmos");
}

TEST_F(LaunchE2E, VeruFeatureRunsAfterSixSecondsByDefault) {
    // Taken before the launch, so start-up can only lengthen the measured time, not shorten it.
    const auto start = std::chrono::steady_clock::now();
    // A delay of 0 does not mean "at once": the six seconds checked at the end show that the
    // default is used in its place.
    app->launch({"-QRNOpenURLs", pages.url("a"), "-QRNVeru", "newtab", "-QRNVeruDelay", "0"});
    expectWindow();
    // The window opens on its blank tab and then selects the addressed one (its host,
    // then "Page A"); the feature's new tab is the next "New Tab" after that.
    ASSERT_TRUE(waitUntil([&] { return hasWindowTitled("127.0.0.1") || hasWindowTitled("Page A"); }, kLaunchTimeout));
    // The limit of 40 s leaves room for the six-second delay on top of a slow page load.
    ASSERT_TRUE(waitUntil([&] { return hasWindowTitled("New Tab"); }, 40s)) << "the feature never ran";
    EXPECT_GE(std::chrono::steady_clock::now() - start, 6s);
}

TEST_F(LaunchE2E, TestHostOpensNoWindowAndQuitsWithoutAsking) {
    app->environment["QRN_TEST_HOST"] = "1";
    // An address is passed although no window may open, so the test host is shown to ignore even
    // an explicit request.
    app->launch({"-QRNOpenURLs", pages.url("a")});
    // A test host keeps its storage in a new temporary folder; once that is there,
    // launching is under way, and the round trip waits for the rest of it.
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const auto& entry : std::filesystem::directory_iterator(app->home() / "tmp"))
                if (entry.path().filename().string().starts_with("QuarnBrowserTestHost-")) return true;
            return false;
        },
        kLaunchTimeout));
    ASSERT_TRUE(app->roundTrip());
    EXPECT_TRUE(app->windowTitles().empty());
    // Intents find no usable application in a test host.
    EXPECT_NE(app->callIntent("OpenAddress", pages.url("a")).status, 0);
    EXPECT_TRUE(app->windowTitles().empty());

    // Nothing answers a dialog here, so a confirmation would keep the process alive and the wait
    // for its exit would fail.
    EXPECT_EQ(app->activateAction("quit").status, 0);
    EXPECT_EQ(app->waitForExit(20s), 0);
    // Its storage root was a temporary one.
    EXPECT_FALSE(std::filesystem::exists(app->dataDir() / "settings.json"));
    // Checked after the exit, because quitting is when a session would be saved to the usual root.
    EXPECT_FALSE(std::filesystem::exists(app->dataDir() / "Sessions" / "session.json"));
}

TEST_F(LaunchE2E, IntentsOverDBus) {
    app->launch();
    expectWindow();

    // Plain words are refused here rather than turned into a search; SearchWeb below is the intent
    // for those.
    const auto words = app->callIntent("OpenAddress", "two plain words");
    EXPECT_NE(words.status, 0);
    EXPECT_NE(words.output.find("This is not a web address Quarn Browser can open."), std::string::npos) << words.output;
    // File addresses open when given on the command line, but through this intent they get the
    // same refusal as plain words.
    const auto file = app->callIntent("OpenAddress", "file:///etc/hosts");
    EXPECT_NE(file.output.find("This is not a web address Quarn Browser can open."), std::string::npos) << file.output;

    EXPECT_EQ(app->callIntent("OpenAddress", pages.url("c")).status, 0);
    EXPECT_TRUE(waitUntil([&] { return hasWindowTitled("Page C"); }, kLaunchTimeout));

    const auto search = app->callIntent("SearchWeb", "rock & roll");
    EXPECT_EQ(search.status, 0) << search.output;
    // The search opens in the last tab. The page opened before has no query, so "q=" marks a save
    // made after the search.
    auto session = sessionWhere([](const SessionSnapshot& s) {
        return !s.windows.empty() && !s.windows[0].tabs.empty() &&
               s.windows[0].tabs.back().url.value_or("").find("q=") != std::string::npos;
    });
    ASSERT_TRUE(session);
    // The "&" has to arrive as %26: left bare, it would end the q parameter after "rock". Spaces
    // become %20, not "+".
    EXPECT_NE(session->windows[0].tabs.back().url.value_or("").find("q=rock%20%26%20roll"), std::string::npos)
        << session->windows[0].tabs.back().url.value_or("");

    EXPECT_EQ(app->callIntent("NewPrivateWindow").status, 0);
    EXPECT_TRUE(waitUntil(
        [&] {
            for (const auto& title : app->windowTitles())
                if (title.ends_with("— Private")) return true;
            return false;
        },
        kLaunchTimeout));
    // The first window and the private one: the address and the search opened in the existing
    // window, not in new ones.
    EXPECT_EQ(app->windowTitles().size(), 2u);
}

TEST_F(LaunchE2E, QuitAsksWhileDownloadsRunAndKeepDownloadingKeepsRunning) {
    for (const char* name : {"/one.bin", "/two.bin"}) {
        pages.server.get(name, [this, name](const httplib::Request&, httplib::Response& response) {
            // The name starts with the slash of its path; adding 1 skips it, so "/one.bin" is
            // offered as "one.bin".
            response.set_header("Content-Disposition", std::string("attachment; filename=\"") + (name + 1) + "\"");
            // Each body stops after 4096 of its 10 MiB, so the downloads are still unfinished when
            // the quit comes, however slow the machine is.
            pages.server.streamBody(response, {.totalBytes = 10 * 1024 * 1024, .chunkBytes = 1024, .stallAfterBytes = 4096});
        });
    }
    app->environment["QRN_E2E_PROBE"] = "1";
    app->launch({"-QRNOpenURLs", pages.server.url("/one.bin")});
    expectWindow();
    // The file's presence shows that the download has started. The pause has to wait for that, and
    // comes before the second download so that it falls on the first.
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(app->home() / "Downloads" / "one.bin"); }, kLaunchTimeout));
    EXPECT_EQ(app->activateAction("e2e-pause-download").status, 0);
    EXPECT_EQ(app->runAgain({pages.server.url("/two.bin")}).status, 0);
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(app->home() / "Downloads" / "two.bin"); }, kLaunchTimeout));

    // Status 0 says that the request was taken; the application has yet to ask. One download is
    // paused and one is running, so the dialog must count 1, not 2.
    EXPECT_EQ(app->activateAction("quit").status, 0);
    const std::string message = "1 downloads are still in progress";
    std::optional<std::string> dialog;
    ASSERT_TRUE(waitUntil([&] { return (dialog = app->windowNamed(message)).has_value(); }, 10s))
        << "no quit confirmation with the count 1";
    app->pressKey(*dialog, "Return");  // "Keep Downloading" is the default answer
    // The dialog has to be gone before the next checks, or they would pass while the question was
    // still open.
    EXPECT_TRUE(waitUntil([&] { return !app->windowNamed(message); }, 10s));
    // Quitting would have begun with the answer: the instance would answer nothing more.
    EXPECT_TRUE(app->roundTrip());
    EXPECT_TRUE(app->isRunning());
    // The window is listed again once the desktop has taken the dialog away.
    EXPECT_TRUE(waitUntil([&] { return !app->windowTitles().empty(); }, 10s));
}

// The desktop names the Downloads folder (user-dirs.dirs); a localised one is where files go.
TEST_F(LaunchE2E, DownloadsGoToTheFolderTheDesktopNames) {
    const std::string body(64 * 1024, 'd');
    pages.server.get("/report.txt", [&](const httplib::Request&, httplib::Response& response) {
        response.set_header("Content-Disposition", "attachment; filename=\"report.txt\"");
        response.set_content(body, "text/plain");
    });
    std::filesystem::create_directories(app->home() / ".config");
    // Written before launching, as a desktop would have done. The entry for another folder comes
    // first and must not be picked up, and $HOME stands for the test's own home.
    writeText(app->home() / ".config" / "user-dirs.dirs",
              "# written by the desktop\nXDG_DESKTOP_DIR=\"$HOME/Bureau\"\n"
              "XDG_DOWNLOAD_DIR=\"$HOME/T\u00e9l\u00e9chargements\"\n");
    const std::filesystem::path file = app->home() / "T\u00e9l\u00e9chargements" / "report.txt";

    app->launch({"-QRNOpenURLs", pages.server.url("/report.txt")});
    expectWindow();
    // The record is stored once the download has finished.
    const std::filesystem::path records = app->dataDir() / "downloads.json";
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(records); }, kLaunchTimeout));
    EXPECT_TRUE(std::filesystem::exists(file));
    // Reads the file only if it is there, so a missing one is reported by the check above and the
    // remaining checks still run.
    if (std::filesystem::exists(file)) EXPECT_EQ(readText(file), body);
    // The stored record must name the full path in the localised folder, not just the file name.
    EXPECT_NE(readText(records).find(file.string()), std::string::npos) << readText(records);
    // The usual English folder must not be created either, not even left empty.
    EXPECT_FALSE(std::filesystem::exists(app->home() / "Downloads"));
}

TEST_F(LaunchE2E, DesktopEntryActionsOpenWindowsInTheRunningApplication) {
    app->launch();
    expectWindow();
    // Both options are passed to a second process, which exits after handing them to the running
    // instance.
    auto privateWindow = app->runAgain({"--new-private-window"});
    EXPECT_EQ(privateWindow.status, 0) << privateWindow.output;
    auto plainWindow = app->runAgain({"--new-window"});
    EXPECT_EQ(plainWindow.status, 0) << plainWindow.output;
    // The launch window, the private one and the plain one make three.
    EXPECT_TRUE(waitUntil([&] { return app->windowTitles().size() == 3; }, kLaunchTimeout));
    size_t privateWindows = 0;
    for (const auto& title : app->windowTitles())
        if (title.ends_with("— Private")) ++privateWindows;
    // Exactly one: the plain window is requested after the private one and must not become private
    // too.
    EXPECT_EQ(privateWindows, 1u);
}

TEST_F(LaunchE2E, ClosingTheLastWindowKeepsRunningAndActivatingAgainOpensANewWindow) {
    app->launch({"-QRNOpenURLs", pages.url("a")});
    std::optional<std::string> window;
    // Keeps the window found by the wait, because the closing key has to be sent to that very
    // window.
    ASSERT_TRUE(waitUntil([&] { return (window = app->windowNamed("Page A")).has_value(); }, kLaunchTimeout));

    // Closed as the user closes it; the application stays, on its bus.
    app->pressKey(*window, "ctrl+shift+w");
    ASSERT_TRUE(waitUntil([&] { return app->windowTitles().empty(); }, kLaunchTimeout)) << "the window did not close";
    EXPECT_TRUE(app->roundTrip());
    EXPECT_TRUE(app->isRunning());
    // Being alive isn't enough: the launcher and later launches reach the application over the
    // bus, so it must still be there without a window.
    EXPECT_TRUE(app->isOnBus());

    // The desktop's launcher activates the running instance: one new window.
    const auto activated = app->activate();
    EXPECT_EQ(activated.status, 0) << activated.output;
    ASSERT_TRUE(waitUntil([&] { return app->windowTitles().size() == 1; }, kLaunchTimeout));
    // The wait above ends as soon as one window is listed. The round trip gives a surplus one time
    // to appear before the count is taken again.
    EXPECT_TRUE(app->roundTrip());
    EXPECT_EQ(app->windowTitles().size(), 1u);

    // Closed again, then launched again with an address: a new window shows it.
    ASSERT_TRUE(waitUntil([&] { return (window = app->windowNamed(app->windowTitles().front())).has_value(); }, 5s));
    app->pressKey(*window, "ctrl+shift+w");
    ASSERT_TRUE(waitUntil([&] { return app->windowTitles().empty(); }, kLaunchTimeout)) << "the window did not close";
    const auto again = app->runAgain({pages.url("b")});
    EXPECT_EQ(again.status, 0) << again.output;
    EXPECT_TRUE(waitUntil([&] { return hasWindowTitled("Page B"); }, kLaunchTimeout));
    // The page takes the new window itself; an extra blank window opened beside it would make two.
    EXPECT_EQ(app->windowTitles().size(), 1u);
    EXPECT_TRUE(app->isRunning());
}
