/*
 * Checks the Search section of the settings window: adding and removing custom engines, choosing
 * the engine to search with, and what reaches settings.json. Tests type a draft into three fields,
 * press Add or Remove, and then compare the stored settings with the drop-down and the shortcut
 * rows, which are both read back through the fixture's helpers. Engines set up by addEngine() go
 * straight into the settings, so this can be done before show(). Names of shortcut rows and Remove
 * buttons end in the engine's id, which is how they are found.
 */
#include "app/AppEnvironment.hpp"
#include "app/InMemorySecretStore.hpp"
#include "platform/gtk/AdwAppearanceApplier.hpp"
#include "platform/gtk/GlibScheduler.hpp"
#include "platform/webkit/WebKitWebsiteDataStores.hpp"
#include "search/CustomSearchEngines.hpp"
#include "search/views/ZododEzozodPreferencesSection.hpp"
#include "support/ScratchFolder.hpp"
#include "support/gui/GuiTest.hpp"
#include "support/gui/KeyPresses.hpp"
#include "support/gui/PointerClicks.hpp"
#include "support/gui/Screenshots.hpp"
#include "support/gui/SettingsSectionFixture.hpp"
#include "support/gui/WidgetLookup.hpp"
#include "support/tabs/FakeDownloadPrompts.hpp"
#include "support/tabs/FakeFileLauncher.hpp"
#include "views/app/BrowserWindowHost.hpp"
#include "views/app/SettingsWindow.hpp"
#include "views/settings/SearchSettings.hpp"

#include <adwaita.h>
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <fstream>
#include <sstream>

using namespace quarn;
using namespace quarn::test;

namespace {

class SearchSettingsFixture : public SettingsSectionFixture<SearchSettings> {
public:
    SearchSettingsFixture()
        : SettingsSectionFixture("quarn-search-settings", SettingsSection::search,
                                 std::make_shared<InMemorySecretStore>()) {}

