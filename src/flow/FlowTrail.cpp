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
// Everything lives in a few flat arrays copied out of the nodes in one pass:
// a node is over a hundred bytes, and on a large trail reaching into the
// nodes at random misses the cache at every step.
class TrailIndex {
public:
    using Index = uint32_t;
    static constexpr Index npos = static_cast<Index>(-1);

    // What a journey needs to be sorted and pruned, without copying its root.
    struct JourneyStats {
        Index root = npos;  // the root node's index
        Date lastVisit{};
        int64_t nodeCount = 0;
        int64_t branchCount = 0;
    };

    explicit TrailIndex(const std::vector<FlowNode>& nodes) : nodes_(nodes) {
        const size_t count = nodes.size();
        // At most half full, in small slots: on a large trail the table stays in a near cache.
        size_t capacity = 16;
        while (capacity < count * 2) capacity *= 2;
        slots_.assign(capacity, Slot{});
        visited_.resize(count);
        canonical_.resize(count);
        parent_.assign(count, npos);
        childCount_.assign(count, 0);
        keys_.resize(count);
        for (Index i = 0; i < count; ++i) {
            visited_[i] = nodes[i].visitedAt;
            keys_[i] = Key::of(nodes[i].id);
            canonical_[i] = insert(keys_[i], i);
            if (canonical_[i] != i) recordedOrder_ = false;
        }
        for (Index i = 0; i < count; ++i) {
            if (auto at = find(nodes[i].parentID)) {
                parent_[i] = *at;
                ++childCount_[*at];
                if (*at >= i) recordedOrder_ = false;
            }
        }
    }

    std::optional<Index> find(const std::optional<Uuid>& id) const {
        if (!id) return std::nullopt;
        const Key key = Key::of(*id);
        const uint32_t tag = static_cast<uint32_t>(key.hash() >> 32);
        for (size_t slot = key.hash() & (slots_.size() - 1);; slot = (slot + 1) & (slots_.size() - 1)) {
            const Slot& at = slots_[slot];
            if (at.node == npos) return std::nullopt;
            if (at.tag == tag && keys_[at.node] == key) return at.node;
        }
    }

    // Depth first from the node, the latest child first. Each id is taken
    // once: a damaged file with a parent loop must not make this endless.
    // The members stay stamped with the current epoch until the next walk.
    std::vector<Index> subtree(const Uuid& id) const {
        std::vector<Index> result;
        if (auto start = find(id)) walk(*start, [&](Index member) { result.push_back(member); });
        return result;
    }

    // From the node up, the node first: at most the ancestry limit.
    std::vector<Index> upward(const Uuid& id) const {
        std::vector<Index> result;
        for (Index next = find(id).value_or(npos); next != npos; next = parent_[next]) {
            result.push_back(next);
            if (result.size() == FlowTrail::kAncestryLimit) break;
        }
        return result;
    }

    // The root reached from the node within the ancestry limit; npos for an absent id.
    Index topOf(const Uuid& id) const {
        Index top = npos;
        size_t steps = 0;
        for (Index next = find(id).value_or(npos); next != npos && steps < FlowTrail::kAncestryLimit;
             next = parent_[next], ++steps)
            top = next;
        return top;
    }

    bool isRoot(size_t i) const { return parent_[i] == npos; }

    FlowJourney journey(const FlowNode& root) const {
        JourneyStats s{.lastVisit = root.visitedAt};
        // `visitedAt` stands in for the last visit when the root's id is not in the trail at all.
        if (auto start = find(root.id)) statsFrom(*start, s);
        return FlowJourney{.root = root, .nodeCount = s.nodeCount, .lastVisit = s.lastVisit,
                           .branchCount = s.branchCount};
    }

    // One per root, latest last visit first (equal ones in trail order);
    // only the roots `wanted` takes.
    template <typename Wanted>
    std::vector<JourneyStats> journeyStats(Wanted&& wanted) const {
        std::vector<JourneyStats> list;
        if (recordedOrder_) {
            // Each node is in the journey of its parent, which comes before it:
            // one pass in trail order adds every journey up, with no walk.
            std::vector<Index> journeyOf(nodes_.size());
            rootOf_.assign(nodes_.size(), npos);
            for (Index i = 0; i < nodes_.size(); ++i) {
                Index at = npos;
                if (parent_[i] != npos) {
                    at = journeyOf[parent_[i]];
                } else if (wanted(i)) {
                    at = static_cast<Index>(list.size());
                    list.push_back(JourneyStats{.root = i, .lastVisit = visited_[i]});
                }
                journeyOf[i] = at;
                if (at == npos) continue;
                auto& journey = list[at];
                rootOf_[i] = journey.root;
                ++journey.nodeCount;
                journey.lastVisit = std::max(journey.lastVisit, visited_[i]);
                if (childCount_[i] >= 2) ++journey.branchCount;
            }
        } else {
            for (Index i = 0; i < nodes_.size(); ++i) {
                if (!isRoot(i) || !wanted(i)) continue;
                // A root's id always finds a node: the first with it.
                JourneyStats journey{.root = i};
                statsFrom(canonical_[i], journey);
                list.push_back(journey);
            }
        }
        return latestFirst(std::move(list));
    }

