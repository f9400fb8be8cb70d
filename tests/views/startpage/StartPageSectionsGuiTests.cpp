#include "account/AccountService.hpp"
#include "account/views/PortalDeviceCard.hpp"
#include "account/views/PortalTabRow.hpp"
#include "account/views/SyncStatusLine.hpp"
#include "app/AppEnvironment.hpp"
#include "app/BrowserServices.hpp"
#include "app/InMemorySecretStore.hpp"
#include "app/ProfileContext.hpp"
#include "base/Base64.hpp"
#include "design/components/SectionLabel.hpp"
#include "design/components/VeruAppear.hpp"
#include "design/components/VeruAppearance.hpp"
#include "library/BookmarkStore.hpp"
#include "library/HistoryStore.hpp"
#include "support/ManualScheduler.hpp"
#include "support/account/FakeBackend.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/LiveWindowFixture.hpp"
#include "support/gui/PointerClicks.hpp"
#include "support/gui/Screenshots.hpp"
#include "support/gui/WidgetLookup.hpp"
#include "support/sync/FakeSyncServer.hpp"
#include "sync/SyncCoordinator.hpp"
#include "sync/SyncDatabase.hpp"
#include "sync/SyncPayloadEncoder.hpp"
#include "sync/SyncedLibrary.hpp"
#include "tabs/BrowserTab.hpp"
#include "tabs/ContentBlockerService.hpp"
#include "views/app/BrowserWindow.hpp"
#include "views/app/BrowserWindowController.hpp"
#include "views/sidebar/LibraryRow.hpp"
#include "views/startpage/StartPageSectionsView.hpp"
#include "views/startpage/StartPageView.hpp"
#include "views/window/BrowserRootView.hpp"
#include "views/window/TabContentView.hpp"
#include "windows/BrowserWindowState.hpp"
#include "windows/SessionStore.hpp"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <cstdlib>

using namespace quarn;
using namespace quarn::test;
using Kind = StartPageSection::Kind;

namespace {

// The labels of a menu's items in order, those inside its sections included.
void appendMenuLabels(const Glib::RefPtr<Gio::MenuModel>& model, std::vector<std::string>& labels) {
    for (int i = 0; model && i < model->get_n_items(); ++i) {
        if (auto section = model->get_item_link(i, Gio::MenuModel::Link::SECTION)) {
            appendMenuLabels(section, labels);
            continue;
        }
        Glib::VariantBase value = model->get_item_attribute(i, Gio::MenuModel::Attribute::LABEL, Glib::VARIANT_TYPE_STRING);
        labels.push_back(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(value).get());
    }
}

std::vector<std::string> menuLabels(Gtk::PopoverMenu& popover) {
    std::vector<std::string> labels;
    appendMenuLabels(popover.get_menu_model(), labels);
    return labels;
}

// Scrolls the page so that the widget is on screen, for a real click.
bool scrollIntoView(Gtk::Widget& widget) {
    Gtk::ScrolledWindow* scroller = nullptr;
    for (auto* parent = widget.get_parent(); parent && !scroller; parent = parent->get_parent())
        scroller = dynamic_cast<Gtk::ScrolledWindow*>(parent);
    if (!scroller) return false;
    // A section added a moment ago may not be counted in the scroll range yet,
    // so the scroll is set again after each frame until the widget is in view.
    auto adjustment = scroller->get_vadjustment();
    return runMainLoopUntil([&] {
        if (!waitForFrame(widget)) return false;
        graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0), place;
        if (!gtk_widget_compute_point(widget.gobj(), GTK_WIDGET(scroller->gobj()), &origin, &place)) return false;
        if (place.y >= 0 && place.y + widget.get_height() <= scroller->get_height()) return true;
        const double top = adjustment->get_value() + place.y - 120;
        adjustment->set_value(
            std::clamp(top, adjustment->get_lower(), adjustment->get_upper() - adjustment->get_page_size()));
        return false;
    });
}

// Where the widget stands in its window.
std::optional<std::pair<float, float>> placeInWindow(Gtk::Widget& widget) {
    graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0), place;
    auto* root = GTK_WIDGET(gtk_widget_get_root(widget.gobj()));
    if (!root || !gtk_widget_compute_point(widget.gobj(), root, &origin, &place)) return std::nullopt;
    return std::pair{place.x, place.y};
}

