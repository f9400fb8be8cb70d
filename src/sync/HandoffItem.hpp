#pragma once

#include "base/Dates.hpp"
#include "base/Json.hpp"
#include "sync/RemoteTab.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace quarn {

// Payload of a "handoff" record: tabs sent from one device to another.
struct HandoffItem {
    static constexpr size_t kTabLimit = 50;  // tabs per hand-off

    std::string fromDeviceID;
    std::string fromDeviceName;
    std::string fromPlatform;
    std::string id;  // also the record key
    Date sentAt{};
    std::vector<RemoteTab> tabs;
    std::string title;
    std::optional<std::string> toDeviceID;  // none: meant for every device

    static HandoffItem fromJson(const Json& j);
    Json toJson() const;

    friend bool operator==(const HandoffItem&, const HandoffItem&) = default;
};

}  // namespace quarn
