/*
 * Drives the Keyboard section of a live settings window with key and button presses, and checks
 * what reaches the settings, the JSON file, the row labels and the GTK accelerators. A recorded
 * key changes the environment's settings, shortcutsChanged fires, and the fixture's handler copies
 * the settings to the fake host and rebuilds the menu. Tests call showKeyboard() before they look
 * up a control, because the lookups go through the settings window it creates. Where a browser
 * window has to react to keys, openBrowser() comes first. Key presses are followed by a wait on
 * the main loop, while the effect of a button press is mostly checked at once.
 */
#include "app/AppEnvironment.hpp"
#include "design/components/VeruSectionHeader.hpp"
#include "platform/gtk/AdwAppearanceApplier.hpp"
#include "support/app/FakeMainMenuHost.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/KeyPresses.hpp"
#include "support/gui/LiveWindowFixture.hpp"
#include "support/gui/Screenshots.hpp"
#include "support/gui/WebViewTesting.hpp"
#include "support/gui/WidgetLookup.hpp"
#include "views/app/BrowserWindow.hpp"
#include "views/app/MainMenu.hpp"
#include "views/app/SettingsWindow.hpp"
#include "views/settings/ShortcutSettings.hpp"
#include "windows/BrowserWindowState.hpp"

#include <adwaita.h>
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <webkit/webkit.h>

#include <fstream>
#include <sstream>

using namespace quarn;
using namespace quarn::test;

namespace {

// The settings window on the Keyboard section beside a real browser window,
// with the application's main menu over both, rebuilt whenever the shortcuts
// change, as the application does it.
class ShortcutSettingsFixture : public LiveWindowFixture {
public:
    // The host's copy of the settings is refreshed before rebuild(), because the menu is handed
    // the host and not the environment. The connection is made after the menu exists, since the
    // handler dereferences it.
    ShortcutSettingsFixture() : LiveWindowFixture(appearanceApplier()) {
        menu = std::make_unique<MainMenu>(*application, host);
        rebuilds = environment->shortcutsChanged.connect([this] {
            host.currentSettings = environment->settings();
            menu->rebuild();
        });
    }
    // The order matters: the handler goes first because it uses the menu, then the settings
    // window, which was built on the base class's environment, and the menu before the host it
    // refers to. The application outlives the test, so the browser window is taken out of it;
    // browser is null in tests that never called openBrowser().
    ~ShortcutSettingsFixture() override {
        rebuilds.disconnect();
        settingsWindow.reset();
        host.front.reset();
        menu.reset();
        if (browser) browser->window().set_application({});
    }

    // Static because it runs while the base class is being constructed, before the members of this
    // class exist. libadwaita has to be initialized before its style objects are used, and
    // repeated adw_init() calls do nothing.
    static std::shared_ptr<AppearanceApplier> appearanceApplier() {
        adw_init();
        return std::make_shared<AdwAppearanceApplier>();
    }
    // One application serves the whole test process: the local static is made on the first call
    // and handed out again afterwards. NON_UNIQUE keeps it from passing its activation to another
    // running process with the same id. Registration emits startup, which GTK requires before
    // windows are added.
    static Glib::RefPtr<Gtk::Application> sharedApplication() {
        static auto made = [] {
            auto app = Gtk::Application::create("io.quarn.Browser.ShortcutSettingsTests",
                                                Gio::Application::Flags::NON_UNIQUE);
            app->register_application();
            return app;
        }();
        return made;
    }

