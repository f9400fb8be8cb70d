#include "search/SearchResultsAddress.hpp"

#include "base/Text.hpp"
#include "base/Url.hpp"

#include <unicode/uchar.h>

namespace quarn {

namespace {

struct QueryItem {
    std::string name;
    std::optional<std::string> value;  // absent for an item without "="
};

std::vector<QueryItem> queryItems(std::string_view query) {
    std::vector<QueryItem> items;
    for (;;) {
        size_t amp = query.find('&');
        std::string_view item = query.substr(0, amp);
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

bool startsWithWhiteSpace(std::string_view grapheme) {
    std::u32string scalars = text::toCodePoints(grapheme);
    return !scalars.empty() && u_hasBinaryProperty(static_cast<UChar32>(scalars.front()), UCHAR_WHITE_SPACE);
}

}  // namespace

std::string cleanSearchText(std::string_view input) {
    std::string composed = text::nfc(input);
    for (char& c : composed)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    std::string out;
    bool pendingSpace = false;
    for (std::string_view character : text::graphemes(composed)) {
        if (startsWithWhiteSpace(character)) {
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
    for (const auto& item : items)
        if (item.name == "q") {
            text = item.value.value_or("");
            break;
        }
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
