/*
 * Builds ConstellationMap objects from small hand-made item lists and from seeded random windows,
 * then compares clusters, positions, links and bounds with worked numbers or with rules that must
 * hold for the whole map. The input helpers in the anonymous namespace number their tabs, so an
 * expected id(n) refers to tab(n). The lookups clusterAt and neighbor are mostly run on maps whose
 * fields are filled in by hand, which keeps them independent of the layout. Placement is compared
 * with a plain second implementation, so both must agree exactly. Many expected values are tied to
 * the card width, the two spacing factors and the order of members by last activity.
 */
#include "flow/ConstellationMap.hpp"
#include "support/flow/ConstellationItems.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

using namespace quarn;
using Kind = ConstellationMap::ClusterKind;
using LinkKind = ConstellationMap::LinkKind;

namespace {

// Layout numbers below scale with the width: the margin around a card is 0.72 of it, so 168 gives
// 120.96 and 132 gives 95.04. Changing a size here means working out those expectations again.
constexpr ConstellationMap::CardSize kRegular{168, 118};
constexpr ConstellationMap::CardSize kCompact{132, 96};

// Ids must be repeatable and sort by number, because ties and link order are checked by id, such
// as 6 winning over 7 in the neighbour test.
Uuid id(int n) {
    return test::constellationID(n);
}

ConstellationItem tab(int n, std::optional<std::string> url, std::optional<int> group = std::nullopt) {
    return test::constellationTab(n, std::move(url), group);
}

// The tolerance fits expected values written to two decimals; checks that need exact equality use
// EXPECT_EQ instead.
void expectNear(Point actual, double x, double y, const char* what) {
    EXPECT_NEAR(actual.x, x, 0.01) << what;
    EXPECT_NEAR(actual.y, y, 0.01) << what;
}

// A window as people keep them: some groups, many sites with a long tail, a few
// tabs without address, openers among them.
std::vector<ConstellationItem> realisticWindow(int count, int groups, int sites, unsigned seed) {
    // The standard fixes the output of mt19937, so a seed gives the same window everywhere. Each
    // draw moves the sequence on, so adding, removing or reordering one changes all the data after
    // it.
    std::mt19937 random(seed);
    std::vector<ConstellationItem> items;
    for (int n = 1; n <= count; ++n) {
        std::optional<int> group;
        // The second draw happens only for the roughly 35 in 100 tabs that get a group. groups
        // must not be zero, since it is the divisor.
        if (static_cast<int>(random() % 100) < 35) group = static_cast<int>(random() % groups);
        // Zipf-like: low site numbers are common.
        const int site = static_cast<int>(std::pow(static_cast<double>(random() % 1000) / 1000.0, 3) * sites);
        // About one tab in twenty keeps an empty url, which covers tabs that cannot be assigned to
        // a site.
        std::optional<std::string> url;
        if (random() % 20 != 0) url = "https://www" + std::to_string(site % 3) + ".site" + std::to_string(site) + ".com/p" + std::to_string(n);
        auto item = tab(n, url, group);
        // Only 500 different times exist, so larger windows are likely to hold tabs with equal
        // times. Their order then has to come from something other than the input order.
        item.lastActive = Date{std::chrono::seconds(random() % 500)};
        item.isPinned = random() % 30 == 0;
        // The n > 1 test comes first to avoid a remainder by zero for the first tab. An opener
        // always has a lower number, so no tab opens itself and no cycles arise.
        if (n > 1 && random() % 4 == 0) item.parentID = id(1 + static_cast<int>(random() % (n - 1)));
        items.push_back(std::move(item));
    }
    return items;
}

// The placement as plainly as it can be written: every candidate against every
// placed circle.
std::vector<Point> referencePlacement(const std::vector<double>& radii, double gap) {
    // The spacing test below looks up radii by the index of a centre, so centers must stay in step
    // with radii: exactly one entry is added per circle, even when no free place was found.
    std::vector<Point> centers;
    for (size_t k = 0; k < radii.size(); ++k) {
        // The first circle stays at the origin without a search. A later circle also ends up here
        // if all kPlacementTries candidates are refused, even though it then overlaps.
        Point center{0, 0};
        if (k > 0)
            for (int t = 0; t < ConstellationMap::kPlacementTries; ++t) {
                const Point candidate = ConstellationMap::spiralPoint(t);
                bool accepted = true;
                for (size_t i = 0; i < centers.size() && accepted; ++i) {
                    const double dx = centers[i].x - candidate.x, dy = centers[i].y - candidate.y;
                    // A distance exactly equal to both radii plus the gap is accepted. Two circles
                    // of 120.96 with a gap of 37.632 need centres at least 279.552 apart.
                    accepted = std::sqrt(dx * dx + dy * dy) >= radii[i] + radii[k] + gap;
                }
                // The first accepted candidate wins, so the order of the spiral decides the
                // result; a faster search may skip candidates only if they would be refused
                // anyway.
                if (accepted) {
                    center = candidate;
                    break;
                }
            }
        centers.push_back(center);
    }
    return centers;
}

}  // namespace

