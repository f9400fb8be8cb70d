/*
 * Checks the application's menu bar: the items in its GMenu models, its accelerators, the enabled
 * and checked states of its actions, and the keys a real window receives. The fixtures build on
 * one another, from a bare MainMenu on a shared application to a focused web view, a front window
 * with tabs, or a whole browser window. What the menu asks for ends in a fake host, which records
 * it for the tests to count. Changed settings and profiles count after rebuild(); a new front
 * window counts after host.setFront() or when a menu opens.
 */
#include "views/app/MainMenu.hpp"

#include "views/app/BrowserWindow.hpp"

#include "support/app/FakeMainMenuHost.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/KeyPresses.hpp"
#include "support/gui/PointerClicks.hpp"
#include "support/gui/WebViewTesting.hpp"
#include "support/windows/TestWindows.hpp"
#include "tabs/ReaderArticle.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/popovermenubar.h>
#include <gtkmm/window.h>
#include <webkit/webkit.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace quarn;
using namespace quarn::test;
using namespace std::chrono_literals;

namespace {

// One item of the menu bar as GTK sees it.
struct Entry {
    // Handed down unchanged through sections and submenus, so a deeply nested item still carries
    // its top-level title.
    std::string menu;  // the top-level menu it is in
    std::string label;
    // The full name with its group, such as "app.menu-quit" or "window.minimize".
    std::string action;
    std::string target;  // printed GVariant, empty without one
    std::string accel;   // the "accel" attribute
};

// Gives an empty string both when the attribute is missing and when it is not a string. GLib hands
// out a copy, which is freed here.
std::string stringAttribute(GMenuModel* model, int index, const char* name) {
    char* value = nullptr;
    if (!g_menu_model_get_item_attribute(model, index, name, "s", &value)) return {};
    std::string out = value;
    g_free(value);
    return out;
}

// Walks the model depth first, so the entries come out in the order a user reads them. A section
// is mere grouping and gets no entry of its own; an item with a submenu gets its entry first,
// followed by what the submenu holds.
void collect(GMenuModel* model, const std::string& menu, std::vector<Entry>& out) {
    for (int index = 0; index < g_menu_model_get_n_items(model); ++index) {
        // Each link comes back as a new reference, so both branches that follow one must drop it
        // after the recursion.
        if (GMenuModel* section = g_menu_model_get_item_link(model, index, G_MENU_LINK_SECTION)) {
            collect(section, menu, out);
            g_object_unref(section);
            continue;
        }
        Entry entry{menu, stringAttribute(model, index, "label"), stringAttribute(model, index, "action"), {},
                    stringAttribute(model, index, "accel")};
        // Targets are kept as text so that tests can compare them. Without type annotations the
        // number 0 prints as 0, while a string prints in quotes, as in 'abc'.
        if (GVariant* target = g_menu_model_get_item_attribute_value(model, index, "target", nullptr)) {
            char* printed = g_variant_print(target, FALSE);
            entry.target = printed;
            g_free(printed);
            g_variant_unref(target);
        }
        out.push_back(entry);
        if (GMenuModel* submenu = g_menu_model_get_item_link(model, index, G_MENU_LINK_SUBMENU)) {
            collect(submenu, menu, out);
            g_object_unref(submenu);
        }
    }
}

class MainMenuGuiTest : public ::testing::Test {
protected:
    MainMenuGuiTest() {
        menu = std::make_unique<MainMenu>(*application, host);
    }
    ~MainMenuGuiTest() override {
        // The menu goes while the application and host it was given still exist. The host is
        // declared before windows and so outlives it, hence it lets go of its front window here.
        menu.reset();
        host.front.reset();
    }

