#pragma once

#include "base/Uuid.hpp"

#include <optional>
#include <string>

namespace quarn {

// One row of the address field's suggestion list. Rows are told apart on
// screen by `id` (new for every row built); two rows are the same suggestion
// when kind, title and value agree, whatever their ids and subtitles.
struct AddressSuggestion {
    enum class Kind { tab, search, pastSearch, address, history, bookmark };

    Uuid id = Uuid::random();
    Kind kind = Kind::address;
    std::optional<Uuid> tabID;  // the open tab of a `tab` row
    std::string title;
    std::string subtitle;
    std::string value;

    friend bool operator==(const AddressSuggestion& a, const AddressSuggestion& b) {
        return a.kind == b.kind && a.tabID == b.tabID && a.title == b.title && a.value == b.value;
    }
};

}  // namespace quarn
