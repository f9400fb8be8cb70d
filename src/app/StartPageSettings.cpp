/*
 * Converts the start page's settings to and from a JSON object, one key per field. fromJson and
 * toJson must name the same keys, so that what one writes the other can read back into an equal
 * value. A new field needs a line in both.
 */
#include "app/StartPageSettings.hpp"

namespace quarn {

// The member defaults in the header do not stand in for absent keys here, because every field is
// read as required. Filling gaps is the file store's job and has to happen before this call.
StartPageSettings StartPageSettings::fromJson(const Json& j) {
    StartPageSettings s;
    s.showGreeting = json::required<bool>(j, "showGreeting");
    s.showSearch = json::required<bool>(j, "showSearch");
    s.showFavorites = json::required<bool>(j, "showFavorites");
    s.showTopSites = json::required<bool>(j, "showTopSites");
    s.showRecentlyClosed = json::required<bool>(j, "showRecentlyClosed");
    s.showPrivacyNote = json::required<bool>(j, "showPrivacyNote");
    s.showSyncedFavorites = json::required<bool>(j, "showSyncedFavorites");
    s.showRecentlyVisited = json::required<bool>(j, "showRecentlyVisited");
    s.showRecentSearches = json::required<bool>(j, "showRecentSearches");
    s.showBookmarks = json::required<bool>(j, "showBookmarks");
    s.showOtherDevices = json::required<bool>(j, "showOtherDevices");
    s.showReadingList = json::required<bool>(j, "showReadingList");
    s.showPrivacyDashboard = json::required<bool>(j, "showPrivacyDashboard");
    // Enums are kept by case name, so renaming a case's text changes the stored format.
    s.background = json::required<StartPageBackground>(j, "background");
    s.ambient = json::required<AmbientTheme>(j, "ambient");
    s.showWorkspaces = json::required<bool>(j, "showWorkspaces");
    s.showRecentSessions = json::required<bool>(j, "showRecentSessions");
    return s;
}

// Writes every field, including those still at their default, which fromJson depends on.
Json StartPageSettings::toJson() const {
    Json j = Json::object();
    json::put(j, "showGreeting", showGreeting);
    json::put(j, "showSearch", showSearch);
    json::put(j, "showFavorites", showFavorites);
    json::put(j, "showTopSites", showTopSites);
    json::put(j, "showRecentlyClosed", showRecentlyClosed);
    json::put(j, "showPrivacyNote", showPrivacyNote);
    json::put(j, "showSyncedFavorites", showSyncedFavorites);
    json::put(j, "showRecentlyVisited", showRecentlyVisited);
    json::put(j, "showRecentSearches", showRecentSearches);
    json::put(j, "showBookmarks", showBookmarks);
    json::put(j, "showOtherDevices", showOtherDevices);
    json::put(j, "showReadingList", showReadingList);
    json::put(j, "showPrivacyDashboard", showPrivacyDashboard);
    json::put(j, "background", background);
    json::put(j, "ambient", ambient);
    json::put(j, "showWorkspaces", showWorkspaces);
    json::put(j, "showRecentSessions", showRecentSessions);
    return j;
}

}  // namespace quarn
