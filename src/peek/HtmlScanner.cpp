/*
 * Picks tags, element bodies and attributes out of HTML text, and strips markup from it, with
 * forward byte scans in place of regular expressions. The element functions rest on two finders:
 * findCaseless locates a literal, and findOpener also asks for a word boundary after it. Functions
 * that pick parts out return views into the caller's text, which must outlive them; those that
 * strip build new strings. No state is kept between calls.
 */
#include "peek/HtmlScanner.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstring>

namespace quarn::htmlscan {

namespace {

constexpr size_t npos = std::string_view::npos;

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The code point at `pos` and the offset after it (ill-formed bytes read as U+FFFD).
char32_t codePointAt(std::string_view s, size_t pos, size_t* next = nullptr) {
    UChar32 c;
    // ICU counts offsets in int32_t, so the text must be shorter than 2^31 bytes, and `pos` must
    // lie inside it.
    int32_t i = static_cast<int32_t>(pos);
    U8_NEXT_OR_FFFD(reinterpret_cast<const uint8_t*>(s.data()), i, static_cast<int32_t>(s.size()), c);
    if (next) *next = static_cast<size_t>(i);
    return static_cast<char32_t>(c);
}

// White space as ICU's \s reads it (the White_Space property).
bool isSpaceAt(std::string_view s, size_t pos, size_t* next) {
    const auto byte = static_cast<unsigned char>(s[pos]);
    // ASCII is answered without ICU. Both paths set `next`, also when the answer is no;
    // foldWhitespace relies on that to step over the character.
    if (byte < 0x80) {
        *next = pos + 1;
        return byte == ' ' || (byte >= '\t' && byte <= '\r');
    }
    return u_isUWhiteSpace(static_cast<UChar32>(codePointAt(s, pos, next)));
}

// `needle` (lower-case ASCII, first character not a letter) at or after `from`,
// letters compared without regard to ASCII case.
size_t findCaseless(std::string_view text, std::string_view needle, size_t from) {
    // memchr compares this byte exactly, which is why it must not be a letter: a capital in the
    // text would be missed.
    const char first = needle.front();
    while (from + needle.size() <= text.size()) {
        // The length covers only the starts where the whole needle still fits. With 10 bytes of
        // text, `from` 2 and a needle of 5, it looks at 4 bytes, offsets 2 to 5, so the comparison
        // below stays inside the text.
        const void* hit = std::memchr(text.data() + from, first, text.size() - from - needle.size() + 1);
        if (!hit) return npos;
        const size_t at = static_cast<size_t>(static_cast<const char*>(hit) - text.data());
        size_t k = 1;
        while (k < needle.size() && asciiLower(text[at + k]) == needle[k]) ++k;
        if (k == needle.size()) return at;
        from = at + 1;
    }
    return npos;
}

// "<" + name followed by a word boundary, at or after `from`; npos when none.
size_t findOpener(std::string_view text, std::string_view openerLower, size_t from) {
    for (size_t at = findCaseless(text, openerLower, from); at != npos;
         at = findCaseless(text, openerLower, at + 1)) {
        // Without the boundary "<p" would also match "<pre>"; a refused hit moves the search on by
        // one byte.
        if (boundaryAfterWord(text, at + openerLower.size())) return at;
    }
    return npos;
}

// "<name\b[^>]*>" then "([\s\S]*?)</name>": calls onMatch(begin, end, bodyBegin,
// bodyEnd) for every match; stops at the first opener without a closer, or when
// onMatch returns false.
template <typename OnMatch>
void scanElements(std::string_view text, std::string_view name, OnMatch onMatch) {
    const std::string opener = "<" + std::string(name);
    const std::string closer = "</" + std::string(name) + ">";
    size_t from = 0;
    for (;;) {
        const size_t begin = findOpener(text, opener, from);
        if (begin == npos) return;
        // The first ">" ends the opening tag, even inside a quoted attribute value, as the
        // pattern's [^>]* does.
        const size_t gt = text.find('>', begin + opener.size());
        if (gt == npos) return;
        const size_t close = findCaseless(text, closer, gt + 1);
        if (close == npos) return;
        // For "<p>a</p>" this passes begin 0, end 8 and the body 3 to 4. The next search starts
        // after the closer, so matches never overlap.
        if (!onMatch(begin, close + closer.size(), gt + 1, close)) return;
        from = close + closer.size();
    }
}

// Replaces every match of "<opener...[\s\S]*?closer" by one space; `needsBoundary`
// asks for \b right after the opener.
std::string removeBlocks(std::string_view text, std::string_view opener, std::string_view closer, bool needsBoundary) {
    std::string out;
    size_t copied = 0;
    size_t from = 0;
    for (;;) {
        const size_t begin = needsBoundary ? findOpener(text, opener, from) : findCaseless(text, opener, from);
        if (begin == npos) break;
        // Starts after the opener, so the two cannot share characters: "<!-->" does not close
        // itself. An opener without a closer leaves the rest of the text as it is.
        const size_t close = findCaseless(text, closer, begin + opener.size());
        if (close == npos) break;
        if (out.empty()) out.reserve(text.size());
        out.append(text.substr(copied, begin - copied));
        out.push_back(' ');
        copied = from = close + closer.size();
    }
    // `copied` is past zero after any match, so zero means that nothing was removed.
    if (copied == 0) return std::string(text);
    out.append(text.substr(copied));
    return out;
}

bool isAttributeNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ':' || c == '_' || c == '-';
}

size_t skipSpaces(std::string_view s, size_t pos) {
    size_t next = pos;
    while (pos < s.size() && isSpaceAt(s, pos, &next)) pos = next;
    return pos;
}

}  // namespace

