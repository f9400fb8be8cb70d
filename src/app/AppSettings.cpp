/*
 * Gives the settings value its behaviour: listing and looking up search engines, testing whether a
 * host is exempt from blocking, upgrading older settings and converting to and from JSON. Decoding
 * keeps the schema version found in the JSON, and migrate chooses its steps by that number, so
 * migrate belongs after fromJson and before the values are used. The lookups work on the current
 * fields at each call and cache nothing, so a changed field takes effect at the next call.
 */
#include "app/AppSettings.hpp"

#include "base/Text.hpp"

#include <algorithm>

namespace quarn {

namespace {

// The first entry is also the fallback of searchEngine(), so the order matters. The ids are what
// searchEngineID stores: renaming one sends settings that hold the old id to the fallback. migrate
// writes the first id as a literal, which has to change together with this table.
const SearchEngine kBuiltInEngines[] = {
    {"zododezozod", "Quarn Search", "zododezozod://results?q=%s", "s"},
    {"duckduckgo", "DuckDuckGo", "https://duckduckgo.com/?q=%s", "d"},
    {"google", "Google", "https://www.google.com/search?q=%s", "g"},
    {"bing", "Bing", "https://www.bing.com/search?q=%s", "b"},
    {"brave", "Brave Search", "https://search.brave.com/search?q=%s", "br"},
    {"startpage", "Startpage", "https://www.startpage.com/sp/search?query=%s", "st"},
    {"ecosia", "Ecosia", "https://www.ecosia.org/search?q=%s", "e"},
    {"wikipedia", "Wikipedia", "https://en.wikipedia.org/w/index.php?search=%s", "w"},
    {"github", "GitHub", "https://github.com/search?q=%s", "gh"},
    {"mdn", "MDN Web Docs", "https://developer.mozilla.org/search?q=%s", "mdn"},
};

// Used by migrate to derive the ambient theme from the older background choice. Dusk and forest
// both become liquid, so the background cannot be recovered from the result.
AmbientTheme ambientFor(StartPageBackground background) {
    switch (background) {
    case StartPageBackground::aurora: return AmbientTheme::aurora;
    case StartPageBackground::plain: return AmbientTheme::minimal;
    case StartPageBackground::dusk:
    case StartPageBackground::forest: return AmbientTheme::liquid;
    case StartPageBackground::graphite: return AmbientTheme::obsidian;
    }
    // Reached only by a value that is none of the listed enumerators.
    return AmbientTheme::aurora;
}

}  // namespace

// The span views a static array, so it stays valid after the settings object is gone. Custom
// engines are not in it.
std::span<const SearchEngine> AppSettings::builtInSearchEngines() {
    return kBuiltInEngines;
}

std::vector<SearchEngine> AppSettings::searchEngines() const {
    std::vector<SearchEngine> engines(std::begin(kBuiltInEngines), std::end(kBuiltInEngines));
    // Custom engines follow the built-in ones in their stored order. An invalid one is left out of
    // the result only; it stays in customSearchEngines and is still saved.
    for (const auto& engine : customSearchEngines)
        if (engine.isValid()) engines.push_back(engine);
    return engines;
}

SearchEngine AppSettings::searchEngine() const {
    // The first match wins, so a custom engine that reuses a built-in id is never returned.
    for (auto& engine : searchEngines())
        if (engine.id == searchEngineID) return engine;
    // An unknown id, or that of a custom engine since removed or no longer valid, ends here.
    // searchEngineID itself is not corrected.
    return kBuiltInEngines[0];
}

// An entry covers its own host and all subdomains. Only the argument is lower-cased, so entries
// must already be in lower case to match.
bool AppSettings::isBlockerDisabled(std::string_view host) const {
    const std::string lowered = text::toLower(host);
    return std::ranges::any_of(blockerDisabledHosts, [&](const std::string& entry) {
        if (lowered == entry) return true;
        // The character before the suffix must be a dot. With the entry "example.com" (11
        // characters), "news.example.com" (16) has a dot at index 4 and matches, while
        // "badexample.com" (14) has "d" at index 2 and does not. The size test comes first because
        // it keeps that index from wrapping below zero.
        return lowered.size() > entry.size() && lowered.ends_with(entry) &&
               lowered[lowered.size() - entry.size() - 1] == '.';
    });
}

// Each step tests the version the settings came with, so version 1 passes through all of them,
// oldest first. A new step goes after the existing ones, with its own upper bound.
void AppSettings::migrate() {
    const int from = schemaVersion;
    if (from <= 1) {
        std::vector<std::string> hosts;
        for (const auto& entry : blockerDisabledHosts) {
            std::string host = text::toLower(entry);
            if (host.starts_with("www.")) host.erase(0, 4);
            hosts.push_back(std::move(host));
        }
        std::ranges::sort(hosts);
        hosts.erase(std::unique(hosts.begin(), hosts.end()), hosts.end());
        blockerDisabledHosts = std::move(hosts);
    }
    // Applies to versions 1 and 2 only; "duckduckgo" chosen under a later version is kept.
    if (from <= 2 && searchEngineID == "duckduckgo") searchEngineID = "zododezozod";
    // Overwrites whatever ambient value was decoded.
    if (from <= 3) startPage.ambient = ambientFor(startPage.background);
    schemaVersion = currentSchemaVersion;
}

// Values are taken as stored, without range checks or migration. A new setting needs the same key
// here and in toJson.
AppSettings AppSettings::fromJson(const Json& j) {
    AppSettings s;
    s.schemaVersion = json::required<int>(j, "schemaVersion");
    s.homepage = json::required<std::string>(j, "homepage");
    s.newTabContent = json::required<NewTabContent>(j, "newTabContent");
    s.restoreSessionOnLaunch = json::required<bool>(j, "restoreSessionOnLaunch");
    s.confirmBeforeClosingManyTabs = json::required<bool>(j, "confirmBeforeClosingManyTabs");
    s.appearance = json::required<AppearanceMode>(j, "appearance");
    s.tabLayout = json::required<TabLayout>(j, "tabLayout");
    s.peekOnHover = json::required<bool>(j, "peekOnHover");
    s.focusTrailEnabled = json::required<bool>(j, "focusTrailEnabled");
    s.focusHidesDistractions = json::required<bool>(j, "focusHidesDistractions");
    s.ambientMotionEnabled = json::required<bool>(j, "ambientMotionEnabled");
    s.flowEnabled = json::required<bool>(j, "flowEnabled");
    s.sidebarVisible = json::required<bool>(j, "sidebarVisible");
    s.showFullURL = json::required<bool>(j, "showFullURL");
    s.startPage = json::required<StartPageSettings>(j, "startPage");
    s.searchEngineID = json::required<std::string>(j, "searchEngineID");
    s.customSearchEngines = json::required<std::vector<SearchEngine>>(j, "customSearchEngines");
    s.suggestFromHistory = json::required<bool>(j, "suggestFromHistory");
    s.suggestFromBookmarks = json::required<bool>(j, "suggestFromBookmarks");
    s.syncEnabled = json::required<bool>(j, "syncEnabled");
    s.suspendTabsAfterMinutes = json::required<int>(j, "suspendTabsAfterMinutes");
    s.askWhereToSaveDownloads = json::required<bool>(j, "askWhereToSaveDownloads");
    s.contentBlockerEnabled = json::required<bool>(j, "contentBlockerEnabled");
    s.blockTrackers = json::required<bool>(j, "blockTrackers");
    s.blockAds = json::required<bool>(j, "blockAds");
    s.blockerDisabledHosts = json::required<std::vector<std::string>>(j, "blockerDisabledHosts");
    s.blockPopups = json::required<bool>(j, "blockPopups");
    s.upgradeToHTTPS = json::required<bool>(j, "upgradeToHTTPS");
    s.warnOnDeceptiveURLs = json::required<bool>(j, "warnOnDeceptiveURLs");
    s.customUserAgent = json::required<std::string>(j, "customUserAgent");
    s.diagnosticsEnabled = json::required<bool>(j, "diagnosticsEnabled");
    s.userScriptsEnabled = json::required<bool>(j, "userScriptsEnabled");
    s.shortcutOverrides = json::required<std::map<std::string, KeyCombo>>(j, "shortcutOverrides");
    s.aiEnabled = json::required<bool>(j, "aiEnabled");
    s.aiProviders = json::required<std::vector<AIProviderConfig>>(j, "aiProviders");
    // The one key read as optional.
    s.aiActiveProviderID = json::optional<std::string>(j, "aiActiveProviderID");
    s.aiPreferLocal = json::required<bool>(j, "aiPreferLocal");
    s.aiMaxPageCharacters = json::required<int>(j, "aiMaxPageCharacters");
    s.aiKeepHistory = json::required<bool>(j, "aiKeepHistory");
    return s;
}

// Writes the version currently held, so settings saved before migrate has run keep their old
// number and are still upgraded after the next load.
Json AppSettings::toJson() const {
    Json j = Json::object();
    json::put(j, "schemaVersion", schemaVersion);
    json::put(j, "homepage", homepage);
    json::put(j, "newTabContent", newTabContent);
    json::put(j, "restoreSessionOnLaunch", restoreSessionOnLaunch);
    json::put(j, "confirmBeforeClosingManyTabs", confirmBeforeClosingManyTabs);
    json::put(j, "appearance", appearance);
    json::put(j, "tabLayout", tabLayout);
    json::put(j, "peekOnHover", peekOnHover);
    json::put(j, "focusTrailEnabled", focusTrailEnabled);
    json::put(j, "focusHidesDistractions", focusHidesDistractions);
    json::put(j, "ambientMotionEnabled", ambientMotionEnabled);
    json::put(j, "flowEnabled", flowEnabled);
    json::put(j, "sidebarVisible", sidebarVisible);
    json::put(j, "showFullURL", showFullURL);
    json::put(j, "startPage", startPage);
    json::put(j, "searchEngineID", searchEngineID);
    json::put(j, "customSearchEngines", customSearchEngines);
    json::put(j, "suggestFromHistory", suggestFromHistory);
    json::put(j, "suggestFromBookmarks", suggestFromBookmarks);
    json::put(j, "syncEnabled", syncEnabled);
    json::put(j, "suspendTabsAfterMinutes", suspendTabsAfterMinutes);
    json::put(j, "askWhereToSaveDownloads", askWhereToSaveDownloads);
    json::put(j, "contentBlockerEnabled", contentBlockerEnabled);
    json::put(j, "blockTrackers", blockTrackers);
    json::put(j, "blockAds", blockAds);
    json::put(j, "blockerDisabledHosts", blockerDisabledHosts);
    json::put(j, "blockPopups", blockPopups);
    json::put(j, "upgradeToHTTPS", upgradeToHTTPS);
    json::put(j, "warnOnDeceptiveURLs", warnOnDeceptiveURLs);
    json::put(j, "customUserAgent", customUserAgent);
    json::put(j, "diagnosticsEnabled", diagnosticsEnabled);
    json::put(j, "userScriptsEnabled", userScriptsEnabled);
    json::put(j, "shortcutOverrides", shortcutOverrides);
    json::put(j, "aiEnabled", aiEnabled);
    json::put(j, "aiProviders", aiProviders);
    json::put(j, "aiActiveProviderID", aiActiveProviderID);
    json::put(j, "aiPreferLocal", aiPreferLocal);
    json::put(j, "aiMaxPageCharacters", aiMaxPageCharacters);
    json::put(j, "aiKeepHistory", aiKeepHistory);
    return j;
}

}  // namespace quarn