TEST(ConstellationMap, NoItemsGiveTheEmptyMap) {
    const ConstellationMap map({}, kRegular);
    EXPECT_TRUE(map.clusters.empty());
    EXPECT_TRUE(map.positions.empty());
    EXPECT_TRUE(map.links.empty());
    EXPECT_EQ(map.bounds, (Rect{0, 0, 0, 0}));
    EXPECT_FALSE(map.isLightweight);
    // Lookups on an empty map must report a miss through nullptr or nullopt.
    EXPECT_EQ(map.clusterAt({0, 0}), nullptr);
    EXPECT_EQ(map.clusterContaining(id(1)), nullptr);
    EXPECT_EQ(map.neighbor(id(1), 1, 0), std::nullopt);
}

TEST(ConstellationMap, OneLooseTabSitsAtTheOriginWithTheCardMargin) {
    const ConstellationMap map({tab(1, "https://example.com/")}, kRegular);
    ASSERT_EQ(map.clusters.size(), 1u);
    const auto& loose = map.clusters[0];
    EXPECT_EQ(loose.id, "loose");
    EXPECT_EQ(loose.kind, Kind::loose);
    EXPECT_EQ(loose.label, "");
    // The loose cluster has the fixed colour 0; it is not taken from paletteIndex, which gives 1
    // for "loose".
    EXPECT_EQ(loose.colorIndex, 0);
    expectNear(loose.center, 0, 0, "centre");
    EXPECT_NEAR(loose.radius, 120.96, 0.01);
    expectNear(map.positions.at(id(1)), 0, 0, "position");
    EXPECT_NEAR(map.bounds.x, -120.96, 0.01);
    EXPECT_NEAR(map.bounds.y, -120.96, 0.01);
    // A lone circle is its own bounding box, so the sides are twice the radius: 2 × 120.96 =
    // 241.92.
    EXPECT_NEAR(map.bounds.width, 241.92, 0.01);
    EXPECT_NEAR(map.bounds.height, 241.92, 0.01);
    EXPECT_TRUE(map.links.empty());
}

TEST(ConstellationMap, LooseTabsLieOnTheTurnedSunflower) {
    // Most recently active first: 3, 2, 1.
    const ConstellationMap map(
        {tab(1, "https://one.example/"), tab(2, "https://two.example/"), tab(3, "https://three.example/")}, kCompact);
    ASSERT_EQ(map.clusters.size(), 1u);
    const auto& loose = map.clusters[0];
    EXPECT_EQ(loose.members, (std::vector<Uuid>{id(3), id(2), id(1)}));
    expectNear(map.positions.at(id(3)), 0, 0, "member 0");
    expectNear(map.positions.at(id(2)), -154.46, 5.53, "member 1");
    expectNear(map.positions.at(id(1)), 154.93, -132.67, "member 2");
    // The radius is the distance of the farthest member plus the margin: member 2 lies about
    // 203.97 from the centre, and 203.97 + 95.04 = 299.01.
    EXPECT_NEAR(loose.radius, 299.01, 0.01);
}