// A real click on the widget, scrolled on screen first, once it has stopped
// moving (a sidebar sliding in moves the page).
bool clickOnScreen(Gtk::Widget& widget, int button = 1) {
    if (!scrollIntoView(widget)) return false;
    auto place = placeInWindow(widget);
    const bool still = runMainLoopUntil([&] {
        if (!waitForFrame(widget)) return false;
        auto now = placeInWindow(widget);
        const bool same = now && now == place;
        place = now;
        return same;
    });
    return still && clickWidget(widget.gobj(), 1, button);
}

class StartPageSectionsGui : public LiveWindowFixture {
protected:
    explicit StartPageSectionsGui(std::optional<Backend> backend = std::nullopt)
        : LiveWindowFixture(nullptr, std::move(backend)) {}

    void SetUp() override {
        AppSettings settings = environment->settings();
        settings.startPage.showBookmarks = true;
        settings.startPage.showRecentlyClosed = true;
        settings.startPage.showPrivacyDashboard = true;
        environment->setSettings(settings);
    }

    // The profile and the library of a well-used browser.
    void fill() {
        auto& library = environment->services().library();
        library.addFavorite("Docs", "https://docs.example/");
        library.addFavorite("Mail", "https://mail.example/");
        for (const char* query : {"rust traits", "gtk popover", "Weather Berlin"}) library.recordSearch(query);
        library.addReadingItem("A long read", "https://read.example/article");
        auto profile = state->profile;
        auto& history = *profile->history;
        const Date now = std::chrono::system_clock::now();
        for (int i = 0; i < 12; ++i)
            for (int v = 0; v <= (i < 4 ? 6 - i : 0); ++v)
                history.recordVisit(*Url::parse("https://site" + std::to_string(i) + ".example/"),
                                    "Site " + std::to_string(i), now - std::chrono::minutes(60 * i + v));
        profile->bookmarks->upsert(Bookmark{.id = Uuid::random().toString(),
                                            .title = "Handbook",
                                            .url = std::string("https://handbook.example/")});
        environment->sessionStore().saveNamed("Research", SessionSnapshot{});
        history.waitUntilMirrorLoaded();
    }
    // Signed in as this device, with tabs handed over from another device and
    // the tabs of two other devices (one with only closed tabs), as a sync
    // brings them in.
    void signInWithOtherDevices(int handoffCount = 3) {
        auto& services = environment->services();
        services.account().session =
            StoredSession{"token", AccountUser{"user", "Sync User", std::nullopt}, kThisDevice, 4'000'000'000'000.0};
        const Date now = std::chrono::system_clock::now();
        for (int i = 0; i < handoffCount; ++i) {
            HandoffItem item{.fromDeviceID = "phone",
                             .fromDeviceName = "Pixel",
                             .fromPlatform = i == 0 ? "ipados" : "android",
                             .id = "handoff-" + std::to_string(i),
                             .sentAt = now - std::chrono::minutes(10 * i),
                             .tabs = {{"Sent " + std::to_string(i), "https://sent" + std::to_string(i) + ".example/"},
                                      {"", "https://second.example/"}},
                             .toDeviceID = kThisDevice};
            store("handoff", item.id, item, i);
        }
        std::vector<RemoteTab> laptopTabs;
        for (int i = 0; i < 6; ++i)
            laptopTabs.push_back({"Plan " + std::to_string(i), "https://plan" + std::to_string(i) + ".example/"});
        store("tabs", "laptop", DeviceTabs{"laptop", "Work laptop", "macos", laptopTabs, now}, 10);
        store("tabs", "desk", DeviceTabs{"desk", "Desk", "linux", {{"Wiki", "https://wiki.example/"}},
                                         now - std::chrono::hours(1)}, 13);
        // The third device with open tabs, past the two the page shows.
        store("tabs", "old-phone", DeviceTabs{"old-phone", "Old phone", "android", {{"Map", "https://map.example/"}},
                                              now - std::chrono::hours(48)}, 14);
        store("tabs", "tablet", DeviceTabs{"tablet", "Old tablet", "ipados", {}, now}, 11);
        store("closed", "tablet", DeviceTabs{"tablet", "Old tablet", "ipados", {{"Gone", "https://gone.example/"}}, now},
              12);
        // What applying remote changes does.
        services.libraryRevision = services.libraryRevision() + 1;
    }
    // A record as a sync run stores what the server sent.
    template <typename T>
    void store(const std::string& collection, const std::string& key, const T& payload, int seq) {
        auto json = syncPayloadEncoder.encode(payload);
        ASSERT_TRUE(json.has_value());
        environment->services().mirror().storeRemote(collection, key, *json, 1'800'000'000, 100 + seq, false,
                                                     "remote-" + collection + key);
    }
    void addWorkspaceFavorite() {
        auto list = state->workspaces();
        for (auto& workspace : list)
            if (workspace.id == state->activeWorkspaceID())
                workspace.favorites.push_back(WorkspaceFavorite{.title = "Tracker", .url = "https://tracker.example/"});
        state->applyWorkspaces(list);
    }

