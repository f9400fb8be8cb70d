/*
 * Drives a live SettingsWindow through its widgets and checks what reaches the AppEnvironment, the
 * settings.json file and other open windows. The fixture owns the window and the UserDefaults it
 * saves to; a test calls show() first, then looks controls up by widget name inside the section on
 * display. Changes flow both ways: a control writes through the environment to disk, and
 * setSettings or settingsSection moves the controls. Section views are replaced when the section
 * changes, so tests look controls up again after switching. The last test walks the controls of
 * nine sections and compares the file before and after each change, then checks that each settings
 * key was reached or is listed as an exception.
 */
#include "app/AppEnvironment.hpp"
#include "app/DiagnosticsLog.hpp"
#include "app/ProfileContext.hpp"
#include "app/ProfileStore.hpp"
#include "app/UserDefaults.hpp"
#include "assistant/ProviderSettings.hpp"
#include "platform/gtk/AdwAppearanceApplier.hpp"
#include "base/Json.hpp"
#include "design/components/AmbientThemeSwatch.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/Screenshots.hpp"
#include "support/gui/LiveWindowFixture.hpp"
#include "support/gui/WidgetLookup.hpp"
#include "tabs/SitePermissionStore.hpp"
#include "views/app/SettingsWindow.hpp"
#include "views/settings/SettingsForm.hpp"
#include "views/settings/SettingsSectionView.hpp"
#include "windows/WindowFrame.hpp"

#include <adwaita.h>
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <webkit/webkit.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

using namespace quarn;
using namespace quarn::test;

namespace {

// Holds one settings window on top of the live environment of the base fixture. The window starts
// out null, so view(), control() and selectedRowSection() may be used only after show().
class SettingsWindowFixture : public LiveWindowFixture {
public:
    // The environment belongs to the base and exists by the time this body runs, as does the
    // member defaults, so the pointer handed over is valid from here until the destructor takes it
    // back.
    SettingsWindowFixture() : LiveWindowFixture(appearanceApplier()) { environment->userDefaults = &defaults; }

    // Static because it runs to produce an argument for the base constructor, before this object
    // exists. Libadwaita is initialised ahead of the applier, since its style manager needs that;
    // repeated calls from later tests return at once.
    static std::shared_ptr<AppearanceApplier> appearanceApplier() {
        adw_init();
        return std::make_shared<AdwAppearanceApplier>();
    }
    ~SettingsWindowFixture() override {
        // The window goes first, while the environment it refers to and the defaults it saves to
        // are both alive. The pointer is cleared next because members are destroyed before the
        // base, so the environment outlives defaults.
        window.reset();
        environment->userDefaults = nullptr;
    }

    // Makes the window on the first call and presents the same object on later ones, even after a
    // close. A test that wants a new window calls window.reset() before calling this again.
    // Returns once a frame has been waited for, so sizes and pixels can be read.
    SettingsWindow& show() {
        if (!window) window = std::make_unique<SettingsWindow>(*environment, fileLauncher);
        window->present();
        EXPECT_TRUE(waitForFrame(*window));
        return *window;
    }
    SettingsView& view() { return window->view(); }
    // The search starts at the section view on display, not at the window, so the named control
    // must belong to the selected section and T must fit its gtkmm class. The reference is good
    // only while that section view lives; after a switch of section, look it up again.
    template <class T>
    T& control(const char* name) {
        auto* widget = findWidgetByName(GTK_WIDGET(view().sectionView()->gobj()), name);
        EXPECT_TRUE(widget) << name;
        return *dynamic_cast<T*>(Glib::wrap(widget));
    }
    // Turns a row's position into a section by indexing enumCases, which works because the rows
    // follow the order of the enum: row 6 gives profiles. No selected row also answers general, so
    // a test that cares about the difference checks get_selected_row() itself.
    SettingsSection selectedRowSection() {
        auto* row = view().sidebar().get_selected_row();
        return row ? enumCases(SettingsSection{})[row->get_index()].value : SettingsSection::general;
    }
    // Reads the file afresh at each call, so it shows what was saved and not what the environment
    // holds in memory. The file must exist, since parsing empty text throws.
    Json storedSettings() {
        std::ifstream file(root.path() / "settings.json");
        std::stringstream text;
        text << file.rdbuf();
        return json::parse(text.str());
    }