    // A browser window in front, whose keys go through the menu's shortcuts.
    BrowserWindowController& openBrowser() {
        browser = openWindow();
        // The menu's actions carry the "app." prefix, which GTK resolves through the window's
        // application. Without this line the keys would find no action in this window.
        browser->window().set_application(application);
        menu->attachShortcuts(browser->window());
        host.setFront(browser->state());
        return *browser;
    }
    // Can be called again after a switch of section or a close: the existing window is reused and
    // presented. The section is chosen before the window is made, so a new window opens on it.
    // Each call sets bells to 0 and replaces the bell connection, so one ring is never counted
    // twice.
    ShortcutSettings& showKeyboard() {
        environment->settingsSection = SettingsSection::shortcuts;
        if (!settingsWindow) settingsWindow = std::make_unique<SettingsWindow>(*environment, fileLauncher);
        settingsWindow->present();
        EXPECT_TRUE(waitForFrame(*settingsWindow));
        auto* section = dynamic_cast<ShortcutSettings*>(settingsWindow->view().sectionView());
        EXPECT_TRUE(section);
        bells = 0;
        bellConnection.disconnect();
        bellConnection = section->signalBell.connect([this] { ++bells; });
        return *section;
    }
    // Looks the section up on each call instead of keeping a reference, as the window can swap its
    // section view. The window must exist and Keyboard must be the current section.
    ShortcutSettings& section() { return *dynamic_cast<ShortcutSettings*>(settingsWindow->view().sectionView()); }
    // T has to be the widget's own type or a base of it. The default is enough for checks on a
    // widget's parent or visibility.
    template <class T = Gtk::Widget>
    T& control(const std::string& name) {
        auto* widget = findWidgetByName(GTK_WIDGET(section().gobj()), name);
        EXPECT_TRUE(widget) << name;
        return *dynamic_cast<T*>(Glib::wrap(widget));
    }
    // The name is built from the command's raw value: newTab gives "settings-shortcut-newTab". The
    // restore, remove and conflict widgets put one more word before the same raw value.
    Gtk::Button& shortcutButton(CommandID command) {
        return control<Gtk::Button>("settings-shortcut-" + std::string(rawValue(command)));
    }
    // Reads the label that is the button's child: the key names, "None" without a key, or "Press
    // keys…" while the row is recording.
    std::string shown(CommandID command) {
        return dynamic_cast<Gtk::Label*>(shortcutButton(command).get_child())->get_text();
    }
    // Shown: the control exists under this name (its name says what it does now) and is visible.
    bool visible(const std::string& name) {
        // A missing widget counts as not visible here, whereas control() would report it as a
        // failure. GTK's flag is the widget's own and says nothing about a hidden ancestor.
        auto* widget = findWidgetByName(GTK_WIDGET(section().gobj()), name);
        return widget && gtk_widget_get_visible(widget);
    }
    // Keys pressed in the settings window as a user does.
    bool type(const std::string& keys) { return pressKeys(GTK_WINDOW(settingsWindow->gobj()), keys); }
    // Asks GTK for what is registered now, so the result shows whether the menu was rebuilt. GTK
    // returns its own spelling, such as "<Shift><Control>t", and an empty list when the action has
    // no key.
    std::vector<std::string> accels(CommandID command) {
        std::vector<std::string> out;
        for (const auto& accel : application->get_accels_for_action("app." + MainMenu::actionName(command)))
            out.push_back(accel);
        return out;
    }
    // Reads the file anew on each call, so a match proves that the change was written to disk and
    // not only held in memory.
    Json storedOverrides() {
        std::ifstream file(root.path() / "settings.json");
        std::stringstream text;
        text << file.rdbuf();
        return json::parse(text.str())["shortcutOverrides"];
    }

