/*
 * Drives the history, bookmarks, notes and sessions panels of the sidebar inside real browser
 * windows whose tabs, website data and download prompts are fakes. A test puts data into the
 * profile's stores, shows a panel through the window state, and reads back its keys, shown state
 * and row widgets. Where a store was changed behind a panel that is already showing, the test
 * raises a revision on the window state and then lets the panel settle, which runs the pending
 * work and waits for a frame. Private windows share the fixture's environment, so what they write
 * can be looked up from the ordinary window. The last test fills all the stores and saves a light
 * and a dark picture of each panel.
 */
#include "app/AppEnvironment.hpp"
#include "app/AppWindowEnvironment.hpp"
#include "app/InMemorySecretStore.hpp"
#include "app/NotesStore.hpp"
#include "app/ProfileDatabase.hpp"
#include "app/ProfileContext.hpp"
#include "base/Url.hpp"
#include "design/components/StateView.hpp"
#include "design/components/TransitionSlot.hpp"
#include "design/components/VeruRowText.hpp"
#include "flow/FlowStore.hpp"
#include "library/BookmarkStore.hpp"
#include "library/HistoryStore.hpp"
#include "support/FakeWebsiteDataStores.hpp"
#include "support/ScratchFolder.hpp"
#include "support/gui/ColorSchemeForTest.hpp"
#include "support/gui/WidgetLookup.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/PointerClicks.hpp"
#include "support/gui/Screenshots.hpp"
#include "support/tabs/FakeDownloadPrompts.hpp"
#include "support/tabs/FakeFileLauncher.hpp"
#include "support/tabs/FakeTabPlatform.hpp"
#include "tabs/BrowserTab.hpp"
#include "views/app/BrowserWindow.hpp"
#include "views/app/BrowserWindowController.hpp"
#include "views/app/BrowserWindowHost.hpp"
#include "views/sidebar/BookmarksPanel.hpp"
#include "views/sidebar/HistoryPanel.hpp"
#include "views/sidebar/KeyedList.hpp"
#include "views/sidebar/NotesPanel.hpp"
#include "views/sidebar/SessionsPanel.hpp"
#include "views/sidebar/SidebarView.hpp"
#include "views/window/BrowserRootView.hpp"
#include "windows/BrowserWindowState.hpp"
#include "windows/SessionStore.hpp"

#include <adwaita.h>
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <fstream>
#include <string>
#include <vector>

using namespace quarn;

namespace {

// The row's context menu once it is on screen, or null when it never shows.
Gtk::PopoverMenu* shownMenu(Gtk::Widget& row) {
    // The menu is looked up anew on each turn of the loop, since it may not exist yet when the
    // wait begins. The result of the wait is dropped: the check on the return line decides, so a
    // menu that was found but never mapped also gives null.
    Gtk::PopoverMenu* menu = nullptr;
    test::runMainLoopUntil([&] {
        auto found = test::descendants<Gtk::PopoverMenu>(row);
        menu = found.empty() ? nullptr : found.front();
        return menu && menu->get_mapped();
    });
    return menu && menu->get_mapped() ? menu : nullptr;
}

// Real browser windows over fake tabs and a profile on a temporary root; the
// panels are driven through their widgets' handlers.
class LibraryPanelsGui : public ::testing::Test {
protected:
    // The host went into env's platform before it could know env, so the two are joined here,
    // ahead of the first window that env is asked to open.
    LibraryPanelsGui() {
        host->connect(env, windowEnvironment);
        window = open(false);
        state = window->state();
    }
    ~LibraryPanelsGui() override {
        // The flag is up before the first window closes. The work that closing leaves behind is
        // run here because the fixture's members still exist during this body and are destroyed
        // right after it.
        env.isTerminating = true;
        for (const auto& open : env.windows()) open->close();
        EXPECT_TRUE(test::runPendingWork());
    }

    // The environment hands back its general window type; the cast yields null for a window of any
    // other kind.
    std::shared_ptr<BrowserWindowController> open(bool isPrivate) {
        return std::dynamic_pointer_cast<BrowserWindowController>(
            env.openWindow(std::nullopt, isPrivate, std::nullopt, std::nullopt));
    }
    // Shows the panel in the window and lets it lay its rows out.
    template <class Panel>
    Panel& show(SidebarPanel panel, BrowserWindowController& controller) {
        // The panel view is read straight after the state is set, with no main loop run in
        // between, so the sidebar has to swap its panel during the assignment. The cast then
        // checks that the view is of the type the test asked for.
        auto& windowState = *controller.state();
        windowState.sidebarVisible = true;
        windowState.sidebarPanel = panel;
        auto* view = dynamic_cast<Panel*>(controller.rootView()->sidebar().panelView());
        EXPECT_NE(view, nullptr);
        settle(*view);
        return *view;
    }
    template <class Panel>
    Panel& show(SidebarPanel panel) {
        return show<Panel>(panel, *window);
    }
    static void settle(Gtk::Widget& widget) {
        // The order matters: work queued by a state change runs first, so that the frame after it
        // lays out the outcome. Positions, sizes and mapped widgets can be read only after that
        // frame.
        EXPECT_TRUE(test::runPendingWork());
        EXPECT_TRUE(test::waitForFrame(widget));
    }
    // A folder "Trips" holding bookmarks a, b and c ("Page a" … at a.example …,
    // a first, b and c at one position), each with `tags`; its id.
    std::string addTripsFolder(const std::string& tags) {
        auto& store = *state->profile->bookmarks;
        auto folder = store.addFolder("Trips", std::nullopt);
        EXPECT_TRUE(folder);
        // An ASSERT needs a function that returns void, so a failure is recorded by the EXPECT
        // above and passed on as an empty id, which callers assert on.
        if (!folder) return {};
        // The rows go straight into the table, which fixes their ids and gives all three the same
        // creation time. With a at position 0 and both b and c at 1, neither position nor time
        // orders b against c.
        for (const char* id : {"a", "b", "c"})
            store.db()->execute("INSERT INTO bookmarks(id, parent_id, is_folder, title, url, position, created_at, tags) "
                                "VALUES(?, ?, 0, ?, ?, ?, 1700000000, ?)",
                                {std::string(id), folder->id, std::string("Page ") + id,
                                 std::string("https://") + id + ".example/", std::string(id) == "a" ? 0 : 1, tags});
        return folder->id;
    }
    // The title of the state view a widget shows, when it shows one.
    static std::string stateTitle(Gtk::Widget& root) {
        // Walks the widgets depth first and skips whatever is not mapped, so a state view that is
        // hidden is not read. In the first state view it takes the first mapped label with text,
        // which is the title when the title comes before any explanation. The result is empty when
        // no state view is on screen, and a test can rely on that as well.
        std::string found;
        std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& widget) {
            if (!found.empty() || !widget.get_mapped()) return;
            if (dynamic_cast<StateView*>(&widget)) {
                std::function<void(Gtk::Widget&)> firstLabel = [&](Gtk::Widget& w) {
                    for (Gtk::Widget* c = w.get_first_child(); c && found.empty(); c = c->get_next_sibling()) {
                        // A label that is empty or not mapped does not count as a match; the
                        // search goes through it like any other widget and on to its siblings.
                        if (auto* label = dynamic_cast<Gtk::Label*>(c); label && label->get_mapped() &&
                                                                       !label->get_text().empty())
                            found = label->get_text();
                        else
                            firstLabel(*c);
                    }
                };
                firstLabel(widget);
                return;
            }
            for (Gtk::Widget* child = widget.get_first_child(); child; child = child->get_next_sibling()) walk(*child);
        };
        walk(root);
        return found;
    }
    std::vector<std::string> keys(KeyedList& list) { return list.keys(); }
    // Visits on one day in any zone: minutes before noon of a fixed day.
    void visit(const std::string& address, std::chrono::minutes ago, const std::string& title = "") {
        // A larger number of minutes means an older visit: 50 is recorded at 11:10 UTC and 20 at
        // 11:40, so the second is the newer of the two. A failed assertion leaves only this
        // helper, not the test that called it.
        ASSERT_TRUE(state->profile->history->recordVisit(*Url::parse(address), title,
                                                          *parseISO8601("2026-12-10T12:00:00Z") - ago));
    }
    std::vector<std::string> flowURLs() {
        std::vector<std::string> out;
        for (const auto& node : state->profile->flow->trail().nodes) out.push_back(node.url);
        return out;
    }
    // Emits the signal itself, so the handlers have run when this returns, and the button need not
    // be in view or under a pointer.
    static void click(Gtk::Button& button) { g_signal_emit_by_name(button.gobj(), "clicked"); }
    static bool drop(const Glib::RefPtr<Gtk::DropTarget>& target, const std::string& text) {
        // Runs the target's drop handlers as GTK does at the end of a drag, without the pointer
        // motion before it. The emission is variadic, so the coordinates must be written as
        // doubles, and its last argument is where the handler's answer goes. The value keeps its
        // own copy of the text until it is unset.
        GValue value = G_VALUE_INIT;
        g_value_init(&value, G_TYPE_STRING);
        g_value_set_string(&value, text.c_str());
        gboolean accepted = FALSE;
        g_signal_emit_by_name(target->gobj(), "drop", &value, 1.0, 1.0, &accepted);
        g_value_unset(&value);
        return accepted;
    }

