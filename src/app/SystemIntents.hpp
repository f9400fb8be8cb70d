#pragma once

#include "app/AppSettings.hpp"
#include "base/Url.hpp"

#include <expected>
#include <string>
#include <string_view>

namespace quarn {

// The one failure of the system intents.
enum class IntentError { invalidAddress };

// "This is not a web address Quarn Browser can open.", localized.
std::string intentErrorMessage(IntentError error);

// What the three intents the desktop can run ask of the application; the
// application opens the answered address (AppEnvironment::openURL).
namespace intents {

// The address typed text stands for, resolved as the address bar does with the
// current engine and the built-in engines' keywords; only http and https
// addresses. Text that resolves to a search fails.
std::expected<Url, IntentError> openAddressURL(std::string_view address, const AppSettings& settings);

// The current engine's template with every "%s" replaced by the query,
// percent-encoded but for letters, digits and "-", ".", "_", "~".
std::expected<Url, IntentError> searchWebURL(std::string_view query, const AppSettings& settings);

}  // namespace intents

}  // namespace quarn
