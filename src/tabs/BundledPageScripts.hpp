#pragma once

#include <string_view>

namespace quarn {

// The page scripts shipped as data/scripts/*.js, compiled into the program:
// the text of `fileName` ("reader.js"). Throws std::out_of_range for a name
// that was not shipped.
std::string_view bundledPageScript(std::string_view fileName);

}  // namespace quarn
