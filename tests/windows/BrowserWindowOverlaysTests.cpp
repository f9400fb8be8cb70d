/*
 * Covers the full-window overlays of a browser window, the actions their maps trigger on tabs,
 * groups and the flow trail, and the morph shown when a link opens a tab. A single property holds
 * the current overlay, so showing one replaces another, and actions decide for themselves whether
 * it stays open. The trail belongs to the profile and keeps one cursor per tab; the window reports
 * its own changes to it through a revision number. Many tests also check the motion token of a
 * change, which can only be seen while the change is being signalled.
 */
#include "design/AnimationTransaction.hpp"
#include "flow/FlowStore.hpp"
#include "windows/presenters/BrowserRootLayout.hpp"
#include "support/windows/CommandWindowFixture.hpp"

#include <gtest/gtest.h>

using namespace quarn;
using namespace quarn::test;

namespace {

// The motion token of each change of a property, none for a change outside any transaction.
template <typename T>
struct ChangeTokens {
    // One entry per signalled change, so the length also shows how often the property changed.
    std::vector<std::optional<MotionToken>> tokens;
    sigc::connection connection;
    ~ChangeTokens() { connection.disconnect(); }
    // The handler holds the address of this object, so a recorder has to stay where it was made; a
    // copy would leave the handler writing to the first one. It should be created after the
    // set-up, or the set-up changes are counted too.
    explicit ChangeTokens(Property<T>& property) {
        connection = property.signalChanged().connect([this](const T&) {
            const auto* transaction = AnimationTransaction::current();
            tokens.push_back(transaction ? transaction->token : std::nullopt);
        });
    }
};

// Adds access to the profile's flow trail, for writing a visit and for reading where a tab stands.
class OverlayTest : public CommandTest {
public:
    // A node of the profile's trail, recorded for `tab`.
    FlowNode record(const std::string& address, const std::shared_ptr<BrowserTab>& tab) {
        FlowNode node;
        // The trail is changed inside the callback, so the new node is copied out through the
        // captured variable. Recording also moves the cursor of the tab to the new node.
        context->flow->change([&](FlowTrail& trail) {
            node = trail.recordVisit(address, address, tab->id, FlowTransition{}, env.now());
        });
        return node;
    }
    std::optional<Uuid> cursorOf(const Uuid& tab) const {
        // Works on a local copy, which keeps the iterator valid until the return and shows the
        // trail as it is at this call.
        auto trail = context->flow->trail();
        auto it = trail.cursor.find(tab);
        return it == trail.cursor.end() ? std::nullopt : std::optional(it->second);
    }
};

}  // namespace

TEST_F(OverlayTest, ToggleShowsSwitchesAndHidesWithTheCinematicToken) {
    open("https://a.example/");
    ChangeTokens<VeruOverlay> changes(state->veruOverlay);
    state->paletteVisible = true;

    state->performCommand(CommandID::showFlow);
    EXPECT_EQ(state->veruOverlay(), VeruOverlay::flow);
    EXPECT_FALSE(state->paletteVisible()) << "showing an overlay hides the palette";

    state->toggleOverlay(VeruOverlay::constellation);
    EXPECT_EQ(state->veruOverlay(), VeruOverlay::constellation) << "another overlay switches straight";
    state->toggleOverlay(VeruOverlay::portal);
    EXPECT_EQ(state->veruOverlay(), VeruOverlay::portal);
    state->toggleOverlay(VeruOverlay::portal);
    EXPECT_EQ(state->veruOverlay(), VeruOverlay::none) << "the same overlay again hides it";
    state->toggleOverlay(VeruOverlay::none);
    EXPECT_EQ(state->veruOverlay(), VeruOverlay::none);
    // Five calls but four changes: to flow, to constellation, to portal and back to none. Toggling
    // none while nothing is shown signals nothing.
    EXPECT_EQ(changes.tokens, std::vector<std::optional<MotionToken>>(4, MotionToken::cinematic));

    // Hiding by toggling leaves the palette hidden and asks for no focus;
    // closing the overlay never brings the palette back.
    const int focus = state->pageFocusRequest();
    state->performCommand(CommandID::showConstellation);
    state->performCommand(CommandID::showConstellation);
    // The command ran twice, once to show and once to hide, and the focus number did not move;
    // closeOverlay is the call that raises it.
    EXPECT_EQ(state->pageFocusRequest(), focus);
    EXPECT_FALSE(state->paletteVisible());
}