    // Kept in the fixture and not in the window, so a saved frame survives window.reset() and
    // reaches the next window.
    UserDefaults defaults{std::nullopt};
    std::unique_ptr<SettingsWindow> window;
};

// Every key path (startPage's own keys as "startPage.<key>", a provider's as
// "aiProviders.<key>") whose value differs.
std::set<std::string> changedKeys(const Json& before, const Json& after) {
    // Collects the keys of both sides first, so a key that was added or removed is noticed as well
    // as one whose value changed.
    std::set<std::string> changed;
    std::set<std::string> keys;
    for (const auto& [key, value] : before.items()) keys.insert(key);
    for (const auto& [key, value] : after.items()) keys.insert(key);
    for (const auto& key : keys) {
        // Stands in for a key that one side lacks. It is null, so a missing key and a key stored
        // as null count as equal.
        const Json empty;
        const Json& a = before.contains(key) ? before[key] : empty;
        const Json& b = after.contains(key) ? after[key] : empty;
        if (key == "startPage" && a.is_object() && b.is_object()) {
            for (const auto& inner : changedKeys(a, b)) changed.insert("startPage." + inner);
        } else if (key == "aiProviders" && a.is_array() && b.is_array() && a.size() == b.size() && a != b) {
            // Providers are compared by position and the index is left out of the path: if entries
            // 0 and 1 both change their id, the set holds a single aiProviders.id. Lists of
            // different length do not come here; they are reported as plain aiProviders below.
            for (size_t i = 0; i < a.size(); ++i)
                for (const auto& inner : changedKeys(a[i], b[i])) changed.insert("aiProviders." + inner);
        } else if (a != b) {
            changed.insert(key);
        }
    }
    return changed;
}

// Hidden dialogs are passed over, so null means that no message dialog is on screen. Tests wait on
// this in both directions: for non-null after pressing a button, for null after answering.
Gtk::MessageDialog* openDialog() {
    for (auto* window : Gtk::Window::list_toplevels())
        if (auto* dialog = dynamic_cast<Gtk::MessageDialog*>(window); dialog && dialog->get_visible()) return dialog;
    return nullptr;
}

// The window as drawn now. Kept as a PNG named `name` in the folder
// QUARN_SCREENSHOT_DIR names, when set. Answers the brightness (0…1) of the
// pixel at the window's bottom right corner, which shows its background.
double drawnCornerBrightness(Gtk::Window& window, const std::string& name) {
    // A negative answer means that nothing was drawn, which keeps it apart from 0, a black pixel.
    if (!waitForFrame(window)) return -1;
    saveScreenshot(window, name);
    const WidgetPixels picture = widgetPixels(window);
    if (picture.pixels.empty()) return -1;
    // A few pixels in from the corner, inside the frame.
    const uint32_t pixel = picture.at(picture.width - 6, picture.height - 6);
    // The mean of the three colour bytes scaled to 0…1, with the top byte ignored. A pixel of
    // 0xff242424 has three bytes of 36, giving 108 / 765, about 0.14.
    return (((pixel >> 16) & 0xff) + ((pixel >> 8) & 0xff) + (pixel & 0xff)) / (3 * 255.0);
}

}  // namespace

TEST_F(SettingsWindowFixture, SidebarListsTheSectionsAndKeepsTheSelectionDuringTheRun) {
    show();
    std::vector<std::string> titles;
    // Asking for the row after the last one yields null, which ends the loop, so the list is read
    // without knowing its length. The title is taken from the first label found inside each row.
    for (auto* row = view().sidebar().get_row_at_index(0); row;
         row = view().sidebar().get_row_at_index(row->get_index() + 1))
        titles.push_back(descendants<Gtk::Label>(*row).front()->get_text());
    EXPECT_EQ(titles, (std::vector<std::string>{"General", "Account & Sync", "Appearance", "Search Engine",
                                                "Privacy & Security", "Content Blocker", "Profiles", "Keyboard",
                                                "Intelligence", "User Scripts", "Advanced"}));
    EXPECT_EQ(selectedRowSection(), SettingsSection::general) << "General comes first";
    EXPECT_TRUE(dynamic_cast<GeneralSettings*>(view().sectionView()));

    // Choosing Profiles in the sidebar, closing and reopening keeps Profiles.
    view().sidebar().select_row(*view().sidebar().get_row_at_index(6));
    // Index 6 is the seventh title in the list above.
    EXPECT_EQ(environment->settingsSection(), SettingsSection::profiles);
    window->close();
    // Closing hides the window but the fixture still holds it, so the next show() presents the
    // same object again.
    ASSERT_TRUE(runMainLoopUntil([&] { return !window->get_visible(); }));
    show();
    EXPECT_EQ(selectedRowSection(), SettingsSection::profiles);

    // Another part of the program moves the selection while Keyboard is shown.
    environment->settingsSection = SettingsSection::shortcuts;
    // Checked without running the main loop: the sidebar follows the environment within the
    // assignment itself.
    EXPECT_EQ(selectedRowSection(), SettingsSection::shortcuts);
    environment->settingsSection = SettingsSection::account;
    EXPECT_EQ(selectedRowSection(), SettingsSection::account);

    // Selecting the selected row again raises no change.
    int changes = 0;
    auto counting = environment->settingsSection.signalChanged().connect([&](auto&) { ++changes; });
    // Row 1 is Account & Sync, selected by the assignment above.
    view().sidebar().select_row(*view().sidebar().get_row_at_index(1));
    EXPECT_EQ(changes, 0);

    // A cleared selection stores General, and its row is selected again.
    view().sidebar().unselect_all();
    EXPECT_EQ(environment->settingsSection(), SettingsSection::general);
    EXPECT_EQ(selectedRowSection(), SettingsSection::general);
    ASSERT_TRUE(view().sidebar().get_selected_row());
    view().sidebar().unselect_all();
    // The one change counted is the first clearing, from account to general. The second finds
    // general already stored, so no signal is raised, yet a row must still be selected again.
    EXPECT_EQ(changes, 1) << "clearing the selection while on General changes nothing";
    // selectedRowSection() would answer general for an empty selection too, so the row itself is
    // asked for.
    ASSERT_TRUE(view().sidebar().get_selected_row());
    // The handler holds a reference to the local counter, while the environment lives on past the
    // end of this test body.
    counting.disconnect();

    // Taking the window down drops its rows, which clears the list's selection: that stores nothing.
    environment->settingsSection = SettingsSection::scripts;
    // Destroys the widgets, unlike close(). Scripts was chosen because it differs from general,
    // the value that a cleared selection would store.
    window.reset();
    EXPECT_EQ(environment->settingsSection(), SettingsSection::scripts);
}

