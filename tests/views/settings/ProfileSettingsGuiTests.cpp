/*
 * Drives the Profiles section of the settings window through its real widgets and checks what the
 * actions leave in the environment, in profiles.json and on screen. show() has to come first,
 * because the lookups by widget name start from the section of the window it creates. Rows are
 * found by profile id, so a lookup still fits after profiles are added or deleted. The deletion
 * test also loads a page that stores website data, then follows the profile's windows, its folder
 * and that data until they are gone.
 */
#include "app/AppEnvironment.hpp"
#include "app/ProfileContext.hpp"
#include "app/ProfileStore.hpp"
#include "base/Json.hpp"
#include "design/Veru.hpp"
#include "design/components/VeruSymbolView.hpp"
#include "platform/gtk/AdwAppearanceApplier.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/LiveWindowFixture.hpp"
#include "support/gui/Screenshots.hpp"
#include "support/gui/WidgetLookup.hpp"
#include "views/app/SettingsWindow.hpp"
#include "views/settings/ProfileSettings.hpp"

#include <adwaita.h>
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <fstream>
#include <sstream>

using namespace quarn;
using namespace quarn::test;
using namespace std::chrono_literals;

namespace {

// The settings window on the Profiles section, over real browser windows,
// profile folders and website data.
class ProfileSettingsFixture : public LiveWindowFixture {
public:
    ProfileSettingsFixture() : LiveWindowFixture(appearanceApplier()) {}
    // SettingsWindow is built from the inherited environment and file launcher, so it is destroyed
    // here, while both still exist.
    ~ProfileSettingsFixture() override { window.reset(); }

    // Static because it runs in the constructor's initializer list, before the base class exists.
    // adw_init() comes before the applier is made, and calling it again for the next test does
    // nothing.
    static std::shared_ptr<AppearanceApplier> appearanceApplier() {
        adw_init();
        return std::make_shared<AdwAppearanceApplier>();
    }

    // The window is made once and reused, so a test can call this again after switching sections.
    // The section is set before the window is built, and the wait for a frame lets the layout
    // settle before widgets are used.
    ProfileSettings& show() {
        environment->settingsSection = SettingsSection::profiles;
        if (!window) window = std::make_unique<SettingsWindow>(*environment, fileLauncher);
        window->present();
        EXPECT_TRUE(waitForFrame(*window));
        return *dynamic_cast<ProfileSettings*>(window->view().sectionView());
    }
    GtkWidget* row(const Profile& profile) {
        return findWidgetByName(GTK_WIDGET(window->view().sectionView()->gobj()),
                                "profile-row-" + profile.id.toString());
    }
    template <class T>
    T& inRow(const Profile& profile, const char* name) {
        // Rows share the names of their controls, such as profile-name, so the search starts at
        // the profile's row and not at the section. T must be the control's real type, because the
        // result of the cast is dereferenced.
        auto* found = row(profile);
        EXPECT_TRUE(found) << profile.name;
        auto* widget = findWidgetByName(found, name);
        EXPECT_TRUE(widget) << name;
        return *dynamic_cast<T*>(Glib::wrap(widget));
    }
    template <class T>
    T& control(const char* name) {
        auto* widget = findWidgetByName(GTK_WIDGET(window->view().sectionView()->gobj()), name);
        EXPECT_TRUE(widget) << name;
        return *dynamic_cast<T*>(Glib::wrap(widget));
    }
    Json storedProfiles() {
        // Reads the file again on each call, so a match proves that the change reached the disk.
        // Nothing is awaited: the write must be done when the widget call returns.
        std::ifstream file(root.path() / "Profiles" / "profiles.json");
        std::stringstream text;
        text << file.rdbuf();
        return json::parse(text.str());
    }
    Profile defaultProfile() { return environment->profileStore().defaultProfile(); }
    size_t windowsOf(const Profile& profile) {
        size_t count = 0;
        // Counts ordinary and private windows alike and compares ids, because a name can change.
        // Windows without a context are left out.
        for (const auto& open : environment->windows())
            if (auto context = open->context(); context && context->profile.id == profile.id) ++count;
        return count;
    }

