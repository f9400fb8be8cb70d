/*
 * Keeps the state of one browser window: its tabs, selection, split view, groups and workspaces.
 * Lists are changed by copying them, editing the copy and assigning it back. A tab that joins the
 * window gets a weak `host` pointer to it, which is reset when the tab is closed, detached or torn
 * down. Selecting goes through selectTab, which also brings the active workspace and the split
 * into line. didChange, called after a change, refreshes the window title and schedules a session
 * save.
 */
#include "windows/BrowserWindowState.hpp"

#include "app/ProfileContext.hpp"
#include "base/I18n.hpp"
#include "flow/FlowStore.hpp"
#include "library/InputResolution.hpp"
#include "tabs/BrowserTab.hpp"
#include "windows/ClosedWindowTabs.hpp"
#include "windows/WindowEnvironment.hpp"
#include "tabs/WebPage.hpp"
#include "windows/WindowHandle.hpp"

#include <algorithm>
#include <chrono>
#include <set>

namespace quarn {

namespace {

// The accent palette has six colours; new groups and workspaces take them in turn.
constexpr size_t kPaletteSize = 6;

constexpr const char* kNewWorkspaceSymbol = "square.stack.3d.up";

// Fills the "%d" of a localized text with a count.
std::string withCount(const char* english, size_t count) {
    std::string text = tr(english);
    // Replaces the first placeholder only, which is two characters long. A translation without one
    // comes back unchanged.
    if (auto at = text.find("%d"); at != std::string::npos) text.replace(at, 2, std::to_string(count));
    return text;
}

}  // namespace

// ---------------------------------------------------------------------------
// Creation
// ---------------------------------------------------------------------------

std::shared_ptr<BrowserWindowState> BrowserWindowState::create(WindowEnvironment& environment,
                                                               std::shared_ptr<ProfileContext> profile) {
    // weak_from_this works only on an object that a shared_ptr owns, and tabs and callbacks get
    // their link to the window from it. A window is therefore made through here.
    return std::shared_ptr<BrowserWindowState>(new BrowserWindowState(environment, std::move(profile)));
}

BrowserWindowState::BrowserWindowState(WindowEnvironment& environment, std::shared_ptr<ProfileContext> profile)
    : environment(environment), profile(std::move(profile)), sidebarVisible(environment.settings().sidebarVisible) {
    // Needs `this->`, because the parameter of the same name has already been moved from.
    auto list = this->profile->workspaces->cached();
    // The defaults are not written back here: the store's own repair does that.
    if (list.empty()) list = Workspace::defaults();
    // Must come before the move below empties the list. front() also relies on defaults() giving
    // at least one workspace.
    activeWorkspaceID = list.front().id;
    workspaces = std::move(list);
}

WindowHandle* BrowserWindowState::window() const {
    // Null when there is no handle or it is gone, so callers check for it. The pointer does not
    // own the handle; callers fetch it anew each time.
    return window_.lock().get();
}

// ---------------------------------------------------------------------------
// Looking tabs up
// ---------------------------------------------------------------------------

std::shared_ptr<BrowserTab> BrowserWindowState::findTab(const std::optional<Uuid>& id) const {
    // Searches the tabs of every workspace, so it also finds a tab that visibleTabs leaves out.
    if (!id) return nullptr;
    for (const auto& tab : tabs())
        if (tab->id == *id) return tab;
    return nullptr;
}

std::shared_ptr<BrowserTab> BrowserWindowState::selectedTab() const {
    return findTab(selectedTabID());
}

std::shared_ptr<BrowserTab> BrowserWindowState::splitTab() const {
    return findTab(splitTabID());
}

std::vector<std::shared_ptr<BrowserTab>> BrowserWindowState::visibleTabs() const {
    // Pinned tabs come first, and both parts keep the window's order: a, b (pinned), c gives b, a,
    // c. selectTabByNumber and selectAdjacentTab count in this order, not in that of tabs().
    std::vector<std::shared_ptr<BrowserTab>> pinned, unpinned;
    for (const auto& tab : tabs()) {
        // A tab without a workspace differs from the active one too, and so is not visible in any
        // workspace.
        if (tab->workspaceID() != activeWorkspaceID()) continue;
        (tab->isPinned() ? pinned : unpinned).push_back(tab);
    }
    pinned.insert(pinned.end(), unpinned.begin(), unpinned.end());
    return pinned;
}

std::optional<size_t> BrowserWindowState::indexOf(const std::shared_ptr<BrowserTab>& tab) const {
    if (!tab) return std::nullopt;
    const auto& list = tabs();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i]->id == tab->id) return i;
    return std::nullopt;
}

