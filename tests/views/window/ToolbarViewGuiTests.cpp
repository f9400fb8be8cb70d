/*
 * Runs the toolbar of a real browser window against a loopback server and a live web engine,
 * checking that its buttons, menus and popovers act on the page and follow the tab, window and
 * settings. The fixture serves three small pages and opens a window; tests load pages, emit
 * "clicked" or activate GTK actions, and read the outcome from the widgets, the tab or the
 * server's request log. Loads advance only while the main loop runs, so a test waits for one to
 * finish before starting the next. State and settings changed directly are expected to show in the
 * widgets at once.
 */
#include "app/AppEnvironment.hpp"
#include "design/components/VeruIconButton.hpp"
#include "support/LoopbackServer.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/LiveWindowFixture.hpp"
#include "platform/webkit/WebKitWebPage.hpp"
#include "tabs/BrowserTab.hpp"
#include "views/app/BrowserWindow.hpp"
#include "views/window/BlockerButton.hpp"
#include "views/window/BrowserRootView.hpp"
#include "views/window/HistoryButton.hpp"
#include "views/window/MoreMenuButton.hpp"
#include "views/window/ToolbarView.hpp"
#include "windows/BrowserWindowState.hpp"
#include "windows/presenters/MoreMenu.hpp"

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/popover.h>

#include <algorithm>
#include <mutex>

using namespace quarn;
using namespace quarn::test;
using namespace std::chrono_literals;

namespace {

using Kind = ToolbarItem::Kind;

// The title goes in unescaped, so it must be plain text. It is also what the history menus list,
// which lets tests tell the pages apart.
std::string page(const std::string& title) {
    return "<html><head><title>" + title + "</title></head><body><p>" + title + "</p></body></html>";
}

// The server, the environment and the helpers that open windows and pages come from the base
// fixture; this class adds the pages and short ways to reach the toolbar.
class ToolbarGui : public LiveWindowFixture {
protected:
    ToolbarGui() {
        // Each page's title is its path without the slash, so "/two" is listed as "two". The paths
        // are served before the window opens, ready for its first request.
        for (const char* name : {"one", "two", "three"}) serve(std::string("/") + name, page(name));
        window = openWindow();
    }

    ToolbarView& toolbar() { return window->rootView()->toolbar(); }
    BrowserWindowState& state() { return *window->state(); }
    // Dereferences what the toolbar returns, so the kind must have a button there; tests of
    // optional buttons assert shows() first.
    VeruIconButton& button(Kind kind) { return *toolbar().iconButton(kind); }
    // "clicked" at once (activating a GTK button clicks it only after a delay).
    static void click(Gtk::Widget& widget) { g_signal_emit_by_name(widget.gobj(), "clicked"); }
    void click(Kind kind) { click(button(kind)); }
    // The number of entries in the engine's back/forward list of the tab.
    static int engineHistoryLength(BrowserTab& tab) {
        // A tab without a web view, or with another kind of page, fails the cast and counts as 0.
        // The length includes the current page, so two finished loads give 2.
        auto* page = dynamic_cast<WebKitWebPage*>(tab.webView().get());
        return page ? static_cast<int>(
                          webkit_back_forward_list_get_length(webkit_web_view_get_back_forward_list(page->view())))
                    : 0;
    }
    // Runs the main loop until the tab has the page at `path`; tests use it as the barrier between
    // one navigation and the next.
    bool goesTo(BrowserTab& tab, const std::string& path) { return waitForPage(tab, server.url(path)); }

    std::shared_ptr<BrowserWindowController> window;
};

}  // namespace