    std::vector<Entry> entries() const { return entriesOf(G_MENU_MODEL(menu->menubar()->gobj())); }
    // Takes the model as a parameter so that the same walk can read both the application's menu
    // bar and the model a browser window shows.
    static std::vector<Entry> entriesOf(GMenuModel* bar) {
        std::vector<Entry> out;
        for (int index = 0; index < g_menu_model_get_n_items(bar); ++index) {
            // Each item of the bar is expected to be a menu, so the link is used without a null
            // check.
            GMenuModel* submenu = g_menu_model_get_item_link(bar, index, G_MENU_LINK_SUBMENU);
            collect(submenu, stringAttribute(bar, index, "label"), out);
            g_object_unref(submenu);
        }
        return out;
    }
    // In GTK's own spelling ("<Primary>t" reads back as "<Control>t").
    std::vector<std::string> accels(const std::string& action) const {
        std::vector<std::string> out;
        for (const auto& accel : application->get_accels_for_action(action)) out.push_back(normalized(accel));
        return out;
    }
    static std::string normalized(const std::string& accel) {
        guint keyval = 0;
        GdkModifierType modifiers{};
        // A text GTK cannot parse is returned with a mark in front, so a failed comparison shows
        // the text and not just an empty name.
        if (!gtk_accelerator_parse(accel.c_str(), &keyval, &modifiers)) return "unparsable " + accel;
        char* name = gtk_accelerator_name(keyval, modifiers);
        std::string out = name;
        g_free(name);
        return out;
    }
    // A list of one, because comparing it with accels() then demands this accelerator and no
    // second one.
    static std::vector<std::string> accel(const std::string& text) { return {normalized(text)}; }
    bool enabled(const char* action) const {
        // The application's own action group is asked, so names go without the "app." prefix here
        // and in checked() and activate(). accels() needs the prefix.
        return g_action_group_get_action_enabled(G_ACTION_GROUP(application->gobj()), action);
    }
    bool checked(const char* action) const {
        GVariant* state = g_action_group_get_action_state(G_ACTION_GROUP(application->gobj()), action);
        // An action without a state, or one that does not exist, reads as unchecked. The returned
        // state is a reference of our own and is released below.
        bool value = state && g_variant_get_boolean(state);
        if (state) g_variant_unref(state);
        return value;
    }
    void activate(const char* action, GVariant* parameter = nullptr) {
        // Goes straight to the action, with no menu open and no key pressed, so tests of commands
        // need no window on screen.
        g_action_group_activate_action(G_ACTION_GROUP(application->gobj()), action, parameter);
    }
    // Every command's action is enabled exactly when the front window can run it.
    void expectAvailabilityOf(BrowserWindowState& window) {
        // Compares each command with the window's own answer, so the menu may neither lag behind
        // the window nor apply a rule of its own.
        for (auto command : allCommands())
            EXPECT_EQ(enabled(MainMenu::actionName(command).c_str()), window.canPerformCommand(command))
                << rawValue(command);
    }

    // One application per process; each test's menu adds its actions and removes them again.
    static Glib::RefPtr<Gtk::Application> sharedApplication() {
        static auto application = [] {
            // NON_UNIQUE keeps this process from handing itself over to another running instance
            // with the same id, as when test programs run side by side.
            auto made = Gtk::Application::create("io.quarn.Browser.MenuTests", Gio::Application::Flags::NON_UNIQUE);
            made->register_application();
            return made;
        }();
        return application;
    }

    Glib::RefPtr<Gtk::Application> application = sharedApplication();
    FakeMainMenuHost host;
    TestWindows windows;
    // Made in the constructor and dropped in the destructor, so the shared application carries a
    // menu's actions only for the length of one test.
    std::unique_ptr<MainMenu> menu;
};

// ---------------------------------------------------------------------------
// The menu bar
// ---------------------------------------------------------------------------

TEST_F(MainMenuGuiTest, TheMenuBarHoldsEveryCommandOnceAndThePaletteAgainInHelp) {
    EXPECT_EQ(application->get_menubar(), menu->menubar());
    auto* bar = G_MENU_MODEL(menu->menubar()->gobj());
    std::vector<std::string> titles;
    for (int index = 0; index < g_menu_model_get_n_items(bar); ++index) {
        titles.push_back(stringAttribute(bar, index, "label"));
        // Opening a menu brings its states up to date.
        EXPECT_EQ(stringAttribute(bar, index, "submenu-action"), "app.menu-shown");
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Quarn Browser", "File", "Edit", "View", "History", "Tabs",
                                                "Bookmarks", "Tools", "Window", "Help"}));

    std::map<std::string, int> commandItems;
    std::map<std::string, std::string> labels;
    for (const auto& entry : entries()) {
        // The target is part of the key because the tab items share one action: target 0 is stored
        // as "app.menu-select-tab0", target 8 as "app.menu-select-tab8".
        labels[entry.action + entry.target] = entry.label;
        // The palette has a second item in Help. Counted here it would come to 2 and break the
        // rule of one item per command.
        if (entry.menu != "Help") ++commandItems[entry.action];
    }
    for (auto command : allCommands()) {
        auto action = "app." + MainMenu::actionName(command);
        EXPECT_EQ(commandItems[action], 1) << action;
        EXPECT_EQ(labels[action], title(command));
    }
    auto help = entries();
    std::erase_if(help, [](const Entry& entry) { return entry.menu != "Help"; });
    ASSERT_EQ(help.size(), 1u);
    EXPECT_EQ(help[0].action, "app.commandPalette");

    EXPECT_EQ(labels["app.menu-select-tab0"], "Tab 1");
    EXPECT_EQ(labels["app.menu-select-tab8"], "Last Tab");
    EXPECT_EQ(labels["app.menu-about"], "About Quarn Browser");
    EXPECT_EQ(labels["app.menu-quit"], "Quit Quarn Browser");
    EXPECT_EQ(labels["window.minimize"], "Minimize");
    // The editing keys are shown, and left to the focused widget.
    for (const auto& entry : entries()) {
        if (entry.action == "app.menu-copy") {
            EXPECT_EQ(entry.accel, "<Primary>c");
        }
    }
    EXPECT_TRUE(accels("app.menu-copy").empty());
    EXPECT_EQ(accels("app.menu-quit"), accel("<Primary>q"));
}

