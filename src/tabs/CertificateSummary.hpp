#pragma once

#include "base/Dates.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quarn {

// The server certificate of a committed page, as page information shows it.
struct CertificateSummary {
    std::string subject;           // one-line summary of the leaf's subject; may be empty
    std::string issuer;            // the second certificate's subject summary, or "Self-signed or unknown"
    std::optional<Date> expires;   // the leaf's not-after time, when it can be read
    int chainLength = 0;           // certificates in the chain

    bool operator==(const CertificateSummary&) const = default;

    // From the server's chain in DER, leaf first; nothing for an empty chain.
    // A certificate that does not parse gives empty texts and no expiry, not a
    // missing summary.
    static std::optional<CertificateSummary> fromChain(std::span<const std::string> derChain);

    // The one-line summary of a certificate's subject: its common name, else
    // its organisation, else its organisational unit; empty when it has none
    // or does not parse.
    static std::string subjectSummary(std::string_view der);
    // The end of the certificate's validity; nothing when it cannot be read or
    // lies outside the program's date range.
    static std::optional<Date> notAfter(std::string_view der);
};

}  // namespace quarn
