/*
 * Converts a pinned site to and from JSON under three keys shared by both functions; the address
 * stays plain text and is not parsed here.
 */
#include "windows/WorkspaceFavorite.hpp"

namespace quarn {

WorkspaceFavorite WorkspaceFavorite::fromJson(const Json& j) {
    WorkspaceFavorite favorite;
    favorite.id = json::required<Uuid>(j, "id");
    favorite.title = json::required<std::string>(j, "title");
    favorite.url = json::required<std::string>(j, "url");
    return favorite;
}

Json WorkspaceFavorite::toJson() const {
    Json j = Json::object();
    json::put(j, "id", id);
    json::put(j, "title", title);
    json::put(j, "url", url);
    return j;
}

}  // namespace quarn