    // A window whose start page shows the filled profile and library.
    StartPageSectionsView* openFilledPage() {
        StartPageView* page = openStartPage();
        if (!page || !page->sectionsColumn()) return nullptr;
        fill();
        page->sectionsColumn()->rebuild();
        // What filling set off has run: the widgets found next are the ones on screen.
        if (!runPendingWork()) return nullptr;
        return page->sectionsColumn();
    }

    StartPageView* openStartPage() {
        window = openWindow();
        if (!window) return nullptr;
        state = window->state();
        if (state->tabs().empty()) state->openTab(std::nullopt, true, nullptr, nullptr);
        tab = state->selectedTab();
        StartPageView* page = nullptr;
        runMainLoopUntil([&] {
            for (auto* view : descendants<TabContentView>(window->rootView()->contentArea()))
                if (view->tab() == tab) page = dynamic_cast<StartPageView*>(view->startPage());
            return page && page->get_mapped() && page->get_height() > 0;
        });
        return page;
    }

    // The column of the start page that shows `tab`, once it is on screen. The
    // page goes when its tab is no longer selected, and a new one comes back.
    StartPageSectionsView* shownColumn() {
        state->selectTab(tab);
        StartPageView* page = nullptr;
        runMainLoopUntil([&] {
            page = nullptr;
            for (auto* view : descendants<TabContentView>(window->rootView()->contentArea()))
                if (view->tab() == tab) page = dynamic_cast<StartPageView*>(view->startPage());
            return page && page->get_mapped() && page->sectionsColumn();
        });
        return page ? page->sectionsColumn() : nullptr;
    }

    std::vector<Kind> kinds(StartPageSectionsView& view) {
        std::vector<Kind> out;
        for (const auto& s : view.sections()) out.push_back(s.kind);
        return out;
    }
    // The tile buttons of a section, in order.
    std::vector<ContextMenuButton*> tiles(StartPageSectionsView& view, Kind kind) {
        std::vector<ContextMenuButton*> out;
        Gtk::Widget* frame = view.frameOf(kind);
        if (!frame) return out;
        for (auto* button : descendants<ContextMenuButton>(*frame)) out.push_back(button);
        return out;
    }
    std::vector<std::string> tileURLs(StartPageSectionsView& view, Kind kind) {
        std::vector<std::string> out;
        for (const auto& s : view.sections())
            if (s.kind == kind)
                for (const auto& t : s.tiles) out.push_back(t.url);
        return out;
    }
    // Opens the button's menu with a real secondary click; its labels.
    std::vector<std::string> openMenu(ContextMenuButton& button) {
        if (!clickOnScreen(button, 3)) return {};
        if (!runMainLoopUntil([&] { return button.menu() && button.menu()->get_mapped(); })) return {};
        auto labels = menuLabels(*button.menu());
        button.menu()->popdown();
        return labels;
    }
    // The whole window as drawn, in $QUARN_SCREENSHOT_DIR when set, once the
    // sections' entrance has finished.
    void shoot(const std::string& name) {
        if (!std::getenv("QUARN_SCREENSHOT_DIR")) return;
        ASSERT_TRUE(runMainLoopUntil([&] {
            for (auto* appear : descendants<VeruAppear>(*window->rootView()))
                if (appear->progress() < 1) return false;
            return true;
        }));
        saveScreenshot(window->window(), name + ".png");
    }
    // The page, top and then scrolled to its end, in both schemes: every section between them.
    void shootTopAndEnd(StartPageSectionsView& sections, ColorScheme scheme, const std::string& name) {
        if (!std::getenv("QUARN_SCREENSHOT_DIR")) return;
        VeruAppearance::force(window->window(), scheme);
        Gtk::ScrolledWindow* scroller = nullptr;
        for (auto* parent = sections.get_parent(); parent && !scroller; parent = parent->get_parent())
            scroller = dynamic_cast<Gtk::ScrolledWindow*>(parent);
        ASSERT_TRUE(scroller);
        auto adjustment = scroller->get_vadjustment();
        adjustment->set_value(0);
        shoot(name);
        adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
        shoot(name + "-end");
    }