    // Declared before the menu, as is the host, since the menu is built on both and members are
    // destroyed in reverse order.
    Glib::RefPtr<Gtk::Application> application = sharedApplication();
    FakeMainMenuHost host;
    std::unique_ptr<MainMenu> menu;
    sigc::connection rebuilds;
    sigc::connection bellConnection;
    std::shared_ptr<BrowserWindowController> browser;
    std::unique_ptr<SettingsWindow> settingsWindow;
    // Rings of the section's bell since the last showKeyboard().
    int bells = 0;
};

// Works on untouched settings, so no row may offer a restore or carry a conflict mark. That also
// guards the built-in table: two commands sharing a default combination would be marked and fail
// here.
TEST_F(ShortcutSettingsFixture, ListsEveryCommandOnceByCategoryWithItsKeys) {
    showKeyboard();
    for (auto command : allCommands()) {
        SCOPED_TRACE(std::string(rawValue(command)));
        const std::string raw(rawValue(command));
        const auto combo = defaultShortcut(command);
        // Every row with a built-in combination offers "Remove shortcut", none "Restore default".
        EXPECT_EQ(visible("settings-shortcut-remove-" + raw), combo.has_value());
        EXPECT_FALSE(visible("settings-shortcut-restore-" + raw));
        EXPECT_FALSE(visible("settings-shortcut-conflict-" + raw));
        if (!combo) EXPECT_EQ(shown(command), "None");
    }
    EXPECT_EQ(shown(CommandID::newTab), "Ctrl+T");
    EXPECT_EQ(shown(CommandID::reopenClosedTab), "Shift+Ctrl+T");
    EXPECT_FALSE(control<Gtk::Button>("settings-restore-shortcuts").get_sensitive()) << "no overrides";
    // The parent is checked because the message is shown and hidden together with its container.
    EXPECT_FALSE(control("settings-shortcut-conflicts").get_parent()->get_visible());

    // Seven groups, in category order; Window has no command and no group.
    std::vector<std::string> headers;
    // The headers are collected as they stand in the widget tree, so the comparison below covers
    // their order and number as well as their text.
    for (auto* header : descendants<VeruSectionHeader>(section())) headers.push_back(header->get_text());
    // Section headers are drawn in capitals; the first group has none.
    EXPECT_EQ(headers, (std::vector<std::string>{"FILE", "EDIT", "VIEW", "HISTORY", "TABS", "BOOKMARKS", "TOOLS"}));
}

TEST_F(ShortcutSettingsFixture, RecordingCtrlShiftTStoresItMovesTheMenuKeyAndRunsTheCommand) {
    auto& window = openBrowser();
    showKeyboard();
    ASSERT_TRUE(pressButton(shortcutButton(CommandID::newTab)));
    EXPECT_EQ(shown(CommandID::newTab), "Press keys…");
    ASSERT_TRUE(type("ctrl+shift+t"));
    // The key press is handled on the main loop, so the stored override is the sign that recording
    // has finished.
    ASSERT_TRUE(runMainLoopUntil([&] { return environment->settings().shortcutOverrides.contains("newTab"); }));
    // The fields are key, command, shift, option and control, as the JSON below spells them out.
    // Ctrl is stored as command, so Ctrl+Shift+T sets the first two flags and leaves control
    // false.
    EXPECT_EQ(environment->settings().shortcutOverrides.at("newTab"), (KeyCombo{"t", true, true, false, false}));
    EXPECT_EQ(storedOverrides(), json::parse(R"({"newTab":{"key":"t","command":true,"shift":true,"option":false,"control":false}})"));
    EXPECT_EQ(shown(CommandID::newTab), "Shift+Ctrl+T");
    EXPECT_EQ(ShortcutRecorder::recordingNow(), nullptr) << "recording ends";
    EXPECT_EQ(bells, 0);
    // The menu shows the new key, and it runs New Tab in the browser window.
    EXPECT_EQ(accels(CommandID::newTab), std::vector<std::string>{"<Shift><Control>t"});
    // Counted before the press, so that the wait below looks for exactly one more tab.
    const auto tabs = window.state()->tabs().size();
    ASSERT_TRUE(pressKeys(GTK_WINDOW(window.window().gobj()), "ctrl+shift+t"));
    ASSERT_TRUE(runMainLoopUntil([&] { return window.state()->tabs().size() == tabs + 1; }));
    // Restoring the default puts Ctrl+T back on the menu.
    ASSERT_TRUE(pressButton(control<Gtk::Button>("settings-shortcut-restore-newTab")));
    // Restoring erases the entry instead of storing the default combination as an override.
    EXPECT_TRUE(environment->settings().shortcutOverrides.empty());
    EXPECT_EQ(accels(CommandID::newTab), std::vector<std::string>{"<Control>t"});
}

TEST_F(ShortcutSettingsFixture, RefusedKeysRingAndKeepRecordingEscapeCancelsSilently) {
    showKeyboard();
    ASSERT_TRUE(pressButton(shortcutButton(CommandID::pinTab)));
    // Alt or Shift without Ctrl is refused, and so is Ctrl with F5. A refusal leaves the recorder
    // running, so the next turn needs no new button press. The count is taken anew each turn, so
    // each key has to ring by itself.
    for (const char* keys : {"alt+a", "shift+a", "ctrl+F5"}) {
        SCOPED_TRACE(keys);
        const int before = bells;
        ASSERT_TRUE(type(keys));
        ASSERT_TRUE(runMainLoopUntil([&] { return bells > before; }));
        EXPECT_EQ(shown(CommandID::pinTab), "Press keys…");
    }
    const int before = bells;
    ASSERT_TRUE(type("Escape"));
    ASSERT_TRUE(runMainLoopUntil([&] { return ShortcutRecorder::recordingNow() == nullptr; }));
    // Gives a late ring the chance to arrive; without it the comparison below could pass too
    // early.
    ASSERT_TRUE(runPendingWork());
    EXPECT_EQ(bells, before) << "Escape cancels silently";
    EXPECT_EQ(shown(CommandID::pinTab), "None");
    EXPECT_TRUE(environment->settings().shortcutOverrides.empty());
}

TEST_F(ShortcutSettingsFixture, RecordingTheDefaultRemovesTheOverrideAndConflictsAreMarked) {
    auto settings = environment->settings();
    // New Tab starts on Ctrl+Y, the flags left out being false. Recording Ctrl+T, its built-in
    // combination, must then erase this entry rather than store an equal one.
    settings.shortcutOverrides["newTab"] = KeyCombo{"y", true};
    environment->setSettings(settings);
    showKeyboard();
    EXPECT_TRUE(control<Gtk::Button>("settings-restore-shortcuts").get_sensitive());
    ASSERT_TRUE(pressButton(shortcutButton(CommandID::newTab)));
    ASSERT_TRUE(type("ctrl+t"));
    ASSERT_TRUE(runMainLoopUntil([&] { return environment->settings().shortcutOverrides.empty(); }));
    EXPECT_FALSE(visible("settings-shortcut-restore-newTab")) << "the default again: no override";
    EXPECT_TRUE(visible("settings-shortcut-remove-newTab"));

    // Pin Tab takes Ctrl+T too: the warning and both triangles show.
    ASSERT_TRUE(pressButton(shortcutButton(CommandID::pinTab)));
    ASSERT_TRUE(type("ctrl+t"));
    // A clash does not block recording: the combination is stored for Pin Tab and both rows are
    // marked.
    ASSERT_TRUE(runMainLoopUntil([&] { return environment->settings().shortcutOverrides.contains("pinTab"); }));
    EXPECT_TRUE(control("settings-shortcut-conflicts").get_parent()->get_visible());
    EXPECT_TRUE(visible("settings-shortcut-conflict-newTab"));
    EXPECT_TRUE(visible("settings-shortcut-conflict-pinTab"));
    // Close Tab stands for the rows outside the clash, as no other row uses its Ctrl+W.
    EXPECT_FALSE(visible("settings-shortcut-conflict-closeTab"));
    saveScreenshot(*settingsWindow, "settings-shortcuts-conflict.png");

    // Restoring one of them clears every mark.
    ASSERT_TRUE(pressButton(control<Gtk::Button>("settings-shortcut-restore-pinTab")));
    EXPECT_FALSE(control("settings-shortcut-conflicts").get_parent()->get_visible());
    EXPECT_FALSE(visible("settings-shortcut-conflict-newTab"));
    EXPECT_FALSE(visible("settings-shortcut-conflict-pinTab"));
    // Pin Tab has no built-in combination, so restoring it ends at "None" with nothing left to
    // remove or restore.
    EXPECT_EQ(shown(CommandID::pinTab), "None");
    EXPECT_FALSE(visible("settings-shortcut-restore-pinTab"));
    EXPECT_FALSE(visible("settings-shortcut-remove-pinTab"));
}

TEST_F(ShortcutSettingsFixture, RemoveShortcutLeavesNoneAndNoAccelerator) {
    openBrowser();
    showKeyboard();
    ASSERT_TRUE(pressButton(control<Gtk::Button>("settings-shortcut-remove-closeTab")));
    // A removed shortcut is an entry with an empty KeyCombo, which differs from having no entry.
    // Without an entry closeTab falls back to Ctrl+W; with the empty one it has no key.
    EXPECT_EQ(environment->settings().shortcutOverrides.at("closeTab"), KeyCombo{});
    EXPECT_EQ(storedOverrides()["closeTab"],
              json::parse(R"({"key":"","command":false,"shift":false,"option":false,"control":false})"));
    EXPECT_EQ(shown(CommandID::closeTab), "None");
    EXPECT_TRUE(visible("settings-shortcut-restore-closeTab"));
    EXPECT_FALSE(visible("settings-shortcut-remove-closeTab"));
    EXPECT_TRUE(accels(CommandID::closeTab).empty());

    ASSERT_TRUE(pressButton(control<Gtk::Button>("settings-restore-shortcuts")));
    EXPECT_TRUE(environment->settings().shortcutOverrides.empty());
    EXPECT_EQ(shown(CommandID::closeTab), "Ctrl+W");
    EXPECT_FALSE(control<Gtk::Button>("settings-restore-shortcuts").get_sensitive());
}

// Only one row records at a time. Recording ends when another row takes it over, when the same
// button is pressed again, when the section changes and when the window closes.
TEST_F(ShortcutSettingsFixture, LeavingTheSectionOrClosingTheWindowEndsRecording) {
    showKeyboard();
    ASSERT_TRUE(pressButton(shortcutButton(CommandID::newTab)));
    ASSERT_TRUE(pressButton(shortcutButton(CommandID::closeTab)));
    EXPECT_EQ(shown(CommandID::newTab), "Ctrl+T") << "another button moves the recording";
    EXPECT_EQ(shown(CommandID::closeTab), "Press keys…");
    ASSERT_TRUE(pressButton(shortcutButton(CommandID::closeTab)));
    EXPECT_EQ(ShortcutRecorder::recordingNow(), nullptr) << "the same button again ends it";

    ASSERT_TRUE(pressButton(shortcutButton(CommandID::newTab)));
    ASSERT_NE(ShortcutRecorder::recordingNow(), nullptr);
    environment->settingsSection = SettingsSection::general;
    // Checked without turning the main loop, so the switch of section has to end recording at
    // once. The call is static and needs no section(), which would fail now that Keyboard is not
    // the current section.
    EXPECT_EQ(ShortcutRecorder::recordingNow(), nullptr);

    showKeyboard();
    ASSERT_TRUE(pressButton(shortcutButton(CommandID::newTab)));
    settingsWindow->close();
    // The fixture still owns the window object after close(), so its visibility can be read.
    ASSERT_TRUE(runMainLoopUntil([&] { return !settingsWindow->get_visible(); }));
    EXPECT_EQ(ShortcutRecorder::recordingNow(), nullptr);
}

TEST_F(ShortcutSettingsFixture, WhileRecordingAKeyOverAFocusedPageIsConsumed) {
    auto& window = openBrowser();
    // The page logs each keydown it receives, which later shows which keys got past the recorder.
    serve("/keys", "<input id=field autofocus><script>window.keys = [];"
                   "document.addEventListener('keydown', e => window.keys.push(e.key));</script>");
    auto tab = openPage(window, "/keys");
    auto* page = WEBKIT_WEB_VIEW(webViewOf(*tab));
    ASSERT_TRUE(page);
    showKeyboard();
    ASSERT_TRUE(pressButton(shortcutButton(CommandID::pinTab)));

    // Recording was started in the settings window, yet the keys go to the browser window with the
    // page focused. The recorder has to catch them there too.
    window.window().present();
    gtk_widget_grab_focus(GTK_WIDGET(page));
    const auto tabs = window.state()->tabs().size();
    // Ctrl+T would open a tab and Ctrl+K reach the page: both go to the recorder.
    ASSERT_TRUE(pressKeys(GTK_WINDOW(window.window().gobj()), "ctrl+k"));
    ASSERT_TRUE(runMainLoopUntil([&] { return environment->settings().shortcutOverrides.contains("pinTab"); }));
    EXPECT_EQ(environment->settings().shortcutOverrides.at("pinTab"), (KeyCombo{"k", true}));
    EXPECT_EQ(window.state()->tabs().size(), tabs);
    // Plain typing reaches the page again once recording has ended.
    ASSERT_TRUE(pressKeys(GTK_WINDOW(window.window().gobj()), "a"));
    ASSERT_TRUE(runMainLoopUntil([&] { return evaluate(page, "window.keys.includes('a')") == "true"; }));
    // This check comes after "a" has arrived. Ctrl+K was pressed earlier, so its "k" would be in
    // the list by now if the page had received it.
    EXPECT_EQ(evaluate(page, "window.keys.includes('k')"), "false");
}

// The section in light and dark, with a conflict and a row recording.
TEST_F(ShortcutSettingsFixture, DrawnLightAndDarkWithAConflictAndARowRecording) {
    auto settings = environment->settings();
    // Ctrl+T is also New Tab's default, so this single override produces the conflict.
    settings.shortcutOverrides["pinTab"] = KeyCombo{"t", true};
    for (const auto mode : {AppearanceMode::light, AppearanceMode::dark}) {
        settings.appearance = mode;
        environment->setSettings(settings);
        showKeyboard();
        settingsWindow->set_default_size(SettingsWindow::kDefaultWidth, SettingsWindow::kDefaultHeight);
        // toggleRecording() would stop a row that is already recording. The second round may find
        // New Window still recording from the first, so it toggles only when needed.
        if (section().recorder().recording() != CommandID::newWindow) section().recorder().toggleRecording(CommandID::newWindow);
        ASSERT_TRUE(waitForFrame(*settingsWindow));
        EXPECT_TRUE(control("settings-shortcut-conflicts").get_parent()->get_visible());
        EXPECT_EQ(shown(CommandID::newWindow), "Press keys…");
        saveScreenshot(*settingsWindow, std::string("settings-shortcuts-") +
                                            (mode == AppearanceMode::dark ? "dark" : "light") + ".png");
    }
    // Takes back the override and the dark appearance of the last round before the fixture is torn
    // down.
    environment->setSettings(AppSettings{});
}

}  // namespace
