#include "flow/FlowTrail.hpp"

#include "base/Text.hpp"
#include "base/Url.hpp"
#include "tabs/SafetyRules.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace quarn {

namespace {

// Lookups of one unchanged trail, built once per operation so that walks
// cost an array step instead of a scan of the nodes. Nodes are named by their
// index; an id stands for the first node that has it, as in every query.
// Everything lives in a few flat arrays: an operation on a large trail must
// not pay an allocation per node.
class TrailIndex {
public:
    static constexpr size_t npos = static_cast<size_t>(-1);

    // What a journey needs to be sorted and pruned, without copying its root.
    struct JourneyStats {
        size_t root = npos;  // the root node's index
        Date lastVisit;
        int64_t nodeCount = 0;
        int64_t branchCount = 0;
    };

    explicit TrailIndex(const std::vector<FlowNode>& nodes)
        : nodes_(nodes), canonical_(nodes.size()), parent_(nodes.size(), npos), stamp_(nodes.size(), 0) {
        size_t capacity = 16;
        while (capacity < nodes.size() * 2) capacity *= 2;
        slots_.assign(capacity, npos);
        for (size_t i = 0; i < nodes.size(); ++i) canonical_[i] = insert(i);
        // Children of each node, earliest visit first (equal times in trail order).
        std::vector<size_t> counts(nodes.size() + 1, 0);
        for (size_t i = 0; i < nodes.size(); ++i) {
            if (auto at = find(nodes[i].parentID)) {
                parent_[i] = *at;
                ++counts[*at + 1];
            }
        }
        for (size_t i = 0; i < nodes.size(); ++i) counts[i + 1] += counts[i];
        childStart_ = counts;
        children_.resize(counts.back());
        for (size_t i = 0; i < nodes.size(); ++i)
            if (parent_[i] != npos) children_[counts[parent_[i]]++] = i;
        for (size_t i = 0; i < nodes.size(); ++i) {
            const auto from = children_.begin() + static_cast<std::ptrdiff_t>(childStart_[i]);
            const auto to = children_.begin() + static_cast<std::ptrdiff_t>(childStart_[i + 1]);
            if (to - from > 1) std::stable_sort(from, to, [&](size_t a, size_t b) {
                return nodes_[a].visitedAt < nodes_[b].visitedAt;
            });
        }
    }

    std::optional<size_t> find(const std::optional<Uuid>& id) const {
        if (!id) return std::nullopt;
        for (size_t slot = hash(*id) & (slots_.size() - 1);; slot = (slot + 1) & (slots_.size() - 1)) {
            const size_t at = slots_[slot];
            if (at == npos) return std::nullopt;
            if (nodes_[at].id == *id) return at;
        }
    }

    // Depth first from the node, the latest child first. Each id is taken
    // once: a damaged file with a parent loop must not make this endless.
    // The members stay stamped with the current epoch until the next walk.
    std::vector<size_t> subtree(const Uuid& id) const {
        std::vector<size_t> result;
        if (auto start = find(id)) walk(*start, [&](size_t member) { result.push_back(member); });
        return result;
    }

    // From the node up, the node first: at most the ancestry limit.
    std::vector<size_t> upward(const Uuid& id) const {
        std::vector<size_t> result;
        for (size_t next = find(id).value_or(npos); next != npos; next = parent_[next]) {
            result.push_back(next);
            if (result.size() == FlowTrail::kAncestryLimit) break;
        }
        return result;
    }

    // The root reached from the node within the ancestry limit; npos for an absent id.
    size_t topOf(const Uuid& id) const {
        size_t top = npos;
        size_t steps = 0;
        for (size_t next = find(id).value_or(npos); next != npos && steps < FlowTrail::kAncestryLimit;
             next = parent_[next], ++steps)
            top = next;
        return top;
    }

    bool isRoot(size_t i) const { return parent_[i] == npos; }

    // The journey of the node at `root`; `visitedAt` stands in for the last
    // visit when the root's id is not in the trail at all.
    JourneyStats stats(size_t root, const Uuid& id, Date visitedAt) const {
        JourneyStats journey{.root = root, .lastVisit = visitedAt};
        auto start = find(id);
        if (!start) return journey;
        journey.lastVisit = nodes_[*start].visitedAt;
        walk(*start, [&](size_t member) {
            ++journey.nodeCount;
            journey.lastVisit = std::max(journey.lastVisit, nodes_[member].visitedAt);
        });
        // A member forks when two or more of its children are members too;
        // the walk has stamped exactly the members.
        for (size_t member : walked_) {
            int inside = 0;
            for (size_t k = childStart_[member]; k < childStart_[member + 1] && inside < 2; ++k) {
                const size_t child = children_[k];
                if (canonical_[child] == child && stamp_[child] == epoch_) ++inside;
            }
            if (inside >= 2) ++journey.branchCount;
        }
        return journey;
    }

    FlowJourney journey(const FlowNode& root) const {
        const auto s = stats(npos, root.id, root.visitedAt);
        return FlowJourney{.root = root, .nodeCount = s.nodeCount, .lastVisit = s.lastVisit,
                           .branchCount = s.branchCount};
    }

