#include "design/VeruGlyphLetter.hpp"

#include "base/Text.hpp"

namespace quarn {

std::string VeruGlyphLetter::letter(std::string_view fallback) {
    const std::string_view first = text::prefixGraphemes(fallback, 1);
    return text::toUpper(first);
}

}  // namespace quarn
