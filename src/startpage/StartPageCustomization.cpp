/*
 * Describes the start page's switches as a table that pairs a label with a pointer to a settings
 * field, so that one function can write whichever switch was used. The functions that change
 * something take the settings by value and return the altered copy; nothing takes effect until the
 * caller stores the result.
 */
#include "startpage/StartPageCustomization.hpp"

namespace quarn {

namespace {

// "Favorites" are the synchronised ones; "Workspace favorites" those of the
// current workspace: the labels deliberately differ from the field names.
constexpr StartPageToggle kToggles[] = {
    {"Greeting", &StartPageSettings::showGreeting},
    {"Workspaces", &StartPageSettings::showWorkspaces},
    {"Recent sessions", &StartPageSettings::showRecentSessions},
    {"Favorites", &StartPageSettings::showSyncedFavorites},
    {"Workspace favorites", &StartPageSettings::showFavorites},
    {"Frequently visited", &StartPageSettings::showTopSites},
    {"Recently visited", &StartPageSettings::showRecentlyVisited},
    {"Recent searches", &StartPageSettings::showRecentSearches},
    {"Continue from another device", &StartPageSettings::showOtherDevices},
    {"Bookmarks", &StartPageSettings::showBookmarks},
    {"Reading list", &StartPageSettings::showReadingList},
    {"Recently closed tabs", &StartPageSettings::showRecentlyClosed},
    {"Privacy dashboard", &StartPageSettings::showPrivacyDashboard},
};

}  // namespace

// The span views a constant array with static storage, so it stays valid for the whole run.
// showPrivacyNote, which the sections also read, has no row here.
std::span<const StartPageToggle> startPageToggles() { return kToggles; }

AppSettings withToggle(AppSettings settings, const StartPageToggle& toggle, bool on) {
    // With the row labelled "Favorites" this writes showSyncedFavorites and leaves the other
    // fields as they came.
    settings.startPage.*(toggle.field) = on;
    return settings;
}

AppSettings withAmbient(AppSettings settings, AmbientTheme theme) {
    settings.startPage.ambient = theme;
    return settings;
}

AppSettings withAmbientMotion(AppSettings settings, bool enabled) {
    settings.ambientMotionEnabled = enabled;
    return settings;
}

}  // namespace quarn