TEST_F(MainMenuGuiTest, ProfileWindowsAreListedWithTwoProfiles) {
    auto profileActions = [&] {
        std::vector<std::string> out;
        for (const auto& entry : entries())
            if (entry.action == "app.menu-open-profile") out.push_back(entry.label + " " + entry.target);
        return out;
    };
    // A single profile leaves nothing to choose from, so the menu lists none.
    host.profileList = {Profile{.name = "Personal"}};
    menu->rebuild();
    EXPECT_TRUE(profileActions().empty());

    host.profileList = {Profile{.name = "Work"}, Profile{.name = "my_home"}};
    menu->rebuild();
    auto work = host.profileList[0].id.toString();
    auto home = host.profileList[1].id.toString();
    // In a menu label a single underscore marks the mnemonic letter, so the one in my_home has to
    // be doubled to be shown. The targets are the profile ids in the quotes GVariant prints.
    EXPECT_EQ(profileActions(), (std::vector<std::string>{"Work '" + work + "'", "my__home '" + home + "'"}));

    // The action carries just the id; the check below shows that it was turned back into the whole
    // profile before the host was asked.
    activate("menu-open-profile", g_variant_new_string(home.c_str()));
    ASSERT_EQ(host.openedWindows.size(), 1u);
    EXPECT_EQ(host.openedWindows[0].profile, host.profileList[1]);
}

// ---------------------------------------------------------------------------
// Accelerators
// ---------------------------------------------------------------------------

TEST_F(MainMenuGuiTest, AcceleratorsFollowTheOverridesAfterARebuild) {
    EXPECT_EQ(accels("app.newTab"), accel("<Primary>t"));
    EXPECT_EQ(accels("app.nextWorkspace"), accel("<Primary><Alt><Super>Right"));
    EXPECT_EQ(accels("app.commandPalette"), accel("<Primary>k"));
    EXPECT_TRUE(accels("app.pinTab").empty());
    // Targets count from 0 and keys from 1, so target 0 answers to Ctrl+1 and target 8 to Ctrl+9.
    EXPECT_EQ(accels("app.menu-select-tab(0)"), accel("<Primary>1"));
    EXPECT_EQ(accels("app.menu-select-tab(8)"), accel("<Primary>9"));

    auto& overrides = host.currentSettings.shortcutOverrides;
    // An empty key stands for no shortcut, even with a modifier set, so the default Ctrl+T goes
    // away and nothing replaces it.
    overrides["newTab"] = KeyCombo{.key = "", .command = true};
    // In a KeyCombo, command becomes Control, option becomes Alt and control becomes Super. So
    // this one reads back as <Super>Left, and the one for pinTab as Control, Shift and Alt with p.
    overrides["previousWorkspace"] = KeyCombo{.key = "left", .control = true};
    // Option as the only modifier gives no accelerator at all. pinTab may use option because
    // command is set beside it.
    overrides["commandPalette"] = KeyCombo{.key = "k", .option = true};
    overrides["pinTab"] = KeyCombo{.key = "p", .command = true, .shift = true, .option = true};
    // Not yet: the menu changes only when it is rebuilt.
    EXPECT_EQ(accels("app.newTab"), accel("<Primary>t"));

    menu->rebuild();
    EXPECT_TRUE(accels("app.newTab").empty());
    EXPECT_EQ(accels("app.previousWorkspace"), accel("<Super>Left"));
    EXPECT_TRUE(accels("app.commandPalette").empty());
    EXPECT_EQ(accels("app.pinTab"), accel("<Primary><Shift><Alt>p"));
    // A command without an override keeps its default through the rebuild.
    EXPECT_EQ(accels("app.newWindow"), accel("<Primary>n"));
    EXPECT_EQ(application->get_menubar(), menu->menubar());

    overrides.clear();
    menu->rebuild();
    EXPECT_EQ(accels("app.newTab"), accel("<Primary>t"));
    EXPECT_TRUE(accels("app.pinTab").empty());
}

// ---------------------------------------------------------------------------
// States and actions
// ---------------------------------------------------------------------------

TEST_F(MainMenuGuiTest, WithoutAWindowNewTabOpensOneAndTabItemsAreDisabled) {
    // Commands that can open something of their own stay enabled without a front window; those
    // that need a tab do not.
    EXPECT_TRUE(enabled("newTab"));
    EXPECT_TRUE(enabled("newPrivateWindow"));
    EXPECT_TRUE(enabled("openSettings"));
    EXPECT_FALSE(enabled("closeTab"));
    EXPECT_FALSE(enabled("menu-select-tab"));

    activate("newTab");
    ASSERT_EQ(host.openedWindows.size(), 1u);
    EXPECT_FALSE(host.openedWindows[0].isPrivate);
    activate("newPrivateWindow");
    ASSERT_EQ(host.openedWindows.size(), 2u);
    EXPECT_TRUE(host.openedWindows[1].isPrivate);
    activate("openSettings");
    EXPECT_EQ(host.settingsShown, 1);
    // A disabled item does nothing, not even the alert.
    activate("closeTab");
    activate("menu-select-tab", g_variant_new_int32(0));
    EXPECT_EQ(host.beeps, 0);
    activate("menu-about");
    activate("menu-quit");
    EXPECT_EQ(host.aboutShown, 1);
    EXPECT_EQ(host.quits, 1);
}