TEST_F(OverlayTest, TheConstellationAsksTheSelectedTabForAFreshThumbnail) {
    auto selected = open("https://a.example/");
    auto other = open("https://b.example/", false);
    // Gives the background tab a web view of its own, so it could be asked for a snapshot and the
    // empty list at the end means something.
    other->ensureWebView();
    // Opening the tab may already have taken snapshots, so the test counts from here and not from
    // zero.
    const size_t before = page(selected).snapshots.size();
    state->toggleOverlay(VeruOverlay::flow);
    EXPECT_EQ(page(selected).snapshots.size(), before) << "only for the constellation";
    state->toggleOverlay(VeruOverlay::constellation);
    EXPECT_EQ(page(selected).snapshots.size(), before + 1);
    EXPECT_TRUE(page(other).snapshots.empty());
}

TEST_F(OverlayTest, CloseOverlayUsesTheExpressiveTokenAndGivesThePageTheKeyboard) {
    open("https://a.example/");
    ChangeTokens<VeruOverlay> changes(state->veruOverlay);
    const int focus = state->pageFocusRequest();
    state->closeOverlay();
    EXPECT_TRUE(changes.tokens.empty());
    EXPECT_EQ(state->pageFocusRequest(), focus) << "no overlay: the focus stays where it is";

    state->toggleOverlay(VeruOverlay::flow);
    // Drops the cinematic entry made by showing the overlay, leaving only the token of the
    // closing.
    changes.tokens.clear();
    state->closeOverlay();
    EXPECT_EQ(state->veruOverlay(), VeruOverlay::none);
    EXPECT_EQ(changes.tokens, std::vector<std::optional<MotionToken>>{MotionToken::expressive});
    EXPECT_EQ(state->pageFocusRequest(), focus + 1);
}

TEST_F(OverlayTest, ConstellationItemsDescribeTheVisibleTabsInStripOrder) {
    auto parent = open("https://a.example/page");
    parent->title = "Parent";
    // The third argument is the opener; the item of this tab later carries it as parentID.
    auto child = state->openTab(url("https://b.example/"), false, parent, nullptr);
    auto blank = state->openTab(std::nullopt, false, nullptr, nullptr);
    auto pinned = open("https://pinned.example/", false);
    // This tab was opened last but has to come first once pinned, which shows that the items
    // follow the strip and not the order of opening.
    state->togglePin(pinned);
    auto group = state->createGroup("Reading", child);
    // A tab of another workspace is not visible.
    state->addWorkspace("Elsewhere");
    auto hidden = open("https://hidden.example/");
    // Adding a workspace also switched to it, which is how the hidden tab came to be there. Going
    // back makes the first workspace the visible one again.
    state->selectWorkspace(state->workspaces().front().id);

    auto items = state->constellationItems();
    // Stops before the fixed indexes below. The window holds more tabs than these four; those of
    // the other workspace are left out.
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].id, pinned->id) << "pinned tabs first";
    EXPECT_TRUE(items[0].isPinned);
    EXPECT_EQ(items[1].id, parent->id);
    EXPECT_EQ(items[1].title, "Parent");
    EXPECT_EQ(items[1].url, "https://a.example/page");
    EXPECT_EQ(items[1].groupID, std::nullopt);
    EXPECT_EQ(items[1].groupName, std::nullopt);
    EXPECT_EQ(items[1].lastActive, parent->lastActive());
    EXPECT_EQ(items[2].id, child->id);
    EXPECT_EQ(items[2].parentID, parent->id);
    EXPECT_EQ(items[2].groupID, group.id);
    EXPECT_EQ(items[2].groupName, "Reading");
    EXPECT_EQ(items[2].colorIndex, group.colorIndex);
    EXPECT_EQ(items[2].workspaceID, state->activeWorkspaceID());
    EXPECT_EQ(items[3].id, blank->id);
    EXPECT_EQ(items[3].url, std::nullopt);
    for (const auto& item : items) EXPECT_FALSE(item.isPrivate);
    EXPECT_FALSE(std::ranges::any_of(items, [&](const auto& item) { return item.id == hidden->id; }));

    // A group id that names no group gives neither name nor colour.
    parent->groupID = Uuid::random();
    // The items are a snapshot, so they have to be asked for again after a change to a tab.
    items = state->constellationItems();
    // The unknown id itself is passed on; only the name and colour that would be looked up with it
    // are missing.
    EXPECT_TRUE(items[1].groupID.has_value());
    EXPECT_EQ(items[1].groupName, std::nullopt);
    EXPECT_EQ(items[1].colorIndex, std::nullopt);

    auto incognito = makeWindow(ProfileContext::openPrivate(*context, dataStores));
    incognito->openTab(url("https://p.example/"), true, nullptr, nullptr);
    auto privateItems = incognito->constellationItems();
    ASSERT_EQ(privateItems.size(), 1u);
    EXPECT_TRUE(privateItems[0].isPrivate);
}

