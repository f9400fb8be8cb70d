#pragma once

#include "base/Dates.hpp"
#include "sync/RemoteTab.hpp"

#include <string>
#include <vector>

namespace quarn {

// One other device of the account as Portal and the start page show it: its
// open tabs and its recently closed ones. Built afresh on every read, never stored.
struct PortalDevice {
    std::string id;
    std::string name;
    std::string platform;             // as the device wrote it ("macos", "linux", "ipados", …)
    std::vector<RemoteTab> tabs;      // empty when known only from its closed tabs
    std::vector<RemoteTab> closed;
    Date updatedAt{};                 // of its open-tab record, else of its closed-tab record

    friend bool operator==(const PortalDevice&, const PortalDevice&) = default;
};

}  // namespace quarn
