/*
 * Pins down the behaviour of the settings record: its JSON form, equality, search engine lookup,
 * blocker host matching and schema migration. The JSON tests run in both directions, comparing the
 * written text with a literal and feeding damaged copies of a default record to the reader. Later
 * tests set fields directly and call the lookup or migration methods without going through JSON.
 * Each test builds its own records, so they share only the constant default text and the small
 * parsing helper, and can run in any order.
 */
#include "app/AppSettings.hpp"

#include <gtest/gtest.h>

namespace quarn {
namespace {

// The default record as settings.json holds it: every key, sorted, compact,
// and no aiActiveProviderID.
const char* const kDefaultSettingsJSON =
    R"({"aiEnabled":false,"aiKeepHistory":true,"aiMaxPageCharacters":24000,"aiPreferLocal":true,"aiProviders":[],)"
    R"("ambientMotionEnabled":true,"appearance":"system","askWhereToSaveDownloads":false,"blockAds":true,)"
    R"("blockPopups":true,"blockTrackers":true,"blockerDisabledHosts":[],"confirmBeforeClosingManyTabs":true,)"
    R"("contentBlockerEnabled":true,"customSearchEngines":[],"customUserAgent":"","diagnosticsEnabled":false,)"
    R"("flowEnabled":true,"focusHidesDistractions":true,"focusTrailEnabled":true,"homepage":"",)"
    R"("newTabContent":"startPage","peekOnHover":false,"restoreSessionOnLaunch":true,"schemaVersion":4,)"
    R"("searchEngineID":"zododezozod","shortcutOverrides":{},"showFullURL":false,"sidebarVisible":true,)"
    R"("startPage":{"ambient":"aurora","background":"aurora","showBookmarks":false,"showFavorites":true,)"
    R"("showGreeting":true,"showOtherDevices":true,"showPrivacyDashboard":false,"showPrivacyNote":true,)"
    R"("showReadingList":true,"showRecentSearches":true,"showRecentSessions":true,"showRecentlyClosed":false,)"
    R"("showRecentlyVisited":true,"showSearch":true,"showSyncedFavorites":true,"showTopSites":true,)"
    R"("showWorkspaces":true},"suggestFromBookmarks":true,"suggestFromHistory":true,"suspendTabsAfterMinutes":30,)"
    R"("syncEnabled":true,"tabLayout":"horizontal","upgradeToHTTPS":true,"userScriptsEnabled":false,)"
    R"("warnOnDeceptiveURLs":true})";

AppSettings decode(const std::string& text) {
    return AppSettings::fromJson(json::parse(text));
}

// Compares text as well as objects. Writing the decoded record again would expose a changed value
// even if the equality operator overlooked that field.
TEST(AppSettingsTest, DefaultRecordIsWrittenExactlyAndReadsBackByteForByte) {
    EXPECT_EQ(json::write(AppSettings{}.toJson()), kDefaultSettingsJSON);
    AppSettings read = decode(kDefaultSettingsJSON);
    EXPECT_EQ(read, AppSettings{});
    EXPECT_EQ(json::write(read.toJson()), kDefaultSettingsJSON);
}

TEST(AppSettingsTest, FullRecordRoundTrips) {
    AppSettings s;
    s.homepage = "https://example.org/start";
    s.newTabContent = NewTabContent::homepage;
    s.appearance = AppearanceMode::dark;
    s.tabLayout = TabLayout::vertical;
    s.startPage.background = StartPageBackground::graphite;
    s.startPage.ambient = AmbientTheme::cosmos;
    s.startPage.showBookmarks = true;
    s.customSearchEngines = {{"mine", "Mine", "https://mine.example/?q=%s", "m"}};
    s.blockerDisabledHosts = {"example.com"};
    s.customUserAgent = "Agent/1";
    // The second entry is an empty key combination. It must survive as an entry whose key is "",
    // not vanish from the map, so that it stays distinct from having no override at all.
    s.shortcutOverrides = {{"reload", KeyCombo{.key = "r", .command = true, .shift = true}},
                           {"closeTab", KeyCombo{}}};
    s.aiProviders = {AIProviderConfig{.id = "P1", .name = "Local", .baseURL = "http://localhost:11434/v1", .model = "m"}};
    s.aiActiveProviderID = "P1";
    // Zero must come back as zero and not be replaced by the default of 30.
    s.suspendTabsAfterMinutes = 0;
    s.aiMaxPageCharacters = 1000;

    Json j = s.toJson();
    EXPECT_EQ(j["aiActiveProviderID"], "P1");
    EXPECT_EQ(j["shortcutOverrides"]["closeTab"]["key"], "");
    EXPECT_EQ(AppSettings::fromJson(j), s);
}

TEST(AppSettingsTest, EveryKeyButTheActiveProviderIsRequired) {
    const Json defaults = AppSettings{}.toJson();
    // The count excludes aiActiveProviderID, which is not written while unset. It also keeps the
    // loop below from passing on an empty object, and has to be raised or lowered whenever a
    // top-level key is added or removed.
    ASSERT_EQ(defaults.size(), 38u);
    for (const auto& [key, value] : defaults.items()) {
        // A fresh copy per round means exactly one key is missing each time. Erasing from the copy
        // also leaves the object being iterated untouched.
        Json j = defaults;
        j.erase(key);
        EXPECT_THROW(AppSettings::fromJson(j), JsonError) << key;
    }
    for (const auto& [key, value] : defaults["startPage"].items()) {
        Json j = defaults;
        j["startPage"].erase(key);
        EXPECT_THROW(AppSettings::fromJson(j), JsonError) << key;
    }
    // An explicit null for the provider reads the same as a missing key, and an unknown key is
    // ignored, so the result still equals the defaults.
    Json j = defaults;
    j["aiActiveProviderID"] = nullptr;
    j["someFutureKey"] = 12;
    EXPECT_EQ(AppSettings::fromJson(j), AppSettings{});
}

TEST(AppSettingsTest, WrongKindsAndUnknownEnumTextsAreErrors) {
    struct Case {
        const char* pointer;
        Json value;
    };
    // Near misses matter most here: "System" differs from the accepted "system" only in case, 4.5
    // must not be truncated to 4, and true and 1 must not stand in for each other's kind. One bad
    // element spoils a whole list, as with the number after "a.org". An optional key is still
    // checked when present, hence the 3 for the active provider.
    const Case cases[] = {
        {"/appearance", "sepia"},
        {"/appearance", "System"},
        {"/newTabContent", "home"},
        {"/tabLayout", "diagonal"},
        {"/startPage/background", "ocean"},
        {"/startPage/ambient", "neon"},
        {"/schemaVersion", "4"},
        {"/schemaVersion", 4.5},
        {"/suspendTabsAfterMinutes", true},
        {"/syncEnabled", 1},
        {"/blockerDisabledHosts", Json::array({"a.org", 1})},
        {"/shortcutOverrides", Json::array()},
        {"/aiActiveProviderID", 3},
        {"/aiProviders", Json::array({Json::object({{"id", "x"}})})},
        {"/customSearchEngines", Json::array({Json::object({{"id", "x"}, {"name", "X"}, {"template", "t"}})})},
    };
    for (const auto& c : cases) {
        Json j = AppSettings{}.toJson();
        // The pointer reaches nested values such as /startPage/ambient. For aiActiveProviderID,
        // absent from the defaults, the assignment creates the key.
        j[Json::json_pointer(c.pointer)] = c.value;
        EXPECT_THROW(AppSettings::fromJson(j), JsonError) << c.pointer << " = " << c.value.dump();
    }
}

TEST(AppSettingsTest, EqualityTellsAnAbsentProviderFromAnEmptyOne) {
    AppSettings a, b;
    b.aiActiveProviderID = "";
    EXPECT_NE(a, b);
    b.aiActiveProviderID.reset();
    EXPECT_EQ(a, b);
    b.startPage.showRecentSessions = false;
    EXPECT_NE(a, b);
}

// --- search engines ---------------------------------------------------------

TEST(AppSettingsTest, BuiltInEnginesAreValidAndInFixedOrder) {
    auto engines = AppSettings::builtInSearchEngines();
    // Both arrays run parallel to the engine list, so index i in each describes the same engine; a
    // reordering or insertion must be made in both.
    const char* ids[] = {"zododezozod", "duckduckgo", "google", "bing",      "brave",
                         "startpage",   "ecosia",     "wikipedia", "github", "mdn"};
    const char* shortcuts[] = {"s", "d", "g", "b", "br", "st", "e", "w", "gh", "mdn"};
    ASSERT_EQ(engines.size(), 10u);
    for (size_t i = 0; i < engines.size(); ++i) {
        EXPECT_EQ(engines[i].id, ids[i]);
        EXPECT_EQ(engines[i].shortcut, shortcuts[i]);
        EXPECT_NE(engines[i].urlTemplate.find("%s"), std::string::npos);
        // The first engine is exempt from the validity check. Its template uses a scheme of its
        // own and is compared exactly after the loop.
        if (i > 0) {
            EXPECT_TRUE(engines[i].isValid()) << engines[i].id;
        }
    }
    EXPECT_EQ(engines[0].name, "Quarn Search");
    EXPECT_EQ(engines[0].urlTemplate, "zododezozod://results?q=%s");
    EXPECT_EQ(AppSettings{}.searchEngines().size(), 10u);
}

TEST(AppSettingsTest, SearchEngineLookup) {
    const SearchEngine valid{"mine", "Mine", "https://mine.example/?q=%s", "m"};
    const SearchEngine noPlaceholder{"broken", "Broken", "https://broken.example/", "x"};
    const SearchEngine shadowing{"google", "Not Google", "https://evil.example/?q=%s", "g"};

    AppSettings s;
    // The invalid engine comes first on purpose: once it is filtered out, the other two close the
    // gap and land at indices 10 and 11, right after the ten built-ins.
    s.customSearchEngines = {noPlaceholder, valid, shadowing};

    auto engines = s.searchEngines();
    ASSERT_EQ(engines.size(), 12u);  // the invalid one is hidden, the others follow the built-ins
    EXPECT_EQ(engines[10], valid);
    EXPECT_EQ(engines[11], shadowing);
    EXPECT_EQ(s.customSearchEngines.size(), 3u);  // but kept in the settings

    struct Case {
        const char* chosen;
        const char* expectedName;
    };
    const Case cases[] = {
        {"mine", "Mine"},
        {"google", "Google"},              // the built-in engine wins over a custom one with its id
        {"broken", "Quarn Search"},        // invalid engines are never chosen
        {"gone", "Quarn Search"},          // fallback when the chosen engine no longer exists
        {"Mine", "Quarn Search"},          // ids are compared exactly
        {"duckduckgo", "DuckDuckGo"},
    };
    for (const auto& c : cases) {
        s.searchEngineID = c.chosen;
        EXPECT_EQ(s.searchEngine().name, c.expectedName) << c.chosen;
    }
}

// --- content blocker switch ---------------------------------------------------

TEST(AppSettingsTest, BlockerDisabledHosts) {
    struct Case {
        std::vector<std::string> entries;
        const char* host;
        bool disabled;
    };
    // A host matches an entry when it is equal to it or ends with a dot followed by it, after the
    // host is lower-cased. "News.Example.com" becomes "news.example.com" and ends in
    // ".example.com", so it matches; "ample.com" is also a tail of that text but does not start at
    // a label boundary, so it does not.
    const Case cases[] = {
        {{"example.com"}, "example.com", true},
        {{"example.com"}, "News.Example.com", true},
        {{"example.com"}, "a.b.example.com", true},
        {{"ample.com"}, "News.Example.com", false},
        {{"example.com"}, "notexample.com", false},
        {{"example.com"}, "example.com.evil.org", false},
        {{"example.com"}, "com", false},
        {{"Example.com"}, "example.com", false},  // entries are not lower-cased
        {{"b.org", "example.com"}, "www.example.com", true},
        {{}, "example.com", false},
    };
    for (const auto& c : cases) {
        AppSettings s;
        s.blockerDisabledHosts = c.entries;
        EXPECT_EQ(s.isBlockerDisabled(c.host), c.disabled) << c.host;
    }
}

// --- migration --------------------------------------------------------------

TEST(AppSettingsTest, MigrationStepsDependOnTheStoredVersion) {
    struct Case {
        int from;
        bool normalisesHosts;
        bool renamesEngine;
        bool derivesAmbient;
    };
    // Each step runs only for records older than the version that introduced it: hosts below 2,
    // engine below 3, ambient theme below 4. A record at 2 therefore keeps its host list but gets
    // the other two changes, and one at 4 is left alone.
    const Case cases[] = {
        {0, true, true, true},
        {1, true, true, true},
        {2, false, true, true},
        {3, false, false, true},
        {4, false, false, false},
    };
    for (const auto& c : cases) {
        AppSettings s;
        s.schemaVersion = c.from;
        s.blockerDisabledHosts = {"WWW.Example.com", "example.com", "b.org", "www.www.c.net"};
        s.searchEngineID = "duckduckgo";
        s.startPage.background = StartPageBackground::graphite;
        // Deliberately at odds with the graphite background, which maps to obsidian, so that a
        // derivation that ran can be told from one that was skipped.
        s.startPage.ambient = AmbientTheme::aurora;
        AppSettings before = s;

        s.migrate();
        EXPECT_EQ(s.schemaVersion, 4);
        const std::vector<std::string> normalised{"b.org", "example.com", "www.c.net"};
        EXPECT_EQ(s.blockerDisabledHosts, c.normalisesHosts ? normalised : before.blockerDisabledHosts) << c.from;
        EXPECT_EQ(s.searchEngineID, c.renamesEngine ? "zododezozod" : "duckduckgo") << c.from;
        EXPECT_EQ(s.startPage.ambient, c.derivesAmbient ? AmbientTheme::obsidian : AmbientTheme::aurora) << c.from;
        EXPECT_EQ(s.startPage.background, StartPageBackground::graphite);
    }
}

TEST(AppSettingsTest, MigrationDerivesTheAmbientThemeFromTheBackground) {
    // The mapping is not one to one: dusk and forest both give liquid, so the background cannot be
    // recovered from the theme.
    const std::pair<StartPageBackground, AmbientTheme> table[] = {
        {StartPageBackground::aurora, AmbientTheme::aurora},   {StartPageBackground::plain, AmbientTheme::minimal},
        {StartPageBackground::dusk, AmbientTheme::liquid},     {StartPageBackground::forest, AmbientTheme::liquid},
        {StartPageBackground::graphite, AmbientTheme::obsidian},
    };
    for (auto [background, ambient] : table) {
        AppSettings s;
        s.schemaVersion = 3;
        s.startPage.background = background;
        // No row expects cosmos, so a theme left unchanged by the migration fails for every
        // background.
        s.startPage.ambient = AmbientTheme::cosmos;
        s.migrate();
        EXPECT_EQ(s.startPage.ambient, ambient) << enumText(background);
    }
}

TEST(AppSettingsTest, MigrationKeepsOtherEngines) {
    AppSettings s;
    // Version 1 is old enough for the engine step to run, so the id survives because that step
    // passes it over, not because it was skipped.
    s.schemaVersion = 1;
    s.searchEngineID = "google";
    s.migrate();
    EXPECT_EQ(s.searchEngineID, "google");
}

}  // namespace
}  // namespace quarn
