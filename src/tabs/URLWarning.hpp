#pragma once

#include "base/Url.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// Reasons an address may not lead where it seems to, in the order they are listed.
enum class URLWarning {
    embeddedCredentials,
    punycodeHost,
    mixedScriptHost,
    ipAddressHost,
    insecureTransport,
    excessiveSubdomains,
    nonStandardPort,
};

inline constexpr std::array<URLWarning, 7> kAllURLWarnings = {
    URLWarning::embeddedCredentials, URLWarning::punycodeHost,      URLWarning::mixedScriptHost,
    URLWarning::ipAddressHost,       URLWarning::insecureTransport, URLWarning::excessiveSubdomains,
    URLWarning::nonStandardPort,
};

// The case name ("punycodeHost"), and back.
std::string_view rawValue(URLWarning warning);
std::optional<URLWarning> urlWarningFromRaw(std::string_view raw);

// The localized explanation shown to the user.
std::string message(URLWarning warning);

// The warnings an http or https address raises, in case order, each once.
// Other schemes raise none.
std::vector<URLWarning> urlWarnings(const Url& address);

// True when one label of the host mixes Latin letters with Greek or Cyrillic ones.
bool hasMixedScripts(std::string_view host);

}  // namespace quarn