TEST_F(SettingsWindowFixture, NeverSmallerThanTheMinimumAndTheSavedSizeComesBack) {
    auto& shown = show();
    shown.set_default_size(400, 300);
    ASSERT_TRUE(waitForFrame(shown));
    EXPECT_GE(shown.get_width(), SettingsWindow::kMinimumWidth);
    EXPECT_GE(shown.get_height(), SettingsWindow::kMinimumHeight);

    shown.set_default_size(900, 640);
    ASSERT_TRUE(waitForFrame(shown));
    // The size is stored as width, a space, then height, and it is already there while the window
    // is still open, without a close to trigger it.
    EXPECT_EQ(defaults.stringValue(SettingsWindow::kFrameKey), std::optional<std::string>("900 640"));
    window.reset();

    // The earlier window was destroyed, so this is a new one, and the size can only have come
    // through defaults.
    auto& again = show();
    int width = 0;
    int height = 0;
    // Reads the size the window asks for, not the one it was allocated, so the result does not
    // hang on how the display places it.
    again.get_default_size(width, height);
    EXPECT_EQ(width, 900);
    EXPECT_EQ(height, 640);
}

TEST_F(SettingsWindowFixture, LeavingASectionDropsItsViewState) {
    auto other = environment->defaultContext()->permissions;
    // Gives the default profile one stored choice before the section is built. With no sites
    // stored the reset button is insensitive, and no dialog would open.
    other->setZoom(1.5, "example.com");
    environment->settingsSection = SettingsSection::privacy;
    show();
    auto* first = view().sectionView();
    control<Gtk::Button>("settings-reset-permissions").activate();
    ASSERT_TRUE(runMainLoopUntil([] { return openDialog() != nullptr; }));
    openDialog()->response(Gtk::ResponseType::CANCEL);
    ASSERT_TRUE(runMainLoopUntil([] { return openDialog() == nullptr; }));

    // The detour through General is what replaces the view, since assigning the section already
    // selected raises no change.
    environment->settingsSection = SettingsSection::general;
    environment->settingsSection = SettingsSection::privacy;
    // The old pointer is only compared here and must not be dereferenced, because its section has
    // been dropped.
    EXPECT_NE(view().sectionView(), first) << "the section is made anew";
}

TEST_F(SettingsWindowFixture, GeneralShowsNoChoiceForValuesItDoesNotOffer) {
    auto settings = environment->settings();
    // Neither 15 minutes nor a blank page is among the choices of the drop-downs, though both are
    // valid in the settings record.
    settings.suspendTabsAfterMinutes = 15;
    settings.newTabContent = NewTabContent::blank;
    environment->setSettings(settings);
    show();
    // GTK's position for no selection. Falling back to the first entry would show the user a value
    // that is not the stored one.
    EXPECT_EQ(control<Gtk::DropDown>("settings-suspend-tabs").get_selected(), GTK_INVALID_LIST_POSITION);
    EXPECT_EQ(control<Gtk::DropDown>("settings-new-tab-content").get_selected(), GTK_INVALID_LIST_POSITION);
    EXPECT_EQ(environment->settings().suspendTabsAfterMinutes, 15) << "showing writes nothing";

    // Positions in the lists, not values: 1 is the homepage, and 3 in the list below is 60
    // minutes.
    control<Gtk::DropDown>("settings-new-tab-content").set_selected(1);
    EXPECT_EQ(environment->settings().newTabContent, NewTabContent::homepage);
    control<Gtk::DropDown>("settings-suspend-tabs").set_selected(3);
    EXPECT_EQ(environment->settings().suspendTabsAfterMinutes, 60);
}