TEST(ConstellationMap, GroupAndLooseClusterArePlacedOnTheSpiral) {
    auto first = tab(1, "https://a.example/");
    auto second = tab(2, "https://b.example/");
    // The loop goes over pointers so that the changes reach first and second themselves and not
    // copies.
    for (auto* each : {&first, &second}) each->groupID = Uuid(), each->colorIndex = 3, each->groupName = "Work";
    // This makes tab 1 the most recent, so it becomes member 0 at the centre. Without it the
    // higher number would lead, as in the sunflower test.
    first.lastActive = Date{std::chrono::seconds(10)};
    const ConstellationMap map({first, second, tab(3, "https://c.example/")}, kCompact);

    ASSERT_EQ(map.clusters.size(), 2u);
    const auto& group = map.clusters[0];
    EXPECT_EQ(group.id, "g:00000000-0000-0000-0000-000000000000");
    EXPECT_EQ(group.kind, Kind::group);
    EXPECT_EQ(group.label, "Work");
    EXPECT_EQ(group.colorIndex, 3);
    EXPECT_EQ(group.groupID, Uuid());
    expectNear(group.center, 0, 0, "group centre");
    expectNear(map.positions.at(id(2)), -114.00, 89.81, "second member");
    EXPECT_NEAR(group.radius, 240.16, 0.01);

    const auto& loose = map.clusters[1];
    EXPECT_EQ(loose.id, "loose");
    // Candidate 10 is the first far enough away: its distance is about 386.8, while 240.16 + 95.04
    // plus a gap of 0.28 × 132 × 1.22 = 45.09 asks for about 380.3.
    EXPECT_EQ(ConstellationMap::spiralPoint(10).x, loose.center.x);
    expectNear(loose.center, 302.54, -240.96, "loose centre");
    EXPECT_NEAR(loose.radius, 95.04, 0.01);

    // The box encloses both circles. The group sets the left and lower edges, the loose circle the
    // top at -240.96 - 95.04 = -336.00 and the right at 302.54 + 95.04 = 397.58, so the width is
    // 397.58 + 240.16 = 637.74.
    EXPECT_NEAR(map.bounds.x, -240.16, 0.01);
    EXPECT_NEAR(map.bounds.y, -336.00, 0.01);
    EXPECT_NEAR(map.bounds.width, 637.74, 0.01);
    EXPECT_NEAR(map.bounds.height, 576.16, 0.01);
    ASSERT_EQ(map.links.size(), 1u);
    EXPECT_EQ(map.links[0], (ConstellationMap::Link{id(1), id(2), LinkKind::group}));
}

TEST(ConstellationMap, SitesClusterOnlyUngroupedTabsOfTwoOrMore) {
    {
        // Different hosts of one site share a key.
        const ConstellationMap map({tab(1, "https://news.example.com/a"), tab(2, "https://www.example.com/b")},
                                   kRegular);
        ASSERT_EQ(map.clusters.size(), 1u);
        EXPECT_EQ(map.clusters[0].id, "d:example.com");
        EXPECT_EQ(map.clusters[0].kind, Kind::domain);
        EXPECT_EQ(map.clusters[0].label, "example.com");
        EXPECT_EQ(map.clusters[0].colorIndex, ConstellationMap::paletteIndex("example.com"));
        ASSERT_EQ(map.links.size(), 1u);
        // A link that is not a parent link starts at member 0, here tab 2 as the most recent.
        EXPECT_EQ(map.links[0], (ConstellationMap::Link{id(2), id(1), LinkKind::domain}));
    }
    {
        // One tab of the site is grouped: the other is alone on the site.
        const ConstellationMap map({tab(1, "https://example.com/a", 7), tab(2, "https://example.com/b")}, kRegular);
        ASSERT_EQ(map.clusters.size(), 2u);
        EXPECT_EQ(map.clusterContaining(id(1))->kind, Kind::group);
        // A grouped tab does not count towards the two tabs a site needs, so tab 2 falls back to
        // the loose cluster.
        EXPECT_EQ(map.clusterContaining(id(2))->id, "loose");
    }
    {
        // No address, no host, unparsable: loose.
        const ConstellationMap map({tab(1, std::nullopt), tab(2, "about:blank"), tab(3, "not an address"),
                                    tab(4, std::nullopt), tab(5, "about:blank")},
                                   kRegular);
        ASSERT_EQ(map.clusters.size(), 1u);
        EXPECT_EQ(map.clusters[0].members.size(), 5u);
    }
}

