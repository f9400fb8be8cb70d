#pragma once

#include "search/SearchPreferences.hpp"
#include "sync/SearchHistoryItem.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// The synchronised search history as the address bar reads it. The
// synchronised library implements it; until the application has one, windows
// get none and the address bar offers no past searches. Main thread only.
class SearchHistoryLibrary {
public:
    virtual ~SearchHistoryLibrary() = default;

    // Past queries whose folded text contains the folded text but is not equal
    // to it: those beginning with it first, then the most used and most
    // recent. At most `limit`; none for an empty text.
    virtual std::vector<SearchHistoryItem> matchingSearches(std::string_view text, size_t limit) const = 0;
    // The stored synchronised search preferences; none when not stored.
    virtual std::optional<SearchPreferences> storedSearchPreferences() const = 0;
};

}  // namespace quarn
