/*
 * Parses the text of a result address and lets it through only as http or https with a non-empty
 * host; the text form applies the Url form's test after parsing.
 */
#include "search/SearchActions.hpp"

namespace quarn {

bool isUsableResultAddress(const Url& address) {
    // Url keeps schemes lower-cased.
    return (address.scheme() == "http" || address.scheme() == "https") && !address.host().empty();
}

std::optional<Url> usableResultAddress(std::string_view text) {
    auto address = Url::parse(text);
    if (!address || !isUsableResultAddress(*address)) return std::nullopt;
    return address;
}

}  // namespace quarn