    std::unique_ptr<SettingsWindow> window;
};

Gtk::MessageDialog* openDialog() {
    // Hidden toplevels are listed too, so the visibility check keeps a dialog that has been
    // answered but not yet destroyed from counting as open.
    for (auto* window : Gtk::Window::list_toplevels())
        if (auto* dialog = dynamic_cast<Gtk::MessageDialog*>(window); dialog && dialog->get_visible()) return dialog;
    return nullptr;
}

}  // namespace

TEST_F(ProfileSettingsFixture, NamesAreSavedOnEveryKeystrokeAndNewProfilesAreTrimmedAndColoured) {
    show();
    const Profile personal = defaultProfile();
    EXPECT_FALSE(inRow<Gtk::Button>(personal, "profile-delete").get_sensitive()) << "never the default profile";

    auto& name = inRow<Gtk::Entry>(personal, "profile-name");
    name.grab_focus();
    // Renaming neither trims nor refuses: " Pe " is stored with its spaces, and the last step
    // stores an empty name. Creating a profile follows stricter rules.
    for (const char* typed : {"P", "Pe", " Pe ", ""}) {
        name.set_text(typed);
        EXPECT_EQ(storedProfiles()["profiles"][0]["name"], typed) << "each keystroke is saved, as typed";
        EXPECT_EQ(environment->profiles()[0].name, typed);
    }
    // Compares addresses: if a save rebuilt the row, the entry would be a new widget and the user
    // would lose the cursor in mid-word.
    EXPECT_EQ(&inRow<Gtk::Entry>(personal, "profile-name"), &name) << "the row stays while its name is typed";

    auto& newName = control<Gtk::Entry>("profile-new-name");
    auto& create = control<Gtk::Button>("profile-create");
    for (const char* blank : {"", "   ", " \t "}) {
        newName.set_text(blank);
        EXPECT_FALSE(create.get_sensitive()) << testing::PrintToString(blank);
    }
    newName.set_text("  Work\t");
    ASSERT_TRUE(create.get_sensitive());
    ASSERT_TRUE(pressButton(create));
    ASSERT_EQ(environment->profiles().size(), 2u);
    const Profile work = environment->profiles()[1];
    EXPECT_EQ(work.name, "Work");
    EXPECT_EQ(work.colorIndex, 1) << "the number of profiles before it";
    EXPECT_EQ(newName.get_text(), "");
    EXPECT_FALSE(create.get_sensitive());
    EXPECT_EQ(inRow<Gtk::Entry>(work, "profile-name").get_text(), "Work");
    EXPECT_EQ(inRow<Gtk::DropDown>(work, "profile-color").get_selected(), 1u);
    EXPECT_TRUE(inRow<Gtk::Button>(work, "profile-delete").get_sensitive());

    // The seventh profile has index 6: no choice shows.
    for (int i = 2; i < 7; ++i) environment->addProfile("P" + std::to_string(i), i);
    // Two profiles existed and the loop added five with colours 2 to 6, so position 6 holds
    // colorIndex 6. The profile before it, with 5, still has a choice to show.
    const Profile seventh = environment->profiles()[6];
    EXPECT_EQ(inRow<Gtk::DropDown>(seventh, "profile-color").get_selected(), GTK_INVALID_LIST_POSITION);
    EXPECT_EQ(inRow<Gtk::DropDown>(environment->profiles()[5], "profile-color").get_selected(), 5u);
    // Filling in a drop-down can also report a change of selection; the empty selection must not
    // be written back over the stored index.
    EXPECT_EQ(environment->profiles()[6].colorIndex, 6) << "showing writes nothing";

    inRow<Gtk::DropDown>(seventh, "profile-color").set_selected(2);
    EXPECT_EQ(environment->profiles()[6].colorIndex, 2);
    EXPECT_EQ(storedProfiles()["profiles"][6]["colorIndex"], 2);
}

