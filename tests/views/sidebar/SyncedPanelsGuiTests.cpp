/*
 * GUI tests that drive the sidebar's other-devices and reading-list panels inside a real window,
 * with fake tabs and a loopback sync backend behind them. A test first puts records into the local
 * mirror database, then shows a panel, clicks rows or menu items, and checks the results in the
 * window's tabs, the mirror's dirty flags and the library revision. The fixture signs the account
 * in before a test body runs. Sync requests are checked through a clock that lists the delays
 * asked of it, so records belong in the mirror before show(), or need bumpRevision() after it.
 */
#include "account/AccountService.hpp"
#include "app/AppEnvironment.hpp"
#include "app/AppWindowEnvironment.hpp"
#include "app/BrowserServices.hpp"
#include "app/InMemorySecretStore.hpp"
#include "base/Base64.hpp"
#include "base/Url.hpp"
#include "design/components/StateView.hpp"
#include "design/components/TransitionSlot.hpp"
#include "design/components/VeruIconButton.hpp"
#include "support/FakeWebsiteDataStores.hpp"
#include "support/ManualScheduler.hpp"
#include "support/ScratchFolder.hpp"
#include "support/account/FakeBackend.hpp"
#include "support/gui/ColorSchemeForTest.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/Screenshots.hpp"
#include "support/sync/FakeSyncServer.hpp"
#include "support/tabs/FakeDownloadPrompts.hpp"
#include "support/tabs/FakeFileLauncher.hpp"
#include "support/tabs/FakeTabPlatform.hpp"
#include "sync/SyncCoordinator.hpp"
#include "sync/SyncDatabase.hpp"
#include "sync/SyncPayloadEncoder.hpp"
#include "sync/SyncedLibrary.hpp"
#include "tabs/BrowserTab.hpp"
#include "views/app/BrowserWindow.hpp"
#include "views/app/BrowserWindowController.hpp"
#include "views/app/BrowserWindowHost.hpp"
#include "views/sidebar/KeyedList.hpp"
#include "views/sidebar/OtherDevicesPanel.hpp"
#include "views/sidebar/ReadingListPanel.hpp"
#include "views/sidebar/SidebarView.hpp"
#include "views/window/BrowserRootView.hpp"
#include "windows/BrowserWindowState.hpp"

#include <adwaita.h>
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <string>
#include <vector>

using namespace std::chrono_literals;
using namespace quarn;
using Phase = SyncCoordinator::Phase;

