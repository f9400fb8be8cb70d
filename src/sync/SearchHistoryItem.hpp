#pragma once

#include "base/Dates.hpp"
#include "base/Json.hpp"

#include <chrono>
#include <cstdint>
#include <string>

namespace quarn {

// Payload of a "searches" record: one past search. Its key is the query lower-cased.
struct SearchHistoryItem {
    int64_t count = 0;  // times searched
    Date lastUsed = std::chrono::system_clock::now();
    std::string query;

    static SearchHistoryItem fromJson(const Json& j);
    Json toJson() const;

    friend bool operator==(const SearchHistoryItem&, const SearchHistoryItem&) = default;
};

}  // namespace quarn
