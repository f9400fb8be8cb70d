/*
 * Holds one history row as a plain value that compares equal when its four fields do.
 */
#pragma once

#include "app/SQLiteDates.hpp"

#include <cstdint>
#include <string>

namespace quarn {

// One recorded visit.
struct HistoryEntry {
    int64_t id = 0;
    std::string url;
    std::string title;
    Date visitedAt{};

    friend bool operator==(const HistoryEntry&, const HistoryEntry&) = default;
};

}  // namespace quarn
