#pragma once

#include "base/Url.hpp"

#include <optional>
#include <string>

namespace quarn {

// The desktop's applications for addresses the browser does not open itself
// (mailto:, tel:, an application's own scheme). Main thread only.
class ExternalAppLauncher {
public:
    virtual ~ExternalAppLauncher() = default;

    // The display name of the application that would open the address; nothing when none would.
    virtual std::optional<std::string> applicationName(const Url& address) const = 0;
    // Hands the address to that application. Failures are not reported.
    virtual void open(const Url& address) = 0;
};

}  // namespace quarn
