#pragma once

#include "base/Json.hpp"
#include "design/AmbientTheme.hpp"

#include <span>

namespace quarn {

// The start-page background of settings up to schema 3; still stored and read.
enum class StartPageBackground { aurora, plain, dusk, forest, graphite };

inline constexpr EnumCase<StartPageBackground> kStartPageBackgroundCases[] = {
    {StartPageBackground::aurora, "aurora"}, {StartPageBackground::plain, "plain"},
    {StartPageBackground::dusk, "dusk"},     {StartPageBackground::forest, "forest"},
    {StartPageBackground::graphite, "graphite"},
};
constexpr std::span<const EnumCase<StartPageBackground>> enumCases(StartPageBackground) {
    return kStartPageBackgroundCases;
}

// Which sections the start page shows, and its background.
struct StartPageSettings {
    bool showGreeting = true;
    bool showSearch = true;
    bool showFavorites = true;
    bool showTopSites = true;
    bool showRecentlyClosed = false;
    bool showPrivacyNote = true;
    bool showSyncedFavorites = true;
    bool showRecentlyVisited = true;
    bool showRecentSearches = true;
    bool showBookmarks = false;
    bool showOtherDevices = true;
    bool showReadingList = true;
    bool showPrivacyDashboard = false;
    StartPageBackground background = StartPageBackground::aurora;
    AmbientTheme ambient = AmbientTheme::aurora;
    bool showWorkspaces = true;
    bool showRecentSessions = true;

    // Every key is required (the file store fills in missing ones from the defaults first).
    static StartPageSettings fromJson(const Json& j);
    Json toJson() const;

    bool operator==(const StartPageSettings&) const = default;
};

}  // namespace quarn
