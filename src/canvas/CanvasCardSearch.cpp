/*
 * Lowers the cards' titles, texts and addresses once into one long string with end offsets, so a
 * query is a plain byte search. The index given to matches follows the order of the cards given to
 * the constructor.
 */
#include "canvas/CanvasCardSearch.hpp"

#include "base/Text.hpp"

#include <algorithm>

namespace quarn {

namespace {

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

void CanvasCardSearch::lowerInto(std::string_view text, std::string& out) {
    if (isAscii(text)) {
        out.assign(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    } else {
        out = text::toLower(text);
    }
}

std::string CanvasCardSearch::needle(std::string_view query) {
    std::string out;
    lowerInto(text::trimSpaces(query), out);
    return out;
}

CanvasCardSearch::CanvasCardSearch(std::span<const CanvasCard> cards) {
    ends_.reserve(cards.size() * kFields);
    std::string lowered;
    auto add = [&](std::string_view field) {
        lowerInto(field, lowered);
        text_ += lowered;
        ends_.push_back(text_.size());
    };
    for (const auto& card : cards) {
        add(card.title);
        add(card.text);
        // A missing address still adds an end, which keeps three ends per card and the index
        // arithmetic right.
        add(card.url ? std::string_view(*card.url) : std::string_view());
    }
}

bool CanvasCardSearch::matches(size_t index, std::string_view needle) const {
    if (needle.empty()) return false;
    const std::string_view all(text_);
    // Card 2 owns ends 6 to 8 and starts where end 5 stops. Searching field by field keeps a
    // needle from matching across a title and the text after it.
    size_t start = index == 0 ? 0 : ends_[index * kFields - 1];
    for (size_t f = index * kFields; f < (index + 1) * kFields; ++f) {
        const size_t end = ends_[f];
        if (end - start >= needle.size() && all.substr(start, end - start).find(needle) != std::string_view::npos)
            return true;
        start = end;
    }
    return false;
}

}  // namespace quarn
