/*
 * Drives the application environment through construction, start, profiles, settings, windows,
 * sessions and synchronisation, with fakes for the platform and a scratch folder for the disk.
 * Construction reads whatever lies under `root`, so tests that need stored files write them before
 * calling `make()`; `start()` is a separate step that sets compilation, the minute timer and the
 * sync wiring going. Time moves only when a test advances the manual scheduler, which makes delays
 * exact to the millisecond. The fake windows, rule store, appearance and data stores record the
 * calls they get, and tests compare those records or read the files back through fresh stores. The
 * second fixture adds real window models for the sync and canvas tests.
 */
#include "app/AppEnvironment.hpp"
#include "flow/FlowStore.hpp"

#include "account/AccountService.hpp"
#include "app/AppearanceApplier.hpp"
#include "app/BrowserServices.hpp"
#include "app/InMemorySecretStore.hpp"
#include "app/DiagnosticsLog.hpp"
#include "app/EnvironmentWindow.hpp"
#include "app/ProfileContext.hpp"
#include "app/ProfileStore.hpp"
#include "app/WindowHost.hpp"
#include "assistant/AIConversationStore.hpp"
#include "canvas/CanvasController.hpp"
#include "canvas/CanvasStore.hpp"
#include "canvas/CanvasSyncBridge.hpp"
#include "peek/LinkPreviewLoader.hpp"
#include "support/FakeWebsiteDataStores.hpp"
#include "support/ManualScheduler.hpp"
#include "support/ScratchFolder.hpp"
#include "support/base/FailingReads.hpp"
#include "support/canvas/CanvasSyncSupport.hpp"
#include "support/tabs/FakeDownloadPrompts.hpp"
#include "support/tabs/FakeDownloadTask.hpp"
#include "support/tabs/FakeFileLauncher.hpp"
#include "support/windows/FakeWindowEnvironment.hpp"
#include "sync/HistorySyncBridge.hpp"
#include "sync/SyncCoordinator.hpp"
#include "sync/SyncDatabase.hpp"
#include "sync/SyncPayloadEncoder.hpp"
#include "sync/SyncedLibrary.hpp"
#include "tabs/BrowserTab.hpp"
#include "windows/BrowserWindowState.hpp"
#include "tabs/ContentRuleStore.hpp"
#include "tabs/DownloadManager.hpp"
#include "windows/SessionStore.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace quarn;
using namespace std::chrono_literals;
using quarn::test::readText;
using quarn::test::ScratchFolder;
using quarn::test::writeText;

namespace {

namespace fs = std::filesystem;

// Counts compilations and never finishes them: the environment only starts them.
class CountingRuleStore : public ContentRuleStore {
public:
    // The fixture's rule store outlives a single environment, so a test that loops over cases sets
    // this back to zero before each one.
    int compilations = 0;
    void compile(const std::string&, const std::string&, std::function<void(CompileResult)>) override {
        ++compilations;
    }
    // Answers at once, inside the call, and reports that nothing was removed.
    void remove(const std::string&, std::function<void(bool)> completion) override { completion(false); }
};

class RecordingAppearance : public AppearanceApplier {
public:
    std::vector<AppearanceMode> applied;
    void apply(AppearanceMode mode) override { applied.push_back(mode); }
};

class RecordingDataStores : public test::FakeWebsiteDataStores {
public:
    using FakeWebsiteDataStores::FakeWebsiteDataStores;
    std::vector<Uuid> removed;
    // The id is noted before the base class acts, so the list shows what was asked for, whatever
    // the result.
    bool removePersistentStore(const Uuid& id) override {
        removed.push_back(id);
        return FakeWebsiteDataStores::removePersistentStore(id);
    }
};

// Stands in for a real window: calls from the environment end up in public fields that tests read,
// and two flags, `key` and `asksBeforeClosing`, let a test choose how the window answers. Closing
// reports back to the environment, as it needs that call to forget the window.
class FakeWindow : public EnvironmentWindow {
public:
    FakeWindow(std::shared_ptr<ProfileContext> context, std::optional<std::string> frame, AppEnvironment*& env)
        : context_(std::move(context)), frame(std::move(frame)), env_(env) {}

    std::shared_ptr<ProfileContext> context() const override { return context_; }
    std::shared_ptr<BrowserWindowState> windowState() const override { return state; }
    // Starts from the restored snapshot, or an empty one, puts in the context's profile id and
    // appends the tabs opened since. Two restored tabs and one opened tab give three; a tab opened
    // without an address is kept with no URL.
    WindowSnapshot makeSnapshot() const override {
        WindowSnapshot s = restored.value_or(WindowSnapshot{});
        s.profileID = context_->profile.id;
        for (const auto& url : openedTabs) {
            TabSnapshot tab;
            if (url) tab.url = url->absoluteString();
            s.tabs.push_back(tab);
        }
        return s;
    }
    void restore(const WindowSnapshot& snapshot) override { restored = snapshot; }
    // Counts the same tabs as `makeSnapshot()` writes: restored ones plus opened ones.
    size_t tabCount() const override { return (restored ? restored->tabs.size() : 0) + openedTabs.size(); }
    void openTab(const std::optional<Url>& url) override { openedTabs.push_back(url); }
    void show() override { ++shown; }
    bool isKey() const override { return key; }
    // A window with a question open stays until it is closed without asking.
    void close() override {
        // Returning here leaves the window open and the environment uninformed, so a caller that
        // must get rid of the window has to use `closeWithoutAsking()`.
        if (asksBeforeClosing) return;
        closeWithoutAsking();
    }
    // Needs an environment behind `env_`, which is called at once, within the close.
    void closeWithoutAsking() override {
        closed = true;
        env_->windowDidClose(*this);
    }
    void showToast(const std::string& message) override { toasts.push_back(message); }
    void suspendBackgroundTabs(std::chrono::seconds idle) override { suspensions.push_back(idle); }
    void setCustomUserAgent(const std::optional<std::string>& userAgent) override { userAgents.push_back(userAgent); }
    void installUserScripts(const std::vector<UserScript>& scripts, bool enabled) override {
        installs.push_back({scripts.size(), enabled});
    }

    std::optional<std::string> frame;
    std::optional<WindowSnapshot> restored;
    std::vector<std::optional<Url>> openedTabs;
    int shown = 0;
    bool key = false;
    bool closed = false;
    bool asksBeforeClosing = false;
    std::vector<std::string> toasts;
    std::vector<std::chrono::seconds> suspensions;
    std::vector<std::optional<std::string>> userAgents;
    std::vector<std::pair<size_t, bool>> installs;
    std::shared_ptr<BrowserWindowState> state;  // none: a window without a model

private:
    std::shared_ptr<ProfileContext> context_;
    AppEnvironment*& env_;
};

// Makes fake windows and also keeps them in `made`, so a window dropped from the environment's
// list lives on as long as the host does.
class FakeWindowHost : public WindowHost {
public:
    explicit FakeWindowHost(AppEnvironment*& env) : env_(env) {}
    std::shared_ptr<EnvironmentWindow> makeWindow(std::shared_ptr<ProfileContext> context,
                                                  const std::optional<std::string>& frame) override {
        made.push_back(std::make_shared<FakeWindow>(std::move(context), frame, env_));
        return made.back();
    }
    std::vector<std::shared_ptr<FakeWindow>> made;

private:
    AppEnvironment*& env_;
};

class AppEnvironmentTest : public ::testing::Test {
protected:
    // The log destination is set by a free function and is not part of one environment, so it
    // would outlast the test. It is cleared here, before the members and with them the scratch
    // folder go.
    ~AppEnvironmentTest() override { setDiagnosticLogDestination(std::nullopt); }

    ScratchFolder scratch;
    // Neither of the two levels is created here: the environment has to build them itself, unless
    // a test has put files there first. Some tests point `root` at another folder before calling
    // `make()`.
    fs::path root = scratch / "data" / "Quarn Browser";
    test::ManualScheduler scheduler;
    RecordingDataStores dataStores{scheduler};
    std::shared_ptr<CountingRuleStore> rules = std::make_shared<CountingRuleStore>();
    std::shared_ptr<RecordingAppearance> appearance = std::make_shared<RecordingAppearance>();
    // The fakes hold a reference to this pointer rather than its value, because they are built
    // first, while it is still null; they see the environment once `make()` has set it.
    AppEnvironment* envPointer = nullptr;
    std::shared_ptr<FakeWindowHost> host = std::make_shared<FakeWindowHost>(envPointer);
    // Declared after the scratch folder, the scheduler and the data stores, and so destroyed
    // before them: they are still there for anything the environment does as it goes.
    std::unique_ptr<AppEnvironment> env;