bool BrowserWindowState::hasWorkspace(const std::optional<Uuid>& id) const {
    return id && std::ranges::any_of(workspaces(), [&](const Workspace& w) { return w.id == *id; });
}

bool BrowserWindowState::hasGroup(const std::optional<Uuid>& id) const {
    return id && std::ranges::any_of(groups(), [&](const TabGroup& g) { return g.id == *id; });
}

// ---------------------------------------------------------------------------
// Tab lifecycle
// ---------------------------------------------------------------------------

std::shared_ptr<BrowserTab> BrowserWindowState::newTab(const Uuid& id) {
    auto tab = environment.makeTab(profile, id);
    tab->lastActive = environment.now();
    // Weak, so that the window and its tabs do not keep each other alive.
    tab->host = weak_from_this();
    return tab;
}

void BrowserWindowState::appendTab(std::shared_ptr<BrowserTab> tab) {
    auto list = tabs();
    list.push_back(std::move(tab));
    tabs = std::move(list);
}

// The index must be below the size of tabs(), which is not checked here; callers take it from
// indexOf.
void BrowserWindowState::removeTabAt(size_t index) {
    auto list = tabs();
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
    tabs = std::move(list);
}

void BrowserWindowState::didChange() {
    updateWindowTitle();
    environment.scheduleSessionSave();
}

// An opener gives the new tab its group, its place and, if it has one, its workspace. Without an
// opener the tab goes to the end, in the active workspace. The tab is put into tabs() before it is
// selected, because selectTab ignores a tab that is not listed.
std::shared_ptr<BrowserTab> BrowserWindowState::openTab(std::optional<Url> address, bool select,
                                                        const std::shared_ptr<BrowserTab>& opener,
                                                        std::shared_ptr<WebPageConfiguration> configuration) {
    auto tab = newTab(Uuid::random());
    tab->workspaceID = opener && opener->workspaceID() ? opener->workspaceID() : std::optional(activeWorkspaceID());

    auto list = tabs();
    if (opener) {
        tab->groupID = opener->groupID();
        tab->openerID = opener->id;
        // The press was in the opener's page; the veil grows over the window.
        if (auto press = opener->recentPressPoint(address)) {
            auto* handle = window();
            auto page = opener->webView();
            // Converted from the page to the window's units if both are at hand, otherwise taken
            // as it is.
            tab->morphOrigin = handle && page ? handle->windowUnitPoint(*page, *press) : *press;
        }
        // An opener at index 2 puts the tab at index 3. An opener that is not in this window has
        // no index, and the tab goes to the end.
        auto at = indexOf(opener);
        list.insert(at ? list.begin() + static_cast<std::ptrdiff_t>(*at + 1) : list.end(), tab);
    } else {
        list.push_back(tab);
    }
    tabs = std::move(list);

    // A configuration wins over the address, which is then not loaded here. With neither, the tab
    // stays empty.
    if (configuration)
        tab->ensureWebView(std::move(configuration));
    else if (address)
        tab->load(*address, true);

    if (select) {
        selectTab(tab);
        if (tab->morphOrigin) morph = TabMorph{Uuid::random(), tab->id, *tab->morphOrigin};
    } else {
        tab->lastActive = environment.now();
    }
    didChange();
    return tab;
}

