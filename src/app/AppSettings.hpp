#pragma once

#include "app/StartPageSettings.hpp"
#include "assistant/AIProviderConfig.hpp"
#include "base/Json.hpp"
#include "search/SearchEngine.hpp"
#include "windows/KeyCombo.hpp"

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

enum class NewTabContent { startPage, homepage, blank };
enum class AppearanceMode { system, light, dark };
enum class TabLayout { horizontal, vertical };

inline constexpr EnumCase<NewTabContent> kNewTabContentCases[] = {
    {NewTabContent::startPage, "startPage"}, {NewTabContent::homepage, "homepage"}, {NewTabContent::blank, "blank"}};
constexpr std::span<const EnumCase<NewTabContent>> enumCases(NewTabContent) {
    return kNewTabContentCases;
}

inline constexpr EnumCase<AppearanceMode> kAppearanceModeCases[] = {
    {AppearanceMode::system, "system"}, {AppearanceMode::light, "light"}, {AppearanceMode::dark, "dark"}};
constexpr std::span<const EnumCase<AppearanceMode>> enumCases(AppearanceMode) {
    return kAppearanceModeCases;
}

inline constexpr EnumCase<TabLayout> kTabLayoutCases[] = {{TabLayout::horizontal, "horizontal"},
                                                          {TabLayout::vertical, "vertical"}};
constexpr std::span<const EnumCase<TabLayout>> enumCases(TabLayout) {
    return kTabLayoutCases;
}

// The user's preferences for the whole application, kept in settings.json.
// A plain value: the environment holds the current copy and saves changes.
struct AppSettings {
    static constexpr int currentSchemaVersion = 4;

    int schemaVersion = currentSchemaVersion;
    std::string homepage;
    NewTabContent newTabContent = NewTabContent::startPage;
    bool restoreSessionOnLaunch = true;
    bool confirmBeforeClosingManyTabs = true;
    AppearanceMode appearance = AppearanceMode::system;
    TabLayout tabLayout = TabLayout::horizontal;
    bool peekOnHover = false;
    bool focusTrailEnabled = true;
    bool focusHidesDistractions = true;
    bool ambientMotionEnabled = true;
    bool flowEnabled = true;
    bool sidebarVisible = true;
    bool showFullURL = false;
    StartPageSettings startPage;
    std::string searchEngineID = "zododezozod";
    std::vector<SearchEngine> customSearchEngines;
    bool suggestFromHistory = true;
    bool suggestFromBookmarks = true;
    bool syncEnabled = true;
    int suspendTabsAfterMinutes = 30;  // below 1: never
    bool askWhereToSaveDownloads = false;
    bool contentBlockerEnabled = true;
    bool blockTrackers = true;
    bool blockAds = true;
    std::vector<std::string> blockerDisabledHosts;  // lower-case, without a leading "www."
    bool blockPopups = true;
    bool upgradeToHTTPS = true;
    bool warnOnDeceptiveURLs = true;
    std::string customUserAgent;
    bool diagnosticsEnabled = false;
    bool userScriptsEnabled = false;
    std::map<std::string, KeyCombo> shortcutOverrides;  // command raw value -> combination
    bool aiEnabled = false;
    std::vector<AIProviderConfig> aiProviders;
    std::optional<std::string> aiActiveProviderID;
    bool aiPreferLocal = true;
    int aiMaxPageCharacters = 24000;
    bool aiKeepHistory = true;

    // The ten built-in engines in their fixed order; the first is the fallback.
    static std::span<const SearchEngine> builtInSearchEngines();

    // The selectable engines: the built-in ones, then the valid custom ones in stored order.
    std::vector<SearchEngine> searchEngines() const;

    // The selectable engine whose id is searchEngineID (built-in ones first),
    // else the first built-in engine.
    SearchEngine searchEngine() const;

    // Whether the content blocker is off for `host`: its lower-cased form
    // equals an entry or ends with "." and an entry.
    bool isBlockerDisabled(std::string_view host) const;

    // Brings a record of an older schema up to the current one.
    void migrate();

    // Every key but aiActiveProviderID is required; unknown keys are ignored.
    static AppSettings fromJson(const Json& j);
    Json toJson() const;

    bool operator==(const AppSettings&) const = default;
};

}  // namespace quarn
