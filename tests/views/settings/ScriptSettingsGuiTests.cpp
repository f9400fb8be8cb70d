/*
 * Works the User Scripts section of the settings window as a user would and compares three views
 * of the same scripts: the environment's list, user-scripts.json and the row's own controls.
 * show() opens the section, pressNewScript() adds a row, and inRow() then reaches a control by the
 * row's position, which equals the script's place in the list. One test goes on to load pages from
 * the local server and asks each page which scripts ran. The file may be written later than the
 * widget call returns, so storedScripts() waits for the writer before it reads.
 */
#include "app/AppEnvironment.hpp"
#include "base/Json.hpp"
#include "platform/gtk/AdwAppearanceApplier.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/LiveWindowFixture.hpp"
#include "support/gui/Screenshots.hpp"
#include "support/gui/WebViewTesting.hpp"
#include "support/gui/WidgetLookup.hpp"
#include "views/app/SettingsWindow.hpp"
#include "views/settings/ScriptSettings.hpp"
#include "windows/BrowserWindowState.hpp"
#include "windows/UserScriptSites.hpp"

#include <adwaita.h>
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <fstream>
#include <sstream>

using namespace quarn;
using namespace quarn::test;

namespace {

// The settings window on the User Scripts section, over real browser windows.
class ScriptSettingsFixture : public LiveWindowFixture {
public:
    ScriptSettingsFixture() : LiveWindowFixture(appearanceApplier()) {}
    ~ScriptSettingsFixture() override { window.reset(); }

    static std::shared_ptr<AppearanceApplier> appearanceApplier() {
        adw_init();
        return std::make_shared<AdwAppearanceApplier>();
    }

    // Can be called again after settingsSection has moved elsewhere: the window is kept, the
    // section is entered anew and its rows start closed.
    ScriptSettings& show() {
        environment->settingsSection = SettingsSection::scripts;
        if (!window) window = std::make_unique<SettingsWindow>(*environment, fileLauncher);
        window->present();
        EXPECT_TRUE(waitForFrame(*window));
        return section();
    }
    ScriptSettings& section() { return *dynamic_cast<ScriptSettings*>(window->view().sectionView()); }

    // The widget named `name` inside the row of the script at `index`.
    template <class T>
    T& inRow(size_t index, const char* name) {
        // Rows share the names of their controls, so the list row is picked by position first and
        // searched on its own. Positions shift when a script above is deleted: after row 0 goes,
        // index 0 means the former row 1.
        auto* list = findWidgetByName(GTK_WIDGET(section().gobj()), "scripts-list");
        EXPECT_TRUE(list);
        auto* row = gtk_list_box_get_row_at_index(GTK_LIST_BOX(list), static_cast<int>(index));
        EXPECT_TRUE(row) << index;
        auto* widget = findWidgetByName(GTK_WIDGET(row), name);
        EXPECT_TRUE(widget) << name;
        return *dynamic_cast<T*>(Glib::wrap(widget));
    }
    bool editorOpen(size_t index) { return inRow<Gtk::Box>(index, "script-editor").get_visible(); }
    void pressNewScript() {
        auto* button = findWidgetByName(GTK_WIDGET(section().gobj()), "scripts-new");
        ASSERT_TRUE(button);
        ASSERT_TRUE(pressButton(*dynamic_cast<Gtk::Button*>(Glib::wrap(button))));
    }
    // Turns a switch as a click does and waits until it has turned.
    static void flip(Gtk::Switch& control, bool wanted) {
        // activate() toggles, so a switch that already has the wanted state must be left alone or
        // it would turn the wrong way.
        if (control.get_active() == wanted) return;
        control.activate();
        ASSERT_TRUE(runMainLoopUntil([&] { return control.get_active() == wanted; }));
    }
    // Gives the field the keyboard focus, as a click into it does.
    static void focus(Gtk::Widget& field) {
        field.grab_focus();
        // An entry passes the focus to a text widget inside it, so the field itself may not be the
        // focus widget. FOCUS_WITHIN is also set on the parents of the focused widget and
        // therefore covers both cases.
        ASSERT_TRUE(runMainLoopUntil([&] {
            return (field.get_state_flags() & Gtk::StateFlags::FOCUS_WITHIN) == Gtk::StateFlags::FOCUS_WITHIN;
        }));
    }
    Json storedScripts() {
        // Reading earlier could find the previous contents or no file at all.
        environment->waitUntilUserScriptsWritten();
        std::ifstream file(root.path() / "user-scripts.json");
        std::stringstream text;
        text << file.rdbuf();
        return json::parse(text.str());
    }