    // Members are built in this order and each leans on those above: the data stores on the clock
    // of the tabs, env on the folder, the clock, the data stores and the host, and the window
    // environment on env. Destruction runs the other way, so the window and its state go first and
    // the scratch folder last. Keep the order when adding a member.
    test::ScratchFolder root;
    test::FakeTabPlatform tabs;
    test::FakeWebsiteDataStores dataStores{tabs.clock};
    std::shared_ptr<BrowserWindowHost> host = std::make_shared<BrowserWindowHost>();
    AppEnvironment env{root.path(), std::make_shared<InMemorySecretStore>(),
                       AppEnvironment::Platform{tabs.clock, dataStores, nullptr,
                                                std::make_shared<test::FakeDownloadPrompts>(),
                                                std::make_shared<test::FakeFileLauncher>(), nullptr, host}};
    AppWindowEnvironment windowEnvironment{env, tabs};
    std::shared_ptr<BrowserWindowController> window;
    std::shared_ptr<BrowserWindowState> state;
};

// ---- History

TEST_F(LibraryPanelsGui, HistoryStatesAndOpeningVisits) {
    auto& empty = show<HistoryPanel>(SidebarPanel::history);
    EXPECT_EQ(empty.shownState(), "empty");
    EXPECT_EQ(stateTitle(empty), "No history yet");
    EXPECT_EQ(empty.footer()->get_text(), "0 visits");

    auto privateWindow = open(true);
    auto& notice = show<HistoryPanel>(SidebarPanel::history, *privateWindow);
    EXPECT_EQ(notice.shownState(), "private");
    EXPECT_EQ(stateTitle(notice), "History is not recorded");
    privateWindow->close();

    visit("https://a.example/", std::chrono::minutes(5), "A");
    // The ordinary window has shown its history panel since before this visit was recorded; the
    // raised revision tells it that the history has changed.
    state->historyRevision = state->historyRevision() + 1;
    auto& panel = show<HistoryPanel>(SidebarPanel::history);
    settle(panel);
    ASSERT_EQ(panel.shownState(), "list");
    // The row at index 0 is not a visit, so the first visit is at 1. The deletion test below shows
    // the same count: four visits make five rows.
    const int64_t id = panel.content().rows.at(1).visit->id;
    LibraryRow* row = panel.visitRow(id);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->get_tooltip_text(), "https://a.example/");
    // A group named by the title, as the box it was before, around one text with the site's letter.
    EXPECT_TRUE(gtk_test_accessible_has_role(GTK_ACCESSIBLE(row->gobj()), GTK_ACCESSIBLE_ROLE_GROUP));
    const auto texts = test::descendants<VeruRowText>(*row);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->title(), "A");
    EXPECT_TRUE(texts[0]->hasFavicon());
    EXPECT_EQ(texts[0]->faviconLetter(), "A");

    // Ctrl-click opens a new selected tab even with a tab selected.
    const size_t before = state->tabs().size();
    // A tab is already selected here, so the click could have loaded the address into it. The
    // larger count and the new selection show that it did not.
    ASSERT_TRUE(state->selectedTab());
    row->click(true);
    ASSERT_EQ(state->tabs().size(), before + 1);
    EXPECT_EQ(state->selectedTab(), state->tabs().back());
    EXPECT_EQ(state->selectedTab()->url()->absoluteString(), "https://a.example/");

    // A plain click with no selected tab also opens one.
    state->selectedTabID = std::nullopt;
    row->click(false);
    EXPECT_EQ(state->tabs().size(), before + 2);
    EXPECT_EQ(state->selectedTab(), state->tabs().back());
}

