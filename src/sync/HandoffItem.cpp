/*
 * Converts a hand-off between its struct and a JSON object. Both directions spell out the same
 * eight keys, so a renamed or added field has to change in both.
 */
#include "sync/HandoffItem.hpp"

namespace quarn {

HandoffItem HandoffItem::fromJson(const Json& j) {
    HandoffItem item;
    item.fromDeviceID = json::required<std::string>(j, "fromDeviceID");
    item.fromDeviceName = json::required<std::string>(j, "fromDeviceName");
    item.fromPlatform = json::required<std::string>(j, "fromPlatform");
    item.id = json::required<std::string>(j, "id");
    item.sentAt = json::required<Date>(j, "sentAt");
    item.tabs = json::required<std::vector<RemoteTab>>(j, "tabs");
    item.title = json::required<std::string>(j, "title");
    // The only key read as optional; without a value the item is meant for every device, so
    // absence has to stay distinct from an empty string.
    item.toDeviceID = json::optional<std::string>(j, "toDeviceID");
    return item;
}

Json HandoffItem::toJson() const {
    Json j = Json::object();
    json::put(j, "fromDeviceID", fromDeviceID);
    json::put(j, "fromDeviceName", fromDeviceName);
    json::put(j, "fromPlatform", fromPlatform);
    json::put(j, "id", id);
    json::put(j, "sentAt", sentAt);
    json::put(j, "tabs", tabs);
    json::put(j, "title", title);
    json::put(j, "toDeviceID", toDeviceID);
    return j;
}

}  // namespace quarn
