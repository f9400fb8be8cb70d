/*
 * Turns an untyped page message into a HoveredLink or nothing. Only the address can reject a
 * message; the other fields fall back to 0, empty text or false.
 */
#include "tabs/HoveredLink.hpp"

#include "base/Text.hpp"

#include <algorithm>
#include <cmath>

namespace quarn {

namespace {

double number(const Json& body, const char* key) {
    auto it = body.find(key);
    if (it == body.end() || !it->is_number()) return 0;
    return it->get<double>();
}

// Infinity and NaN become 0, not 1.
double unit(double value) {
    if (!std::isfinite(value) || value <= 0) return 0;
    return std::min(value, 1.0);
}

}  // namespace

std::optional<HoveredLink> makeHoveredLink(const Json& body) {
    if (!body.is_object()) return std::nullopt;
    auto href = body.find("href");
    if (href == body.end() || !href->is_string()) return std::nullopt;
    const auto& address = href->get_ref<const std::string&>();
    // The limit is exclusive: 3999 characters pass, 4000 do not.
    if (address.empty() || text::graphemeCount(address) >= HoveredLink::maxAddressLength) return std::nullopt;

    auto url = Url::parse(address);
    if (!url || (url->scheme() != "http" && url->scheme() != "https")) return std::nullopt;

    // The floor of 1 keeps the divisions below defined when the viewport size is missing or zero.
    const double width = std::max(1.0, number(body, "vw"));
    const double height = std::max(1.0, number(body, "vh"));
    HoveredLink link{*url, {}, {}, false};
    // Each value is clamped by itself, so a box is not trimmed to the viewport: with vw 800, x 600
    // and w 400 give 0.75 and 0.5, which add up to 1.25.
    link.unitRect = {unit(number(body, "x") / width), unit(number(body, "y") / height),
                     unit(number(body, "w") / width), unit(number(body, "h") / height)};

    auto textValue = body.find("text");
    if (textValue != body.end() && textValue->is_string())
        link.text = std::string(text::prefixGraphemes(textValue->get_ref<const std::string&>(), HoveredLink::maxTextLength));

    auto alt = body.find("alt");
    link.optionHeld = alt != body.end() && alt->is_boolean() && alt->get<bool>();
    return link;
}

}  // namespace quarn