TEST_F(MainMenuGuiTest, StatesFollowTheFrontWindowAndItsSelectedTab) {
    auto window = windows.makeWindow();
    // The last argument selects the new tab, so a is the selected one until selectTab(b) below.
    auto a = TestWindows::addTab(*window, "a", true);
    auto b = TestWindows::addTab(*window, "b", false);
    auto c = TestWindows::addTab(*window, "c", false);
    // setFront() also tells the menu about the change, which a plain assignment to host.front does
    // not.
    host.setFront(window);
    EXPECT_TRUE(enabled("menu-select-tab"));
    expectAvailabilityOf(*window);

    window->sidebarVisible = true;
    EXPECT_TRUE(checked("toggleSidebar"));
    window->sidebarVisible = false;
    EXPECT_FALSE(checked("toggleSidebar"));
    window->focusMode = true;
    EXPECT_TRUE(checked("toggleFocusMode"));
    window->openSplit(c);
    EXPECT_TRUE(checked("toggleSplitView"));

    // The selected tab's marks, also after another tab is selected.
    EXPECT_FALSE(checked("pinTab"));
    a->isPinned = true;
    EXPECT_TRUE(checked("pinTab"));
    window->selectTab(b);
    EXPECT_FALSE(checked("pinTab"));
    b->readerArticle = std::make_shared<const ReaderArticle>();
    EXPECT_TRUE(checked("toggleReader"));
    b->isPinned = true;
    EXPECT_TRUE(checked("pinTab"));
    // Both tabs were pinned at this point. If the menu still listened to a, this change would
    // clear the mark that now belongs to b.
    a->isPinned = false;  // no longer the selected tab
    EXPECT_TRUE(checked("pinTab"));
    expectAvailabilityOf(*window);

    // Availability follows the selected tab as it changes.
    EXPECT_FALSE(enabled("goBack"));
    b->canGoBack = true;
    EXPECT_TRUE(enabled("goBack"));
    // The tab that can go back is now the one not selected, so the item must be disabled.
    // Selecting a enables it again without any further change to a tab.
    a->canGoBack = true;
    b->canGoBack = false;
    EXPECT_FALSE(enabled("goBack"));
    window->selectTab(a);
    EXPECT_TRUE(enabled("goBack"));
    window->selectTab(b);

    activate("menu-select-tab", g_variant_new_int32(4));  // three visible tabs: the third
    EXPECT_EQ(window->visibleTabs().back(), window->selectedTab());

    // Another front window: its states; the first one's changes no longer count.
    auto other = windows.makeWindow();
    // The two windows differ in each mark checked below, so a state left over from the first would
    // show.
    other->sidebarVisible = true;
    host.setFront(other);
    EXPECT_TRUE(checked("toggleSidebar"));
    EXPECT_FALSE(checked("toggleFocusMode"));
    EXPECT_FALSE(checked("toggleSplitView"));
    EXPECT_FALSE(checked("pinTab"));
    EXPECT_FALSE(checked("toggleReader"));
    // Focus mode was already on, so it goes through false to make the next assignment a real
    // change. A menu still tied to the first window would then check the item.
    window->focusMode = false;
    window->focusMode = true;
    EXPECT_FALSE(checked("toggleFocusMode"));
    expectAvailabilityOf(*other);

    // The last window closes.
    host.setFront(nullptr);
    // With no front window the marks fall back to unchecked, and only commands that work without a
    // window remain enabled.
    EXPECT_FALSE(enabled("menu-select-tab"));
    EXPECT_FALSE(checked("toggleSidebar"));
    EXPECT_TRUE(enabled("newTab"));
    EXPECT_FALSE(enabled("closeTab"));
}

TEST_F(MainMenuGuiTest, CommandsWithoutAViewAreDisabledAndDoNothing) {
    auto window = windows.makeWindow();
    // Set before setFront(), because the availability of some commands rests on settings and a
    // change to them is not announced to the menu.
    windows.env.currentSettings.aiEnabled = true;
    TestWindows::addTab(*window, "a", true);
    TestWindows::addTab(*window, "b", false);
    host.setFront(window);

    // The list comes from BrowserWindowState itself, so the loop follows it when commands are
    // added or removed.
    for (CommandID command : BrowserWindowState::commandsNotYetAvailable()) {
        const std::string action = MainMenu::actionName(command);
        EXPECT_FALSE(enabled(action.c_str())) << action;
        activate(action.c_str());
    }
    // These are the places where a command that ran after all would leave a trace.
    EXPECT_TRUE(window->sidebarVisible());
    EXPECT_EQ(window->sidebarPanel(), SidebarPanel::tabs);
    EXPECT_EQ(window->rightPanel(), RightPanel::none);
    EXPECT_EQ(window->sheet(), OverlaySheet::none);
    EXPECT_FALSE(window->downloadsVisible());

    for (const char* action :
         {"findInPage", "toggleSplitView", "importBookmarks", "exportBookmarks", "openSettings", "showDownloads",
          "toggleIntelligence", "showCanvas", "addToCanvas"})
        EXPECT_TRUE(enabled(action)) << action;
}