void BrowserWindowState::selectTab(const std::shared_ptr<BrowserTab>& tab) {
    // Ignores a tab of another window, and null as well, for which indexOf also finds nothing.
    if (!indexOf(tab)) return;
    auto previous = selectedTab();
    if (previous && previous->id != tab->id) {
        previous->captureThumbnail();
        // The time of leaving is what counts: suspendBackgroundTabs measures from it how long a
        // tab has been idle.
        previous->lastActive = environment.now();
    }
    // Selecting a tab of another workspace takes the window there, so that the selected tab is
    // among the visible ones.
    if (tab->workspaceID() && *tab->workspaceID() != activeWorkspaceID()) activeWorkspaceID = *tab->workspaceID();
    // One tab cannot fill both halves, so selecting the split partner ends the split.
    if (splitTabID() == tab->id) splitTabID = std::nullopt;
    selectedTabID = tab->id;
    tab->lastActive = environment.now();
    // A tab built by makeTab has an address but no web view yet; it gets one when it is first
    // selected.
    if (tab->url()) tab->ensureWebView();
    findVisible = false;
    didChange();
}

void BrowserWindowState::closeTab(const std::shared_ptr<BrowserTab>& tab) {
    auto index = indexOf(tab);
    if (!index) return;
    // Work on the window's own object even when handed an equal one.
    auto closing = tabs()[*index];

    // A tab without an address is not worth reopening and is not remembered. The newest entry
    // stands first, so cutting the list at the limit drops the oldest. The snapshot is taken while
    // the web view still exists.
    if (closing->url()) {
        auto closed = recentlyClosed();
        closed.insert(closed.begin(), closing->makeSnapshot());
        if (closed.size() > kRecentlyClosedLimit) closed.resize(kRecentlyClosedLimit);
        recentlyClosed = std::move(closed);
    }

    // Both are noted before the tab is removed, for the choice of the next tab below.
    const bool wasSelected = selectedTabID() == closing->id;
    const auto workspace = closing->workspaceID();
    if (splitTabID() == closing->id) splitTabID = std::nullopt;

    closing->tearDownWebView();
    closing->host.reset();
    removeTabAt(*index);
    if (profile->flow->change([&](FlowTrail& trail) { trail.dropCursor(closing->id); }))
        flowRevision = flowRevision() + 1;
    closePeek();

    // Closing the last tab closes the window, and the method ends here because nothing is left to
    // select.
    if (tabs().empty()) {
        if (auto* handle = window()) handle->performClose();
        return;
    }

    if (wasSelected) {
        std::vector<std::shared_ptr<BrowserTab>> candidates;
        for (const auto& candidate : visibleTabs())
            if (candidate->workspaceID() == workspace) candidates.push_back(candidate);
        // There may still be tabs in other workspaces. The window then gets an empty tab and does
        // not jump to one of them.
        if (candidates.empty()) {
            openTab(std::nullopt, true, nullptr, nullptr);
        } else {
            // The tab that moved into the closed tab's place, else the last one.
            auto next = candidates.back();
            for (const auto& candidate : candidates) {
                // *index is the closed tab's old place in tabs(). With a, b, c and b closed it is
                // 1, where c now stands, so c is chosen. With c closed it is 2, no candidate
                // reaches it, and b stays as the last.
                if (*indexOf(candidate) >= *index) {
                    next = candidate;
                    break;
                }
            }
            selectTab(next);
        }
    }
    didChange();
}

void BrowserWindowState::reopenClosedTab() {
    // The window's own list comes first, newest entry first. Only when it is empty are the tabs of
    // the profile's closed windows asked for. The entry is taken out before it is reopened, so
    // that the next call gets the one after it.
    if (!recentlyClosed().empty()) {
        auto closed = recentlyClosed();
        auto snapshot = std::move(closed.front());
        closed.erase(closed.begin());
        recentlyClosed = std::move(closed);
        reopen(std::move(snapshot));
        return;
    }
    // Private tabs never go to the shared list, nor come from it.
    if (profile->isPrivate) return;
    if (auto snapshot = environment.closedWindowTabs().takeNewest(profile->profile.id)) reopen(std::move(*snapshot));
}

bool BrowserWindowState::canReopenClosedTab() const {
    // Follows the same two steps as reopenClosedTab and has to change along with it.
    if (!recentlyClosed().empty()) return true;
    return !profile->isPrivate && environment.closedWindowTabs().hasTab(profile->profile.id);
}

