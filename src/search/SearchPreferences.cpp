/*
 * Converts the six search preferences to and from a JSON object, each stored under its member's
 * own name. Reading and writing spell the keys separately, so a key changed on one side has to
 * change on the other, or the output of toJson no longer reads back.
 */
#include "search/SearchPreferences.hpp"

namespace quarn {

SearchPreferences SearchPreferences::fromJson(const Json& j) {
    SearchPreferences preferences;
    preferences.language = json::required<std::string>(j, "language");
    preferences.region = json::required<std::string>(j, "region");
    preferences.safeSearch = json::required<bool>(j, "safeSearch");
    preferences.showSummary = json::required<bool>(j, "showSummary");
    preferences.keepSearchHistory = json::required<bool>(j, "keepSearchHistory");
    preferences.videoLayoutIsGrid = json::required<bool>(j, "videoLayoutIsGrid");
    return preferences;
}

Json SearchPreferences::toJson() const {
    Json j = Json::object();
    json::put(j, "language", language);
    json::put(j, "region", region);
    json::put(j, "safeSearch", safeSearch);
    json::put(j, "showSummary", showSummary);
    json::put(j, "keepSearchHistory", keepSearchHistory);
    json::put(j, "videoLayoutIsGrid", videoLayoutIsGrid);
    return j;
}

}  // namespace quarn