TEST_F(SettingsWindowFixture, AFocusedEntryIsNotRewrittenButOthersFollowChanges) {
    show();
    auto& homepage = control<Gtk::Entry>("settings-homepage");
    auto settings = environment->settings();
    settings.homepage = "example.org";
    environment->setSettings(settings);
    // setSettings updates the controls before it returns, so no main loop run is needed in
    // between.
    EXPECT_EQ(homepage.get_text(), "example.org") << "an unfocused entry follows";

    homepage.grab_focus();
    ASSERT_TRUE(runMainLoopUntil([&] {
        // In GTK 4 the keyboard focus goes to the text widget inside the entry, so the entry
        // itself carries the focus-within state.
        return (homepage.get_state_flags() & Gtk::StateFlags::FOCUS_WITHIN) == Gtk::StateFlags::FOCUS_WITHIN;
    }));
    settings.homepage = "elsewhere.org";
    environment->setSettings(settings);
    // The record now says elsewhere.org while the entry still shows the former text: the two
    // differ for as long as the entry has the focus.
    EXPECT_EQ(homepage.get_text(), "example.org") << "the user's typing is left alone";

    // A change to another key shows that the refresh still reaches the other controls while one
    // entry is being skipped.
    settings.restoreSessionOnLaunch = !settings.restoreSessionOnLaunch;
    environment->setSettings(settings);
    EXPECT_EQ(control<Gtk::Switch>("settings-restore-session").get_active(), settings.restoreSessionOnLaunch);
}

TEST_F(SettingsWindowFixture, DarkDarkensEveryWindowAtOnce) {
    // A second window of the program, so that the scheme has more than the settings window to act
    // on.
    auto browser = openWindow();
    environment->settingsSection = SettingsSection::appearance;
    show();
    auto buttons = descendants<Gtk::ToggleButton>(control<Gtk::Box>("settings-appearance"));
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_TRUE(buttons[0]->get_active());
    // Holds only where the desktop itself does not ask for dark, since the system mode follows it.
    EXPECT_FALSE(adw_style_manager_get_dark(adw_style_manager_get_default()));

    buttons[2]->set_active(true);
    EXPECT_EQ(environment->settings().appearance, AppearanceMode::dark);
    EXPECT_TRUE(adw_style_manager_get_dark(adw_style_manager_get_default()))
        << "one process-wide scheme darkens the browser window and this one";
    // The toggles act as one group: turning on the third must have turned off the first.
    EXPECT_EQ(std::count_if(buttons.begin(), buttons.end(), [](auto* b) { return b->get_active(); }), 1);

    // Also puts the process-wide scheme back for the tests that follow.
    buttons[0]->set_active(true);
    EXPECT_EQ(environment->settings().appearance, AppearanceMode::system);
    EXPECT_FALSE(adw_style_manager_get_dark(adw_style_manager_get_default()));
}

TEST_F(SettingsWindowFixture, ExactlyTheStoredThemeIsMarkedAndChoosingItAgainSavesNothing) {
    environment->settingsSection = SettingsSection::appearance;
    show();
    auto swatches = descendants<AmbientThemeSwatch>(control<Gtk::Box>("settings-ambient-themes"));
    ASSERT_EQ(swatches.size(), 5u);
    // Gathers each selected swatch instead of the first one, so comparing with a list of one theme
    // proves both that the right swatch is marked and that no other is.
    auto marked = [&] {
        std::vector<AmbientTheme> themes;
        for (auto* swatch : swatches)
            if (swatch->isSelected()) themes.push_back(swatch->theme());
        return themes;
    };
    const AmbientTheme stored = environment->settings().startPage.ambient;
    EXPECT_EQ(marked(), std::vector<AmbientTheme>{stored});
    EXPECT_EQ(swatches[0]->theme(), AmbientTheme::obsidian);
    EXPECT_EQ(swatches[4]->theme(), AmbientTheme::minimal);

    // The marked cell again: the record is unchanged and no file is written.
    const auto file = root.path() / "settings.json";
    // With the file gone, any save would bring it back, so its absence after the press shows that
    // nothing was written.
    std::filesystem::remove(file);
    auto* current = *std::find_if(swatches.begin(), swatches.end(), [&](auto* s) { return s->theme() == stored; });
    ASSERT_TRUE(pressButton(*current));
    EXPECT_FALSE(std::filesystem::exists(file)) << "an unchanged record is not saved again";

    // Picks a swatch other than the marked one whatever the stored theme is: index 2 if index 1 is
    // marked, otherwise index 1.
    auto* other = current == swatches[1] ? swatches[2] : swatches[1];
    ASSERT_TRUE(pressButton(*other));
    EXPECT_EQ(environment->settings().startPage.ambient, other->theme());
    // The file holds the theme as its enum text, not as a number.
    EXPECT_EQ(storedSettings()["startPage"]["ambient"], std::string(enumText(other->theme())));
    EXPECT_EQ(marked(), std::vector<AmbientTheme>{other->theme()});

    // A change made elsewhere (the start page's customizer) moves the mark too.
    auto settings = environment->settings();
    settings.startPage.ambient = AmbientTheme::cosmos;
    environment->setSettings(settings);
    EXPECT_EQ(marked(), std::vector<AmbientTheme>{AmbientTheme::cosmos});
}

