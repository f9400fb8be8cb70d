/*
 * Converts a group to and from a JSON object under the same three keys, all required on reading;
 * which cards belong to it is not written here.
 */
#include "canvas/CanvasGroup.hpp"

namespace quarn {

CanvasGroup CanvasGroup::fromJson(const Json& j) {
    json::expectObject(j);
    CanvasGroup g;
    g.colorIndex = json::required<int>(j, "colorIndex");
    g.id = json::required<Uuid>(j, "id");
    g.name = json::required<std::string>(j, "name");
    return g;
}

Json CanvasGroup::toJson() const {
    Json j = Json::object();
    json::put(j, "colorIndex", colorIndex);
    json::put(j, "id", id);
    json::put(j, "name", name);
    return j;
}

}  // namespace quarn