TEST_F(MainMenuGuiTest, OpeningAMenuRecomputesTheStates) {
    // A change nothing announced (the availability of some commands rests on
    // settings and the account) shows when a menu of the bar opens.
    auto window = windows.makeWindow();
    window->sidebarVisible = true;
    // Assigned directly, without setFront(), so the menu is not told and the two checks below
    // still see the old states.
    host.front = window;
    EXPECT_FALSE(enabled("menu-select-tab"));
    EXPECT_FALSE(checked("toggleSidebar"));
    // This is what GTK does with a menu's submenu-action: it sets the state to true when the menu
    // opens and to false when it closes.
    g_action_group_change_action_state(G_ACTION_GROUP(application->gobj()), "menu-shown", g_variant_new_boolean(true));
    EXPECT_TRUE(enabled("menu-select-tab"));
    EXPECT_TRUE(checked("toggleSidebar"));
    EXPECT_TRUE(checked("menu-shown"));
    g_action_group_change_action_state(G_ACTION_GROUP(application->gobj()), "menu-shown", g_variant_new_boolean(false));
    EXPECT_FALSE(checked("menu-shown"));
}

TEST_F(MainMenuGuiTest, EditItemsGoToTheFocusedWidget) {
    auto window = std::make_unique<Gtk::Window>();
    window->set_application(application);
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    auto* entry = Gtk::make_managed<Gtk::Entry>();
    entry->set_text("some text");
    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    gtk_widget_set_size_request(GTK_WIDGET(view), 300, 200);
    box->append(*entry);
    gtk_box_append(box->gobj(), GTK_WIDGET(view));
    window->set_child(*box);
    window->present();
    ASSERT_TRUE(loadHtmlAndWait(view, "<p>hello</p>", "http://localhost/"));

    // The window system decides when a window becomes active, so this can take a few turns of the
    // main loop after present().
    ASSERT_TRUE(runMainLoopUntil([&] { return application->get_active_window() == window.get(); }, 5s))
        << "the window did not become active";
    entry->grab_focus();
    // Taking the focus makes a GTK entry select its whole text. Without clearing that, the check
    // below would pass even if the action did nothing.
    entry->select_region(0, 0);
    activate("menu-select-all");
    int start = 0, end = 0;
    EXPECT_TRUE(entry->get_selection_bounds(start, end));
    // "some text" has 9 characters, so the selection has to cover all of it.
    EXPECT_EQ(end - start, 9);

    gtk_widget_grab_focus(GTK_WIDGET(view));
    activate("menu-select-all");
    // The web view's page lives in another process, so its selection arrives later and has to be
    // waited for. The entry's could be read at once.
    EXPECT_TRUE(runMainLoopUntil([&] { return evaluate(view, "window.getSelection().toString()") == "hello"; }, 5s));
    // The application is shared with later tests, so the window leaves it before it is destroyed.
    window->set_application({});
}

// ---------------------------------------------------------------------------
// Keys
// ---------------------------------------------------------------------------

// A browser window with a web view that has the keyboard focus and counts the
// keys the page receives.
class MainMenuKeysGuiTest : public MainMenuGuiTest {
protected:
    MainMenuKeysGuiTest() {
        window = std::make_unique<Gtk::Window>();
        window->set_application(application);
        window->set_default_size(500, 300);
        view = WEBKIT_WEB_VIEW(webkit_web_view_new());
        gtk_window_set_child(window->gobj(), GTK_WIDGET(view));
        // Puts the menu's shortcuts on the window itself, which lets them act before the focused
        // web view gets the key.
        menu->attachShortcuts(*window);
        window->present();
    }
    ~MainMenuKeysGuiTest() override {
        // This runs before the base destructor, so the window is gone by the time the menu whose
        // shortcuts it carries is destroyed.
        window->set_application({});
        window.reset();
    }

    void SetUp() override {
        // Done in SetUp() because a fatal assertion cannot be used in a constructor. The page's
        // script notes each keydown in window.keys, which pageKeys() and pageGot() read.
        ASSERT_TRUE(loadHtmlAndWait(view,
                                    "<input id=field autofocus><script>window.keys = [];"
                                    "document.addEventListener('keydown', e => window.keys.push(e.key));</script>",
                                    "http://localhost/"));
        // The window's focus widget; the window itself gets the input focus with each key press.
        gtk_widget_grab_focus(GTK_WIDGET(view));
        ASSERT_EQ(gtk_window_get_focus(window->gobj()), GTK_WIDGET(view));
    }