    std::vector<FlowJourney> journeys() const {
        std::vector<FlowJourney> list;
        const auto sorted = journeyStats([](Index) { return true; });
        list.reserve(sorted.size());
        for (const auto& s : sorted)
            list.push_back(FlowJourney{.root = nodes_[s.root], .nodeCount = s.nodeCount, .lastVisit = s.lastVisit,
                                       .branchCount = s.branchCount});
        return list;
    }

    Index canonical(size_t i) const { return canonical_[i]; }

    // Every id once and every parent before its children, as recording leaves a trail.
    bool inRecordedOrder() const { return recordedOrder_; }
    // In a trail in recorded order, the root of the node's journey when the
    // latest journeyStats took it; npos otherwise.
    Index rootOf(size_t i) const { return rootOf_[i]; }

    // Calls `visit` with each member of the subtree at `start`, depth first,
    // the latest child first; the members are left in walked_.
    template <typename Visit>
    void walk(Index start, Visit&& visit) const {
        linkChildren();
        ++epoch_;
        walked_.clear();
        stack_.assign(1, start);
        while (!stack_.empty()) {
            const Index next = stack_.back();
            stack_.pop_back();
            Hot& hot = hot_[next];
            if (hot.stamp == epoch_) continue;
            hot.stamp = epoch_;
            walked_.push_back(next);
            visit(next);
            for (Index k = hot.childStart; k < hot_[next + 1].childStart; ++k) stack_.push_back(reach_[k] & ~kFirstOfID);
        }
    }

private:
    // An id as two words: compared without a call, hashed without a copy.
    struct Key {
        uint64_t high = 0;
        uint64_t low = 0;

        static Key of(const Uuid& id) {
            Key key;
            std::memcpy(&key.high, id.bytes().data(), 8);
            std::memcpy(&key.low, id.bytes().data() + 8, 8);
            return key;
        }
        bool operator==(const Key&) const = default;

        // The ids of a file are outside input: mix all 128 bits so that chosen
        // ids cannot pile up in one run of slots.
        size_t hash() const {
            uint64_t h = high ^ (low * 0x9E3779B97F4A7C15ULL);
            h ^= h >> 33;
            h *= 0xFF51AFD7ED558CCDULL;
            h ^= h >> 33;
            h *= 0xC4CEB9FE1A85EC53ULL;
            h ^= h >> 33;
            return static_cast<size_t>(h);
        }
    };

    // A slot holds some bits of the id's hash besides the node: a new id is
    // placed without reading any other node's id.
    struct Slot {
        Index node = npos;  // npos for a free slot
        uint32_t tag = 0;   // the upper half of the hash
    };

    // What a walk reads of a node besides its visit, in one place.
    struct Hot {
        Index childStart = 0;  // children of i: reach_[hot_[i].childStart .. hot_[i + 1].childStart)
        uint32_t stamp = 0;    // the epoch of the latest walk that took it
    };
    static constexpr Index kFirstOfID = Index(1) << 31;

    // The children lists, earliest visit first (equal times in trail order),
    // made on the first walk: journeys of a trail in recorded order need none.
    void linkChildren() const {
        if (linked_) return;
        linked_ = true;
        const size_t count = nodes_.size();
        hot_.assign(count + 1, Hot{});
        for (size_t i = 0; i < count; ++i) hot_[i + 1].childStart = hot_[i].childStart + childCount_[i];
        std::vector<Index> children(hot_.back().childStart);
        {
            std::vector<Index> next(count);
            for (size_t i = 0; i < count; ++i) next[i] = hot_[i].childStart;
            for (Index i = 0; i < count; ++i)
                if (parent_[i] != npos) children[next[parent_[i]]++] = i;
        }
        const auto earlier = [&](Index a, Index b) { return visited_[a] < visited_[b]; };
        for (size_t i = 0; i < count; ++i) {
            const auto from = children.begin() + hot_[i].childStart;
            const auto to = children.begin() + hot_[i + 1].childStart;
            // Pages are mostly recorded in time order: most lists need no sorting.
            if (to - from > 1 && !std::is_sorted(from, to, earlier)) std::stable_sort(from, to, earlier);
        }
        // A walk steps to the first node of a child's id; it is told on the
        // way whether the child is that first node itself.
        reach_.resize(children.size());
        for (size_t k = 0; k < children.size(); ++k) {
            const Index child = children[k];
            reach_[k] = canonical_[child] | (canonical_[child] == child ? kFirstOfID : 0);
        }
    }

