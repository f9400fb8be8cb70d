#pragma once

#include "base/Json.hpp"

#include <string>

namespace quarn {

// The user's choices for the search service, kept in the synchronised library.
struct SearchPreferences {
    std::string language;  // empty: no preference
    std::string region;    // empty: no preference
    bool safeSearch = true;
    bool showSummary = true;
    bool keepSearchHistory = true;
    bool videoLayoutIsGrid = true;

    // All six keys are required (no member-by-member defaults); other keys are ignored.
    static SearchPreferences fromJson(const Json& j);
    Json toJson() const;

    bool operator==(const SearchPreferences&) const = default;
};

}  // namespace quarn
