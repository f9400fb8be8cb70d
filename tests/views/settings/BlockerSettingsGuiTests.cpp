/*
 * Drives the Content Blocker section of the settings window with real GTK widgets, a real rule
 * engine and an HTTPS server on the loopback address. The fixture builds an environment over a
 * rule store whose answers a test can hold back or spoil, and over server routes that answer at
 * once, stall or send a huge body. Tests change state through widgets or the environment, turn the
 * main loop until a condition holds, then compare the labels, the state in memory and
 * block-lists.json. Server handlers share the stall flags with the test under one mutex, and the
 * fixture's teardown releases a stalled handler before it takes down the window and then the
 * environment.
 */
#include "app/AppEnvironment.hpp"
#include "app/InMemorySecretStore.hpp"
#include "base/LocaleFormat.hpp"
#include "platform/gtk/AdwAppearanceApplier.hpp"
#include "platform/gtk/GlibScheduler.hpp"
#include "platform/webkit/WebKitContentRuleStore.hpp"
#include "platform/webkit/WebKitWebsiteDataStores.hpp"
#include "support/LoopbackServer.hpp"
#include "support/ScratchFolder.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/Screenshots.hpp"
#include "support/gui/WidgetLookup.hpp"
#include "support/tabs/FakeDownloadPrompts.hpp"
#include "support/tabs/FakeFileLauncher.hpp"
#include "tabs/ContentBlockerService.hpp"
#include "views/app/BrowserWindowHost.hpp"
#include "views/app/SettingsWindow.hpp"
#include "views/settings/BlockerSettings.hpp"

#include <adwaita.h>
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>

using namespace quarn;
using namespace quarn::test;

namespace {

// The tail of the message expected both for an address with no route and for the oversized body,
// so the section does not tell these two failures apart.
const std::string kUnavailable = "The endpoint could not be reached: The list could not be downloaded.";

// The engine's rule store, with two controls: the next compilation can be held
// back until the test releases it, and the next document refused.
class HeldRuleStore : public ContentRuleStore {
public:
    explicit HeldRuleStore(std::shared_ptr<ContentRuleStore> engine) : engine_(std::move(engine)) {}

    // Each flag is taken and cleared by the same call, so setting it affects one compilation and
    // later ones go straight to the engine. Both may be set at once: the spoiled document is then
    // compiled and its failure held back.
    void compile(const std::string& identifier, const std::string& documentText,
                 std::function<void(CompileResult)> completion) override {
        // A refused document goes under a name of its own: a list stored
        // under `identifier` would be loaded instead of compiling it.
        const bool refuse = std::exchange(refuseNext, false);
        const std::string id = refuse ? identifier + "-refused" : identifier;
        // WebKit requires a url-filter in each trigger, so the empty trigger makes the real engine
        // fail and supply its own error text.
        const std::string text = refuse ? R"([{"trigger":{},"action":{"type":"block"}}])" : documentText;
        if (std::exchange(holdNext, false)) {
            // The engine does its work at once; what is held back is the report. Until the test
            // calls `held`, the caller still believes the compilation is running. The callback
            // writes to this object, so the store must outlive the compilation.
            engine_->compile(id, text, [this, completion](CompileResult result) {
                held = [completion, result] { completion(result); };
            });
            return;
        }
        engine_->compile(id, text, std::move(completion));
    }
    void remove(const std::string& identifier, std::function<void(bool)> completion) override {
        engine_->remove(identifier, std::move(completion));
    }