    // Presses keys (xdotool names) in the window through the X server, as a
    // user would: the window's key controllers and the focused web view see
    // them in GTK's order. Waits until `done`.
    bool press(const std::string& keys, const std::function<bool()>& done) {
        // If the key cannot be sent the result is false at once, without waiting for something
        // that will not come.
        return pressKeys(GTK_WINDOW(window->gobj()), keys) && runMainLoopUntil(done);
    }
    std::string pageKeys() { return evaluate(view, "window.keys.join(' ')"); }
    // Whether the page received a keydown of `key` ("t", "Control").
    bool pageGot(const std::string& key) { return evaluate(view, "window.keys.includes('" + key + "')") == "true"; }

    std::unique_ptr<Gtk::Window> window;
    WebKitWebView* view = nullptr;
};

TEST_F(MainMenuKeysGuiTest, ACtrlShortcutReachesTheMenuBeforeTheFocusedWebView) {
    ASSERT_TRUE(press("ctrl+t", [&] { return !host.openedWindows.empty(); }));
    // The first window has been seen already; running what is still pending gives a second
    // activation the chance to show up in the count.
    ASSERT_TRUE(runPendingWork());
    // Once: the application's accelerator for the same action did not run as well.
    EXPECT_EQ(host.openedWindows.size(), 1u);
    // The page never saw the "t"; plain typing still reaches it.
    ASSERT_TRUE(press("a", [&] { return pageGot("a"); }));
    // Keys arrive in order. Since the later "a" is there, a "t" let through earlier would be in
    // the list by now.
    EXPECT_FALSE(pageGot("t")) << pageKeys();
    EXPECT_EQ(host.openedWindows.size(), 1u);
}

TEST_F(MainMenuKeysGuiTest, AnUnavailableCommandsKeyGoesOnToThePage) {
    // No front window: closing a tab is unavailable, so the page gets Ctrl+W.
    ASSERT_TRUE(press("ctrl+w", [&] { return pageGot("w"); }));
    EXPECT_TRUE(host.openedWindows.empty());
    EXPECT_EQ(host.beeps, 0);
}

TEST_F(MainMenuKeysGuiTest, AnOverrideMovesTheShortcut) {
    // Reads as Ctrl+Shift+Y, since command stands for Control.
    host.currentSettings.shortcutOverrides["newTab"] = KeyCombo{.key = "y", .command = true, .shift = true};
    host.currentSettings.shortcutOverrides["newWindow"] = KeyCombo{.key = "", .command = true};
    menu->rebuild();
    // With its key emptied, newWindow no longer claims Ctrl+N, so the page receives it and no
    // window opens.
    ASSERT_TRUE(press("ctrl+n", [&] { return pageGot("n"); }));
    EXPECT_TRUE(host.openedWindows.empty());
    ASSERT_TRUE(press("ctrl+shift+y", [&] { return !host.openedWindows.empty(); }));
    // Both cases are looked for because Shift changes the key a page sees, and pageGot() compares
    // the exact name.
    EXPECT_FALSE(pageGot("y") || pageGot("Y")) << pageKeys();
}

// A front window with three tabs behind the focused web view.
class MainMenuWindowKeysGuiTest : public MainMenuKeysGuiTest {
protected:
    void SetUp() override {
        // The page must be loaded and focused first, as each test presses its keys in that window.
        MainMenuKeysGuiTest::SetUp();
        state = windows.makeWindow();
        for (const char* name : {"a", "b", "c"}) tabs.push_back(TestWindows::addTab(*state, name, false));
        // The tabs are added unselected and the first is chosen here, so each test starts from
        // tabs[0].
        state->selectTab(tabs[0]);
        host.setFront(state);
    }

    // The state of the front window, with no widget of its own. Keys are pressed in the base
    // fixture's window and reach this state through the menu and the host.
    std::shared_ptr<BrowserWindowState> state;
    std::vector<std::shared_ptr<BrowserTab>> tabs;
};

TEST_F(MainMenuWindowKeysGuiTest, ShortcutsRunInTheFrontWindow) {
    // The value grows with each request and is not reset, so tests remember it and wait for a
    // larger one.
    auto requests = state->addressFocusRequest();
    ASSERT_TRUE(press("ctrl+l", [&] { return state->addressFocusRequest() > requests; }));
    EXPECT_FALSE(pageGot("l")) << pageKeys();
    ASSERT_TRUE(press("ctrl+3", [&] { return state->selectedTab() == tabs[2]; }));
    EXPECT_FALSE(pageGot("3")) << pageKeys();
}

