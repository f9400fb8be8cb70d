#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace quarn {

// This computer as the account, the backend and synchronised tab lists see it.
struct DeviceDescription {
    std::string name;
    std::string platform;
    std::string model;
    std::string appVersion;
    friend bool operator==(const DeviceDescription&, const DeviceDescription&) = default;

    static constexpr const char* kPlatform = "linux";
    static constexpr const char* kProductNameFile = "/sys/devices/virtual/dmi/id/product_name";

    // Where the description comes from; each reader answers none when it has nothing.
    struct Sources {
        std::function<std::optional<std::string>()> prettyHostname;  // the desktop's name for the computer
        std::function<std::optional<std::string>()> hostName;        // the kernel's host name
        std::filesystem::path productNameFile = kProductNameFile;
        std::string appVersion;
    };

    // The kernel's host name (gethostname), none when it fails or is empty.
    static std::optional<std::string> systemHostName();
    // Describes this computer: name from the pretty host name, else the host
    // name, else "Computer"; model from the firmware's product name, empty when
    // unreadable. Never fails.
    static DeviceDescription current(const Sources& sources);
};

}  // namespace quarn