    bool refuseNext = false;
    bool holdNext = false;
    // Empty until the engine has answered a held compilation, which is what a test polls for.
    // Calling it delivers the result but does not empty it, so the test swaps it out as it calls.
    std::function<void()> held;

private:
    std::shared_ptr<ContentRuleStore> engine_;
};

// The settings window on the Content Blocker section over an environment with
// the engine's rule store and a list client that trusts the loopback HTTPS
// server. The server's /stall answer waits until the test releases it.
class BlockerSettingsFixture : public ::testing::Test {
public:
    // The members' initialisers have already run here, so the server's certificate and the stores
    // exist when the environment is built from them. The routes are added before a test can ask
    // for a list.
    BlockerSettingsFixture() {
        adw_init();
        environment = std::make_unique<AppEnvironment>(
            root.path(), std::make_shared<InMemorySecretStore>(),
            AppEnvironment::Platform{.scheduler = scheduler,
                                     .dataStores = dataStores,
                                     .contentRules = store,
                                     .downloadPrompts = std::make_shared<FakeDownloadPrompts>(),
                                     .fileLauncher = fileLauncher,
                                     .appearance = std::make_shared<AdwAppearanceApplier>(),
                                     .windows = host,
                                     .blockListHttp = {.trustedCertificatesPem = server.certificatePem()}});
        server.get("/hosts", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("# three\n0.0.0.0 ads.example\n127.0.0.1 track.example\n||pixel.example^\n", "text/plain");
        });
        // Runs away from the main thread, so blocking here leaves the test's main loop turning.
        // The wait gives up the mutex, which lets stallReached() and releaseStall() take it. Once
        // released, the route answers later requests without waiting.
        server.get("/stall", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(stallMutex);
            stalled = true;
            stallChanged.notify_all();
            stallChanged.wait(lock, [&] { return released; });
            res.set_content("late.example\nlater.example\n", "text/plain");
        });
        // Sends 30,000,001 bytes in chunks of 262,144, so the body takes 115 of them, the last one
        // partly filled. The failure test expects this download to be turned down and the stored
        // hosts to stay.
        server.get("/huge", [this](const httplib::Request&, httplib::Response& res) {
            server.streamBody(res, {.totalBytes = 30'000'001, .chunkBytes = 256 * 1024, .contentType = "text/plain",
                                    .fill = '#'});
        });
    }
    // The order matters. A test that stopped early may have left a handler waiting, so that goes
    // first. The window holds a reference to the environment and must go before it, and work the
    // window leaves queued is run while the environment still exists.
    ~BlockerSettingsFixture() override {
        releaseStall();
        window.reset();
        EXPECT_TRUE(runPendingWork());
        environment.reset();
    }

    // The section is chosen before the window is built, so a new window opens on it. A window that
    // already exists is reused, and waiting for a frame makes sure the widgets have been laid out
    // before a test looks at them.
    BlockerSettings& show() {
        environment->settingsSection = SettingsSection::blocker;
        if (!window) window = std::make_unique<SettingsWindow>(*environment, fileLauncher);
        window->present();
        EXPECT_TRUE(waitForFrame(*window));
        return section();
    }
    // Goes to another section and back, which replaces the BlockerSettings widget. References to
    // controls taken earlier must not be used after this.
    void reopen() {
        environment->settingsSection = SettingsSection::general;
        show();
    }
    // Looked up on every call rather than kept, because reopen() replaces the widget. show() must
    // have run, and the blocker section must be the one on view.
    BlockerSettings& section() { return *dynamic_cast<BlockerSettings*>(window->view().sectionView()); }
    // Null means that no such widget exists, which differs from one that exists but is hidden.
    // Tests use find() to check that a row is gone and showing() to check that it is not visible.
    Gtk::Widget* find(const std::string& name) {
        auto* widget = findWidgetByName(GTK_WIDGET(section().gobj()), name);
        return widget ? Glib::wrap(widget) : nullptr;
    }
    // The widget must exist and be a T. The expectation prints the name that was looked for, since
    // the names are built from ids and hosts.
    template <class T = Gtk::Widget>
    T& control(const std::string& name) {
        auto* widget = find(name);
        EXPECT_TRUE(widget) << name;
        return *dynamic_cast<T*>(widget);
    }
    // Shown on screen: the widget and every parent up to the section.
    bool showing(const std::string& name) {
        auto* widget = find(name);
        for (Gtk::Widget* w = widget; w && w != &section(); w = w->get_parent())
            if (!w->get_visible()) return false;
        // A missing widget skips the loop above, so it counts as not showing.
        return widget != nullptr;
    }
    std::string label(const std::string& name) { return control<Gtk::Label>(name).get_text(); }
    std::string rulesText() { return label("settings-blocker-rule-count"); }
    // Takes the last label inside the error row, the one holding the blocker's error text.
    std::string errorText() {
        return descendants<Gtk::Label>(control("settings-blocker-error")).back()->get_text();
    }
    // Gives nothing while the message row is hidden, so a test can tell "no message" from a
    // message with empty text.
    std::optional<std::string> message() {
        if (!showing("settings-blocker-message")) return std::nullopt;
        return label("settings-blocker-message");
    }
    Uuid addList(const std::string& path) {
        auto lists = environment->blockLists();
        const auto id = lists.addCustomList(server.url(path)).id;
        environment->setBlockLists(lists);
        return id;
    }
    Gtk::Button& updateButton(const Uuid& id) {
        return control<Gtk::Button>("settings-blocker-list-update-" + id.toString());
    }
    // Presses Update and waits until the section says how it ended.
    void update(const Uuid& id) {
        // A failed ASSERT leaves this helper but not the calling test. Success and failure both
        // end the wait, so the caller checks message() to learn which it was.
        ASSERT_TRUE(pressButton(updateButton(id)));
        ASSERT_TRUE(runMainLoopUntil([&] { return !section().state().updating; }, std::chrono::seconds(30)));
    }
    bool stallReached() {
        std::lock_guard lock(stallMutex);
        return stalled;
    }
    // The flag is never set back, so calling this again does no harm; teardown does so after tests
    // that already released the answer. GoogleTest builds a new fixture for each test, which
    // starts with the stall in force.
    void releaseStall() {
        std::lock_guard lock(stallMutex);
        released = true;
        stallChanged.notify_all();
    }
    // block-lists.json once every state set so far is written (off the main thread).
    std::string listsOnDisk() {
        environment->waitUntilBlockListsWritten();
        return readText(root.path() / "block-lists.json");
    }
    // Starts an update of the list as it is now, straight through the environment.
    void startUpdate(const Uuid& id, std::optional<BlockListUpdateResult>& outcome) {
        const auto& sources = environment->blockLists().sources;
        const auto source = std::ranges::find(sources, id, &BlockListSource::id);
        ASSERT_NE(source, sources.end());
        environment->updateBlockList(*source, [&outcome](BlockListUpdateResult result) { outcome = std::move(result); });
    }

    // Declared ahead of the data stores and the rule store because their initialisers use its
    // path, and members are initialised in order of declaration.
    ScratchFolder root{"quarn-blocker-settings"};
    LoopbackServer server{LoopbackServer::Scheme::Https};
    std::mutex stallMutex;
    std::condition_variable stallChanged;
    // Both flags are guarded by stallMutex: the server's handler sets `stalled`, the test sets
    // `released`.
    bool stalled = false;
    bool released = false;
    GlibScheduler scheduler;
    WebKitWebsiteDataStores dataStores{root.path()};
    // Shared with the environment, so a test can set the flags on the very store the blocker
    // compiles through.
    std::shared_ptr<HeldRuleStore> store =
        std::make_shared<HeldRuleStore>(WebKitContentRuleStore::create(root.path() / "ContentRules"));
    std::shared_ptr<BrowserWindowHost> host = std::make_shared<BrowserWindowHost>();
    std::shared_ptr<FakeFileLauncher> fileLauncher = std::make_shared<FakeFileLauncher>();
    std::unique_ptr<AppEnvironment> environment;
    std::unique_ptr<SettingsWindow> window;
};

