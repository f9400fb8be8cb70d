/*
 * Drives the command palette in a real browser window over WebKit pages from a loopback server. A
 * test has the window state perform a command, waits until the palette's field has the keyboard,
 * then types, moves the highlight or presses Return as a user would. Results are read from the
 * view (query, rows, highlight) and from the state (tabs, selection, `paletteVisible`). Dismissing
 * happens in steps: the state changes first, while the return of focus to the page and the hiding
 * of the widget follow on the main loop and are awaited separately.
 */
#include "views/window/CommandPaletteView.hpp"

#include "app/AppEnvironment.hpp"
#include "app/AppWindowEnvironment.hpp"
#include "app/InMemorySecretStore.hpp"
#include "base/Url.hpp"
#include "design/components/VeruCommandPalette.hpp"
#include "design/components/VeruSearchField.hpp"
#include "platform/gtk/GlibScheduler.hpp"
#include "platform/webkit/WebKitTabPlatform.hpp"
#include "platform/webkit/WebKitWebPage.hpp"
#include "platform/webkit/WebKitWebsiteDataStores.hpp"
#include "support/LoopbackServer.hpp"
#include "support/ScratchFolder.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/KeyPresses.hpp"
#include "support/gui/WidgetLookup.hpp"
#include "support/tabs/FakeDownloadPrompts.hpp"
#include "support/tabs/FakeFileLauncher.hpp"
#include "tabs/BrowserTab.hpp"
#include "views/app/BrowserWindow.hpp"
#include "views/app/BrowserWindowController.hpp"
#include "views/app/BrowserWindowHost.hpp"
#include "windows/BrowserWindowState.hpp"

#include <gtest/gtest.h>
#include <gtkmm.h>

using namespace quarn;
using namespace std::chrono_literals;

namespace {

// A real window over real web views, with its pages on a loopback server.
class CommandPaletteGui : public ::testing::Test {
protected:
    CommandPaletteGui() {
        // Must come before `openWindow`: the environment was given this host when it was built,
        // but the host learns only here which environments to make windows from.
        host->connect(env, windowEnvironment);
        for (const char* path : {"/first", "/second", "/third"}) {
            server.get(path, [path](const httplib::Request&, httplib::Response& response) {
                // `path + 1` skips the slash, so "/first" is served with the title "Page first".
                response.set_content(std::string("<title>Page ") + (path + 1) + "</title><p>text</p>", "text/html");
            });
        }
        controller = std::dynamic_pointer_cast<BrowserWindowController>(
            env.openWindow(std::nullopt, false, std::nullopt, std::nullopt));
        state = controller->state();
        // The palette is part of the window from the start, merely hidden, so it can be found
        // before it is first shown. Tests check the pointer before using it.
        view = dynamic_cast<CommandPaletteView*>(Glib::wrap(
            test::findWidgetByName(GTK_WIDGET(controller->window().gobj()), "quarn-command-palette")));
    }
    ~CommandPaletteGui() override {
        env.isTerminating = true;
        // Windows close while the server, data stores and environments still exist, since members
        // are destroyed only after this body.
        for (const auto& window : env.windows()) window->close();
        EXPECT_TRUE(test::runPendingWork());  // what closing set off, before the environment goes
    }

    // Loads `path` in the selected tab and waits until its web view is on screen.
    WebKitWebPage& showPage(const std::string& path) {
        auto tab = state->selectedTab();
        tab->load(*Url::parse(server.url(path)), true);
        WebKitWebPage* page = nullptr;
        // The view is fetched afresh on each pass, so one that appears only after the load has
        // begun is still found. Being mapped matters because later checks expect this widget to
        // take the focus.
        EXPECT_TRUE(test::runMainLoopUntil([&] {
            page = dynamic_cast<WebKitWebPage*>(tab->webView().get());
            return page && gtk_widget_get_mapped(page->widget()) && !tab->isLoading();
        }));
        return *page;
    }
    // Names are separated by spaces, one key each: "n e w space t a b" types "new tab".
    bool keys(const std::string& names) { return test::pressKeys(GTK_WINDOW(controller->window().gobj()), names); }
    // The widget with the window's keyboard focus is `widget` or inside it.
    bool hasFocus(GtkWidget* widget) const {
        GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(controller->window().gobj()));
        // A GTK entry gives the focus to a text widget inside it, so comparing with the entry
        // alone would fail.
        return focus && (focus == widget || gtk_widget_is_ancestor(focus, widget));
    }
    bool fieldHasFocus() { return hasFocus(GTK_WIDGET(view->palette().field().entry().gobj())); }
    std::vector<std::string> titles() {
        std::vector<std::string> out;
        for (const auto& item : view->palette().items()) out.push_back(item.title);
        return out;
    }
    // Shows the palette as its command does and waits until the field has the keyboard.
    bool showPalette(CommandID command = CommandID::commandPalette) {
        state->performCommand(command);
        // Waiting for the focus is what makes the following key presses reach the field and not
        // the page.
        return test::runMainLoopUntil([&] { return view->isShown() && view->get_mapped() && fieldHasFocus(); }, 5s);
    }

