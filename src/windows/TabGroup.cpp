/*
 * Maps a group's colour number onto the palette and converts the group to and from JSON.
 */
#include "windows/TabGroup.hpp"

namespace quarn {

int TabGroup::paletteIndex() const {
    constexpr int64_t kPaletteSize = 6;
    // A C++ remainder takes the sign of the dividend, so -1 % 6 is -1; adding 6 and reducing again
    // gives 5. For 8 the steps give 2, 8 and 2.
    return static_cast<int>((colorIndex % kPaletteSize + kPaletteSize) % kPaletteSize);
}

TabGroup TabGroup::fromJson(const Json& j) {
    json::expectObject(j);
    TabGroup g;
    g.id = json::required<Uuid>(j, "id");
    g.name = json::required<std::string>(j, "name");
    g.colorIndex = json::required<int64_t>(j, "colorIndex");
    g.isCollapsed = json::required<bool>(j, "isCollapsed");
    return g;
}

Json TabGroup::toJson() const {
    Json j = Json::object();
    json::put(j, "id", id);
    json::put(j, "name", name);
    json::put(j, "colorIndex", colorIndex);
    json::put(j, "isCollapsed", isCollapsed);
    return j;
}

}  // namespace quarn