TEST_F(OverlayTest, CloseTabsReachesEveryWorkspaceAndEndsTheOverlayWhenAllGo) {
    auto a = open("https://a.example/");
    auto b = open("https://b.example/", false);
    state->addWorkspace("Elsewhere");
    auto far = open("https://far.example/");
    state->selectWorkspace(state->workspaces().front().id);
    state->toggleOverlay(VeruOverlay::constellation);

    // The new workspace came with an empty tab of its own.
    ASSERT_EQ(state->tabs().size(), 4u);
    // Collects what has to remain after the first call: the first tab and the empty one of the new
    // workspace. The second call then closes exactly these.
    std::set<Uuid> left;
    for (const auto& tab : state->tabs())
        if (tab->id != b->id && tab->id != far->id) left.insert(tab->id);

    ChangeTokens<std::vector<std::shared_ptr<BrowserTab>>> changes(state->tabs);
    // One tab of the visible workspace, one of another, and an id that names no tab, which must be
    // ignored. Four tabs minus two leaves two.
    state->closeTabs({b->id, far->id, Uuid::random()});
    ASSERT_EQ(state->tabs().size(), 2u);
    EXPECT_EQ(state->tabs()[0]->id, a->id);
    EXPECT_EQ(state->veruOverlay(), VeruOverlay::constellation) << "tabs are left";
    ASSERT_FALSE(changes.tokens.empty());
    // Closing may change the list more than once, so each change is checked and their number is
    // left open.
    for (const auto& token : changes.tokens) EXPECT_EQ(token, MotionToken::spring);

    ChangeTokens<VeruOverlay> overlay(state->veruOverlay);
    const int focus = state->pageFocusRequest();
    state->closeTabs(left);
    EXPECT_EQ(state->veruOverlay(), VeruOverlay::none);
    // The tabs move with the spring token, but the overlay ends outside any transaction. The
    // recorder therefore holds one entry without a token, not an empty list.
    EXPECT_EQ(overlay.tokens, std::vector<std::optional<MotionToken>>{std::nullopt}) << "no transaction";
    EXPECT_EQ(state->pageFocusRequest(), focus) << "no change of focus";
    // Closing the selected tab opened a fresh one in its workspace; the overlay still ends.
    EXPECT_EQ(state->tabs().size(), 1u);
}

