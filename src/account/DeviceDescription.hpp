#pragma once

#include <string>

namespace quarn {

// This computer as the account, the backend and synchronised tab lists see it.
struct DeviceDescription {
    std::string name;
    std::string platform;
    std::string model;
    std::string appVersion;
    friend bool operator==(const DeviceDescription&, const DeviceDescription&) = default;
};

}  // namespace quarn
