/*
 * Turns a waiting device into a JSON object and back, with the same six keys on both sides, so a
 * key changed in one method must change in the other.
 */
#include "account/PendingDevice.hpp"

namespace quarn {

PendingDevice PendingDevice::fromJson(const Json& j) {
    json::expectObject(j);
    PendingDevice device;
    device.id = json::required<std::string>(j, "id");
    device.name = json::required<std::string>(j, "name");
    device.platform = json::required<std::string>(j, "platform");
    device.model = json::required<std::string>(j, "model");
    // Read as plain text; neither base64 nor length is checked here.
    device.encPublicKey = json::required<std::string>(j, "encPublicKey");
    device.createdAt = json::required<double>(j, "createdAt");
    return device;
}

Json PendingDevice::toJson() const {
    Json j = Json::object();
    json::put(j, "id", id);
    json::put(j, "name", name);
    json::put(j, "platform", platform);
    json::put(j, "model", model);
    json::put(j, "encPublicKey", encPublicKey);
    json::put(j, "createdAt", createdAt);
    return j;
}

}  // namespace quarn
