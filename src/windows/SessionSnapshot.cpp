/*
 * Counts and filters the windows of a saved session and converts the session to and from JSON.
 * With windows of 3, 0 and 2 tabs, tabCount gives 5 and windowsToRestore gives copies of the first
 * and third, leaving the snapshot itself unchanged.
 */
#include "windows/SessionSnapshot.hpp"

namespace quarn {

int64_t SessionSnapshot::tabCount() const {
    int64_t count = 0;
    for (const auto& window : windows) count += static_cast<int64_t>(window.tabs.size());
    return count;
}

std::vector<WindowSnapshot> SessionSnapshot::windowsToRestore() const {
    std::vector<WindowSnapshot> out;
    for (const auto& window : windows)
        if (!window.tabs.empty()) out.push_back(window);
    return out;
}

SessionSnapshot SessionSnapshot::fromJson(const Json& j) {
    json::expectObject(j);
    SessionSnapshot s;
    s.version = json::required<int64_t>(j, "version");
    // The codec is named here and in toJson, so both directions use the same date form.
    s.savedAt = json::required<Date, ISO8601DateCodec>(j, "savedAt");
    s.windows = json::required<std::vector<WindowSnapshot>>(j, "windows");
    return s;
}

Json SessionSnapshot::toJson() const {
    Json j = Json::object();
    json::put(j, "version", version);
    json::put<Date, ISO8601DateCodec>(j, "savedAt", savedAt);
    json::put(j, "windows", windows);
    return j;
}

}  // namespace quarn