TEST_F(ToolbarGui, BackForwardAndReloadActOnThePageAndFollowItsHistory) {
    auto tab = openPage(*window, "/one");
    EXPECT_FALSE(button(Kind::back).is_sensitive());
    EXPECT_FALSE(button(Kind::forward).is_sensitive());
    EXPECT_TRUE(button(Kind::stopOrReload).is_sensitive());
    EXPECT_EQ(button(Kind::stopOrReload).symbol(), "arrow.clockwise");

    // The buttons follow the tab.
    tab->canGoBack = true;
    // The flags are set on the tab by hand, with no navigation, so this tests only the link from
    // tab to button.
    EXPECT_TRUE(button(Kind::back).is_sensitive());
    tab->canGoForward = true;
    EXPECT_TRUE(button(Kind::forward).is_sensitive());
    // Puts back what holds for a single page, so that the waits for the buttons further down can
    // be met only by the engine's own history.
    tab->canGoBack = false;
    tab->canGoForward = false;
    EXPECT_FALSE(button(Kind::back).is_sensitive());

    // A reload does not change the address, so it is recognised by one more request than were
    // counted before the click.
    const auto loads = server.requestsTo("/one").size();
    click(Kind::stopOrReload);
    EXPECT_TRUE(runMainLoopUntil([&] { return server.requestsTo("/one").size() > loads; }));
    // The reload has to be over before the next load, or it could be cut short and disturb the
    // history counted below.
    EXPECT_TRUE(goesTo(*tab, "/one"));

    tab->load(*Url::parse(server.url("/two")), true);
    ASSERT_TRUE(goesTo(*tab, "/two"));
    ASSERT_EQ(engineHistoryLength(*tab), 2) << "each finished load is an entry of the engine's back/forward list";
    // The engine's history reaches the button by way of the tab and may arrive after the page
    // itself, so the test waits before it clicks.
    ASSERT_TRUE(runMainLoopUntil([&] { return button(Kind::back).is_sensitive(); }));
    click(Kind::back);
    ASSERT_TRUE(goesTo(*tab, "/one"));
    ASSERT_TRUE(runMainLoopUntil([&] { return button(Kind::forward).is_sensitive(); }));
    click(Kind::forward);
    ASSERT_TRUE(goesTo(*tab, "/two"));
}

TEST_F(ToolbarGui, TheBackMenuListsEarlierPagesNearestFirstAndGoesToTheChosenOne) {
    auto tab = openPage(*window, "/one");
    // Each load is awaited before the next starts, because a load that is overtaken might not get
    // its own history entry.
    for (const char* path : {"/two", "/three"}) {
        tab->load(*Url::parse(server.url(path)), true);
        ASSERT_TRUE(goesTo(*tab, path));
    }
    // The title may arrive after the page has loaded, and the menu shows titles, so it is awaited
    // separately.
    ASSERT_TRUE(runMainLoopUntil([&] { return tab->title() == "three"; }));
    ASSERT_EQ(engineHistoryLength(*tab), 3) << "each finished load is an entry of the engine's back/forward list";

    HistoryButton& back = toolbar().historyButton(Kind::back);
    // From "three" the way back is "two", then "one": the nearest page has index 0 and the current
    // page is left out.
    back.openMenu();
    ASSERT_EQ(back.menuItems().size(), 2u);
    EXPECT_EQ(back.menuItems()[0].title, "two");
    EXPECT_EQ(back.menuItems()[1].title, "one");
    auto menu = back.menu();
    // The GMenu the user sees is checked as well as the item list, since the two are read
    // separately.
    ASSERT_EQ(menu->get_n_items(), 2);
    Glib::VariantBase label;
    label = menu->get_item_attribute(0, Gio::MenuModel::Attribute::LABEL, Glib::VARIANT_TYPE_STRING);
    EXPECT_EQ(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(label).get().raw(), "two");

    // Leaving for an entry also leaves an error page.
    tab->error = PageError{Url::parse(server.url("/three")), PageError::Kind::other, 0, "", ""};
    // The parameter is an index into the listed items: 1 picks "one", two steps back, which skips
    // over "two".
    gtk_widget_activate_action(GTK_WIDGET(back.gobj()), "history.go", "i", 1);
    ASSERT_TRUE(goesTo(*tab, "/one"));
    EXPECT_FALSE(tab->error().has_value());

    HistoryButton& forward = toolbar().historyButton(Kind::forward);
    // Two steps back have left "two" and "three" ahead, and the forward list again starts with the
    // nearest.
    forward.openMenu();
    ASSERT_EQ(forward.menuItems().size(), 2u);
    EXPECT_EQ(forward.menuItems()[0].title, "two");
    EXPECT_EQ(forward.menuItems()[1].title, "three");
}

