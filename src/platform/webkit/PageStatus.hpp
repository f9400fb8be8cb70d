#pragma once

#include "tabs/CertificateSummary.hpp"
#include "tabs/EngineError.hpp"

#include <gio/gio.h>

#include <optional>
#include <string>
#include <vector>

namespace quarn {

// Engine reports in the program's own terms. Main thread only.
class PageStatus {
public:
    // A load failure from WebKit's load-failed signal.
    static EngineError engineError(const GError* error, const char* failingURI);

    // The chain of a server certificate in DER, leaf first (following the
    // issuer links GLib keeps).
    static std::vector<std::string> certificateChain(GTlsCertificate* leaf);

    // The summary of the page's server certificate; nothing without one
    // (webkit_web_view_get_tls_info gives none for plain http).
    static std::optional<CertificateSummary> certificateSummary(GTlsCertificate* leaf);
};

}  // namespace quarn