    // The order of the members is needed. Each is built from those above it, and destruction runs
    // backwards: the controller and state are released first, then the environments, with the
    // scheduler and the scratch folder outliving all that refers to them.
    test::ScratchFolder root;
    GlibScheduler scheduler;
    WebKitWebsiteDataStores dataStores{root.path()};
    WebKitTabPlatform tabs{scheduler};
    test::LoopbackServer server;
    // Starts out unconnected because the references run in a circle: `env` needs the host,
    // `windowEnvironment` needs `env`, and the host needs both. The constructor's `connect` closes
    // it.
    std::shared_ptr<BrowserWindowHost> host = std::make_shared<BrowserWindowHost>();
    AppEnvironment env{root.path(), std::make_shared<InMemorySecretStore>(),
                       AppEnvironment::Platform{scheduler, dataStores, nullptr,
                                                std::make_shared<test::FakeDownloadPrompts>(),
                                                std::make_shared<test::FakeFileLauncher>(), nullptr, host}};
    AppWindowEnvironment windowEnvironment{env, tabs};
    std::shared_ptr<BrowserWindowController> controller;
    std::shared_ptr<BrowserWindowState> state;
    // Belongs to the window's widget tree, so it is valid only while the window is.
    CommandPaletteView* view = nullptr;
};

TEST_F(CommandPaletteGui, TypedCommandRunsOnReturnAndTypedAddressesReuseABlankTab) {
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->get_visible());
    showPage("/first");

    ASSERT_TRUE(showPalette());
    EXPECT_EQ(view->query()(), "");
    EXPECT_EQ(view->selection()(), 0);

    // The keys reach the field; arrows move the highlight, typing puts it back on the first row.
    ASSERT_TRUE(keys("Down Down"));
    EXPECT_TRUE(test::runMainLoopUntil([&] { return view->selection()() == 2; }, 5s));
    ASSERT_TRUE(keys("n e w space t a b"));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return view->query()() == "new tab"; }, 5s));
    // The highlight was on row 2 after the two Down presses; the changed query has put it back to
    // 0, so Return will run the first row.
    EXPECT_EQ(view->selection()(), 0);
    const auto rows = titles();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front(), "New Tab");
    // Sharing the word "new" is not enough: a command without "tab" in its title must drop out for
    // "new tab".
    EXPECT_EQ(std::find(rows.begin(), rows.end(), "New Private Window"), rows.end());

    ASSERT_TRUE(keys("Return"));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return state->tabs().size() == 2; }, 5s));
    EXPECT_FALSE(state->paletteVisible());
    EXPECT_FALSE(view->isShown());
    auto blank = state->selectedTab();
    EXPECT_TRUE(blank->isBlank());
    // `isShown` turns false at once, while the widget stays visible a little longer, so this is
    // awaited.
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !view->get_visible(); }, 5s));

    // An address typed while the selected tab is blank opens in that tab.
    ASSERT_TRUE(showPalette());
    EXPECT_EQ(view->query()(), "");
    const auto address = server.url("/second");
    view->palette().field().entry().set_text(address);
    // An address gives a single row titled with the address itself, and no commands beside it.
    ASSERT_EQ(titles(), std::vector<std::string>{address});
    ASSERT_TRUE(keys("Return"));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return blank->url() && blank->url()->absoluteString() == address; }, 5s));
    // Still the first page and the blank tab: the address was loaded into the blank one and no
    // third tab was made.
    EXPECT_EQ(state->tabs().size(), 2u);
    EXPECT_EQ(state->selectedTab(), blank);
    EXPECT_FALSE(state->paletteVisible());
}

TEST_F(CommandPaletteGui, EscapeAndAClickOutsideDismissAndThePageGetsTheKeyboard) {
    ASSERT_NE(view, nullptr);
    auto& page = showPage("/first");
    auto selected = state->selectedTab();
    // Both tabs open behind the selected one, which the check after Escape relies on.
    auto second = state->openTab(Url::parse(server.url("/second")), false, nullptr, nullptr);
    auto third = state->openTab(Url::parse(server.url("/third")), false, nullptr, nullptr);

    // Searching tabs starts with "@": every other tab, in window order.
    ASSERT_TRUE(showPalette(CommandID::searchTabs));
    EXPECT_EQ(view->query()(), "@");
    const auto& items = view->palette().items();
    // Three tabs are open and the selected one is left out. Titles are compared with
    // `displayTitle()` because nothing here waits for the two pages to load.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].title, second->displayTitle());
    EXPECT_EQ(items[1].title, third->displayTitle());
    EXPECT_EQ(items[0].subtitle, "127.0.0.1");

    ASSERT_TRUE(keys("Escape"));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !state->paletteVisible(); }, 5s));
    EXPECT_TRUE(test::runMainLoopUntil([&] { return hasFocus(page.widget()); }, 5s));
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !view->get_visible(); }, 5s));
    EXPECT_EQ(state->selectedTab(), selected);

    // Shown again from its own command it starts empty, with commands listed;
    // typing "@" narrows it to the tabs.
    ASSERT_TRUE(showPalette());
    EXPECT_EQ(view->query()(), "");
    // More than two rows cannot be the tab list alone, so commands must be among them.
    EXPECT_GT(view->palette().items().size(), 2u);
    // "at" is GDK's name for the "@" key, a single press and not the letters a and t.
    ASSERT_TRUE(keys("at"));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return view->query()() == "@"; }, 5s));
    EXPECT_EQ(view->palette().items().size(), 2u);

    // A click on the dimming layer dismisses too.
    view->dimmingLayer().activate();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !state->paletteVisible(); }, 5s));
    EXPECT_TRUE(test::runMainLoopUntil([&] { return hasFocus(page.widget()); }, 5s));

    // A tab row selects its tab.
    ASSERT_TRUE(showPalette(CommandID::searchTabs));
    // The highlight starts on row 0, the second tab; one Down moves it to row 1, the third, and
    // Return selects that.
    ASSERT_TRUE(keys("Down Return"));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return state->selectedTab() == third; }, 5s));
    EXPECT_FALSE(state->paletteVisible());
}

}  // namespace