TEST_F(ToolbarGui, TheMoreMenuListsItsGroupsInOrderEnabledAsTheWindowAllows) {
    auto& more = toolbar().moreMenu();
    // A fatal assertion in a lambda leaves only the lambda, so after one fails in check() the test
    // itself carries on.
    auto check = [&] {
        // The menu is not opened here, so the enabled states have to be brought up to date by hand
        // before they are compared.
        more.refreshEnabled();
        auto menu = more.menu();
        const auto groups = MoreMenu::groups();
        // Each group is one section of the menu, in the same order, which is why the counts are
        // asserted before anything is indexed.
        ASSERT_EQ(menu->get_n_items(), static_cast<int>(groups.size()));
        for (size_t g = 0; g < groups.size(); ++g) {
            auto section = menu->get_item_link(static_cast<int>(g), Gio::MenuModel::Link::SECTION);
            ASSERT_TRUE(section);
            ASSERT_EQ(section->get_n_items(), static_cast<int>(groups[g].size()));
            for (size_t i = 0; i < groups[g].size(); ++i) {
                const CommandID command = groups[g][i];
                // Names the command in any failure below, as the indices alone would say little.
                SCOPED_TRACE(std::string(rawValue(command)));
                auto label = section->get_item_attribute(static_cast<int>(i), Gio::MenuModel::Attribute::LABEL,
                                                         Glib::VARIANT_TYPE_STRING);
                EXPECT_EQ(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(label).get().raw(), title(command));
                auto action = more.actions()->lookup_action(std::string(rawValue(command)));
                ASSERT_TRUE(action);
                // The window state decides: the menu must agree with it for each command, whether
                // the answer is yes or no.
                EXPECT_EQ(action->get_enabled(), state().canPerformCommand(command));
            }
        }
    };
    // Without a page "Find in Page…" is there, but disabled.
    check();
    EXPECT_FALSE(more.actions()->lookup_action("findInPage")->get_enabled());

    openPage(*window, "/one");
    check();
    EXPECT_TRUE(more.actions()->lookup_action("findInPage")->get_enabled());

    // An entry runs its command in this window.
    const auto tabs = state().tabs().size();
    // The name resolves through the action group on the button itself, so this works without the
    // menu being open, and the tab is there on return.
    gtk_widget_activate_action(GTK_WIDGET(more.gobj()), "more.newTab", nullptr);
    EXPECT_EQ(state().tabs().size(), tabs + 1);
}

namespace {

// Widgets of GTK's type `typeName` in `root`, popovers included; only mapped ones when asked.
size_t widgetsOfType(GtkWidget* root, const char* typeName, bool mappedOnly = false) {
    // Subclasses count too, so "GtkPopover" also finds popover menus. A type that GTK has not
    // registered yet has no id and matches nothing, which suits widgets that nobody has made. The
    // boolean adds 1 or 0 for the root itself.
    size_t count = G_TYPE_CHECK_INSTANCE_TYPE(root, g_type_from_name(typeName)) &&
                   (!mappedOnly || gtk_widget_get_mapped(root));
    // GTK keeps a popover among the children of the widget it is attached to, so walking the
    // children reaches it. Unmapped widgets are walked through even when only mapped ones are
    // counted.
    for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child))
        count += widgetsOfType(child, typeName, mappedOnly);
    return count;
}

}  // namespace

TEST_F(ToolbarGui, TheMenusOfTheToolbarAreMadeWhenTheyFirstOpen) {
    // Two pages leave exactly one earlier entry, which is the single item expected in the back
    // menu below.
    auto tab = openPage(*window, "/one");
    tab->load(*Url::parse(server.url("/two")), true);
    ASSERT_TRUE(goesTo(*tab, "/two"));
    ASSERT_TRUE(runMainLoopUntil([&] { return button(Kind::back).is_sensitive(); }));
    auto* root = GTK_WIDGET(window->window().gobj());
    EXPECT_EQ(widgetsOfType(root, "GtkPopoverMenu"), 0u);
    EXPECT_EQ(widgetsOfType(root, "GtkModelButton"), 0u);
    // Nor the privacy, page information and downloads popovers.
    EXPECT_EQ(widgetsOfType(root, "GtkPopover"), 0u);

    // Each opens with its entries, and again after it closed.
    auto& more = toolbar().moreMenu();
    HistoryButton& back = toolbar().historyButton(Kind::back);
    // Closes the open menu and reports whether it was gone in time. A popover may stay mapped for
    // a moment after popdown, and opening it again too early would blur the counts.
    const auto closeMenuOf = [](Gtk::Widget& button) {
        for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(button.gobj())); child;
             child = gtk_widget_get_next_sibling(child))
            if (GTK_IS_POPOVER_MENU(child)) gtk_popover_popdown(GTK_POPOVER(child));
        return runMainLoopUntil([&] { return widgetsOfType(GTK_WIDGET(button.gobj()), "GtkPopoverMenu", true) == 0; });
    };
    // The second round opens menus that already exist, showing that their entries come back and,
    // by the counts after the loop, that no further popover is made.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        more.openMenu();
        // Every command of the menu, dividers aside.
        EXPECT_TRUE(runMainLoopUntil([&] { return widgetsOfType(GTK_WIDGET(more.gobj()), "GtkModelButton", true) >= 35; }));
        ASSERT_TRUE(closeMenuOf(more));
        back.openMenu();
        // Exactly one entry is mapped: the first of the two pages loaded.
        EXPECT_TRUE(runMainLoopUntil([&] { return widgetsOfType(GTK_WIDGET(back.gobj()), "GtkModelButton", true) == 1; }));
        ASSERT_TRUE(closeMenuOf(back));
    }
    // One popover each, reused.
    EXPECT_EQ(widgetsOfType(GTK_WIDGET(more.gobj()), "GtkPopoverMenu"), 1u);
    EXPECT_EQ(widgetsOfType(GTK_WIDGET(back.gobj()), "GtkPopoverMenu"), 1u);
    // The forward menu was never opened, so it still has no popover.
    EXPECT_EQ(widgetsOfType(GTK_WIDGET(toolbar().historyButton(Kind::forward).gobj()), "GtkPopoverMenu"), 0u);
}