    std::shared_ptr<SecretStore> accountSecrets;  // null: the environment's own in-memory store

    // Reads `root` and `accountSecrets` as they are at the time of the call, so both must be set
    // beforehand. On a second call the new environment is built before the old one is destroyed,
    // which is why loops reset `env` between rounds. The fixed host name "Test Desk" comes back as
    // the name of the sync device.
    AppEnvironment& make() {
        AppEnvironment::Platform platform{scheduler, dataStores, rules, std::make_shared<test::FakeDownloadPrompts>(),
                                          std::make_shared<test::FakeFileLauncher>(), appearance, host};
        platform.accountSecrets = accountSecrets;
        platform.prettyHostname = [] { return std::optional<std::string>("Test Desk"); };
        env = std::make_unique<AppEnvironment>(root, nullptr, std::move(platform));
        envPointer = env.get();
        return *env;
    }

    // The cast is unchecked. It holds because the windows in these tests come from the fake host
    // or are built directly as `FakeWindow`.
    FakeWindow& fake(const std::shared_ptr<EnvironmentWindow>& window) { return static_cast<FakeWindow&>(*window); }

    Profile defaultProfile() { return env->profileStore().defaultProfile(); }

    static WindowSnapshot windowWithTabs(std::optional<Uuid> profileID, int tabs) {
        WindowSnapshot w;
        w.profileID = profileID;
        for (int i = 0; i < tabs; ++i) {
            TabSnapshot t;
            t.url = "https://example.com/" + std::to_string(i);
            w.tabs.push_back(t);
        }
        return w;
    }
};

// MARK: - Storage root

TEST(AppEnvironmentStorageRoot, ChoosesTheSettingElseTheDataFolder) {
    struct Case {
        const char* name;
        std::optional<std::string> setting;
        const char* xdgDataHome;  // null: unset
        std::string expected;
    };
    // The data folder variable is set in the first two cases as well, to show that a setting that
    // isn't empty wins over it. An empty setting counts as none.
    const Case cases[] = {
        {"tilde expanded, nothing appended", "~/Browsing", "/xdg", "/home/tester/Browsing"},
        {"absolute path as it is", "/srv/quarn", "/xdg", "/srv/quarn"},
        {"empty setting ignored", "", "/xdg", "/xdg/Quarn Browser"},
        {"no setting: XDG data folder", std::nullopt, "/xdg", "/xdg/Quarn Browser"},
        {"no XDG data folder: ~/.local/share", std::nullopt, nullptr, "/home/tester/.local/share/Quarn Browser"},
    };
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    const char* savedXdg = std::getenv("XDG_DATA_HOME");
    // The text is copied because the changes below may invalidate what `getenv` returned.
    // Afterwards the old pointer only tells whether the variable was set at all.
    const std::string savedXdgText = savedXdg ? savedXdg : "";
    setenv("HOME", "/home/tester", 1);
    for (const Case& c : cases) {
        if (c.xdgDataHome)
            setenv("XDG_DATA_HOME", c.xdgDataHome, 1);
        else
            unsetenv("XDG_DATA_HOME");
        // A mismatch doesn't end the test here, so the variables are still put back below for the
        // tests that follow.
        EXPECT_EQ(AppEnvironment::defaultStorageRoot(c.setting), fs::path(c.expected)) << c.name;
    }
    setenv("HOME", savedHome.c_str(), 1);
    if (savedXdg)
        setenv("XDG_DATA_HOME", savedXdgText.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

// MARK: - Construction and start

TEST_F(AppEnvironmentTest, BuildsTheRootAndItsStoresWithoutStartingAnything) {
    make();
    EXPECT_TRUE(fs::is_directory(root));
    EXPECT_TRUE(fs::is_directory(root / "Profiles"));
    EXPECT_TRUE(fs::is_regular_file(root / "Profiles" / "profiles.json"));
    EXPECT_TRUE(fs::is_directory(root / "Sessions"));
    ASSERT_EQ(env->profiles.get().size(), 1u);
    // A new root starts with a single profile, the default one, which construction creates and
    // stores.
    EXPECT_EQ(env->profiles.get()[0], defaultProfile());
    EXPECT_EQ(env->settings(), AppSettings{});
    EXPECT_FALSE(env->settingsRecoveredFromCorruption());
    EXPECT_FALSE(fs::exists(root / "settings.json"));  // nothing is written for the defaults

    // Runs whatever construction may have queued, so that the zero counts below also rule out work
    // that was merely postponed.
    scheduler.runPending();
    EXPECT_EQ(rules->compilations, 0);
    EXPECT_TRUE(appearance->applied.empty());
    EXPECT_EQ(scheduler.pendingCount(), 0u);  // no maintenance timer before start
}

// Compares addresses, so two equal loaders would not do: it has to be one and the same object.
TEST_F(AppEnvironmentTest, HoldsOneLinkPreviewLoaderForItsLife) {
    make();
    LinkPreviewLoader& loader = env->linkPreviews();
    EXPECT_EQ(&env->linkPreviews(), &loader);
}

TEST_F(AppEnvironmentTest, LoadsStoredValuesAndReportsDamagedSettings) {
    fs::create_directories(root);
    // Only this file is damaged. The scripts and the answers stored below must still load, as each
    // file is read on its own.
    writeText(root / "settings.json", "{not json");
    UserScript script;
    script.name = "Stored";
    JSONFileStore<std::vector<UserScript>>(root / "user-scripts.json", {}).save({script});
    AIConversationEntry answer;
    answer.answer = "Stored answer";
    AIConversationStore(root / "intelligence-history.json", scheduler).append(answer);  // written when it goes
    make();
    EXPECT_TRUE(env->settingsRecoveredFromCorruption());
    EXPECT_EQ(env->settings(), AppSettings{});
    EXPECT_EQ(env->userScripts(), std::vector<UserScript>{script});
    EXPECT_EQ(env->aiHistory().store().cached(), std::vector<AIConversationEntry>{answer});
}

// Whatever the JSON reader cannot take never stops the environment: the file
// is set aside and its defaults serve.
TEST_F(AppEnvironmentTest, StoreFilesTheReaderCannotTakeAreSetAside) {
    // Builds {"startPage":{"startPage":...{}...}}: 100,000 opening pieces of 13 characters, an
    // empty object in the middle and as many closing braces, 1,400,002 characters in all. The
    // brackets balance, so the depth is the only difficulty.
    std::string deepObjects;
    for (int i = 0; i < 100000; ++i) deepObjects += R"({"startPage":)";
    deepObjects += "{}" + std::string(100000, '}');
    // The first text holds 1e400, beyond the largest double of about 1.8e308. The other two are
    // nested 100,000 levels deep, where a reader that calls itself for each level could run out of
    // stack.
    const std::string damagedTexts[] = {
        R"({"homepage":"https://example.com/","zoom":1e400})",
        std::string(100000, '[') + std::string(100000, ']'),
        deepObjects,
    };
    const fs::path files[] = {"settings.json", "user-scripts.json", "block-lists.json", "downloads.json",
                              "Profiles/profiles.json"};
    for (const std::string& damaged : damagedTexts) {
        // Cut to 40 characters, as the longest of these texts has more than a million.
        SCOPED_TRACE(damaged.substr(0, 40));
        // The environment of the last round goes before the folder is emptied, so nothing it
        // writes on its way out can land among the new files.
        env.reset();
        fs::remove_all(root);
        for (const auto& file : files) writeText(root / file, damaged);

        ASSERT_NO_THROW(make());
        EXPECT_TRUE(env->settingsRecoveredFromCorruption());
        EXPECT_EQ(env->settings(), AppSettings{});
        EXPECT_TRUE(env->userScripts().empty());
        EXPECT_EQ(env->blockLists(), BlockListState{});
        EXPECT_EQ(env->profiles.get().size(), 1u);
        for (const auto& file : files) {
            // The rest of the name after ".corrupt-" isn't known here, so the folder is searched
            // for the prefix. Comparing the contents shows that the damaged text was kept in full
            // and not merely that some file was made.
            bool setAside = false;
            for (const auto& name : scratch.entries((root / file).parent_path()))
                if (name.starts_with(file.filename().string() + ".corrupt-"))
                    setAside = setAside || readText((root / file).parent_path() / name) == damaged;
            EXPECT_TRUE(setAside) << file;
        }
    }
}

// A store file that exists but cannot be read was never loaded: the defaults
// serve, and no change of them is written over the file.
TEST_F(AppEnvironmentTest, StoreFilesThatCannotBeReadAreNeverSavedOver) {
    AppSettings stored;
    stored.homepage = "https://stored.example/";
    JSONFileStore<AppSettings>(root / "settings.json", AppSettings{}).save(stored);
    UserScript script;
    script.name = "Stored";
    JSONFileStore<std::vector<UserScript>>(root / "user-scripts.json", {}).save({script});
    JSONFileStore<BlockListState>(root / "block-lists.json", BlockListState{}).save(BlockListState{});
    { ProfileStore profiles(root / "Profiles"); }
    const fs::path files[] = {root / "settings.json", root / "user-scripts.json", root / "block-lists.json",
                              root / "Profiles" / "profiles.json"};
    // Taken before the environment exists, as the measure for the comparison at the end.
    std::vector<std::string> before;
    for (const auto& file : files) before.push_back(readText(file));

    {
        // Reads fail only while the environment is being built. Later on the files can be read
        // again, so it must remember by itself that these were never loaded and hold back its
        // writes.
        test::FailingReads failing({std::begin(files), std::end(files)}, std::errc::io_error);
        make();
    }
    EXPECT_EQ(env->settings(), AppSettings{});
    // Failing to read is not the same as damage: nothing was parsed, so no recovery is reported.
    EXPECT_FALSE(env->settingsRecoveredFromCorruption());
    AppSettings changed = env->settings();
    changed.homepage = "https://changed.example/";
    env->setSettings(changed);
    // Two scripts differ both from the empty default and from the one stored script, so this
    // counts as a change and would normally be written.
    env->setUserScripts({script, script});
    BlockListState lists;
    lists.domainsBySource["mine"] = {"ads.example"};
    env->setBlockLists(lists);
    env->addProfile("Work", 1);

    EXPECT_EQ(env->settings(), changed);  // served from memory for the rest of the run
    for (size_t i = 0; i < std::size(files); ++i) EXPECT_EQ(readText(files[i]), before[i]) << files[i];
}

TEST_F(AppEnvironmentTest, DiagnosticsReachTheLogFromTheStartWhenEnabled) {
    AppSettings stored;
    stored.diagnosticsEnabled = true;
    JSONFileStore<AppSettings>(root / "settings.json", AppSettings{}).save(stored);
    // Construction alone has to open the log from the stored setting, because `start()` is never
    // called here.
    make();
    writeDiagnosticLog("launch", "first line");
    EXPECT_NE(readText(root / "diagnostics.log").find("[launch] first line"), std::string::npos);
}

TEST_F(AppEnvironmentTest, StartCompilesAppliesTheAppearanceAndTicksEveryMinute) {
    AppSettings stored;
    stored.appearance = AppearanceMode::dark;
    stored.suspendTabsAfterMinutes = 30;
    JSONFileStore<AppSettings>(root / "settings.json", AppSettings{}).save(stored);
    make();
    auto window = env->openWindow(std::nullopt, false, std::nullopt, std::nullopt);

    env->start();
    EXPECT_EQ(appearance->applied, std::vector{AppearanceMode::dark});
    EXPECT_EQ(rules->compilations, 0);  // the compilation runs after start returns
    scheduler.runPending();
    EXPECT_EQ(rules->compilations, 1);

    // The tick is due at 60 seconds: nothing has happened after 59, and the next second brings it.
    scheduler.advance(59s);
    EXPECT_TRUE(fake(window).suspensions.empty());
    scheduler.advance(1s);
    // The setting is in minutes and the window gets seconds: 30 × 60 = 1800.
    EXPECT_EQ(fake(window).suspensions, std::vector<std::chrono::seconds>{1800s});
    scheduler.advance(60s);
    EXPECT_EQ(fake(window).suspensions.size(), 2u);
}

TEST_F(AppEnvironmentTest, IdleTabsAreNeverSuspendedBelowOneMinute) {
    make();
    auto window = env->openWindow(std::nullopt, false, std::nullopt, std::nullopt);
    // Multiplied out, these values would be 0 and -300 seconds. Instead they switch suspending
    // off, and the windows get no call at all. The smallest value that works, 1, gives 60 seconds
    // below.
    for (int minutes : {0, -5}) {
        AppSettings s = env->settings();
        s.suspendTabsAfterMinutes = minutes;
        env->setSettings(s);
        // Called directly, so the test needs neither `start()` nor the minute timer.
        env->suspendIdleTabs();
    }
    EXPECT_TRUE(fake(window).suspensions.empty());
    AppSettings s = env->settings();
    s.suspendTabsAfterMinutes = 1;
    env->setSettings(s);
    env->suspendIdleTabs();
    EXPECT_EQ(fake(window).suspensions, std::vector<std::chrono::seconds>{60s});
}

// MARK: - Profile contexts

TEST_F(AppEnvironmentTest, ContextIsCachedAndRetriedAfterAFailure) {
    make();
    Profile second = env->addProfile("Work", 2);
    const fs::path folder = env->profileStore().folder(second.id);
    // A plain file in the folder's place keeps the profile's storage from being created, so the
    // context cannot open.
    writeText(folder, "a file where the folder belongs");
    EXPECT_EQ(env->context(second), nullptr);

    fs::remove(folder);
    // The failure was not remembered: once the file is gone, the same request succeeds. From then
    // on the opened context is handed out again, as the pointer comparison below shows.
    auto opened = env->context(second);
    ASSERT_NE(opened, nullptr);
    EXPECT_FALSE(opened->isPrivate);
    EXPECT_EQ(opened->profile.id, second.id);
    EXPECT_EQ(env->context(second), opened);
    EXPECT_EQ(env->defaultContext(), env->context(defaultProfile()));
}

TEST_F(AppEnvironmentTest, DefaultContextFallsBackToOnePrivateContextAndWindowsSaySo) {
    make();
    // Possible because a profile's folder is not made until its context is first opened, so the
    // path is still free after `make()`.
    writeText(env->profileStore().folder(defaultProfile().id), "blocked");
    auto first = env->defaultContext();
    auto second = env->defaultContext();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isPrivate);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->profile.id, defaultProfile().id);

    // Every window on the stand-in tells the user, private ones too; windows
    // of a profile that opened do not.
    const std::vector<std::string> notice{"This profile could not be opened. History and bookmarks are not being saved."};
    auto window = env->openWindow(std::nullopt, false, std::nullopt, std::nullopt);
    EXPECT_EQ(window->context(), first);
    EXPECT_EQ(fake(window).toasts, notice);
    auto privateWindow = env->openWindow(std::nullopt, true, std::nullopt, std::nullopt);
    EXPECT_EQ(fake(privateWindow).toasts, notice);
    // The added profile has a folder path of its own that nothing blocks, so this window gets a
    // regular context and no notice.
    EXPECT_EQ(env->openWindow(env->addProfile("Work", 1), false, std::nullopt, std::nullopt)->context()->profile.name,
              "Work");
    EXPECT_TRUE(fake(env->windows.get().back()).toasts.empty());
    EXPECT_EQ(env->defaultContext(), first);
}

TEST_F(AppEnvironmentTest, WithoutAnyStorageTheProcessStops) {
    make();
    writeText(env->profileStore().folder(defaultProfile().id), "blocked");
    // With a plain file as its parent, the temporary folder named below can't be created, which
    // takes away the private fallback as well.
    writeText(scratch / "not-a-folder", "blocked");
    const std::string blockedTemp = (scratch / "not-a-folder" / "tmp").string();
    // The statement runs in a child process, so the changed TMPDIR doesn't reach the other tests.
    // The expected text is a regular expression, hence the escaped full stop.
    EXPECT_DEATH(
        {
            setenv("TMPDIR", blockedTemp.c_str(), 1);
            env->defaultContext();
        },
        "Quarn Browser cannot create any storage, not even temporary\\.");
}

// MARK: - Adding and deleting profiles

TEST_F(AppEnvironmentTest, AddProfileTrimsTheNameAndStoresIt) {
    make();
    Profile blank = env->addProfile(" \n\t ", 3);
    EXPECT_EQ(blank.name, "New Profile");
    EXPECT_EQ(blank.symbol, "person.crop.circle");
    EXPECT_EQ(blank.colorIndex, 3);
    Profile named = env->addProfile("  Work \n", 1);
    EXPECT_EQ(named.name, "Work");

    ASSERT_EQ(env->profiles.get().size(), 3u);
    EXPECT_EQ(env->profiles.get()[1], blank);
    EXPECT_EQ(env->profiles.get()[2], named);
    // A second store on the same folder reads from the disk, so what follows tests the file and
    // not the environment's memory.
    ProfileStore reread(root / "Profiles");
    const auto stored = reread.store().cached().profiles;
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[1].id, blank.id);
    EXPECT_EQ(stored[2].id, named.id);
    EXPECT_EQ(stored[2].name, "Work");
    EXPECT_FALSE(fs::exists(env->profileStore().folder(named.id)));  // made only when first used
}