// Each built section in light and in dark (the screenshots of docs/screenshots
// are taken here, with QUARN_SCREENSHOT_DIR=docs/screenshots).
TEST_F(SettingsWindowFixture, SectionsAreDrawnLightAndDark) {
    for (const auto mode : {AppearanceMode::light, AppearanceMode::dark}) {
        const bool dark = mode == AppearanceMode::dark;
        auto settings = environment->settings();
        settings.appearance = mode;
        environment->setSettings(settings);
        for (const auto section : {SettingsSection::general, SettingsSection::appearance, SettingsSection::privacy,
                                   SettingsSection::advanced}) {
            const std::string name =
                "settings-" + std::string(enumText(section)) + (dark ? "-dark" : "-light") + ".png";
            SCOPED_TRACE(name);
            environment->settingsSection = section;
            auto& shown = show();
            // A fixed size keeps the pictures alike, whatever size an earlier pass left.
            shown.set_default_size(SettingsWindow::kDefaultWidth, SettingsWindow::kDefaultHeight);
            auto* heading = findWidgetByName(GTK_WIDGET(view().gobj()), "settings-title");
            ASSERT_TRUE(heading);
            EXPECT_EQ(gtk_label_get_text(GTK_LABEL(heading)), title(section));
            const double brightness = drawnCornerBrightness(shown, name);
            // Must come before the comparisons: the -1 of a failed drawing would pass as dark.
            ASSERT_GE(brightness, 0) << "nothing drawn";
            if (dark) {
                // The gap between 0.3 and 0.7 leaves room for changes of shade while still telling
                // the two schemes apart.
                EXPECT_LT(brightness, 0.3);
            } else {
                EXPECT_GT(brightness, 0.7);
            }
        }
    }
    // The colour scheme belongs to the process, so leaving dark set would carry over into later
    // tests.
    environment->setSettings(AppSettings{});
}

TEST_F(SettingsWindowFixture, PrivacyCountsSitesAndResetsOnlyTheDefaultProfile) {
    auto permissions = environment->defaultContext()->permissions;
    environment->settingsSection = SettingsSection::privacy;
    show();
    EXPECT_EQ(control<Gtk::Label>("settings-site-count").get_text(), "0");
    EXPECT_FALSE(control<Gtk::Button>("settings-reset-permissions").get_sensitive());

    // A profile of its own, with a choice that the reset must leave.
    auto other = environment->addProfile("Work", 1);
    auto otherPermissions = environment->context(other)->permissions;
    otherPermissions->setZoom(2, "work.example");

    permissions->setZoom(1.25, "zoomed.example");  // a zoom alone counts
    // Leaving and coming back builds the section again, which is when it counts the sites stored
    // meanwhile.
    environment->settingsSection = SettingsSection::general;
    environment->settingsSection = SettingsSection::privacy;
    EXPECT_EQ(control<Gtk::Label>("settings-site-count").get_text(), "1");
    ASSERT_TRUE(control<Gtk::Button>("settings-reset-permissions").get_sensitive());

    control<Gtk::Button>("settings-reset-permissions").activate();
    ASSERT_TRUE(runMainLoopUntil([] { return openDialog() != nullptr; }));
    EXPECT_EQ(openDialog()->property_text().get_value(), "Reset all site permissions?");
    openDialog()->response(Gtk::ResponseType::CANCEL);
    ASSERT_TRUE(runMainLoopUntil([] { return openDialog() == nullptr; }));
    // One entry, the zoomed site: the other profile's choice sits in a store of its own.
    EXPECT_EQ(permissions->store().cached().size(), 1u) << "Cancel changes nothing";

    control<Gtk::Button>("settings-reset-permissions").activate();
    ASSERT_TRUE(runMainLoopUntil([] { return openDialog() != nullptr; }));
    openDialog()->response(Gtk::ResponseType::ACCEPT);
    ASSERT_TRUE(runMainLoopUntil([] { return openDialog() == nullptr; }));
    EXPECT_TRUE(permissions->store().cached().empty());
    // Here the section is not rebuilt: accepting the dialog must refresh the count and the button
    // in place.
    EXPECT_EQ(control<Gtk::Label>("settings-site-count").get_text(), "0");
    EXPECT_FALSE(control<Gtk::Button>("settings-reset-permissions").get_sensitive());
    EXPECT_EQ(otherPermissions->zoom("work.example"), 2.0) << "other profiles keep their choices";

    // Looks at the profile's file as well as the cache, so a reset that only emptied memory would
    // be caught. The file must hold an empty object; a missing one would fail to parse.
    std::ifstream file(environment->profileStore().folder(environment->defaultContext()->profile.id) /
                       "site-settings.json");
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ(json::parse(text.str()), Json::object());
}

