/*
 * Checks the model behind the journey map: which journey is shown, the header and captions, the
 * compact list, the tree's geometry and what a window of it contains. Tests build a trail, hand it
 * to FlowMapModel through the fixture's model(), optionally with a current node, and read back
 * what a view would draw. The pick made by select(), the current node and the latest journey
 * decide the shown root, in that order; the map, canvas, curves and list rows follow from that
 * root. Time comes from the fixture's now, so relative dates come out the same on each run.
 */
#include "flow/FlowMapModel.hpp"
#include "support/flow/FlowTrailBuilder.hpp"

#include <gtest/gtest.h>
#include <unicode/locid.h>

namespace quarn {
namespace {

using test::FlowTrailBuilder;
using namespace std::chrono_literals;

// English texts and numbers whatever the machine's locale.
class FlowMapModelTest : public ::testing::Test {
protected:
    FlowMapModelTest() {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("en_US"), status);
    }
    ~FlowMapModelTest() override {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(previous_, status);
    }

    // The clock captures the fixture through this and reads now whenever it is called, so the
    // returned model must not be used once the fixture is gone. current is a builder name, not an
    // id.
    FlowMapModel model(const FlowTrailBuilder& b, std::optional<std::string> current = std::nullopt) {
        FlowMapModel m([this] { return now; });
        m.setSnapshot(b.trail, current ? std::optional(b.ids.at(*current)) : std::nullopt);
        return m;
    }