// The pointer's buttons as a user presses them on a row: the primary one opens
// the visit (in a new tab with Ctrl held), the secondary one only opens the
// menu, the middle one does nothing.
TEST_F(LibraryPanelsGui, ARowAnswersEachPointerButtonWithItsOwnAction) {
    visit("https://a.example/", std::chrono::minutes(5), "A");
    auto& panel = show<HistoryPanel>(SidebarPanel::history);
    ASSERT_EQ(panel.shownState(), "list");
    LibraryRow* row = panel.visitRow(panel.content().rows.at(1).visit->id);
    ASSERT_NE(row, nullptr);
    // This tab is opened as the selected one, so it is where a primary click would load its visit.
    // Its address is checked after each other button to show that it was left alone.
    auto other = state->openTab(*Url::parse("https://other.example/"), true, nullptr, nullptr);
    // Gives an empty text for a missing tab or one without an address, so that the waits below go
    // on polling instead of reading through null.
    auto shown = [](const std::shared_ptr<BrowserTab>& tab) {
        return tab && tab->url() ? tab->url()->absoluteString() : std::string();
    };
    const size_t before = state->tabs().size();

    // The last argument is the button as GTK numbers them: 2 is the middle one, 3 the secondary
    // one. Neither may change the number of tabs, which is compared once the menu has been seen
    // and closed.
    ASSERT_TRUE(test::clickWidget(GTK_WIDGET(row->gobj()), 1, 2));
    ASSERT_TRUE(test::clickWidget(GTK_WIDGET(row->gobj()), 1, 3));
    Gtk::PopoverMenu* menu = shownMenu(*row);
    ASSERT_NE(menu, nullptr);
    menu->popdown();
    // The menu must be off the screen before the next press, because an open popover takes a click
    // outside it as the sign to close.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !menu->get_mapped(); }));
    EXPECT_EQ(state->tabs().size(), before);
    EXPECT_EQ(shown(other), "https://other.example/");

    ASSERT_TRUE(test::clickAt(GTK_WIDGET(row->gobj()), 40, 10, 1, "ctrl", 1));
    // A pointer click reaches the row through the main loop, unlike a direct call to the row's
    // click, so the outcome has to be waited for.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return state->tabs().size() == before + 1; }));
    EXPECT_EQ(shown(state->selectedTab()), "https://a.example/");
    EXPECT_EQ(shown(other), "https://other.example/");

    // The middle button between the two primary clicks keeps them from counting as a double click.
    state->selectedTabID = other->id;
    ASSERT_TRUE(test::clickWidget(GTK_WIDGET(row->gobj()), 1, 2));
    ASSERT_TRUE(test::clickAt(GTK_WIDGET(row->gobj()), 40, 10, 1, "", 1));
    // With a tab selected and no Ctrl held, the visit loads into that tab: its address changes and
    // the count stays at the one tab that the Ctrl-click added.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return shown(other) == "https://a.example/"; }));
    EXPECT_EQ(state->tabs().size(), before + 1);
}

// A row is filled while the pointer is over it, and only then.
TEST_F(LibraryPanelsGui, ARowIsHighlightedWhileThePointerIsOverIt) {
    visit("https://a.example/", std::chrono::minutes(5), "A");
    auto& panel = show<HistoryPanel>(SidebarPanel::history);
    LibraryRow* row = panel.visitRow(panel.content().rows.at(1).visit->id);
    ASSERT_NE(row, nullptr);
    // A corner of the row, left of its text: the fill and nothing else. The
    // frame is asked for elsewhere, so the row is drawn again only if it asked.
    auto corner = [&] {
        EXPECT_TRUE(test::waitForFrame(*panel.footer()));
        return test::widgetPixels(*row).at(3, row->get_height() / 2);
    };
    // Each round ends with the pointer where the first starts it.
    ASSERT_TRUE(test::moveTo(GTK_WIDGET(panel.footer()->gobj()), 5, 5));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !row->isHovering(); }));
    // The row's own resting colour is the reference, so no colour of a theme is written down here.
    // Under the pointer the corner must differ from it, and after the pointer leaves it must match
    // it exactly.
    const uint32_t plain = corner();
    // A single round would also pass with a fill that works only once; the second starts from a
    // row that the pointer has already left.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(test::moveTo(GTK_WIDGET(row->gobj()), 40, 10));
        ASSERT_TRUE(test::runMainLoopUntil([&] { return row->isHovering(); }));
        EXPECT_NE(corner(), plain);
        ASSERT_TRUE(test::moveTo(GTK_WIDGET(panel.footer()->gobj()), 5, 5));
        ASSERT_TRUE(test::runMainLoopUntil([&] { return !row->isHovering(); }));
        EXPECT_EQ(corner(), plain);
    }
}

// Newest first, the rows after the heading are a.example/page (20 minutes), sub.a.example (30),
// ba.example (40) and a.example/page again (50). The hosts are chosen to end alike: deleting by
// sub.a.example must leave a.example, and deleting by a.example must leave ba.example, which a
// bare comparison of endings would take along.
TEST_F(LibraryPanelsGui, DeletingVisitsFromTheirRows) {
    visit("https://a.example/page", std::chrono::minutes(50));
    visit("https://ba.example/", std::chrono::minutes(40));
    visit("https://sub.a.example/", std::chrono::minutes(30));
    visit("https://a.example/page", std::chrono::minutes(20));
    // Flow gets a node for two of the addresses. Deleting one visit to a.example/page must remove
    // that page's node and leave the one of ba.example.
    state->profile->flow->change([](FlowTrail& trail) {
        trail.recordVisit("https://a.example/page", "", Uuid::random(), FlowTransition::typed(),
                          std::chrono::system_clock::now());
        trail.recordVisit("https://ba.example/", "", Uuid::random(), FlowTransition::typed(),
                          std::chrono::system_clock::now());
    });
    auto& panel = show<HistoryPanel>(SidebarPanel::history);
    ASSERT_EQ(panel.content().rows.size(), 5u);
    const int64_t newest = panel.content().rows[1].visit->id;
    LibraryRow* row = panel.visitRow(newest);
    ASSERT_NE(row, nullptr);
    std::vector<std::string> titles;
    for (const auto& item : row->menuItems()) titles.push_back(item.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Open in New Tab", "Delete This Visit",
                                                "Delete All Visits to a.example"}));

    ASSERT_TRUE(row->chooseMenuItem("Delete This Visit"));
    settle(panel);
    // One row goes; the other visit to the address stays, its Flow nodes do not.
    EXPECT_EQ(keys(*panel.list()).size(), 4u);
    EXPECT_EQ(panel.visitRow(newest), nullptr);
    EXPECT_EQ(flowURLs(), (std::vector<std::string>{"https://ba.example/"}));
    EXPECT_EQ(panel.footer()->get_text(), "3 visits");

    // With the newest visit gone, index 1 now holds sub.a.example.
    row = panel.visitRow(panel.content().rows[1].visit->id);
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(row->chooseMenuItem("Delete All Visits to sub.a.example"));
    settle(panel);
    // The last row is the oldest visit, the a.example/page of 50 minutes ago. It also shows that
    // deleting by the subdomain did not reach its parent. Once it goes, the heading and ba.example
    // remain, which makes two rows.
    row = panel.visitRow(panel.content().rows.back().visit->id);
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(row->chooseMenuItem("Delete All Visits to a.example"));
    settle(panel);
    ASSERT_EQ(panel.content().rows.size(), 2u);
    EXPECT_EQ(panel.content().rows[1].visit->url, "https://ba.example/");

    // A search follows the query at once; clearing it brings the list back.
    panel.query() = "zzz";
    // The shown state changes during the assignment to the query, so it is read at once. The title
    // further down needs the frame first, because only mapped widgets are read for it.
    EXPECT_EQ(panel.shownState(), "empty");
    settle(panel);
    EXPECT_EQ(stateTitle(panel), "No result");
    panel.query() = "";
    EXPECT_EQ(panel.shownState(), "list");
}

