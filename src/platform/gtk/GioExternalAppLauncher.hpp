#pragma once

#include "tabs/ExternalAppLauncher.hpp"

namespace quarn {

// The desktop's default application for a scheme, through GIO
// (x-scheme-handler/<scheme> in the MIME associations).
class GioExternalAppLauncher : public ExternalAppLauncher {
public:
    std::optional<std::string> applicationName(const Url& address) const override;
    // Launched without waiting; a failure is not reported.
    void open(const Url& address) override;
};

}  // namespace quarn
