#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace quarn {

// The desktop's name for this computer: the PrettyHostname property of
// org.freedesktop.hostname1 on the system bus. None when the service is not
// there, does not answer within the limit, or has no name set.
std::optional<std::string> readPrettyHostname(std::chrono::milliseconds limit = std::chrono::milliseconds(500));

}  // namespace quarn
