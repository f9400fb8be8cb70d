/*
 * Carries a connection to and from a Json object under the same four keys. The two end cards are
 * bare ids here; whether they exist is the board's concern.
 */
#include "canvas/CanvasConnection.hpp"

namespace quarn {

CanvasConnection CanvasConnection::fromJson(const Json& j) {
    json::expectObject(j);
    CanvasConnection c;
    c.from = json::required<Uuid>(j, "from");
    c.id = json::required<Uuid>(j, "id");
    c.label = json::required<std::string>(j, "label");
    c.to = json::required<Uuid>(j, "to");
    return c;
}

Json CanvasConnection::toJson() const {
    Json j = Json::object();
    json::put(j, "from", from);
    json::put(j, "id", id);
    json::put(j, "label", label);
    json::put(j, "to", to);
    return j;
}

}  // namespace quarn