namespace {

// The coordinator's clock: virtual time that notes every delay asked of it.
class RecordingClock : public test::ManualScheduler {
public:
    // The delay is noted in seconds as a double, so a request for four seconds reads as 4, and the
    // task is then queued in virtual time as usual.
    Task after(Duration delay, std::function<void()> fn) override {
        delays.push_back(std::chrono::duration<double>(delay).count());
        return test::ManualScheduler::after(delay, std::move(fn));
    }
    // Kept in the order asked. The fixture empties it once the coordinator has started.
    std::vector<double> delays;
};

// A real browser window over fake tabs, its application environment signed in
// against the loopback backend (session and account key in an in-memory secret
// store), the sync coordinator on a clock that only notes its delays.
class SyncedPanelsGui : public ::testing::Test {
protected:
    // The order here matters: the secrets must be in the store before the environment is built,
    // the account must have read them before sync starts, and the host must be connected before a
    // window opens.
    SyncedPanelsGui() {
        // The server gets the same key that is stored for the account below, so both ends of a
        // sync run share one key.
        server.initialize(minted.userId, key);
        // The session reuses the token, user and device the backend minted, and its expiry lies
        // ahead of the current wall clock, so it still counts as current during a test.
        StoredSession session{minted.token, AccountUser{minted.userId, "Sync User", std::nullopt}, minted.deviceId,
                              AccountService::systemWallClock() + 3600e3};
        accountSecrets->write(session.encode(), AccountService::kSessionItem);
        // The key is stored as base64 text of its raw bytes.
        accountSecrets->write(base64::encode(key.bytes()), AccountService::kAccountKeyItem);
        // Two secret stores and two clocks go in. The account's secrets stay apart from the
        // environment's other ones, and sync delays land on syncClock, so running tabs.clock does
        // not make them come due.
        env = std::make_unique<AppEnvironment>(
            root.path(), std::make_shared<InMemorySecretStore>(),
            AppEnvironment::Platform{.scheduler = tabs.clock,
                                     .dataStores = dataStores,
                                     .contentRules = nullptr,
                                     .downloadPrompts = std::make_shared<test::FakeDownloadPrompts>(),
                                     .fileLauncher = std::make_shared<test::FakeFileLauncher>(),
                                     .appearance = nullptr,
                                     .windows = host,
                                     .accountSecrets = accountSecrets,
                                     .backend = backend.configuration(),
                                     .backendOptions = backend.clientOptions(),
                                     .syncClock = &syncClock});
        windowEnvironment = std::make_unique<AppWindowEnvironment>(*env, tabs);
        // Waits for the stored session and key to be read, then runs what has queued up on the tab
        // clock, so that sync starts with a signed-in account.
        services().account().waitForStore();
        tabs.clock.runPending();
        services().sync().start();
        // Drops whatever start() asked of the clock. Tests compare the whole list, for example
        // with {4}, so it may hold only what their own actions added.
        syncClock.delays.clear();
        // The host was handed to the environment before either environment existed in full, so it
        // gets its references to both only now.
        host->connect(*env, *windowEnvironment);
        // The tests need the concrete controller, because they reach the sidebar, the GTK window
        // and the window state through it.
        window = std::dynamic_pointer_cast<BrowserWindowController>(
            env->openWindow(std::nullopt, false, std::nullopt, std::nullopt));
        state = window->state();
    }
    // Marks the environment as terminating before the windows close, then drains the main loop
    // while the fixture's members still exist, so queued work does not run against destroyed
    // objects.
    ~SyncedPanelsGui() override {
        env->isTerminating = true;
        for (const auto& open : env->windows()) open->close();
        EXPECT_TRUE(test::runPendingWork());
    }

    BrowserServices& services() { return env->services(); }
    SyncDatabase& mirror() { return services().mirror(); }

