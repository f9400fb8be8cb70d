#pragma once

#include "base/Json.hpp"
#include "base/Uuid.hpp"
#include "windows/WorkspaceFavorite.hpp"

#include <string>
#include <vector>

namespace quarn {

// A named set of a window's tabs with its own favourite sites; a profile's
// workspaces are kept in its workspaces.json.
struct Workspace {
    Uuid id = Uuid::random();
    std::string name;
    std::string symbol = "square.stack.3d.up";  // symbol name
    int colorIndex = 0;                         // accent palette index, any integer (wrapped when drawn)
    std::vector<WorkspaceFavorite> favorites;

    // The three workspaces of a new profile, with fresh identifiers on every call.
    static std::vector<Workspace> defaults();

    // Every key is required; other keys are ignored.
    static Workspace fromJson(const Json& j);
    Json toJson() const;

    bool operator==(const Workspace&) const = default;
};

}  // namespace quarn
