#pragma once

#include "app/SQLiteDates.hpp"

#include <cstdint>
#include <string>

namespace quarn {

// All visits of one address, grouped.
struct HistorySuggestion {
    std::string url;
    std::string title;
    int64_t visitCount = 0;
    Date lastVisit{};

    friend bool operator==(const HistorySuggestion&, const HistorySuggestion&) = default;
};

}  // namespace quarn