TEST_F(BlockerSettingsFixture, RulesRowFollowsTheBlockerAndTheCategoriesKeepTheirValuesWhileOff) {
    auto& blocker = environment->blocker();
    store->holdNext = true;
    show();
    environment->recompileContentRules();
    // The engine is done once `held` is filled, but the blocker has not been told, so the row must
    // still say that it is compiling.
    ASSERT_TRUE(runMainLoopUntil([&] { return bool(store->held); }));
    EXPECT_EQ(rulesText(), "Compiling…");
    // Empties `held` and runs the old callback in one step. The blocker takes the result during
    // the call, which is why its state is checked next without turning the main loop.
    std::exchange(store->held, nullptr)();
    ASSERT_FALSE(blocker.isCompiling());
    ASSERT_GT(blocker.ruleCount(), 0);
    EXPECT_EQ(rulesText(), std::to_string(blocker.ruleCount()));
    EXPECT_FALSE(showing("settings-blocker-error"));

    // Off: the categories are disabled but keep their values; the count drops to 0.
    auto settings = environment->settings();
    // Ads off while trackers stay on gives one switch of each value, so a section that reset them
    // all to on or all to off would be caught.
    settings.blockAds = false;
    environment->setSettings(settings);
    control<Gtk::Switch>("settings-blocker-enabled").activate();
    // A GTK switch may change its state only after its animation, so the setting is polled instead
    // of read straight after activate().
    ASSERT_TRUE(runMainLoopUntil([&] { return !environment->settings().contentBlockerEnabled; }));
    EXPECT_FALSE(control<Gtk::Switch>("settings-blocker-trackers").get_sensitive());
    EXPECT_FALSE(control<Gtk::Switch>("settings-blocker-ads").get_sensitive());
    EXPECT_TRUE(control<Gtk::Switch>("settings-blocker-trackers").get_active());
    EXPECT_FALSE(control<Gtk::Switch>("settings-blocker-ads").get_active());
    ASSERT_TRUE(runMainLoopUntil([&] { return !blocker.isCompiling() && rulesText() == "0"; }));
    EXPECT_FALSE(showing("settings-blocker-error"));

    // On again with a document the engine refuses: the error row shows its text.
    store->refuseNext = true;
    // The flag is set before the switch is used, because turning the blocker on starts the
    // compilation that has to fail. The categories must become usable even though the rules did
    // not compile.
    control<Gtk::Switch>("settings-blocker-enabled").activate();
    ASSERT_TRUE(runMainLoopUntil([&] { return showing("settings-blocker-error"); }));
    ASSERT_TRUE(blocker.lastError());
    EXPECT_EQ(errorText(), *blocker.lastError());
    EXPECT_TRUE(control<Gtk::Switch>("settings-blocker-trackers").get_sensitive());
    EXPECT_FALSE(control<Gtk::Switch>("settings-blocker-ads").get_active()) << "the old value is back";
}