TEST_F(SettingsWindowFixture, PrivacyPromisesNoThirdPartyScriptsRatherThanNoScripts) {
    environment->settingsSection = SettingsSection::privacy;
    show();
    std::vector<std::string> texts;
    // Gathers the texts of the whole section, since the sentence has no widget name to look up.
    // The counts below match complete label texts.
    for (auto* label : descendants<Gtk::Label>(*view().sectionView())) texts.push_back(label->get_text());
    // The browser's own page script runs in every page: a promise of no script at all would be false.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "No script is injected into pages unless you add one yourself."),
              0);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "No third-party or tracking script is injected into pages."), 1);
}

TEST_F(SettingsWindowFixture, AdvancedLogButtonsFollowTheFileAndDeleteStartsANewLog) {
    const auto log = root.path() / "diagnostics.log";
    environment->settingsSection = SettingsSection::advanced;
    show();
    // A function and not a stored pointer, because the section is rebuilt below and the row with
    // it. Sensitivity is read from the button's parent, the row as a whole.
    auto logRow = [&] { return control<Gtk::Button>("settings-show-log").get_parent(); };
    EXPECT_FALSE(logRow()->get_sensitive()) << "no log yet";

    auto settings = environment->settings();
    settings.diagnosticsEnabled = true;
    environment->setSettings(settings);
    EXPECT_FALSE(logRow()->get_sensitive()) << "switching logging on enables nothing by itself";
    writeDiagnosticLog("test", "first");
    ASSERT_TRUE(std::filesystem::exists(log));
    // The log file appeared while the section was on display; building the section again makes it
    // look for the file anew.
    environment->settingsSection = SettingsSection::general;
    environment->settingsSection = SettingsSection::advanced;
    ASSERT_TRUE(logRow()->get_sensitive());

    ASSERT_TRUE(pressButton(control<Gtk::Button>("settings-show-log")));
    // The launcher records the paths it is asked to reveal, so the test can read them back.
    EXPECT_EQ(fileLauncher->revealed, std::vector<std::filesystem::path>{log});
    ASSERT_TRUE(pressButton(control<Gtk::Button>("settings-delete-log")));
    EXPECT_FALSE(std::filesystem::exists(log));
    writeDiagnosticLog("test", "second");
    EXPECT_TRUE(std::filesystem::exists(log)) << "the next event starts a new log";

    ASSERT_TRUE(pressButton(control<Gtk::Button>("settings-data-folder")));
    ASSERT_EQ(fileLauncher->revealed.size(), 2u);
    EXPECT_EQ(fileLauncher->revealed.back(), root.path());
    EXPECT_EQ(control<Gtk::Label>("settings-version").get_text(), QUARN_VERSION);

    // writeDiagnosticLog takes no environment, so logging is switched off again here instead of
    // being left on after the test.
    settings.diagnosticsEnabled = false;
    environment->setSettings(settings);
}

TEST_F(SettingsWindowFixture, CustomUserAgentIsStoredAsTypedAndAppliedTrimmed) {
    auto browser = openWindow();
    serve("/page", "<title>Page</title><p>page");
    auto tab = openPage(*browser, "/page");
    auto* webView = WEBKIT_WEB_VIEW(webViewOf(*tab));
    ASSERT_TRUE(webView);
    // Copied into a string because the returned pointer belongs to the web view's settings and
    // does not outlive a change of agent.
    const std::string defaultAgent = webkit_settings_get_user_agent(webkit_web_view_get_settings(webView));

    environment->settingsSection = SettingsSection::advanced;
    show();
    auto& field = control<Gtk::Entry>("settings-custom-user-agent");
    field.set_text("  Quarn Test Agent\t");
    // The record keeps the spaces and the tab, so the entry never changes under the user's typing;
    // trimming happens on the way to the web view that is already open.
    EXPECT_EQ(storedSettings()["customUserAgent"], "  Quarn Test Agent\t");
    EXPECT_STREQ(webkit_settings_get_user_agent(webkit_web_view_get_settings(webView)), "Quarn Test Agent");

    // Only blanks trim to nothing, which counts as no custom agent, the same as an empty field.
    field.set_text("   ");
    EXPECT_EQ(webkit_settings_get_user_agent(webkit_web_view_get_settings(webView)), defaultAgent);
    field.set_text("");
    EXPECT_EQ(webkit_settings_get_user_agent(webkit_web_view_get_settings(webView)), defaultAgent);
}

