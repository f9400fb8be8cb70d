#pragma once

#include "app/UserDefaults.hpp"

#include <functional>
#include <string>
#include <vector>

namespace quarn {

// The keys the application reads as launch overrides.
inline constexpr const char* kLaunchOverrideKeys[] = {
    "QRNDataDir", "QRNOpenURLs", "QRNPerfLog",     "QRNShowSettings", "QRNAmbient",
    "QRNVeru",    "QRNVeruDelay", "QRNBackendURL", "QRNRelyingParty",
};

// The command line split into launch overrides and what the application
// itself parses.
struct LaunchArguments {
    UserDefaults::Overrides overrides;
    // argv without the override pairs, the program name first.
    std::vector<std::string> remaining;
};

// Takes every "-QRNKey value" pair out of the arguments (a last "-QRNKey"
// without a value is dropped); then every known key not given there is taken
// from the environment variable of the same name, when set.
LaunchArguments parseLaunchArguments(const std::vector<std::string>& argv,
                                     const std::function<const char*(const char*)>& environment);

}  // namespace quarn
