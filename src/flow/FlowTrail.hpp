#pragma once

#include "base/Dates.hpp"
#include "base/Json.hpp"
#include "base/Uuid.hpp"
#include "flow/FlowJourney.hpp"
#include "flow/FlowNode.hpp"
#include "flow/FlowTransition.hpp"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// A profile's record of which page led to which: a forest of nodes linked to
// the page they were reached from, and each tab's current node. A plain value:
// callers copy it out of the FlowStore, change the copy and save it back.
//
// A parentID or a cursor entry may name a node that is gone (the hard cut of
// pruneTrail leaves them): such a node counts as a root and such an entry as
// no current node. A damaged file may even hold parent loops; every walk
// visits each id once, so nothing hangs on them.
struct FlowTrail {
    static constexpr size_t kSoftLimit = 500;
    static constexpr size_t kHardLimit = 1001;
    static constexpr size_t kKeptAfterHardLimit = 500;
    static constexpr size_t kAncestryLimit = 2000;

    std::vector<FlowNode> nodes;     // in the order they were recorded
    std::map<Uuid, Uuid> cursor;     // tab id -> its current node's id

    // ---- Queries
    // The first node with the id; none for none.
    const FlowNode* node(const std::optional<Uuid>& id) const;
    // The nodes whose parentID is `id`, earliest visit first (equal times in trail order).
    std::vector<FlowNode> children(const Uuid& id) const;
    // The node, then its descendants depth first, the most recently visited
    // branch first; empty when no node has the id.
    std::vector<FlowNode> subtree(const Uuid& id) const;
    // The chain from the topmost ancestor reached down to the node (at most
    // kAncestryLimit nodes, cut at the top); empty when no node has the id.
    std::vector<FlowNode> ancestry(const Uuid& id) const;
    // In trail order, the nodes without a parent in the trail.
    std::vector<FlowNode> roots() const;
    // One journey per root, latest lastVisit first (equal ones in trail order).
    std::vector<FlowJourney> makeJourneys() const;
    FlowJourney journey(const FlowNode& root) const;

    // ---- Recording
    // Counts a visit on the node that stands for it, or adds one (then prunes);
    // gives the node as it is afterwards.
    FlowNode recordVisit(const std::string& url, const std::string& title, const Uuid& tab,
                         const FlowTransition& transition, Date date);
    // Sets the title of the tab's current node; nothing for an empty title.
    void updateTitle(const std::string& title, const Uuid& tab);
    // Makes the node the tab's current node when it is in the trail.
    void moveCursor(const Uuid& tab, const Uuid& nodeID);

    // ---- Pruning and removal
    // Above kSoftLimit nodes, removes the least recently visited journeys no
    // tab stands in; from kHardLimit nodes on, keeps only the newest
    // kKeptAfterHardLimit nodes.
    void pruneTrail();
    // Removes the node, its descendants and the cursor entries naming them.
    void removeJourney(const Uuid& id);
    // Removes every node with exactly this address; their children hang from
    // the nearest ancestor that stays (or become roots).
    void removeURL(const std::string& url);
    // Removes every node whose host belongs to the site of `host`, in one pass.
    void forgetSite(std::string_view host);
    // Removes the tab's cursor entry; whether there was one.
    bool dropCursor(const Uuid& tab);

    // "cursor" is a flat array alternating tab and node ids; "nodes" in order.
    static FlowTrail fromJson(const Json& j);
    Json toJson() const;

    bool operator==(const FlowTrail&) const = default;

private:
    // Removes the nodes marked in `gone` (by position), handing their children on.
    void removeNodes(const std::vector<bool>& gone);
    FlowNode addNode(const std::string& url, const std::string& title, const std::optional<Uuid>& parent,
                     const Uuid& tab, Date date);
    FlowNode countVisit(const Uuid& id, const std::string& title, Date date);
};

}  // namespace quarn