bool boundaryAfterWord(std::string_view text, size_t pos) {
    if (pos >= text.size()) return true;
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
        const bool word = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                          (byte >= '0' && byte <= '9') || byte == '_';
        return !word;
    }
    // Marks and joiners belong to the word before them, so "<p" followed by a combining accent is
    // not a paragraph opener. 0x200C and 0x200D are the zero-width non-joiner and joiner.
    const auto c = static_cast<UChar32>(codePointAt(text, pos));
    const int8_t type = u_charType(c);
    const bool continues = u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0 ||
                           type == U_DECIMAL_DIGIT_NUMBER || type == U_CONNECTOR_PUNCTUATION || c == 0x200C ||
                           c == 0x200D || u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND) || type == U_FORMAT_CHAR;
    return !continues;
}

std::vector<std::string_view> metaTags(std::string_view text) {
    std::vector<std::string_view> tags;
    size_t from = 0;
    for (;;) {
        const size_t begin = findOpener(text, "<meta", from);
        if (begin == npos) break;
        // 5 is the length of "<meta".
        const size_t gt = text.find('>', begin + 5);
        if (gt == npos) break;
        tags.push_back(text.substr(begin, gt + 1 - begin));
        from = gt + 1;
    }
    return tags;
}

std::optional<std::string_view> titleText(std::string_view text) {
    std::optional<std::string_view> found;
    scanElements(text, "title", [&](size_t, size_t, size_t bodyBegin, size_t bodyEnd) {
        found = text.substr(bodyBegin, bodyEnd - bodyBegin);
        // Ends the scan at the first title. An empty "<title></title>" gives an empty view, which
        // differs from no title at all.
        return false;
    });
    return found;
}

std::vector<std::string_view> paragraphs(std::string_view text) {
    std::vector<std::string_view> found;
    scanElements(text, "p", [&](size_t, size_t, size_t bodyBegin, size_t bodyEnd) {
        found.push_back(text.substr(bodyBegin, bodyEnd - bodyBegin));
        return true;
    });
    return found;
}

std::string removeElements(std::string_view text, std::string_view name) {
    return removeBlocks(text, "<" + std::string(name), "</" + std::string(name) + ">", true);
}

std::string removeComments(std::string_view text) { return removeBlocks(text, "<!--", "-->", false); }

std::string replaceTags(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t lt = text.find('<', pos);
        if (lt == npos) break;
        out.append(text.substr(pos, lt - pos));
        // The pattern needs at least one character between the brackets, so "<>" is kept:
        // "a<b>c<>d" becomes "a c<>d". A "<" at the very end is kept too.
        if (lt + 1 < text.size() && text[lt + 1] != '>') {
            const size_t gt = text.find('>', lt + 1);
            if (gt == npos) {
                pos = lt;  // no tag closes any more: the rest stays as it is
                break;
            }
            out.push_back(' ');
            pos = gt + 1;
        } else {
            out.push_back('<');
            pos = lt + 1;
        }
    }
    out.append(text.substr(pos));
    return out;
}

std::string foldWhitespace(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        size_t next = pos;
        // White space at either end also becomes one space; nothing is trimmed. Other characters
        // are copied with their original bytes, ill-formed ones included.
        if (isSpaceAt(text, pos, &next)) {
            out.push_back(' ');
            pos = skipSpaces(text, next);
        } else {
            out.append(text.substr(pos, next - pos));
            pos = next;
        }
    }
    return out;
}

std::vector<std::pair<std::string_view, std::string_view>> attributes(std::string_view tag) {
    std::vector<std::pair<std::string_view, std::string_view>> found;
    // Once a quote has no partner after some offset it has none after any later one.
    size_t noDoubleQuoteFrom = npos;
    // These two offsets keep the scan linear: without them, each name followed by an unpaired
    // quote would search the rest of the tag again.
    size_t noSingleQuoteFrom = npos;
    size_t pos = 0;
    while (pos < tag.size()) {
        if (!isAttributeNameChar(tag[pos])) {
            ++pos;
            continue;
        }
        // A match starting inside a name would end exactly as one starting at its first
        // letter: the whole name is tried once.
        const size_t nameBegin = pos;
        while (pos < tag.size() && isAttributeNameChar(tag[pos])) ++pos;
        const std::string_view name = tag.substr(nameBegin, pos - nameBegin);
        // `at` looks ahead while `pos` stays just after the name, so a failed match resumes there.
        // In "a b=c" the name "a" finds no "=", and "b" is then read with the value "c".
        size_t at = skipSpaces(tag, pos);
        if (at >= tag.size() || tag[at] != '=') continue;
        at = skipSpaces(tag, at + 1);
        if (at >= tag.size()) continue;
        const char quote = tag[at];
        if (quote == '"' || quote == '\'') {
            size_t& noQuoteFrom = quote == '"' ? noDoubleQuoteFrom : noSingleQuoteFrom;
            // Skips the search when an earlier one, from this offset or before it, already found
            // no such quote.
            if (noQuoteFrom != npos && at + 1 >= noQuoteFrom) continue;
            const size_t end = tag.find(quote, at + 1);
            if (end == npos) {
                noQuoteFrom = at + 1;
                continue;
            }
            found.emplace_back(name, tag.substr(at + 1, end - at - 1));
            pos = end + 1;
            continue;
        }
        size_t end = at;
        size_t next = at;
        // An unquoted value ends at white space, a quote or ">", so "x=a/b>" gives "a/b". With
        // nothing before that end, as in "x=>", there is no attribute.
        while (end < tag.size() && tag[end] != '"' && tag[end] != '\'' && tag[end] != '>' &&
               !isSpaceAt(tag, end, &next)) {
            end = next;
        }
        if (end == at) continue;
        found.emplace_back(name, tag.substr(at, end - at));
        pos = end;
    }
    return found;
}

}  // namespace quarn::htmlscan
