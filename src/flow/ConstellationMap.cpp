/*
 * Sorts tabs into clusters, lays the cards of each out as a circle on a plane, and answers lookups
 * on the result: the cluster holding a tab or a point, the next card in a direction, the tabs
 * matching a search. The constructor works in dependent steps: it drafts the clusters, spreads
 * each draft's cards to learn its radius, hands the radii to placeCircles, and only then derives
 * positions, bounds and links. The lookups read the finished fields, and the cluster pointers they
 * return point into the map's own list, so they last no longer than that list stays unchanged.
 */
#include "flow/ConstellationMap.hpp"

#include "base/Text.hpp"
#include "base/Url.hpp"
#include "tabs/SafetyRules.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <tuple>
#include <unordered_map>

namespace quarn {

namespace {

constexpr double kGoldenAngle = 2.399963229728653;
constexpr double kClusterTurn = 0.7;
constexpr double kSquash = 0.86;

double length(Point p) { return std::sqrt(p.x * p.x + p.y * p.y); }

double distance(Point a, Point b) {
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

// A cluster under construction. The member pointers refer to the caller's items, so a draft must
// not outlive the constructor call.
struct Draft {
    std::string id;
    ConstellationMap::ClusterKind kind;
    std::string label;
    int color = 0;
    std::optional<Uuid> group;
    std::vector<const ConstellationItem*> members;
    std::vector<Point> offsets;  // parallel to members
    double radius = 0;
};

// Pinned first, then the most recently active, then the later id.
bool moreImportant(const ConstellationItem* a, const ConstellationItem* b) {
    if (a->isPinned != b->isPinned) return a->isPinned;
    if (a->lastActive != b->lastActive) return a->lastActive > b->lastActive;
    return a->id > b->id;
}

// Built on first use and shared by later calls, so the sines and square roots of the 4000
// candidates are computed once.
const std::vector<Point>& spiralTable() {
    static const std::vector<Point> table = [] {
        std::vector<Point> points;
        points.reserve(ConstellationMap::kPlacementTries);
        for (int t = 0; t < ConstellationMap::kPlacementTries; ++t) points.push_back(ConstellationMap::spiralPoint(t));
        return points;
    }();
    return table;
}

// Placed circles bucketed by square cells, so a candidate is tested only against
// circles whose bounding squares come near it.
class CircleGrid {
public:
    explicit CircleGrid(double cell) : cell_(cell) {}

    // Files the circle under every cell its bounding square touches, so one index can sit in
    // several cells.
    void insert(uint32_t index, Point center, double radius) {
        const auto [x0, y0] = cellOf(center.x - radius, center.y - radius);
        const auto [x1, y1] = cellOf(center.x + radius, center.y + radius);
        for (int64_t x = x0; x <= x1; ++x)
            for (int64_t y = y0; y <= y1; ++y) cells_[key(x, y)].push_back(index);
    }

    int64_t cellsCovering(Point center, double reach) const {
        const auto [x0, y0] = cellOf(center.x - reach, center.y - reach);
        const auto [x1, y1] = cellOf(center.x + reach, center.y + reach);
        return (x1 - x0 + 1) * (y1 - y0 + 1);
    }

    // Calls visit(index) for every circle in a cell that the square of
    // half-side `reach` around `center` touches, until visit returns false.
    template <typename Visit>
    bool each(Point center, double reach, Visit&& visit) const {
        const auto [x0, y0] = cellOf(center.x - reach, center.y - reach);
        const auto [x1, y1] = cellOf(center.x + reach, center.y + reach);
        for (int64_t x = x0; x <= x1; ++x)
            for (int64_t y = y0; y <= y1; ++y) {
                const auto found = cells_.find(key(x, y));
                if (found == cells_.end()) continue;
                // A circle spanning several cells is visited once per cell; the caller has to
                // ignore repeats if they matter.
                for (uint32_t index : found->second)
                    if (!visit(index)) return false;
            }
        return true;
    }

private:
    std::pair<int64_t, int64_t> cellOf(double x, double y) const {
        // Floor, unlike truncation, keeps cells equally wide across zero: -0.5 and 0.5 fall into
        // cells -1 and 0.
        return {static_cast<int64_t>(std::floor(x / cell_)), static_cast<int64_t>(std::floor(y / cell_))};
    }
    static uint64_t key(int64_t x, int64_t y) {
        // Packs the low 32 bits of both coordinates; the unsigned cast stops a negative y from
        // overwriting x's half. Two far-apart cells sharing a key would only add candidates, which
        // the exact distance test then sorts out.
        return (static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) | static_cast<uint32_t>(y);
    }

    double cell_;
    std::unordered_map<uint64_t, std::vector<uint32_t>> cells_;
};

}  // namespace

std::string_view rawValue(ConstellationMap::ClusterKind kind) {
    switch (kind) {
        case ConstellationMap::ClusterKind::group: return "group";
        case ConstellationMap::ClusterKind::domain: return "domain";
        case ConstellationMap::ClusterKind::loose: return "loose";
    }
    return "loose";
}

std::string_view rawValue(ConstellationMap::LinkKind kind) {
    switch (kind) {
        case ConstellationMap::LinkKind::parent: return "parent";
        case ConstellationMap::LinkKind::group: return "group";
        case ConstellationMap::LinkKind::domain: return "domain";
    }
    return "parent";
}

// An absent address, one that does not parse and one without a host all give the empty key, which
// the constructor takes as "no site" and sends to the loose cluster.
std::string ConstellationMap::siteKey(const std::optional<std::string>& url) {
    if (!url) return {};
    const auto parsed = Url::parse(*url);
    if (!parsed || parsed->host().empty()) return {};
    return registrableDomain(parsed->host());
}

int ConstellationMap::paletteIndex(std::string_view text) {
    uint32_t hash = 2166136261u;
    // Read as unsigned char so that bytes above 127 are not sign-extended before the xor; the
    // unsigned product wraps by definition.
    for (unsigned char byte : text) {
        hash ^= byte;
        hash *= 16777619u;
    }
    return static_cast<int>(hash % 6);
}

// Distance grows with the square root of t, which keeps the candidates about evenly dense: t = 1
// lies at d = 108, t = 4 at d = 216. The factor 1.25 stretches the spiral sideways.
Point ConstellationMap::spiralPoint(int t) {
    const double d = 108 * std::sqrt(static_cast<double>(t));
    const double a = 0.55 * t;
    return {1.25 * d * std::cos(a), d * std::sin(a)};
}

// Greedy: each circle takes the first spiral point where it clears all earlier ones, so the order
// of the radii decides the layout. The result is parallel to the input. The grid, the refused
// radii and the start points only skip work; they do not change which point is chosen.
std::vector<Point> ConstellationMap::placeCircles(const std::vector<double>& radii, double gap) {
    std::vector<Point> centers;
    if (radii.empty()) return centers;
    centers.reserve(radii.size());
    const auto& spiral = spiralTable();

    double smallest = *std::min_element(radii.begin(), radii.end());
    // Cells are about as wide as the smallest circle with its gap; the lower limit of 1 keeps the
    // division in cellOf away from zero.
    CircleGrid grid(std::max(1.0, 2 * (smallest + gap)));
    // Per spiral point, the smallest radius refused there so far. Circles are
    // only ever added, so a larger radius would be refused there too.
    std::vector<double> refused(spiral.size(), std::numeric_limits<double>::infinity());
    std::vector<uint32_t> seen(radii.size(), 0);
    uint32_t probe = 0;

    centers.push_back({0, 0});
    grid.insert(0, centers[0], radii[0]);
    // Where earlier circles were placed, by radius: every spiral point before that
    // one refused a circle of that radius, so it refuses any circle at least as
    // large. A few radii suffice; any subset of them stays true.
    std::vector<std::pair<double, size_t>> starts;
    for (size_t k = 1; k < radii.size(); ++k) {
        const double radius = radii[k];
        Point center{0, 0};
        size_t t = 0;
        // For example, if a circle of radius 200 ended at point 37, a later one of 200 or more
        // starts at 37, while one of 150 cannot use that entry. If the earlier circle found no
        // spot, the start equals the table size and the search is skipped.
        for (const auto& [r, start] : starts)
            if (r <= radius) t = std::max(t, start);
        size_t placedAt = spiral.size();
        for (; t < spiral.size(); ++t) {
            if (radius >= refused[t]) continue;
            const Point candidate = spiral[t];
            const auto clear = [&](uint32_t index) {
                // Circles exactly at the limit are accepted: radii 100 and 80 with a gap of 20
                // need centres 200 apart, and 200 itself passes.
                return !(distance(centers[index], candidate) < radii[index] + radius + gap);
            };
            bool accepted = true;
            // One margin point keeps the cell search on the safe side of rounding.
            const double reach = radius + gap + 1;
            // When the square covers more cells than there are circles, testing every circle
            // directly is less work. Both branches give the same answer.
            if (grid.cellsCovering(candidate, reach) > static_cast<int64_t>(centers.size())) {
                for (uint32_t index = 0; index < centers.size() && accepted; ++index) accepted = clear(index);
            } else {
                // A new probe number makes all marks in seen stale at once, without clearing the
                // list. It is raised before use, so the initial 0 never counts as seen.
                ++probe;
                accepted = grid.each(candidate, reach, [&](uint32_t index) {
                    if (seen[index] == probe) return true;
                    seen[index] = probe;
                    return clear(index);
                });
            }
            if (accepted) {
                center = candidate;
                placedAt = t;
                break;
            }
            // Reached only when radius is below the stored value, so this always lowers the
            // minimum.
            refused[t] = radius;
        }
        const auto same = std::find_if(starts.begin(), starts.end(), [&](const auto& e) { return e.first == radius; });
        if (same != starts.end())
            same->second = std::max(same->second, placedAt);
        else if (starts.size() < 32)
            starts.push_back({radius, placedAt});
        // A circle that found no spot is recorded at the origin as well, so centers keeps the same
        // indexes as radii.
        centers.push_back(center);
        grid.insert(static_cast<uint32_t>(k), center, radii[k]);
    }
    return centers;
}

// The steps depend on their order: cards must be spread before a radius is known, radii before
// centres, centres before positions, and positions before links.
ConstellationMap::ConstellationMap(const std::vector<ConstellationItem>& items, CardSize cardSize) {
    if (items.empty()) return;
    // Exactly 60 items still get the full map; 61 get tighter spacing and only parent links.
    const bool lightweight = items.size() > kLightweightAbove;
    const double side = std::max(cardSize.width, cardSize.height);
    // For a 200 by 150 card, side is 200 and spacing 244, giving a ring step of 234.24, a margin
    // of 144 and a cluster gap of 68.32. In a lightweight map spacing is 160, while the margin
    // stays 144.
    const double spacing = side * (lightweight ? 0.8 : 1.22);
    const double ringStep = 0.96 * spacing;
    const double cardMargin = 0.72 * side;
    const double clusterGap = 0.28 * spacing;

    std::vector<Draft> drafts;
    {
        std::map<Uuid, std::vector<const ConstellationItem*>> groups;
        std::map<std::string, std::vector<const ConstellationItem*>> sites;
        std::vector<const ConstellationItem*> loose;
        for (const auto& item : items) {
            // A group takes precedence over the site, so a grouped tab never counts towards a
            // site's two tabs.
            if (item.groupID) {
                groups[*item.groupID].push_back(&item);
                continue;
            }
            std::string key = siteKey(item.url);
            if (key.empty())
                loose.push_back(&item);
            else
                sites[std::move(key)].push_back(&item);
        }
        for (auto& [group, members] : groups) {
            // Refers to the item itself, not to the members list, so it stays valid when members
            // is moved into the draft.
            const ConstellationItem& first = *members.front();
            drafts.push_back({"g:" + group.toString(), ClusterKind::group, first.groupName.value_or(""),
                              first.colorIndex.value_or(0), group, std::move(members), {}, 0});
        }
        for (auto& [key, members] : sites) {
            // A site with a single tab joins the loose ones, so this loop has to finish before the
            // loose draft is made.
            if (members.size() < 2) {
                loose.insert(loose.end(), members.begin(), members.end());
                continue;
            }
            drafts.push_back({"d:" + key, ClusterKind::domain, key, paletteIndex(key), std::nullopt,
                              std::move(members), {}, 0});
        }
        if (!loose.empty()) drafts.push_back({"loose", ClusterKind::loose, "", 0, std::nullopt, std::move(loose), {}, 0});
    }

    for (auto& draft : drafts) {
        // Sorting comes before the offsets because the index sets the distance: the most important
        // tab gets i = 0, the cluster's centre.
        std::stable_sort(draft.members.begin(), draft.members.end(), moreImportant);
        const double turn = kClusterTurn * paletteIndex(draft.id);
        double farthest = 0;
        draft.offsets.reserve(draft.members.size());
        for (size_t i = 0; i < draft.members.size(); ++i) {
            // The square root keeps the cards evenly spread: card 1 lies one ring step out, card 4
            // two. Successive cards turn by the golden angle, so they do not line up in spokes.
            const double r = ringStep * std::sqrt(static_cast<double>(i));
            const double theta = static_cast<double>(i) * kGoldenAngle + turn;
            const Point offset{r * std::cos(theta), kSquash * r * std::sin(theta)};
            draft.offsets.push_back(offset);
            farthest = std::max(farthest, length(offset));
        }
        // The margin of 0.72 sides exceeds half the diagonal of a square card (about 0.707), so
        // every card lies wholly inside its circle, and a lone card still gets a radius.
        draft.radius = farthest + cardMargin;
    }

    // The largest cluster comes first and so takes the origin. Draft ids are distinct, so
    // comparing them settles every tie in size.
    std::stable_sort(drafts.begin(), drafts.end(), [](const Draft& a, const Draft& b) {
        if (a.members.size() != b.members.size()) return a.members.size() > b.members.size();
        return a.id < b.id;
    });

    std::vector<double> radii;
    radii.reserve(drafts.size());
    for (const auto& draft : drafts) radii.push_back(draft.radius);
    const std::vector<Point> centers = placeCircles(radii, clusterGap);

    clusters.reserve(drafts.size());
    for (size_t k = 0; k < drafts.size(); ++k) {
        auto& draft = drafts[k];
        const Point center = centers[k];
        std::vector<size_t> order(draft.members.size());
        for (size_t i = 0; i < order.size(); ++i) {
            order[i] = i;
            const Point offset = draft.offsets[i];
            positions[draft.members[i]->id] = {center.x + offset.x, center.y + offset.y};
        }
        // Spiral order is not quite distance order, because the vertical squash can bring a later
        // card nearer: 2.24 steps straight up shrink to about 1.92, less than 2 steps sideways.
        // Equal distances keep the order of importance.
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return length(draft.offsets[a]) < length(draft.offsets[b]); });
        // Only the id and label are moved out here; the draft's members are still read below.
        Cluster cluster{std::move(draft.id), draft.kind, std::move(draft.label), draft.color, center, draft.radius,
                        {}, draft.group};
        cluster.members.reserve(order.size());
        for (size_t i : order) cluster.members.push_back(draft.members[i]->id);
        clusters.push_back(std::move(cluster));
    }