    // Counts, latest visit and forks of the subtree at `start` into `journey`.
    void statsFrom(Index start, JourneyStats& journey) const {
        journey.lastVisit = visited_[start];
        walk(start, [&](Index member) {
            ++journey.nodeCount;
            journey.lastVisit = std::max(journey.lastVisit, visited_[member]);
        });
        // A member forks when two or more of its children are members too;
        // the walk has stamped exactly the members.
        for (Index member : walked_) {
            int inside = 0;
            for (Index k = hot_[member].childStart; k < hot_[member + 1].childStart && inside < 2; ++k) {
                const Index child = reach_[k];
                if ((child & kFirstOfID) && hot_[child & ~kFirstOfID].stamp == epoch_) ++inside;
            }
            if (inside >= 2) ++journey.branchCount;
        }
    }

    // Latest last visit first, equal ones in the list's order. Sorted as
    // single 128-bit numbers: the time's order flipped above the position.
    static std::vector<JourneyStats> latestFirst(std::vector<JourneyStats> list) {
        std::vector<unsigned __int128> order(list.size());
        for (size_t k = 0; k < list.size(); ++k) {
            const auto time = static_cast<uint64_t>(list[k].lastVisit.time_since_epoch().count()) ^ (uint64_t(1) << 63);
            order[k] = (static_cast<unsigned __int128>(~time) << 64) | k;
        }
        std::ranges::sort(order);
        std::vector<JourneyStats> sorted;
        sorted.reserve(list.size());
        for (const auto key : order) sorted.push_back(list[static_cast<size_t>(key & 0xFFFFFFFFu)]);
        return sorted;
    }

    // Adds the node unless its id is there already; gives the first node with the id.
    Index insert(const Key& key, Index i) {
        const uint32_t tag = static_cast<uint32_t>(key.hash() >> 32);
        for (size_t slot = key.hash() & (slots_.size() - 1);; slot = (slot + 1) & (slots_.size() - 1)) {
            Slot& at = slots_[slot];
            if (at.node == npos) {
                at = Slot{i, tag};
                return i;
            }
            if (at.tag == tag && keys_[at.node] == key) return at.node;
        }
    }

    const std::vector<FlowNode>& nodes_;
    std::vector<Slot> slots_;        // open addressing over the first node of each id
    std::vector<Key> keys_;          // each node's id
    std::vector<Date> visited_;      // each node's visitedAt
    mutable std::vector<Hot> hot_;   // one more than the nodes, for the end of the last children
    mutable std::vector<Index> reach_;  // the first node of each child's id, | kFirstOfID when that is the child
    std::vector<Index> canonical_;   // the first node with the same id
    std::vector<Index> parent_;      // the first node with the parent id, npos for a root
    std::vector<Index> childCount_;  // how many nodes have it as their parent
    bool recordedOrder_ = true;  // see inRecordedOrder
    mutable std::vector<Index> rootOf_;
    mutable bool linked_ = false;
    mutable uint32_t epoch_ = 0;
    mutable std::vector<Index> stack_;   // buffers reused by every walk
    mutable std::vector<Index> walked_;
};

