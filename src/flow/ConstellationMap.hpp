#pragma once

#include "base/Point.hpp"
#include "base/Rect.hpp"
#include "base/Uuid.hpp"
#include "flow/ConstellationItem.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// The laid-out constellation of one window's tabs: tabs of one group form a
// cluster, ungrouped tabs of a site with two or more of them form a cluster, the
// rest share the loose cluster. Cards lie on a sunflower spiral inside their
// cluster; clusters are placed largest first on a wider spiral around the first.
// A pure function of the items and the card size; the item order does not matter.
struct ConstellationMap {
    enum class ClusterKind { group, domain, loose };
    enum class LinkKind { parent, group, domain };

    struct Cluster {
        std::string id;  // "g:<group uuid>", "d:<site key>" or "loose"
        ClusterKind kind = ClusterKind::loose;
        std::string label;
        int colorIndex = 0;
        Point center;
        double radius = 0;
        std::vector<Uuid> members;  // nearest to the centre first
        std::optional<Uuid> groupID;

        friend bool operator==(const Cluster&, const Cluster&) = default;
    };

    struct Link {
        Uuid from;
        Uuid to;
        LinkKind kind = LinkKind::parent;

        friend bool operator==(const Link&, const Link&) = default;
    };

    struct CardSize {
        double width = 0;
        double height = 0;
        friend bool operator==(const CardSize&, const CardSize&) = default;
    };

    std::vector<Cluster> clusters;   // by id, in byte order
    std::map<Uuid, Point> positions;  // card centres
    std::vector<Link> links;          // by from, then to, in UUID text order
    Rect bounds;
    bool isLightweight = false;

    ConstellationMap() = default;
    ConstellationMap(const std::vector<ConstellationItem>& items, CardSize cardSize);

    friend bool operator==(const ConstellationMap&, const ConstellationMap&) = default;

    // More than this many items make the map lightweight.
    static constexpr size_t kLightweightAbove = 60;
    static constexpr int kPlacementTries = 4000;

    // The first cluster whose members hold the id.
    const Cluster* clusterContaining(const Uuid& id) const;
    // The smallest cluster whose circle (boundary included) holds the point; the
    // earlier on equal radii.
    const Cluster* clusterAt(Point point) const;
    // Where the keyboard cursor goes from `from` in the direction (dx, dy).
    std::optional<Uuid> neighbor(const Uuid& from, double dx, double dy) const;

    // The registrable domain of the address's host; empty without a host.
    static std::string siteKey(const std::optional<std::string>& url);
    // FNV-1a of the UTF-8 bytes, modulo 6.
    static int paletteIndex(std::string_view text);

    // Centres for circles of the given radii, placed in order on the placement
    // spiral so that every circle keeps `gap` from those placed before it. The
    // first sits at the origin; one that finds no spot sits there too.
    static std::vector<Point> placeCircles(const std::vector<double>& radii, double gap);
    // Candidate `t` of the placement spiral.
    static Point spiralPoint(int t);
};

// The ids of the items matching a search: every id for a blank query, else those
// whose title, address or group name contains the trimmed, lower-cased query.
std::set<Uuid> matchingItemIDs(const std::vector<ConstellationItem>& items, std::string_view query);

std::string_view rawValue(ConstellationMap::ClusterKind kind);
std::string_view rawValue(ConstellationMap::LinkKind kind);

}  // namespace quarn
