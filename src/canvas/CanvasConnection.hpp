#pragma once

#include "base/Json.hpp"
#include "base/Uuid.hpp"

#include <string>

namespace quarn {

// An arrow between two cards of one board.
struct CanvasConnection {
    Uuid id;
    Uuid from;
    Uuid to;
    std::string label;

    bool operator==(const CanvasConnection&) const = default;

    static CanvasConnection fromJson(const Json& j);
    Json toJson() const;
};

}  // namespace quarn