    Gtk::Entry& field(const char* which) { return control<Gtk::Entry>(std::string("settings-search-new-") + which); }
    void typeDraft(const SearchEngine& draft) {
        // Sets all three fields, blanks included, so nothing of an earlier draft remains. The
        // draft's id is not used.
        field("name").set_text(draft.name);
        field("template").set_text(draft.urlTemplate);
        field("shortcut").set_text(draft.shortcut);
    }
    Gtk::Button& addButton() { return control<Gtk::Button>("settings-search-add"); }
    // The engine names "Search with" offers, in order.
    std::vector<std::string> choices() {
        // Positions in this list are the positions the drop-down selects by, so selectedEngine()
        // can use one as an index into it.
        auto model = std::dynamic_pointer_cast<Gtk::StringList>(control<Gtk::DropDown>("settings-search-engine").get_model());
        std::vector<std::string> names;
        for (guint i = 0; i < model->get_n_items(); ++i) names.push_back(model->get_string(i));
        return names;
    }
    // The engine ids of the shortcut rows, in order.
    std::vector<std::string> shortcutRows() {
        std::vector<std::string> ids;
        for (auto* box : descendants<Gtk::Box>(section())) {
            const std::string name = box->get_name();
            // 25 is the length of the prefix tested here, so settings-search-shortcut-zododezozod
            // gives zododezozod.
            if (name.starts_with("settings-search-shortcut-")) ids.push_back(name.substr(25));
        }
        return ids;
    }
    std::string selectedEngine() {
        const auto index = control<Gtk::DropDown>("settings-search-engine").get_selected();
        // Empty when nothing is selected, which is how an id without a selectable engine shows.
        return index == GTK_INVALID_LIST_POSITION ? std::string() : choices().at(index);
    }
    SearchEngine addEngine(const std::string& name, const std::string& shortcut) {
        auto settings = environment->settings();
        // The id is left empty for add() to fill in; the returned engine carries it, and tests
        // build widget names from it. The shortcut doubles as the host, so kp gives kp.example.
        auto engine = customSearchEngines::add(
            settings, {.id = "", .name = name, .urlTemplate = "https://" + shortcut + ".example/?q=%s", .shortcut = shortcut});
        environment->setSettings(settings);
        return engine;
    }
};

TEST_F(SearchSettingsFixture, BadDraftsKeepAddDisabledAndNeitherAClickNorReturnWritesAnything) {
    // Seed the file so that "unchanged" is a byte comparison.
    auto seeded = environment->settings();
    // One saved change is enough: it makes sure the file exists and has contents to compare with.
    seeded.suggestFromBookmarks = false;
    environment->setSettings(seeded);
    const auto file = root.path() / "settings.json";
    const std::string before = readText(file);
    ASSERT_FALSE(before.empty());
    show();

    struct Case {
        const char* what;
        SearchEngine draft;
    };
    // Each draft breaks one rule and is good otherwise, so a disabled Add can be put down to that
    // rule. " W " is trimmed and put in lower case before the comparison, and w is taken already.
    const std::vector<Case> cases = {
        {"the capital of a taken shortcut", {"", "Wiki", "https://w.example/?q=%s", " W "}},
        {"a blank name", {"", "  ", "https://k.example/?q=%s", "k"}},
        {"a blank shortcut", {"", "Kagi", "https://k.example/?q=%s", " \t"}},
        {"no %s", {"", "Kagi", "https://k.example/?q=", "k"}},
        {"ftp", {"", "Kagi", "ftp://k.example/?q=%s", "k"}},
        {"no host", {"", "Kagi", "https://?q=%s", "k"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        typeDraft(c.draft);
        EXPECT_FALSE(addButton().get_sensitive());
        // A pointer click is aimed at the button although it is disabled, and Return is pressed in
        // each field, so both ways of submitting are tried.
        ASSERT_TRUE(clickWidget(GTK_WIDGET(addButton().gobj())));
        for (const char* which : {"name", "template", "shortcut"}) {
            field(which).grab_focus();
            ASSERT_TRUE(pressKeys(GTK_WINDOW(window->gobj()), "Return"));
        }
        // A write that was queued by mistake would happen here, before the file is compared.
        ASSERT_TRUE(runPendingWork());
        EXPECT_EQ(readText(file), before);
        EXPECT_EQ(std::string(field("shortcut").get_text()), c.draft.shortcut) << "the fields keep their text";
    }
    EXPECT_TRUE(environment->settings().customSearchEngines.empty());
}

TEST_F(SearchSettingsFixture, AddStoresTheEngineLastAndEmptiesTheDraft) {
    show();
    EXPECT_EQ(choices().front(), "Quarn Search");
    const auto builtIns = choices().size();
    // The name is stored as typed, with its spaces, while the shortcut is trimmed and becomes q.
    typeDraft({"", " Kagi ", "https://kagi.com/search?q=%s", " Q\t"});
    ASSERT_TRUE(addButton().get_sensitive());
    // Return in a field adds nothing, even with a good draft.
    ASSERT_TRUE(pressKeys(GTK_WINDOW(window->gobj()), "Return"));
    ASSERT_TRUE(runPendingWork());
    EXPECT_TRUE(environment->settings().customSearchEngines.empty());

    ASSERT_TRUE(pressButton(addButton()));
    const auto engines = environment->settings().customSearchEngines;
    ASSERT_EQ(engines.size(), 1u);
    EXPECT_EQ(engines[0].name, " Kagi ");
    EXPECT_EQ(engines[0].shortcut, "q");
    EXPECT_EQ(environment->settings().searchEngineID, "zododezozod") << "not chosen";
    for (const char* which : {"name", "template", "shortcut"}) EXPECT_EQ(field(which).get_text(), "") << which;
    EXPECT_FALSE(addButton().get_sensitive());
    EXPECT_EQ(choices().size(), builtIns + 1);
    EXPECT_EQ(choices().back(), " Kagi ");
    EXPECT_EQ(shortcutRows().back(), engines[0].id);
    EXPECT_TRUE(find("settings-search-remove-" + engines[0].id));
    EXPECT_FALSE(find("settings-search-remove-zododezozod")) << "built-in engines have no Remove";

    // The same shortcut again is refused; the draft outlives work elsewhere in the section.
    typeDraft({"", "Other", "https://o.example/?q=%s", "Q"});
    EXPECT_FALSE(addButton().get_sensitive());
    // The change of settings reaches the open section, and the half-typed draft has to survive it.
    control<Gtk::Switch>("settings-suggest-history").activate();
    ASSERT_TRUE(runMainLoopUntil([&] { return !environment->settings().suggestFromHistory; }));
    EXPECT_EQ(field("name").get_text(), "Other");
    reopen();
    EXPECT_EQ(field("name").get_text(), "") << "a section shown anew starts with an empty draft";
}

TEST_F(SearchSettingsFixture, TheServiceGroupFollowsTheEngineInEffectAndRemoveResetsOnlyTheChosenOne) {
    const auto kept = addEngine("Kept", "kp");
    const auto chosen = addEngine("Chosen", "ch");
    auto settings = environment->settings();
    // Its template lacks %s. It is put into the settings directly, not through addEngine(), to
    // have a stored engine that the section must not offer.
    settings.customSearchEngines.push_back({"custom-broken", "Broken", "https://broken.example/?q=", "br0"});
    environment->setSettings(settings);
    show();
    EXPECT_TRUE(section().preferences());
    auto rows = shortcutRows();
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "custom-broken"), 0) << "invalid engines are not listed";
    const auto names = choices();
    EXPECT_EQ(std::count(names.begin(), names.end(), "Broken"), 0);

    // Choosing a custom engine hides the service's group; Quarn Search shows it again.
    auto& picker = control<Gtk::DropDown>("settings-search-engine");
    // The distance from the start of names is the drop-down position. It stays right for the
    // second choice below, since no engine is added or removed in between.
    picker.set_selected(std::find(names.begin(), names.end(), "Chosen") - names.begin());
    EXPECT_EQ(environment->settings().searchEngineID, chosen.id);
    EXPECT_FALSE(section().preferences());
    picker.set_selected(0);
    EXPECT_EQ(environment->settings().searchEngineID, "zododezozod");
    EXPECT_TRUE(section().preferences());

    // Removing an engine that is not chosen leaves the choice.
    picker.set_selected(std::find(names.begin(), names.end(), "Chosen") - names.begin());
    ASSERT_TRUE(pressButton(control<Gtk::Button>("settings-search-remove-" + kept.id)));
    EXPECT_EQ(environment->settings().searchEngineID, chosen.id);
    // Kept stood before Chosen in the list, so its removal moves Chosen up one position. The
    // selection has to follow the engine, not the number.
    EXPECT_EQ(selectedEngine(), "Chosen");
    EXPECT_FALSE(find("settings-search-shortcut-" + kept.id));

    // Removing the chosen one falls back to Quarn Search, and its group shows.
    ASSERT_TRUE(pressButton(control<Gtk::Button>("settings-search-remove-" + chosen.id)));
    EXPECT_EQ(environment->settings().searchEngineID, "zododezozod");
    EXPECT_EQ(selectedEngine(), "Quarn Search");
    EXPECT_TRUE(section().preferences());
    ASSERT_EQ(environment->settings().customSearchEngines.size(), 1u);
    EXPECT_EQ(environment->settings().customSearchEngines[0].id, "custom-broken") << "the invalid engine stays stored";

    // An id that names no selectable engine selects nothing; searches use Quarn Search.
    settings = environment->settings();
    // The engine is stored but invalid, so its id counts like an unknown one: the drop-down shows
    // no choice while the service's group stays, as Quarn Search is the engine in effect.
    settings.searchEngineID = "custom-broken";
    environment->setSettings(settings);
    EXPECT_EQ(selectedEngine(), "");
    EXPECT_TRUE(section().preferences());
}

TEST_F(SearchSettingsFixture, DrawnLightAndDark) {
    addEngine("Kagi", "k");
    for (const auto mode : {AppearanceMode::light, AppearanceMode::dark}) {
        auto settings = environment->settings();
        settings.appearance = mode;
        environment->setSettings(settings);
        show();
        window->set_default_size(SettingsWindow::kDefaultWidth, 900);
        // The template and shortcut stay blank, so Add is drawn disabled.
        field("name").set_text("Example");
        ASSERT_TRUE(waitForFrame(*window));
        // Scrolled to the end: the shortcuts and the new engine's fields.
        auto adjustment = section().get_vadjustment();
        adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
        ASSERT_TRUE(waitForFrame(*window));
        saveScreenshot(*window, std::string("settings-search-") + (mode == AppearanceMode::dark ? "dark" : "light") +
                                    ".png");
    }
    // Replaces the dark appearance of the last pass, and the added engine, with the defaults.
    environment->setSettings(AppSettings{});
}

}  // namespace