void BrowserWindowState::reopen(TabSnapshot snapshot) {
    auto closed = recentlyClosed();
    // For a snapshot that was not first taken out of the list. This has to come before the id is
    // replaced, or it would match nothing.
    std::erase_if(closed, [&](const TabSnapshot& s) { return s.id == snapshot.id; });
    recentlyClosed = std::move(closed);

    // A fresh id keeps ids unique in the window, even if the same snapshot is reopened twice.
    snapshot.id = Uuid::random();
    // The workspace or the group may have been removed since the tab was closed.
    if (!hasWorkspace(snapshot.workspaceID)) snapshot.workspaceID = activeWorkspaceID();
    if (!hasGroup(snapshot.groupID)) snapshot.groupID = std::nullopt;

    auto tab = makeTab(snapshot, profile, environment);
    tab->host = weak_from_this();
    appendTab(tab);
    selectTab(tab);
}

// Builds a tab from its snapshot without loading a page or creating a web view. It sets no host;
// reopen and restoreTab do that afterwards.
std::shared_ptr<BrowserTab> BrowserWindowState::makeTab(const TabSnapshot& snapshot,
                                                        std::shared_ptr<ProfileContext> profile,
                                                        WindowEnvironment& environment) {
    auto tab = environment.makeTab(std::move(profile), snapshot.id);
    tab->lastActive = environment.now();
    std::optional<Url> address;
    // Text that does not parse leaves a tab that keeps its title but has no address.
    if (snapshot.url) address = Url::parse(*snapshot.url);
    tab->url = address;
    tab->title = snapshot.title;
    tab->restoredTitle = snapshot.title;
    tab->isPinned = snapshot.isPinned;
    tab->groupID = snapshot.groupID;
    tab->workspaceID = snapshot.workspaceID;
    tab->openerID = snapshot.openerID;
    tab->savedInteractionState = snapshot.interactionState;
    tab->favicon = environment.cachedIcon(address ? std::optional(address->host()) : std::nullopt);
    return tab;
}

std::shared_ptr<BrowserTab> BrowserWindowState::restoreTab(TabSnapshot snapshot) {
    // Falls back on the first workspace, not the active one, which restore takes from the snapshot
    // only later. Unlike reopen, this keeps the tab's id, by which restore finds the selected tab.
    if (!hasWorkspace(snapshot.workspaceID)) snapshot.workspaceID = workspaces().front().id;
    if (!hasGroup(snapshot.groupID)) snapshot.groupID = std::nullopt;
    auto tab = makeTab(snapshot, profile, environment);
    tab->host = weak_from_this();
    return tab;
}

void BrowserWindowState::restore(const WindowSnapshot& snapshot) {
    // Groups come before the tabs, because restoreTab clears a group id that is not in this list.
    groups = snapshot.groups;
    sidebarVisible = snapshot.sidebarVisible;

    std::vector<std::shared_ptr<BrowserTab>> list;
    for (const auto& saved : snapshot.tabs) list.push_back(restoreTab(saved));
    tabs = std::move(list);
    // Possible only now that the tabs are in place; before that every group would count as empty.
    dropEmptyGroups();

    // Set before a tab is chosen, because visibleTabs depends on it. An unknown workspace leaves
    // the active one as it was.
    if (hasWorkspace(snapshot.activeWorkspaceID)) activeWorkspaceID = *snapshot.activeWorkspaceID;

    // If the saved selection is not found, the first visible tab is taken, and failing that the
    // first tab of any workspace, to which selectTab then moves. A snapshot without tabs selects
    // nothing.
    auto chosen = findTab(snapshot.selectedTabID);
    if (!chosen) {
        auto visible = visibleTabs();
        if (!visible.empty())
            chosen = visible.front();
        else if (!tabs().empty())
            chosen = tabs().front();
    }
    if (chosen) selectTab(chosen);
}

void BrowserWindowState::openInput(std::string_view text, const std::shared_ptr<BrowserTab>& tab, bool newTab) {
    const auto settings = environment.settings();
    const auto current = settings.searchEngine();
    const auto engines = settings.searchEngines();
    std::vector<SearchEngineTerms> keywords;
    keywords.reserve(engines.size());
    for (const auto& engine : engines) keywords.push_back({engine.shortcut, engine.urlTemplate});

    // Gets the current engine and the shortcuts of all engines. Input it cannot resolve changes
    // nothing in the window.
    auto resolved = resolveInput(text, {current.shortcut, current.urlTemplate}, keywords);
    if (!resolved) return;

    if (newTab) {
        openTab(resolved->url, true, nullptr, nullptr);
        return;
    }
    // The tab handed in goes before the selected one; if there is neither, a new tab opens.
    auto target = tab ? tab : selectedTab();
    if (!target) {
        openTab(resolved->url, true, nullptr, nullptr);
        return;
    }
    target->load(resolved->url, true);
    didChange();
}