    // Bounds over every placed circle (before reordering: the union does not care).
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (size_t k = 0; k < clusters.size(); ++k) {
        const auto& c = clusters[k];
        const double x0 = c.center.x - c.radius, y0 = c.center.y - c.radius;
        const double x1 = x0 + 2 * c.radius, y1 = y0 + 2 * c.radius;
        if (k == 0) {
            minX = x0, minY = y0, maxX = x1, maxY = y1;
        } else {
            minX = std::min(minX, x0), minY = std::min(minY, y0);
            maxX = std::max(maxX, x1), maxY = std::max(maxY, y1);
        }
    }
    bounds = {minX, minY, maxX - minX, maxY - minY};

    // Must wait until centers, which is parallel to the drafts, is no longer indexed. Lookups that
    // keep the earlier cluster on a tie now depend on the id order alone.
    std::stable_sort(clusters.begin(), clusters.end(), [](const Cluster& a, const Cluster& b) { return a.id < b.id; });

    using LinkKey = std::tuple<Uuid, Uuid, LinkKind>;
    // The set drops repeats and supplies the sorted order in which links are finally written.
    std::set<LinkKey> linkSet;
    // An opener that is not among the items has no position and gives no link; neither does a tab
    // naming itself. These links go in first because the cluster links below check against them.
    for (const auto& item : items)
        if (item.parentID && *item.parentID != item.id && positions.contains(*item.parentID))
            linkSet.insert({*item.parentID, item.id, LinkKind::parent});

