#pragma once

#include "canvas/CanvasCard.hpp"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// The rules of a card search, and the lower-cased text of a board's cards,
// made once per board revision so that a search typed a key at a time only
// compares. A card matches when its title, text or address holds the query
// trimmed of blanks, without regard to case; blanks match nothing.
class CanvasCardSearch {
public:
    // The query as compared: trimmed, lower case. Empty for blanks.
    static std::string needle(std::string_view query);
    // Lower case into `out`; ASCII text (the common case) skips the ICU round trip.
    static void lowerInto(std::string_view text, std::string& out);

    CanvasCardSearch() = default;
    explicit CanvasCardSearch(std::span<const CanvasCard> cards);

    size_t size() const { return ends_.size() / kFields; }
    // Whether the card at `index` (in the order the cards were given) holds
    // `needle`, made by needle(); an empty needle matches nothing.
    bool matches(size_t index, std::string_view needle) const;

private:
    static constexpr size_t kFields = 3;  // title, text, address
    std::string text_;                    // every field lowered, end to end
    std::vector<size_t> ends_;            // where each field ends in text_
};

}  // namespace quarn