    // Switches the sidebar through the window state, as the application would, and returns the
    // widget now in place. Panel must be the class that belongs to the given enum value, or the
    // cast yields null. The widget belongs to the sidebar, so call this again after switching
    // panels instead of keeping the old reference.
    template <class Panel>
    Panel& show(SidebarPanel panel) {
        state->sidebarVisible = true;
        state->sidebarPanel = panel;
        auto& sidebar = window->rootView()->sidebar();
        auto* view = dynamic_cast<Panel*>(sidebar.panelView());
        EXPECT_NE(view, nullptr);
        settle(*view);
        // The panel before it has faded out and this one is in place.
        EXPECT_TRUE(test::runMainLoopUntil([&] {
            // A view without a frame counts as not ready. The leaving count alone would not do,
            // since the new panel may still be fading or sliding in when the old one is gone.
            const auto frame = sidebar.content().frameOf(*view);
            return sidebar.content().leavingCount() == 0 && frame && frame->opacity == 1 && frame->translateY == 0;
        }));
        return *view;
    }
    // Two steps: pending work lets model changes reach the widgets, and the frame after it lets
    // them be laid out and drawn.
    static void settle(Gtk::Widget& widget) {
        EXPECT_TRUE(test::runPendingWork());
        EXPECT_TRUE(test::waitForFrame(widget));
    }
    // A record as the sync engine stores what it pulled: the payload in the
    // sync encoding, with a server sequence (the server has it).
    template <typename Payload>
    void storePulled(const std::string& collection, const std::string& key, const Payload& payload) {
        // A record stored this way is not dirty. Tests rely on that: a dirty flag seen later comes
        // from the action under test.
        mirror().storeRemote(collection, key, syncPayloadEncoder.encode(payload).value(), 1'700'000'000, 3, false,
                             "remote-" + key);
    }
    // The collection chooses the list: "tabs" for open tabs, "closed" for closed ones. The same id
    // may appear in both. The age becomes an absolute time counted back from now, and the
    // parameter tabs hides the fixture member of that name.
    void storeDevice(const std::string& collection, const std::string& id, const std::string& name,
                     const std::string& platform, std::vector<RemoteTab> tabs, std::chrono::minutes ago) {
        storePulled(collection, id,
                    DeviceTabs{id, name, platform, std::move(tabs), std::chrono::system_clock::now() - ago});
    }
    // The address is both the record's key and a field of its payload, which is why tests can look
    // a record up with mirror().record("reading", url).
    void storeReading(const std::string& url, const std::string& title, std::chrono::minutes ago, bool isRead) {
        storePulled("reading", url, ReadingItem{std::chrono::system_clock::now() - ago, isRead, title, url});
    }
    // What a finished sync run does for the views.
    void bumpRevision() { services().libraryRevision = services().libraryRevision() + 1; }
    // The clipboard answers asynchronously. The optional tells "no answer yet" from an empty text,
    // and the callback writes to locals of this function, so it has to wait for the answer before
    // returning.
    std::string clipboardText() {
        std::optional<std::string> text;
        auto clipboard = window->window().get_clipboard();
        clipboard->read_text_async([&](const Glib::RefPtr<Gio::AsyncResult>& result) {
            text = clipboard->read_text_finish(result);
        });
        EXPECT_TRUE(test::runMainLoopUntil([&] { return text.has_value(); }));
        return text.value_or("");
    }
    // Walks the widget tree depth first and returns the first label with text, which is the title
    // as long as the title comes before other labels. A missing view gives "(none)", so a failed
    // comparison stays readable.
    static std::string stateTitle(StateView* view) {
        if (!view) return "(none)";
        std::string found;
        std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& widget) {
            // Testing found here ends the loops at all depths once a label has matched, so a later
            // label cannot overwrite it.
            for (Gtk::Widget* child = widget.get_first_child(); child && found.empty(); child = child->get_next_sibling()) {
                if (auto* label = dynamic_cast<Gtk::Label*>(child); label && !label->get_text().empty())
                    found = label->get_text();
                else
                    walk(*child);
            }
        };
        walk(*view);
        return found;
    }
    // A tab without an address gives an empty entry instead of being skipped, so positions and
    // count still match the tab list.
    std::vector<std::string> urlsOfTabs() const {
        std::vector<std::string> out;
        for (const auto& tab : state->tabs()) out.push_back(tab->url() ? tab->url()->absoluteString() : "");
        return out;
    }

    // Declaration order is construction order: the server needs the backend, and the data stores
    // need the clock inside tabs. Destruction runs in reverse, so the window and the environments
    // go before the clocks, stores and backend they were given. Keep this order when adding
    // members.
    test::FakeBackend backend;
    test::FakeSyncServer server{backend};
    const SecretKey key = SecretKey::random();
    const test::FakeBackend::MintedSession minted = backend.mintSession("Sync User");
    std::shared_ptr<InMemorySecretStore> accountSecrets = std::make_shared<InMemorySecretStore>();
    // No test moves this clock forward, so a requested sync is only noted and its delay does not
    // run out.
    RecordingClock syncClock;
    test::ScratchFolder root;
    test::FakeTabPlatform tabs;
    test::FakeWebsiteDataStores dataStores{tabs.clock};
    std::shared_ptr<BrowserWindowHost> host = std::make_shared<BrowserWindowHost>();
    std::unique_ptr<AppEnvironment> env;
    std::unique_ptr<AppWindowEnvironment> windowEnvironment;
    std::shared_ptr<BrowserWindowController> window;
    std::shared_ptr<BrowserWindowState> state;
};

// ---- Other devices