// The context menu as a user opens it: a secondary click on a row shows its
// entries, and the chosen one runs once the menu has gone.
TEST_F(LibraryPanelsGui, ARowsMenuOpensOnASecondaryClickAndRunsTheChosenEntry) {
    visit("https://a.example/page", std::chrono::minutes(20));
    visit("https://b.example/", std::chrono::minutes(10));
    auto& panel = show<HistoryPanel>(SidebarPanel::history);
    ASSERT_EQ(panel.content().rows.size(), 3u);
    const int64_t newest = panel.content().rows[1].visit->id;
    LibraryRow* row = panel.visitRow(newest);
    ASSERT_NE(row, nullptr);

    ASSERT_TRUE(test::clickWidget(GTK_WIDGET(row->gobj()), 1, 3));
    Gtk::PopoverMenu* menu = shownMenu(*row);
    ASSERT_NE(menu, nullptr);
    std::vector<std::string> labels;
    // A section in a menu model is an item that links to another model and stands for no entry of
    // its own. The function reads into it and goes on, so the labels come out in the order the
    // menu shows them.
    std::function<void(const Glib::RefPtr<Gio::MenuModel>&)> read = [&](const Glib::RefPtr<Gio::MenuModel>& model) {
        for (int i = 0; model && i < model->get_n_items(); ++i) {
            if (auto section = model->get_item_link(i, Gio::MenuModel::Link::SECTION)) {
                read(section);
                continue;
            }
            auto value = model->get_item_attribute(i, Gio::MenuModel::Attribute::LABEL, Glib::VARIANT_TYPE_STRING);
            labels.push_back(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(value).get());
        }
    };
    read(menu->get_menu_model());
    EXPECT_EQ(labels, (std::vector<std::string>{"Open in New Tab", "Delete This Visit", "Delete All Visits to b.example"}));

    // "Delete This Visit", as the menu's entry activates it.
    ASSERT_TRUE(row->activate_action("row.item-1"));
    // Activating the action directly does not close the menu as a click on its entry would, so it
    // is closed by hand. The action's number counts entries from 0, which makes item-1 the second
    // label read above. The wait covers the deletion, which runs only after the menu has gone.
    menu->popdown();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return panel.content().rows.size() == 2u; }));
    EXPECT_EQ(panel.content().rows[1].visit->url, "https://a.example/page");
    EXPECT_EQ(panel.visitRow(newest), nullptr);
}

// ---- Bookmarks