TEST(ConstellationMap, PaletteIndexIsFnv1aModuloSix) {
    const struct {
        const char* text;
        int index;
    } cases[] = {// FNV-1a("a") = 0xE40C292C
                 {"", 1}, {"loose", 1}, {"a", 4}};
    // For "a" the hash is 3826002220 in decimal, which leaves 4 when divided by 6.
    for (const auto& c : cases) EXPECT_EQ(ConstellationMap::paletteIndex(c.text), c.index) << c.text;
    EXPECT_EQ(ConstellationMap::paletteIndex("g:00000000-0000-0000-0000-000000000000"), 0);
}

TEST(ConstellationMap, ItemOrderDoesNotChangeTheMap) {
    // The counts cover both layouts: 12 and 60 items get the full one, 90 the lightweight one. The
    // maps are compared as a whole, so even the last bit of a position must not depend on input
    // order.
    for (int count : {12, 60, 90}) {
        auto items = realisticWindow(count, 4, 15, 7);
        const ConstellationMap reference(items, kRegular);
        std::mt19937 random(count);
        for (int round = 0; round < 3; ++round) {
            std::shuffle(items.begin(), items.end(), random);
            EXPECT_EQ(ConstellationMap(items, kRegular), reference) << count;
        }
        std::reverse(items.begin(), items.end());
        EXPECT_EQ(ConstellationMap(items, kRegular), reference) << count;
    }
}

TEST(ConstellationMap, InvariantsHoldForARealisticWindow) {
    const auto items = realisticWindow(55, 5, 20, 3);
    const ConstellationMap map(items, kRegular);
    // This is the full layout's gap, 57.3888. It applies because 55 items stay below the
    // lightweight limit; with more than 60 the factor would be 0.8.
    const double gap = 0.28 * 168 * 1.22;
    EXPECT_EQ(map.positions.size(), items.size());
    size_t members = 0;
    for (const auto& cluster : map.clusters) {
        members += cluster.members.size();
        EXPECT_EQ(map.positions.at(cluster.members.front()), cluster.center);
        for (const auto& member : cluster.members) {
            const Point p = map.positions.at(member);
            EXPECT_LE(std::hypot(p.x - cluster.center.x, p.y - cluster.center.y), cluster.radius);
        }
        // Clusters are told apart by address, so a circle is not measured against itself. The 1e-9
        // allows for rounding when two circles stand exactly one gap apart.
        for (const auto& other : map.clusters)
            if (&other != &cluster)
                EXPECT_GE(std::hypot(other.center.x - cluster.center.x, other.center.y - cluster.center.y),
                          other.radius + cluster.radius + gap - 1e-9);
    }
    EXPECT_EQ(members, items.size());
    EXPECT_TRUE(std::is_sorted(map.clusters.begin(), map.clusters.end(),
                               [](const auto& a, const auto& b) { return a.id < b.id; }));
    for (const auto& link : map.links) {
        EXPECT_TRUE(map.positions.contains(link.from));
        EXPECT_TRUE(map.positions.contains(link.to));
    }
}

TEST(ConstellationMap, MoreThanSixtyItemsMakeItLightweight) {
    for (const auto& [count, lightweight] : {std::pair{60, false}, std::pair{61, true}}) {
        std::vector<ConstellationItem> items;
        for (int n = 1; n <= count; ++n) {
            auto item = tab(n, "https://site" + std::to_string(n % 5) + ".example.org/", n % 3 == 0 ? std::optional(n % 2) : std::nullopt);
            // The chain of openers provides parent links at both counts, so the check for only
            // parent links below does not pass merely because the list is empty.
            if (n > 1) item.parentID = id(n - 1);
            items.push_back(item);
        }
        const ConstellationMap map(items, kRegular);
        EXPECT_EQ(map.isLightweight, lightweight) << count;
        const bool onlyParents = std::all_of(map.links.begin(), map.links.end(),
                                             [](const auto& l) { return l.kind == LinkKind::parent; });
        EXPECT_EQ(onlyParents, lightweight) << count;
        // One tab alone: radius is the margin, the same in both.
        const double spacing = 168 * (lightweight ? 0.8 : 1.22);
        const auto* cluster = map.clusterContaining(items[0].id);
        if (cluster->members.size() >= 2) {
            const Point second = map.positions.at(cluster->members[1]);
            const double ring = std::hypot(second.x - cluster->center.x, second.y - cluster->center.y);
            // The second member may lie at most 0.96 of the spacing from the centre: about 196.76
            // in the full layout, but only 129.02 in the lightweight one. A lightweight map that
            // kept the wide spacing could exceed this limit.
            EXPECT_LE(ring, 0.96 * spacing + 1e-9) << count;
        }
    }
}