TEST_F(MainMenuWindowKeysGuiTest, KeysOfCommandsWithTheirViewOpenItAndDoNotReachThePage) {
    // Show Canvas (Ctrl+Shift+B) opens the canvas screen.
    ASSERT_TRUE(press("ctrl+shift+b", [&] { return state->veruOverlay() == VeruOverlay::canvas; }));
    EXPECT_FALSE(pageGot("b") || pageGot("B"));
    // The canvas is an overlay and not a sheet, so the sheet has to stay untouched.
    EXPECT_EQ(state->sheet(), OverlaySheet::none);
    // Closed again so that the next shortcut starts from a window without an overlay.
    state->closeOverlay();
    // Portal (Ctrl+Shift+P) has its view now: the key opens it.
    ASSERT_TRUE(press("ctrl+shift+p", [&] { return state->veruOverlay() == VeruOverlay::portal; }));
    EXPECT_FALSE(pageGot("p") || pageGot("P"));
    state->closeOverlay();
    // Command Orbit (Ctrl+J) has its ring now: the key opens it.
    ASSERT_TRUE(press("ctrl+j", [&] { return state->orbitVisible(); }));
    EXPECT_FALSE(pageGot("j"));
}

TEST_F(MainMenuWindowKeysGuiTest, TheUsualLinuxKeysAnswerUntilAnOverrideTakesTheirKey) {
    // Three tabs with the first selected: Ctrl+Tab goes to tabs[1], and Ctrl+Page_Up comes back to
    // tabs[0].
    ASSERT_TRUE(press("ctrl+Tab", [&] { return state->selectedTab() == tabs[1]; }));
    ASSERT_TRUE(press("ctrl+Page_Up", [&] { return state->selectedTab() == tabs[0]; }));
    auto requests = state->addressFocusRequest();
    ASSERT_TRUE(press("F6", [&] { return state->addressFocusRequest() > requests; }));
    // The count was taken before F6, which accounts for one step. From 5, say, F6 leads to 6, and
    // Alt+D has to bring it to at least 7.
    ASSERT_TRUE(press("alt+d", [&] { return state->addressFocusRequest() > requests + 1; }));

    // Ctrl+Tab becomes pinning the tab: the next tab no longer answers it.
    host.currentSettings.shortcutOverrides["pinTab"] = KeyCombo{.key = "tab", .command = true};
    menu->rebuild();
    ASSERT_TRUE(press("ctrl+Tab", [&] { return tabs[0]->isPinned(); }));
    // The selection did not move, so the key ran the override alone and not the built-in next-tab
    // shortcut as well.
    EXPECT_EQ(state->selectedTab(), tabs[0]);
    // The other keys of the next tab still work.
    ASSERT_TRUE(press("ctrl+Page_Down", [&] { return state->selectedTab() != tabs[0]; }));
}

// ---------------------------------------------------------------------------
// A browser window's menu bar
// ---------------------------------------------------------------------------

// Widgets of GTK's type `typeName` anywhere in `root`, popovers included.
size_t widgetsOfType(GtkWidget* root, const char* typeName) {
    // The type is looked up by name because GtkModelButton has no public macro. As long as GTK has
    // not registered it the lookup gives 0, which matches no widget, so the count is simply 0.
    size_t count = G_TYPE_CHECK_INSTANCE_TYPE(root, g_type_from_name(typeName)) ? 1 : 0;
    // In GTK 4 a popover is a child of the widget it belongs to, so this walk reaches the menus
    // without treating them apart.
    for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child))
        count += widgetsOfType(child, typeName);
    return count;
}

class MainMenuBrowserWindowGuiTest : public MainMenuGuiTest {
protected:
    MainMenuBrowserWindowGuiTest() {
        window = std::make_unique<BrowserWindow>();
        // The window's menu entries and shortcuts name actions of the application, so it has to
        // belong to the one the menu added them to.
        window->set_application(application);
        window->set_default_size(700, 400);
        content.set_text("content");
        window->setContent(content);
        menu->attachShortcuts(*window);
        window->present();
    }
    ~MainMenuBrowserWindowGuiTest() override {
        // An open menu closes first: one left open with its window keeps the next test's menus from opening.
        for (int index = 0; menuTitle(index); ++index)
            if (GtkWidget* popover = openMenu(index)) gtk_popover_popdown(GTK_POPOVER(popover));
        // Closing a popover takes some turns of the main loop. The first two menus are the ones
        // these tests open, so waiting for them is enough.
        EXPECT_TRUE(runMainLoopUntil([&] { return !openMenu(0) && !openMenu(1); }));
        // The entry is a member of the fixture and not managed by the window, so it is taken out
        // before the window is destroyed.
        window->unsetContent();
        window->set_application({});
        window.reset();
    }

