#pragma once

#include "base/Dates.hpp"
#include "base/Uuid.hpp"
#include "flow/FlowNode.hpp"

#include <cstdint>

namespace quarn {

// One tree of the trail: a page recorded without a parent in the trail and
// everything reached from it. Computed on demand, never stored.
struct FlowJourney {
    FlowNode root;
    int64_t nodeCount = 0;    // the root's subtree, the root included
    Date lastVisit;           // the latest visit anywhere in it
    int64_t branchCount = 0;  // its nodes with two or more children in it

    const Uuid& id() const { return root.id; }

    bool operator==(const FlowJourney&) const = default;
};

}  // namespace quarn
