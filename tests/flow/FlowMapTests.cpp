/*
 * Pins down the layout that buildFlowMap() makes from a trail and a root id: one column per step
 * of depth, leaves on whole rows, parents centred between their children. The walk goes depth
 * first with siblings in visit order, while the result is listed column by column. Tests compare
 * it by node name, through spots() for the placed entries and the builder's names() for the edges.
 * Damaged trails are covered too: loops, repeated ids and very deep chains must end, and an id is
 * placed at most once.
 */
#include "flow/FlowMap.hpp"
#include "support/flow/FlowTrailBuilder.hpp"

#include <gtest/gtest.h>

namespace quarn {
namespace {

using test::FlowTrailBuilder;

struct Spot {
    std::string name;
    int64_t column;
    // Fractional when a parent sits between rows. Exact comparison works because the halves and
    // quarters used here have exact binary forms.
    double row;
    bool operator==(const Spot&) const = default;
};

// GoogleTest picks this up to print a Spot when a comparison fails, so the message shows names and
// places.
std::ostream& operator<<(std::ostream& out, const Spot& s) {
    return out << s.name << "(" << s.column << ", " << s.row << ")";
}

std::vector<Spot> spots(const FlowTrailBuilder& b, const FlowMap& map) {
    std::vector<Spot> out;
    for (const auto& entry : map.placed) out.push_back({b.nameOf(entry.id()), entry.column, entry.row});
    return out;
}

// R with A (visited first) and B; A with A1 (first) and A2. Stored out of
// visit order so that the layout has to sort.
FlowTrailBuilder forkedJourney() {
    FlowTrailBuilder b;
    b.add("R", std::nullopt, 0);
    b.add("B", "R", 5);
    b.add("A", "R", 1);
    b.add("A2", "A", 3);
    b.add("A1", "A", 2);
    return b;
}

TEST(FlowMap, ForkedJourneyIsLaidOutColumnByColumn) {
    const auto b = forkedJourney();
    const FlowMap map = buildFlowMap(b.trail, b.ids.at("R"));
    // Leaves take whole rows in the order of the walk: A1 0, A2 1, B 2. Then A is (0 + 1) / 2 =
    // 0.5 and R is (0.5 + 2) / 2 = 1.25.
    EXPECT_EQ(spots(b, map), (std::vector<Spot>{{"R", 0, 1.25}, {"A", 1, 0.5}, {"B", 1, 2}, {"A1", 2, 0}, {"A2", 2, 1}}));
    // One edge for each placed node whose parent is placed too, in the order of the placed list.
    EXPECT_EQ(b.names(map.edges), (std::vector<std::string>{"R>A", "R>B", "A>A1", "A>A2"}));
    EXPECT_EQ(map.columns, 3);
    EXPECT_EQ(map.rows, 3);
    // Placed entries carry the whole node.
    EXPECT_EQ(map.placement(b.ids.at("A2"))->node, *b.trail.node(b.ids.at("A2")));
    EXPECT_EQ(map.placement(Uuid::random()), nullptr);
    // A pure function of the trail: two builds are equal.
    EXPECT_EQ(buildFlowMap(b.trail, b.ids.at("R")), map);
    // A subtree lays out on its own; the rest of the trail stays out.
    EXPECT_EQ(spots(b, buildFlowMap(b.trail, b.ids.at("A"))),
              (std::vector<Spot>{{"A", 0, 0.5}, {"A1", 1, 0}, {"A2", 1, 1}}));
}

TEST(FlowMap, ParentTakesTheMiddleOfItsFirstAndLastChildOnly) {
    // P's children give 0, 1 and 2.5 (C3 spans rows 2 and 3): 1.25, not the mean 1.17.
    FlowTrailBuilder b;
    b.add("P", std::nullopt, 0);
    b.add("C1", "P", 1);
    b.add("C2", "P", 2);
    b.add("C3", "P", 3);
    b.add("C3a", "C3", 4);
    b.add("C3b", "C3", 5);
    const FlowMap map = buildFlowMap(b.trail, b.ids.at("P"));
    EXPECT_EQ(map.placement(b.ids.at("C3"))->row, 2.5);
    EXPECT_EQ(map.placement(b.ids.at("P"))->row, 1.25);
    EXPECT_EQ(map.rows, 4);
}

TEST(FlowMap, EdgeCasesOfTheWalk) {
    struct Case {
        const char* what;
        std::function<void(FlowTrailBuilder&)> build;
        // A builder name. One the builder does not know, such as nobody, becomes a random id in
        // the loop below.
        std::string root;
        std::vector<Spot> placed;
        std::vector<std::string> edges;
        int64_t columns;
        int64_t rows;
    };
    // A turned-away child yields the next free row without using it up. With the repeated id, A
    // takes row 0 and the copy yields 1, so R lands on (0 + 1) / 2 = 0.5 while rows stays 1. When
    // X's only child is turned away, X gets row 0 but leaves it free, so Y gets 0 as well.
    const Case cases[] = {
        {"an unknown root gives the empty map", [](auto& b) { b.add("R", std::nullopt, 0); }, "nobody", {}, {}, 0, 0},
        {"a lone root", [](auto& b) { b.add("R", std::nullopt, 0); }, "R", {{"R", 0, 0}}, {}, 1, 1},
        {"other journeys are left out",
         [](auto& b) {
             b.add("R", std::nullopt, 0);
             b.add("S", std::nullopt, 1);
             b.add("A", "R", 2);
             b.add("S1", "S", 3);
         },
         "R", {{"R", 0, 0}, {"A", 1, 0}}, {"R>A"}, 2, 1},
        {"equal visit times keep trail order; an earlier visit stored later comes first",
         [](auto& b) {
             b.add("R", std::nullopt, 0);
             b.add("X", "R", 5);
             b.add("Y", "R", 5);
             b.add("W", "R", 4);
         },
         "R", {{"R", 0, 1}, {"W", 1, 0}, {"X", 1, 1}, {"Y", 1, 2}}, {"R>W", "R>X", "R>Y"}, 2, 3},
        {"a node naming itself as parent ends",
         [](auto& b) {
             b.add("R", std::nullopt, 0);
             b.trail.nodes.back().parentID = b.ids.at("R");
         },
         "R", {{"R", 0, 0}}, {"R>R"}, 1, 1},
        {"a loop of two ends; the root's parent is placed, so it gets an edge",
         [](auto& b) {
             b.add("X", "Y", 0);
             b.add("Y", "X", 1);
             b.trail.nodes.front().parentID = b.ids.at("Y");
         },
         "X", {{"X", 0, 0}, {"Y", 1, 0}}, {"Y>X", "X>Y"}, 2, 1},
        {"a repeated id is placed once; the turned-away copy's value still counts",
         [](auto& b) {
             b.add("R", std::nullopt, 0);
             b.add("A", "R", 1);
             b.addCopyOf("A", "R", 2);
         },
         "R", {{"R", 0, 0.5}, {"A", 1, 0}}, {"R>A"}, 2, 1},
        {"a node whose children were all turned away shares the next leaf's row, in completion order",
         [](auto& b) {
             b.add("R", std::nullopt, 0);
             b.add("X", "R", 1);
             b.addCopyOf("R", "X", 2);  // X's only child is R again
             b.add("Y", "R", 3);
         },
         "R", {{"R", 0, 0}, {"X", 1, 0}, {"Y", 1, 0}}, {"R>X", "R>Y"}, 2, 1},
    };
    for (const auto& c : cases) {
        FlowTrailBuilder b;
        c.build(b);
        const Uuid root = b.ids.contains(c.root) ? b.ids.at(c.root) : Uuid::random();
        const FlowMap map = buildFlowMap(b.trail, root);
        EXPECT_EQ(spots(b, map), c.placed) << c.what;
        EXPECT_EQ(b.names(map.edges), c.edges) << c.what;
        EXPECT_EQ(map.columns, c.columns) << c.what;
        EXPECT_EQ(map.rows, c.rows) << c.what;
    }
}

TEST(FlowMap, DeepChainsStopAtFourHundredColumns) {
    FlowTrailBuilder b;
    b.addChain("n", 401, std::nullopt, 0);
    const FlowMap map = buildFlowMap(b.trail, b.ids.at("n0"));
    // Columns run from 0 to 399, so n400 at depth 400 is the first node left out, and its edge
    // goes with it: 399 edges for 400 cards.
    ASSERT_EQ(map.placed.size(), 400u);
    EXPECT_EQ(map.columns, 400);
    EXPECT_EQ(map.rows, 1);
    EXPECT_EQ(map.edges.size(), 399u);
    EXPECT_EQ(map.placement(b.ids.at("n400")), nullptr);
    for (size_t i = 0; i < map.placed.size(); ++i) {
        EXPECT_EQ(map.placed[i].column, static_cast<int64_t>(i));
        EXPECT_EQ(map.placed[i].row, 0);
    }
}

TEST(FlowMap, NodeTurnedAwayForItsDepthStaysVisited) {
    // The chain's 401st node reaches depth 400 first and is turned away; a copy of
    // its id under the root comes later and must not be placed in column 1.
    FlowTrailBuilder b;
    b.addChain("n", 400, std::nullopt, 0);
    // n399 stands in the last column allowed, 399. The later time of the copy, 600, sorts it
    // behind n1 among n0's children, so the whole chain is walked before the copy is reached.
    b.add("deep", "n399", 500);
    b.addCopyOf("deep", "n0", 600);
    const FlowMap map = buildFlowMap(b.trail, b.ids.at("n0"));
    EXPECT_EQ(map.placed.size(), 400u);
    EXPECT_EQ(map.placement(b.ids.at("deep")), nullptr);
    EXPECT_EQ(map.rows, 1);
}

}  // namespace
}  // namespace quarn
