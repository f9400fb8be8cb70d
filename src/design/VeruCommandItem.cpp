/*
 * Joins title and subtitle into a row's accessible name, with no stray comma when the subtitle is
 * empty.
 */
#include "design/VeruCommandItem.hpp"

namespace quarn {

std::string VeruCommandItem::accessibilityLabel() const {
    if (subtitle.empty()) return title;
    return title + ", " + subtitle;
}

}  // namespace quarn
