#pragma once

#include "account/PortalDevice.hpp"
#include "base/Dates.hpp"
#include "sync/HandoffItem.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace quarn {

class SyncedLibrary;

// What the synchronised "handoff", "tabs" and "closed" records mean for this
// device: which hand-offs to offer, which to expire, and the other devices with
// their tabs. Plain functions of their arguments, main thread only.

// A hand-off older than this is no longer offered, and is expired at the next sync.
inline constexpr std::chrono::seconds kHandoffLifetime{86400};

// Tombstones every readable hand-off older than a day as a local change (no row
// is left for one that never reached the server). Each statement that fails is
// skipped on its own: the rest still run, and the next sync tries again.
void expireHandoffs(Date now, SyncedLibrary& library);

// The hand-offs this device should offer, newest first (equal times keep the
// mirror's order). Without a device id only those meant for every device.
std::vector<HandoffItem> incomingHandoffs(const std::optional<std::string>& deviceID, Date now,
                                          const SyncedLibrary& library);

// The devices with open or closed tabs, but the one left out, newest first;
// at equal times devices with open tabs come first.
std::vector<PortalDevice> buildPortalDevices(const std::optional<std::string>& excludedDeviceID,
                                             const SyncedLibrary& library);

}  // namespace quarn
