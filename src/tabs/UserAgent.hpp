#pragma once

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
