#include "design/VeruGlyphLetter.hpp"

#include "base/Text.hpp"

namespace quarn {

std::string VeruGlyphLetter::letter(std::string_view fallback) {
    // A printable ASCII character followed by ASCII (or nothing) is a whole
    // character by itself: lists ask this of every row they make.
    if (!fallback.empty() && fallback[0] > ' ' && fallback[0] < 0x7f &&
        (fallback.size() == 1 || static_cast<unsigned char>(fallback[1]) < 0x80)) {
        const char c = fallback[0];
        return std::string(1, c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    }
    const std::string_view first = text::prefixGraphemes(fallback, 1);
    return text::toUpper(first);
}

}  // namespace quarn