TEST_F(ToolbarGui, ThePrivacyPopoverTurnsTheBlockerOffAndOnForTheSite) {
    openPage(*window, "/one");
    ASSERT_TRUE(toolbar().shows(Kind::privacy));
    BlockerButton& blocker = toolbar().blockerButton();
    EXPECT_EQ(blocker.button().symbol(), "shield.lefthalf.filled");
    EXPECT_TRUE(blocker.button().isActive());

    click(blocker.button());
    ASSERT_TRUE(runMainLoopUntil([&] { return blocker.popover().get_visible(); }));
    // The switch is offered because the page has a host that can be exempted; its label carries
    // that host and says what a click would do next.
    ASSERT_TRUE(blocker.siteSwitch().get_visible());
    EXPECT_EQ(blocker.siteSwitch().get_label().raw(), "Turn Off for 127.0.0.1");

    click(blocker.siteSwitch());
    EXPECT_FALSE(blocker.isShowing());
    // Taken as a copy, so that the search and the end it is compared with belong to the same list.
    auto hosts = environment->settings().blockerDisabledHosts;
    EXPECT_NE(std::ranges::find(hosts, "127.0.0.1"), hosts.end());
    EXPECT_EQ(blocker.button().symbol(), "shield.slash");
    EXPECT_FALSE(blocker.button().isActive());

    // Opened a second time because the switch closed the popover. The label now offers the
    // opposite, and a click takes the host off the list again.
    click(blocker.button());
    ASSERT_TRUE(runMainLoopUntil([&] { return blocker.popover().get_visible(); }));
    EXPECT_EQ(blocker.siteSwitch().get_label().raw(), "Turn On for 127.0.0.1");
    click(blocker.siteSwitch());
    EXPECT_TRUE(environment->settings().blockerDisabledHosts.empty());
    EXPECT_EQ(blocker.button().symbol(), "shield.lefthalf.filled");

    // With the blocker off in the settings the popover says so instead of offering the switch.
    auto settings = environment->settings();
    // Settings are changed on a copy and take effect only through setSettings(), which the button
    // follows at once.
    settings.contentBlockerEnabled = false;
    environment->setSettings(settings);
    // The same symbol as for an exempted site: the button shows that blocking is off, not why.
    EXPECT_EQ(blocker.button().symbol(), "shield.slash");
    EXPECT_FALSE(blocker.siteSwitch().get_visible());
}

TEST_F(ToolbarGui, APrivateWindowTintsWhatIsActiveInViolet) {
    auto privateWindow = openWindow(true);
    ASSERT_TRUE(privateWindow);
    VeruIconButton& privateSplit = *privateWindow->rootView()->toolbar().iconButton(Kind::splitView);
    // A split needs a second tab as its partner, so each window gets one before the split is
    // toggled. Both windows are set up alike, which leaves privacy as the only difference between
    // the colours compared.
    for (auto* state : {window->state().get(), privateWindow->state().get()}) {
        state->openTab(std::nullopt, true, nullptr, nullptr);
        state->toggleSplitView();
        ASSERT_TRUE(state->splitTabID());
    }

    EXPECT_TRUE(privateSplit.isActive());
    EXPECT_EQ(privateSplit.appearance().symbol, Veru::violet);
    // The ordinary window's accent is resolved for the light scheme, so this check relies on the
    // test running in it.
    EXPECT_EQ(button(Kind::splitView).appearance().symbol, Veru::accent.resolve(ColorScheme::light));

    // Inactive buttons keep the plain colours.
    privateWindow->state()->toggleSplitView();
    EXPECT_NE(privateSplit.appearance().symbol, Veru::violet);
}

