/*
 * Builds a new profile's starting workspaces and converts workspaces to and from JSON. Names from
 * defaults() are translated once, at creation, and from then on are ordinary stored text.
 */
#include "windows/Workspace.hpp"

#include "base/I18n.hpp"

namespace quarn {

std::vector<Workspace> Workspace::defaults() {
    auto localhost = [](std::string hostAndPort) {
        WorkspaceFavorite favorite;
        // The address must be built before the title, because the move below may leave hostAndPort
        // empty.
        favorite.url = "http://" + hostAndPort;
        favorite.title = std::move(hostAndPort);
        return favorite;
    };
    // The initializers omit id, so the member default Uuid::random() runs separately for each
    // workspace.
    return {
        Workspace{.name = tr("Personal"), .symbol = "person", .colorIndex = 0, .favorites = {}},
        Workspace{.name = tr("Research"), .symbol = "books.vertical", .colorIndex = 1, .favorites = {}},
        Workspace{.name = tr("Development"),
                  .symbol = "hammer",
                  .colorIndex = 2,
                  .favorites = {localhost("localhost:3000"), localhost("localhost:8080")}},
    };
}

Workspace Workspace::fromJson(const Json& j) {
    Workspace workspace;
    workspace.id = json::required<Uuid>(j, "id");
    workspace.name = json::required<std::string>(j, "name");
    workspace.symbol = json::required<std::string>(j, "symbol");
    // Taken without a range check, since any integer is allowed here and wrapping happens at
    // drawing.
    workspace.colorIndex = json::required<int>(j, "colorIndex");
    workspace.favorites = json::required<std::vector<WorkspaceFavorite>>(j, "favorites");
    return workspace;
}

Json Workspace::toJson() const {
    Json j = Json::object();
    json::put(j, "id", id);
    json::put(j, "name", name);
    json::put(j, "symbol", symbol);
    json::put(j, "colorIndex", colorIndex);
    json::put(j, "favorites", favorites);
    return j;
}

}  // namespace quarn