TEST_F(AppEnvironmentTest, DeletingTheDefaultOrAnUnknownProfileChangesNothing) {
    make();
    auto window = env->openWindow(std::nullopt, false, std::nullopt, std::nullopt);
    // Opening the context also creates the profile's folder, whose survival is checked at the end.
    auto context = env->context(defaultProfile());
    const auto before = env->profiles.get();

    env->deleteProfile(defaultProfile().id);
    env->deleteProfile(Uuid::random());
    // Long enough for the delayed removal of website data, due 300 ms after a deletion, to show up
    // if one had been scheduled by mistake.
    scheduler.advance(1s);

    EXPECT_FALSE(fake(window).closed);
    EXPECT_EQ(env->windows.get().size(), 1u);
    EXPECT_EQ(env->context(defaultProfile()), context);
    EXPECT_EQ(env->profiles.get(), before);
    EXPECT_TRUE(fs::is_directory(env->profileStore().folder(defaultProfile().id)));
    EXPECT_TRUE(dataStores.removed.empty());
}

TEST_F(AppEnvironmentTest, DeletingAProfileClosesItsWindowsAndRemovesItsData) {
    make();
    Profile work = env->addProfile("Work", 1);
    auto mine = env->openWindow(work, false, std::nullopt, std::nullopt);
    auto minePrivate = env->openWindow(work, true, std::nullopt, std::nullopt);
    auto other = env->openWindow(std::nullopt, false, std::nullopt, std::nullopt);
    // Windows that would ask before closing are closed all the same.
    fake(mine).asksBeforeClosing = true;
    fake(minePrivate).asksBeforeClosing = true;
    // Still held while the profile is deleted, so the folder has to go without waiting for the
    // last user of the context.
    const auto oldContext = env->context(work);
    ASSERT_TRUE(fs::is_directory(env->profileStore().folder(work.id)));

    env->deleteProfile(work.id);
    EXPECT_TRUE(fake(mine).closed);
    EXPECT_TRUE(fake(minePrivate).closed);
    EXPECT_FALSE(fake(other).closed);
    EXPECT_EQ(env->windows.get(), std::vector<std::shared_ptr<EnvironmentWindow>>{other});
    EXPECT_EQ(env->profiles.get(), std::vector<Profile>{defaultProfile()});
    EXPECT_FALSE(fs::exists(env->profileStore().folder(work.id)));

    // Files and windows go at once, website data 300 ms later: nothing at 299, then the removal on
    // the next millisecond.
    scheduler.advance(299ms);
    EXPECT_TRUE(dataStores.removed.empty());
    scheduler.advance(1ms);
    EXPECT_EQ(dataStores.removed, std::vector<Uuid>{work.id});
}

