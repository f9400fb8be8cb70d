#pragma once

#include "base/Json.hpp"
#include "base/Uuid.hpp"

#include <string>

namespace quarn {

// A named set of cards. Membership is held by the cards' groupID.
struct CanvasGroup {
    Uuid id;
    std::string name;
    int colorIndex = 0;

    bool operator==(const CanvasGroup&) const = default;

    static CanvasGroup fromJson(const Json& j);
    Json toJson() const;
};

}  // namespace quarn
