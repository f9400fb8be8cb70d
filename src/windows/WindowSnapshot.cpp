/*
 * Maps a window snapshot to JSON and back, leaving tabs and groups to their own conversions. Since
 * a tab drops credentials when written, a snapshot read back need not equal the one saved.
 */
#include "windows/WindowSnapshot.hpp"

namespace quarn {

WindowSnapshot WindowSnapshot::fromJson(const Json& j) {
    json::expectObject(j);
    WindowSnapshot w;
    w.tabs = json::required<std::vector<TabSnapshot>>(j, "tabs");
    // Not checked against the tabs just read, so users of the snapshot must cope with an
    // identifier that matches none.
    w.selectedTabID = json::optional<Uuid>(j, "selectedTabID");
    w.groups = json::required<std::vector<TabGroup>>(j, "groups");
    w.profileID = json::optional<Uuid>(j, "profileID");
    w.activeWorkspaceID = json::optional<Uuid>(j, "activeWorkspaceID");
    w.frame = json::optional<std::string>(j, "frame");
    w.sidebarVisible = json::required<bool>(j, "sidebarVisible");
    return w;
}

Json WindowSnapshot::toJson() const {
    Json j = Json::object();
    json::put(j, "tabs", tabs);
    json::put(j, "selectedTabID", selectedTabID);
    json::put(j, "groups", groups);
    json::put(j, "profileID", profileID);
    json::put(j, "activeWorkspaceID", activeWorkspaceID);
    json::put(j, "frame", frame);
    json::put(j, "sidebarVisible", sidebarVisible);
    return j;
}

}  // namespace quarn