void BrowserWindowState::selectTabByNumber(int index) {
    auto visible = visibleTabs();
    if (visible.empty()) return;
    // The index counts from 0, and 8 or more means the last tab, however many there are. Smaller
    // ones are clamped: with three tabs, 5 becomes 2 and -1 becomes 0.
    constexpr int kLastTabItem = 8;
    if (index >= kLastTabItem) {
        selectTab(visible.back());
        return;
    }
    auto position = std::min(static_cast<size_t>(std::max(index, 0)), visible.size() - 1);
    selectTab(visible[position]);
}

void BrowserWindowState::selectAdjacentTab(int offset) {
    auto visible = visibleTabs();
    if (visible.size() < 2) return;
    auto selected = selectedTabID();
    auto it = std::ranges::find_if(visible, [&](const auto& tab) { return selected == tab->id; });
    if (it == visible.end()) return;
    // Signed, because the offset may be negative. With four tabs, position 0 and offset -1 give (0
    // - 1 + 4) % 4 = 3, so stepping back from the first tab leads to the last.
    const auto count = static_cast<long>(visible.size());
    const auto position = static_cast<long>(it - visible.begin());
    // offset % count keeps any offset from going below zero.
    selectTab(visible[static_cast<size_t>((position + offset % count + count) % count)]);
}

void BrowserWindowState::togglePin(const std::shared_ptr<BrowserTab>& tab) {
    if (!tab) return;
    tab->isPinned = !tab->isPinned();
    // Pinning takes a tab out of its group, just as createGroup and moveTabToGroup unpin a tab
    // that they put into one.
    if (tab->isPinned()) tab->groupID = std::nullopt;
    didChange();
}

void BrowserWindowState::closeOtherTabs(const std::shared_ptr<BrowserTab>& keep) {
    if (!keep) return;
    // visibleTabs returns its own list, so closeTab can change the window's tabs during the loop.
    // Pinned tabs and those of other workspaces stay.
    for (const auto& tab : visibleTabs())
        if (tab->id != keep->id && !tab->isPinned()) closeTab(tab);
    // Comes last, since closing the selected tab may have moved the selection elsewhere.
    selectTab(keep);
}

void BrowserWindowState::suspendBackgroundTabs(double seconds) {
    // With 600 seconds, a tab last active 11 minutes ago is suspended and one from 9 minutes ago
    // is not.
    const auto cutoff =
        environment.now() - std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds));
    for (const auto& tab : tabs()) {
        // Both halves of a split are in view, so neither is suspended, however old its last
        // activity is.
        if (selectedTabID() == tab->id || splitTabID() == tab->id) continue;
        if (tab->isPinned() || !tab->webView()) continue;
        if (tab->lastActive() < cutoff) tab->suspend();
    }
}

std::shared_ptr<BrowserTab> BrowserWindowState::detachTab(const std::shared_ptr<BrowserTab>& tab) {
    auto index = indexOf(tab);
    // The only tab is not detached, since the window would be left empty. Null tells the caller
    // that nothing was taken out.
    if (!index || tabs().size() == 1) return nullptr;
    auto detached = tabs()[*index];
    if (splitTabID() == detached->id) splitTabID = std::nullopt;
    // Unlike in closeTab, the web view is not torn down and no closed entry is made: the tab moves
    // on with its page.
    detached->host.reset();
    removeTabAt(*index);

    // The selection still names the removed tab. If the workspace has no other tab, the first of
    // all is taken, and at least one is left because a single tab was refused above.
    if (selectedTabID() == detached->id) {
        auto visible = visibleTabs();
        selectTab(visible.empty() ? tabs().front() : visible.front());
    }
    didChange();
    return detached;
}

