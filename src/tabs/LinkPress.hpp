#pragma once

#include "base/Point.hpp"
#include "base/Scheduler.hpp"
#include "base/Url.hpp"

namespace quarn {

// The last press on a link in a tab's page.
struct LinkPress {
    Url url;
    Point point;                      // in unit coordinates (0...1) of the viewport
    Scheduler::Clock::time_point at;  // monotonic, so a clock change cannot age it

    bool operator==(const LinkPress&) const = default;
};

}  // namespace quarn