TEST_F(BlockerSettingsFixture, SitesWhereBlockingIsOffAreListedAndRemoved) {
    show();
    EXPECT_TRUE(showing("settings-blocker-no-sites"));
    auto settings = environment->settings();
    settings.blockerDisabledHosts = {"a.example", "b.example"};
    environment->setSettings(settings);
    // No main loop turn comes between the change and this check: the rows must follow the settings
    // as they are set.
    EXPECT_FALSE(showing("settings-blocker-no-sites"));
    EXPECT_TRUE(showing("settings-blocker-site-a.example"));

    ASSERT_TRUE(pressButton(control<Gtk::Button>("settings-blocker-site-remove-a.example")));
    EXPECT_EQ(environment->settings().blockerDisabledHosts, std::vector<std::string>{"b.example"});
    // The row must be gone altogether, not merely hidden, while the one for b.example stays in the
    // settings.
    EXPECT_FALSE(find("settings-blocker-site-a.example"));
    ASSERT_TRUE(pressButton(control<Gtk::Button>("settings-blocker-site-remove-b.example")));
    EXPECT_TRUE(environment->settings().blockerDisabledHosts.empty());
    EXPECT_TRUE(showing("settings-blocker-no-sites"));
}

TEST_F(BlockerSettingsFixture, ListsAreAddedByAddressOrSuggestionAndSwitchedOff) {
    show();
    auto& address = control<Gtk::Entry>("settings-blocker-list-address");
    auto& add = control<Gtk::Button>("settings-blocker-add-list");
    // Nothing typed, plain HTTP, text that is no address, and a scheme without a host: the button
    // stays disabled for all four.
    for (const char* refused : {"", "http://lists.example/hosts", "not an address", "https://"}) {
        SCOPED_TRACE(refused);
        address.set_text(refused);
        EXPECT_FALSE(add.get_sensitive());
    }
    const std::string typed = "HTTPS://Lists.Example/hosts.txt";
    // Adding the same address twice is allowed and gives two lists with ids of their own. Capitals
    // in the scheme and host are accepted and kept in the address, while the list's name takes the
    // host in lower case.
    for (int i = 0; i < 2; ++i) {
        address.set_text(typed);
        ASSERT_TRUE(add.get_sensitive());
        ASSERT_TRUE(pressButton(add));
        EXPECT_EQ(address.get_text(), "");
    }
    auto lists = environment->blockLists();
    ASSERT_EQ(lists.sources.size(), 2u);
    EXPECT_EQ(lists.sources[0].url, typed) << "stored as typed";
    EXPECT_EQ(lists.sources[0].name, "lists.example");
    EXPECT_NE(lists.sources[0].id, lists.sources[1].id);
    EXPECT_EQ(label("settings-blocker-list-status-" + lists.sources[0].id.toString()), "Never downloaded");

    // A suggestion leaves the offers once added and comes back once removed.
    const auto suggestion = defaultBlockListSources()[1];
    const std::string offer = "settings-blocker-suggestion-" + suggestion.id.toString();
    ASSERT_TRUE(pressButton(control<Gtk::Button>(offer)));
    EXPECT_FALSE(find(offer));
    EXPECT_EQ(environment->blockLists().sources.back(), suggestion);
    EXPECT_TRUE(find("settings-blocker-suggestion-" + defaultBlockListSources()[0].id.toString()));
    ASSERT_TRUE(pressButton(control<Gtk::Button>("settings-blocker-list-remove-" + suggestion.id.toString())));
    EXPECT_TRUE(find(offer));
    EXPECT_EQ(environment->blockLists().sources.size(), 2u);

    // Switched off, a list keeps its hosts and its status.
    lists = environment->blockLists();
    const auto id = lists.sources[0].id;
    // Puts a host in place without a download, so that switching the list off has something to
    // lose. The other list holds no hosts, so enabledDomains() must then be empty.
    ASSERT_TRUE(lists.storeDownload(id, {"a.example"}, std::chrono::system_clock::now()));
    environment->setBlockLists(lists);
    const auto status = label("settings-blocker-list-status-" + id.toString());
    control<Gtk::Switch>("settings-blocker-list-enabled-" + id.toString()).activate();
    ASSERT_TRUE(runMainLoopUntil([&] { return !environment->blockLists().sources[0].enabled; }));
    EXPECT_EQ(environment->blockLists().domainsBySource.at(id.toString()), std::vector<std::string>{"a.example"});
    EXPECT_TRUE(environment->blockLists().enabledDomains().empty());
    EXPECT_EQ(label("settings-blocker-list-status-" + id.toString()), status);
}