    WindowMenuBar& bar() { return window->menuBar(); }
    GtkWidget* menuTitle(int index) {
        // The bar's titles are its child widgets in menu order. An index past the last gives null,
        // which ends the loop in the destructor.
        GtkWidget* item = gtk_widget_get_first_child(GTK_WIDGET(bar().bar().gobj()));
        for (int i = 0; item && i < index; ++i) item = gtk_widget_get_next_sibling(item);
        return item;
    }
    // The open popover of the bar's `index`th menu, or null.
    GtkWidget* openMenu(int index) {
        GtkWidget* item = menuTitle(index);
        // A menu's popover hangs below its title. A closed one may still exist there, so being
        // mapped is what counts as open.
        for (GtkWidget* child = item ? gtk_widget_get_first_child(item) : nullptr; child;
             child = gtk_widget_get_next_sibling(child))
            if (GTK_IS_POPOVER(child) && gtk_widget_get_mapped(child)) return child;
        return nullptr;
    }
    size_t menuEntryWidgets() { return widgetsOfType(GTK_WIDGET(window->gobj()), "GtkModelButton"); }
    bool shown() {
        // A mapped bar may not be laid out yet. Waiting until the first title has a width makes
        // sure there is something to click or open.
        return runMainLoopUntil([&] { return bar().bar().get_mapped() && menuTitle(0) && gtk_widget_get_width(menuTitle(0)) > 0; });
    }

    std::unique_ptr<BrowserWindow> window;
    Gtk::Entry content;
};

TEST_F(MainMenuBrowserWindowGuiTest, NoMenuIsMadeUntilOneOpensAndShortcutsWorkBefore) {
    ASSERT_TRUE(shown());
    EXPECT_FALSE(bar().isBuilt());
    EXPECT_EQ(menuEntryWidgets(), 0u);
    // Every menu's title is there from the start.
    auto* model = G_MENU_MODEL(menu->menubar()->gobj());
    // Guards the comparison below, which two empty models would pass as well.
    ASSERT_GT(g_menu_model_get_n_items(model), 1);
    // The window's model has as many titles as the full menu although no entry widget exists yet.
    EXPECT_EQ(g_menu_model_get_n_items(G_MENU_MODEL(bar().shownModel()->gobj())), g_menu_model_get_n_items(model));

    // The shortcuts answer before any menu has opened.
    content.grab_focus();
    ASSERT_TRUE(pressKeys(GTK_WINDOW(window->gobj()), "ctrl+t"));
    ASSERT_TRUE(runMainLoopUntil([&] { return host.openedWindows.size() == 1; }));
    ASSERT_TRUE(pressKeys(GTK_WINDOW(window->gobj()), "ctrl+n"));
    ASSERT_TRUE(runMainLoopUntil([&] { return host.openedWindows.size() == 2; }));
    // Checked again after the keys, because running a shortcut must not cause the menus to be
    // made.
    EXPECT_FALSE(bar().isBuilt());
    EXPECT_EQ(menuEntryWidgets(), 0u);
}

TEST_F(MainMenuBrowserWindowGuiTest, AMenuOpenedTheFirstTimeShowsTheEntriesAndStatesOfTheMenuBar) {
    // A state the menu learns only when it opens.
    auto state = windows.makeWindow();
    state->sidebarVisible = true;
    host.front = state;
    // If the item were checked already, finding it checked after the menu opens would prove
    // nothing.
    ASSERT_FALSE(checked("toggleSidebar"));
    ASSERT_TRUE(shown());

    content.grab_focus();
    // F10 is GTK's key for the menu bar and opens its first menu.
    ASSERT_TRUE(pressKeys(GTK_WINDOW(window->gobj()), "F10"));
    ASSERT_TRUE(runMainLoopUntil([&] { return openMenu(0) != nullptr; }));
    EXPECT_TRUE(bar().isBuilt());
    EXPECT_GT(widgetsOfType(openMenu(0), "GtkModelButton"), 0u);
    EXPECT_TRUE(checked("toggleSidebar"));
    // Both models go through the same walk, so the entries can be compared one by one, order
    // included.
    const auto shownEntries = entriesOf(G_MENU_MODEL(bar().shownModel()->gobj()));
    const auto menuEntries = entries();
    // The loop below uses one index for both lists, so a difference in length has to stop the test
    // here.
    ASSERT_EQ(shownEntries.size(), menuEntries.size());
    for (size_t i = 0; i < menuEntries.size(); ++i) {
        EXPECT_EQ(shownEntries[i].menu, menuEntries[i].menu);
        EXPECT_EQ(shownEntries[i].label, menuEntries[i].label);
        EXPECT_EQ(shownEntries[i].action, menuEntries[i].action);
        EXPECT_EQ(shownEntries[i].target, menuEntries[i].target);
        EXPECT_EQ(shownEntries[i].accel, menuEntries[i].accel);
    }

    // A press on another title opens that menu, made as well.
    gtk_popover_popdown(GTK_POPOVER(openMenu(0)));
    // The first menu has to be fully closed before the click; while it is open, a press elsewhere
    // may just dismiss it.
    ASSERT_TRUE(runMainLoopUntil([&] { return openMenu(0) == nullptr; }));
    ASSERT_TRUE(clickWidget(menuTitle(1)));
    ASSERT_TRUE(runMainLoopUntil([&] { return openMenu(1) != nullptr; }));
    EXPECT_GT(widgetsOfType(openMenu(1), "GtkModelButton"), 0u);
}

}  // namespace