TEST_F(LibraryPanelsGui, BookmarkFoldersDeleteWithEverythingBelow) {
    auto& empty = show<BookmarksPanel>(SidebarPanel::bookmarks);
    EXPECT_EQ(empty.shownState(), "noBookmarks");
    EXPECT_EQ(stateTitle(empty), "No bookmarks yet");

    auto& store = *state->profile->bookmarks;
    auto folder = store.addFolder("Trips", std::nullopt);
    ASSERT_TRUE(folder);
    // The bookmark "deep" is put two folders down, so that deleting the outer folder has to reach
    // through the inner one.
    auto inner = store.addFolder("Inner", folder->id);
    ASSERT_TRUE(inner);
    store.db()->execute("INSERT INTO bookmarks(id, parent_id, is_folder, title, url, position, created_at, tags) "
                        "VALUES('deep', ?, 0, 'Deep one', 'https://deep.example/', 0, 1700000000, 'far')",
                        {inner->id});
    store.db()->execute("INSERT INTO bookmarks(id, parent_id, is_folder, title, url, position, created_at, tags) "
                        "VALUES('loose', NULL, 0, 'Loose', 'https://loose.example/', 5, 1700000001, '')");
    // Both bookmarks were written to the table directly while the panel was showing, so the panel
    // is told of them here.
    state->bookmarksRevision = state->bookmarksRevision() + 1;
    settle(empty);
    auto& panel = show<BookmarksPanel>(SidebarPanel::bookmarks);
    // The rows run depth first, each folder followed by what it holds. The tags row stands at the
    // top, with the tag of "deep" to show.
    EXPECT_EQ(keys(*panel.list()), (std::vector<std::string>{"tags", "folder:" + folder->id, "folder:" + inner->id,
                                                             "bookmark:deep", "bookmark:loose"}));
    ASSERT_NE(panel.row("deep"), nullptr);
    // Two folders deep the row starts 36 in; one folder deep, as "loose" is after the drop below,
    // it starts 12 in.
    EXPECT_EQ(panel.row("deep")->get_margin_start(), 36);

    // A drop on a folder moves the bookmark there; a tab's payload is refused.
    ASSERT_TRUE(panel.dropTargetOf(folder->id));
    EXPECT_FALSE(drop(panel.dropTargetOf(folder->id), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
    EXPECT_TRUE(drop(panel.dropTargetOf(folder->id), panel.dragPayloadOf("loose")));
    settle(panel);
    // This key stood last before the drop as well, so it is the margin on the next line that shows
    // the move into the folder.
    EXPECT_EQ(keys(*panel.list()).back(), "bookmark:loose");
    EXPECT_EQ(panel.row("loose")->get_margin_start(), 12);

    // A click folds a folder; the rows below it leave the list.
    panel.row(inner->id)->click(false);
    EXPECT_EQ(keys(*panel.list()), (std::vector<std::string>{"tags", "folder:" + folder->id, "folder:" + inner->id,
                                                             "bookmark:loose"}));

    // The search still finds the bookmark although the folder that holds it has just been folded.
    panel.query() = "deep";
    EXPECT_EQ(panel.shownState(), "results");
    panel.query() = "";
    settle(panel);
    // The folder now holds the inner folder with "deep" in it, and "loose" from the drop, so
    // deleting it empties the whole collection.
    ASSERT_TRUE(panel.row(folder->id)->chooseMenuItem("Delete Folder and Contents"));
    settle(panel);
    EXPECT_EQ(panel.shownState(), "noBookmarks");
    // The same text gave results before the deletion. This search and the one for the tag below
    // show that the bookmark is gone from the store and not just out of the tree.
    panel.query() = "deep";
    EXPECT_EQ(panel.shownState(), "noResult");
    panel.query() = "#far";
    EXPECT_EQ(panel.shownState(), "noResult");
}

// The panel's content and rows are what reading the store now gives.
static void expectLoadedAfresh(const BookmarksPanel& panel, BookmarkStore& store, const std::string& step) {
    // Two things are compared: the keyed rows, whose content decides which widgets are made again,
    // and the bookmarks behind them, from which rows are built. The bookmarks are compared by
    // value, because the panel and the fresh read may hold different objects. The sizes are
    // asserted first, so that the loop stays within both lists.
    const auto fresh = BookmarksPanelContent::load(store, "");
    EXPECT_EQ(panel.list()->rowsView().rows(), fresh.keyedRows()) << step;
    ASSERT_EQ(panel.content().rows.size(), fresh.rows.size()) << step;
    for (size_t i = 0; i < fresh.rows.size(); ++i) {
        EXPECT_EQ(*panel.content().rows[i].bookmark, *fresh.rows[i].bookmark) << step << " " << i;
        EXPECT_EQ(panel.content().rows[i].children, fresh.rows[i].children) << step << " " << i;
        EXPECT_EQ(panel.content().rows[i].tags, fresh.rows[i].tags) << step << " " << i;
    }
}

// Edits of titles, addresses and tags remake just the rows that show them; after
// every kind of change the panel shows exactly what a panel made afresh shows.
TEST_F(LibraryPanelsGui, BookmarkEditsRemakeOnlyTheirRowsAndMatchAFreshPanel) {
    auto& store = *state->profile->bookmarks;
    const std::string folderID = addTripsFolder("trip");
    ASSERT_FALSE(folderID.empty());
    auto& panel = show<BookmarksPanel>(SidebarPanel::bookmarks);
    auto titleOf = [&](const std::string& id) {
        auto* row = panel.row(id);
        auto texts = row ? test::descendants<VeruRowText>(*row) : std::vector<VeruRowText*>{};
        return texts.empty() ? std::string("(no row)") : texts.front()->title();
    };
    auto bookmark = [&](const std::string& id) { return store.fetch("SELECT * FROM bookmarks WHERE id = ?", {id}).at(0); };
    // An edit in the store reaches the panel of this test only when the revision is raised, so
    // each step below edits first and then calls this.
    auto raise = [&] {
        state->bookmarksRevision = state->bookmarksRevision() + 1;
        settle(panel);
    };
    // Builds a second panel outside any window for each step. It has no earlier rows to carry
    // over, which makes it the measure for the one that has been updated in place.
    auto expectAsFresh = [&](const char* step) {
        BookmarksPanel fresh(*state);
        EXPECT_EQ(panel.list()->rowsView().rows(), fresh.list()->rowsView().rows()) << step;
        expectLoadedAfresh(panel, store, step);
    };
    // The widgets are remembered by address: finding the same address after an edit means that the
    // row was kept and not made again.
    LibraryRow* a = panel.row("a");
    LibraryRow* c = panel.row("c");
    ASSERT_TRUE(a && c && panel.row("b"));

    auto edited = bookmark("b");
    edited.title = "Renamed";
    edited.url = "https://renamed.example/";
    edited.tags = {"trip", "new"};
    store.update(edited);
    raise();
    EXPECT_EQ(titleOf("b"), "Renamed");
    EXPECT_EQ(panel.dragPayloadOf("b"), "bookmark:b");
    EXPECT_EQ(panel.row("a"), a);
    EXPECT_EQ(panel.row("c"), c);
    // The tags row lists each tag once and in alphabetical order. The edit wrote "trip" before
    // "new", and a and c carry "trip" too, yet the list reads new, trip.
    EXPECT_EQ(panel.content().rows.front().tags, (std::vector<std::string>{"new", "trip"}));
    expectAsFresh("edit");

    // Renaming the folder changes the folder's own row only; the row of a below it must keep its
    // widget.
    auto renamed = bookmark(folderID);
    renamed.title = "Journeys";
    store.update(renamed);
    raise();
    expectAsFresh("folder renamed");
    EXPECT_EQ(panel.row("a"), a);

    store.db()->execute("INSERT INTO bookmarks(id, parent_id, is_folder, title, url, position, created_at, tags) "
                        "VALUES('d', NULL, 0, 'Page d', 'https://d.example/', 9, 1700000001, '')");
    raise();
    expectAsFresh("added");
    ASSERT_TRUE(store.move("d", folderID, 0));
    raise();
    expectAsFresh("moved");
    EXPECT_EQ(panel.row("d")->get_margin_start(), 12);
    // Deletes past the store's own methods, as the insert of "d" did, so the panel has to follow
    // changes in the table as well as those made through the store.
    store.db()->execute("DELETE FROM bookmarks WHERE id = 'a'");
    raise();
    expectAsFresh("deleted");
    EXPECT_EQ(panel.row("a"), nullptr);
    // Rows have been added, moved and deleted around c by now. One more plain edit checks that the
    // panel still finds the right row to make again after all of that.
    edited = bookmark("c");
    edited.title = "After all that";
    store.update(edited);
    raise();
    EXPECT_EQ(titleOf("c"), "After all that");
    expectAsFresh("edited again");
}

// The footer's import and export menu is made when first opened and offers both.
TEST_F(LibraryPanelsGui, TheBookmarksFooterMenuOffersImportAndExportWhenOpened) {
    auto& panel = show<BookmarksPanel>(SidebarPanel::bookmarks);
    auto buttons = test::descendants<Gtk::MenuButton>(panel);
    ASSERT_EQ(buttons.size(), 1u);
    Gtk::MenuButton& more = *buttons.front();
    // A GTK menu button stays insensitive while it has neither a popover nor a function to make
    // one. Being sensitive without a popover therefore shows that the menu is made on demand.
    EXPECT_EQ(more.get_popover(), nullptr);
    EXPECT_TRUE(more.get_sensitive());
    // The second opening must offer the same two entries again, neither missing nor doubled.
    for (int opening = 0; opening < 2; ++opening) {
        more.popup();
        auto* menu = dynamic_cast<Gtk::PopoverMenu*>(more.get_popover());
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(test::runMainLoopUntil([&] { return menu->get_mapped(); }));
        std::vector<std::string> labels;
        auto model = menu->get_menu_model();
        for (int i = 0; model && i < model->get_n_items(); ++i) {
            auto value = model->get_item_attribute(i, Gio::MenuModel::Attribute::LABEL, Glib::VARIANT_TYPE_STRING);
            labels.push_back(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(value).get());
        }
        EXPECT_EQ(labels, (std::vector<std::string>{"Import Bookmarks…", "Export Bookmarks…"}));
        menu->popdown();
        ASSERT_TRUE(test::runMainLoopUntil([&] { return !menu->get_mapped(); }));
    }
}

// Panels of one store opened one after another share the rows loaded once. An
// edit while two panels show them updates both; a panel opened after edits that
// no panel saw, or after a folder was closed, shows what a fresh read gives.
TEST_F(LibraryPanelsGui, PanelsSharingLoadedBookmarksFollowEditsLikeAFreshRead) {
    auto& store = *state->profile->bookmarks;
    const std::string folderID = addTripsFolder("");
    ASSERT_FALSE(folderID.empty());
    auto bookmark = [&](const std::string& id) { return store.fetch("SELECT * FROM bookmarks WHERE id = ?", {id}).at(0); };
    auto retitle = [&](const std::string& id, const std::string& title) {
        auto edited = bookmark(id);
        edited.title = title;
        store.update(edited);
    };
    auto& panel = show<BookmarksPanel>(SidebarPanel::bookmarks);
    auto second = std::make_unique<BookmarksPanel>(*state);
    // The addresses are compared, not the values: both panels must refer to one and the same
    // loaded content.
    EXPECT_EQ(&second->content(), &panel.content());

    retitle("b", "Both see this");
    // One raised revision has to reach both panels, including the second, which is in no window
    // and gets no frame of its own.
    state->bookmarksRevision = state->bookmarksRevision() + 1;
    settle(panel);
    expectLoadedAfresh(panel, store, "shown panel");
    expectLoadedAfresh(*second, store, "second panel");
    EXPECT_EQ(test::descendants<VeruRowText>(*panel.row("b")).front()->title(), "Both see this");

    // Edits no panel was told of, made while a panel holds the rows and while none does.
    second.reset();
    // No revision is raised for this edit or for those that follow. A new panel must notice by
    // itself that the rows loaded earlier are out of date.
    retitle("c", "Unseen edit");
    auto third = std::make_unique<BookmarksPanel>(*state);
    expectLoadedAfresh(*third, store, "after an edit, rows held");
    third.reset();
    retitle("a", "Unseen, rows free");
    third = std::make_unique<BookmarksPanel>(*state);
    expectLoadedAfresh(*third, store, "after an edit, rows free");
    third.reset();
    store.db()->execute("INSERT INTO bookmarks(id, parent_id, is_folder, title, url, position, created_at, tags) "
                        "VALUES('d', NULL, 0, 'Page d', 'https://d.example/', 9, 1700000001, 'late')");
    third = std::make_unique<BookmarksPanel>(*state);
    expectLoadedAfresh(*third, store, "after an insert");

    // A folder closed in one panel leaves the others' rows open.
    panel.row(folderID)->click(false);
    settle(panel);
    // This panel has not been told of the last edits, yet it is compared with a fresh read that
    // has the folder closed. Folding must therefore bring in those edits too.
    EXPECT_EQ(panel.list()->rowsView().rows(), BookmarksPanelContent::load(store, "", {folderID}).keyedRows());
    BookmarksPanel fourth(*state);
    expectLoadedAfresh(fourth, store, "other panel's folder closed");
    // Which folders are closed belongs to each panel and not to the rows they share: this panel
    // was open during the click and still shows the folder's contents.
    expectLoadedAfresh(*third, store, "third panel");
}

// A panel opened while the store still reads a large collection shows an empty
// list, never "No bookmarks yet", until the read is done, then every row with
// the edits made meanwhile. A panel opened after the read shows its rows at once.
TEST_F(LibraryPanelsGui, BookmarksStillBeingReadShowWhenReadyWithoutTheEmptyText) {
    const auto folder = root.path() / "large";
    {
        // The connection lives only in this block, so it is closed again before the profile opens
        // the same database.
        auto db = openProfileDatabase(folder / "profile.sqlite");
        db->execute("INSERT INTO bookmarks(id, is_folder, title, position, created_at) VALUES('f', 1, 'Folder', 0, 1)");
        // Makes b1 to b1200. The odd ones, such as b3, lie in the folder; for the even ones the
        // CASE has no ELSE and gives NULL, which puts them at the top level. Every fiftieth is
        // tagged, 24 in all.
        db->execute(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1200) "
            "INSERT INTO bookmarks(id, parent_id, is_folder, title, url, position, created_at, tags) "
            "SELECT 'b' || i, CASE WHEN i % 2 THEN 'f' END, 0, 'Page ' || i, 'https://site' || i || '.example/', i, "
            "100 + i, CASE WHEN i % 50 = 0 THEN 'fifty' ELSE '' END FROM n");
    }
    auto context = ProfileContext::open(Profile{}, folder, dataStores);
    auto& store = *context->bookmarks;
    auto windowState = BrowserWindowState::create(windowEnvironment, context);
    Gtk::Window window;
    window.set_default_size(280, 600);
    std::vector<std::string> emptyTexts;
    auto watch = [&](Gtk::Widget& panel) {
        // Every frame: any state view's text, which an empty list never has.
        panel.add_tick_callback([&emptyTexts, widget = &panel](const Glib::RefPtr<Gdk::FrameClock>&) {
            // A text that shows for a single frame would be gone before a check between steps
            // could see it, so each one is collected for the expectation at the end. Returning
            // true keeps the callback running for the next frame.
            if (auto text = stateTitle(*widget); !text.empty()) emptyTexts.push_back(text);
            return true;
        });
    };
    {
        // Holding the connection keeps the store's loader from reading past its first rows.
        std::unique_lock hold(store.db()->lock());
        // This is the condition the whole block rests on: had the read already finished, the
        // loading state below could not be observed.
        ASSERT_TRUE(store.isMirrorLoading());
        auto* panel = Gtk::make_managed<BookmarksPanel>(*windowState);
        watch(*panel);
        window.set_child(*panel);
        window.present();
        settle(*panel);
        EXPECT_EQ(panel->shownState(), "loading");
        EXPECT_TRUE(panel->list()->keys().empty());

        // The bookmark is edited in the table while the read is held up. The rows that appear
        // later must carry the new title, whether or not the loader had already passed this one.
        auto edited = store.fetch("SELECT * FROM bookmarks WHERE id = 'b3'").at(0);
        edited.title = "Edited while read";
        store.update(edited);
        windowState->bookmarksRevision = windowState->bookmarksRevision() + 1;
        settle(*panel);
        EXPECT_EQ(panel->shownState(), "loading");
        EXPECT_TRUE(panel->list()->keys().empty());
        ASSERT_TRUE(store.isMirrorLoading());
        // The lock has to go before the wait, because the loader needs the connection to finish
        // and the wait would otherwise never end.
        hold.unlock();

        store.waitUntilMirrorLoaded();
        // The panel loads again from the main loop, where the store posts its news.
        EXPECT_EQ(panel->shownState(), "loading");
        // The store's news sits on the fake clock until this call, so the panel turns from loading
        // to its tree exactly here, before any frame.
        tabs.clock.runPending();
        EXPECT_EQ(panel->shownState(), "tree");
        settle(*panel);
        expectLoadedAfresh(*panel, store, "after the read");
        ASSERT_TRUE(store.treeVersion());  // read from memory, with the edit
        auto* row = panel->row("b3");
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(test::descendants<VeruRowText>(*row).front()->title(), "Edited while read");
    }

    // With the bookmarks in memory the tree is there as soon as the panel is constructed. The
    // panel is watched before it goes into the window, so that its first frame counts too.
    auto* opened = Gtk::make_managed<BookmarksPanel>(*windowState);
    EXPECT_EQ(opened->shownState(), "tree");
    watch(*opened);
    window.set_child(*opened);
    settle(*opened);
    expectLoadedAfresh(*opened, store, "opened after the read");
    EXPECT_NE(opened->row("b3"), nullptr);
    EXPECT_TRUE(emptyTexts.empty()) << emptyTexts.front();
}

// ---- Notes

TEST_F(LibraryPanelsGui, TypingANoteCreatesItAndEmptyingItDeletesIt) {
    auto& noPage = show<NotesPanel>(SidebarPanel::notes);
    EXPECT_EQ(noPage.shownState(), "noPage");

    // The address has a fragment, while the note is looked up without one below: places within a
    // page share a single note.
    auto tab = state->openTab(*Url::parse("https://a.example/doc#top"), true, nullptr, nullptr);
    auto& panel = show<NotesPanel>(SidebarPanel::notes);
    // The note of a page arrives through the main loop, so typing waits until the editor has
    // finished loading it.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !panel.isLoading(); }));
    EXPECT_EQ(panel.shownState(), "page");
    auto& notes = *state->profile->notes;
    panel.editor()->get_buffer()->set_text("Remember this");
    ASSERT_TRUE(notes.note(*Url::parse("https://a.example/doc")));
    EXPECT_EQ(notes.note(*Url::parse("https://a.example/doc"))->body, "Remember this");
    // A text of nothing but white space counts as empty and deletes the note.
    panel.editor()->get_buffer()->set_text("  \n");
    EXPECT_FALSE(notes.note(*Url::parse("https://a.example/doc")));

    // Another page's note loads without being written back under the wrong key.
    notes.setNote("Other page", *Url::parse("https://b.example/"));
    // The editor still holds this text when the tab moves on. It must stay with the first page,
    // and filling the editor with the other page's note must not be taken for typing.
    panel.editor()->get_buffer()->set_text("First page");
    tab->load(*Url::parse("https://b.example/"), true);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !panel.isLoading(); }));
    EXPECT_EQ(panel.editor()->get_buffer()->get_text(), "Other page");
    EXPECT_EQ(notes.note(*Url::parse("https://b.example/"))->body, "Other page");
    EXPECT_EQ(notes.note(*Url::parse("https://a.example/doc"))->body, "First page");
    settle(panel);
    // The rows list the notes of other pages: the first page has one now, while the page in the
    // editor has none.
    ASSERT_NE(panel.noteRow("https://a.example/doc"), nullptr);
    EXPECT_EQ(panel.noteRow("https://b.example/"), nullptr);
}

