#pragma once

#include "base/Json.hpp"
#include "base/Uuid.hpp"

#include <string>

namespace quarn {

// A site pinned to a workspace.
struct WorkspaceFavorite {
    Uuid id = Uuid::random();
    std::string title;
    std::string url;  // address text

    // Every key is required; other keys are ignored.
    static WorkspaceFavorite fromJson(const Json& j);
    Json toJson() const;

    bool operator==(const WorkspaceFavorite&) const = default;
};

}  // namespace quarn
