#pragma once

namespace quarn {

// A point in a plane; what the coordinates measure is up to the user.
struct Point {
    double x = 0;
    double y = 0;

    bool operator==(const Point&) const = default;
};

}  // namespace quarn