// The window is closed right after the typing, with no main loop run in between, so the text must
// be stored by the edit itself or at the latest while closing. The note is then looked up through
// the ordinary window's profile, which shows that private windows write to the same notes.
TEST_F(LibraryPanelsGui, ANoteWrittenInAPrivateWindowRemainsAfterItCloses) {
    auto privateWindow = open(true);
    auto privateState = privateWindow->state();
    privateState->openTab(*Url::parse("https://secret.example/"), true, nullptr, nullptr);
    auto& panel = show<NotesPanel>(SidebarPanel::notes, *privateWindow);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !panel.isLoading(); }));
    panel.editor()->get_buffer()->set_text("kept");
    privateWindow->close();
    EXPECT_TRUE(test::runPendingWork());
    auto note = state->profile->notes->note(*Url::parse("https://secret.example/"));
    ASSERT_TRUE(note);
    EXPECT_EQ(note->body, "kept");
}

// ---- Sessions

SessionSnapshot snapshotOf(std::vector<size_t> tabsPerWindow) {
    // Makes one window for each number, with that many tabs, so {2, 0, 1} is three windows of
    // which the middle one is empty. The time of saving keeps its default, and callers move it
    // back where the order of sessions matters.
    SessionSnapshot snapshot;
    for (size_t count : tabsPerWindow) {
        WindowSnapshot saved;
        for (size_t i = 0; i < count; ++i) {
            TabSnapshot tab;
            tab.url = "https://tab" + std::to_string(i) + ".example/";
            saved.tabs.push_back(tab);
        }
        snapshot.windows.push_back(saved);
    }
    return snapshot;
}

