#pragma once

#include "base/Json.hpp"
#include "base/Uuid.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace quarn {

// Payload of a "favorites" record: one favorite site.
struct FavoriteItem {
    std::string id = Uuid::random().toString();  // also the record key
    bool isPinned = false;
    int64_t position = 0;  // order among favorites
    std::string title;
    std::string url;

    static FavoriteItem fromJson(const Json& j);
    Json toJson() const;

    friend bool operator==(const FavoriteItem&, const FavoriteItem&) = default;
};

// By position, then by title in plain byte order (no case folding); ties keep their order.
void sortFavoriteItems(std::vector<FavoriteItem>& items);

}  // namespace quarn