    std::unique_ptr<SettingsWindow> window;
};

UserScript shotScript(std::string name, std::vector<std::string> hosts, bool enabled) {
    UserScript script = makeNewUserScript();
    script.name = std::move(name);
    script.hosts = std::move(hosts);
    script.enabled = enabled;
    script.source = "document.querySelectorAll('img').forEach(function (image) {\n"
                    "  image.style.outline = '2px solid #2F6BFF';\n});\n";
    return script;
}

Gtk::MessageDialog* openDialog() {
    for (auto* window : Gtk::Window::list_toplevels())
        if (auto* dialog = dynamic_cast<Gtk::MessageDialog*>(window); dialog && dialog->get_visible()) return dialog;
    return nullptr;
}

}  // namespace

TEST_F(ScriptSettingsFixture, NewScriptsStartDisabledWithTheExampleAndOpenOneEditorAtATime) {
    show();
    pressNewScript();
    // A copy, not a view of the environment's list, so it is read again after each change below.
    auto scripts = environment->userScripts();
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_EQ(scripts[0].name, "New script");
    EXPECT_EQ(scripts[0].source, "// document.body.style.outline = '2px solid #2F6BFF';\n");
    EXPECT_TRUE(scripts[0].hosts.empty());
    EXPECT_EQ(scripts[0].runAt, UserScript::RunAt::documentEnd);
    EXPECT_TRUE(scripts[0].mainFrameOnly);
    EXPECT_FALSE(scripts[0].enabled);
    EXPECT_EQ(storedScripts().size(), 1u) << "saved at once";
    EXPECT_EQ(section().selection(), scripts[0].id);
    EXPECT_TRUE(editorOpen(0));
    EXPECT_EQ(inRow<Gtk::Label>(0, "script-sites-summary").get_text(), "No site: this script never runs");
    EXPECT_FALSE(inRow<Gtk::Switch>(0, "script-enabled").get_active());
    // Position 0 stands for documentEnd and 1 for documentStart, as the change to 1 further down
    // shows.
    EXPECT_EQ(inRow<Gtk::DropDown>(0, "script-run-at").get_selected(), 0u);
    EXPECT_TRUE(inRow<Gtk::Switch>(0, "script-main-frame-only").get_active());
    EXPECT_EQ(std::string(inRow<Gtk::TextView>(0, "script-source").get_buffer()->get_text()), scripts[0].source);

    // A second one: same name, its own id, and only its editor open.
    pressNewScript();
    scripts = environment->userScripts();
    ASSERT_EQ(scripts.size(), 2u);
    EXPECT_EQ(scripts[1].name, scripts[0].name);
    EXPECT_NE(scripts[1].id, scripts[0].id);
    EXPECT_FALSE(editorOpen(0));
    EXPECT_TRUE(editorOpen(1));

    ASSERT_TRUE(pressButton(inRow<Gtk::Button>(0, "script-disclosure")));
    EXPECT_TRUE(editorOpen(0));
    EXPECT_FALSE(editorOpen(1)) << "opening one row closes the other";
    ASSERT_TRUE(pressButton(inRow<Gtk::Button>(0, "script-disclosure")));
    EXPECT_FALSE(editorOpen(0));
    EXPECT_FALSE(editorOpen(1));
    EXPECT_EQ(section().selection(), std::nullopt);

    // The row's controls write into their own script only.
    ASSERT_TRUE(pressButton(inRow<Gtk::Button>(1, "script-disclosure")));
    // The name is stored empty; "Untitled script" is only what the title shows in its place.
    inRow<Gtk::Entry>(1, "script-name").set_text("");
    EXPECT_EQ(inRow<Gtk::Label>(1, "script-title").get_text(), "Untitled script");
    inRow<Gtk::DropDown>(1, "script-run-at").set_selected(1);
    flip(inRow<Gtk::Switch>(1, "script-main-frame-only"), false);
    inRow<Gtk::TextView>(1, "script-source").get_buffer()->set_text("run();");
    scripts = environment->userScripts();
    EXPECT_EQ(scripts[1].name, "");
    EXPECT_EQ(scripts[1].runAt, UserScript::RunAt::documentStart);
    EXPECT_FALSE(scripts[1].mainFrameOnly);
    EXPECT_EQ(scripts[1].source, "run();");
    EXPECT_EQ(scripts[0].name, "New script");
    EXPECT_EQ(storedScripts()[1]["source"], "run();");

    // Leaving and coming back starts with every row closed and shows what is stored.
    environment->settingsSection = SettingsSection::general;
    show();
    EXPECT_FALSE(editorOpen(0));
    EXPECT_FALSE(editorOpen(1));
    EXPECT_EQ(inRow<Gtk::DropDown>(1, "script-run-at").get_selected(), 1u);
    EXPECT_EQ(inRow<Gtk::Label>(1, "script-title").get_text(), "Untitled script");
}