    static constexpr const char* kThisDevice = "this-computer";

    std::shared_ptr<BrowserWindowController> window;
    std::shared_ptr<BrowserWindowState> state;
    std::shared_ptr<BrowserTab> tab;
};

// The buttons in a frame whose label is `text`.
std::vector<Gtk::Button*> buttonsLabelled(Gtk::Widget& frame, const std::string& text) {
    std::vector<Gtk::Button*> out;
    for (auto* button : descendants<Gtk::Button>(frame))
        if (button->get_label().raw() == text) out.push_back(button);
    return out;
}

std::vector<std::string> deviceCardIDs(Gtk::Widget& frame) {
    std::vector<std::string> ids;
    for (auto* card : descendants<PortalDeviceCard>(frame)) ids.push_back(card->device().id);
    return ids;
}

bool contains(const std::vector<std::string>& list, const std::string& value) {
    return std::ranges::find(list, value) != list.end();
}

// The texts of the labels in a widget, in order.
std::vector<std::string> texts(Gtk::Widget& widget) {
    std::vector<std::string> out;
    for (auto* label : descendants<Gtk::Label>(widget)) out.push_back(label->get_text());
    return out;
}

TEST_F(StartPageSectionsGui, EverySectionInOrderLightAndDark) {
    StartPageSectionsView* column = openFilledPage();
    ASSERT_TRUE(column);
    signInWithOtherDevices();
    addWorkspaceFavorite();
    // A closed tab with an address for the last list.
    auto closing = state->openTab(*Url::parse("https://closed.example/"), false, nullptr, nullptr);
    state->closeTab(closing);
    StartPageSectionsView& sections = *column;
    ASSERT_TRUE(runMainLoopUntil([&] {
        return sections.frameOf(Kind::recentlyClosed) && sections.frameOf(Kind::handoffs) &&
               sections.frameOf(Kind::workspaceFavorites);
    }));
    EXPECT_EQ(kinds(sections),
              (std::vector<Kind>{Kind::handoffs, Kind::workspaces, Kind::favorites, Kind::workspaceFavorites,
                                 Kind::frequentlyVisited, Kind::recentlyVisited, Kind::recentSearches,
                                 Kind::otherDevices, Kind::recentSessions, Kind::bookmarks, Kind::readingList,
                                 Kind::recentlyClosed, Kind::privacyCard, Kind::privacyNote}));
    // The widgets stand in the same order.
    Gtk::Widget* child = sections.get_first_child();
    for (const auto& s : sections.sections()) {
        ASSERT_TRUE(child);
        EXPECT_EQ(child, sections.frameOf(s.kind)) << int(s.kind);
        child = child->get_next_sibling();
    }
    EXPECT_EQ(tiles(sections, Kind::frequentlyVisited).size(), 8u);
    EXPECT_EQ(tiles(sections, Kind::recentlyVisited).size(), 4u);
    // Three hand-offs show the two newest; the device with only closed tabs is not listed.
    EXPECT_EQ(buttonsLabelled(*sections.frameOf(Kind::handoffs), "Open 2 Tabs").size(), 2u);
    // The first two devices with open tabs, newest first, as Portal cards; the device with only closed tabs is not listed.
    EXPECT_EQ(deviceCardIDs(*sections.frameOf(Kind::otherDevices)), (std::vector<std::string>{"laptop", "desk"}));
    // Signed in with synchronisation on: the note says what leaves the computer.
    EXPECT_EQ(texts(*sections.frameOf(Kind::privacyNote)),
              std::vector<std::string>{"No telemetry. What you synchronize is encrypted on this computer before it "
                                       "leaves it."});

    shootTopAndEnd(sections, ColorScheme::light, "start-page-sections-light");
    shootTopAndEnd(sections, ColorScheme::dark, "start-page-sections-dark");
}