// MARK: - Settings changes

TEST_F(AppEnvironmentTest, EachChangedSettingHasItsEffect) {
    // Totals for one case. The zero defaults mean "no effect", so a case names just the fields it
    // expects to change, and an empty pair of braces expects nothing but the save.
    struct Effects {
        int compilations = 0;
        size_t appearances = 0;
        int shortcutSignals = 0;
        size_t scriptInstalls = 0;
        size_t userAgents = 0;
    };
    struct Case {
        const char* name;
        std::function<void(AppSettings&)> change;
        Effects expected;
    };
    // The first case changes two settings that both concern the blocker and still expects one
    // compilation, since they arrive in a single assignment.
    const Case cases[] = {
        {"blocker switches and hosts compile once",
         [](AppSettings& s) {
             s.blockAds = false;
             s.blockerDisabledHosts = {"example.com"};
         },
         {.compilations = 1}},
        {"trackers", [](AppSettings& s) { s.blockTrackers = false; }, {.compilations = 1}},
        {"appearance", [](AppSettings& s) { s.appearance = AppearanceMode::light; }, {.appearances = 1}},
        {"shortcuts",
         [](AppSettings& s) { s.shortcutOverrides["newTab"] = KeyCombo{}; },
         {.shortcutSignals = 1}},
        {"user scripts switch", [](AppSettings& s) { s.userScriptsEnabled = true; }, {.scriptInstalls = 1}},
        {"user agent", [](AppSettings& s) { s.customUserAgent = "Agent/1"; }, {.userAgents = 1}},
        {"homepage only", [](AppSettings& s) { s.homepage = "example.com"; }, {}},
    };
    for (const Case& c : cases) {
        ScratchFolder caseRoot;
        // Each case gets an empty folder, so the settings saved by the one before can't be loaded
        // as the starting point.
        root = caseRoot / "root";
        *appearance = RecordingAppearance{};
        rules->compilations = 0;
        make();
        auto window = env->openWindow(std::nullopt, false, std::nullopt, std::nullopt);
        int shortcutSignals = 0;
        // A new connection for each case, as the signal belongs to the environment made just
        // above.
        env->shortcutsChanged.connect([&] { ++shortcutSignals; });

        AppSettings changed = env->settings();
        c.change(changed);
        env->setSettings(changed);
        EXPECT_EQ(rules->compilations, 0) << c.name;  // compiled after the assignment returns
        scheduler.runPending();

        EXPECT_EQ(rules->compilations, c.expected.compilations) << c.name;
        EXPECT_EQ(appearance->applied.size(), c.expected.appearances) << c.name;
        EXPECT_EQ(shortcutSignals, c.expected.shortcutSignals) << c.name;
        EXPECT_EQ(fake(window).installs.size(), c.expected.scriptInstalls) << c.name;
        EXPECT_EQ(fake(window).userAgents.size(), c.expected.userAgents) << c.name;
        // Read from the file without any waiting: settings are on the disk by the time the
        // assignment is over, unlike scripts and block lists, which have their own wait calls.
        EXPECT_EQ(JSONFileStore<AppSettings>(root / "settings.json", AppSettings{}).cached(), changed) << c.name;
        // Must come before the end of the round, where `caseRoot` is destroyed while the
        // environment would still be using it.
        env.reset();
    }
}

TEST_F(AppEnvironmentTest, AnEqualAssignmentSavesAndAppliesNothing) {
    make();
    auto window = env->openWindow(std::nullopt, false, std::nullopt, std::nullopt);
    int notified = 0;
    env->signalSettingsChanged().connect([&](const AppSettings&) { ++notified; });

    AppSettings same = env->settings();
    same.blockAds = false;
    same.blockAds = true;  // off and on again: equal in the end
    // What counts is the value that arrives, compared with the one in force, not the steps taken
    // on the copy.
    env->setSettings(same);
    env->setUserScripts(env->userScripts());
    env->setBlockLists(env->blockLists());
    scheduler.runPending();

    EXPECT_EQ(notified, 0);
    EXPECT_EQ(rules->compilations, 0);
    EXPECT_TRUE(fake(window).installs.empty());
    // Defaults are not written on construction, so the lack of a file shows that no save took
    // place.
    EXPECT_FALSE(fs::exists(root / "settings.json"));
    EXPECT_FALSE(fs::exists(root / "user-scripts.json"));
    EXPECT_FALSE(fs::exists(root / "block-lists.json"));
}

TEST_F(AppEnvironmentTest, DiagnosticsSwitchMovesTheLogDestination) {
    make();
    AppSettings s = env->settings();
    s.diagnosticsEnabled = true;
    env->setSettings(s);
    writeDiagnosticLog("test", "while on");
    // Switching off stops further lines but leaves the file and the earlier line in place.
    s.diagnosticsEnabled = false;
    env->setSettings(s);
    writeDiagnosticLog("test", "while off");
    const std::string log = readText(root / "diagnostics.log");
    EXPECT_NE(log.find("while on"), std::string::npos);
    EXPECT_EQ(log.find("while off"), std::string::npos);
}

TEST_F(AppEnvironmentTest, CustomUserAgentIsTrimmedAndUnsafeTextRefused) {
    make();
    auto window = env->openWindow(std::nullopt, false, std::nullopt, std::nullopt);
    // Each text differs from the one before, so each assignment is a change and leads to one call
    // on the window, four in all.
    for (const char* text : {"  Agent/1 \t", "   ", "Agent/2\r\nX-Injected: 1", "Agent/3"}) {
        AppSettings s = env->settings();
        s.customUserAgent = text;
        env->setSettings(s);
    }
    // "  Agent/1 \t" is trimmed to "Agent/1", and blank text means no custom agent. The third text
    // holds a line break, which would begin a new header line in a request; it is refused whole,
    // not cut down to "Agent/2".
    const std::vector<std::optional<std::string>> expected{"Agent/1", std::nullopt, std::nullopt, "Agent/3"};
    EXPECT_EQ(fake(window).userAgents, expected);
}

