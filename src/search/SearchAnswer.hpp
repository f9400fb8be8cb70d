#pragma once

#include "base/Json.hpp"

#include <string>

namespace quarn {

// The service's generated answer shown above web results.
struct SearchAnswer {
    std::string text;
    std::string generatedBy;

    static SearchAnswer fromJson(const Json& j);
    Json toJson() const;

    bool operator==(const SearchAnswer&) const = default;
};

}  // namespace quarn
