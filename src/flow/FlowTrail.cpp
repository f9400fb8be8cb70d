#include "flow/FlowTrail.hpp"

#include "base/Text.hpp"
#include "base/Url.hpp"
#include "tabs/SafetyRules.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace quarn {

namespace {

// Lookups of one unchanged trail: the first node of each id and the children
// of each parent id, earliest visit first. Built once per operation so that
// walks cost a hash lookup per step instead of a scan of the nodes.
class TrailIndex {
public:
    explicit TrailIndex(const std::vector<FlowNode>& nodes) : nodes_(nodes) {
        first_.reserve(nodes.size());
        for (size_t i = 0; i < nodes.size(); ++i) {
            first_.try_emplace(nodes[i].id, i);
            if (nodes[i].parentID) children_[*nodes[i].parentID].push_back(i);
        }
        for (auto& [parent, list] : children_)
            std::ranges::stable_sort(list, {}, [&](size_t i) { return nodes_[i].visitedAt; });
    }

    std::optional<size_t> find(const std::optional<Uuid>& id) const {
        if (!id) return std::nullopt;
        auto it = first_.find(*id);
        return it == first_.end() ? std::nullopt : std::optional(it->second);
    }

    const std::vector<size_t>& children(const Uuid& id) const {
        static const std::vector<size_t> none;
        auto it = children_.find(id);
        return it == children_.end() ? none : it->second;
    }

    // Depth first from the node, the latest child first. Each id is taken
    // once: a damaged file with a parent loop must not make this endless.
    std::vector<size_t> subtree(const Uuid& id) const {
        std::vector<size_t> result;
        std::vector<Uuid> stack{id};
        std::unordered_set<Uuid> seen;
        while (!stack.empty()) {
            const Uuid next = stack.back();
            stack.pop_back();
            if (!seen.insert(next).second) continue;
            auto at = find(next);
            if (!at) continue;
            result.push_back(*at);
            for (size_t child : children(next)) stack.push_back(nodes_[child].id);
        }
        return result;
    }

    // From the node up, the node first: at most the ancestry limit.
    std::vector<size_t> upward(const Uuid& id) const {
        std::vector<size_t> result;
        auto at = find(id);
        while (at) {
            result.push_back(*at);
            if (result.size() == FlowTrail::kAncestryLimit) break;
            at = find(nodes_[*at].parentID);
        }
        return result;
    }

    bool isRoot(const FlowNode& node) const { return !node.parentID || !first_.contains(*node.parentID); }

    FlowJourney journey(const FlowNode& root) const {
        FlowJourney journey;
        journey.root = root;
        journey.lastVisit = root.visitedAt;
        const auto members = subtree(root.id);
        journey.nodeCount = static_cast<int64_t>(members.size());
        if (!members.empty()) journey.lastVisit = nodes_[members.front()].visitedAt;
        std::unordered_map<Uuid, int> childCounts;
        for (size_t i : members) {
            journey.lastVisit = std::max(journey.lastVisit, nodes_[i].visitedAt);
            if (nodes_[i].parentID) ++childCounts[*nodes_[i].parentID];
        }
        for (size_t i : members) {
            auto it = childCounts.find(nodes_[i].id);
            if (it != childCounts.end() && it->second >= 2) ++journey.branchCount;
        }
        return journey;
    }

    std::vector<FlowJourney> journeys() const {
        std::vector<FlowJourney> list;
        for (const auto& node : nodes_)
            if (isRoot(node)) list.push_back(journey(node));
        std::ranges::stable_sort(list, std::ranges::greater{}, &FlowJourney::lastVisit);
        return list;
    }

private:
    const std::vector<FlowNode>& nodes_;
    std::unordered_map<Uuid, size_t> first_;
    std::unordered_map<Uuid, std::vector<size_t>> children_;
};

std::vector<FlowNode> pick(const std::vector<FlowNode>& nodes, const std::vector<size_t>& indexes) {
    std::vector<FlowNode> result;
    result.reserve(indexes.size());
    for (size_t i : indexes) result.push_back(nodes[i]);
    return result;
}

}  // namespace

// ---------------------------------------------------------------------------
// Queries
// ---------------------------------------------------------------------------

const FlowNode* FlowTrail::node(const std::optional<Uuid>& id) const {
    if (!id) return nullptr;
    auto it = std::ranges::find(nodes, *id, &FlowNode::id);
    return it == nodes.end() ? nullptr : &*it;
}

std::vector<FlowNode> FlowTrail::children(const Uuid& id) const {
    std::vector<FlowNode> result;
    for (const auto& candidate : nodes)
        if (candidate.parentID == id) result.push_back(candidate);
    std::ranges::stable_sort(result, {}, &FlowNode::visitedAt);
    return result;
}

std::vector<FlowNode> FlowTrail::subtree(const Uuid& id) const {
    return pick(nodes, TrailIndex(nodes).subtree(id));
}