// Covers the saved sessions from the first hint to restoring, and then the recently closed tabs.
// Three sessions are saved an hour ago, half an hour ago and now, so their order is known. No
// revision is raised: closing the sheet is what makes the panel list them.
TEST_F(LibraryPanelsGui, SessionsRestoreSaveAndReopen) {
    auto privateWindow = open(true);
    auto& notice = show<SessionsPanel>(SidebarPanel::sessions, *privateWindow);
    EXPECT_EQ(stateTitle(notice), "Private windows are never saved");
    privateWindow->close();

    auto& panel = show<SessionsPanel>(SidebarPanel::sessions);
    ASSERT_NE(panel.hint(), nullptr);
    EXPECT_TRUE(panel.hint()->get_mapped());

    auto& store = env.sessionStore();
    auto older = snapshotOf({2, 0, 1});
    older.savedAt -= std::chrono::hours(1);
    const auto kept = store.saveNamed("Two windows", older);
    auto recent = snapshotOf({1});
    recent.savedAt -= std::chrono::minutes(30);
    const auto damaged = store.saveNamed("Damaged", recent);
    // A session saved from the sheet shows on top once the sheet closes.
    state->sheet = OverlaySheet::saveSession;
    const auto saved = store.saveNamed("Just saved", snapshotOf({1}));
    state->sheet = OverlaySheet::none;
    settle(panel);
    ASSERT_GE(keys(*panel.list()).size(), 3u);
    // Two other rows come before the sessions, so index 2 is the first of them, and the one saved
    // just now stands ahead of the older two.
    EXPECT_EQ(keys(*panel.list())[2], "session:" + saved.fileName);

    // The file is broken only after the session has been listed, so its button is there to be
    // clicked. The stream is a temporary, which writes and closes the file at the end of this
    // statement.
    std::ofstream(store.directory() / "Saved" / damaged.fileName, std::ios::trunc) << "{ damaged";
    const size_t windows = env.windows().size();
    ASSERT_NE(panel.restoreButton(damaged.fileName), nullptr);
    click(*panel.restoreButton(damaged.fileName));
    // A session that cannot be read opens no window. The count can be compared at once, since the
    // click runs its handlers before it returns.
    EXPECT_EQ(env.windows().size(), windows);
    click(*panel.restoreButton(kept.fileName));
    // Three windows were saved, but the one without tabs is not opened, which leaves two.
    EXPECT_EQ(env.windows().size(), windows + 2);

    // A closed tab comes back from its row, and the row goes.
    auto closing = state->openTab(*Url::parse("https://closed.example/"), true, nullptr, nullptr);
    state->closeTab(closing);
    settle(panel);
    ASSERT_FALSE(state->recentlyClosed().empty());
    // The id is copied before the click, because reopening the tab takes its entry off this list
    // and the row is looked up by that id afterwards.
    const Uuid closedID = state->recentlyClosed().front().id;
    LibraryRow* row = panel.closedTabRow(closedID);
    ASSERT_NE(row, nullptr);
    row->click(false);
    EXPECT_EQ(state->selectedTab()->url()->absoluteString(), "https://closed.example/");
    settle(panel);
    EXPECT_EQ(panel.closedTabRow(closedID), nullptr);
}