TEST(ConstellationMap, ParentLinksReplaceGroupLinksEitherWay) {
    // Tab 2 (member 0, most recent) and tab 1 in one group.
    const struct {
        const char* name;
        // Zero stands for no opener, and 99 is an id that none of the items has.
        int openerOf1;
        int openerOf2;
        ConstellationMap::Link expected;
    } cases[] = {
        {"opened from member 0", 2, 0, {id(2), id(1), LinkKind::parent}},
        {"member 0 opened from the other", 0, 1, {id(1), id(2), LinkKind::parent}},
        {"no opener", 0, 0, {id(2), id(1), LinkKind::group}},
        {"opened from itself", 1, 0, {id(2), id(1), LinkKind::group}},
        {"opener not open", 99, 0, {id(2), id(1), LinkKind::group}},
    };
    for (const auto& c : cases) {
        auto one = tab(1, "https://a.example/", 1);
        auto two = tab(2, "https://b.example/", 1);
        if (c.openerOf1) one.parentID = id(c.openerOf1);
        if (c.openerOf2) two.parentID = id(c.openerOf2);
        const ConstellationMap map({one, two}, kRegular);
        // Exactly one link may join the pair. A parent link runs from opener to opened tab, so
        // when tab 1 opened tab 2 it points from 1 to 2 and the group link from 2 to 1 must
        // disappear, although its direction is the opposite.
        ASSERT_EQ(map.links.size(), 1u) << c.name;
        EXPECT_EQ(map.links[0], c.expected) << c.name;
    }
}

TEST(ConstellationMap, LinksAreOrderedAndDirected) {
    const ConstellationMap::Link ab{id(1), id(2), LinkKind::parent};
    const ConstellationMap::Link ba{id(2), id(1), LinkKind::parent};
    EXPECT_NE(ab, ba);
    auto items = realisticWindow(50, 4, 12, 11);
    const ConstellationMap map(items, kRegular);
    EXPECT_TRUE(std::is_sorted(map.links.begin(), map.links.end(), [](const auto& a, const auto& b) {
        return std::tie(a.from, a.to) < std::tie(b.from, b.to);
    }));
}

TEST(ConstellationMap, ClusterAtTakesTheSmallestCircleBoundaryIncluded) {
    ConstellationMap map;
    // Only the clusters are filled in and positions stay empty, so the lookup has to work from the
    // circles alone. At -55 the circles c and d are both 5 away from the point and equally large,
    // which leaves list order to decide.
    map.clusters = {
        {"a", Kind::loose, "", 0, {0, 0}, 100, {id(1)}, std::nullopt},
        {"b", Kind::domain, "", 0, {50, 0}, 30, {id(2)}, std::nullopt},
        {"c", Kind::domain, "", 0, {-50, 0}, 30, {id(3)}, std::nullopt},
        {"d", Kind::domain, "", 0, {-60, 0}, 30, {id(4)}, std::nullopt},
    };
    const struct {
        Point point;
        const char* expected;
    } cases[] = {
        {{100, 0}, "a"},       // on the big circle's edge
        {{100.001, 0}, ""},    // just outside
        {{80, 0}, "b"},        // on the small circle's edge, inside the big one
        {{0, 0}, "a"},
        {{-55, 0}, "c"},       // equal radii: the earlier
        {{-85, 0}, "d"},
    };
    for (const auto& c : cases) {
        // A miss becomes an empty string so that hits and misses can share one comparison.
        const auto* found = map.clusterAt(c.point);
        EXPECT_EQ(found ? found->id : std::string(), c.expected) << c.point.x;
    }
}