    if (!lightweight) {
        for (const auto& cluster : clusters) {
            if (cluster.kind == ClusterKind::loose || cluster.members.size() < 2) continue;
            const LinkKind kind = cluster.kind == ClusterKind::group ? LinkKind::group : LinkKind::domain;
            // Joins each member to the nearest one before it, which connects the whole cluster
            // with few lines: five members need at most four. Finding the nearest compares all
            // pairs, a cost lightweight maps avoid.
            for (size_t j = 1; j < cluster.members.size(); ++j) {
                const Uuid& m = cluster.members[j];
                const Point at = positions.at(m);
                size_t nearest = 0;
                double best = std::numeric_limits<double>::infinity();
                for (size_t i = 0; i < j; ++i) {
                    const double d = distance(positions.at(cluster.members[i]), at);
                    if (d < best) best = d, nearest = i;
                }
                const Uuid& from = cluster.members[nearest];
                // Checked both ways round, since a pair already joined as opener and opened tab
                // needs no second line, whichever is nearer the centre.
                if (linkSet.contains({from, m, LinkKind::parent}) || linkSet.contains({m, from, LinkKind::parent}))
                    continue;
                linkSet.insert({from, m, kind});
            }
        }
    }
    links.reserve(linkSet.size());
    for (const auto& [from, to, kind] : linkSet) links.push_back({from, to, kind});
    isLightweight = lightweight;
}

