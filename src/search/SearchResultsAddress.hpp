#pragma once

#include "base/Url.hpp"
#include "search/SearchKind.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarn {

// The internal scheme of built-in search results addresses
// ("zododezozod://results?q=black%20holes&type=images").
inline constexpr std::string_view kSearchScheme = "zododezozod";

// A search text as searched: NFC, control characters made spaces, white-space
// runs made one space, no white space at either end. Empty when nothing else
// was given.
std::string cleanSearchText(std::string_view text);

// Every scalar below U+0020, and U+007F, made a space; nothing else changes
// (U+0080 to U+009F stay).
std::string blankControlScalars(std::string_view text);

// The results address of a search: "q" with the cleaned text first, then
// "type" for image and video searches only. Nothing when the cleaned text is empty.
std::optional<Url> searchResultsURL(std::string_view text, SearchKind kind);

// A name or value of a query item as the results address writes it: escapes
// what may not stand in a query and "&", a space as "%20"; "+" stays.
std::string encodeQueryItem(std::string_view text);

// The cleaned query and kind of a results address: nothing for no address,
// another scheme (compared in any case), or a missing or blank "q" item. An
// unknown or missing "type" means web.
std::optional<std::pair<std::string, SearchKind>> searchQueryFromURL(const std::optional<Url>& address);

// The significant words of a query: words folded (case, diacritics, width),
// at least two characters long, no stop words, no repeats, in order of first
// appearance. A word is a run of characters whose first scalar is alphabetic
// or numeric.
std::vector<std::string> queryTerms(std::string_view text);

struct HighlightSegment {
    std::string text;
    bool isMatch = false;
    bool operator==(const HighlightSegment&) const = default;
};

// The text cut into segments that join back into it; a matched segment is a
// word equal to a term of the query, or beginning with a term longer than three
// characters.
std::vector<HighlightSegment> highlightRanges(std::string_view text, std::string_view query);

}  // namespace quarn