TEST_F(StartPageSectionsGui, TilesOpenHereAndTheirMenusEditAtOnce) {
    StartPageSectionsView* column = openFilledPage();
    ASSERT_TRUE(column);
    StartPageSectionsView& sections = *column;

    // Each kind of tile lists its own menu.
    auto favorites = tiles(sections, Kind::favorites);
    ASSERT_EQ(favorites.size(), 2u);
    EXPECT_EQ(openMenu(*favorites.front()),
              (std::vector<std::string>{"Open in New Tab", "Copy Link", "Remove from Favorites"}));
    auto frequent = tiles(sections, Kind::frequentlyVisited);
    ASSERT_FALSE(frequent.empty());
    EXPECT_EQ(openMenu(*frequent.front()), (std::vector<std::string>{"Open in New Tab", "Copy Link",
                                                                    "Add to Favorites", "Remove from History"}));
    auto bookmarks = tiles(sections, Kind::bookmarks);
    ASSERT_EQ(bookmarks.size(), 1u);
    EXPECT_EQ(openMenu(*bookmarks.front()),
              (std::vector<std::string>{"Open in New Tab", "Copy Link", "Add to Favorites"}));

    // Copy Link puts the address on the clipboard.
    ASSERT_TRUE(bookmarks.front()->chooseMenuItem("Copy Link"));
    std::optional<std::string> copied;
    window->window().get_clipboard()->read_text_async([&](const Glib::RefPtr<Gio::AsyncResult>& result) {
        copied = window->window().get_clipboard()->read_text_finish(result);
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return copied.has_value(); }));
    EXPECT_EQ(*copied, "https://handbook.example/");

    // Add to Favorites: the page shows it at once, and its menu changes.
    const std::string top = tileURLs(sections, Kind::frequentlyVisited).front();
    ASSERT_TRUE(frequent.front()->chooseMenuItem("Add to Favorites"));
    ASSERT_TRUE(runMainLoopUntil([&] { return tileURLs(sections, Kind::favorites).size() == 3; }));
    EXPECT_EQ(tileURLs(sections, Kind::favorites).back(), top);
    frequent = tiles(sections, Kind::frequentlyVisited);
    EXPECT_EQ(openMenu(*frequent.front()),
              (std::vector<std::string>{"Open in New Tab", "Copy Link", "Remove from History"}));
    favorites = tiles(sections, Kind::favorites);
    ASSERT_TRUE(favorites.back()->chooseMenuItem("Remove from Favorites"));
    ASSERT_TRUE(runMainLoopUntil([&] { return tileURLs(sections, Kind::favorites).size() == 2; }));

    // Remove from History: gone from both history sections and the address bar's suggestions.
    auto& history = *state->profile->history;
    const std::string host = Url::parse(top)->host();
    ASSERT_FALSE(history.suggest(host, 5).empty());
    ASSERT_TRUE(tiles(sections, Kind::frequentlyVisited).front()->chooseMenuItem("Remove from History"));
    ASSERT_TRUE(runMainLoopUntil([&] {
        auto most = tileURLs(sections, Kind::frequentlyVisited);
        return std::ranges::find(most, top) == most.end();
    }));
    auto recent = tileURLs(sections, Kind::recentlyVisited);
    EXPECT_EQ(std::ranges::find(recent, top), recent.end());
    EXPECT_TRUE(history.suggest(host, 5).empty());

    // A click loads the tile's address in this very tab.
    const size_t tabCount = state->tabs().size();
    auto first = tiles(sections, Kind::frequentlyVisited).front();
    const std::string address = tileURLs(sections, Kind::frequentlyVisited).front();
    ASSERT_TRUE(clickOnScreen(*first));
    ASSERT_TRUE(runMainLoopUntil([&] { return tab->url().has_value(); }));
    EXPECT_EQ(tab->url()->absoluteString(), address);
    EXPECT_EQ(state->tabs().size(), tabCount);
}

