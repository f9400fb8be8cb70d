#pragma once

#include "base/Point.hpp"
#include "base/Uuid.hpp"

namespace quarn {

// A pending animation in which a newly opened tab grows out of the link that
// opened it.
struct TabMorph {
    Uuid id = Uuid::random();  // this one animation
    Uuid tabID;                // the tab that grows into view
    // Where the link was pressed, in unit fractions of the window (0 … 1 on
    // each axis from the top-left corner), converted by the window from the
    // unit point of the page's viewport that the tab's LinkPress records.
    Point origin;

    bool operator==(const TabMorph&) const = default;
};

}  // namespace quarn