void BrowserWindowState::adoptTab(const std::shared_ptr<BrowserTab>& tab) {
    if (!tab) return;
    tab->host = weak_from_this();
    tab->workspaceID = activeWorkspaceID();
    // Groups are kept per window, so the group id from the former window would mean nothing here.
    tab->groupID = std::nullopt;
    appendTab(tab);
    selectTab(tab);
}

void BrowserWindowState::focusAddressBar() {
    focusMode = false;
    // A rising number makes two requests in a row differ, where a flag that is already set would
    // look unchanged.
    addressFocusRequest = addressFocusRequest() + 1;
}

void BrowserWindowState::updateWindowTitle() {
    auto tab = selectedTab();
    std::string text = tab ? tab->displayTitle() : tr("Quarn Browser");
    if (profile->isPrivate) text = trFormat("%s — Private", {text});
    auto* handle = window();
    // Compared with the private suffix already added, so the title is set only when it really
    // differs.
    if (handle && handle->title() != text) handle->setTitle(text);
}

void BrowserWindowState::tabDidChange() {
    environment.scheduleSessionSave();
}

void BrowserWindowState::tearDownTabs() {
    // A canvas edit typed just before the window closes (or the application
    // quits) must not wait for a delayed save that may never run.
    closeCanvas();
    auto list = tabs();
    // The snapshots have to be taken before the web views are torn down below. As in closeTab,
    // tabs without an address are left out.
    if (!environment.isQuitting() && !profile->isPrivate) {
        std::vector<TabSnapshot> snapshots;
        for (const auto& tab : list)
            if (tab->url()) snapshots.push_back(tab->makeSnapshot());
        environment.closedWindowTabs().add(profile->profile.id, snapshots);
    }
    // The user closed the window: its tabs stand nowhere in Flow any more. On
    // quit the entries stay, for the restored tabs keep their ids.
    if (!environment.isQuitting())
        profile->flow->change([&](FlowTrail& trail) {
            for (const auto& tab : list) trail.dropCursor(tab->id);
        });
    for (const auto& tab : list) {
        tab->tearDownWebView();
        tab->host.reset();
    }
    tabs = std::vector<std::shared_ptr<BrowserTab>>{};
}

// ---------------------------------------------------------------------------
// Split view
// ---------------------------------------------------------------------------

void BrowserWindowState::openSplit(const std::shared_ptr<BrowserTab>& tab) {
    // The selected tab cannot be its own partner.
    if (!tab || selectedTabID() == tab->id) return;
    splitTabID = tab->id;
    if (tab->url()) tab->ensureWebView();
    didChange();
}

void BrowserWindowState::toggleSplitView() {
    if (splitTabID()) {
        splitTabID = std::nullopt;
        didChange();
        return;
    }
    auto selected = selectedTab();
    if (!selected) return;

    // The partner is the other visible tab that was active last. If the selected tab is alone, an
    // empty one is opened without selecting it, so that it can become the partner.
    std::shared_ptr<BrowserTab> partner;
    for (const auto& candidate : visibleTabs()) {
        if (candidate->id == selected->id) continue;
        // Strictly later only: of equally recent tabs the first one stays.
        if (!partner || candidate->lastActive() > partner->lastActive()) partner = candidate;
    }
    if (!partner) partner = openTab(std::nullopt, false, nullptr, nullptr);
    openSplit(partner);
}

void BrowserWindowState::swapSplit() {
    auto partner = splitTab();
    auto selected = selectedTab();
    if (!partner || !selected) return;
    // Assigned directly and not through selectTab, which would end the split on finding that the
    // newly selected tab is the partner.
    splitTabID = selected->id;
    selectedTabID = partner->id;
    didChange();
}

// ---------------------------------------------------------------------------
// Tab groups
// ---------------------------------------------------------------------------

std::optional<TabGroup> BrowserWindowState::groupOfTab(const std::optional<Uuid>& groupID) const {
    if (!groupID) return std::nullopt;
    for (const auto& group : groups())
        if (group.id == *groupID) return group;
    return std::nullopt;
}

