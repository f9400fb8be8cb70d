/*
 * Lays out the part of a trail below one node as a tidy tree: depth gives the column, and leaves
 * take successive rows. buildFlowMap indexes the children, lets placeFlowSubtree walk them depth
 * first, then sorts the entries and derives edges and size. The walk object carries the visited
 * set and the next free row through the recursion.
 */
#include "flow/FlowMap.hpp"

#include <algorithm>

namespace quarn {

const FlowMap::Placed* FlowMap::placement(const Uuid& id) const {
    auto it = std::ranges::find(placed, id, &Placed::id);
    return it == placed.end() ? nullptr : &*it;
}

// Stores positions in nodes, so the index holds only while that vector keeps its order. Siblings
// run from earliest visit to latest.
FlowChildIndex::FlowChildIndex(const std::vector<FlowNode>& nodes) {
    for (size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].parentID) byParent_[*nodes[i].parentID].push_back(i);
    for (auto& [parent, list] : byParent_)
        if (list.size() > 1)
            std::ranges::stable_sort(list, {}, [&](size_t i) { return nodes[i].visitedAt; });
}

const std::vector<size_t>& FlowChildIndex::children(const Uuid& id) const {
    // Static, so the returned reference stays valid for childless nodes.
    static const std::vector<size_t> none;
    auto it = byParent_.find(id);
    return it == byParent_.end() ? none : it->second;
}

double placeFlowSubtree(size_t index, int64_t depth, const std::vector<FlowNode>& nodes, const FlowChildIndex& children,
                        FlowMapWalk& walk) {
    const FlowNode& node = nodes[index];
    // Marked before the depth test: a node turned away for its depth is still
    // visited, so a second path to it cannot place it either.
    const bool fresh = walk.visited.insert(node.id).second;
    // A node turned away uses up no row; its parent still gets the next free row as its value.
    if (depth >= FlowMap::kMaxDepth || !fresh) return static_cast<double>(walk.nextRow);

    const auto& kids = children.children(node.id);
    double row;
    if (!kids.empty()) {
        double first = 0;
        double last = 0;
        for (size_t k = 0; k < kids.size(); ++k) {
            // Every child's value counts, also one that was turned away.
            const double value = placeFlowSubtree(kids[k], depth + 1, nodes, children, walk);
            if (k == 0) first = value;
            last = value;
        }
        // Centres the parent between its first and last child: two leaves on rows 0 and 1 put it
        // at 0.5.
        row = (first + last) * 0.5;
    } else {
        row = static_cast<double>(walk.nextRow);
        ++walk.nextRow;
    }
    // Indexes follow completion order and go stale once buildFlowMap sorts, so only the keys are
    // used there.
    walk.entryOf.insert_or_assign(node.id, walk.completed.size());
    walk.completed.push_back({index, depth, row});
    return row;
}

FlowMap buildFlowMap(const FlowTrail& trail, const Uuid& root) {
    FlowMap map;
    auto start = std::ranges::find(trail.nodes, root, &FlowNode::id);
    if (start == trail.nodes.end()) return map;

    const FlowChildIndex children(trail.nodes);
    FlowMapWalk walk;
    walk.visited.reserve(trail.nodes.size());
    walk.entryOf.reserve(trail.nodes.size());
    placeFlowSubtree(static_cast<size_t>(start - trail.nodes.begin()), 0, trail.nodes, children, walk);

    // Sorted by column, then row; equal ones keep their completion order.
    std::ranges::stable_sort(walk.completed, [](const FlowMapWalk::Entry& a, const FlowMapWalk::Entry& b) {
        if (a.column != b.column) return a.column < b.column;
        return a.row < b.row;
    });
    map.placed.reserve(walk.completed.size());
    for (const auto& entry : walk.completed) map.placed.push_back({trail.nodes[entry.node], entry.column, entry.row});

    // A node whose parent was not placed gets no edge, such as a root cut from a larger tree.
    for (const auto& entry : map.placed)
        if (entry.node.parentID && walk.entryOf.contains(*entry.node.parentID))
            map.edges.push_back({*entry.node.parentID, entry.node.id});

    for (const auto& entry : map.placed) map.columns = std::max(map.columns, entry.column + 1);
    map.rows = std::max<int64_t>(walk.nextRow, 1);
    return map;
}

}  // namespace quarn
