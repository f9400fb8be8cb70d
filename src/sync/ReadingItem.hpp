#pragma once

#include "base/Dates.hpp"
#include "base/Json.hpp"

#include <chrono>
#include <string>
#include <vector>

namespace quarn {

// Payload of a "reading" record: one entry of the reading list.
struct ReadingItem {
    Date addedAt = std::chrono::system_clock::now();
    bool isRead = false;
    std::string title;
    std::string url;  // also the record key

    static ReadingItem fromJson(const Json& j);
    Json toJson() const;

    friend bool operator==(const ReadingItem&, const ReadingItem&) = default;
};

// Newest addedAt first; items added at the same time keep their order.
void sortReadingItems(std::vector<ReadingItem>& items);

}  // namespace quarn