TEST_F(SyncedPanelsGui, DeviceTabsOpenInANewSelectedTabAndCopyTheirLink) {
    // Both entries share title and address, so only their index can tell the rows apart.
    storeDevice("tabs", "PHONE", "Phone", "ios",
                {{"News", "https://news.example/today"}, {"News", "https://news.example/today"}}, 5min);
    storeDevice("closed", "LAPTOP", "Laptop", "linux", {{"", "https://closed.example/page"}}, 30min);
    auto& panel = show<OtherDevicesPanel>(SidebarPanel::devices);
    ASSERT_EQ(panel.content().state, OtherDevicesPanelContent::State::list);
    EXPECT_EQ(panel.stateView(), nullptr);

    // The same address twice is two rows.
    ASSERT_NE(panel.tabRow("PHONE", 0), nullptr);
    ASSERT_NE(panel.tabRow("PHONE", 1), nullptr);
    // The last argument picks the device's closed tabs instead of its open ones.
    LibraryRow* closedRow = panel.tabRow("LAPTOP", 0, true);
    ASSERT_NE(closedRow, nullptr);
    EXPECT_EQ(closedRow->get_tooltip_text(), "https://closed.example/page");

    // Count and selection are taken before the click, so the checks can tell a new selected tab
    // from a load into the old one.
    const size_t before = state->tabs().size();
    const auto previous = state->selectedTab();
    closedRow->click(false);
    ASSERT_EQ(state->tabs().size(), before + 1);
    EXPECT_NE(state->selectedTab(), previous);
    EXPECT_EQ(state->selectedTab()->url()->absoluteString(), "https://closed.example/page");

    // Uses the second of the two equal rows, so a duplicate is shown to have a working menu of its
    // own.
    ASSERT_TRUE(panel.tabRow("PHONE", 1)->chooseMenuItem("Copy Link"));
    EXPECT_EQ(clipboardText(), "https://news.example/today");
    // Reading writes nothing and asks for no sync.
    EXPECT_EQ(mirror().dirtyCount(), 0);
    EXPECT_TRUE(syncClock.delays.empty());
}

TEST_F(SyncedPanelsGui, SynchronizeNowInTheEmptyStateStartsARun) {
    auto& panel = show<OtherDevicesPanel>(SidebarPanel::devices);
    ASSERT_EQ(panel.content().state, OtherDevicesPanelContent::State::empty);
    EXPECT_EQ(stateTitle(panel.stateView()), "No tabs from other devices yet");
    Gtk::Button* button = panel.stateView()->button();
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->is_sensitive());
    // The fixture started the coordinator, but no run has finished. A last-sync time seen later
    // must therefore come from the button.
    ASSERT_FALSE(services().sync().lastSync());

    // Phases are collected through the signal because syncing is already over when the wait below
    // ends. The connection has to exist before the press, or the first change would be missed.
    std::vector<Phase::Case> phases;
    auto heard = services().sync().phase.signalChanged().connect(
        [&](const Phase& phase) { phases.push_back(phase.kind); });
    ASSERT_TRUE(test::pressButton(*button));
    // The run goes through to the loopback backend and back.
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        // The main loop does not run tasks held by the manual scheduler, so the tab clock is
        // pumped on each pass.
        tabs.clock.runPending();
        return services().sync().phase().kind != Phase::Case::syncing;
    }));
    // The handler writes to a local vector, so it is disconnected once the run is over.
    heard.disconnect();
    // The wait ends on any phase but syncing, a failure included, so success needs its own check.
    // The description is printed if it fails.
    EXPECT_EQ(services().sync().phase().kind, Phase::Case::idle) << describe(services().sync().phase());
    ASSERT_FALSE(phases.empty());
    EXPECT_EQ(phases.front(), Phase::Case::syncing);
    EXPECT_TRUE(services().sync().lastSync());

    // Records that arrive later replace the empty state.
    storeDevice("tabs", "PHONE", "Phone", "ios", {{"News", "https://news.example/"}}, 1min);
    // storeDevice writes straight to the mirror, so the revision is raised by hand to make the
    // panel read again.
    bumpRevision();
    settle(panel);
    EXPECT_EQ(panel.content().state, OtherDevicesPanelContent::State::list);
    EXPECT_NE(panel.tabRow("PHONE", 0), nullptr);
}

// Starts from a visible list, so the change to the signed-out notice is caused by signing out and
// not by a lack of records. The test raises no revision itself.
TEST_F(SyncedPanelsGui, SigningOutShowsTheNoticeOverStoredTabs) {
    storeDevice("tabs", "PHONE", "Phone", "ios", {{"News", "https://news.example/"}}, 1min);
    auto& panel = show<OtherDevicesPanel>(SidebarPanel::devices);
    ASSERT_EQ(panel.content().state, OtherDevicesPanelContent::State::list);

    bool done = false;
    // Completion arrives through the callback, so the loop below pumps both the main loop and the
    // tab clock until it has set done.
    services().account().signOutLocally(false, [&] { done = true; });
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        tabs.clock.runPending();
        return done;
    }));
    settle(panel);
    EXPECT_EQ(panel.content().state, OtherDevicesPanelContent::State::signedOut);
    EXPECT_EQ(stateTitle(panel.stateView()), "Tabs from your other devices");
    ASSERT_NE(panel.stateView()->button(), nullptr);
    // The account view is not part of the application yet.
    EXPECT_EQ(panel.stateView()->button()->is_sensitive(), state->canPerformCommand(CommandID::showAccount));
}

