/*
 * Checks the trail's in-memory operations one by one: walks over the tree, recording visits,
 * journeys, pruning, removal, and parent links that loop. TrailBuilder puts named nodes straight
 * into a trail and keeps their ids by name, so a test can set cursor entries, call one operation
 * and read the outcome as names. The shared state is the pair of node list and cursor: recording
 * reads a tab's cursor entry to place the visit, then moves it, and removal may drop it. The last
 * tests build seeded random trails and compare the fast operations with slow, plain versions
 * written here.
 */
#include "flow/FlowTrail.hpp"

#include "base/Text.hpp"
#include "base/Url.hpp"
#include "tabs/SafetyRules.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

namespace quarn {
namespace {

using namespace std::chrono;

// Counts minutes from one fixed instant, so the order of visits depends on the numbers in a test
// and not on the clock. Two nodes given the same number have exactly equal times, which the tests
// of ties need.
Date at(int minutes) {
    return Date(seconds(1'800'000'000)) + std::chrono::minutes(minutes);
}

// A trail built from named nodes: the node "a" has the address https://a.example/
// unless told otherwise, and its title is its name.
class TrailBuilder {
public:
    // Open to the tests, which set cursor entries and damage parent links directly. Nodes placed
    // here by add have not gone through recordVisit: no cursor entry is made and nothing is
    // pruned, so a trail can be built to any size first.
    FlowTrail trail;
    // Entries stay when their node leaves the trail, so a test can still ask for a removed node by
    // name. Adding a name twice makes it stand for the later node.
    std::map<std::string, Uuid> ids;

    // Appends the node, so the order of calls is the trail order that decides ties. The tab is
    // optional because a default argument cannot name the member tabA; left out, it becomes tabA
    // in the body.
    Uuid add(const std::string& name, std::optional<std::string> parent, int minutes, std::string url = "",
             std::optional<Uuid> tab = std::nullopt) {
        FlowNode node;
        node.url = url.empty() ? "https://" + name + ".example/" : url;
        node.title = name;
        // A parent name not added before gets a random id, which gives a node whose parent is not
        // in the trail. Parents that should be found must therefore be added first.
        if (parent) node.parentID = ids.contains(*parent) ? ids.at(*parent) : Uuid::random();
        node.tabID = tab ? *tab : tabA;
        node.visitedAt = at(minutes);
        trail.nodes.push_back(node);
        ids[name] = node.id;
        return node.id;
    }
    // Searches the map by value. No id and an id the builder did not make give different texts, so
    // an expected root cannot be confused with a node that points at an unknown parent.
    std::string nameOf(const std::optional<Uuid>& id) const {
        if (!id) return "(none)";
        for (const auto& [name, each] : ids)
            if (each == *id) return name;
        return "(unknown)";
    }
    // Keeps the order of the nodes, so comparing the result with a list of names checks the order
    // as well as the members.
    std::vector<std::string> names(const std::vector<FlowNode>& nodes) const {
        std::vector<std::string> out;
        for (const auto& node : nodes) out.push_back(nameOf(node.id));
        return out;
    }
    std::vector<std::string> names() const { return names(trail.nodes); }

    // Two tabs, new for each builder. Being const, they let a builder be copied into a new one but
    // not assigned over, which is why tests make a new builder per row.
    const Uuid tabA = Uuid::random();
    const Uuid tabB = Uuid::random();
};

// A trail of `count` nodes in one journey (a root and its children) in which
// a tab stands, so that pruning may not take it.
void addProtectedJourney(TrailBuilder& b, const std::string& prefix, int count, int minutes, const Uuid& tab) {
    // Only the root is recorded under the given tab; the children added next fall back to tabA.
    // Protection comes from the cursor entry at the end, not from the tab stored in the nodes.
    b.add(prefix, std::nullopt, minutes, "", tab);
    // Starts at 1 because the root already counts: a prefix "p" and a count of 3 give p, p1 and
    // p2. All have the same time, so the journey's latest visit is `minutes`.
    for (int i = 1; i < count; ++i) b.add(prefix + std::to_string(i), prefix, minutes);
    b.trail.cursor[tab] = b.ids.at(prefix);
}

// ---------------------------------------------------------------------------
// Queries
// ---------------------------------------------------------------------------

TEST(FlowTrailQueries, RootsAreNodesWithoutAParentInTheTrail) {
    // The order expected is that of the trail. A node whose parent has been removed counts as a
    // root although its parentID is still set, so an empty parentID is not the test for a root.
    TrailBuilder b;
    b.add("r", std::nullopt, 0);
    b.add("c", "r", 1);
    b.add("orphan", "removed", 2);  // its parent is gone
    EXPECT_EQ(b.names(b.trail.roots()), (std::vector<std::string>{"r", "orphan"}));
}

// x and z are both visited at 5 and must keep the order they were added in, while y at 3 moves
// ahead of them. An unstable sort could swap x and z. An unknown id gives an empty list.
TEST(FlowTrailQueries, ChildrenComeEarliestVisitFirstAndEqualTimesInTrailOrder) {
    TrailBuilder b;
    b.add("p", std::nullopt, 0);
    b.add("x", "p", 5);
    b.add("y", "p", 3);
    b.add("z", "p", 5);
    b.add("other", std::nullopt, 1);
    EXPECT_EQ(b.names(b.trail.children(b.ids["p"])), (std::vector<std::string>{"y", "x", "z"}));
    EXPECT_TRUE(b.trail.children(Uuid::random()).empty());
}

// Siblings are ordered by their own visit times, not by the latest visit below them: b at 2 comes
// before a at 1, although a's child a1 was visited at 3. Each branch is finished before the next
// one starts.
TEST(FlowTrailQueries, SubtreeWalksTheLatestBranchFirst) {
    TrailBuilder b;
    b.add("r", std::nullopt, 0);
    b.add("a", "r", 1);
    b.add("b", "r", 2);
    b.add("a1", "a", 3);
    EXPECT_EQ(b.names(b.trail.subtree(b.ids["r"])), (std::vector<std::string>{"r", "b", "a", "a1"}));
    EXPECT_EQ(b.names(b.trail.subtree(b.ids["a"])), (std::vector<std::string>{"a", "a1"}));
    EXPECT_TRUE(b.trail.subtree(Uuid::random()).empty());
}

// The chain is 2500 nodes deep. Going up from n2499, 2000 nodes reach n500 (2499 - 1999), and the
// result is then given from the top down. The node asked for is part of its own ancestry.
TEST(FlowTrailQueries, AncestryRunsFromTheTopAndIsCutAt2000) {
    TrailBuilder b;
    b.add("n0", std::nullopt, 0);
    for (int i = 1; i < 2500; ++i) b.add("n" + std::to_string(i), "n" + std::to_string(i - 1), i);

    EXPECT_EQ(b.names(b.trail.ancestry(b.ids["n0"])), std::vector<std::string>{"n0"});
    EXPECT_EQ(b.names(b.trail.ancestry(b.ids["n2"])), (std::vector<std::string>{"n0", "n1", "n2"}));
    const auto cut = b.trail.ancestry(b.ids["n2499"]);
    ASSERT_EQ(cut.size(), 2000u);
    EXPECT_EQ(b.nameOf(cut.front().id), "n500");
    // n500 still names n499 as its parent, so a caller must not take the first node of an ancestry
    // for a root without looking at parentID.
    EXPECT_TRUE(cut.front().parentID) << "the cut chain does not start at a root";
    EXPECT_EQ(b.nameOf(cut.back().id), "n2499");
    EXPECT_TRUE(b.trail.ancestry(Uuid::random()).empty());
}

// The title wins when there is one. Without it a search node shows its decoded query, then the
// host is tried with its www kept, and an address without a host, such as a mailto one, is shown
// whole.
TEST(FlowTrailQueries, DisplayTitleFallsBackToQueryHostAndAddress) {
    const struct {
        const char* url;
        const char* title;
        FlowNode::Kind kind;
        const char* expected;
    } cases[] = {
        {"https://example.com/a", "A page", FlowNode::Kind::page, "A page"},
        {"zododezozod://results?q=black%20holes", "", FlowNode::Kind::search, "black holes"},
        {"zododezozod://results", "", FlowNode::Kind::search, "results"},  // no query: the host
        {"https://www.example.com/a", "", FlowNode::Kind::page, "www.example.com"},
        {"mailto:someone@example.com", "", FlowNode::Kind::page, "mailto:someone@example.com"},
        {"not an address", "", FlowNode::Kind::page, "not an address"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // The kind is set by hand and not worked out from the address, so these rows depend on
        // displayTitle alone.
        FlowNode node{.url = c.url, .title = c.title, .kind = c.kind};
        EXPECT_EQ(node.displayTitle(), c.expected);
    }
}

// The scheme and the file extension are compared without regard to case, and the extension is read
// from the path only: "?download=1" and "#chapter2" do not hide it. A slash after "reports.pdf"
// makes it a folder, hence a page.
TEST(FlowTrailQueries, KindForURL) {
    const struct {
        const char* url;
        FlowNode::Kind expected;
    } cases[] = {
        {"zododezozod://results?q=x", FlowNode::Kind::search},
        {"ZODODEZOZOD://results?q=x", FlowNode::Kind::search},
        {"https://example.com/paper.PDF", FlowNode::Kind::document},
        {"https://example.com/files/deck.pptx?download=1", FlowNode::Kind::document},
        {"https://example.com/book.epub#chapter2", FlowNode::Kind::document},
        {"https://example.com/index.html", FlowNode::Kind::page},
        {"https://example.com/reports.pdf/", FlowNode::Kind::page},  // a folder
        {"https://example.com/", FlowNode::Kind::page},
        {"not an address", FlowNode::Kind::page},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(FlowNode::Kind::forURL(c.url), c.expected);
    }
}

// ---------------------------------------------------------------------------
// Recording
// ---------------------------------------------------------------------------

TEST(FlowTrailRecording, RecordVisitRows) {
    // r ─┬─ x  (https://x.example/, visited at 20)
    //    └─ x2 (https://x.example/, visited at 10) ── d ── g
    // t: a journey of its own, recorded earlier by tab A; o: recorded by tab B.
    const auto build = [] {
        // Built anew for each row, since recordVisit changes the trail. x stands before x2 in the
        // trail but was visited later, so the row that expects x2 shows that the visit time
        // decides and not the position.
        TrailBuilder b;
        b.add("r", std::nullopt, 0);
        b.add("x", "r", 20);
        b.add("x2", "r", 10, "https://x.example/");
        b.add("d", "x2", 30);
        b.add("g", "d", 40);
        b.add("o", std::nullopt, 50, "", b.tabB);
        b.add("t", std::nullopt, 5);
        // Gives the opened row an opener with a place of its own, and lets the other rows check
        // that a visit in one tab leaves another tab's entry alone.
        b.trail.cursor[b.tabB] = b.ids["o"];
        return b;
    };
    // A fresh tab has no node and no cursor entry in the trail, as is the case when a page has
    // just been opened in a new tab.
    enum class Tab { a, fresh };
    const struct {
        const char* name;
        const char* cursor;  // the tab's current node; "gone": a node no longer in the trail
        const char* url;
        FlowTransition::Kind transition;
        const char* countedOn;  // nullptr: a node is added
        // Read only when countedOn is nullptr. In the rows that count a visit on an existing node
        // it says nothing about that node's parent.
        const char* parent;     // of the added node; nullptr: a root
        Tab tab = Tab::a;
    } rows[] = {
        {"reload", "r", "https://r.example/", FlowTransition::Kind::revisit, "r", nullptr},
        {"same address, typed", "r", "https://r.example/", FlowTransition::Kind::typed, "r", nullptr},
        {"link to a child's address: the earlier visited child", "r", "https://x.example/",
         FlowTransition::Kind::link, "x2", nullptr},
        {"link to a new address", "r", "https://new.example/", FlowTransition::Kind::link, nullptr, "r"},
        {"link to an address only a grandchild has", "r", "https://g.example/", FlowTransition::Kind::link, nullptr,
         "r"},
        {"typed address already in the trail", "d", "https://x.example/", FlowTransition::Kind::typed, nullptr,
         nullptr},
        {"back up to an ancestor", "g", "https://r.example/", FlowTransition::Kind::revisit, "r", nullptr},
        {"forward down to a descendant", "r", "https://g.example/", FlowTransition::Kind::revisit, "g", nullptr},
        {"revisit of this tab's page elsewhere", "d", "https://t.example/", FlowTransition::Kind::revisit, "t",
         nullptr},
        {"revisit of another tab's page", "d", "https://o.example/", FlowTransition::Kind::revisit, nullptr, "d"},
        {"revisit of a new address", nullptr, "https://new.example/", FlowTransition::Kind::revisit, nullptr,
         nullptr},
        {"opened from tab B, on the opener's address", nullptr, "https://o.example/", FlowTransition::Kind::opened,
         nullptr, "o", Tab::fresh},
        {"link without a cursor", nullptr, "https://x.example/", FlowTransition::Kind::link, nullptr, nullptr},
        {"link from a node that is gone", "gone", "https://x.example/", FlowTransition::Kind::link, nullptr,
         nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TrailBuilder b = build();
        const Uuid tab = row.tab == Tab::a ? b.tabA : Uuid::random();
        // "gone" makes an entry that exists but leads to no node. This is a different case from a
        // row with no cursor, where the tab has no entry, though a link ends as a root in both.
        if (row.cursor) b.trail.cursor[tab] = std::string(row.cursor) == "gone" ? Uuid::random() : b.ids[row.cursor];
        // Copied before the visit, because the checks below compare the number of nodes and tab
        // B's place with what they were.
        const FlowTrail before = b.trail;
        FlowTransition transition{row.transition, std::nullopt};
        // An opened transition must carry the opener's tab, which the rows cannot hold since tab
        // ids differ for each builder. The row names only the kind, and tab B is filled in here.
        if (row.transition == FlowTransition::Kind::opened) transition = FlowTransition::opened(b.tabB);

        // Minute 100 is later than any visit built above, so visitedAt shows whether the visit was
        // taken up. The empty title lets the counted rows check that the old title survives.
        const FlowNode result = b.trail.recordVisit(row.url, "", tab, transition, at(100));

        // Holds whether the visit was counted or added: afterwards the tab stands on the returned
        // node, from which its next visit is placed.
        EXPECT_EQ(b.trail.cursor.at(tab), result.id);
        EXPECT_EQ(b.trail.cursor.at(b.tabB), before.cursor.at(b.tabB)) << "other tabs keep their place";
        if (row.countedOn) {
            EXPECT_EQ(b.nameOf(result.id), row.countedOn);
            // A node starts with one visit, so one more makes two. The returned value must also
            // equal the node stored in the trail, which the last check of this branch covers.
            EXPECT_EQ(result.visits, 2);
            EXPECT_EQ(result.visitedAt, at(100));
            EXPECT_EQ(result.title, row.countedOn) << "an empty title keeps the old one";
            EXPECT_EQ(b.trail.nodes.size(), before.nodes.size());
            EXPECT_EQ(*b.trail.node(result.id), result);
        } else {
            ASSERT_EQ(b.trail.nodes.size(), before.nodes.size() + 1);
            // New nodes go to the end of the list. Pruning depends on that, as it breaks ties by
            // position and its hard cut keeps the end of the list.
            EXPECT_EQ(b.trail.nodes.back(), result);
            EXPECT_EQ(result.url, row.url);
            EXPECT_EQ(result.visits, 1);
            EXPECT_EQ(result.tabID, tab);
            // A parent that the builder does not know would read "(unknown)" and fail here. So a
            // link from a node that is gone must leave parentID empty instead of keeping the lost
            // id.
            EXPECT_EQ(b.nameOf(result.parentID), row.parent ? row.parent : "(none)");
        }
    }
}

// The opener's entry is copied into parentID without checking that its node exists. This differs
// from a link followed in the tab itself, where a lost cursor node gives no parent. Such a page
// still counts as a root, because its parent is not in the trail.
TEST(FlowTrailRecording, AnOpenerEntryIsUsedEvenWhenItsNodeIsGone) {
    TrailBuilder b;
    b.add("r", std::nullopt, 0);
    const Uuid gone = Uuid::random();
    b.trail.cursor[b.tabB] = gone;
    const auto added = b.trail.recordVisit("https://new.example/", "New", b.tabA, FlowTransition::opened(b.tabB), at(1));
    EXPECT_EQ(added.parentID, gone);
    EXPECT_EQ(added.title, "New");

    // An opener without an entry: the tab's own current node, else none.
    TrailBuilder c;
    // Tab B has no entry in this trail. Tab A falls back to its own node r, whereas the random tab
    // in the second call has nothing to fall back to and starts a root, even though its address is
    // already in the trail.
    c.add("r", std::nullopt, 0);
    c.trail.cursor[c.tabA] = c.ids["r"];
    EXPECT_EQ(c.trail.recordVisit("https://n.example/", "", c.tabA, FlowTransition::opened(c.tabB), at(1)).parentID,
              c.ids["r"]);
    EXPECT_EQ(c.trail.recordVisit("https://n.example/", "", Uuid::random(), FlowTransition::opened(c.tabB), at(2))
                  .parentID,
              std::nullopt);
}

TEST(FlowTrailRecording, ARecordedVisitTakesTheNewTitleAndKind) {
    FlowTrail trail;
    const Uuid tab = Uuid::random();
    const auto search =
        trail.recordVisit("zododezozod://results?q=moths", "moths", tab, FlowTransition::typed(), at(0));
    EXPECT_EQ(search.kind, FlowNode::Kind::search);
    // The typed search left the tab's cursor on its node, so the linked document becomes its
    // child. The kind comes from the address, as the caller passes none.
    const auto paper = trail.recordVisit("https://example.com/paper.pdf", "", tab, FlowTransition::link(), at(1));
    EXPECT_EQ(paper.kind, FlowNode::Kind::document);
    EXPECT_EQ(paper.parentID, search.id);
    // The address is that of the node the tab already stands on, so the visit is counted there
    // although it is a link. A title that is not empty replaces the blank one.
    const auto again = trail.recordVisit("https://example.com/paper.pdf", "Paper", tab, FlowTransition::link(), at(2));
    EXPECT_EQ(again.id, paper.id);
    EXPECT_EQ(again.title, "Paper");
    EXPECT_EQ(again.visits, 2);
}

TEST(FlowTrailRecording, UpdateTitleAndMoveCursor) {
    TrailBuilder b;
    b.add("r", std::nullopt, 0);
    b.add("c", "r", 1);
    b.trail.cursor[b.tabA] = b.ids["c"];
    const FlowTrail original = b.trail;

    // Three calls that must change nothing: an empty title, a tab without a cursor entry, and a
    // title equal to the present one. Whole trails are compared, so an accidental cursor entry
    // would show too.
    const struct {
        const char* title;
        Uuid tab;
    } unchanged[] = {{"", b.tabA}, {"New", b.tabB}, {"c", b.tabA}};
    for (const auto& c : unchanged) {
        SCOPED_TRACE(c.title);
        b.trail.updateTitle(c.title, c.tab);
        EXPECT_EQ(b.trail, original);
    }
    // The entry is put in only for this call and erased before the comparison, since trails with
    // different cursors are not equal.
    b.trail.cursor[b.tabB] = Uuid::random();  // a node that is gone
    b.trail.updateTitle("New", b.tabB);
    b.trail.cursor.erase(b.tabB);
    EXPECT_EQ(b.trail, original);

    b.trail.updateTitle("New", b.tabA);
    EXPECT_EQ(b.trail.node(b.ids["c"])->title, "New");
    EXPECT_EQ(b.trail.node(b.ids["r"])->title, "r");

    // A move to an id that is not in the trail is ignored and the tab stays at c. A move to a
    // known node works also for a tab that had no entry, as tab B shows below.
    b.trail.moveCursor(b.tabA, Uuid::random());
    EXPECT_EQ(b.trail.cursor.at(b.tabA), b.ids["c"]);
    b.trail.moveCursor(b.tabA, b.ids["r"]);
    EXPECT_EQ(b.trail.cursor.at(b.tabA), b.ids["r"]);
    b.trail.moveCursor(b.tabB, b.ids["c"]);
    EXPECT_EQ(b.trail.cursor.at(b.tabB), b.ids["c"]);
    // A cursor moved back to a step counts the next visit there instead of adding a node.
    const auto counted = b.trail.recordVisit("https://c.example/", "", b.tabB, FlowTransition::typed(), at(5));
    EXPECT_EQ(counted.id, b.ids["c"]);
    EXPECT_EQ(b.trail.nodes.size(), 2u);
}

// ---------------------------------------------------------------------------
// Journeys
// ---------------------------------------------------------------------------

TEST(FlowTrailJourneys, LatestJourneyFirstWithCountsAndForks) {
    // r1 holds six nodes: itself, a, b and the three leaves. It has two forks, r1 with two
    // children and b with three; a fork counts once however many children it has. Its last visit
    // is that of the leaves, at 10:03.
    TrailBuilder b;
    b.add("r1", std::nullopt, 10 * 60);
    b.add("a", "r1", 10 * 60 + 1);
    b.add("b", "r1", 10 * 60 + 2);
    for (const char* leaf : {"b1", "b2", "b3"}) b.add(leaf, "b", 10 * 60 + 3);
    b.add("r2", std::nullopt, 11 * 60);
    b.add("single", std::nullopt, 9 * 60);

    const auto journeys = b.trail.makeJourneys();
    ASSERT_EQ(journeys.size(), 3u);
    EXPECT_EQ(b.nameOf(journeys[0].id()), "r2");
    EXPECT_EQ(journeys[0].nodeCount, 1);
    EXPECT_EQ(journeys[0].branchCount, 0);
    EXPECT_EQ(b.nameOf(journeys[1].id()), "r1");
    EXPECT_EQ(journeys[1].nodeCount, 6);
    EXPECT_EQ(journeys[1].branchCount, 2);
    EXPECT_EQ(journeys[1].lastVisit, at(10 * 60 + 3));
    EXPECT_EQ(b.nameOf(journeys[2].id()), "single");
    // Asking for one journey by its root must give the same value as the list does, so the two
    // ways of working it out cannot drift apart.
    EXPECT_EQ(journeys[1], b.trail.journey(*b.trail.node(b.ids["r1"])));

    // A visit deep in an old journey brings the whole journey to the front.
    b.trail.cursor[b.tabA] = b.ids["a"];
    // b3 is neither above nor below a, where the tab stands. It is found because the same tab
    // recorded it, so the visit is counted there and r1's last visit becomes 12:00, past r2's
    // 11:00.
    b.trail.recordVisit("https://b3.example/", "", b.tabA, FlowTransition::revisit(), at(12 * 60));
    EXPECT_EQ(b.nameOf(b.trail.makeJourneys()[0].id()), "r1");
    EXPECT_TRUE(FlowTrail{}.makeJourneys().empty());
}

// ---------------------------------------------------------------------------
// Pruning
// ---------------------------------------------------------------------------

TEST(FlowTrailPruning, TheOldestUnprotectedJourneyGoesAt501) {
    // Three old nodes and 497 protected ones make 500, which is still allowed. The recorded page
    // is number 501, so the old journey goes as a whole and 498 are left, below the limit.
    // Journeys are not trimmed node by node.
    TrailBuilder b;
    b.add("old", std::nullopt, 0);
    b.add("old1", "old", 1);
    b.add("old2", "old", 2);
    addProtectedJourney(b, "p", 497, 100, b.tabA);
    ASSERT_EQ(b.trail.nodes.size(), 500u);
    b.trail.recordVisit("https://new.example/", "", b.tabA, FlowTransition::link(), at(200));
    EXPECT_EQ(b.trail.nodes.size(), 498u);
    EXPECT_FALSE(b.trail.node(b.ids["old"]));
    EXPECT_FALSE(b.trail.node(b.ids["old2"]));
}

// 501 nodes are one too many, and removing a single one-node journey is enough. Journeys are
// listed latest first with ties in trail order and taken from the back, so "second" goes and
// "first" stays.
TEST(FlowTrailPruning, OfTwoEquallyOldJourneysTheLaterRecordedGoesFirst) {
    TrailBuilder b;
    b.add("first", std::nullopt, 0);
    b.add("second", std::nullopt, 0);
    addProtectedJourney(b, "p", 498, 100, b.tabA);
    b.trail.recordVisit("https://new.example/", "", b.tabA, FlowTransition::link(), at(200));
    EXPECT_EQ(b.trail.nodes.size(), 500u);
    EXPECT_TRUE(b.trail.node(b.ids["first"]));
    EXPECT_FALSE(b.trail.node(b.ids["second"]));
}

TEST(FlowTrailPruning, ProtectedJourneysMeetTheHardLimit) {
    const struct {
        int before;
        size_t after;
    } rows[] = {{1000, 500}, {999, 1000}};
    // With 1000 nodes the new one makes 1001, and the first 501 in the list are cut: all 500 of p
    // and the root q. With 999 it makes 1000, which is kept whole because both journeys are
    // protected.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.before);
        TrailBuilder b;
        addProtectedJourney(b, "p", row.before / 2, 0, b.tabB);
        addProtectedJourney(b, "q", row.before - row.before / 2, 100, b.tabA);
        // Saved before tab A is moved to q1; only tab B's entry is compared with it later. From q1
        // the link adds a child, and tab A then stands on the new page.
        const auto cursor = b.trail.cursor;
        b.trail.cursor[b.tabA] = b.ids["q1"];
        b.trail.recordVisit("https://new.example/", "", b.tabA, FlowTransition::link(), at(200));
        EXPECT_EQ(b.trail.nodes.size(), row.after);
        EXPECT_EQ(b.trail.nodes.back().url, "https://new.example/");
        EXPECT_EQ(b.trail.cursor.at(b.tabB), cursor.at(b.tabB)) << "the cut touches no cursor entry";
        if (row.after == 500) {
            // The journey's root went with the cut: tab B stands nowhere now.
            EXPECT_FALSE(b.trail.node(b.trail.cursor.at(b.tabB)));
            // Tab B's entry still names the root that was cut. Recording must treat it as no place
            // at all, so the page becomes a root with an empty parentID.
            const auto next = b.trail.recordVisit("https://next.example/", "", b.tabB, FlowTransition::link(), at(201));
            EXPECT_EQ(next.parentID, std::nullopt);
        }
    }
}

// ---------------------------------------------------------------------------
// Removal
// ---------------------------------------------------------------------------

TEST(FlowTrailRemoval, RemoveJourneyTakesTheSubtreeAndItsCursorEntries) {
    TrailBuilder b;
    b.add("r", std::nullopt, 0);
    b.add("a", "r", 1);
    b.add("a1", "a", 2);
    b.add("s", std::nullopt, 3);
    b.trail.cursor[b.tabA] = b.ids["a1"];
    b.trail.cursor[b.tabB] = b.ids["s"];
    const FlowTrail original = b.trail;

    // An id that is not in the trail leaves both the nodes and the cursor untouched.
    b.trail.removeJourney(Uuid::random());
    EXPECT_EQ(b.trail, original);

    // Read before the removal, as the journey cannot be looked up once its root is gone. It is 3
    // here, which leaves one of four nodes. Tab A loses its entry because a1 went; tab B stands in
    // s and keeps its own.
    const auto count = b.trail.journey(*b.trail.node(b.ids["r"])).nodeCount;
    b.trail.removeJourney(b.ids["r"]);
    EXPECT_EQ(b.trail.nodes.size(), original.nodes.size() - static_cast<size_t>(count));
    EXPECT_EQ(b.names(), std::vector<std::string>{"s"});
    EXPECT_FALSE(b.trail.cursor.contains(b.tabA));
    EXPECT_TRUE(b.trail.cursor.contains(b.tabB));
}

TEST(FlowTrailRemoval, RemovedPagesHandTheirChildrenToTheNearestAncestorThatStays) {
    const struct {
        const char* name;
        std::vector<std::string> removedURLs;  // one removal each, in this order
        std::map<std::string, std::string> parents;  // of the nodes left; "" for a root
    } rows[] = {
        {"a middle page", {"https://a.example/"}, {{"r", ""}, {"b", "r"}, {"c", "b"}}},
        {"the root", {"https://r.example/"}, {{"a", ""}, {"b", "a"}, {"c", "b"}}},
        {"two in turn", {"https://a.example/", "https://b.example/"}, {{"r", ""}, {"c", "r"}}},
        {"two in turn, other order", {"https://b.example/", "https://a.example/"}, {{"r", ""}, {"c", "r"}}},
        // A page opened in a new tab from a page of the same address: parent and child go together.
        {"a parent and its child of one address", {"https://same.example/"}, {{"r", ""}, {"c", "r"}}},
        {"an address nothing has", {"https://none.example/"},
         {{"r", ""}, {"a", "r"}, {"b", "a"}, {"c", "b"}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TrailBuilder b;
        b.add("r", std::nullopt, 0);
        // The chain is r, a, b, c in every row. In this one row a and b share the address to be
        // removed, so c has to skip both and end under r, not under the equally removed a.
        const bool same = row.removedURLs[0] == "https://same.example/";
        b.add("a", "r", 1, same ? "https://same.example/" : "");
        b.add("b", "a", 2, same ? "https://same.example/" : "");
        b.add("c", "b", 3);
        for (const auto& address : row.removedURLs) b.trail.removeURL(address);

        // A root must have its parentID cleared, not left pointing at a removed page: the builder
        // remembers removed names, so a leftover link would show here as "r" and not as "".
        std::map<std::string, std::string> parents;
        for (const auto& node : b.trail.nodes)
            parents[b.nameOf(node.id)] = node.parentID ? b.nameOf(node.parentID) : "";
        EXPECT_EQ(parents, row.parents);
    }
}

// Both x and x2 go in one call although they are in different journeys, and keep moves up from x2
// to s. Tab A stood on x2 and loses its entry, so its next link starts a root; tab B on keep is
// not affected.
TEST(FlowTrailRemoval, RemoveURLTakesEveryNodeOfTheAddressAndItsCursorEntries) {
    TrailBuilder b;
    b.add("r", std::nullopt, 0);
    b.add("x", "r", 1, "https://x.example/");
    b.add("s", std::nullopt, 2);
    b.add("x2", "s", 3, "https://x.example/");
    b.add("keep", "x2", 4);
    b.trail.cursor[b.tabA] = b.ids["x2"];
    b.trail.cursor[b.tabB] = b.ids["keep"];
    b.trail.removeURL("https://x.example/");
    EXPECT_EQ(b.names(), (std::vector<std::string>{"r", "s", "keep"}));
    EXPECT_EQ(b.trail.node(b.ids["keep"])->parentID, b.ids["s"]);
    EXPECT_FALSE(b.trail.cursor.contains(b.tabA));
    EXPECT_TRUE(b.trail.cursor.contains(b.tabB));
    const auto next = b.trail.recordVisit("https://n.example/", "", b.tabA, FlowTransition::link(), at(10));
    EXPECT_EQ(next.parentID, std::nullopt);
}

TEST(FlowTrailRemoval, ForgetSiteTakesTheWholeSiteButNotLookAlikes) {
    TrailBuilder b;
    b.add("start", std::nullopt, 0, "https://start.example/");
    b.add("www", "start", 1, "https://www.shop.com/a");
    b.add("apex", "www", 2, "https://shop.com/");
    b.add("sub", "apex", 3, "https://deep.m.SHOP.com/b");
    b.add("lookalike", "sub", 4, "https://myshop.com/");
    b.add("search", "lookalike", 5, "zododezozod://results?q=shop.com");
    b.add("other", std::nullopt, 6, "https://shop.com.evil.example/");
    // The host is reduced to its site, shop.com in lower case, and matched as a whole host or
    // after a dot. So deep.m.SHOP.com goes, while myshop.com, the search for shop.com (its host is
    // results) and shop.com.evil.example stay.
    b.trail.forgetSite("WWW.shop.com");
    EXPECT_EQ(b.names(), (std::vector<std::string>{"start", "lookalike", "search", "other"}));
    EXPECT_EQ(b.trail.node(b.ids["lookalike"])->parentID, b.ids["start"]) << "the whole run of site pages is bridged";
}

// github.io and co.uk are public suffixes, so the site is one label longer: alice.github.io and
// example.co.uk. Taking just the last two labels would remove bob and other.co.uk as well.
TEST(FlowTrailRemoval, ForgetSiteUnderAPublicSuffixKeepsTheNeighbours) {
    TrailBuilder b;
    b.add("alice", std::nullopt, 0, "https://alice.github.io/");
    b.add("bob", std::nullopt, 1, "https://bob.github.io/");
    b.add("uk", std::nullopt, 2, "https://shop.example.co.uk/");
    b.add("uk2", std::nullopt, 3, "https://other.co.uk/");
    b.trail.forgetSite("www.alice.github.io");
    b.trail.forgetSite("example.co.uk");
    EXPECT_EQ(b.names(), (std::vector<std::string>{"bob", "uk2"}));
}

// ---------------------------------------------------------------------------
// A damaged trail with parent loops
// ---------------------------------------------------------------------------

TEST(FlowTrailLoops, WalksEndOnSelfParentedNodesAndCycles) {
    TrailBuilder b;
    b.add("root", std::nullopt, 0);
    // The link to itself can be set only after the node exists, since its id is made with it.
    // nodes.back() is that node as long as nothing is added in between.
    const Uuid self = b.add("self", std::nullopt, 1);
    b.trail.nodes.back().parentID = self;
    b.add("c1", std::nullopt, 2);
    b.add("c2", "c1", 3);
    // Index 2 is c1, after root and self, so the order of the calls above matters. c3 hangs below
    // the cycle and gives a walk that enters it from outside.
    b.trail.nodes[2].parentID = b.ids["c2"];  // c1 <-> c2
    b.add("c3", "c2", 4);
    for (int i = 0; i < 600; ++i) b.add("filler" + std::to_string(i), std::nullopt, 5);

    // A walk downwards lists each id once, and so ends after a node that is its own child and
    // after a full turn of the cycle.
    EXPECT_EQ(b.names(b.trail.subtree(self)), std::vector<std::string>{"self"});
    EXPECT_EQ(b.names(b.trail.subtree(b.ids["c1"])), (std::vector<std::string>{"c1", "c2", "c3"}));
    // Upwards the walk does go round: c3, c2, c1, c2 and so on until the limit stops it. The
    // result therefore repeats nodes, and its length is the limit.
    EXPECT_EQ(b.trail.ancestry(b.ids["c3"]).size(), FlowTrail::kAncestryLimit);
    // These are root and the 600 fillers. self and the cycle start no journey, because each of
    // their nodes has a parent that is in the trail.
    EXPECT_EQ(b.trail.makeJourneys().size(), 601u);

    // Back in a looping journey, then pruning with a tab standing in the loop.
    b.trail.cursor[b.tabA] = b.ids["c3"];
    const auto counted = b.trail.recordVisit("https://c1.example/", "", b.tabA, FlowTransition::revisit(), at(9));
    EXPECT_EQ(counted.id, b.ids["c1"]);
    // The trail has 605 nodes and this new address makes 606, so pruning runs while the tab stands
    // below c1. The call must end despite the cycle, and room has to come from the other journeys.
    b.trail.recordVisit("https://nowhere.example/", "", b.tabA, FlowTransition::revisit(), at(10));
    EXPECT_LE(b.trail.nodes.size(), 500u + 4u);
    EXPECT_TRUE(b.trail.node(b.ids["c1"])) << "the journey the tab stands in is protected";

    b.trail.removeJourney(self);
    // Removal may start at any node of a cycle: from c2 the walk reaches c1 and c3 as well, so the
    // whole loop goes.
    b.trail.removeJourney(b.ids["c2"]);
    EXPECT_FALSE(b.trail.node(self));
    EXPECT_FALSE(b.trail.node(b.ids["c1"]));
    EXPECT_FALSE(b.trail.node(b.ids["c3"]));
    b.trail.removeURL("https://root.example/");
}

// A plain reading of the journey and pruning rules, a scan of the nodes per
// step, to hold the indexed operations to on awkward trails.
namespace reference {

// Where an id is repeated, the first node in the list stands for it. The pointer leads into
// t.nodes and is good only until that list changes; a missing id and an unknown one both give
// nullptr.
const FlowNode* first(const FlowTrail& t, const std::optional<Uuid>& id) {
    if (!id) return nullptr;
    for (const auto& n : t.nodes)
        if (n.id == *id) return &n;
    return nullptr;
}

// The first nodes of the ids reached from `id`, each id once, latest child first.
std::vector<const FlowNode*> subtree(const FlowTrail& t, const Uuid& id) {
    std::vector<const FlowNode*> result;
    std::set<Uuid> seen;
    // Children are pushed earliest first and taken from the end, which gives the latest branch
    // first. An id is checked when it is taken and not when pushed, since a cycle or a repeated id
    // can push it more than once.
    std::vector<const FlowNode*> stack;
    if (auto* start = first(t, id)) stack.push_back(start);
    while (!stack.empty()) {
        const FlowNode* next = stack.back();
        stack.pop_back();
        if (!seen.insert(next->id).second) continue;
        result.push_back(next);
        for (const auto& child : t.children(next->id)) stack.push_back(first(t, child.id));
    }
    return result;
}

// The root is kept as it was passed in, but the members are found through its id. When the id is
// repeated, the walk may start from another node than the one given.
FlowJourney journey(const FlowTrail& t, const FlowNode& root) {
    FlowJourney j{.root = root, .lastVisit = root.visitedAt};
    const auto members = subtree(t, root.id);
    std::set<Uuid> inside;
    for (auto* m : members) inside.insert(m->id);
    j.nodeCount = static_cast<int64_t>(members.size());
    // The latest visit of its members; the root's own time only when its id is gone.
    if (!members.empty()) j.lastVisit = members.front()->visitedAt;
    for (auto* m : members) j.lastVisit = std::max(j.lastVisit, m->visitedAt);
    for (auto* m : members) {
        // Children that are members: the first node of their id, and inside.
        int count = 0;
        for (const auto& n : t.nodes)
            if (n.parentID == m->id && first(t, n.id) == &n && inside.contains(n.id)) ++count;
        // A node that is its own parent counts as one of its children here, so a single further
        // child already makes it a fork.
        if (count >= 2) ++j.branchCount;
    }
    return j;
}

std::vector<FlowJourney> journeys(const FlowTrail& t) {
    std::vector<FlowJourney> list;
    for (const auto& n : t.nodes)
        if (!first(t, n.parentID)) list.push_back(journey(t, n));
    // Latest journey first. The sort must be stable, as journeys with the same last visit keep
    // their trail order and prune depends on that to choose between them.
    std::ranges::stable_sort(list, std::ranges::greater{}, &FlowJourney::lastVisit);
    return list;
}

// Gives how many nodes the journeys left before the hard cut.
size_t prune(FlowTrail& t) {
    // At the soft limit exactly nothing happens; in particular no cursor entry is dropped.
    if (t.nodes.size() <= FlowTrail::kSoftLimit) return t.nodes.size();
    std::set<Uuid> protectedRoots;
    for (const auto& [tab, id] : t.cursor) {
        const FlowNode* top = nullptr;
        size_t steps = 0;
        // Climbs from the tab's node to the top of its journey. The limit on steps ends the climb
        // in a cycle, and a cursor entry whose node is gone gives no top and protects nothing.
        for (auto* at = first(t, id); at && steps < FlowTrail::kAncestryLimit; at = first(t, at->parentID), ++steps)
            top = at;
        if (top) protectedRoots.insert(top->id);
    }
    std::set<Uuid> removed;
    size_t count = t.nodes.size();
    // Worked out once, before anything is removed. Each entry holds a copy of its root, and
    // walking the list from the back meets the journey with the oldest last visit first.
    const auto list = journeys(t);
    for (auto it = list.rbegin(); it != list.rend() && count > FlowTrail::kSoftLimit; ++it) {
        if (protectedRoots.contains(it->id())) continue;
        // Removal goes by id, so repeated nodes leave together and the count drops by their
        // number. An id that two journeys share is counted only the first time; otherwise the
        // count would fall too far and pruning would stop early.
        for (auto* m : subtree(t, it->id()))
            if (removed.insert(m->id).second)
                count -= static_cast<size_t>(std::ranges::count(t.nodes, m->id, &FlowNode::id));
    }
    std::erase_if(t.nodes, [&](const FlowNode& n) { return removed.contains(n.id); });
    // Taking journeys also takes the cursor entries that point into them. The hard cut below
    // leaves the cursor as it is, even where its nodes are gone.
    std::erase_if(t.cursor, [&](const auto& entry) { return removed.contains(entry.second); });
    const size_t left = t.nodes.size();
    // Looks at the size after whole journeys have been taken, so it applies only when protected
    // ones alone are still too many. It keeps the end of the list, the nodes recorded last, and
    // may split a journey.
    if (t.nodes.size() >= FlowTrail::kHardLimit)
        t.nodes.erase(t.nodes.begin(), t.nodes.end() - FlowTrail::kKeptAfterHardLimit);
    return left;
}

}  // namespace reference

// Random forests with the damage a file may hold: self-parented nodes,
// repeated ids, parents recorded after their children and cycles; also parents
// that are gone and equal visit times. Without the damage, the trail is as
// recording leaves it (each parent before its children), which journeys and
// pruning take a shorter way through: one sort of damage alone must turn that
// way off. With small journeys and a tab in most of them, pruning takes the few
// others and cannot get below the hard limit: both cuts fall together.
TEST(FlowTrailReference, IndexedJourneysAndPruningMatchAPlainScan) {
    // A fixed seed gives the same trails on each run, so a failure named by kind, size and round
    // can be repeated. Adding or moving a call to random() changes the trails that follow.
    std::mt19937 random(7);
    // The first three are rolls out of 20. The last two lie below them, so they can never equal a
    // roll of damage: with kNoDamage each such roll is turned into a plain root.
    constexpr unsigned kSelfParent = 14, kRepeatedID = 15, kLaterParent = 16, kAnyDamage = 0, kNoDamage = 1;
    const struct {
        const char* name;
        unsigned damage;       // kAnyDamage, kNoDamage or the one roll of damage allowed
        unsigned parentRolls;  // of 20 rolls, those below this give an earlier parent (13: one that is gone)
        bool tabPerNode;       // each cursor entry its own tab, on about five nodes in six
    } kinds[] = {{"damaged", kAnyDamage, 13, false},
                 {"recorded", kNoDamage, 13, false},
                 {"self-parented only", kSelfParent, 13, false},
                 {"repeated ids only", kRepeatedID, 13, false},
                 {"later parents only", kLaterParent, 13, false},
                 {"recorded, many tabs", kNoDamage, 13, true},
                 {"damaged, many tabs", kAnyDamage, 13, true}};
    int bothCuts = 0;  // prunings that took journeys and then cut the oldest nodes
    // The sizes lie below the soft limit, just above it, and around and above the hard one, so
    // each way through pruning is met.
    for (const auto& kind : kinds)
    for (const size_t size : {40u, 501u, 620u, 1001u, 1100u}) {
        for (int round = 0; round < 3; ++round) {
            FlowTrail trail;
            std::vector<Uuid> tabs(6);
            for (auto& tab : tabs) tab = Uuid::random();
            for (size_t i = 0; i < size; ++i) {
                FlowNode node;
                node.url = "https://example.com/" + std::to_string(random() % 50);
                node.visitedAt = at(static_cast<int>(random() % 200));
                auto roll = random() % 20;
                const bool damage = roll >= kSelfParent && roll <= kLaterParent;
                if (damage && kind.damage != kAnyDamage && roll != kind.damage) roll = 19;  // a plain root instead
                // The check for i keeps the first node from taking a remainder by zero. A parent
                // drawn from the nodes so far comes earlier in the list, as it would when
                // recorded.
                if (i > 0 && roll < kind.parentRolls) node.parentID = trail.nodes[random() % i].id;
                else if (roll == 13) node.parentID = Uuid::random();  // gone
                else if (roll == kSelfParent) node.parentID = node.id;
                // The copied id is set before the node is stored or given a cursor entry, so both
                // use it. Lookups by this id then find the earlier node.
                if (i > 0 && roll == kRepeatedID) node.id = trail.nodes[random() % i].id;
                if (i > 0 && roll == kLaterParent) trail.nodes[random() % i].parentID = node.id;  // may close a cycle
                trail.nodes.push_back(node);
                // A new tab for each entry keeps earlier ones from being overwritten, so most
                // journeys end up protected. The other way shares six tabs, where a later node
                // replaces the tab's earlier place.
                if (kind.tabPerNode && random() % 6 != 0) trail.cursor[Uuid::random()] = node.id;
                if (!kind.tabPerNode && random() % 30 == 0) trail.cursor[tabs[random() % tabs.size()]] = node.id;
            }
            SCOPED_TRACE(std::string(kind.name) + ", size " + std::to_string(size) + " round " + std::to_string(round));
            EXPECT_EQ(trail.makeJourneys(), reference::journeys(trail));
            // Any node may be asked for its journey, not just a root. The first, middle and last
            // can be self-parented, in a cycle or carry a repeated id in the damaged kinds.
            for (const auto& node : {trail.nodes.front(), trail.nodes[size / 2], trail.nodes.back()}) {
                EXPECT_EQ(trail.journey(node), reference::journey(trail, node));
                std::vector<Uuid> expected;
                for (auto* m : reference::subtree(trail, node.id)) expected.push_back(m->id);
                std::vector<Uuid> got;
                for (const auto& m : trail.subtree(node.id)) got.push_back(m.id);
                EXPECT_EQ(got, expected);
            }
            FlowTrail pruned = trail;
            pruned.pruneTrail();
            FlowTrail expected = trail;
            const size_t left = reference::prune(expected);
            // Compares nodes, their order and the cursor together, so an entry dropped or kept
            // wrongly fails as well.
            EXPECT_EQ(pruned, expected);
            // Counts a trail that lost some journeys and was still at the hard limit afterwards,
            // for example 1100 nodes reduced to 1050 and then cut.
            if (left < size && left >= FlowTrail::kHardLimit) ++bothCuts;
        }
    }
    // Without this check a change to the seed, sizes or limits could leave the combined case
    // untested while the test still passes.
    EXPECT_GT(bothCuts, 0) << "no trail here meets both cuts in one pruning";
}

// forgetSite reads most hosts without a full parse of the address; it must
// take exactly the nodes a full parse of every address would, on hosts that are
// spelt in other ways or only look like the site.
TEST(FlowTrailReference, ForgetSiteMatchesAFullParseOfEveryAddress) {
    const std::vector<std::string> addresses = {
        "https://shop.com/", "https://www.shop.com/a", "HTTPS://Deep.M.SHOP.com:8443/b", "https://shop.com./",
        "https://user:pw@shop.com/", "https://shop.com@evil.example/", "http:\\\\shop.com\\x", "http:////shop.com/",
        " https://shop.com/", "https://sh\top.com/", "https://shop.com/caf\xC3\xA9", "https://shop.com/\xff",
        "https://shop.com:99999/", "https://shop.com:8o/", "https://sh%6Fp.com/", "https://myshop.com/",
        "https://shop.com.evil.example/", "https://münchen.example/a", "https://xn--mnchen-3ya.example/b",
        "https://www.MÜNCHEN.example/", "https://caf%C3%A9.example/", "https://xn--caf-dma.example/",
        "https://xn--zz.example/", "http://127.0.0.1:8080/", "http://0x7f.0.0.1/", "http://2130706433/",
        "http://1.2.3.4.5/", "http://[::1]/", "http://[0:0:0:0:0:0:0:1]:81/", "http://localhost:3000/",
        "http://sub.localhost/", "https://alice.github.io/", "https://bob.alice.github.io/", "https://github.io/",
        "https://x.example.co.uk/", "https://co.uk/", "zododezozod://results?q=shop.com", "foo://SHOP.com/",
        "foo://shop.com:1/", "file:///shop.com/x", "file://shop.com/x", "file://localhost/", "about:blank",
        "not an address", "", "https://exa mple.com/", "https://under_score.shop.com/",
    };
    const std::vector<std::string> sites = {"shop.com", "SHOP.COM", "www.shop.com", "münchen.example",
                                            "xn--mnchen-3ya.example", "café.example", "127.0.0.1", "[::1]",
                                            "localhost", "alice.github.io", "github.io", "example.co.uk", "co.uk",
                                            "results", "", "evil.example"};
    const auto site = [](std::string_view host) { return registrableDomain(text::toLower(host)); };
    std::mt19937 random(5);
    FlowTrail trail;
    // With far fewer addresses than nodes, most addresses occur several times and in different
    // places of the tree. About three nodes in four get an earlier parent, which gives runs of
    // removed pages to bridge.
    for (int i = 0; i < 300; ++i) {
        FlowNode node;
        node.url = addresses[random() % addresses.size()];
        node.visitedAt = at(i);
        if (i > 0 && random() % 4 != 0) node.parentID = trail.nodes[random() % i].id;
        trail.nodes.push_back(node);
        if (random() % 10 == 0) trail.cursor[Uuid::random()] = node.id;
    }
    int taken = 0;
    for (const auto& host : sites) {
        SCOPED_TRACE("site of " + host);
        // The plain reading: a full parse of each address, then the addresses removed one by one.
        FlowTrail expected = trail;
        // Holds each address once, because removeURL takes all nodes of an address in one call.
        std::vector<std::string> gone;
        for (const auto& node : trail.nodes) {
            const auto parsed = Url::parse(node.url);
            // An address that cannot be parsed is treated as having an empty host, so it is still
            // compared with the site and not skipped.
            const std::string nodeHost = parsed ? text::toLower(parsed->host()) : std::string();
            // The dot in front of the site is what keeps myshop.com from matching shop.com.
            if ((nodeHost == site(host) || nodeHost.ends_with("." + site(host))) &&
                std::ranges::find(gone, node.url) == gone.end())
                gone.push_back(node.url);
        }
        for (const auto& address : gone) expected.removeURL(address);
        FlowTrail got = trail;
        got.forgetSite(host);
        // The order of removal must not matter: addresses taken one after another have to leave
        // the same parents, node order and cursor as forgetSite's single call.
        EXPECT_EQ(got, expected);
        if (!gone.empty()) ++taken;
    }
    // Comparing two unchanged trails would prove nothing, so at least 11 of the 16 sites must
    // match some address.
    EXPECT_GT(taken, 10) << "most sites here should take some nodes";
}

}  // namespace
}  // namespace quarn
