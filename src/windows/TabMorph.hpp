#pragma once

#include "base/Point.hpp"
#include "base/Uuid.hpp"

namespace quarn {

// A pending animation in which a newly opened tab grows out of the link that
// opened it.
struct TabMorph {
    Uuid id = Uuid::random();  // this one animation
    Uuid tabID;                // the tab that grows into view
    Point origin;              // in the window's content

    bool operator==(const TabMorph&) const = default;
};

}  // namespace quarn