std::vector<FlowNode> pick(const std::vector<FlowNode>& nodes, const std::vector<TrailIndex::Index>& indexes) {
    std::vector<FlowNode> result;
    result.reserve(indexes.size());
    for (const auto i : indexes) result.push_back(nodes[i]);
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
    const FlowNode* current = nullptr;
    if (auto entry = cursor.find(tab); entry != cursor.end() && (current = node(entry->second)))
        currentID = entry->second;

    if (current && current->url == url) return countVisit(*currentID, title, date);

    switch (transition.kind) {
        case FlowTransition::Kind::opened: {
            std::optional<Uuid> parent = currentID;
            if (transition.opener)
                if (auto entry = cursor.find(*transition.opener); entry != cursor.end()) parent = entry->second;
            return addNode(url, title, parent, tab, date);
        }
        case FlowTransition::Kind::link:
            if (currentID) {
                // The earliest visited child with the address (the first in trail order of equal times).
                const FlowNode* match = nullptr;
                for (const auto& child : nodes)
                    if (child.parentID == currentID && child.url == url && (!match || child.visitedAt < match->visitedAt))
                        match = &child;
                if (match) {
                    const Uuid id = match->id;
                    cursor[tab] = id;
                    return countVisit(id, title, date);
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
            if (const auto top = index.topOf(nodeID); top != TrailIndex::npos) protectedRoot[top] = true;
        std::vector<uint32_t> perID(nodes.size(), 0);  // a removal takes every node of an id
        for (size_t i = 0; i < nodes.size(); ++i) ++perID[index.canonical(i)];

        bool any = false;
        size_t count = nodes.size();
        // Only journeys that may go need their last visit: where every tab
        // stands in its own journey, no journey is walked at all.
        const auto journeys = index.journeyStats([&](size_t i) { return !protectedRoot[index.canonical(i)]; });
        if (index.inRecordedOrder()) {
            // Journeys are apart and ids single: a journey takes its node count,
            // and one pass finds their nodes without walking each.
            std::vector<bool> goes(nodes.size(), false);  // by root
            for (auto it = journeys.rbegin(); it != journeys.rend() && count > kSoftLimit; ++it) {
                goes[it->root] = any = true;
                count -= static_cast<size_t>(it->nodeCount);
            }
            if (any)
                for (size_t i = 0; i < nodes.size(); ++i)
                    if (const auto root = index.rootOf(i); root != TrailIndex::npos && goes[root]) removed[i] = true;
        } else {
            for (auto it = journeys.rbegin(); it != journeys.rend() && count > kSoftLimit; ++it) {
                const auto root = index.canonical(it->root);
                index.walk(root, [&](size_t i) {
                    if (removed[i]) return;
                    removed[i] = any = true;
                    count -= perID[i];
                });
            }
        }
        if (any) {
            std::erase_if(cursor, [&](const auto& entry) {
                const auto at = index.find(entry.second);
                return at && removed[*at];
            });
            // Compacted in place: a new array of this size would cost fresh pages every time.
            std::vector<bool> gone(nodes.size());
            size_t staying = 0;
            for (size_t i = 0; i < nodes.size(); ++i) {
                gone[i] = removed[index.canonical(i)];
                if (!gone[i]) ++staying;
            }
            // When the hard cut follows, the oldest of the staying nodes go
            // in the same pass rather than being moved first.
            size_t cut = staying >= kHardLimit ? staying - kKeptAfterHardLimit : 0;
            size_t kept = 0;
            for (size_t i = 0; i < nodes.size(); ++i)
                if (!gone[i]) {
                    if (cut > 0) {
                        --cut;
                        continue;
                    }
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
    std::vector<bool> gone(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) gone[i] = nodes[i].url == url;
    removeNodes(gone);
}

void FlowTrail::removeNodes(const std::vector<bool>& gone) {
    std::unordered_set<Uuid> removedIDs;
    for (size_t i = 0; i < nodes.size(); ++i)
        if (gone[i]) removedIDs.insert(nodes[i].id);
    if (removedIDs.empty()) return;

    // The children of each removed id as they stand while the removal goes on;
    // the children of other ids never move.
    std::unordered_map<Uuid, std::vector<size_t>> childrenOf;
    for (size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].parentID && removedIDs.contains(*nodes[i].parentID)) childrenOf[*nodes[i].parentID].push_back(i);

    // In trail order, each removed node hands its children the parent it has
    // now: when its own parent went earlier, that is already the nearest
    // ancestor that stays, so chains of removed pages never orphan anything.
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (!gone[i]) continue;
        const Uuid id = nodes[i].id;
        auto found = childrenOf.find(id);
        if (found == childrenOf.end()) continue;
        std::vector<size_t> moved = std::move(found->second);
        childrenOf.erase(found);
        const std::optional<Uuid> handedOn = nodes[i].parentID;
        for (size_t child : moved) nodes[child].parentID = handedOn;
        if (handedOn && *handedOn != id && removedIDs.contains(*handedOn)) {
            auto& target = childrenOf[*handedOn];
            target.insert(target.end(), moved.begin(), moved.end());
        }
    }

    std::erase_if(cursor, [&](const auto& entry) { return removedIDs.contains(entry.second); });
    // Compacted in place: a new array of this size would cost fresh pages every time.
    size_t kept = 0;
    for (size_t i = 0; i < nodes.size(); ++i)
        if (!gone[i]) {
            if (kept != i) nodes[kept] = std::move(nodes[i]);
            ++kept;
        }
    nodes.erase(nodes.begin() + static_cast<std::ptrdiff_t>(kept), nodes.end());
}

void FlowTrail::forgetSite(std::string_view host) {
    const std::string site = registrableDomain(text::toLower(host));
    const std::string dottedSite = "." + site;
    std::vector<bool> gone(nodes.size());
    std::string nodeHost;
    for (size_t i = 0; i < nodes.size(); ++i) {
        // A host is ASCII (punycode, escapes), so lower-casing it is ASCII only.
        nodeHost = Url::hostOf(nodes[i].url).value_or(std::string());
        for (char& c : nodeHost)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        gone[i] = nodeHost == site || nodeHost.ends_with(dottedSite);
    }
    removeNodes(gone);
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