TEST_F(BlockerSettingsFixture, AnUpdateKeepsTheHostsAndEveryFailureChangesNothing) {
    const auto hosts = addList("/hosts");
    const auto other = addList("/stall");
    show();

    // One running update disables Update on both rows, but a list can still be removed meanwhile,
    // and just the row being updated shows progress.
    ASSERT_TRUE(pressButton(updateButton(other)));
    ASSERT_TRUE(runMainLoopUntil([&] { return stallReached(); }));
    EXPECT_TRUE(showing("settings-blocker-list-progress-" + other.toString()));
    EXPECT_FALSE(find("settings-blocker-list-progress-" + hosts.toString())) << "only the updating row";
    EXPECT_FALSE(updateButton(hosts).get_sensitive());
    EXPECT_FALSE(updateButton(other).get_sensitive());
    EXPECT_TRUE(control<Gtk::Button>("settings-blocker-list-remove-" + hosts.toString()).get_sensitive());
    releaseStall();
    ASSERT_TRUE(runMainLoopUntil([&] { return !section().state().updating; }, std::chrono::seconds(30)));
    EXPECT_TRUE(updateButton(hosts).get_sensitive());
    EXPECT_EQ(message(), "2 domains loaded from “127.0.0.1”.");

    update(hosts);
    EXPECT_EQ(message(), "3 domains loaded from “127.0.0.1”.");
    const auto stored = environment->blockLists();
    EXPECT_EQ(stored.domainsBySource.at(hosts.toString()),
              (std::vector<std::string>{"ads.example", "pixel.example", "track.example"}));
    ASSERT_TRUE(stored.sources[0].lastUpdated);
    EXPECT_EQ(label("settings-blocker-list-status-" + hosts.toString()),
              "3 domains · updated " + formatAbbreviatedDateShortTime(*stored.sources[0].lastUpdated));
    // Reads the file back through the parser, which shows that the hosts were saved and not just
    // held in memory.
    EXPECT_EQ(BlockListState::fromJson(json::parse(listsOnDisk())).domainsBySource, stored.domainsBySource);

    // Each failure: its text, and neither the state nor the file changes.
    auto lists = environment->blockLists();
    // The addresses change but the ids stay, so these lists still hold the 3 and 2 hosts stored
    // above, and a failed update that cleared them would be noticed.
    lists.sources[0].url = server.url("/missing");
    lists.sources[1].url = server.url("/huge");
    BlockListSource plain;
    plain.name = "Plain";
    // The same port and path as the working list but over plain HTTP, so the refusal must come
    // from the scheme.
    plain.url = "http://127.0.0.1:" + std::to_string(server.port()) + "/hosts";
    lists.sources.push_back(plain);
    environment->setBlockLists(lists);
    const std::string before = listsOnDisk();
    struct Case {
        Uuid id;
        std::string message;
    };
    for (const auto& c : std::vector<Case>{{hosts, "“127.0.0.1” could not be updated: " + kUnavailable},
                                           {other, "“127.0.0.1” could not be updated: " + kUnavailable},
                                           {plain.id, "“Plain” could not be updated: Lists must be downloaded over HTTPS."}}) {
        SCOPED_TRACE(c.message);
        update(c.id);
        EXPECT_EQ(message(), c.message);
        EXPECT_EQ(environment->blockLists(), lists);
        EXPECT_EQ(listsOnDisk(), before);
    }
    // The one request is the successful update earlier in this test; a second would mean that the
    // plain address had been contacted.
    EXPECT_TRUE(server.requestsTo("/hosts").size() == 1u) << "the plain address was never asked";
}

