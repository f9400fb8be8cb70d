#pragma once

#include <string>

namespace quarn {

// One row of the command palette. Rows are told apart by `id`; callers map a run
// request back to their own action by it.
struct VeruCommandItem {
    std::string id;
    std::string symbol;
    std::string title;
    std::string subtitle;  // may be empty
    std::string trailing;  // badge text (a key combination); empty: no badge

    // The row's accessible name: the title, or "title, subtitle".
    std::string accessibilityLabel() const;

    friend bool operator==(const VeruCommandItem&, const VeruCommandItem&) = default;
};

}  // namespace quarn
