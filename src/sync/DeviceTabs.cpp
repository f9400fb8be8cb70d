#include "sync/DeviceTabs.hpp"

namespace quarn {

DeviceTabs DeviceTabs::fromJson(const Json& j) {
    DeviceTabs device;
    device.deviceID = json::required<std::string>(j, "deviceID");
    device.deviceName = json::required<std::string>(j, "deviceName");
    device.platform = json::required<std::string>(j, "platform");
    device.tabs = json::required<std::vector<RemoteTab>>(j, "tabs");
    device.updatedAt = json::required<Date>(j, "updatedAt");
    return device;
}

Json DeviceTabs::toJson() const {
    Json j = Json::object();
    json::put(j, "deviceID", deviceID);
    json::put(j, "deviceName", deviceName);
    json::put(j, "platform", platform);
    json::put(j, "tabs", tabs);
    json::put(j, "updatedAt", updatedAt);
    return j;
}

}  // namespace quarn