TEST_F(AppEnvironmentTest, UserScriptsAreSavedAndReinstalledPrivateWindowsWithoutThem) {
    make();
    auto ordinary = env->openWindow(std::nullopt, false, std::nullopt, std::nullopt);
    auto privateWindow = env->openWindow(std::nullopt, true, std::nullopt, std::nullopt);
    AppSettings s = env->settings();
    s.userScriptsEnabled = true;
    env->setSettings(s);

    UserScript script;
    script.name = "Mine";
    env->setUserScripts({script});
    using Installs = std::vector<std::pair<size_t, bool>>;
    // Turning the switch on installs the list as it stood, with no scripts, and setting the list
    // installs again with one.
    EXPECT_EQ(fake(ordinary).installs, (Installs{{0, true}, {1, true}}));
    // Private windows get the same two calls with the same counts, but with scripts disabled.
    EXPECT_EQ(fake(privateWindow).installs, (Installs{{0, false}, {1, false}}));
    // The list is written off the main thread, so reading the file without this wait could find it
    // missing or old.
    env->waitUntilUserScriptsWritten();
    EXPECT_EQ(JSONFileStore<std::vector<UserScript>>(root / "user-scripts.json", {}).cached(),
              std::vector<UserScript>{script});
}

TEST_F(AppEnvironmentTest, TheLastUserScriptsSetReachTheFileBeforeQuitting) {
    // Opens a new store on each call, so it reads the file as it is at that moment.
    const auto stored = [&] { return JSONFileStore<std::vector<UserScript>>(root / "user-scripts.json", {}).cached(); };
    // Each keystroke sets the list anew; the file is written off the main thread.
    const auto typeInto = [&](UserScript& script, int keys) {
        for (int i = 0; i < keys; ++i) {
            script.source += "a";
            env->setUserScripts({script});
        }
    };
    make();
    UserScript script;
    script.name = "Typed";
    typeInto(script, 200);
    // Quitting waits for the writes; the environment itself is never destroyed then.
    env->waitUntilUserScriptsWritten();
    EXPECT_EQ(stored(), std::vector<UserScript>{script});
    EXPECT_EQ(env->userScripts(), std::vector<UserScript>{script});

    // An environment that goes writes what was still waiting.
    typeInto(script, 200);
    // No wait is called this time: destroying the environment has to finish the pending writes.
    // `script` was passed by reference and has grown to 400 characters by now.
    env.reset();
    EXPECT_EQ(stored(), std::vector<UserScript>{script});
}

TEST_F(AppEnvironmentTest, BlockListChangesAreSavedAndCompiled) {
    make();
    BlockListState lists = env->blockLists();
    lists.domainsBySource["custom"] = {"ads.example"};
    env->setBlockLists(lists);
    scheduler.runPending();
    // Block lists reach the compiler without `start()` having been called; a change of the lists
    // is enough.
    EXPECT_EQ(rules->compilations, 1);
    env->waitUntilBlockListsWritten();  // written off the main thread
    EXPECT_EQ(JSONFileStore<BlockListState>(root / "block-lists.json", BlockListState{}).cached(), lists);
}

TEST_F(AppEnvironmentTest, DownloadManagerAsksForADestinationAsTheSettingSays) {
    make();
    EXPECT_FALSE(env->downloads().askWhereToSave());
    AppSettings s = env->settings();
    s.askWhereToSaveDownloads = true;
    env->setSettings(s);
    // The manager was made before the change, so it must follow the current setting and not a
    // value taken at construction.
    EXPECT_TRUE(env->downloads().askWhereToSave());
    EXPECT_TRUE(env->asksWhereToSaveDownloads());
    EXPECT_EQ(env->isSyncEnabled(), s.syncEnabled);
}

// MARK: - Windows and sessions