TEST_F(ScriptSettingsFixture, SitesKeepTheTypedTextStoreEntriesAndMarkInvalidOnes) {
    show();
    pressNewScript();
    auto& sites = inRow<Gtk::Entry>(0, "script-sites");
    focus(sites);
    // The text splits at the commas into three pieces; each is trimmed and put in lower case, and
    // the blank one in the middle is dropped, which leaves two hosts.
    sites.set_text("Example.org, ,  *.Test.ORG");
    EXPECT_EQ(environment->userScripts()[0].hosts, (std::vector<std::string>{"example.org", "*.test.org"}));
    EXPECT_EQ(storedScripts()[0]["hosts"], Json::array({"example.org", "*.test.org"}));
    EXPECT_EQ(sites.get_text(), "Example.org, ,  *.Test.ORG") << "the typed text stays while typing";
    EXPECT_EQ(inRow<Gtk::Label>(0, "script-sites-summary").get_text(), "example.org, *.test.org");
    EXPECT_FALSE(inRow<Gtk::Box>(0, "script-invalid-sites").get_visible());

    // Moving the focus is what triggers the rewrite of the text. Doing it on each keystroke would
    // take away a comma or space just typed.
    focus(inRow<Gtk::Entry>(0, "script-name"));
    EXPECT_EQ(sites.get_text(), "example.org, *.test.org") << "leaving the field shows the stored entries";

    focus(sites);
    // Three of the four entries are marked: a single label without a dot, a name with an
    // underscore and a wildcard with nothing after it. ok.example passes, yet all four are stored.
    sites.set_text("intranet, ok.example, my_host.example, *.");
    auto& invalid = inRow<Gtk::Box>(0, "script-invalid-sites");
    EXPECT_TRUE(invalid.get_visible());
    EXPECT_EQ(descendants<Gtk::Label>(invalid).front()->get_text(),
              "Not valid site names: intranet, my_host.example, *.");
    EXPECT_EQ(environment->userScripts()[0].hosts.size(), 4u) << "marked, never refused";

    sites.set_text("ok.example");
    EXPECT_FALSE(invalid.get_visible());
}

// The scripts the section stores run where they are meant to: on their site,
// in tabs opened afterwards, never in a private window, never while user
// scripts are not allowed, and never for an entry marked as not valid.
TEST_F(ScriptSettingsFixture, AnEnabledScriptRunsOnItsSiteInNewTabsOnly) {
    serve("/page", "<!doctype html><title>Page</title><p>page");
    auto browser = openWindow();
    auto privateWindow = openWindow(true);
    show();
    // Two switches decide whether a script runs: this one for the whole section and the script's
    // own, turned on in the loop below.
    flip(dynamic_cast<Gtk::Switch&>(*Glib::wrap(findWidgetByName(GTK_WIDGET(section().gobj()), "settings-user-scripts"))),
         true);
    ASSERT_TRUE(environment->settings().userScriptsEnabled);

    struct Script {
        const char* sites;
        const char* mark;
    } made[] = {{"127.0.0.1", "numeric"}, {"LOCALHOST", "named"}, {"*.0.0.1", "invalid"}};
    for (size_t i = 0; i < std::size(made); ++i) {
        pressNewScript();
        inRow<Gtk::Entry>(i, "script-sites").set_text(made[i].sites);
        inRow<Gtk::TextView>(i, "script-source")
            .get_buffer()
            ->set_text("document.documentElement.dataset." + std::string(made[i].mark) + " = 'ran';");
        flip(inRow<Gtk::Switch>(i, "script-enabled"), true);
    }
    EXPECT_TRUE(inRow<Gtk::Box>(2, "script-invalid-sites").get_visible()) << "one of 0.0.1 is not a site";

    // Gives the marks that are set, in the order of the array: "numeric" if just the first script
    // ran, "numeric,named" for the first two, an empty string for none. A script that ran on the
    // wrong site would therefore show up in the comparison.
    auto marks = [](BrowserTab& tab) {
        return evaluate(WEBKIT_WEB_VIEW(webViewOf(tab)),
                        "['numeric', 'named', 'invalid'].filter(k => document.documentElement.dataset[k]).join()");
    };
    auto numeric = openPage(*browser, "/page");
    EXPECT_EQ(marks(*numeric), "numeric");

    const std::string named = "http://localhost:" + std::to_string(server.port()) + "/page";
    auto namedTab = browser->state()->openTab(*Url::parse(named), true, nullptr, nullptr);
    namedTab->ensureWebView();
    ASSERT_TRUE(waitForPage(*namedTab, named));
    EXPECT_EQ(marks(*namedTab), "named");

    auto hidden = openPage(*privateWindow, "/page");
    EXPECT_EQ(marks(*hidden), "") << "never in a private window";

    flip(dynamic_cast<Gtk::Switch&>(*Glib::wrap(findWidgetByName(GTK_WIDGET(section().gobj()), "settings-user-scripts"))),
         false);
    // A new tab is needed, because a change to the scripts applies to tabs opened after it.
    auto notAllowed = openPage(*browser, "/page");
    EXPECT_EQ(marks(*notAllowed), "") << "not while user scripts are off";
    EXPECT_EQ(environment->userScripts().size(), 3u);
    EXPECT_TRUE(environment->userScripts()[0].enabled) << "each script keeps its own switch";
}