// ---- Reading list

TEST_F(SyncedPanelsGui, OpeningAnUnreadItemWithoutASelectedTabMarksItReadAndAsksForASync) {
    const std::string url = "https://news.example/story";
    storeReading(url, "Story", 60min, false);
    auto& panel = show<ReadingListPanel>(SidebarPanel::readingList);
    ASSERT_FALSE(panel.showsRead());
    LibraryRow* row = panel.itemRow(url);
    ASSERT_NE(row, nullptr);
    const int64_t revision = services().libraryRevision();

    // Clears the selection but leaves the tab open. With no selected tab to load into, the click
    // has to open a new one, hence before + 1 below.
    state->selectedTabID = std::nullopt;
    const size_t before = state->tabs().size();
    row->click(false);

    ASSERT_EQ(state->tabs().size(), before + 1);
    ASSERT_TRUE(state->selectedTab());
    EXPECT_EQ(state->selectedTab()->url()->absoluteString(), url);
    const auto record = mirror().record("reading", url);
    ASSERT_TRUE(record);
    // Dirty means changed here and still to be sent. The payload must differ only in isRead, so
    // the title is checked as well.
    EXPECT_TRUE(record->dirty);
    const Json payload = Json::parse(record->json);
    EXPECT_EQ(payload["isRead"], true);
    EXPECT_EQ(payload["title"], "Story");
    EXPECT_EQ(services().libraryRevision(), revision + 1);
    // One opening asks for exactly one sync, four seconds later. A second request would make the
    // list {4, 4}.
    EXPECT_EQ(syncClock.delays, std::vector<double>{4});

    // The Unread list drops it on the redraw.
    settle(panel);
    EXPECT_EQ(panel.itemRow(url), nullptr);
    EXPECT_EQ(stateTitle(panel.emptyState()), "Everything is read");
}

TEST_F(SyncedPanelsGui, OpeningWithASelectedTabLoadsThereAndRewritesARead) {
    const std::string url = "https://news.example/read";
    storeReading(url, "Read before", 10min, true);
    auto& panel = show<ReadingListPanel>(SidebarPanel::readingList);
    // Read items are hidden by default. With this on, read and unread items are listed together,
    // so the row can be found.
    panel.setShowsRead(true);
    settle(panel);
    ASSERT_NE(panel.itemRow(url), nullptr);
    // Holding the tab itself lets the test show that the same tab took the new address, with
    // neither the count nor the selection changed.
    auto selected = state->selectedTab();
    ASSERT_TRUE(selected);
    const size_t before = state->tabs().size();

    panel.itemRow(url)->click(false);
    EXPECT_EQ(state->tabs().size(), before);
    EXPECT_EQ(state->selectedTab(), selected);
    EXPECT_EQ(selected->url()->absoluteString(), url);
    // Already read, it is written again all the same.
    EXPECT_TRUE(mirror().record("reading", url)->dirty);
    EXPECT_EQ(syncClock.delays, std::vector<double>{4});
}

