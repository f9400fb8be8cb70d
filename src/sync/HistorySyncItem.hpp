#pragma once

#include "base/Dates.hpp"
#include "base/Json.hpp"

#include <cstdint>
#include <string>

namespace quarn {

// Payload of a "history" record: one visited address with its newest visit.
struct HistorySyncItem {
    std::string url;  // also the record key
    std::string title;
    Date lastVisit{};
    int64_t visitCount = 0;

    static HistorySyncItem fromJson(const Json& j);
    Json toJson() const;

    friend bool operator==(const HistorySyncItem&, const HistorySyncItem&) = default;
};

}  // namespace quarn