    Date now = FlowTrailBuilder::at(24 * 60);

private:
    // Initialised before the constructor body runs, so it holds the default from before en_US is
    // set, and the destructor can put that one back for later tests.
    icu::Locale previous_ = icu::Locale::getDefault();
};

// Journey R (forks at R and A), and an older journey S of two steps.
FlowTrailBuilder twoJourneys() {
    // The last number is the visit time in minutes. R's journey was last visited at 5 (B) and S's
    // at -99 (S1), so R is the latest. Siblings are added out of visit order, B before A and A2
    // before A1, so that their order has to come from sorting.
    FlowTrailBuilder b;
    b.add("S", std::nullopt, -100);
    b.add("S1", "S", -99);
    b.add("R", std::nullopt, 0);
    b.add("B", "R", 5);
    b.add("A", "R", 1);
    b.add("A2", "A", 3);
    b.add("A1", "A", 2);
    return b;
}

TEST_F(FlowMapModelTest, ShownRootFollowsPickThenCurrentThenLatest) {
    auto b = twoJourneys();
    const Uuid gone = Uuid::random();
    struct Case {
        const char* what;
        std::optional<std::string> pick;  // "gone": a root no node has
        std::optional<std::string> current;
        std::string shown;
    };
    const Case cases[] = {
        {"nothing: the latest journey", std::nullopt, std::nullopt, "R"},
        {"the current tab's journey, also an older one", std::nullopt, "S1", "S"},
        {"the pick wins over the current journey", "R", "S1", "R"},
        {"a pick of a removed journey is still shown", "gone", "S1", "gone"},
    };
    for (const auto& c : cases) {
        auto m = model(b, c.current);
        if (c.pick) m.select(*c.pick == "gone" ? gone : b.ids.at(*c.pick));
        const auto shown = m.shownRoot();
        ASSERT_TRUE(shown) << c.what;
        EXPECT_EQ(c.shown == "gone" ? "gone" : b.nameOf(*shown), c.shown) << c.what;
        if (c.shown == "gone") {
            // No row marked, an empty tree, a compact list without rows.
            for (const auto& journey : m.journeys()) EXPECT_FALSE(m.isShown(journey)) << c.what;
            EXPECT_TRUE(m.map().placed.empty());
            // An empty map still gets the canvas of one column and one row, the same size that a
            // lone root gives in TreeGeometry.
            EXPECT_EQ(m.canvasSize(), (FlowMapModel::Size{288, 132}));
            EXPECT_TRUE(m.journeyRows().empty());
        }
    }
    // A current node that is gone counts as none; an empty trail shows nothing.
    FlowMapModel m([this] { return now; });
    m.setSnapshot(b.trail, Uuid::random());
    EXPECT_EQ(b.nameOf(m.shownRoot()), "R");
    m.setSnapshot({}, std::nullopt);
    EXPECT_EQ(m.shownRoot(), std::nullopt);
}

TEST_F(FlowMapModelTest, ForgettingKeepsOrClearsThePick) {
    auto b = twoJourneys();
    auto m = model(b, "S1");
    // From a row's menu: another journey keeps the pick, the picked one clears it.
    m.select(b.ids.at("R"));
    m.forgotFromRow(b.ids.at("S"));
    EXPECT_EQ(m.selectedRoot(), b.ids.at("R"));
    m.forgotFromRow(b.ids.at("R"));
    EXPECT_EQ(m.selectedRoot(), std::nullopt);
    EXPECT_EQ(b.nameOf(m.shownRoot()), "S") << "falls back to the current tab's journey";
    // The compact button clears the pick even when the shown journey was the default.
    m.select(b.ids.at("S"));
    m.forgotShown();
    EXPECT_EQ(m.selectedRoot(), std::nullopt);
}

TEST_F(FlowMapModelTest, NewSnapshotKeepsThePickAndTellsWhenTheShownRootMoves) {
    auto b = twoJourneys();
    auto m = model(b);
    // select() and setSnapshot() return whether the shown root moved, not whether the pick did: R
    // becomes the pick here, but it was already shown as the latest journey.
    EXPECT_FALSE(m.select(b.ids.at("R"))) << "R was already shown";
    EXPECT_TRUE(m.select(b.ids.at("S")));
    b.add("S2", "S1", 50);  // S is now the latest journey
    // S2 at minute 50 beats R's last visit at 5, but the pick already showed S, so the shown root
    // stays put.
    EXPECT_FALSE(m.setSnapshot(b.trail, std::nullopt));
    EXPECT_EQ(m.selectedRoot(), b.ids.at("S"));
    EXPECT_EQ(m.map().placed.size(), 3u) << "the kept map was rebuilt from the new snapshot";
    m.forgotShown();
    EXPECT_EQ(b.nameOf(m.shownRoot()), "S");
    EXPECT_TRUE(m.setSnapshot(b.trail, b.ids.at("A")));
    EXPECT_EQ(b.nameOf(m.shownRoot()), "R");
}

TEST_F(FlowMapModelTest, HeaderCountsAndJourneyCaptions) {
    auto b = twoJourneys();
    auto m = model(b);
    EXPECT_EQ(m.countsLine(), "7 steps · 2 journeys");
    m.select(b.ids.at("S"));
    EXPECT_EQ(m.countsLine(), "7 steps · 2 journeys") << "whichever journey is shown";
    // The latest journey comes first, so R is at 0 and S at 1; the size is asserted because both
    // are indexed next. S was last visited at minute -99, which is 1,539 minutes or 25 h 39 min
    // before now, hence yesterday.
    ASSERT_EQ(m.journeys().size(), 2u);
    // R: 5 steps, forks at R and A, last visit 24 h − 5 min before now.
    EXPECT_EQ(m.caption(m.journeys()[0]), "5 steps · 2 forks · 23 hours ago");
    // S: no forks part.
    EXPECT_EQ(m.caption(m.journeys()[1]), "2 steps · yesterday");
}

TEST_F(FlowMapModelTest, EmptyStateMessages) {
    struct Case {
        bool isPrivate;
        bool isRecording;
        const char* message;
    };
    const Case cases[] = {
        {true, true, "In private browsing the path is kept in memory only and disappears with the window."},
        {false, true, "Search or follow a link: Flow shows how each page led to the next, and where you branched off."},
        {false, false, "Flow is turned off in Settings."},
    };
    // Nodes that form no journey (a loop of parent links) still count as steps.
    FlowTrailBuilder b;
    b.add("X", "Y", 0);
    b.add("Y", "X", 1);
    // X was added before Y had a node, so its parent is set by hand here. That closes the loop and
    // leaves no node without a parent for a journey to start from.
    b.trail.nodes.front().parentID = b.ids.at("Y");
    for (const auto& c : cases) {
        auto m = model(b);
        m.setPrivate(c.isPrivate);
        m.setRecording(c.isRecording);
        EXPECT_EQ(m.emptyMessage(), c.message);
        EXPECT_EQ(m.countsLine(), "2 steps · 0 journeys");
    }
    auto m = model(twoJourneys());
    m.setRecording(false);
    EXPECT_EQ(m.emptyMessage(), std::nullopt) << "journeys show whatever the recording setting";
}

TEST_F(FlowMapModelTest, CompactListAndJourneyMenu) {
    FlowTrailBuilder b;
    b.add("R", std::nullopt, 0);
    b.add("B", "R", 4);
    b.add("A", "R", 1);  // stored after B, visited before it
    b.add("A1", "A", 3);
    auto m = model(b);
    m.setSizeClass(UserInterfaceSizeClass::compact);
    // Rows go depth first with siblings in visit order: A (minute 1) and its child A1 (3) come
    // before B (4). The depth counts the steps down from the root.
    std::vector<std::pair<std::string, int64_t>> rows;
    for (const auto& row : m.journeyRows()) rows.emplace_back(b.nameOf(row.node.id), row.depth);
    EXPECT_EQ(rows, (std::vector<std::pair<std::string, int64_t>>{{"R", 0}, {"A", 1}, {"A1", 2}, {"B", 1}}));
    EXPECT_FALSE(m.showsJourneyMenu()) << "one journey";
    b.add("S", std::nullopt, 10);
    m.setSnapshot(b.trail, std::nullopt);
    EXPECT_TRUE(m.showsJourneyMenu());
    m.setSizeClass(std::nullopt);
    EXPECT_FALSE(m.showsJourneyMenu()) << "no size class is not compact";
    m.setSizeClass(UserInterfaceSizeClass::regular);
    EXPECT_FALSE(m.isCompact());

    // The guide lines stop at eight, so depth 11 still draws 8. A row's own depth has no such cap:
    // the last of twelve chained nodes reports 11.
    const std::pair<int64_t, int64_t> guides[] = {{0, 0}, {1, 1}, {8, 8}, {11, 8}};
    for (auto [depth, count] : guides) EXPECT_EQ(FlowMapModel::depthGuides(depth), count) << depth;
    FlowTrailBuilder chain;
    chain.addChain("n", 12, std::nullopt, 0);
    auto deep = model(chain);
    EXPECT_EQ(deep.journeyRows().back().depth, 11);
}

TEST_F(FlowMapModelTest, TreeGeometry) {
    auto b = twoJourneys();
    auto m = model(b, "A1");
    // Columns are 232 apart and rows 76, plus 56 each way: 3 × 232 + 56 = 752 and 3 × 76 + 56 =
    // 284.
    EXPECT_EQ(m.canvasSize(), (FlowMapModel::Size{752, 284}));
    // A centre is 126 + 232 × column and 55 + 76 × row. R at row 1.25 gives 55 + 95 = 150, A at
    // row 0.5 gives 55 + 38 = 93.
    const std::pair<const char*, Point> centres[] = {
        {"R", {126, 150}}, {"A", {358, 93}}, {"B", {358, 207}}, {"A1", {590, 55}}, {"A2", {590, 131}}};
    for (const auto& [name, centre] : centres)
        EXPECT_EQ(FlowMapModel::cardCentre(*m.placement(b.ids.at(name))), centre) << name;

    const auto& curves = m.edgeCurves();
    ASSERT_EQ(curves.size(), 4u);
    EXPECT_EQ(b.nameOf(curves[0].edge.from) + ">" + b.nameOf(curves[0].edge.to), "R>A");
    // Cards are 196 wide, so the line leaves R's right edge at 126 + 98 = 224 and meets A's left
    // edge at 358 − 98 = 260. Both control points lie halfway, at x = 242, each at the height of
    // its own end, which makes the curve leave and arrive level.
    EXPECT_EQ(curves[0].start, (Point{224, 150}));
    EXPECT_EQ(curves[0].control1, (Point{242, 150}));
    EXPECT_EQ(curves[0].control2, (Point{242, 93}));
    EXPECT_EQ(curves[0].end, (Point{260, 93}));

    // A1 current: only the lines between path nodes are lit.
    EXPECT_EQ(m.currentPath(), (std::unordered_set<Uuid>{b.ids.at("A1"), b.ids.at("A"), b.ids.at("R")}));
    std::vector<std::string> lit;
    for (const auto& c : curves)
        if (c.onPath) lit.push_back(b.nameOf(c.edge.from) + ">" + b.nameOf(c.edge.to));
    EXPECT_EQ(lit, (std::vector<std::string>{"R>A", "A>A1"}));

    const std::pair<const char*, bool> forks[] = {{"R", true}, {"A", true}, {"B", false}, {"A1", false}, {"A2", false}};
    for (const auto& [name, fork] : forks) EXPECT_EQ(m.isFork(b.ids.at(name)), fork) << name;

    // R current: a path of one node lights no line; no current node: nothing.
    auto atRoot = model(b, "R");
    EXPECT_EQ(atRoot.currentPath().size(), 1u);
    for (const auto& c : atRoot.edgeCurves()) EXPECT_FALSE(c.onPath);
    auto nowhere = model(b);
    EXPECT_TRUE(nowhere.currentPath().empty());
    // The tab stands in the other journey: no path in this tree.
    auto elsewhere = model(b, "S1");
    // The current node stays S1 while the pick shows R's tree, so the path has to be worked out
    // against the shown tree, not the trail alone.
    elsewhere.select(b.ids.at("R"));
    EXPECT_TRUE(elsewhere.currentPath().empty());

    FlowTrailBuilder single;
    single.add("R", std::nullopt, 0);
    auto one = model(single);
    EXPECT_EQ(one.canvasSize(), (FlowMapModel::Size{288, 132}));
    EXPECT_EQ(FlowMapModel::cardCentre(one.map().placed[0]), (Point{126, 55}));
    EXPECT_TRUE(one.edgeCurves().empty());
}

// The two checks count different things. The map places an id once, so the copy of A gets no card
// and R has a single child drawn; branchesInTrail() looks at the trail, where two nodes name R as
// their parent.
TEST_F(FlowMapModelTest, TurnedAwayChildIsNoForkInTheTree) {
    FlowTrailBuilder b;
    b.add("R", std::nullopt, 0);
    b.add("A", "R", 1);
    b.addCopyOf("A", "R", 2);
    auto m = model(b);
    EXPECT_FALSE(m.isFork(b.ids.at("R")));
    EXPECT_TRUE(m.branchesInTrail(b.ids.at("R"))) << "the compact list counts the trail's children";
}

TEST_F(FlowMapModelTest, CurrentPathEndsOnAParentLoop) {
    // R's parent is its own grandchild A1: walking up from A1 comes back to it.
    FlowTrailBuilder b;
    b.add("R", "A1", 0);
    b.add("A", "R", 1);
    b.add("A1", "A", 2);
    b.trail.nodes.front().parentID = b.ids.at("A1");
    FlowMapModel m([this] { return now; });
    m.setSnapshot(b.trail, b.ids.at("A1"));
    m.select(b.ids.at("R"));
    EXPECT_EQ(m.map().placed.size(), 3u);
    // A1, A and R count once each. The walk up has to stop when R's parent leads back to A1, or it
    // would never end.
    EXPECT_EQ(m.currentPath().size(), 3u);
}

TEST_F(FlowMapModelTest, VisibleCardsAndLines) {
    FlowTrailBuilder b;
    b.addChain("n", 400, std::nullopt, 0);
    auto m = model(b);
    EXPECT_EQ(m.canvasSize(), (FlowMapModel::Size{92'856, 132}));
    // A window 600 wide from x = 23,200: column 99's card ends at 23,192 (out of
    // view) but its line to column 100 is in it; column 102 starts at 23,692.
    const auto cards = m.cardsIn({23'200, 0, 600, 132});
    std::vector<std::string> names;
    for (size_t i : cards) names.push_back(b.nameOf(m.map().placed[i].id()));
    EXPECT_EQ(names, (std::vector<std::string>{"n100", "n101", "n102"}));
    // The line leaving n102 starts at that card's right edge, 23,692 + 196 = 23,888, past the
    // window's end at 23,800, so it is left out.
    const auto lines = m.edgesIn({23'200, 0, 600, 132});
    names.clear();
    for (size_t i : lines) names.push_back(b.nameOf(m.edgeCurves()[i].edge.from));
    EXPECT_EQ(names, (std::vector<std::string>{"n99", "n100", "n101"}));
    EXPECT_TRUE(m.cardsIn({0, 200, 600, 100}).empty()) << "below the only row";

    auto forked = model(twoJourneys());
    // Only A1's card (590 ± 98, 55 ± 27) reaches the top right corner.
    const auto corner = forked.cardsIn({600, 0, 152, 40});
    ASSERT_EQ(corner.size(), 1u);
    EXPECT_EQ(forked.map().placed[corner[0]].column, 2);
}

TEST_F(FlowMapModelTest, CardEntranceAndTexts) {
    // Each column waits 0.035 longer than the one before, up to 12 × 0.035 = 0.42; column 20 gets
    // the same, so the wait stays bounded.
    const std::pair<int64_t, double> delays[] = {{0, 0}, {1, 0.035}, {12, 0.42}, {20, 0.42}};
    for (auto [column, delay] : delays) EXPECT_NEAR(FlowMapModel::entranceDelay(column), delay, 1e-12) << column;
    EXPECT_EQ(FlowMapModel::entranceOffset(MotionPolicy{}), -14);
    EXPECT_EQ(FlowMapModel::entranceOffset(MotionPolicy{.reduceMotion = true}), 0);

    FlowTrailBuilder b;
    b.add("R", std::nullopt, 0, "https://www.example.org/a?b");
    b.add("S", "R", 1, "https://www.example.org/search?q=x", FlowNode::Kind::search);
    b.add("X", "R", 2, "not an address");
    auto m = model(b, "R");
    const auto& nodes = b.trail.nodes;
    // The subtitle is the host for a page, a fixed label for a search, and empty when the text has
    // no host. The accessibility value differs: the current step is announced as such, and a
    // search gives its host.
    EXPECT_EQ(FlowMapModel::cardSubtitle(nodes[0]), "www.example.org");
    EXPECT_EQ(FlowMapModel::cardSubtitle(nodes[1]), "Quarn Search");
    EXPECT_EQ(FlowMapModel::cardSubtitle(nodes[2]), "");
    EXPECT_EQ(m.accessibilityValue(nodes[0]), "Current step");
    EXPECT_EQ(m.accessibilityValue(nodes[1]), "www.example.org");
    EXPECT_EQ(m.accessibilityValue(nodes[2]), "");

    FlowNode node = nodes[0];
    EXPECT_EQ(FlowMapModel::visitCount(node), std::nullopt);
    node.visits = 2;
    EXPECT_EQ(FlowMapModel::visitCount(node), "×2");
    node.visits = 31;
    EXPECT_EQ(FlowMapModel::visitCount(node), "×31");
}

}  // namespace
}  // namespace quarn
