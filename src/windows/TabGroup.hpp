#pragma once

#include "base/Json.hpp"
#include "base/Uuid.hpp"

#include <cstdint>
#include <string>

namespace quarn {

// A named, coloured group of tabs in one window.
struct TabGroup {
    Uuid id = Uuid::random();
    std::string name;
    // Any integer; drawn with the palette colour paletteIndex().
    int64_t colorIndex = 0;
    bool isCollapsed = false;

    // colorIndex taken modulo the six palette colours, negatives wrapped.
    int paletteIndex() const;

    bool operator==(const TabGroup&) const = default;

    static TabGroup fromJson(const Json& j);
    Json toJson() const;
};

}  // namespace quarn