    // One per root, latest last visit first (equal ones in trail order).
    std::vector<JourneyStats> journeyStats() const {
        std::vector<JourneyStats> list;
        for (size_t i = 0; i < nodes_.size(); ++i)
            if (isRoot(i)) list.push_back(stats(i, nodes_[i].id, nodes_[i].visitedAt));
        std::ranges::stable_sort(list, std::ranges::greater{}, &JourneyStats::lastVisit);
        return list;
    }

    std::vector<FlowJourney> journeys() const {
        std::vector<FlowJourney> list;
        const auto sorted = journeyStats();
        list.reserve(sorted.size());
        for (const auto& s : sorted)
            list.push_back(FlowJourney{.root = nodes_[s.root], .nodeCount = s.nodeCount, .lastVisit = s.lastVisit,
                                       .branchCount = s.branchCount});
        return list;
    }

    size_t canonical(size_t i) const { return canonical_[i]; }

    // Calls `visit` with each member of the subtree at `start`, depth first,
    // the latest child first; the members are left in walked_.
    template <typename Visit>
    void walk(size_t start, Visit&& visit) const {
        ++epoch_;
        walked_.clear();
        stack_.assign(1, start);
        while (!stack_.empty()) {
            const size_t next = stack_.back();
            stack_.pop_back();
            if (stamp_[next] == epoch_) continue;
            stamp_[next] = epoch_;
            walked_.push_back(next);
            visit(next);
            for (size_t k = childStart_[next]; k < childStart_[next + 1]; ++k)
                stack_.push_back(canonical_[children_[k]]);
        }
    }

private:
    // The ids of a file are outside input: mix all 128 bits so that chosen
    // ids cannot pile up in one run of slots.
    static size_t hash(const Uuid& id) {
        uint64_t high = 0;
        uint64_t low = 0;
        std::memcpy(&high, id.bytes().data(), 8);
        std::memcpy(&low, id.bytes().data() + 8, 8);
        uint64_t h = high ^ (low * 0x9E3779B97F4A7C15ULL);
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDULL;
        h ^= h >> 33;
        h *= 0xC4CEB9FE1A85EC53ULL;
        h ^= h >> 33;
        return static_cast<size_t>(h);
    }

    // Adds the node unless its id is there already; gives the first node with the id.
    size_t insert(size_t i) {
        for (size_t slot = hash(nodes_[i].id) & (slots_.size() - 1);; slot = (slot + 1) & (slots_.size() - 1)) {
            const size_t at = slots_[slot];
            if (at == npos) return slots_[slot] = i;
            if (nodes_[at].id == nodes_[i].id) return at;
        }
    }

    const std::vector<FlowNode>& nodes_;
    std::vector<size_t> slots_;       // open addressing over node indexes, npos for a free slot
    std::vector<size_t> canonical_;   // the first node with the same id
    std::vector<size_t> parent_;      // the first node with the parent id, npos for a root
    std::vector<size_t> childStart_;  // children of i: children_[childStart_[i] .. childStart_[i + 1])
    std::vector<size_t> children_;
    mutable std::vector<uint32_t> stamp_;  // visited marks of the latest walk
    mutable uint32_t epoch_ = 0;
    mutable std::vector<size_t> stack_;   // buffers reused by every walk
    mutable std::vector<size_t> walked_;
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
    for (size_t i = 0; i < nodes.size(); ++i)
        if (index.isRoot(i)) result.push_back(nodes[i]);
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

    std::vector<bool> removed(nodes.size(), false);  // by the first node of each id
    {
        TrailIndex index(nodes);
        std::vector<bool> protectedRoot(nodes.size(), false);  // by the first node of each id
        for (const auto& [tab, nodeID] : cursor)
            if (const size_t top = index.topOf(nodeID); top != TrailIndex::npos) protectedRoot[top] = true;
        std::vector<size_t> perID(nodes.size(), 0);  // a removal takes every node of an id
        for (size_t i = 0; i < nodes.size(); ++i) ++perID[index.canonical(i)];

        bool any = false;
        size_t count = nodes.size();
        const auto journeys = index.journeyStats();
        for (auto it = journeys.rbegin(); it != journeys.rend() && count > kSoftLimit; ++it) {
            const size_t root = index.canonical(it->root);
            if (protectedRoot[root]) continue;
            index.walk(root, [&](size_t i) {
                if (removed[i]) return;
                removed[i] = any = true;
                count -= perID[i];
            });
        }
        if (any) {
            std::erase_if(cursor, [&](const auto& entry) {
                const auto at = index.find(entry.second);
                return at && removed[*at];
            });
            // Compacted in place: a new array of this size would cost fresh pages every time.
            std::vector<bool> gone(nodes.size());
            for (size_t i = 0; i < nodes.size(); ++i) gone[i] = removed[index.canonical(i)];
            size_t kept = 0;
            for (size_t i = 0; i < nodes.size(); ++i)
                if (!gone[i]) {
                    if (kept != i) nodes[kept] = std::move(nodes[i]);
                    ++kept;
                }
            nodes.erase(nodes.begin() + static_cast<std::ptrdiff_t>(kept), nodes.end());
        }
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
