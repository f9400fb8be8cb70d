#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Unicode text helpers on ICU. All text is UTF-8; ill-formed bytes are read
// as U+FFFD where a function must decode them.
namespace quarn::text {

// Canonical composed (NFC) and decomposed (NFD) forms.
std::string nfc(std::string_view text);
std::string nfd(std::string_view text);

// User-perceived characters (extended grapheme clusters).
size_t graphemeCount(std::string_view text);
// The same count from ICU's break iterator over the whole text, without the fast
// path that graphemeCount takes; the two always agree.
size_t graphemeCountByBreakIterator(std::string_view text);
std::vector<std::string_view> graphemes(std::string_view text);

// The longest prefix holding at most `count` whole characters.
std::string_view prefixGraphemes(std::string_view text, size_t count);

// The longest prefix of whole characters that fits in `maxBytes` UTF-8 bytes.
std::string_view prefixFittingBytes(std::string_view text, size_t maxBytes);

// Length in UTF-16 code units (for limits counted in those units).
size_t utf16Length(std::string_view text);

// Full case folding and locale-independent full case mapping ("ß" -> "SS").
std::string foldCase(std::string_view text);
std::string toUpper(std::string_view text);
std::string toLower(std::string_view text);

// The form in which two texts compare ignoring case, diacritics and character
// width, the same in every locale: "Café", "CAFE" and "ＣＡＦＥ" all give "cafe".
std::string foldForMatching(std::string_view text);

// Trims Unicode white space, line breaks included (White_Space property).
std::string_view trimWhitespace(std::string_view text);
// Trims blanks and tabs only: space separators (Zs) and U+0009; line breaks stay.
std::string_view trimSpaces(std::string_view text);
// True when the text is empty or only Unicode white space.
bool isBlank(std::string_view text);

// Only the letters (general category L) and numbers (N) of the text, in order.
std::string lettersAndNumbers(std::string_view text);

// True when the bytes are well-formed UTF-8.
bool isValidUtf8(std::string_view text);
// The bytes with every ill-formed sequence replaced by U+FFFD; well-formed text
// (U+0000 included) comes back unchanged.
std::string toValidUtf8(std::string_view text);

// Unicode scalars and back.
std::u32string toCodePoints(std::string_view text);
std::string fromCodePoints(std::u32string_view codePoints);
void appendUtf8(std::string& out, char32_t codePoint);

}  // namespace quarn::text