std::vector<FlowNode> FlowTrail::ancestry(const Uuid& id) const {
    auto chain = TrailIndex(nodes).upward(id);
    std::ranges::reverse(chain);
    return pick(nodes, chain);
}

std::vector<FlowNode> FlowTrail::roots() const {
    TrailIndex index(nodes);
    std::vector<FlowNode> result;
    for (const auto& candidate : nodes)
        if (index.isRoot(candidate)) result.push_back(candidate);
    return result;
}

std::vector<FlowJourney> FlowTrail::makeJourneys() const {
    return TrailIndex(nodes).journeys();
}

FlowJourney FlowTrail::journey(const FlowNode& root) const {
    return TrailIndex(nodes).journey(root);
}

// ---------------------------------------------------------------------------
// Recording
// ---------------------------------------------------------------------------

FlowNode FlowTrail::countVisit(const Uuid& id, const std::string& title, Date date) {
    auto it = std::ranges::find(nodes, id, &FlowNode::id);
    ++it->visits;
    it->visitedAt = date;
    if (!title.empty()) it->title = title;
    return *it;
}

FlowNode FlowTrail::addNode(const std::string& url, const std::string& title, const std::optional<Uuid>& parent,
                            const Uuid& tab, Date date) {
    FlowNode added;
    added.url = url;
    added.title = title;
    added.parentID = parent;
    added.tabID = tab;
    added.kind = FlowNode::Kind::forURL(url);
    added.visitedAt = date;
    added.visits = 1;
    nodes.push_back(added);
    cursor[tab] = added.id;
    pruneTrail();
    return added;
}

FlowNode FlowTrail::recordVisit(const std::string& url, const std::string& title, const Uuid& tab,
                                const FlowTransition& transition, Date date) {
    std::optional<Uuid> currentID;
    if (auto entry = cursor.find(tab); entry != cursor.end() && node(entry->second)) currentID = entry->second;

    if (currentID && node(currentID)->url == url) return countVisit(*currentID, title, date);

    switch (transition.kind) {
        case FlowTransition::Kind::opened: {
            std::optional<Uuid> parent = currentID;
            if (transition.opener)
                if (auto entry = cursor.find(*transition.opener); entry != cursor.end()) parent = entry->second;
            return addNode(url, title, parent, tab, date);
        }
        case FlowTransition::Kind::link:
            if (currentID) {
                for (const auto& child : children(*currentID)) {
                    if (child.url != url) continue;
                    cursor[tab] = child.id;
                    return countVisit(child.id, title, date);
                }
            }
            return addNode(url, title, currentID, tab, date);
        case FlowTransition::Kind::typed: return addNode(url, title, std::nullopt, tab, date);
        case FlowTransition::Kind::revisit: {
            std::optional<Uuid> found;
            if (currentID) {
                TrailIndex index(nodes);
                for (size_t i : index.upward(*currentID))
                    if (nodes[i].url == url) {
                        found = nodes[i].id;
                        break;
                    }
                if (!found)
                    for (size_t i : index.subtree(*currentID))
                        if (nodes[i].url == url) {
                            found = nodes[i].id;
                            break;
                        }
            }
            if (!found)
                for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
                    if (it->tabID == tab && it->url == url) {
                        found = it->id;
                        break;
                    }
            if (found) {
                cursor[tab] = *found;
                return countVisit(*found, title, date);
            }
            return addNode(url, title, currentID, tab, date);
        }
    }
    return addNode(url, title, currentID, tab, date);
}

void FlowTrail::updateTitle(const std::string& title, const Uuid& tab) {
    if (title.empty()) return;
    auto entry = cursor.find(tab);
    if (entry == cursor.end()) return;
    auto it = std::ranges::find(nodes, entry->second, &FlowNode::id);
    if (it == nodes.end() || it->title == title) return;
    it->title = title;
}

void FlowTrail::moveCursor(const Uuid& tab, const Uuid& nodeID) {
    if (node(nodeID)) cursor[tab] = nodeID;
}

// ---------------------------------------------------------------------------
// Pruning and removal
// ---------------------------------------------------------------------------