TEST_F(ProfileSettingsFixture, DeletingAsksThenClosesTheProfilesWindowsAndRemovesItsData) {
    server.get("/cookie", [](const httplib::Request&, httplib::Response& res) {
        // Max-Age makes this a persistent cookie, and localStorage is kept on disk as well, so
        // there is website data whose removal can be seen.
        res.set_header("Set-Cookie", "kept=1; Max-Age=3600");
        res.set_content("<!doctype html><title>Cookie</title><script>localStorage.setItem('k', 'v')</script>",
                        "text/html");
    });
    const Profile work = environment->addProfile("Work", 1);
    auto workWindow = std::dynamic_pointer_cast<BrowserWindowController>(
        environment->openWindow(work, false, std::nullopt, std::nullopt));
    ASSERT_TRUE(workWindow);
    openPage(*workWindow, "/cookie");
    ASSERT_TRUE(environment->openWindow(work, true, std::nullopt, std::nullopt)) << "a private window of it";
    auto personalWindow = openWindow();
    const auto folder = environment->profileStore().folder(work.id);
    const auto websiteData = dataStores.dataDirectory(work.id);
    ASSERT_TRUE(std::filesystem::exists(folder));
    ASSERT_TRUE(std::filesystem::exists(websiteData));

    show();
    // "Open Window" opens one more ordinary window of the profile.
    ASSERT_EQ(windowsOf(work), 2u);
    ASSERT_TRUE(pressButton(inRow<Gtk::Button>(work, "profile-open-window")));
    ASSERT_EQ(windowsOf(work), 3u);
    EXPECT_EQ(environment->windows().back()->context()->profile.id, work.id);
    EXPECT_FALSE(environment->windows().back()->context()->isPrivate);
    workWindow.reset();  // the test holds no window: only the environment does

    // Cancel changes nothing.
    ASSERT_TRUE(pressButton(inRow<Gtk::Button>(work, "profile-delete")));
    ASSERT_TRUE(runMainLoopUntil([] { return openDialog() != nullptr; }));
    EXPECT_EQ(openDialog()->property_text().get_value(), "Delete the profile “Work”?");
    openDialog()->response(Gtk::ResponseType::CANCEL);
    ASSERT_TRUE(runMainLoopUntil([] { return openDialog() == nullptr; }));
    ASSERT_TRUE(runPendingWork());
    EXPECT_EQ(environment->profiles().size(), 2u);
    EXPECT_EQ(windowsOf(work), 3u);
    EXPECT_TRUE(std::filesystem::exists(folder));

    // Confirming closes every window of it, private ones too, and removes its row and folder at once.
    ASSERT_TRUE(pressButton(inRow<Gtk::Button>(work, "profile-delete")));
    ASSERT_TRUE(runMainLoopUntil([] { return openDialog() != nullptr; }));
    // Notes when the profile list changes, as the start of the delay measured at the end. The
    // observer is disconnected once the list has shrunk.
    std::chrono::steady_clock::time_point removedAt;
    auto removal = environment->profiles.observe([&](const auto&) { removedAt = std::chrono::steady_clock::now(); });
    openDialog()->response(Gtk::ResponseType::ACCEPT);
    ASSERT_TRUE(runMainLoopUntil([&] { return environment->profiles().size() == 1; }));
    removal.disconnect();
    // Checked without further waiting: once the list has shrunk to one profile, the windows, the
    // row and the folder must be gone already.
    EXPECT_EQ(windowsOf(work), 0u);
    EXPECT_EQ(windowsOf(defaultProfile()), 1u) << "other profiles' windows stay";
    EXPECT_EQ(row(work), nullptr);
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_EQ(storedProfiles()["profiles"].size(), 1u);

    // Its website data goes a moment later, once the engine has let go of it.
    ASSERT_TRUE(runMainLoopUntil([&] { return !std::filesystem::exists(websiteData); }));
    EXPECT_GE(std::chrono::steady_clock::now() - removedAt, 300ms);
}

// The screenshots of docs/screenshots are taken here, with QUARN_SCREENSHOT_DIR=docs/screenshots.
TEST_F(ProfileSettingsFixture, SectionIsDrawnLightAndDark) {
    environment->addProfile("Work", 1);
    environment->addProfile("School", 2);
    for (const auto mode : {AppearanceMode::light, AppearanceMode::dark}) {
        auto settings = environment->settings();
        settings.appearance = mode;
        environment->setSettings(settings);
        show();
        window->set_default_size(SettingsWindow::kDefaultWidth, SettingsWindow::kDefaultHeight);
        ASSERT_TRUE(waitForFrame(*window));
        saveScreenshot(*window, std::string("settings-profiles-") + (mode == AppearanceMode::dark ? "dark" : "light") +
                                    ".png");
        environment->settingsSection = SettingsSection::general;
    }
    // The last pass leaves dark mode set; this puts the default settings back.
    environment->setSettings(AppSettings{});
}
