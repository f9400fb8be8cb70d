#pragma once

#include "windows/CommandID.hpp"

#include <string_view>

namespace quarn {

// The name of the symbol image drawn for a command (orbit ring, palette rows);
// "command" for the commands without a symbol of their own.
std::string_view symbol(CommandID command);

}  // namespace quarn