// ---- Pictures

TEST_F(LibraryPanelsGui, PicturesInLightAndDark) {
    using std::chrono::minutes;
    // The real time is used, not a fixed day, so that the visits fall into today and yesterday.
    const auto now = std::chrono::system_clock::now();
    auto& history = *state->profile->history;
    const std::pair<const char*, const char*> pages[] = {
        {"https://news.example/world/morning-briefing", "Morning briefing: what happened overnight"},
        {"https://docs.example/guide/getting-started", "Getting started guide"},
        {"https://recipes.example/soup/pumpkin", "Roasted pumpkin soup"},
        {"https://maps.example/route", ""},
        {"https://weather.example/week", "Weather for the week"},
        {"https://project.example/release-notes", "Release notes 4.2"},
        {"https://mail.example/inbox", "Inbox (3)"},
        {"https://video.example/watch/garden", "A garden that grows in the shade"},
    };
    // Today's and yesterday's visits, oldest first as a browser records them.
    for (int day = 1; day >= 0; --day)
        for (int step = 7; step >= 0; --step) {
            const auto& [address, title] = pages[(step + 3 * day) % 8];
            // Today's visits run from 128 minutes ago (9 + 17 * 7) to 9 minutes ago, and
            // yesterday's lie 1440 minutes further back. The shift by three pages gives the two
            // days different orders: the newest visit is page 0 today and page 3 yesterday.
            ASSERT_TRUE(history.recordVisit(*Url::parse(address), title, now - minutes(day * 60 * 24 + 9 + 17 * step)));
        }

    auto& bookmarks = *state->profile->bookmarks;
    auto bookmark = [&](const std::string& id, std::optional<std::string> parent, const std::string& title,
                        const std::string& address, int position, const std::string& tags) {
        bookmarks.db()->execute("INSERT INTO bookmarks(id, parent_id, is_folder, title, url, position, created_at, "
                                "tags) VALUES(?,?,0,?,?,?,1700000000,?)",
                                {id, SQLValue::optionalText(parent), title, address, position, tags});
    };
    auto work = bookmarks.addFolder("Work", std::nullopt);
    auto travel = bookmarks.addFolder("Travel", std::nullopt);
    ASSERT_TRUE(work && travel);
    bookmark("b1", work->id, "Team calendar", "https://calendar.example/team", 0, "work");
    bookmark("b2", work->id, "Release notes 4.2", "https://project.example/release-notes", 1, "work,docs");
    bookmark("b3", travel->id, "Weather for the week", "https://weather.example/week", 0, "");
    bookmark("b4", travel->id, "Train timetable", "https://rail.example/timetable", 1, "trips");
    bookmark("b5", std::nullopt, "Roasted pumpkin soup", "https://recipes.example/soup/pumpkin", 5, "food");

    auto& notes = *state->profile->notes;
    notes.setNote("Compare with last year's figures.", *Url::parse("https://project.example/release-notes"));
    notes.setNote("Try with less salt.", *Url::parse("https://recipes.example/soup/pumpkin"));
    state->openTab(*Url::parse("https://docs.example/guide/getting-started"), true, nullptr, nullptr);

    auto& sessions = env.sessionStore();
    auto reading = snapshotOf({3, 1});
    reading.savedAt -= std::chrono::hours(26);
    sessions.saveNamed("Research", reading);
    sessions.saveNamed("Monday morning", snapshotOf({2}));
    auto closing = state->openTab(*Url::parse("https://news.example/world/morning-briefing"), true, nullptr, nullptr);
    // Closing this tab gives the sessions panel a recently closed entry to show, and leaves the
    // guide opened before it as the page for the notes.
    state->closeTab(closing);
    state->bookmarksRevision = state->bookmarksRevision() + 1;
    state->historyRevision = state->historyRevision() + 1;

    test::ColorSchemeForTest style(ADW_COLOR_SCHEME_FORCE_LIGHT);
    auto pictures = [&](Gtk::Widget& panel, const std::string& name) {
        // The panel before it has faded out and this one is in place.
        auto& sidebar = window->rootView()->sidebar();
        // A picture taken during the change of panels would show both at once, so the wait goes on
        // until none is leaving and this one is fully opaque and at its final place.
        ASSERT_TRUE(test::runMainLoopUntil([&] {
            const auto frame = sidebar.content().frameOf(panel);
            return sidebar.content().leavingCount() == 0 && frame && frame->opacity == 1 && frame->translateY == 0;
        }));
        // The scheme is set again for each panel because the call before left it dark. The panel
        // settles after each change, so that the picture is taken from a frame in the new colours.
        style.set(ADW_COLOR_SCHEME_FORCE_LIGHT);
        settle(panel);
        test::saveScreenshot(window->window(), "library-" + name + "-light.png");
        style.set(ADW_COLOR_SCHEME_FORCE_DARK);
        settle(panel);
        test::saveScreenshot(window->window(), "library-" + name + "-dark.png");
    };
    auto& historyPanel = show<HistoryPanel>(SidebarPanel::history);
    ASSERT_EQ(historyPanel.shownState(), "list");
    pictures(historyPanel, "history");
    // Taken while the history shows, as the measure for the check after the other panels have had
    // their turn: none of them may have widened the sidebar.
    const int historyWidth = window->rootView()->sidebar().get_width();
    auto& bookmarksPanel = show<BookmarksPanel>(SidebarPanel::bookmarks);
    ASSERT_EQ(bookmarksPanel.shownState(), "tree");
    pictures(bookmarksPanel, "bookmarks");
    auto& notesPanel = show<NotesPanel>(SidebarPanel::notes);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !notesPanel.isLoading(); }));
    notesPanel.editor()->get_buffer()->set_text("Section 3 explains the settings file.");
    pictures(notesPanel, "notes");
    auto& sessionsPanel = show<SessionsPanel>(SidebarPanel::sessions);
    pictures(sessionsPanel, "sessions");
    // Every panel fits the sidebar's width: the sessions' Restore buttons are whole and in view.
    EXPECT_EQ(window->rootView()->sidebar().get_width(), historyWidth);
    const auto buttons = test::descendants<Gtk::Button>(sessionsPanel);
    int restores = 0;
    for (Gtk::Button* button : buttons) {
        if (button->get_label() != "Restore") continue;
        ++restores;
        graphene_rect_t bounds{};
        // The bounds are in the panel's own coordinates, so the button's right edge can be
        // compared directly with the panel's width.
        ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(button->gobj()), GTK_WIDGET(sessionsPanel.gobj()), &bounds));
        EXPECT_LE(bounds.origin.x + bounds.size.width, sessionsPanel.get_width());
    }
    // One button for each of the two saved sessions; without this count the loop would also pass
    // if it found no button at all.
    EXPECT_EQ(restores, 2);
}

}  // namespace
