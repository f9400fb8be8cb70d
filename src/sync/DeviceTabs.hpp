#pragma once

#include "base/Dates.hpp"
#include "base/Json.hpp"
#include "sync/RemoteTab.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// Payload of a "tabs" or "closed" record: the open or recently closed tabs of one device.
struct DeviceTabs {
    std::string deviceID;  // also the record key
    std::string deviceName;
    std::string platform;
    std::vector<RemoteTab> tabs;
    Date updatedAt = std::chrono::system_clock::now();

    static DeviceTabs fromJson(const Json& j);
    Json toJson() const;
    // A sync payload (dates in milliseconds since 1970) read without building a
    // document: none for anything but a plain record, errors and duplicate keys
    // included, which only the document reader answers.
    static std::optional<DeviceTabs> readSyncPayload(std::string_view bytes);

    friend bool operator==(const DeviceTabs&, const DeviceTabs&) = default;
};

}  // namespace quarn