const ConstellationMap::Cluster* ConstellationMap::clusterContaining(const Uuid& id) const {
    for (const auto& cluster : clusters)
        if (std::find(cluster.members.begin(), cluster.members.end(), id) != cluster.members.end()) return &cluster;
    return nullptr;
}

// Placed circles keep a gap, so several can hold one point only where a cluster fell back to the
// origin; the smallest then wins, which keeps it reachable under a larger one.
const ConstellationMap::Cluster* ConstellationMap::clusterAt(Point point) const {
    const Cluster* best = nullptr;
    for (const auto& cluster : clusters) {
        if (distance(cluster.center, point) > cluster.radius) continue;
        if (!best || cluster.radius < best->radius) best = &cluster;
    }
    return best;
}

// An id without a position yields the lowest id in the map, which gives the cursor a place to
// start; an empty map yields nothing. Otherwise the lowest score wins, and there is no result if
// no card lies ahead.
std::optional<Uuid> ConstellationMap::neighbor(const Uuid& from, double dx, double dy) const {
    const auto start = positions.find(from);
    if (start == positions.end()) {
        if (positions.empty()) return std::nullopt;
        return positions.begin()->first;
    }
    const Point o = start->second;
    std::optional<Uuid> kept;
    double keptScore = 0;
    // Ascending id order: on equal scores the earlier id stays.
    for (const auto& [id, p] : positions) {
        if (id == from) continue;
        const double vx = p.x - o.x;
        const double vy = p.y - o.y;
        const double forward = vx * dx + vy * dy;
        // Drops cards behind or level with the start; with a unit direction, a card must be more
        // than one point ahead.
        if (!(forward > 1)) continue;
        // Sideways distance costs 2.2 times as much as forward distance. Going right, a card at
        // (300, 0) scores 300 and one at (100, 100) scores 320, so the straight one wins although
        // it is farther.
        const double score = forward + 2.2 * std::abs(vx * dy - vy * dx);
        if (!kept || score < keptScore) {
            kept = id;
            keptScore = score;
        }
    }
    return kept;
}

std::set<Uuid> matchingItemIDs(const std::vector<ConstellationItem>& items, std::string_view query) {
    const std::string needle = text::toLower(text::trimSpaces(query));
    std::set<Uuid> ids;
    for (const auto& item : items) {
        // Plain substring search over the whole address text, scheme included. A query of spaces
        // trims to nothing and matches every item.
        const bool matches = needle.empty() || text::toLower(item.title).find(needle) != std::string::npos ||
                             (item.url && text::toLower(*item.url).find(needle) != std::string::npos) ||
                             (item.groupName && text::toLower(*item.groupName).find(needle) != std::string::npos);
        if (matches) ids.insert(item.id);
    }
    return ids;
}

}  // namespace quarn
