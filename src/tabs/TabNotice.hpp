#pragma once

#include "base/Uuid.hpp"

#include <string>
#include <variant>

namespace quarn {

// A banner shown on a tab; a tab keeps at most one.
struct TabNotice {
    // Offers to allow pop-up windows for `host`.
    struct AllowPopups {
        std::string host;
        bool operator==(const AllowPopups&) const = default;
    };
    // Nothing to act on; the notice can only be dismissed.
    struct None {
        bool operator==(const None&) const = default;
    };
    using Action = std::variant<AllowPopups, None>;

    Uuid id = Uuid::random();
    std::string symbol;  // system symbol name
    std::string text;    // localised and filled in
    Action action = None{};

    bool operator==(const TabNotice&) const = default;
};

}  // namespace quarn