TEST_F(StartPageSectionsGui, RowsReopenOpenTheSessionsPanelAndTheCardFollowsTheBlocker) {
    StartPageSectionsView* column = openFilledPage();
    ASSERT_TRUE(column);
    ASSERT_TRUE(runPendingWork());

    // A session row opens the sidebar on the sessions panel.
    state->sidebarVisible = false;
    Gtk::Widget* frame = column->frameOf(Kind::recentSessions);
    ASSERT_TRUE(frame);
    auto rows = descendants<LibraryRow>(*frame);
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_TRUE(clickOnScreen(*rows.front()));
    ASSERT_TRUE(runMainLoopUntil([&] { return state->sidebarVisible() && state->sidebarPanel() == SidebarPanel::sessions; }));

    // A closed-tab row reopens the tab, selected.
    auto closing = state->openTab(*Url::parse("https://closed.example/"), false, nullptr, nullptr);
    state->closeTab(closing);
    ASSERT_TRUE(runMainLoopUntil([&] { return column->frameOf(Kind::recentlyClosed) != nullptr; }));
    ASSERT_TRUE(runPendingWork());
    rows = descendants<LibraryRow>(*column->frameOf(Kind::recentlyClosed));
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_TRUE(clickOnScreen(*rows.front()));
    ASSERT_TRUE(runMainLoopUntil([&] {
        auto selected = state->selectedTab();
        return selected && selected->url() && selected->url()->absoluteString() == "https://closed.example/";
    }));
    EXPECT_TRUE(state->recentlyClosed().empty());

    // The privacy card follows the blocker's rules and the switch.
    column = shownColumn();
    ASSERT_TRUE(column);
    auto cellValue = [&] {
        for (const auto& s : column->sections())
            if (s.kind == Kind::privacyCard) return s.cells.front().value;
        return std::string();
    };
    environment->blocker().ruleCount = 4321;
    ASSERT_TRUE(runMainLoopUntil([&] { return cellValue() == "4321"; }));
    AppSettings settings = environment->settings();
    settings.contentBlockerEnabled = false;
    environment->setSettings(settings);
    ASSERT_TRUE(runMainLoopUntil([&] { return cellValue() == "Off"; }));
}

TEST_F(StartPageSectionsGui, HandOffBannersOpenTheirTabsAndDismiss) {
    StartPageSectionsView* column = openFilledPage();
    ASSERT_TRUE(column);
    signInWithOtherDevices();
    ASSERT_TRUE(runMainLoopUntil([&] { return column->frameOf(Kind::handoffs) != nullptr; }));
    auto handoffIDs = [&] {
        std::vector<std::string> ids;
        for (const auto& s : column->sections())
            if (s.kind == Kind::handoffs)
                for (const auto& item : s.handoffs) ids.push_back(item.id);
        return ids;
    };
    EXPECT_EQ(handoffIDs(), (std::vector<std::string>{"handoff-0", "handoff-1"}));
    EXPECT_TRUE(contains(texts(*column->frameOf(Kind::handoffs)), "Sent from Pixel"));

    // Open 2 Tabs on the newest: both tabs open, the last one selected, and a toast says so.
    const size_t before = state->tabs().size();
    auto open = buttonsLabelled(*column->frameOf(Kind::handoffs), "Open 2 Tabs");
    ASSERT_EQ(open.size(), 2u);
    ASSERT_TRUE(pressButton(*open.front()));
    ASSERT_TRUE(runMainLoopUntil([&] { return state->tabs().size() == before + 2; }));
    ASSERT_TRUE(state->selectedTab()->url());
    EXPECT_EQ(state->selectedTab()->url()->absoluteString(), "https://second.example/");
    EXPECT_EQ(state->toast(), std::optional<std::string>("2 tabs opened from Pixel"));
    for (const auto& item : environment->services().library().handoffItems()) EXPECT_NE(item.id, "handoff-0");

    // Back on the start page, the next two are offered; Dismiss forgets one without opening anything.
    column = shownColumn();
    ASSERT_TRUE(column);
    EXPECT_EQ(handoffIDs(), (std::vector<std::string>{"handoff-1", "handoff-2"}));
    const size_t opened = state->tabs().size();
    auto dismiss = buttonsLabelled(*column->frameOf(Kind::handoffs), "Dismiss");
    ASSERT_FALSE(dismiss.empty());
    ASSERT_TRUE(pressButton(*dismiss.front()));
    ASSERT_TRUE(runMainLoopUntil([&] { return handoffIDs() == std::vector<std::string>{"handoff-2"}; }));
    EXPECT_EQ(state->tabs().size(), opened);
}