TEST_F(ScriptSettingsFixture, DeleteRemovesTheScriptAtOnceWithoutAsking) {
    show();
    pressNewScript();
    pressNewScript();
    const auto kept = environment->userScripts()[1].id;
    ASSERT_TRUE(pressButton(inRow<Gtk::Button>(0, "script-disclosure")));
    ASSERT_TRUE(pressButton(inRow<Gtk::Button>(0, "script-delete")));
    // Gives a dialog the chance to appear before its absence is checked.
    ASSERT_TRUE(runPendingWork());
    EXPECT_EQ(openDialog(), nullptr) << "nothing asks first";
    ASSERT_EQ(environment->userScripts().size(), 1u);
    EXPECT_EQ(environment->userScripts()[0].id, kept);
    const Json stored = storedScripts();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["id"], kept.toString());
    EXPECT_FALSE(editorOpen(0)) << "the remaining row stays closed";
}

// The screenshots of docs/screenshots are taken here, with QUARN_SCREENSHOT_DIR=docs/screenshots.
TEST_F(ScriptSettingsFixture, SectionIsDrawnLightAndDark) {
    // One script is enabled with valid sites, the other disabled with the invalid entry intranet,
    // so the picture shows both kinds of row.
    UserScript outline = shotScript("Outline images", {"example.org", "*.docs.example.org"}, true);
    UserScript other = shotScript("Old intranet helper", {"intranet", "wiki.example"}, false);
    environment->setUserScripts({outline, other});
    for (const auto mode : {AppearanceMode::light, AppearanceMode::dark}) {
        auto settings = environment->settings();
        settings.appearance = mode;
        settings.userScriptsEnabled = true;
        environment->setSettings(settings);
        show();
        window->set_default_size(SettingsWindow::kDefaultWidth, SettingsWindow::kDefaultHeight);
        // The button toggles, so the row must start closed. Switching to another section at the
        // end of the pass sees to that; otherwise the second press would close the editor.
        ASSERT_TRUE(pressButton(inRow<Gtk::Button>(1, "script-disclosure")));
        EXPECT_TRUE(inRow<Gtk::Box>(1, "script-invalid-sites").get_visible());
        ASSERT_TRUE(waitForFrame(*window));
        // Down to the open editor's source and "New Script".
        auto adjustment = section().get_vadjustment();
        // Upper minus page size is the furthest an adjustment can scroll: with 1000 and 600 that
        // is 400. The frame awaited above is needed first, since the opened editor changes the
        // height.
        adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
        ASSERT_TRUE(waitForFrame(*window));
        saveScreenshot(*window, std::string("settings-scripts-") + (mode == AppearanceMode::dark ? "dark" : "light") +
                                    ".png");
        environment->settingsSection = SettingsSection::general;
    }
    environment->setSettings(AppSettings{});
}