TEST_F(BlockerSettingsFixture, AnUpdateThatEndsAfterItsListWasRemovedKeepsNothingAndSaysNothing) {
    const auto kept = addList("/hosts");
    const auto removed = addList("/stall");
    show();
    ASSERT_TRUE(pressButton(updateButton(removed)));
    ASSERT_TRUE(runMainLoopUntil([&] { return stallReached(); }));
    // The list goes while its answer is stalled, so the download later ends with an id that
    // matches no list.
    ASSERT_TRUE(pressButton(control<Gtk::Button>("settings-blocker-list-remove-" + removed.toString())));
    const auto afterRemoval = environment->blockLists();
    const std::string bytes = listsOnDisk();
    ASSERT_EQ(afterRemoval.sources.size(), 1u);
    EXPECT_EQ(afterRemoval.sources[0].id, kept);

    releaseStall();
    ASSERT_TRUE(runMainLoopUntil([&] { return !section().state().updating; }, std::chrono::seconds(30)));
    // Lets work queued by the finished update run first, so that a late change to the state would
    // be seen by the checks below.
    ASSERT_TRUE(runPendingWork());
    EXPECT_EQ(environment->blockLists(), afterRemoval);
    EXPECT_FALSE(environment->blockLists().domainsBySource.contains(removed.toString()));
    EXPECT_EQ(listsOnDisk(), bytes);
    EXPECT_EQ(message(), std::nullopt) << "no success message";
    EXPECT_TRUE(updateButton(kept).get_sensitive());
}