TEST_F(StartPageSectionsGui, DevicesShowTheSyncStatusAndCollapsedPortalCards) {
    StartPageSectionsView* column = openFilledPage();
    ASSERT_TRUE(column);
    signInWithOtherDevices();
    ASSERT_TRUE(runMainLoopUntil([&] { return column->frameOf(Kind::otherDevices) != nullptr; }));
    // Signing in may bring further rebuilds: the cards are read once the page has stopped changing.
    ASSERT_TRUE(runMainLoopUntil([&] {
        const int builds = column->buildCount();
        return runPendingWork() && waitForFrame(*column) && column->buildCount() == builds;
    }));
    Gtk::Widget& frame = *column->frameOf(Kind::otherDevices);

    // The header: the label, the window's sync status and the Portal button.
    auto status = descendants<SyncStatusLine>(frame);
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status.front()->text(), state->makePortalHost().syncDescription);
    EXPECT_EQ(buttonsLabelled(frame, "Portal").size(), 1u);

    // Collapsed: four of the laptop's six tabs, and its toggle leaves the card as it is.
    auto cards = descendants<PortalDeviceCard>(frame);
    ASSERT_EQ(cards.size(), 2u);
    PortalDeviceCard& laptop = *cards.front();
    EXPECT_EQ(descendants<PortalTabRow>(laptop).size(), PortalDeviceCard::kCollapsedTabs);
    EXPECT_EQ(laptop.menuTitles(),
              (std::vector<std::string>{"Open All 6 Tabs Here", "Send This Window's Tabs to Work laptop"}));
    ASSERT_TRUE(laptop.toggleButton());
    // Clicked at once: a keyboard activation completes only after 250 ms, and a late
    // sync status change that rebuilds the section in between takes the button away.
    bool toggled = false;
    laptop.toggleButton()->signal_clicked().connect([&] { toggled = true; });
    g_signal_emit_by_name(laptop.toggleButton()->gobj(), "clicked");
    ASSERT_TRUE(toggled);
    ASSERT_TRUE(runPendingWork());
    cards = descendants<PortalDeviceCard>(*column->frameOf(Kind::otherDevices));
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(descendants<PortalTabRow>(*cards.front()).size(), PortalDeviceCard::kCollapsedTabs);

    // A tab of the card opens through the window, in a new selected tab.
    const size_t before = state->tabs().size();
    auto rows = descendants<PortalTabRow>(*cards.front());
    ASSERT_FALSE(rows.empty());
    ASSERT_TRUE(clickOnScreen(*rows.front()));
    ASSERT_TRUE(runMainLoopUntil([&] { return state->tabs().size() == before + 1; }));
    ASSERT_TRUE(state->selectedTab()->url());
    EXPECT_EQ(state->selectedTab()->url()->absoluteString(), "https://plan0.example/");
}

