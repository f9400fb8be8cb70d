#pragma once

namespace quarn {

// A rectangle by its origin and size; what the values measure is up to the user.
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const Rect&) const = default;
};

}  // namespace quarn