// Uses two items of different origin, one stored as pulled from the server and one added locally,
// because removing them leaves different traces in the mirror.
TEST_F(SyncedPanelsGui, MarkAsUnreadAndRemove) {
    storeReading("https://pushed.example/", "Pushed", 5min, true);
    services().library().addReadingItem("Local", "https://local.example/");
    auto& panel = show<ReadingListPanel>(SidebarPanel::readingList);
    ASSERT_EQ(panel.content().rows.size(), 1u);  // the read one is hidden
    panel.setShowsRead(true);
    settle(panel);
    ASSERT_EQ(panel.content().rows.size(), 2u);

    auto menu = panel.itemRow("https://pushed.example/")->menuItems();
    std::vector<std::string> titles;
    for (const auto& item : menu) titles.push_back(item.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Open in New Tab", "Mark as Unread", "Copy Link", "Remove"}));
    // Remove must come last, in a section of its own and marked destructive.
    EXPECT_TRUE(menu.back().destructive);
    EXPECT_TRUE(menu.back().startsSection);

    ASSERT_TRUE(panel.itemRow("https://pushed.example/")->chooseMenuItem("Mark as Unread"));
    settle(panel);
    const auto pushed = services().library().readingItems();
    // none_of is true for an empty list, so without this check losing the items would pass as
    // marking them unread.
    ASSERT_FALSE(pushed.empty());
    EXPECT_TRUE(std::ranges::none_of(pushed, [](const ReadingItem& item) { return item.isRead; }));
    // Rows are looked up afresh after each redraw instead of being kept. The second menu entry
    // follows the item's state, so its title has flipped.
    ASSERT_NE(panel.itemRow("https://pushed.example/"), nullptr);
    EXPECT_EQ(panel.itemRow("https://pushed.example/")->menuItems()[1].title, "Mark as Read");

    ASSERT_TRUE(panel.itemRow("https://pushed.example/")->chooseMenuItem("Remove"));
    ASSERT_TRUE(panel.itemRow("https://local.example/")->chooseMenuItem("Remove"));
    settle(panel);
    // The server has the pushed item: it leaves a tombstone. The other never left this computer.
    const auto tombstone = mirror().record("reading", "https://pushed.example/");
    ASSERT_TRUE(tombstone);
    EXPECT_TRUE(tombstone->deleted);
    EXPECT_TRUE(tombstone->dirty);
    EXPECT_FALSE(mirror().record("reading", "https://local.example/"));
    EXPECT_EQ(stateTitle(panel.emptyState()), "Nothing saved for later");
    // The list was not cleared during the test, so it covers everything since the fixture was set
    // up: three requests of four seconds for the four changes above.
    EXPECT_EQ(syncClock.delays, (std::vector<double>{4, 4, 4}));
}

// Guards the order of steps when opening: an address that cannot be parsed must stop everything
// before the item is marked read, or it would leave the Unread list without having been opened.
TEST_F(SyncedPanelsGui, AnItemWithAnUnreadableAddressDoesNothingAtAll) {
    const std::string bad = "http://exa mple.com/ broken";
    storeReading(bad, "Broken", 5min, false);
    auto& panel = show<ReadingListPanel>(SidebarPanel::readingList);
    // Checks the test's own premise. If the parser came to accept this text, the checks below
    // would no longer cover the unreadable case.
    ASSERT_FALSE(Url::parse(bad));
    LibraryRow* row = panel.itemRow(bad);
    ASSERT_NE(row, nullptr);
    const auto tabsBefore = urlsOfTabs();
    const int64_t revision = services().libraryRevision();

    row->click(false);
    // The entry is still offered and can be chosen; choosing it just has no effect.
    ASSERT_TRUE(row->chooseMenuItem("Open in New Tab"));
    // Lets delayed effects happen before the checks, so that a late tab or write would be caught.
    ASSERT_TRUE(test::runPendingWork());

    EXPECT_EQ(urlsOfTabs(), tabsBefore);
    EXPECT_FALSE(state->selectedTab()->userInitiatedURL);
    // Opening a readable item writes its record even if it was read before, so a clean record
    // shows that the write was not reached.
    EXPECT_FALSE(mirror().record("reading", bad)->dirty);
    EXPECT_EQ(services().libraryRevision(), revision);
    EXPECT_TRUE(syncClock.delays.empty());
    // The separator takes four bytes in UTF-8: a space, two for the dot and a space. Finding it at
    // the very start means the part before it, which the address would supply, is empty.
    EXPECT_EQ(panel.content().rows.at(0).detail.substr(0, 4), " · ");
}

// Follows the button from disabled on the start page to enabled on a web page, then checks that a
// press adds the page, shows the toast and asks for one sync.
TEST_F(SyncedPanelsGui, TheAddButtonRunsTheCommandForWebPages) {
    auto& panel = show<ReadingListPanel>(SidebarPanel::readingList);
    EXPECT_EQ(stateTitle(panel.emptyState()), "Nothing saved for later");
    // The window's first tab shows the start page: nothing to add.
    EXPECT_FALSE(panel.addButton()->is_sensitive());

    state->selectedTab()->load(*Url::parse("https://example.com/article"), true);
    // The button follows the tab's state, which changes only as the fake load proceeds, so the
    // wait pumps the tab clock too.
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        tabs.clock.runPending();
        return panel.addButton()->is_sensitive();
    }));
    ASSERT_TRUE(test::pressButton(*panel.addButton()));
    settle(panel);
    ASSERT_EQ(panel.content().rows.size(), 1u);
    EXPECT_EQ(panel.content().rows[0].item.url, "https://example.com/article");
    EXPECT_EQ(state->toast(), std::optional<std::string>("Added to Reading List"));
    EXPECT_EQ(syncClock.delays, std::vector<double>{4});
}