TEST_F(ToolbarGui, ControlsOfCommandsWithoutAViewAreInsensitiveAndDoNothing) {
    auto settings = environment->settings();
    // The intelligence button is shown only with this setting on, and button() needs it to be
    // there.
    settings.aiEnabled = true;
    environment->setSettings(settings);
    openPage(*window, "/one");
    ASSERT_TRUE(toolbar().shows(Kind::intelligence));

    EXPECT_EQ(state().rightPanel(), RightPanel::none);
    for (Kind kind : {Kind::sidebar, Kind::stopOrReload, Kind::reader, Kind::splitView, Kind::intelligence})
        EXPECT_TRUE(button(kind).is_sensitive()) << button(kind).symbol();

    // The more menu greys the entries whose view is missing.
    auto& more = toolbar().moreMenu();
    more.refreshEnabled();
    // These commands must have an entry, but a disabled one. Activating it anyway shows that
    // nothing gets through, as the sheet and panel checks after the loop confirm.
    for (CommandID command : BrowserWindowState::commandsNotYetAvailable()) {
        const std::string name(rawValue(command));
        auto action = more.actions()->lookup_action(name);
        ASSERT_TRUE(action) << name;
        EXPECT_FALSE(action->get_enabled()) << name;
        gtk_widget_activate_action(GTK_WIDGET(more.gobj()), ("more." + name).c_str(), nullptr);
    }
    // The counterpart: an available command stays enabled, so the refresh has not simply greyed
    // everything.
    EXPECT_TRUE(more.actions()->lookup_action("findInPage")->get_enabled());
    EXPECT_EQ(state().sheet(), OverlaySheet::none);
    EXPECT_EQ(state().rightPanel(), RightPanel::none);

    // The right-hand panels exist: the privacy popover's "Page Information…" opens one.
    BlockerButton& blocker = toolbar().blockerButton();
    click(blocker.button());
    ASSERT_TRUE(runMainLoopUntil([&] { return blocker.popover().get_visible(); }));
    EXPECT_TRUE(blocker.pageInformation().is_sensitive());
    // The panel was none until here, so it is this click that opens it.
    click(blocker.pageInformation());
    EXPECT_EQ(state().rightPanel(), RightPanel::pageInfo);
}

TEST_F(ToolbarGui, FocusModeHidesTheChromeAndBringsItBack) {
    BrowserRootView& root = *window->rootView();
    EXPECT_TRUE(root.chromeShown());
    // Assigning the state is enough; the root view follows without the main loop running.
    state().focusMode = true;
    EXPECT_FALSE(root.chromeShown());
    state().focusMode = false;
    EXPECT_TRUE(root.chromeShown());
}

TEST_F(ToolbarGui, StopEndsALoadThatIsStillArrivingAndTheButtonTurnsBackIntoReload) {
    openPage(*window, "/one");
    // A page whose body stops arriving after its first bytes: the load never ends by itself.
    struct Sent {
        // The handler runs on a thread of the server while the test polls from the main loop, so
        // the probe is only touched under the mutex.
        std::mutex mutex;
        std::shared_ptr<LoopbackServer::StreamProbe> probe;
    };
    // Shared with the handler, which holds its own reference, so the data stays valid for a
    // request that outlasts the test body.
    auto sent = std::make_shared<Sent>();
    server.get("/slow", [this, sent](const httplib::Request&, httplib::Response& response) {
        // One mebibyte is planned, but sending stalls after the first 512-byte chunk, so the page
        // begins to arrive and can never complete.
        auto probe = server.streamBody(response, {.totalBytes = 1024 * 1024, .chunkBytes = 512, .stallAfterBytes = 512,
                                                  .contentType = "text/html", .fill = ' '});
        std::lock_guard lock(sent->mutex);
        sent->probe = probe;
    });
    auto tab = state().selectedTab();
    tab->load(*Url::parse(server.url("/slow")), true);
    // Loading turns the same button into stop. Both conditions are needed, since a click before
    // the symbol changes could mean reload.
    ASSERT_TRUE(runMainLoopUntil([&] { return tab->isLoading() && button(Kind::stopOrReload).symbol() == "xmark"; }));
    // Stop once the page is arriving.
    ASSERT_TRUE(runMainLoopUntil([&] {
        // The probe is null until the request has reached the handler, so that is tested first.
        // 512 bytes is the point of the stall: from there on only a stop can end the load.
        std::lock_guard lock(sent->mutex);
        return sent->probe && sent->probe->bytesSent() >= 512;
    }));
    click(Kind::stopOrReload);
    EXPECT_TRUE(runMainLoopUntil([&] { return !tab->isLoading(); }, 10s));
    // The symbol follows the tab's loading flag and may lag behind it, so it is awaited on its
    // own.
    EXPECT_TRUE(runMainLoopUntil([&] { return button(Kind::stopOrReload).symbol() == "arrow.clockwise"; }));
}
