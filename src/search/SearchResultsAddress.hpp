#pragma once

#include "base/Url.hpp"
#include "search/SearchKind.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quarn {

// The internal scheme of built-in search results addresses
// ("zododezozod://results?q=black%20holes&type=images").
inline constexpr std::string_view kSearchScheme = "zododezozod";

// A search text as searched: NFC, control characters made spaces, white-space
// runs made one space, no white space at either end. Empty when nothing else
// was given.
std::string cleanSearchText(std::string_view text);

// The cleaned query and kind of a results address: nothing for no address,
// another scheme (compared in any case), or a missing or blank "q" item. An
// unknown or missing "type" means web.
std::optional<std::pair<std::string, SearchKind>> searchQueryFromURL(const std::optional<Url>& address);

}  // namespace quarn