TEST_F(OverlayTest, GroupTabsNeedsTwoVisibleTabsAndSaysHowManyItGrouped) {
    auto a = open("https://a.example/");
    auto b = open("https://b.example/", false);
    auto c = open("https://c.example/", false);
    // Pinned on purpose: the later grouping has to take this tab in and unpin it.
    state->togglePin(c);
    state->addWorkspace("Elsewhere");
    auto far = open("https://far.example/");
    state->selectWorkspace(state->workspaces().front().id);

    // Two ids are given, but the second tab belongs to another workspace. Only one visible tab is
    // left, and that is too few for a group, so there is no toast either.
    state->groupTabs({a->id, far->id});
    EXPECT_TRUE(state->groups().empty()) << "one visible tab: no group";
    EXPECT_EQ(state->toast(), std::nullopt);
    EXPECT_EQ(far->groupID(), std::nullopt);

    ChangeTokens<std::vector<TabGroup>> changes(state->groups);
    // Four ids with three visible tabs among them; the toast counts those that joined, hence 3.
    state->groupTabs({a->id, b->id, c->id, far->id});
    ASSERT_EQ(state->groups().size(), 1u);
    // A copy, because the list is replaced further down and the old id is still needed for the
    // comparison.
    const auto group = state->groups()[0];
    EXPECT_EQ(group.name, "Group 1");
    for (const auto& tab : {a, b, c}) EXPECT_EQ(tab->groupID(), group.id);
    EXPECT_FALSE(c->isPinned()) << "joining a group unpins";
    EXPECT_EQ(far->groupID(), std::nullopt) << "tabs of other workspaces are left alone";
    EXPECT_EQ(toast(), "3 tabs grouped");
    for (const auto& token : changes.tokens) EXPECT_EQ(token, MotionToken::spring);

    // Regrouping moves tabs out of the first group, which goes once empty.
    state->groupTabs({a->id, b->id, c->id});
    ASSERT_EQ(state->groups().size(), 1u);
    EXPECT_NE(state->groups()[0].id, group.id);
    // Only one group exists at this point, yet it is named Group 2, so the number in the name is
    // not the count of groups that are left.
    EXPECT_EQ(state->groups()[0].name, "Group 2");
}

TEST_F(OverlayTest, DroppingOnAClusterMovesTheTabIntoOrOutOfItsGroup) {
    auto a = open("https://a.example/");
    auto b = open("https://b.example/", false);
    auto reading = state->createGroup("Reading", a);
    auto work = state->createGroup("Work", b);
    using Kind = ConstellationMap::ClusterKind;
    // Sets only the kind and the group id and leaves the rest of the cluster at its defaults,
    // since the move is expected to depend on these two alone.
    auto cluster = [](Kind kind, std::optional<Uuid> group) {
        ConstellationMap::Cluster made;
        made.kind = kind;
        made.groupID = group;
        return made;
    };

    // The tab leaves its first group for the second. It was the only member, so the first group
    // disappears and one remains.
    state->moveTabToCluster(cluster(Kind::group, work.id), a);
    EXPECT_EQ(a->groupID(), work.id);
    EXPECT_EQ(state->groups().size(), 1u) << "the emptied group is dropped";
    state->moveTabToCluster(cluster(Kind::group, std::nullopt), a);
    EXPECT_EQ(a->groupID(), std::nullopt) << "a group cluster without id counts as any other";
    state->moveTabToCluster(cluster(Kind::domain, std::nullopt), b);
    EXPECT_EQ(b->groupID(), std::nullopt);
    // Both tabs have now left the second group, one by each of the two drops above, so no group is
    // left.
    EXPECT_TRUE(state->groups().empty());

    // An ungrouped pinned tab dropped on the loose cluster stays as it is.
    state->togglePin(a);
    // Taking a tab out of its group must do nothing when it has none; otherwise the drop could
    // cost the tab its pin.
    state->moveTabToCluster(cluster(Kind::loose, std::nullopt), a);
    EXPECT_TRUE(a->isPinned());
    EXPECT_EQ(a->groupID(), std::nullopt);
    (void)reading;
}

