#pragma once

#include <string_view>

namespace quarn {

// How a host name is reached: `local` names are opened with plain http,
// `public` ones with https; `invalid` text is not a host name at all.
enum class HostKind { local, public_, invalid };

// Classifies a host as typed or as an address holds it ("[::1]",
// "printer.local", "münchen.example", "xn--mnchen-3ya.example", "10.0.0.1").
HostKind hostKind(std::string_view host);

}  // namespace quarn