void FlowTrail::pruneTrail() {
    if (nodes.size() <= kSoftLimit) return;

    std::unordered_set<Uuid> removed;
    {
        TrailIndex index(nodes);
        std::unordered_set<Uuid> protectedRoots;
        for (const auto& [tab, nodeID] : cursor) {
            auto chain = index.upward(nodeID);
            if (!chain.empty()) protectedRoots.insert(nodes[chain.back()].id);
        }
        std::unordered_map<Uuid, size_t> perID;  // nodes per id: a removal takes every node of an id
        for (const auto& each : nodes) ++perID[each.id];

        size_t count = nodes.size();
        const auto journeys = index.journeys();
        for (auto it = journeys.rbegin(); it != journeys.rend() && count > kSoftLimit; ++it) {
            if (protectedRoots.contains(it->id())) continue;
            for (size_t i : index.subtree(it->id())) {
                if (removed.insert(nodes[i].id).second) count -= perID[nodes[i].id];
            }
        }
    }
    if (!removed.empty()) {
        std::erase_if(nodes, [&](const FlowNode& each) { return removed.contains(each.id); });
        std::erase_if(cursor, [&](const auto& entry) { return removed.contains(entry.second); });
    }

    if (nodes.size() >= kHardLimit)
        nodes.erase(nodes.begin(), nodes.begin() + static_cast<std::ptrdiff_t>(nodes.size() - kKeptAfterHardLimit));
}

void FlowTrail::removeJourney(const Uuid& id) {
    const auto members = TrailIndex(nodes).subtree(id);
    if (members.empty()) return;
    std::unordered_set<Uuid> removed;
    for (size_t i : members) removed.insert(nodes[i].id);
    std::erase_if(nodes, [&](const FlowNode& each) { return removed.contains(each.id); });
    std::erase_if(cursor, [&](const auto& entry) { return removed.contains(entry.second); });
}

void FlowTrail::removeURL(const std::string& url) {
    removeURLs({url});
}

void FlowTrail::removeURLs(const std::unordered_set<std::string>& urls) {
    std::vector<bool> gone(nodes.size());
    bool any = false;
    for (size_t i = 0; i < nodes.size(); ++i)
        if (urls.contains(nodes[i].url)) gone[i] = any = true;
    if (!any) return;

    // The children of each parent id as they stand while the removal goes on.
    std::unordered_map<Uuid, std::vector<size_t>> childrenOf;
    for (size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].parentID) childrenOf[*nodes[i].parentID].push_back(i);

    // In trail order, each removed node hands its children the parent it has
    // now: when its own parent went earlier, that is already the nearest
    // ancestor that stays, so chains of removed pages never orphan anything.
    std::unordered_set<Uuid> removedIDs;
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (!gone[i]) continue;
        const Uuid id = nodes[i].id;
        removedIDs.insert(id);
        auto found = childrenOf.find(id);
        if (found == childrenOf.end()) continue;
        std::vector<size_t> moved = std::move(found->second);
        childrenOf.erase(found);
        const std::optional<Uuid> handedOn = nodes[i].parentID;
        for (size_t child : moved) nodes[child].parentID = handedOn;
        if (handedOn && *handedOn != id) {
            auto& target = childrenOf[*handedOn];
            target.insert(target.end(), moved.begin(), moved.end());
        }
    }

    std::erase_if(cursor, [&](const auto& entry) { return removedIDs.contains(entry.second); });
    std::vector<FlowNode> kept;
    kept.reserve(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i)
        if (!gone[i]) kept.push_back(std::move(nodes[i]));
    nodes = std::move(kept);
}

void FlowTrail::forgetSite(std::string_view host) {
    const std::string site = registrableDomain(text::toLower(host));
    const std::string dottedSite = "." + site;
    std::unordered_map<std::string, bool> decided;  // by address: pages repeat
    std::unordered_set<std::string> urls;
    for (const auto& each : nodes) {
        auto [it, fresh] = decided.try_emplace(each.url, false);
        if (fresh) {
            const auto parsed = Url::parse(each.url);
            const std::string nodeHost = parsed ? text::toLower(parsed->host()) : std::string();
            it->second = nodeHost == site || nodeHost.ends_with(dottedSite);
        }
        if (it->second) urls.insert(each.url);
    }
    removeURLs(urls);
}

bool FlowTrail::dropCursor(const Uuid& tab) {
    return cursor.erase(tab) > 0;
}

// ---------------------------------------------------------------------------
// JSON
// ---------------------------------------------------------------------------

FlowTrail FlowTrail::fromJson(const Json& j) {
    json::expectObject(j);
    FlowTrail trail;
    const auto flat = json::optional<std::vector<Uuid>>(j, "cursor").value_or(std::vector<Uuid>{});
    if (flat.size() % 2 != 0) throw JsonError("an odd number of ids", "cursor");
    for (size_t i = 0; i < flat.size(); i += 2) trail.cursor[flat[i]] = flat[i + 1];
    trail.nodes = json::optional<std::vector<FlowNode>>(j, "nodes").value_or(std::vector<FlowNode>{});
    return trail;
}

Json FlowTrail::toJson() const {
    Json flat = Json::array();
    for (const auto& [tab, nodeID] : cursor) {
        flat.push_back(JsonCodec<Uuid>::encode(tab));
        flat.push_back(JsonCodec<Uuid>::encode(nodeID));
    }
    Json j = Json::object();
    j["cursor"] = std::move(flat);
    json::put(j, "nodes", nodes);
    return j;
}

}  // namespace quarn
