#pragma once

#include "base/Uuid.hpp"
#include "flow/FlowNode.hpp"
#include "flow/FlowTrail.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quarn {

// The layout of one journey as a tree that reads from left to right: each
// node of the root's subtree with its column (depth below the root) and its
// row (fractional: a parent lies between its first and last child), and one
// edge per parent and child that are both placed. A value computed from a
// trail snapshot; it keeps nothing of the trail.
struct FlowMap {
    // Nodes deeper than this are left out: columns 0 … 399.
    static constexpr int64_t kMaxDepth = 400;

    struct Placed {
        FlowNode node;
        int64_t column = 0;
        double row = 0;

        const Uuid& id() const { return node.id; }
        bool operator==(const Placed&) const = default;
    };

    struct Edge {
        Uuid from;
        Uuid to;

        bool operator==(const Edge&) const = default;
    };

    std::vector<Placed> placed;  // by column, then row (stable over the completion order)
    std::vector<Edge> edges;     // in the order of placed
    int64_t columns = 0;         // greatest column + 1; 0 when empty
    int64_t rows = 0;            // leaf rows used, at least 1; 0 when empty

    // The first entry of placed with this node id (a scan from the start).
    const Placed* placement(const Uuid& id) const;

    bool operator==(const FlowMap&) const = default;
};

// The trail's children of each parent id, earliest visit first (equal times
// in trail order): built once per layout, so that the walk never scans the
// whole trail for each node.
class FlowChildIndex {
public:
    explicit FlowChildIndex(const std::vector<FlowNode>& nodes);
    // Indexes into the trail's nodes; empty for an id nobody names as parent.
    const std::vector<size_t>& children(const Uuid& id) const;

private:
    std::unordered_map<Uuid, std::vector<size_t>> byParent_;
};

// What the walk of one layout shares between all its levels. Entries name
// their node by its index in the trail; the copies are made once, at the end.
struct FlowMapWalk {
    struct Entry {
        size_t node = 0;
        int64_t column = 0;
        double row = 0;
    };

    std::unordered_set<Uuid> visited;
    int64_t nextRow = 0;
    std::unordered_map<Uuid, size_t> entryOf;  // node id -> position in completed
    std::vector<Entry> completed;              // post-order: a node after all its placed descendants
};

// Places `node` (an index into `nodes`) at `depth` and, before it, its children; returns the value its
// parent takes for it: its row, or the next free row when it was turned away
// (visited before, or at depth kMaxDepth or below).
double placeFlowSubtree(size_t node, int64_t depth, const std::vector<FlowNode>& nodes, const FlowChildIndex& children,
                        FlowMapWalk& walk);

// The layout of the subtree of `root` (the first node with that id); the empty
// map when no node has it. Parent loops and repeated ids end the walk, never
// hang it. O(n log n) in the trail's nodes.
FlowMap buildFlowMap(const FlowTrail& trail, const Uuid& root);

}  // namespace quarn

template <>
struct std::hash<quarn::FlowMap::Edge> {
    size_t operator()(const quarn::FlowMap::Edge& edge) const noexcept {
        const size_t a = std::hash<quarn::Uuid>{}(edge.from);
        return a ^ (std::hash<quarn::Uuid>{}(edge.to) + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
    }
};
