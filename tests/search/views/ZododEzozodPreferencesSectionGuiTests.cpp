/*
 * Runs the search preferences section in a live GTK window and checks it against the preference
 * record and the search history kept in the library. Data is followed both ways: a changed control
 * must end as a stored record and one revision step, while a record written straight to the
 * library reaches the controls once libraryRevision moves. Clearing the history takes a further
 * path through a confirmation dialog. The last test only takes pictures in both colour schemes.
 */
#include "search/views/ZododEzozodPreferencesSection.hpp"

#include "app/BrowserServices.hpp"
#include "app/InMemorySecretStore.hpp"
#include "platform/gtk/GlibScheduler.hpp"
#include "search/SearchPreferences.hpp"
#include "support/ScratchFolder.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/Screenshots.hpp"
#include "sync/SyncDatabase.hpp"
#include "sync/SyncedLibrary.hpp"

#include <adwaita.h>
#include <gtest/gtest.h>
#include <gtkmm/stringobject.h>
#include <gtkmm/window.h>

using namespace quarn;
using namespace quarn::test;

namespace {

// The section in a plain window over the real services hub on a temporary mirror.
class PreferencesSectionGui : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse. services takes the scheduler and
    // the folder's path, and the section takes services, so moving one of them up would hand over
    // an object that is not built yet.
    ScratchFolder root{"quarn-search-prefs"};
    GlibScheduler scheduler;
    BrowserServices services{scheduler,
                             scheduler,
                             root.path(),
                             std::make_shared<InMemorySecretStore>(),
                             nullptr,
                             DeviceDescription{"Test", "linux", "Model", "1.0"},
                             BackendConfiguration::builtInDefault(),
                             [] { return false; },
                             {}};
    Gtk::Window window;
    // Managed by its parent: once set_child has placed it, the window releases it, so the pointer
    // must not be deleted here.
    ZododEzozodPreferencesSection* section = Gtk::make_managed<ZododEzozodPreferencesSection>(services);

    PreferencesSectionGui() {
        window.set_default_size(520, 420);
        section->set_margin(20);
        window.set_child(*section);
        window.present();
    }
    ~PreferencesSectionGui() override { window.hide(); }

    // Gives nullopt when no record is stored, which differs from a stored record that happens to
    // hold the defaults.
    std::optional<SearchPreferences> stored() {
        auto prefs = services.library().storedPreferences();
        return prefs ? std::optional(prefs->search) : std::nullopt;
    }
    static std::string selectedText(Gtk::DropDown& picker) {
        auto item = std::dynamic_pointer_cast<Gtk::StringObject>(picker.get_selected_item());
        return item ? std::string(item->get_string()) : "";
    }
};

}  // namespace

TEST_F(PreferencesSectionGui, WithoutARecordShowsTheDefaults) {
    ASSERT_TRUE(waitForFrame(window));
    EXPECT_EQ(selectedText(section->languagePicker()), "Any language");
    EXPECT_EQ(selectedText(section->regionPicker()), "Any region");
    EXPECT_TRUE(section->safeSearchSwitch().get_active());
    EXPECT_TRUE(section->summarySwitch().get_active());
    EXPECT_TRUE(section->historySwitch().get_active());
    EXPECT_EQ(section->clearButton().get_label(), "Clear Search History\u2026");
    // Showing the defaults must not create a record by itself.
    EXPECT_FALSE(stored());
}

TEST_F(PreferencesSectionGui, AChangeStoresAWholeRecordOnce) {
    int revisions = 0;
    services.libraryRevision.observe([&](int64_t) { ++revisions; });

    section->safeSearchSwitch().set_active(false);
    // Only one switch was touched, yet the comparison covers the whole record, so the other fields
    // must be stored with their default values.
    SearchPreferences expected;
    expected.safeSearch = false;
    EXPECT_EQ(stored(), expected);
    EXPECT_EQ(revisions, 1);

    // The option already selected stores nothing.
    section->languagePicker().set_selected(section->languagePicker().get_selected());
    section->safeSearchSwitch().set_active(false);
    EXPECT_EQ(revisions, 1);

    section->languagePicker().set_selected(2);
    ASSERT_TRUE(stored());
    // The second change must build on the first: the language is now set and safe search is still
    // off.
    EXPECT_FALSE(stored()->language.empty());
    EXPECT_FALSE(stored()->safeSearch);
    EXPECT_EQ(revisions, 2);
}

TEST_F(PreferencesSectionGui, ARecordWrittenIntoTheMirrorShowsAtOnce) {
    SearchPreferences arrived;
    arrived.keepSearchHistory = false;
    arrived.showSummary = false;
    arrived.region = "de";
    services.library().storePreferences(arrived);
    EXPECT_TRUE(section->historySwitch().get_active());  // not yet told
    // Storing alone does not move the revision. Raising it by hand tells the section, which
    // updates before the assignment returns, as the next checks run without a turn of the main
    // loop.
    services.libraryRevision = services.libraryRevision.get() + 1;
    EXPECT_FALSE(section->historySwitch().get_active());
    EXPECT_FALSE(section->summarySwitch().get_active());
    EXPECT_NE(selectedText(section->regionPicker()), "Any region");
    EXPECT_EQ(stored(), arrived);  // showing it wrote nothing back
}

TEST_F(PreferencesSectionGui, ClearingNeedsTheDestructiveAction) {
    services.library().recordSearch("cats");
    ASSERT_EQ(services.library().recentSearches(5).size(), 1u);

    ASSERT_TRUE(pressButton(section->clearButton()));
    ASSERT_TRUE(section->confirmation());
    EXPECT_TRUE(section->confirmation()->get_modal());
    EXPECT_EQ(section->confirmation()->get_transient_for(), &window);
    ASSERT_TRUE(waitForFrame(*section->confirmation()));
    saveScreenshot(*section->confirmation(), "search-preferences-clear.png");
    // The answer is sent to the dialog directly, without a click. Cancel must close the question
    // and keep the one recorded search.
    section->confirmation()->response(Gtk::ResponseType::CANCEL);
    EXPECT_FALSE(section->confirmClear());
    EXPECT_EQ(services.library().recentSearches(5).size(), 1u);

    // A cancelled question must not block the next one, so the same button is pressed again.
    ASSERT_TRUE(pressButton(section->clearButton()));
    ASSERT_TRUE(section->confirmation());
    section->confirmation()->response(Gtk::ResponseType::ACCEPT);
    EXPECT_FALSE(section->confirmClear());
    EXPECT_TRUE(services.library().recentSearches(5).empty());
}

TEST_F(PreferencesSectionGui, LightAndDark) {
    AdwStyleManager* style = adw_style_manager_get_default();
    for (auto scheme : {ADW_COLOR_SCHEME_FORCE_LIGHT, ADW_COLOR_SCHEME_FORCE_DARK}) {
        adw_style_manager_set_color_scheme(style, scheme);
        // Wait for a frame so that the picture shows the scheme just set.
        ASSERT_TRUE(waitForFrame(window));
        saveScreenshot(window, scheme == ADW_COLOR_SCHEME_FORCE_DARK ? "search-preferences-dark.png"
                                                                     : "search-preferences-light.png");
    }
    // The style manager is shared by the whole process, so a forced scheme would carry over into
    // later tests.
    adw_style_manager_set_color_scheme(style, ADW_COLOR_SCHEME_DEFAULT);
}