TabGroup BrowserWindowState::createGroup(std::string_view name, const std::shared_ptr<BrowserTab>& tab) {
    auto list = groups();
    TabGroup group;
    // Numbered by the count of groups: with two present, the new one is "Group 3" in English.
    group.name = name.empty() ? withCount("Group %d", list.size() + 1) : std::string(name);
    // Runs from 0 to 5; the seventh group, made when the size is 6, starts again at 0.
    group.colorIndex = static_cast<int64_t>(list.size() % kPaletteSize);
    group.isCollapsed = false;
    list.push_back(group);
    groups = std::move(list);

    if (tab) {
        tab->groupID = group.id;
        tab->isPinned = false;
    }
    didChange();
    return group;
}

void BrowserWindowState::moveTabToGroup(const std::optional<Uuid>& groupID, const std::shared_ptr<BrowserTab>& tab) {
    if (!tab) return;
    tab->groupID = groupID;
    if (groupID) tab->isPinned = false;
    // The tab may have been the last one in its former group, which then goes away.
    dropEmptyGroups();
    didChange();
}

void BrowserWindowState::dropEmptyGroups() {
    std::set<Uuid> used;
    for (const auto& tab : tabs())
        if (tab->groupID()) used.insert(*tab->groupID());
    auto list = groups();
    std::erase_if(list, [&](const TabGroup& g) { return !used.contains(g.id); });
    groups = std::move(list);
}

void BrowserWindowState::updateGroup(const TabGroup& group) {
    auto list = groups();
    auto it = std::ranges::find_if(list, [&](const TabGroup& g) { return g.id == group.id; });
    if (it == list.end()) return;
    *it = group;
    groups = std::move(list);
    didChange();
}

void BrowserWindowState::removeGroup(const Uuid& id, bool closeTabs) {
    // Collected first, because closeTab changes tabs() and the loop over it could not go on.
    std::vector<std::shared_ptr<BrowserTab>> members;
    for (const auto& tab : tabs())
        if (tab->groupID() == id) members.push_back(tab);
    for (const auto& tab : members) {
        if (closeTabs)
            closeTab(tab);
        else
            tab->groupID = std::nullopt;
    }
    auto list = groups();
    std::erase_if(list, [&](const TabGroup& g) { return g.id == id; });
    groups = std::move(list);
    didChange();
}

void BrowserWindowState::moveTab(const Uuid& draggedID, const std::optional<Uuid>& targetID) {
    if (targetID == draggedID) return;
    auto list = tabs();
    auto from = std::ranges::find_if(list, [&](const auto& tab) { return tab->id == draggedID; });
    if (from == list.end()) return;
    // Copied out, since erasing invalidates the iterator.
    auto dragged = *from;
    list.erase(from);

    // Looked up only after the erase, which shifts the positions. The tab goes in front of the
    // target: with a, b, c, dragging a onto c gives b, a, c. Without a target, or with an unknown
    // one, it goes to the end and keeps its pin, group and workspace.
    auto target = targetID ? std::ranges::find_if(list, [&](const auto& tab) { return tab->id == *targetID; })
                           : list.end();
    if (target != list.end()) {
        // Property assignments store only what differs.
        dragged->isPinned = (*target)->isPinned();
        dragged->groupID = (*target)->groupID();
        dragged->workspaceID = (*target)->workspaceID();
        list.insert(target, dragged);
    } else {
        list.push_back(dragged);
    }
    tabs = std::move(list);
    didChange();
}

// ---------------------------------------------------------------------------
// Workspaces
// ---------------------------------------------------------------------------

void BrowserWindowState::applyWorkspaces(std::vector<Workspace> list) {
    // An empty list is refused: a window needs at least one workspace, and front() below relies on
    // it.
    if (list.empty()) return;

    std::set<Uuid> kept;
    for (const auto& workspace : list) kept.insert(workspace.id);
    // The workspaces that the old list has and the new one lacks; worked out before `workspaces`
    // is replaced.
    std::set<Uuid> removed;
    for (const auto& workspace : workspaces())
        if (!kept.contains(workspace.id)) removed.insert(workspace.id);

    const Uuid first = list.front().id;
    workspaces = list;
    profile->workspaces->save(std::move(list));

    if (!removed.empty()) {
        // Tabs of a removed workspace move to the first one of the new list, as they would
        // otherwise be visible nowhere.
        for (const auto& tab : tabs()) {
            auto workspace = tab->workspaceID();
            if (!workspace || removed.contains(*workspace)) tab->workspaceID = first;
        }
        if (removed.contains(activeWorkspaceID())) activeWorkspaceID = first;
    }

    // The other windows of the same profile get the list as the store holds it after the save.
    const auto stored = profile->workspaces->cached();
    for (const auto& other : environment.windowStates()) {
        if (!other || other.get() == this || other->profile != profile) continue;
        other->alignWorkspaces(stored);
    }
    didChange();
}

