#pragma once

#include "base/Url.hpp"

#include <optional>
#include <string>

namespace quarn {

// How the page shown in a tab was reached.
enum class SecurityState { none, secure, mixed, insecure, local };

// The localised label of the state; empty for `none`.
std::string label(SecurityState state);

// The state of a page at `address`; `hasOnlySecureContent` is the engine's
// report that every resource of the page came over a secure connection.
SecurityState securityState(const std::optional<Url>& address, bool hasOnlySecureContent);

}  // namespace quarn