TEST_F(StartPageSectionsGui, SearchChipsAndReadingRowsOfferTheirMenus) {
    StartPageSectionsView* column = openFilledPage();
    ASSERT_TRUE(column);
    StartPageSectionsView& sections = *column;

    // A search chip's menu holds one item, which removes the search from the page.
    auto chips = tiles(sections, Kind::recentSearches);
    ASSERT_EQ(chips.size(), 3u);
    EXPECT_EQ(openMenu(*chips.front()), std::vector<std::string>{"Remove from Search History"});
    auto queries = [&] {
        std::vector<std::string> out;
        for (const auto& s : sections.sections())
            if (s.kind == Kind::recentSearches)
                for (const auto& item : s.searches) out.push_back(item.query);
        return out;
    };
    const std::string newest = queries().front();
    ASSERT_TRUE(chips.front()->chooseMenuItem("Remove from Search History"));
    ASSERT_TRUE(runMainLoopUntil([&] { return queries().size() == 2; }));
    EXPECT_FALSE(contains(queries(), newest));

    // A reading row's menu opens in a new tab or copies the link.
    ASSERT_TRUE(runPendingWork());
    Gtk::Widget* frame = sections.frameOf(Kind::readingList);
    ASSERT_TRUE(frame);
    auto rows = descendants<LibraryRow>(*frame);
    ASSERT_EQ(rows.size(), 1u);
    std::vector<std::string> titles;
    for (const auto& item : rows.front()->menuItems()) titles.push_back(item.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Open in New Tab", "Copy Link"}));
    const size_t before = state->tabs().size();
    ASSERT_TRUE(rows.front()->chooseMenuItem("Open in New Tab"));
    ASSERT_TRUE(runMainLoopUntil([&] { return state->tabs().size() == before + 1; }));
    ASSERT_TRUE(state->selectedTab()->url());
    EXPECT_EQ(state->selectedTab()->url()->absoluteString(), "https://read.example/article");
}

TEST_F(StartPageSectionsGui, PrivacyCardAndNoteFollowTheSyncPhase) {
    StartPageSectionsView* column = openFilledPage();
    ASSERT_TRUE(column);
    StartPageSectionsView& sections = *column;
    auto syncValue = [&] {
        for (const auto& s : sections.sections())
            if (s.kind == Kind::privacyCard) return s.cells.back().value;
        return std::string();
    };
    EXPECT_EQ(syncValue(), "Signed out");
    EXPECT_EQ(texts(*sections.frameOf(Kind::privacyNote)),
              std::vector<std::string>{"Quarn Browser sends no telemetry. History, bookmarks and notes stay on this "
                                       "computer."});
    AppSettings settings = environment->settings();
    settings.syncEnabled = false;
    environment->setSettings(settings);
    ASSERT_TRUE(runMainLoopUntil([&] { return syncValue() == "Off"; }));
    EXPECT_EQ(environment->services().sync().phase().kind, SyncCoordinator::Phase::Case::off);
}

// The coordinator's clock: virtual time that notes every delay asked of it.
class RecordingClock : public ManualScheduler {
public:
    Task after(Duration delay, std::function<void()> fn) override {
        delays.push_back(std::chrono::duration<double>(delay).count());
        return ManualScheduler::after(delay, std::move(fn));
    }
    std::vector<double> delays;
};

// An account signed in against the loopback backend, with its session and key
// stored; made before the window fixture's environment, which reads them.
struct SignedInAccount {
    FakeBackend backend;
    FakeSyncServer server{backend};
    const SecretKey key = SecretKey::random();
    const FakeBackend::MintedSession minted = backend.mintSession("Sync User");
    std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();
    RecordingClock syncClock;

    SignedInAccount() {
        server.initialize(minted.userId, key);
        StoredSession session{minted.token, AccountUser{minted.userId, "Sync User", std::nullopt}, minted.deviceId,
                              AccountService::systemWallClock() + 3600e3};
        secrets->write(session.encode(), AccountService::kSessionItem);
        secrets->write(base64::encode(key.bytes()), AccountService::kAccountKeyItem);
    }
};

class StartPageSyncGui : protected SignedInAccount, public StartPageSectionsGui {
protected:
    StartPageSyncGui()
        : StartPageSectionsGui(Backend{backend.configuration(), backend.clientOptions(), secrets, &syncClock}) {}
};

TEST_F(StartPageSyncGui, ABurstOfEditsGivesOneSyncRequest) {
    // Signed in with its key, the coordinator started as the application starts it.
    environment->services().account().waitForStore();
    environment->services().sync().start();
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return environment->services().sync().phase().kind == SyncCoordinator::Phase::Case::idle; }));
    StartPageSectionsView* column = openFilledPage();
    ASSERT_TRUE(column);
    StartPageSectionsView& sections = *column;
    const size_t waiting = syncClock.pendingCount();
    syncClock.delays.clear();

    // Four edits in one go, the widgets taken before the page rebuilds.
    auto favorites = tiles(sections, Kind::favorites);
    auto frequent = tiles(sections, Kind::frequentlyVisited);
    auto chips = tiles(sections, Kind::recentSearches);
    ASSERT_FALSE(favorites.empty());
    ASSERT_GE(frequent.size(), 2u);
    ASSERT_FALSE(chips.empty());
    ASSERT_TRUE(favorites.front()->chooseMenuItem("Remove from Favorites"));
    ASSERT_TRUE(chips.front()->chooseMenuItem("Remove from Search History"));
    ASSERT_TRUE(frequent[0]->chooseMenuItem("Add to Favorites"));
    ASSERT_TRUE(frequent[1]->chooseMenuItem("Remove from History"));
    ASSERT_TRUE(runPendingWork());

    // Each edit asks with its own delay, and each request replaces the one before:
    // a single run waits.
    EXPECT_EQ(syncClock.delays, (std::vector<double>{4, 8, 4, 4}));
    EXPECT_EQ(syncClock.pendingCount(), waiting);
}

}  // namespace

