#pragma once

#include "base/Json.hpp"
#include "base/Rect.hpp"
#include "base/Url.hpp"

#include <optional>
#include <string>

namespace quarn {

// The link under the pointer (or a pressed link), as the page bridge reports it.
struct HoveredLink {
    static constexpr size_t maxTextLength = 200;     // characters
    static constexpr size_t maxAddressLength = 4000;  // characters; longer addresses are no link

    Url url;  // http or https only
    std::string text;
    // The link's box as fractions of the viewport's width (x, width) and height
    // (y, height), each clamped into 0...1.
    Rect unitRect;
    bool optionHeld = false;  // Alt was held

    bool operator==(const HoveredLink&) const = default;
};

// The link of a "hover" or "press" message body; nothing when the body names
// no usable http(s) address (an empty "href" is how the page says the pointer
// left every link). Missing or mistyped numbers count as 0.
std::optional<HoveredLink> makeHoveredLink(const Json& body);

}  // namespace quarn
