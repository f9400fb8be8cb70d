#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarn {

// What the browser adds after the engine's part of the user agent.
inline constexpr std::string_view kUserAgentApplicationName = "Version/18.0 Safari/605.1.15 QuarnBrowser/1.0";

// The whole user agent: the engine's platform prefix for `machine` ("x86_64",
// "aarch64") followed by the application name, so it ends with exactly that
// name whatever version the engine would put there itself.
std::string browserUserAgent(std::string_view machine);

// The machine name of this computer as uname reports it.
std::string hostMachine();

}  // namespace quarn

namespace quarn {

// The custom user agent a web view is given for the setting's text: the text
// without blanks at either end; none for an empty text, and none for a text
// holding line breaks or other control characters, which must never reach a
// request header.
std::optional<std::string> customUserAgentValue(std::string_view setting);

}  // namespace quarn