TEST_F(OverlayTest, CurrentFlowNodeFollowsTheSelectedTabsCursor) {
    EXPECT_EQ(state->currentFlowNodeID(), std::nullopt) << "no selected tab";
    auto a = open("https://a.example/");
    EXPECT_EQ(state->currentFlowNodeID(), std::nullopt) << "no cursor entry";
    auto node = record("https://a.example/", a);
    EXPECT_EQ(state->currentFlowNodeID(), node.id);
    auto b = open("https://b.example/");
    // The first tab still has its cursor entry, but the second is now selected and has none, so no
    // node is current.
    EXPECT_EQ(state->currentFlowNodeID(), std::nullopt);
    (void)b;
}

TEST_F(OverlayTest, OpenFlowNodeLoadsOnlyWhatFlowRecords) {
    auto a = open("https://a.example/");
    auto first = record("https://a.example/one", a);
    // This second visit moves the cursor on. The tab does not stand on the first node any more, so
    // a wrong move back to it can be noticed below.
    record("https://a.example/two", a);
    state->toggleOverlay(VeruOverlay::flow);
    const auto address = a->url();
    const size_t tabCount = state->tabs().size();

    // Addresses Flow never records, from an edited flow.json, do nothing at all.
    for (const std::string bad : {"javascript:alert(1)", "file:///etc/passwd", "data:text/html,hi", "about:blank",
                                  "not an address", ""}) {
        // Only the address is replaced; the id still names a real node. A refusal therefore has to
        // come from the address and not from an unknown node.
        FlowNode node = first;
        node.url = bad;
        const int revision = state->flowRevision();
        // Both ways of opening are tried, as the check has to come before the tab is chosen or
        // created.
        state->openFlowNode(node, false);
        state->openFlowNode(node, true);
        EXPECT_EQ(a->url(), address) << bad;
        EXPECT_EQ(state->tabs().size(), tabCount) << bad;
        EXPECT_EQ(state->veruOverlay(), VeruOverlay::flow) << bad;
        EXPECT_EQ(state->flowRevision(), revision) << bad;
        EXPECT_NE(cursorOf(a->id), first.id) << bad;
    }

    // A recorded step: the cursor moves before the load starts, the load is
    // the user's, and the overlay closes with the page focused.
    std::optional<Uuid> cursorAtLoad;
    // Reads the cursor at the moment the address changes. Looking after the call could not tell
    // whether the cursor moved before or after the load; with the wrong order the load could be
    // recorded as a step from the old place.
    auto watch = a->url.signalChanged().connect([&](const auto&) { cursorAtLoad = cursorOf(a->id); });
    const int revision = state->flowRevision();
    const int focus = state->pageFocusRequest();
    state->openFlowNode(first, false);
    EXPECT_EQ(a->url(), url("https://a.example/one"));
    EXPECT_EQ(cursorAtLoad, first.id);
    EXPECT_EQ(page(a).calls.back(), "load https://a.example/one");
    // Moving the cursor counts as one change of the trail, so the map knows it has to be drawn
    // again.
    EXPECT_EQ(state->flowRevision(), revision + 1);
    EXPECT_EQ(state->veruOverlay(), VeruOverlay::none);
    EXPECT_EQ(state->pageFocusRequest(), focus + 1);
    EXPECT_EQ(state->tabs().size(), tabCount);
    // Ends the watching here, since the handler refers to local variables and the rest of the test
    // deals with another tab.
    watch.disconnect();

    // In a new tab: a fresh selected tab without opener stands on the node.
    state->toggleOverlay(VeruOverlay::flow);
    // A search address is also one that Flow records, so it may be opened like a web page.
    FlowNode search = record("zododezozod:?q=cats", a);
    state->openFlowNode(search, true);
    ASSERT_EQ(state->tabs().size(), tabCount + 1);
    auto added = state->selectedTab();
    EXPECT_NE(added->id, a->id);
    EXPECT_EQ(added->openerID(), std::nullopt);
    EXPECT_EQ(added->url(), url("zododezozod:?q=cats"));
    // The new tab has an entry of its own, on the chosen node, so its next steps continue from
    // there.
    EXPECT_EQ(cursorOf(added->id), search.id);
    EXPECT_EQ(state->veruOverlay(), VeruOverlay::none);
}