// ---- Pictures

TEST_F(SyncedPanelsGui, PicturesInLightAndDark) {
    storeDevice("tabs", "PHONE", "Alex's Phone", "ios",
                {{"Weather for the week", "https://weather.example/week"}, {"", "https://maps.example/route"}}, 12min);
    // The DESK id is used again for a closed tab, so the picture has one device with both kinds of
    // list.
    storeDevice("tabs", "DESK", "Studio Desktop", "linux", {{"Release notes", "https://project.example/notes"}}, 95min);
    storeDevice("closed", "DESK", "Studio Desktop", "linux", {{"Old recipe", "https://food.example/recipe"}}, 95min);
    storeReading("https://essays.example/long-read", "A long read about gardens that grow in the shade", 40min, false);
    storeReading("https://news.example/story", "Morning briefing", 180min, false);
    // The ages differ widely so that the pictures show different time texts: 40 minutes, 3 hours,
    // and 2000 minutes, which is 33 hours and 20 minutes. This item is the only read one.
    storeReading("https://docs.example/guide", "Getting started guide", 2000min, true);

    // The scheme is forced before the panel is shown, so the first picture does not depend on the
    // desktop's setting.
    test::ColorSchemeForTest style(ADW_COLOR_SCHEME_FORCE_LIGHT);
    auto& devices = show<OtherDevicesPanel>(SidebarPanel::devices);
    ASSERT_EQ(devices.content().state, OtherDevicesPanelContent::State::list);
    test::saveScreenshot(window->window(), "sidebar-other-devices-light.png");
    style.set(ADW_COLOR_SCHEME_FORCE_DARK);
    // A new scheme needs a redraw, so each change is followed by settle() before the next picture
    // is taken.
    settle(devices);
    test::saveScreenshot(window->window(), "sidebar-other-devices-dark.png");

    // The window is still dark here, so the reading list is pictured dark first and then light.
    auto& reading = show<ReadingListPanel>(SidebarPanel::readingList);
    reading.setShowsRead(true);
    settle(reading);
    // Two unread items and one read item make three rows, which confirms that the read one is in
    // the picture.
    ASSERT_EQ(reading.content().rows.size(), 3u);
    test::saveScreenshot(window->window(), "sidebar-reading-list-dark.png");
    style.set(ADW_COLOR_SCHEME_FORCE_LIGHT);
    settle(reading);
    test::saveScreenshot(window->window(), "sidebar-reading-list-light.png");

    // Signing out comes last because the earlier pictures need the signed-in state.
    bool done = false;
    services().account().signOutLocally(false, [&] { done = true; });
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        tabs.clock.runPending();
        return done;
    }));
    // The sidebar has shown the reading list in between, so the panel is fetched again instead of
    // using the devices reference from above.
    auto& signedOut = show<OtherDevicesPanel>(SidebarPanel::devices);
    ASSERT_EQ(signedOut.content().state, OtherDevicesPanelContent::State::signedOut);
    test::saveScreenshot(window->window(), "sidebar-other-devices-signed-out-light.png");
    style.set(ADW_COLOR_SCHEME_FORCE_DARK);
    settle(signedOut);
    test::saveScreenshot(window->window(), "sidebar-other-devices-signed-out-dark.png");
}

}  // namespace