TEST_F(AppEnvironmentTest, RestoreOutcomesOpenWindowsAndSetTheNote) {
    const std::string backupNote = "The last session file was damaged. An earlier copy was restored.";
    const std::string corruptNote = "The last session could not be read and was set aside. Starting with a new window.";
    // `opened` is the result expected from the restore, `windows` the number of windows afterwards
    // and `note` the message for the user, if there is one.
    struct Case {
        const char* name;
        std::function<void(const fs::path& sessions)> prepare;
        bool opened;
        size_t windows;
        std::optional<std::string> note;
    };
    // Saves three windows, the middle one without tabs. That one is skipped on restore, so 2 of
    // the 3 come back.
    const auto twoWindows = [](const fs::path& sessions) {
        SessionStore store(sessions);
        SessionSnapshot snapshot;
        snapshot.windows = {windowWithTabs(std::nullopt, 2), windowWithTabs(std::nullopt, 0),
                            windowWithTabs(std::nullopt, 1)};
        store.save(snapshot);
    };
    const Case cases[] = {
        {"loaded", twoWindows, true, 2, std::nullopt},
        {"from backup",
         [&](const fs::path& sessions) {
             // The second save leaves an earlier copy behind. Damaging the current file then
             // forces the restore to fall back on that copy, which holds the same windows.
             twoWindows(sessions);
             twoWindows(sessions);
             writeText(sessions / "session.json", "{damaged");
         },
         true, 2, backupNote},
        {"damaged", [](const fs::path& sessions) { writeText(sessions / "session.json", "{damaged"); }, false, 0,
         corruptNote},
        {"empty", [](const fs::path&) {}, false, 0, std::nullopt},
        {"only windows without tabs",
         [](const fs::path& sessions) {
             // This file is sound and only has nothing to open, so the result is false but there
             // is no note, unlike the damaged case.
             SessionSnapshot snapshot;
             snapshot.windows = {windowWithTabs(std::nullopt, 0)};
             SessionStore(sessions).save(snapshot);
         },
         false, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        ScratchFolder caseRoot;
        // The session has to be in place before `make()`, and `caseRoot` must outlive the
        // environment that works in it, hence the reset at the end of the round.
        root = caseRoot / "root";
        fs::create_directories(root / "Sessions");
        c.prepare(root / "Sessions");
        make();
        EXPECT_EQ(env->restoreLastSession(), c.opened) << c.name;
        EXPECT_EQ(env->windows.get().size(), c.windows) << c.name;
        EXPECT_EQ(env->sessionRecoveryNote.get(), c.note) << c.name;
        for (const auto& window : env->windows.get()) {
            EXPECT_TRUE(fake(window).restored) << c.name;
            // Restored windows already have their tabs and are not given the blank one that a
            // plain new window receives.
            EXPECT_TRUE(fake(window).openedTabs.empty()) << c.name;
            EXPECT_EQ(fake(window).shown, 1) << c.name;
        }
        env.reset();
    }
}

TEST_F(AppEnvironmentTest, RestoredWindowsComeBackInTheirOwnProfile) {
    make();
    Profile work = env->addProfile("Work", 1);
    SessionSnapshot snapshot;
    // Three origins: a known profile, an id that no profile has, and no id at all. The first comes
    // back in "Work", the other two in the default profile.
    snapshot.windows = {windowWithTabs(work.id, 1), windowWithTabs(Uuid::random(), 1),
                        windowWithTabs(std::nullopt, 1)};
    env->sessionStore().save(snapshot);

    ASSERT_TRUE(env->restoreLastSession());
    ASSERT_EQ(env->windows.get().size(), 3u);
    EXPECT_EQ(env->windows.get()[0]->context()->profile.id, work.id);
    EXPECT_EQ(env->windows.get()[1]->context()->profile.id, defaultProfile().id);  // profile since deleted
    EXPECT_EQ(env->windows.get()[2]->context()->profile.id, defaultProfile().id);
    // The window shares the cached context of its profile, so both work on the same stores.
    EXPECT_EQ(env->windows.get()[0]->context(), env->context(work));
}

TEST_F(AppEnvironmentTest, AfterTheLaunchRestoreOnlyHeldTabsKeepTheirFlowEntries) {
    make();
    Profile work = env->addProfile("Work", 1);
    // Two tab ids: the saved session contains `kept`, while `vanished` appears nowhere but in the
    // trails.
    const Uuid kept = Uuid::random();
    const Uuid vanished = Uuid::random();
    // Each profile's trail as an earlier run left it: one page with two tabs on it.
    for (const Profile& profile : {defaultProfile(), work}) {
        FlowTrail trail;
        // The visit places `kept` on a new page, and the next line puts `vanished` on the same
        // page. Each trail therefore has one node and two cursors.
        const auto page = trail.recordVisit("https://example.com/", "", kept, FlowTransition::typed(), std::chrono::system_clock::now());
        trail.cursor[vanished] = page.id;
        FlowStore(env->profileStore().folder(profile.id) / "flow.json").save(trail);
    }
    SessionSnapshot snapshot;
    snapshot.windows = {windowWithTabs(std::nullopt, 1)};
    // Links the restored tab to the trail: cursors are looked up by tab id.
    snapshot.windows[0].tabs[0].id = kept;
    env->sessionStore().save(snapshot);

    ASSERT_TRUE(env->restoreLastSession());
    // Comes after the restore, which is what brings the tab holding `kept` back. Before it, no tab
    // would be open to keep a cursor for.
    env->dropVanishedFlowCursors();
    const auto flow = env->context(defaultProfile())->flow;
    EXPECT_EQ(flow->trail().cursor.size(), 1u);
    EXPECT_TRUE(flow->trail().cursor.contains(kept));
    // Only the cursor was dropped. The page itself stays, as it is part of the history.
    EXPECT_EQ(flow->trail().nodes.size(), 1u);
    flow->waitUntilWritten();
    // Reads the file with a new store once the writes are done, to show that the clean-up was
    // saved and not just made in memory.
    EXPECT_EQ(FlowStore(flow->store.url()).trail(), flow->trail());

    // A profile opened later has no tab open yet.
    const auto later = env->context(work)->flow;
    // Here `kept` goes as well: its tab belongs to a window of the default profile, and this
    // profile has no window. The page remains once more.
    EXPECT_TRUE(later->trail().cursor.empty());
    EXPECT_EQ(later->trail().nodes.size(), 1u);
}

TEST_F(AppEnvironmentTest, OpenWindowTabsAndFrame) {
    make();
    const Url address = *Url::parse("https://example.org/");
    WindowSnapshot stored = windowWithTabs(std::nullopt, 2);
    stored.frame = "10 10 800 600";

    auto empty = env->openWindow(std::nullopt, false, std::nullopt, std::nullopt);
    EXPECT_EQ(fake(empty).openedTabs, std::vector<std::optional<Url>>{std::nullopt});
    // With an address the new window opens just that one, while its frame is still taken from the
    // snapshot.
    auto withAddress = env->openWindow(std::nullopt, false, stored, address);
    EXPECT_EQ(fake(withAddress).openedTabs, std::vector<std::optional<Url>>{address});
    EXPECT_EQ(fake(withAddress).frame, stored.frame);
    // A private window passes over the two stored tabs and starts with one blank tab, like a
    // window opened without a snapshot.
    auto privateWindow = env->openWindow(std::nullopt, true, stored, std::nullopt);
    EXPECT_FALSE(fake(privateWindow).restored);  // a private window never restores a snapshot
    EXPECT_EQ(fake(privateWindow).openedTabs, std::vector<std::optional<Url>>{std::nullopt});
    EXPECT_TRUE(privateWindow->context()->isPrivate);
}

TEST_F(AppEnvironmentTest, NewTabAddressFollowsTheSetting) {
    make();
    struct Case {
        NewTabContent content;
        std::string homepage;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {NewTabContent::homepage, "example.com", "https://example.com/"},
        {NewTabContent::homepage, "", std::nullopt},
        {NewTabContent::startPage, "example.com", std::nullopt},
        {NewTabContent::blank, "example.com", std::nullopt},
    };
    for (const Case& c : cases) {
        AppSettings s = env->settings();
        s.newTabContent = c.content;
        s.homepage = c.homepage;
        env->setSettings(s);
        const auto url = env->newTabURL();
        EXPECT_EQ(url ? std::optional(url->absoluteString()) : std::nullopt, c.expected) << c.homepage;
    }
}

TEST_F(AppEnvironmentTest, OpenURLUsesAnOrdinaryFrontWindowElseANewDefaultWindow) {
    make();
    const Url address = *Url::parse("https://example.org/");
    Profile work = env->addProfile("Work", 1);
    auto ordinary = env->openWindow(work, false, std::nullopt, std::nullopt);
    auto privateWindow = env->openWindow(std::nullopt, true, std::nullopt, std::nullopt);

    // The private window is in front, so it must not receive the address. The "Work" window isn't
    // used in its place: a new window opens in the default profile.
    fake(privateWindow).key = true;
    env->openURL(address);
    ASSERT_EQ(env->windows.get().size(), 3u);
    auto opened = env->windows.get().back();
    EXPECT_EQ(opened->context()->profile.id, defaultProfile().id);
    EXPECT_FALSE(opened->context()->isPrivate);
    EXPECT_EQ(fake(opened).openedTabs, std::vector<std::optional<Url>>{address});
    // Still just the blank tab it was opened with.
    EXPECT_EQ(fake(privateWindow).openedTabs.size(), 1u);

    fake(privateWindow).key = false;
    fake(ordinary).key = true;
    env->openURL(address);
    EXPECT_EQ(env->windows.get().size(), 3u);
    EXPECT_EQ(fake(ordinary).openedTabs.back(), address);
    // Shown once when it was opened and once more when the address brought it forward.
    EXPECT_EQ(fake(ordinary).shown, 2);
}

TEST_F(AppEnvironmentTest, SnapshotLeavesPrivateWindowsOut) {
    make();
    auto privateWindow = env->openWindow(std::nullopt, true, std::nullopt, std::nullopt);
    // With a private window alone the snapshot is empty, not a window entry without tabs.
    EXPECT_TRUE(env->makeSessionSnapshot().windows.empty());
    auto ordinary = env->openWindow(std::nullopt, false, windowWithTabs(std::nullopt, 3), std::nullopt);
    const SessionSnapshot snapshot = env->makeSessionSnapshot();
    EXPECT_EQ(snapshot.version, 1);
    ASSERT_EQ(snapshot.windows.size(), 1u);
    EXPECT_EQ(snapshot.windows[0], ordinary->makeSnapshot());
}

TEST_F(AppEnvironmentTest, ABurstOfChangesGivesOneSaveTwoSecondsAfterTheLast) {
    make();
    env->openWindow(std::nullopt, false, windowWithTabs(std::nullopt, 1), std::nullopt);
    const fs::path session = root / "Sessions" / "session.json";
    // Requests are made at 0, 100, up to 900 ms, and the loop ends at 1000 ms. Each one starts the
    // wait anew, so the save is due at 900 + 2000 = 2900 ms.
    for (int i = 0; i < 10; ++i) {
        env->scheduleSessionSave();
        scheduler.advance(100ms);
    }
    // Reaches 2899 ms, one millisecond short; the next step completes the two seconds.
    scheduler.advance(1899ms);
    EXPECT_FALSE(fs::exists(session));
    scheduler.advance(1ms);
    ASSERT_TRUE(fs::exists(session));
    // Removing the file makes a second save visible, since it would have to create the file again.
    fs::remove(session);
    scheduler.advance(10s);
    EXPECT_FALSE(fs::exists(session));  // exactly one save

    env->scheduleSessionSave();
    // From here on new requests are ignored, but the one already waiting is neither cancelled nor
    // postponed.
    env->isTerminating = true;
    env->scheduleSessionSave();
    scheduler.advance(10s);
    EXPECT_TRUE(fs::exists(session));  // the request made before quitting still saves
    fs::remove(session);
    env->scheduleSessionSave();
    scheduler.advance(10s);
    EXPECT_FALSE(fs::exists(session));
}

TEST_F(AppEnvironmentTest, ClosingAWindowForgetsItAndSchedulesASave) {
    make();
    auto first = env->openWindow(std::nullopt, false, windowWithTabs(std::nullopt, 1), std::nullopt);
    auto second = env->openWindow(std::nullopt, false, windowWithTabs(std::nullopt, 2), std::nullopt);
    // The fake window reports its own closing to the environment, which takes it off the list and
    // asks for a save without any further call.
    first->close();
    EXPECT_EQ(env->windows.get(), std::vector<std::shared_ptr<EnvironmentWindow>>{second});
    scheduler.advance(2s);
    const auto saved = env->sessionStore().load();
    ASSERT_TRUE(saved.snapshot);
    ASSERT_EQ(saved.snapshot->windows.size(), 1u);
    // Two tabs identify the window that stayed open, as the closed one had a single tab.
    EXPECT_EQ(saved.snapshot->windows[0].tabs.size(), 2u);
}

TEST_F(AppEnvironmentTest, OpenSessionSnapshotAddsItsWindows) {
    make();
    Profile work = env->addProfile("Work", 1);
    env->openWindow(std::nullopt, false, std::nullopt, std::nullopt);
    SessionSnapshot named;
    // The window without tabs is skipped, so the count goes from one to two and not to three. The
    // window already open is left as it is.
    named.windows = {windowWithTabs(work.id, 1), windowWithTabs(std::nullopt, 0)};
    env->openSessionSnapshot(named);
    ASSERT_EQ(env->windows.get().size(), 2u);
    EXPECT_EQ(env->windows.get()[1]->context()->profile.id, work.id);
}

TEST_F(AppEnvironmentTest, ClosingTheLastPrivateWindowDiscardsPrivateDownloads) {
    make();
    auto ordinary = env->openWindow(std::nullopt, false, std::nullopt, std::nullopt);
    auto firstPrivate = env->openWindow(std::nullopt, true, std::nullopt, std::nullopt);
    auto secondPrivate = env->openWindow(std::nullopt, true, std::nullopt, std::nullopt);
    // The last argument marks the download as private, so there is one of each kind.
    env->downloads().track(std::make_shared<test::FakeDownloadTask>(), {}, true);
    env->downloads().track(std::make_shared<test::FakeDownloadTask>(), {}, false);
    ASSERT_EQ(env->downloads().items.get().size(), 2u);

    firstPrivate->close();
    // One private window is still open, so the private download has to stay until that one closes
    // too.
    EXPECT_EQ(env->downloads().items.get().size(), 2u);
    secondPrivate->close();
    ASSERT_EQ(env->downloads().items.get().size(), 1u);
    EXPECT_FALSE(env->downloads().items.get()[0]->isPrivate);
}

TEST_F(AppEnvironmentTest, AFailedSaveIsLoggedAndKeepsThePreviousFiles) {
    make();
    AppSettings s = env->settings();
    // Logging must be on before the save, as the log line is the trace of the failure that this
    // test looks for.
    s.diagnosticsEnabled = true;
    env->setSettings(s);
    env->openWindow(std::nullopt, false, windowWithTabs(std::nullopt, 1), std::nullopt);
    // With a file where the folder was, there is nowhere to write session.json. The save has to
    // return normally, and the file's text must come through unchanged.
    fs::remove_all(root / "Sessions");
    writeText(root / "Sessions", "a file where the folder belongs");

    env->saveSession();
    EXPECT_NE(readText(root / "diagnostics.log").find("[session] save failed: "), std::string::npos);
    EXPECT_EQ(readText(root / "Sessions"), "a file where the folder belongs");
}

// MARK: - Synchronisation hooks

// Windows with real window models (fake tabs) inside the environment.
class AppEnvironmentSyncTest : public AppEnvironmentTest {
protected:
    // The window models were built on `windowEnv`, which is destroyed right after this body,
    // whereas `env` belongs to the base fixture and goes later. Emptying the list here lets go of
    // the environment's hold on them while `windowEnv` still exists.
    ~AppEnvironmentSyncTest() override {
        if (env) env->windows = std::vector<std::shared_ptr<EnvironmentWindow>>{};
    }

    // Windows that count the canvas records of the environment's own mirror.
    struct MirrorWindowEnvironment : test::FakeWindowEnvironment {
        AppEnvironment*& env;
        explicit MirrorWindowEnvironment(AppEnvironment*& e) : env(e) {}
        // Asks the sync mirror of the current environment, and answers 0 as long as none has been
        // made.
        int64_t liveSyncRecordCount(const std::string& collection) override {
            return env ? env->services().mirror().liveRecordCount(collection) : 0;
        }
    };
    MirrorWindowEnvironment windowEnv{envPointer};

    // Goes round `openWindow` and the host, because the window needs a real model. The list is
    // copied, extended and assigned back as a whole; the environment then finds the model through
    // `windowState()`.
    std::shared_ptr<BrowserWindowState> addWindow(std::shared_ptr<ProfileContext> context) {
        auto state = BrowserWindowState::create(windowEnv, context);
        auto window = std::make_shared<FakeWindow>(context, std::nullopt, envPointer);
        window->state = state;
        auto list = env->windows.get();
        list.push_back(window);
        env->windows = std::move(list);
        return state;
    }
    // No page loads here, so the title is set by hand. An address that doesn't parse gives a tab
    // without one.
    static std::shared_ptr<BrowserTab> addTab(BrowserWindowState& window, const std::string& url,
                                              const std::string& title) {
        auto tab = window.openTab(Url::parse(url), false, nullptr, nullptr);
        tab->title = title;
        return tab;
    }
    static TabSnapshot closedTab(std::optional<std::string> url, std::string title) {
        TabSnapshot snapshot;
        snapshot.url = std::move(url);
        snapshot.title = std::move(title);
        return snapshot;
    }
};

TEST_F(AppEnvironmentSyncTest, OpenTabsForSyncReportsWebTabsOfWindowsThatAreNotPrivate) {
    make();
    const auto defaultContext = env->defaultContext();
    auto main = addWindow(defaultContext);
    addTab(*main, "https://example.com/a", "Example A");
    // Left out of the report, as it is a local file and not a web address; so is the closed tab
    // with a file address below.
    addTab(*main, "file:///home/me/notes.txt", "Notes");
    main->openTab(std::nullopt, false, nullptr, nullptr);  // a start page without address
    addTab(*main, "HTTP://Untitled.example/page", "");
    main->recentlyClosed = {closedTab("https://closed.example/new", "Newest"),
                            closedTab("file:///tmp/x", "File"), closedTab("https://closed.example/old", "Older")};

    // This window shares the default profile but has a private context, so neither its open nor
    // its closed tabs may appear.
    auto secret = addWindow(ProfileContext::openPrivate(*defaultContext, dataStores));
    addTab(*secret, "https://private.example/", "Private");
    secret->recentlyClosed = {closedTab("https://private.example/closed", "Private closed")};

    auto other = addWindow(env->context(env->addProfile("Work", 1)));
    addTab(*other, "https://work.example/", "Work");
    other->recentlyClosed = {closedTab("https://work.example/closed", "Work closed")};

    const auto [open, closed] = env->openTabsForSync();

    EXPECT_EQ(open, (std::vector<RemoteTab>{{"Example A", "https://example.com/a"},
                                            {"untitled.example", "http://untitled.example/page"},
                                            {"Work", "https://work.example/"}}));
    EXPECT_EQ(closed, (std::vector<RemoteTab>{{"Newest", "https://closed.example/new"},
                                              {"Older", "https://closed.example/old"},
                                              {"Work closed", "https://work.example/closed"}}));
}

TEST_F(AppEnvironmentSyncTest, ThreeHundredOpenTabsAreReportedAndTwoHundredStored) {
    // A signed-in account, so that the capture stores this device's tabs.
    auto secrets = std::make_shared<InMemorySecretStore>();
    StoredSession session{"token", AccountUser{"user", "User", std::nullopt}, "THIS-DEVICE",
                          AccountService::systemWallClock() + 3600e3};
    secrets->write(session.encode(), AccountService::kSessionItem);
    // Set before `make()`, which passes it on; an environment that already exists would not see
    // it.
    accountSecrets = secrets;
    make();
    env->start();
    // 10 windows with 30 tabs each make the 300 tabs.
    for (int w = 0; w < 10; ++w) {
        auto window = addWindow(env->defaultContext());
        for (int t = 0; t < 30; ++t)
            addTab(*window, "https://example.com/" + std::to_string(w) + "/" + std::to_string(t), "Tab");
    }
    EXPECT_EQ(env->openTabsForSync().first.size(), 300u);

    bool done = false;
    env->services().captureLocalChanges([&] { done = true; });
    // Stops when the callback has run or no work is left, so a callback that never comes fails the
    // next line instead of hanging the test.
    while (!done && scheduler.runPending() > 0) {}
    ASSERT_TRUE(done);
    const auto tabs = env->services().library().deviceTabs(std::nullopt, "tabs");
    ASSERT_EQ(tabs.size(), 1u);
    EXPECT_EQ(tabs[0].deviceName, "Test Desk");
    EXPECT_EQ(tabs[0].tabs.size(), 200u);
    // The list was shortened from 300 to 200, and the very first tab is still at its front, so the
    // cut isn't made there.
    EXPECT_EQ(tabs[0].tabs.front().url, "https://example.com/0/0");
}

TEST_F(AppEnvironmentSyncTest, RemoteChangesRaiseTheRevisionsOfEveryWindow) {
    make();
    env->start();
    const auto defaultContext = env->defaultContext();
    auto plain = addWindow(defaultContext);
    auto secret = addWindow(ProfileContext::openPrivate(*defaultContext, dataStores));

    // Through the hook the hub calls after applying a run's changes.
    bool done = false;
    // "history" raises one counter and "tabs" neither, so the bookmarks counter is still 0 below.
    env->services().applyRemoteChanges({"history", "tabs"}, [&] { done = true; });
    while (!done && scheduler.runPending() > 0) {}
    ASSERT_TRUE(done);
    // The private window is included: it was opened from the default context and has to show
    // changed history and bookmarks as well.
    for (const auto& window : {plain, secret}) {
        EXPECT_EQ(window->historyRevision.get(), 1);
        EXPECT_EQ(window->bookmarksRevision.get(), 0);
    }

    // Calls the handler directly with the other collection; this time the history counter is the
    // one that must not move.
    env->handleRemoteProfileChange({"bookmarks"});
    for (const auto& window : {plain, secret}) {
        EXPECT_EQ(window->historyRevision.get(), 1);
        EXPECT_EQ(window->bookmarksRevision.get(), 1);
    }
}

TEST_F(AppEnvironmentSyncTest, StartWiresTheDefaultProfileAndStartsTheCoordinator) {
    make();
    BrowserServices& hub = env->services();
    // Built but not started (a test host stays here).
    EXPECT_FALSE(hub.sync().isActive());
    EXPECT_FALSE(hub.historyBridge);
    EXPECT_FALSE(hub.tabsProvider);
    EXPECT_EQ(hub.device().name, "Test Desk");
    EXPECT_EQ(hub.device().platform, "linux");
    EXPECT_TRUE(fs::is_regular_file(root / "sync.sqlite"));
    // The hub and the environment have to hand out the same loader object, not one each.
    EXPECT_EQ(&env->linkPreviews(), &hub.peek());

    // Starting adds the bridges, the tabs provider and the remote change hook; up to here the hub
    // existed with its device and database, but unconnected.
    env->start();
    EXPECT_TRUE(hub.sync().isActive());
    EXPECT_TRUE(hub.historyBridge);
    EXPECT_TRUE(hub.bookmarkBridge);
    EXPECT_TRUE(hub.tabsProvider);
    EXPECT_TRUE(hub.onRemoteProfileChange);
}

TEST_F(AppEnvironmentSyncTest, AFolderAtTheSyncMirrorsPlaceIsToldAndLeftAlone) {
    // A folder can't be opened as a database. The inner folder shows at the end that what was
    // found there has been left in place.
    fs::create_directories(root / "sync.sqlite" / "kept");
    AppSettings logging;
    logging.diagnosticsEnabled = true;
    // Logging has to be on in the stored settings, because the failure to open already happens
    // inside `make()`.
    writeText(root / "settings.json", logging.toJson().dump());
    make();
    EXPECT_EQ(env->syncStorageNotice(),
              "Your synchronized data could not be opened. Changes made now are kept only until you quit.");
    EXPECT_NE(readText(root / "diagnostics.log").find("[sync] sync.sqlite could not be opened"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(root / "sync.sqlite" / "kept"));
    // This run's library still works, in memory.
    env->services().library().addReadingItem("Page", "https://example.com/");
    EXPECT_EQ(env->services().library().readingItems().size(), 1u);
}

TEST_F(AppEnvironmentSyncTest, AnOpenedSyncMirrorTellsNothing) {
    make();
    EXPECT_EQ(env->syncStorageNotice(), std::nullopt);
}

TEST_F(AppEnvironmentSyncTest, TheSyncSettingDrivesTheCoordinatorsPhase) {
    make();
    using Case = SyncCoordinator::Phase::Case;
    // Nothing was started, so the phase is refreshed by hand this once; the changes below must
    // come from the setting alone.
    env->services().sync().refreshPhase();
    EXPECT_EQ(env->services().sync().phase.get().kind, Case::signedOut);

    AppSettings off = env->settings();
    off.syncEnabled = false;
    env->setSettings(off);
    EXPECT_EQ(env->services().sync().phase.get().kind, Case::off);

    AppSettings on = env->settings();
    on.syncEnabled = true;
    env->setSettings(on);
    // Switched on again but without an account, the coordinator returns to signed out.
    EXPECT_EQ(env->services().sync().phase.get().kind, Case::signedOut);
}

// MARK: - Canvas synchronisation

TEST_F(AppEnvironmentSyncTest, TheCanvasBridgeWorksOnTheDefaultStoreAndWindowsAskForRunsAndReload) {
    make();
    env->start();
    const auto context = env->defaultContext();
    const auto bridge = env->services().canvasBridge;
    ASSERT_TRUE(bridge);
    // Same object, not an equal one: with a store of its own the bridge would miss the edits made
    // in windows.
    EXPECT_EQ(&bridge->store(), context->canvas.get());
    auto open = addWindow(context);
    auto withoutCanvas = addWindow(context);
    // Asking for the controller creates it. `withoutCanvas` is never asked, which the check near
    // the end depends on.
    const auto controller = open->canvasController();
    // Runs one capture to its end. A failed assertion in here leaves only the lambda, not the
    // test.
    const auto capture = [&] {
        bool done = false;
        env->services().captureLocalChanges([&] { done = true; });
        while (!done && scheduler.runPending() > 0) {}
        ASSERT_TRUE(done);
    };
    const auto headerKey = CanvasSyncBridge::headerKey(controller->board().id);

    // Synchronisation switched on: the edit still waits for its delayed save when
    // the run starts; the run writes it and pushes the board.
    controller->setSynced(true);
    ASSERT_TRUE(controller->isSavePending());
    capture();
    EXPECT_FALSE(controller->isSavePending());
    EXPECT_EQ(windowEnv.syncRequests, std::vector<double>{6}) << "the save of a synced board";
    EXPECT_TRUE(env->services().mirror().record("canvas", headerKey));

    // Switched off: the mirror still holds its records, so the save asks for a
    // run, and that run withdraws them; later saves ask for nothing.
    windowEnv.syncRequests.clear();
    controller->setSynced(false);
    // Saves at once in place of the delayed save, so the request for a run can be checked straight
    // away.
    controller->saveNow();
    EXPECT_EQ(windowEnv.syncRequests, std::vector<double>{6});
    capture();
    // Counts live records, so the board's records no longer count as present once they have been
    // withdrawn.
    EXPECT_EQ(env->services().mirror().liveRecordCount("canvas"), 0);
    controller->renameBoard("Only here");
    controller->saveNow();
    // Still the single request from before: the board is not synced and the mirror holds no live
    // record of it, so this save has nothing to pass on.
    EXPECT_EQ(windowEnv.syncRequests, std::vector<double>{6});

    // A board that arrives is listed by the window that has the canvas; the other
    // window makes no controller for it.
    const auto arrived = test::canvasBoard("Arrived", {}, true, 1'700'000'000);
    // Written straight into the mirror, as if a run had fetched it. The board isn't in the store
    // until the changes are applied below.
    env->services().mirror().storeRemote("canvas", CanvasSyncBridge::headerKey(arrived.id),
                                         *syncPayloadEncoder.encode(CanvasSyncBridge::BoardHeader::of(arrived)),
                                         1'700'000'000, 1, false, "remote");
    bool applied = false;
    env->services().applyRemoteChanges({"canvas"}, [&] { applied = true; });
    while (!applied && scheduler.runPending() > 0) {}
    ASSERT_TRUE(applied);
    const auto listed = controller->boards();
    EXPECT_TRUE(std::any_of(listed.begin(), listed.end(), [&](const CanvasBoard& b) { return b.id == arrived.id; }));
    // Uses the call that only looks; `canvasController()` would make the very controller whose
    // absence is being checked.
    EXPECT_FALSE(withoutCanvas->existingCanvasController());
    // Lets the store finish writing before the scratch folder is removed.
    context->canvas->waitForWrites();
}

TEST_F(AppEnvironmentSyncTest, WithAPrivateDefaultContextNoCanvasBridgeIsMadeAndWindowsStillReload) {
    make();
    writeText(env->profileStore().folder(defaultProfile().id), "blocked");
    env->start();
    const auto context = env->defaultContext();
    ASSERT_TRUE(context->isPrivate);
    EXPECT_FALSE(env->services().canvasBridge);

    auto window = addWindow(context);
    const auto controller = window->canvasController();
    context->canvas->save(test::canvasBoard("Saved elsewhere", {}, false, 1'700'000'000));
    // The board was saved directly to the store, behind the controller's back, so its list still
    // holds just the board it began with.
    ASSERT_EQ(controller->boards().size(), 1u);

    bool applied = false;
    env->services().applyRemoteChanges({"canvas"}, [&] { applied = true; });
    while (!applied && scheduler.runPending() > 0) {}
    ASSERT_TRUE(applied);
    // No bridge exists to bring boards in, yet the window reloads its list from the store, and the
    // count goes from 1 to 2.
    EXPECT_EQ(controller->boards().size(), 2u);
    context->canvas->waitForWrites();
}

}  // namespace