TEST_F(BlockerSettingsFixture, AnUpdateEndingAfterALaterOneOfTheSameListStoredKeepsNothing) {
    const auto id = addList("/stall");
    show();
    std::optional<BlockListUpdateResult> older;
    std::optional<BlockListUpdateResult> newer;
    startUpdate(id, older);
    ASSERT_TRUE(runMainLoopUntil([&] { return stallReached(); }));
    auto lists = environment->blockLists();
    // Same id, new address: the second update ends at once while the first still waits on /stall.
    // The first then comes back with 2 hosts that must not replace the 3 newer ones.
    lists.sources[0].url = server.url("/hosts");
    environment->setBlockLists(lists);
    startUpdate(id, newer);
    ASSERT_TRUE(runMainLoopUntil([&] { return newer.has_value(); }, std::chrono::seconds(30)));
    // There are three layers here: the optional is filled when the update ends, the result inside
    // says whether it failed, and the value inside that is the number of hosts kept, or nothing if
    // none were.
    ASSERT_TRUE(*newer);
    EXPECT_EQ(**newer, 3u);
    const auto stored = environment->blockLists();
    const std::string bytes = listsOnDisk();

    releaseStall();
    ASSERT_TRUE(runMainLoopUntil([&] { return older.has_value(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(*older) << older->error().description();
    // Being overtaken is a success without a count, not an error.
    EXPECT_EQ(**older, std::nullopt) << "no hosts kept";
    EXPECT_EQ(environment->blockLists(), stored);
    EXPECT_EQ(environment->blockLists().domainsBySource.at(id.toString()),
              (std::vector<std::string>{"ads.example", "pixel.example", "track.example"}));
    EXPECT_EQ(listsOnDisk(), bytes);
}

TEST_F(BlockerSettingsFixture, EditsMadeWhileAListDownloadsAreKeptWithItsHosts) {
    const auto id = addList("/stall");
    show();
    std::optional<BlockListUpdateResult> outcome;
    startUpdate(id, outcome);
    ASSERT_TRUE(runMainLoopUntil([&] { return stallReached(); }));
    // These edits replace the whole state after the download began. The update has to add its
    // hosts to the state as it is at the end; writing back the one it started from would undo the
    // switch and lose the second list.
    auto lists = environment->blockLists();
    ASSERT_TRUE(lists.setListEnabled(id, false));
    const auto other = lists.addCustomList(server.url("/hosts")).id;
    ASSERT_TRUE(lists.storeDownload(other, {"other.example"}, std::chrono::system_clock::now()));
    environment->setBlockLists(lists);

    releaseStall();
    ASSERT_TRUE(runMainLoopUntil([&] { return outcome.has_value(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(*outcome) << outcome->error().description();
    // The list is off by now, yet its 2 hosts are stored and counted.
    EXPECT_EQ(**outcome, 2u);
    const auto now = environment->blockLists();
    ASSERT_EQ(now.sources.size(), 2u);
    EXPECT_FALSE(now.sources[0].enabled) << "switched off during the download";
    EXPECT_EQ(now.sources[0].domainCount, 2);
    EXPECT_EQ(now.domainsBySource.at(id.toString()), (std::vector<std::string>{"late.example", "later.example"}));
    EXPECT_EQ(now.domainsBySource.at(other.toString()), std::vector<std::string>{"other.example"});
    const auto onDisk = BlockListState::fromJson(json::parse(listsOnDisk()));
    EXPECT_EQ(onDisk.domainsBySource, now.domainsBySource);
    ASSERT_EQ(onDisk.sources.size(), 2u);
    EXPECT_FALSE(onDisk.sources[0].enabled);
}

TEST_F(BlockerSettingsFixture, AnUpdateGoesOnWhenTheSectionIsLeft) {
    const auto id = addList("/stall");
    show();
    ASSERT_TRUE(pressButton(updateButton(id)));
    ASSERT_TRUE(runMainLoopUntil([&] { return stallReached(); }));
    reopen();
    EXPECT_TRUE(updateButton(id).get_sensitive()) << "the section made anew starts afresh";
    releaseStall();
    // Polls the environment, because the new section knows nothing of an update started by the old
    // one and its `updating` would be false from the start.
    ASSERT_TRUE(runMainLoopUntil([&] { return environment->blockLists().sources[0].domainCount == 2; },
                                 std::chrono::seconds(30)));
    // A result of 0 from rfind() with start 0 means that the text begins with this prefix. The
    // rest is the time of the update, which differs from run to run.
    EXPECT_EQ(label("settings-blocker-list-status-" + id.toString()).rfind("2 domains · updated ", 0), 0u);
    EXPECT_EQ(message(), std::nullopt) << "the outcome belonged to the section that was left";
}

TEST_F(BlockerSettingsFixture, DrawnLightAndDark) {
    auto settings = environment->settings();
    settings.blockerDisabledHosts = {"news.example", "shop.example"};
    environment->setSettings(settings);
    const auto id = addList("/hosts");
    auto lists = environment->blockLists();
    // This list is never updated, so the pictures show a row without a download beside one that
    // has its hosts.
    lists.addSuggestedList(defaultBlockListSources()[0]);
    environment->setBlockLists(lists);
    environment->recompileContentRules();
    for (const auto mode : {AppearanceMode::light, AppearanceMode::dark}) {
        settings.appearance = mode;
        environment->setSettings(settings);
        show();
        window->set_default_size(SettingsWindow::kDefaultWidth, 900);
        // Updated in the first pass alone; the environment keeps the hosts for the dark picture.
        if (mode == AppearanceMode::light) update(id);
        // The update can start a compilation, and a picture taken during it would show the
        // compiling text in place of the count.
        ASSERT_TRUE(runMainLoopUntil([&] { return !environment->blocker().isCompiling(); }));
        ASSERT_TRUE(waitForFrame(*window));
        auto adjustment = section().get_vadjustment();
        // The lowest scroll position is the full height less the visible part: with 1,500 of
        // content and 900 visible it is 600. The second wait lets the scrolled view be drawn
        // before the picture is taken.
        adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
        ASSERT_TRUE(waitForFrame(*window));
        saveScreenshot(*window, std::string("settings-blocker-") + (mode == AppearanceMode::dark ? "dark" : "light") +
                                    ".png");
    }
    // Puts the defaults back, so the dark appearance of the last pass does not stay in force after
    // the test.
    environment->setSettings(AppSettings{});
}

}  // namespace