TEST(ConstellationMap, NeighborScoresForwardAndSideways) {
    ConstellationMap map;
    // The lowest score wins, with the score being the distance ahead plus 2.2 times the distance
    // sideways. Starting from 5 and going right, 1 scores 40 while 6 scores 40 + 2.2 × 30 = 106.
    // The y axis points down, so a dy of 1 looks for larger y. For the unknown id 42, nothing lies
    // above the origin, so the expected 1 is a fallback and not the result of a directional
    // search.
    map.positions = {
        {id(1), {0, 0}},
        {id(2), {1, 0}},      // exactly 1 ahead: not forward
        {id(3), {50, 10}},    // 50 + 2.2 × 10 = 72
        {id(4), {60, 0}},     // 60: best to the right
        {id(5), {-40, 0}},
        {id(6), {0, 30}},
        {id(7), {0, 30}},     // same place as 6: the smaller id wins
    };
    const struct {
        const char* name;
        Uuid from;
        double dx, dy;
        std::optional<Uuid> expected;
    } cases[] = {
        {"right", id(1), 1, 0, id(4)},
        {"left", id(1), -1, 0, id(5)},
        {"down ties", id(1), 0, 1, id(6)},
        {"up: nothing", id(1), 0, -1, std::nullopt},
        {"straight ahead beats the side", id(5), 1, 0, id(1)},
        {"no start position", id(42), 0, -1, id(1)},
    };
    for (const auto& c : cases) EXPECT_EQ(map.neighbor(c.from, c.dx, c.dy), c.expected) << c.name;

    // With just two positions, no other candidate can hide the limit: a tab must be more than 1
    // ahead, so 1 is refused and 1.0001 accepted.
    ConstellationMap exact;
    exact.positions = {{id(1), {0, 0}}, {id(2), {1, 0}}};
    EXPECT_EQ(exact.neighbor(id(1), 1, 0), std::nullopt);
    exact.positions[id(2)] = {1.0001, 0};
    EXPECT_EQ(exact.neighbor(id(1), 1, 0), id(2));
}

TEST(ConstellationMap, MatchingItemIDs) {
    auto titled = tab(1, "https://Example.com/Path");
    titled.title = "Straße News";
    auto grouped = tab(2, std::nullopt, 3);
    grouped.title = "Plain";
    grouped.groupName = "Research";
    auto bare = tab(3, std::nullopt);
    bare.title = "Notes about example";
    const std::vector<ConstellationItem> items{titled, grouped, bare};
    // A query is found anywhere inside the title, address or group name: "EXAMPLE" finds tab 1 by
    // its address and tab 3 by its title, and "search" finds tab 2 through "Research".
    // Lower-casing turns ẞ into ß but leaves "strasse" with its double s, which is why only one of
    // the two spellings matches.
    const struct {
        const char* query;
        std::set<Uuid> expected;
    } cases[] = {
        {"", {id(1), id(2), id(3)}},
        {"   \t ", {id(1), id(2), id(3)}},
        {"EXAMPLE", {id(1), id(3)}},
        {"  news ", {id(1)}},
        {"STRASSE", {}},  // lower-casing, not folding
        {"STRAẞE", {id(1)}},
        {"search", {id(2)}},
        {"path", {id(1)}},
        {"nothing", {}},
        {"\nnews", {}},  // line breaks are not trimmed
    };
    for (const auto& c : cases) EXPECT_EQ(matchingItemIDs(items, c.query), c.expected) << c.query;
}

TEST(ConstellationMap, FastPlacementEqualsThePlainOne) {
    const struct {
        const char* name;
        std::vector<double> radii;
        double gap;
    } fixtures[] = {
        {"one-tab groups", std::vector<double>(300, 120.96), 37.632},
        {"mixed", {}, 57.3888},
        {"exhausted", std::vector<double>(40, 2000), 50},
    };
    // Each fixture is copied because the array is const and the empty radii of "mixed" are filled
    // in here: one circle of 900, then 250 between 95 and 694.
    for (auto fixture : fixtures) {
        if (fixture.radii.empty()) {
            std::mt19937 random(5);
            fixture.radii.push_back(900);
            for (int i = 0; i < 250; ++i) fixture.radii.push_back(95 + static_cast<double>(random() % 600));
        }
        // The centres are compared exactly, so the fast version has to pick the same candidate as
        // the plain one for every circle, including the fallback to the origin.
        EXPECT_EQ(ConstellationMap::placeCircles(fixture.radii, fixture.gap),
                  referencePlacement(fixture.radii, fixture.gap))
            << fixture.name;
    }
}
