/*
 * Builds and reads the internal address of a results page, and finds the words of a text to
 * highlight for a query. Both directions of the address pass the text through cleanSearchText, so
 * inputs that differ only in spacing or composition lead to the same query. Query terms and
 * highlighted text are split by the same word walk and folded by the same function, which is what
 * makes them comparable.
 */
#include "search/SearchResultsAddress.hpp"

#include "base/Text.hpp"
#include "base/Url.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace quarn {

namespace {

struct QueryItem {
    std::string name;
    std::optional<std::string> value;  // absent for an item without "="
};

// Splits at "&" before decoding, so an escaped "%26" stays inside its value: "q=a%26b&x" gives q
// with "a&b", then x with no value. Repeated names are kept in order. An empty query still yields
// one item, with an empty name.
std::vector<QueryItem> queryItems(std::string_view query) {
    std::vector<QueryItem> items;
    for (;;) {
        size_t amp = query.find('&');
        std::string_view item = query.substr(0, amp);
        // Only the first "=" separates, so "q=a=b" has the value "a=b".
        size_t eq = item.find('=');
        if (eq == std::string_view::npos)
            items.push_back({percentDecoded(item), std::nullopt});
        else
            items.push_back({percentDecoded(item.substr(0, eq)), percentDecoded(item.substr(eq + 1))});
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return items;
}

// The view must not be empty, because U8_NEXT reads a byte before it checks the length; both
// callers test for that first. Ill-formed UTF-8 gives a negative value, which has none of the
// properties asked for.
UChar32 firstScalar(std::string_view character) {
    UChar32 c = 0;
    int32_t i = 0;
    U8_NEXT(character.data(), i, static_cast<int32_t>(character.size()), c);
    return c;
}

bool startsWithWhiteSpace(std::string_view grapheme) {
    return !grapheme.empty() && u_hasBinaryProperty(firstScalar(grapheme), UCHAR_WHITE_SPACE);
}

bool startsWord(std::string_view grapheme) {
    if (grapheme.empty()) return false;
    const UChar32 c = firstScalar(grapheme);
    // The numeric type also admits characters such as "½", which are not alphabetic.
    return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// Words of the text in order, as views into it: runs of word characters.
template <typename OnWord, typename OnOther>
void walkWords(std::string_view text, OnWord onWord, OnOther onOther) {
    // Each grapheme reaches exactly one callback, in order, which lets highlightRanges rebuild the
    // text without loss. "don't" gives the word "don", then "'" on its own, then the word "t".
    const auto characters = text::graphemes(text);
    for (size_t i = 0; i < characters.size();) {
        if (!startsWord(characters[i])) {
            onOther(characters[i]);
            ++i;
            continue;
        }
        const char* begin = characters[i].data();
        size_t end = i;
        while (end < characters.size() && startsWord(characters[end])) ++end;
        // Spans the run from the start of its first grapheme to the end of its last. This relies
        // on the graphemes being adjacent views into the text, not copies.
        const char* last = characters[end - 1].data() + characters[end - 1].size();
        onWord(std::string_view(begin, static_cast<size_t>(last - begin)));
        i = end;
    }
}

constexpr std::string_view kStopWords[] = {"the", "a",  "an", "of",  "to", "in", "on", "for", "and", "or", "is", "le",
                                           "la",  "les", "de", "des", "du", "un", "une", "et", "ou", "en", "\u00E0"};

bool isStopWord(std::string_view folded) {
    for (std::string_view stop : kStopWords)
        if (folded == stop) return true;
    return false;
}

// "&" is missing from the list because it would end the item early. "=" can stand in a value,
// since queryItems splits at the first one only.
bool isQueryItemChar(unsigned char c) {
    // RFC 3986 query characters without the item separator.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("-._~!$'()*+,;=:@/?").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

std::string blankControlScalars(std::string_view input) {
    // Scalars below U+0080 are single bytes in UTF-8, and no byte of a longer
    // sequence is below 0x80, so bytes can be replaced in place.
    std::string out(input);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return out;
}

// Escapes byte by byte, high half first, so a character of several UTF-8 bytes becomes several
// escapes: a composed "é" gives "%C3%A9".
std::string encodeQueryItem(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (isQueryItemChar(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

std::optional<Url> searchResultsURL(std::string_view text, SearchKind kind) {
    const std::string cleaned = cleanSearchText(text);
    if (cleaned.empty()) return std::nullopt;
    std::string address = std::string(kSearchScheme) + "://results?q=" + encodeQueryItem(cleaned);
    // Web is left out because searchQueryFromURL reads a missing type as web.
    if (kind != SearchKind::web) address += "&type=" + encodeQueryItem(enumText(kind));
    return Url::parse(address);
}

std::vector<std::string> queryTerms(std::string_view text) {
    std::vector<std::string> terms;
    walkWords(
        text,
        [&](std::string_view word) {
            std::string folded = text::foldForMatching(word);
            // Length, stop words and repeats are judged on the folded form, so "Café cafe" gives
            // one term.
            if (text::graphemeCount(folded) < 2 || isStopWord(folded)) return;
            if (std::find(terms.begin(), terms.end(), folded) != terms.end()) return;
            terms.push_back(std::move(folded));
        },
        [](std::string_view) {});
    return terms;
}

std::vector<HighlightSegment> highlightRanges(std::string_view text, std::string_view query) {
    const std::vector<std::string> terms = queryTerms(query);
    if (text.empty()) return {};
    if (terms.empty()) return {{std::string(text), false}};
    std::vector<size_t> termLengths;
    for (const auto& term : terms) termLengths.push_back(text::graphemeCount(term));

    std::vector<HighlightSegment> segments;
    std::string pending;
    walkWords(
        text,
        [&](std::string_view word) {
            const std::string folded = text::foldForMatching(word);
            bool matches = false;
            // A term of four or more characters also matches as a prefix: "hole" marks "holes",
            // but "car" does not mark "carpet".
            for (size_t i = 0; i < terms.size() && !matches; ++i)
                matches = folded == terms[i] || (termLengths[i] > 3 && folded.starts_with(terms[i]));
            if (!matches) {
                pending += word;
                return;
            }
            // Unmatched words and the characters between them gather in pending and go out as one
            // segment ahead of the match. The exchange leaves pending empty for the next stretch.
            // The match itself keeps its original spelling, not the folded one.
            if (!pending.empty()) segments.push_back({std::exchange(pending, {}), false});
            segments.push_back({std::string(word), true});
        },
        [&](std::string_view other) { pending += other; });
    if (!pending.empty()) segments.push_back({std::move(pending), false});
    return segments;
}

std::string cleanSearchText(std::string_view input) {
    // Control characters are blanked before the split so that those which are not white space in
    // Unicode, such as U+0007, also separate words.
    std::string composed = blankControlScalars(text::nfc(input));
    std::string out;
    bool pendingSpace = false;
    for (std::string_view character : text::graphemes(composed)) {
        if (startsWithWhiteSpace(character)) {
            // Leading white space leaves the flag false because nothing has been written yet, and
            // trailing white space is dropped because a space is written only ahead of a later
            // character. "  a   b " becomes "a b".
            pendingSpace = !out.empty();
            continue;
        }
        if (pendingSpace) out += ' ';
        pendingSpace = false;
        out += character;
    }
    return out;
}

std::optional<std::pair<std::string, SearchKind>> searchQueryFromURL(const std::optional<Url>& address) {
    if (!address || address->scheme() != kSearchScheme) return std::nullopt;
    std::vector<QueryItem> items;
    if (address->query()) items = queryItems(*address->query());

    std::string text;
    // The first "q" decides, even when it is blank and a later one is not. One without "=" counts
    // as blank.
    for (const auto& item : items)
        if (item.name == "q") {
            text = item.value.value_or("");
            break;
        }
    // The address need not come from searchResultsURL, so its text is cleaned again.
    std::string cleaned = cleanSearchText(text);
    if (cleaned.empty()) return std::nullopt;

    SearchKind kind = SearchKind::web;
    for (const auto& item : items)
        if (item.name == "type") {
            if (item.value) kind = enumFromText<SearchKind>(*item.value).value_or(SearchKind::web);
            break;
        }
    return std::pair{std::move(cleaned), kind};
}

}  // namespace quarn
