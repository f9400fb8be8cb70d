#pragma once

#include <span>
#include <string>
#include <string_view>

namespace quarn {

// The 20 region codes offered for search results, the empty code first.
std::span<const std::string_view> searchRegions();

// "Any region" (translated) for the empty code; otherwise the locale's name of
// the region with the code in upper case, or that upper-cased code when the
// locale has no name for it. An empty locale means the current one.
std::string regionDisplayName(std::string_view code, std::string_view locale = {});

}  // namespace quarn