// Every control of every built section, changed as a user would: only its own
// key of settings.json changes, and the section made anew shows the stored value.
TEST_F(SettingsWindowFixture, EveryControlRoundTripsThroughSettingsJsonAndEveryKeyHasAControl) {
    // Seed a file so that every change is a rewrite of it.
    auto seeded = environment->settings();
    seeded.homepage = "seed.example";
    // A provider and a disabled host must exist, or the sections would have no controls for them
    // to be found and changed.
    seeded.aiProviders = {providerSettings::make(providerSettings::Preset::anthropic)};
    seeded.blockerDisabledHosts = {"seed.example"};
    environment->setSettings(seeded);
    show();
    // Drafts of the sections, which edit no key until their button is pressed.
    const std::set<std::string> drafts = {"settings-search-new-name", "settings-search-new-template",
                                          "settings-search-new-shortcut", "settings-blocker-list-address"};

    std::set<std::string> covered;
    for (auto section : {SettingsSection::general, SettingsSection::appearance, SettingsSection::search,
                         SettingsSection::privacy, SettingsSection::blocker, SettingsSection::shortcuts,
                         SettingsSection::intelligence, SettingsSection::scripts, SettingsSection::advanced}) {
        environment->settingsSection = section;
        auto* sectionView = view().sectionView();
        ASSERT_TRUE(sectionView);
        // Names are gathered before anything is changed, because the changes below replace the
        // section view and the widgets in it; a name can be looked up again.
        std::vector<std::string> names;
        for (auto* widget : descendants<Gtk::Widget>(*sectionView)) {
            const std::string name = widget->get_name();
            if (name.rfind("settings-", 0) != 0 || drafts.contains(name)) continue;
            // Switches, drop-downs and entries are taken by class. Groups and buttons are named
            // one by one, since most buttons store no value: one removed shortcut, one added
            // engine and one removed site stand for their kinds.
            if (dynamic_cast<Gtk::Switch*>(widget) || dynamic_cast<Gtk::DropDown*>(widget) ||
                dynamic_cast<Gtk::Entry*>(widget) || name == "settings-appearance" ||
                name == "settings-ambient-themes" || name == "settings-shortcut-remove-newTab" ||
                name == "settings-search-add" || name == "settings-blocker-site-remove-seed.example")
                names.push_back(name);
        }
        // The blocker's switch disables its categories: it goes after them.
        std::stable_partition(names.begin(), names.end(), [](const auto& n) { return n != "settings-blocker-enabled"; });
        for (const auto& name : names) {
            SCOPED_TRACE(name);
            // A new snapshot for each control, so changes made by earlier controls do not show up
            // in the comparison.
            const Json before = storedSettings();
            // Set by the branch that makes the change and called after the section has been
            // switched. The functions capture the name and the wanted value by copy and search
            // again, as the widget found below may be gone by then.
            std::function<bool()> showsChange;
            auto* widget = Glib::wrap(findWidgetByName(GTK_WIDGET(view().sectionView()->gobj()), name));
            if (auto* toggle = dynamic_cast<Gtk::Switch*>(widget)) {
                const bool wanted = !toggle->get_active();
                toggle->activate();  // as a click does: the switch slides over, then turns
                ASSERT_TRUE(runMainLoopUntil([&] { return toggle->get_active() == wanted; }));
                showsChange = [this, name, wanted] { return control<Gtk::Switch>(name.c_str()).get_active() == wanted; };
            } else if (auto* choice = dynamic_cast<Gtk::DropDown*>(widget)) {
                // Always a position other than the present one: 1 becomes 0, while 0, or no
                // selection at all, becomes 1.
                const guint wanted = choice->get_selected() == 1 ? 0 : 1;
                choice->set_selected(wanted);
                showsChange = [this, name, wanted] { return control<Gtk::DropDown>(name.c_str()).get_selected() == wanted; };
            } else if (auto* entry = dynamic_cast<Gtk::Entry*>(widget)) {
                // Focused as if typed into, so the refresh that follows the save leaves the entry
                // alone. The homepage goes from seed.example to seed.examplex.
                entry->grab_focus();
                entry->set_text(entry->get_text() + "x");
                const std::string wanted = entry->get_text();
                showsChange = [this, name, wanted] { return std::string(control<Gtk::Entry>(name.c_str()).get_text()) == wanted; };
            } else if (name == "settings-shortcut-remove-newTab") {
                ASSERT_TRUE(pressButton(*dynamic_cast<Gtk::Button*>(widget)));
                showsChange = [this] { return control<Gtk::Button>("settings-shortcut-restore-newTab").get_visible(); };
            } else if (name == "settings-search-add") {
                // The three drafts save nothing by themselves; pressing the button turns them into
                // one new engine and so one changed key.
                control<Gtk::Entry>("settings-search-new-name").set_text("Kagi");
                control<Gtk::Entry>("settings-search-new-template").set_text("https://kagi.com/search?q=%s");
                control<Gtk::Entry>("settings-search-new-shortcut").set_text("kg");
                ASSERT_TRUE(pressButton(*dynamic_cast<Gtk::Button*>(widget)));
                showsChange = [this] {
                    // The new engine is the last in the list, and its id is part of the widget
                    // name to look for.
                    const auto id = environment->settings().customSearchEngines.back().id;
                    return findWidgetByName(GTK_WIDGET(view().sectionView()->gobj()), "settings-search-shortcut-" + id);
                };
            } else if (name == "settings-blocker-site-remove-seed.example") {
                ASSERT_TRUE(pressButton(*dynamic_cast<Gtk::Button*>(widget)));
                showsChange = [this] {
                    return !findWidgetByName(GTK_WIDGET(view().sectionView()->gobj()), "settings-blocker-site-seed.example");
                };
            } else if (name == "settings-ambient-themes") {
                auto swatches = descendants<AmbientThemeSwatch>(*widget);
                // Chooses a swatch that is not selected, as pressing the marked one would save
                // nothing.
                const size_t wanted = swatches[1]->isSelected() ? 2 : 1;
                ASSERT_TRUE(pressButton(*swatches[wanted]));
                showsChange = [this, name, wanted] {
                    return descendants<AmbientThemeSwatch>(control<Gtk::Box>(name.c_str()))[wanted]->isSelected();
                };
            } else {
                auto buttons = descendants<Gtk::ToggleButton>(*widget);
                // The only control left for this branch is the appearance group, whose positions
                // are system, light and dark. From system it goes to light.
                const size_t wanted = buttons[1]->get_active() ? 2 : 1;
                buttons[wanted]->set_active(true);
                showsChange = [this, name, wanted] {
                    return descendants<Gtk::ToggleButton>(control<Gtk::Box>(name.c_str()))[wanted]->get_active();
                };
            }
            const auto changed = changedKeys(before, storedSettings());
            // An empty set means that the change never reached the file, and two or more that the
            // control also touched another key. The paths are gathered for the check of coverage
            // at the end.
            ASSERT_EQ(changed.size(), 1u) << "one control, one key";
            covered.insert(*changed.begin());

            environment->settingsSection = SettingsSection::general;
            environment->settingsSection = section;
            EXPECT_TRUE(showsChange()) << "the section made anew shows the stored value";
        }
    }
    environment->setSettings(AppSettings{});  // the appearance back to the system's

    // Keys that no control of this window edits.
    const std::set<std::string> exceptions = {"schemaVersion", "startPage.background", "syncEnabled"};
    // A record with its optional parts filled in, so that toJson lists the keys to be accounted
    // for. A key added to AppSettings makes this test fail until a control edits it or the
    // exceptions name it.
    AppSettings full;
    full.aiActiveProviderID = "any";  // written only when set
    // One default provider is enough: its fields are read from value[0] below.
    full.aiProviders = {AIProviderConfig{}};
    const Json keys = full.toJson();
    std::vector<std::string> uncovered;
    for (const auto& [key, value] : keys.items()) {
        // Spells the paths the same way as changedKeys does, or the lookup in covered would miss
        // them.
        std::vector<std::string> paths;
        if (key == "startPage")
            for (const auto& [inner, innerValue] : value.items()) paths.push_back("startPage." + inner);
        else if (key == "aiProviders")
            for (const auto& [inner, innerValue] : value[0].items()) {
                if (inner != "id") paths.push_back("aiProviders." + inner);  // fixed when the provider is made
            }
        else
            paths.push_back(key);
        for (const auto& path : paths)
            if (!covered.contains(path) && !exceptions.contains(path))
                uncovered.push_back(path);
    }
    // Comparing with an empty list, not just a count, makes a failure print the paths concerned.
    EXPECT_EQ(uncovered, std::vector<std::string>{}) << "keys without a control";
}