void BrowserWindowState::alignWorkspaces(const std::vector<Workspace>& list) {
    if (list.empty()) return;
    // Assigned first, because hasWorkspace below has to check against the new list. Nothing is
    // saved or passed on from here: going through applyWorkspaces would send the change back to
    // the window it came from.
    workspaces = list;
    const Uuid first = list.front().id;
    if (!hasWorkspace(activeWorkspaceID())) activeWorkspaceID = first;
    for (const auto& tab : tabs())
        if (!hasWorkspace(tab->workspaceID())) tab->workspaceID = first;
}

void BrowserWindowState::addWorkspace(std::string_view name) {
    auto list = workspaces();
    Workspace workspace;
    workspace.name = name.empty() ? tr("New Workspace") : std::string(name);
    workspace.symbol = kNewWorkspaceSymbol;
    workspace.colorIndex = static_cast<int>(list.size() % kPaletteSize);
    // Noted before the workspace is moved into the list.
    const Uuid id = workspace.id;
    list.push_back(std::move(workspace));
    applyWorkspaces(std::move(list));
    // The new workspace has no tabs yet, so selectWorkspace opens an empty one in it.
    selectWorkspace(id);
}

void BrowserWindowState::selectWorkspace(const Uuid& id) {
    if (id == activeWorkspaceID() || !hasWorkspace(id)) return;
    if (auto selected = selectedTab()) selected->captureThumbnail();
    activeWorkspaceID = id;
    // The split was made in the workspace being left, so it does not carry over.
    splitTabID = std::nullopt;

    // Returns to the tab that was last active there; of equally recent ones the first stays.
    // visibleTabs already answers for the new workspace, since the active id was set above.
    std::shared_ptr<BrowserTab> latest;
    for (const auto& tab : visibleTabs())
        if (!latest || tab->lastActive() > latest->lastActive()) latest = tab;
    if (latest)
        selectTab(latest);
    else
        openTab(std::nullopt, true, nullptr, nullptr);
}

void BrowserWindowState::selectAdjacentWorkspace(int offset) {
    const auto& list = workspaces();
    if (list.size() < 2) return;
    auto it = std::ranges::find_if(list, [&](const Workspace& w) { return w.id == activeWorkspaceID(); });
    if (it == list.end()) return;
    const auto count = static_cast<long>(list.size());
    const auto index = static_cast<long>(it - list.begin());
    // Wraps at both ends like selectAdjacentTab: with three workspaces, index 2 and offset 1 give
    // (2 + 1 + 3) % 3 = 0.
    selectWorkspace(list[static_cast<size_t>((index + offset % count + count) % count)].id);
}

void BrowserWindowState::toggleWorkspaceFavorite(const std::shared_ptr<BrowserTab>& tab) {
    if (!tab || !tab->url()) return;
    const std::string address = tab->url()->absoluteString();
    auto list = workspaces();
    auto workspace = std::ranges::find_if(list, [&](const Workspace& w) { return w.id == activeWorkspaceID(); });
    if (workspace == list.end()) return;

    auto& favorites = workspace->favorites;
    // Matched by the full address text, so two spellings of one address count as two favorites.
    auto present = std::ranges::find_if(favorites, [&](const WorkspaceFavorite& f) { return f.url == address; });
    if (present != favorites.end()) {
        favorites.erase(present);
    } else {
        WorkspaceFavorite favorite;
        favorite.title = tab->displayTitle();
        favorite.url = address;
        favorites.push_back(std::move(favorite));
    }
    // Saves the list and passes it on to the profile's other windows, so the favorite changes
    // there as well.
    applyWorkspaces(std::move(list));
}

}  // namespace quarn
