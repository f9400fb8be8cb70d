#pragma once

#include "base/Url.hpp"
#include "search/ImageResult.hpp"
#include "search/SearchKind.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quarn {

// Where a results page opens an address.
enum class OpenDisposition { current, newTab, backgroundTab };

// How a results page acts on its window; the window state builds one per
// results tab. Each function does nothing once what it acts on is gone, and
// nothing for an address that is not http or https.
struct SearchActions {
    std::function<void(const Url&, OpenDisposition)> open;
    // Loads the results address of the text and kind in the results tab.
    std::function<void(const std::string&, SearchKind)> search;
    std::function<void(const Url&)> share;
    // Asks where to save the result's image, then downloads it there.
    std::function<void(const ImageResult&)> saveImage;
    // Empty in a private window.
    std::function<void(const std::string& title, const Url&)> addToReadingList;
};

// The address of a search result when it may be offered at all: a readable
// http or https address. Addresses from the search service are outside input;
// any other scheme (javascript:, file:, data:, the results scheme) is unusable.
std::optional<Url> usableResultAddress(std::string_view text);
bool isUsableResultAddress(const Url& address);

}  // namespace quarn
