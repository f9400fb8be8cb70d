#pragma once

#include "app/SQLiteDates.hpp"

#include <string>

namespace quarn {

// The note kept for one page.
struct PageNote {
    std::string url;  // the note key (see noteKey)
    std::string body;
    Date updatedAt{};

    friend bool operator==(const PageNote&, const PageNote&) = default;
};

}  // namespace quarn
