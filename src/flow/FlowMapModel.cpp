/*
 * Turns a trail snapshot into what the Flow screen draws, working each part out on first use and
 * keeping it. shownRoot names the journey; tree() lays it out with buildFlowMap and derives
 * lookups, the current path and the curves, which the tree queries from map() to edgesIn read. The
 * compact list walks the trail itself through childIndex instead. setSnapshot drops these kept
 * results, while a new pick is noticed by tree(), which compares roots. The const methods fill
 * mutable members without a lock, so calls on one model must not overlap across threads.
 */
#include "flow/FlowMapModel.hpp"

#include "base/I18n.hpp"
#include "base/LocaleFormat.hpp"
#include "base/Url.hpp"

#include <algorithm>
#include <cmath>

namespace quarn {

// Everything derived from the map of one shown root.
struct FlowMapModel::Tree {
    std::optional<Uuid> root;
    FlowMap map;
    std::unordered_map<Uuid, size_t> firstByID;  // position of the first entry with each id
    std::unordered_map<Uuid, int> outgoing;      // edges leaving each id
    std::unordered_set<Uuid> path;
    std::vector<EdgeCurve> curves;
    // Has one slot more than there are columns, so that the last column also has an end. Columns
    // 0, 1, 1 give {0, 1, 3}: column 1 owns entries 1 and 2.
    std::vector<size_t> columnStart;  // entries of column c: [columnStart[c], columnStart[c + 1])
};

namespace {

std::string hostOf(const std::string& address) {
    const auto parsed = Url::parse(address);
    return parsed ? parsed->host() : std::string();
}

}  // namespace

FlowMapModel::FlowMapModel(std::function<Date()> now) : now_(std::move(now)) {}

bool FlowMapModel::setSnapshot(FlowTrail trail, std::optional<Uuid> currentNodeID) {
    // Read before the trail is replaced, because shownRoot may work the root out from it. While a
    // pick stands, the result is false even if the journey's nodes changed.
    const auto before = shownRoot();
    trail_ = std::move(trail);
    currentNodeID_ = currentNodeID;
    journeys_.reset();
    currentRoot_.reset();
    children_.reset();
    tree_.reset();
    return shownRoot() != before;
}

const std::vector<FlowJourney>& FlowMapModel::journeys() const {
    if (!journeys_) journeys_ = trail_.makeJourneys();
    return *journeys_;
}

// The index holds positions in trail_.nodes, so it is only good for the snapshot it was built
// from; setSnapshot drops both together.
const FlowChildIndex& FlowMapModel::childIndex() const {
    if (!children_) children_ = std::make_shared<FlowChildIndex>(trail_.nodes);
    return *children_;
}

std::optional<Uuid> FlowMapModel::currentRoot() const {
    if (!currentRoot_) {
        // The outer optional says that the answer is known, the inner one whether there is a root.
        // Filling the outer first also remembers "no root", so the ancestry is not walked again.
        currentRoot_.emplace();
        if (currentNodeID_) {
            const auto chain = trail_.ancestry(*currentNodeID_);
            if (!chain.empty()) *currentRoot_ = chain.front().id;
        }
    }
    return *currentRoot_;
}

std::optional<Uuid> FlowMapModel::shownRoot() const {
    if (selectedRoot_) return selectedRoot_;
    if (auto root = currentRoot()) return root;
    if (!journeys().empty()) return journeys().front().id();
    return std::nullopt;
}

bool FlowMapModel::select(const Uuid& root) {
    const auto before = shownRoot();
    // The tree needs no reset here: tree() sees that its root differs from shownRoot and rebuilds.
    selectedRoot_ = root;
    return shownRoot() != before;
}

void FlowMapModel::forgotFromRow(const Uuid& root) {
    if (selectedRoot_ == root) selectedRoot_.reset();
}

std::string FlowMapModel::countsLine() const {
    return fillFormat(tr("%d steps · %d journeys"), {formatCount(static_cast<int64_t>(trail_.nodes.size())),
                                                     formatCount(static_cast<int64_t>(journeys().size()))});
}

std::string FlowMapModel::caption(const FlowJourney& journey) const {
    std::string text = fillFormat(tr("%d steps"), {formatCount(journey.nodeCount)});
    if (journey.branchCount >= 1) text += " · " + fillFormat(tr("%d forks"), {formatCount(journey.branchCount)});
    return text + " · " + formatRelativeDate(journey.lastVisit, now_());
}

std::optional<std::string> FlowMapModel::emptyMessage() const {
    if (!journeys().empty()) return std::nullopt;
    if (isPrivate_) return tr("In private browsing the path is kept in memory only and disappears with the window.");
    if (isRecording_)
        return tr("Search or follow a link: Flow shows how each page led to the next, and where you branched off.");
    return tr("Flow is turned off in Settings.");
}

// A depth-first walk with its own stack rather than recursion, so a long chain of pages cannot
// exhaust the call stack. It reads the trail, not the map, so kMaxDepth does not cut it.
std::vector<FlowMapModel::JourneyRowItem> FlowMapModel::journeyRows() const {
    std::vector<JourneyRowItem> result;
    const auto root = shownRoot();
    if (!root) return result;
    const FlowChildIndex& children = childIndex();
    std::unordered_set<Uuid> visited;
    std::vector<std::pair<Uuid, int64_t>> stack{{*root, 0}};
    while (!stack.empty()) {
        const auto [id, depth] = stack.back();
        stack.pop_back();
        // Skips an id already listed, which ends parent loops and keeps a repeated id to one row.
        if (!visited.insert(id).second) continue;
        const FlowNode* node = trail_.node(id);
        // A pick that no longer names a node in the trail ends here and gives an empty list.
        if (!node) continue;
        result.push_back({*node, depth});
        const auto& kids = children.children(id);
        // Pushed latest first, so the earliest child is popped next and its whole subtree is
        // listed before its siblings.
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.emplace_back(trail_.nodes[*it].id, depth + 1);
    }
    return result;
}

int64_t FlowMapModel::depthGuides(int64_t depth) {
    return std::clamp<int64_t>(depth, 0, kMaxGuides);
}

// Counts children in the whole trail, where isFork counts the edges of the laid-out map; the two
// can differ at the depth limit.
bool FlowMapModel::branchesInTrail(const Uuid& id) const {
    return childIndex().children(id).size() > 1;
}

const FlowMapModel::Tree& FlowMapModel::tree() const {
    // Comparing roots is enough, since setSnapshot has already dropped a tree built from an older
    // trail.
    if (tree_ && tree_->root == shownRoot()) return *tree_;
    auto made = std::make_shared<Tree>();
    made->root = shownRoot();
    if (made->root) made->map = buildFlowMap(trail_, *made->root);
    const FlowMap& map = made->map;

    // try_emplace keeps the earliest position of a repeated id, so placement() finds the same
    // entry as FlowMap::placement without its scan.
    for (size_t i = 0; i < map.placed.size(); ++i) made->firstByID.try_emplace(map.placed[i].id(), i);
    for (const auto& edge : map.edges) ++made->outgoing[edge.from];
    // Every slot starts at the end of the list. The backward pass then leaves each column's lowest
    // position, as smaller ones overwrite larger ones.
    made->columnStart.assign(static_cast<size_t>(map.columns) + 1, map.placed.size());
    for (size_t i = map.placed.size(); i-- > 0;) made->columnStart[static_cast<size_t>(map.placed[i].column)] = i;
    // A column without entries takes the start of the next one, which makes its range empty
    // instead of running to the end of the list.
    for (size_t c = made->columnStart.size() - 1; c-- > 0;)
        made->columnStart[c] = std::min(made->columnStart[c], made->columnStart[c + 1]);

    // Counted in steps, and a revisited id ends it: a parent loop among the
    // placed nodes (a root whose parent is its own descendant) cannot keep it going.
    if (currentNodeID_) {
        std::optional<Uuid> next = currentNodeID_;
        while (next && made->path.size() < kPathLimit) {
            // The walk climbs by parentID and stops at the first id that is not placed, normally
            // the root's parent. If the current node itself is not placed, the path stays empty.
            auto found = made->firstByID.find(*next);
            if (found == made->firstByID.end()) break;
            if (!made->path.insert(*next).second) break;
            next = map.placed[found->second].node.parentID;
        }
    }

    for (const auto& edge : map.edges) {
        auto from = made->firstByID.find(edge.from);
        auto to = made->firstByID.find(edge.to);
        if (from == made->firstByID.end() || to == made->firstByID.end()) continue;
        const auto& parent = map.placed[from->second];
        const auto& child = map.placed[to->second];
        EdgeCurve curve;
        curve.edge = edge;
        // From the middle of the parent's right edge to the middle of the child's left edge. A
        // parent at column 0, row 0.5 starts at (224, 93); a child at column 1, row 0 ends at
        // (260, 55).
        curve.start = {static_cast<double>(parent.column) * kCellWidth + kInset + kCardWidth,
                       parent.row * kCellHeight + kInset + kCardHeight / 2};
        curve.end = {static_cast<double>(child.column) * kCellWidth + kInset,
                     child.row * kCellHeight + kInset + kCardHeight / 2};
        const double middle = (curve.start.x + curve.end.x) / 2;
        // Each control point sits at the height of its own end, which makes the curve horizontal
        // there. Both lie within the box of the two ends, so the curve does too; edgesIn relies on
        // this.
        curve.control1 = {middle, curve.start.y};
        curve.control2 = {middle, curve.end.y};
        curve.onPath = made->path.contains(edge.from) && made->path.contains(edge.to);
        made->curves.push_back(curve);
    }
    tree_ = std::move(made);
    return *tree_;
}

const FlowMap& FlowMapModel::map() const { return tree().map; }

FlowMapModel::Size FlowMapModel::canvasSize() const {
    const FlowMap& m = map();
    // Counting at least one column and row gives an empty map a canvas of one cell, 288 by 132
    // points.
    return {2 * kInset + kCellWidth * static_cast<double>(std::max<int64_t>(m.columns, 1)),
            2 * kInset + kCellHeight * static_cast<double>(std::max<int64_t>(m.rows, 1))};
}

Point FlowMapModel::cardCentre(const FlowMap::Placed& entry) {
    return {static_cast<double>(entry.column) * kCellWidth + kInset + kCardWidth / 2,
            entry.row * kCellHeight + kInset + kCardHeight / 2};
}

Rect FlowMapModel::cardFrame(const FlowMap::Placed& entry) {
    const Point centre = cardCentre(entry);
    return {centre.x - kCardWidth / 2, centre.y - kCardHeight / 2, kCardWidth, kCardHeight};
}

const std::unordered_set<Uuid>& FlowMapModel::currentPath() const { return tree().path; }

const std::vector<FlowMapModel::EdgeCurve>& FlowMapModel::edgeCurves() const { return tree().curves; }

bool FlowMapModel::isFork(const Uuid& id) const {
    const auto& outgoing = tree().outgoing;
    auto it = outgoing.find(id);
    return it != outgoing.end() && it->second > 1;
}

// The pointer leads into the kept tree, so don't hold it across a new snapshot or a change of the
// shown root.
const FlowMap::Placed* FlowMapModel::placement(const Uuid& id) const {
    const Tree& t = tree();
    auto it = t.firstByID.find(id);
    return it == t.firstByID.end() ? nullptr : &t.map.placed[it->second];
}

std::vector<size_t> FlowMapModel::cardsIn(const Rect& area) const {
    const Tree& t = tree();
    std::vector<size_t> found;
    const auto& placed = t.map.placed;
    if (placed.empty()) return found;
    // Columns whose cards reach into the area across, then rows within each.
    const double left = area.x - kInset - kCardWidth;
    const double right = area.x + area.width - kInset;
    // Rounding down can admit one column too many. With area.x at 232, left is 8 and column 0 is
    // tried, though its card ends at 224; the test inside the loop drops it.
    const int64_t firstColumn = std::max<int64_t>(0, static_cast<int64_t>(std::floor(left / kCellWidth)));
    const int64_t lastColumn = std::min<int64_t>(t.map.columns - 1, static_cast<int64_t>(std::floor(right / kCellWidth)));
    const double top = (area.y - kInset - kCardHeight) / kCellHeight;
    const double bottom = (area.y + area.height - kInset) / kCellHeight;
    for (int64_t c = firstColumn; c <= lastColumn; ++c) {
        const double x = static_cast<double>(c) * kCellWidth + kInset;
        if (x + kCardWidth < area.x || x > area.x + area.width) continue;
        auto begin = placed.begin() + static_cast<std::ptrdiff_t>(t.columnStart[static_cast<size_t>(c)]);
        auto end = placed.begin() + static_cast<std::ptrdiff_t>(t.columnStart[static_cast<size_t>(c) + 1]);
        // The binary search needs rows in ascending order within a column, which the order of
        // placed provides. The walk can then stop at the first row below the area.
        auto from = std::partition_point(begin, end, [&](const FlowMap::Placed& e) { return e.row < top; });
        for (auto it = from; it != end && it->row <= bottom; ++it) {
            const Rect frame = cardFrame(*it);
            // Tests the real frame in points, so rounding in the row limits cannot let a card
            // outside through. A card that just touches the area counts as meeting it.
            if (frame.y + frame.height < area.y || frame.y > area.y + area.height) continue;
            found.push_back(static_cast<size_t>(it - placed.begin()));
        }
    }
    return found;
}

std::vector<size_t> FlowMapModel::edgesIn(const Rect& area) const {
    const auto& curves = tree().curves;
    std::vector<size_t> found;
    constexpr double margin = 2;  // half the widest line, rounded up
    for (size_t i = 0; i < curves.size(); ++i) {
        const auto& c = curves[i];
        const double minX = std::min(c.start.x, c.end.x) - margin;
        const double maxX = std::max(c.start.x, c.end.x) + margin;
        const double minY = std::min(c.start.y, c.end.y) - margin;
        const double maxY = std::max(c.start.y, c.end.y) + margin;
        // Compares boxes only, so a line may be listed although its curve misses the area.
        if (maxX < area.x || minX > area.x + area.width || maxY < area.y || minY > area.y + area.height) continue;
        found.push_back(i);
    }
    return found;
}

double FlowMapModel::entranceDelay(int64_t column) {
    // Column 3 waits 0.105 seconds; from column 12 on the wait stays at 0.42, so deep trees don't
    // keep the user waiting.
    return static_cast<double>(std::clamp<int64_t>(column, 0, kEntranceSteps)) * kEntranceStep;
}

double FlowMapModel::entranceOffset(const MotionPolicy& policy) {
    return policy.reduceMotion ? 0 : kEntranceOffset;
}

std::string FlowMapModel::cardSubtitle(const FlowNode& node) {
    if (node.kind == FlowNode::Kind::search) return tr("Quarn Search");
    return hostOf(node.url);
}

std::string FlowMapModel::accessibilityValue(const FlowNode& node) const {
    if (isCurrent(node)) return tr("Current step");
    return hostOf(node.url);
}

std::optional<std::string> FlowMapModel::visitCount(const FlowNode& node) {
    if (node.visits < 2) return std::nullopt;
    std::string text = tr("×%lld");
    const auto at = text.find("%lld");
    // The number is put in by hand, in plain digits; a translation without the placeholder is
    // returned as it is.
    if (at != std::string::npos) text.replace(at, 4, std::to_string(node.visits));
    return text;
}

}  // namespace quarn
