/*
 * Switches a window's overlay on and off, builds the constellation's tab data, and closes, groups
 * or regroups tabs. Going back to a trail step runs in a fixed order: address check, choice of
 * tab, trail cursor, load, and closing the overlay. The methods share the window's state: the
 * current overlay, the toast, and two counters that are raised by one to signal a focus request or
 * a changed trail.
 */
#include "windows/BrowserWindowState.hpp"

#include "app/ProfileContext.hpp"
#include "base/I18n.hpp"
#include "base/LocaleFormat.hpp"
#include "design/AnimationTransaction.hpp"
#include "flow/FlowNode.hpp"
#include "flow/FlowStore.hpp"
#include "search/SearchResultsAddress.hpp"
#include "tabs/BrowserTab.hpp"

#include <algorithm>

namespace quarn {

namespace {

// What Flow records, and so all that going back to a step may load. A trail
// file edited by hand must not run script or open files in the current page.
bool isFlowAddress(const Url& address) {
    const std::string& scheme = address.scheme();  // Url keeps schemes lower-cased
    return scheme == "http" || scheme == "https" || scheme == kSearchScheme;
}

}  // namespace

void BrowserWindowState::toggleOverlay(VeruOverlay overlay) {
    paletteVisible = false;
    orbitVisible = false;
    if (overlay == VeruOverlay::canvas) canvasController();
    // The thumbnail is asked for before the overlay value changes below.
    if (overlay == VeruOverlay::constellation)
        if (auto tab = selectedTab()) tab->captureThumbnail();
    withAnimation(MotionToken::cinematic, [&] {
        // Asking for the overlay that is already up takes it down; asking for another one replaces
        // it directly, without passing through none.
        veruOverlay = veruOverlay() == overlay && overlay != VeruOverlay::none ? VeruOverlay::none : overlay;
    });
}

void BrowserWindowState::closeOverlay() {
    // With no overlay up this does nothing, so openFlowNode can call it unconditionally without
    // sending the keyboard to the page.
    if (veruOverlay() == VeruOverlay::none) return;
    withAnimation(MotionToken::expressive, [&] { veruOverlay = VeruOverlay::none; });
    // A counter instead of a flag: each close gives a new value, so two closes in a row stay two
    // separate requests.
    pageFocusRequest = pageFocusRequest() + 1;
}

std::vector<ConstellationItem> BrowserWindowState::constellationItems() const {
    std::vector<ConstellationItem> items;
    for (const auto& tab : visibleTabs()) {
        ConstellationItem item;
        item.id = tab->id;
        item.title = tab->displayTitle();
        if (tab->url()) item.url = tab->url()->absoluteString();
        item.groupID = tab->groupID();
        // The group id above is set even when no group is found for it; the name and color index
        // then keep their defaults.
        if (auto group = groupOfTab(tab->groupID())) {
            item.groupName = group->name;
            item.colorIndex = static_cast<int>(group->colorIndex);
        }
        item.parentID = tab->openerID();
        item.workspaceID = tab->workspaceID();
        item.isPinned = tab->isPinned();
        item.isPrivate = profile->isPrivate;
        item.lastActive = tab->lastActive();
        items.push_back(std::move(item));
    }
    return items;
}

void BrowserWindowState::closeTabs(const std::set<Uuid>& ids) {
    // The tabs are gathered first, so the closing loop does not walk the list that closeTab works
    // on.
    std::vector<std::shared_ptr<BrowserTab>> closing;
    for (const auto& tab : tabs())
        if (ids.contains(tab->id)) closing.push_back(tab);
    const size_t count = tabs().size();
    withAnimation(MotionToken::spring, [&] {
        for (const auto& tab : closing) closeTab(tab);
    });
    // The count dates from before the closing: 3 tabs closed out of 3 end the overlay, 2 out of 3
    // leave it up.
    if (closing.size() >= count && veruOverlay() != VeruOverlay::none) veruOverlay = VeruOverlay::none;
}

void BrowserWindowState::groupTabs(const std::set<Uuid>& ids) {
    std::vector<std::shared_ptr<BrowserTab>> members;
    // Ids of tabs that are not visible drop out here, so three ids with one visible tab fail the
    // check below and change nothing.
    for (const auto& tab : visibleTabs())
        if (ids.contains(tab->id)) members.push_back(tab);
    if (members.size() < 2) return;
    withAnimation(MotionToken::spring, [&] {
        // The first member founds the group, which has an empty name, so the loop starts at 1 to
        // add the others.
        const TabGroup group = createGroup("", members.front());
        for (size_t i = 1; i < members.size(); ++i) moveTabToGroup(group.id, members[i]);
    });
    toast = fillFormat(tr("%d tabs grouped"), {formatCount(static_cast<int64_t>(members.size()))});
}

void BrowserWindowState::moveTabToCluster(const ConstellationMap::Cluster& cluster,
                                          const std::shared_ptr<BrowserTab>& tab) {
    if (!tab) return;
    if (cluster.kind == ConstellationMap::ClusterKind::group && cluster.groupID) {
        if (tab->groupID() != cluster.groupID) moveTabToGroup(cluster.groupID, tab);
        return;
    }
    // Reached for clusters of another kind and for a group cluster without an id: a grouped tab
    // leaves its group, an ungrouped one is left alone.
    if (tab->groupID()) moveTabToGroup(std::nullopt, tab);
}

std::optional<Uuid> BrowserWindowState::currentFlowNodeID() const {
    const auto selected = selectedTabID();
    if (!selected) return std::nullopt;
    // The trail is held in a local object, which keeps the iterator into its cursor map valid
    // until the return.
    const FlowTrail trail = profile->flow->trail();
    auto entry = trail.cursor.find(*selected);
    if (entry == trail.cursor.end()) return std::nullopt;
    return entry->second;
}

void BrowserWindowState::openFlowNode(const FlowNode& node, bool newTab) {
    auto address = Url::parse(node.url);
    // Checked before a tab is opened, so a refused address leaves no blank tab behind; the overlay
    // stays up too.
    if (!address || !isFlowAddress(*address)) return;

    auto target = newTab ? openTab(std::nullopt, true, nullptr, nullptr) : selectedTab();
    if (!target) {
        closeOverlay();
        return;
    }
    // The cursor first: the load that follows then counts as a visit of this
    // node instead of a step onwards from the old one.
    if (profile->flow->change([&](FlowTrail& trail) { trail.moveCursor(target->id, node.id); }))
        flowRevision = flowRevision() + 1;
    target->load(*address, true);
    closeOverlay();
}

void BrowserWindowState::removeFlowJourney(const Uuid& root) {
    profile->flow->change([&](FlowTrail& trail) { trail.removeJourney(root); });
    flowRevision = flowRevision() + 1;
}

}  // namespace quarn