TEST_F(OverlayTest, OpenFlowNodeWithoutASelectedTabOnlyClosesTheOverlay) {
    auto a = open("https://a.example/");
    auto node = record("https://a.example/one", a);
    // Clears the selection but keeps the tab. The node is a valid one, so the missing selection is
    // the only reason why nothing loads.
    state->selectedTabID = std::nullopt;
    state->toggleOverlay(VeruOverlay::flow);
    const int revision = state->flowRevision();
    state->openFlowNode(node, false);
    EXPECT_EQ(state->veruOverlay(), VeruOverlay::none);
    EXPECT_EQ(a->url(), url("https://a.example/"));
    // No cursor was moved, so the revision has to stay as it was.
    EXPECT_EQ(state->flowRevision(), revision);
    EXPECT_EQ(state->tabs().size(), 1u);
}

TEST_F(OverlayTest, FlowRevisionRisesOnEveryTrailChangeTheWindowMakes) {
    auto a = open("https://a.example/");
    auto b = open("https://b.example/", false);
    auto root = record("https://a.example/", a);
    record("https://b.example/", b);
    state->toggleOverlay(VeruOverlay::flow);

    int revision = state->flowRevision();
    state->removeFlowJourney(root.id);
    // The expected number is raised inside the comparison, so each such line asks for exactly one
    // step more than the last.
    EXPECT_EQ(state->flowRevision(), ++revision);
    EXPECT_FALSE(context->flow->trail().node(root.id));
    state->removeFlowJourney(Uuid::random());
    EXPECT_EQ(state->flowRevision(), ++revision) << "exactly one per call";
    EXPECT_EQ(state->veruOverlay(), VeruOverlay::flow) << "forgetting keeps the map open";

    // Closing a tab drops its cursor entry: the map stands elsewhere now.
    state->closeTab(b);
    // The second tab had an entry from the visit recorded above, so closing it does change the
    // trail.
    EXPECT_EQ(state->flowRevision(), ++revision);
    EXPECT_EQ(cursorOf(b->id), std::nullopt);
    // A tab without an entry changes no trail.
    auto c = open("https://c.example/", false);
    state->closeTab(c);
    // Nothing was recorded for the third tab, so there is no entry to drop and the number is
    // compared without being raised.
    EXPECT_EQ(state->flowRevision(), revision);
}

TEST_F(OverlayTest, AMorphStartsAtTheOpenersPressAndANewerOneOutlivesTheOldVeil) {
    auto opener = open("https://a.example/");
    // The press names the address opened next and carries the current time of the fixture's clock.
    // Its point becomes the origin of the morph.
    opener->lastPress = LinkPress{url("https://b.example/"), {0.25, 0.75}, env.clock().now()};
    auto first = state->openTab(url("https://b.example/"), true, opener, nullptr);
    ASSERT_TRUE(state->morph());
    // Copied, because the next morph replaces the one held by the window, and the first is needed
    // again to play the late end of its veil.
    const TabMorph shown = *state->morph();
    EXPECT_EQ(shown.tabID, first->id);
    EXPECT_EQ(shown.origin, (Point{0.25, 0.75})) << "the fake window's content is the page";

    // Opening selected the new tab, so the opener is brought back to the front before it opens
    // another.
    state->selectTab(opener);
    opener->lastPress = LinkPress{url("https://b.example/"), {0.5, 0.5}, env.clock().now()};
    auto second = state->openTab(url("https://b.example/"), true, opener, nullptr);
    ASSERT_TRUE(state->morph());
    // Both morphs come from the same opener and the same address; the id is what tells them apart
    // when a veil ends.
    EXPECT_NE(state->morph()->id, shown.id);
    BrowserRootLayout::morphVeilFinished(*state, shown);
    ASSERT_TRUE(state->morph()) << "the old veil leaves the newer morph";
    EXPECT_EQ(state->morph()->tabID, second->id);
    // With the matching morph the same call does clear it, so no veil is left on the window.
    BrowserRootLayout::morphVeilFinished(*state, *state->morph());
    EXPECT_EQ(state->morph(), std::nullopt);
}
