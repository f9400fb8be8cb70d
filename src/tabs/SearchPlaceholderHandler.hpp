#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarn {

// The page behind a built-in search results address: empty, titled with the
// query, so the tab gets a title, a history entry and a back/forward step while
// the application draws the results over it. Keeps no state; the web engine
// side (platform/webkit/SearchSchemeHandler) answers every request with it.
class SearchPlaceholderHandler {
public:
    static constexpr std::string_view mimeType = "text/html";
    static constexpr std::string_view textEncoding = "utf-8";

    // The UTF-8 bytes of the page titled with `query` (HTML-escaped).
    static std::string placeholderPage(std::string_view query);

    // The page for a request's address text: titled with the search query of
    // the address, or with nothing when it has none. Nothing when there is no
    // address at all, which fails the request as a bad address.
    static std::optional<std::string> pageForRequest(const std::optional<std::string>& address);
};

}  // namespace quarn
