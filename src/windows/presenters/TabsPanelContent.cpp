/*
 * Derives the tabs panel's rows from a window's state and works out the steps that turn one row
 * list into another. The overloads that take a window gather its listed tabs, groups and
 * workspace, then pass them to the overload that lays out the rows. The comparison relies on
 * Row::key for identity and Row::sameAs for content, and its steps must be applied in the order
 * returned, since each position counts on the earlier ones. The panel's actions change the window,
 * not a row list, so their effect shows only in rows derived afterwards.
 */
#include "windows/presenters/TabsPanelContent.hpp"

#include "base/Url.hpp"
#include "tabs/BrowserTab.hpp"
#include "windows/BrowserWindowState.hpp"
#include "windows/TabDragPayload.hpp"
#include "windows/Workspace.hpp"
#include "windows/presenters/WorkspaceEdits.hpp"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

namespace quarn {

// The prefixes keep a tab and a group apart even if their ids were equal. A header row must have
// its group set and a tab row its tab, as both are dereferenced here.
std::string TabsPanelContent::Row::key() const {
    switch (kind) {
    case Kind::favorites: return "favorites";
    case Kind::pinnedLabel: return "pinned";
    case Kind::groupHeader: return "group:" + group->id.toString();
    case Kind::tab: return "tab:" + tab->id.toString();
    case Kind::tabsLabel: return "tabs";
    case Kind::newTab: return "newTab";
    }
    return {};
}

// Tab rows compare the pointer, so a change inside the same BrowserTab object still counts as the
// same row; groups and favorites compare by their own equality.
bool TabsPanelContent::Row::sameAs(const Row& other) const {
    if (kind != other.kind) return false;
    switch (kind) {
    case Kind::favorites: return favorites == other.favorites;
    // The count matters for a collapsed group: a tab joining it adds no row, so only the header
    // can show the change.
    case Kind::groupHeader: return group == other.group && groupTabCount == other.groupTabCount;
    // A tab that leaves its group keeps its key, but its row has to be replaced to lose the
    // indent.
    case Kind::tab: return tab == other.tab && inGroup == other.inGroup;
    case Kind::pinnedLabel:
    case Kind::tabsLabel:
    case Kind::newTab: return true;
    }
    return false;
}

std::vector<std::shared_ptr<BrowserTab>> TabsPanelContent::shownTabs(const BrowserWindowState& state) {
    return shownTabs(state, state.activeWorkspaceID());
}

// Two passes put the pinned tabs first without sorting: the tabs A, B (pinned), C come out as B,
// A, C.
std::vector<std::shared_ptr<BrowserTab>> TabsPanelContent::shownTabs(const BrowserWindowState& state,
                                                                     const Uuid& workspaceID) {
    // A pinned tab stays in reach from every workspace of its window.
    std::vector<std::shared_ptr<BrowserTab>> shown;
    for (const auto& tab : state.tabs())
        if (tab->isPinned()) shown.push_back(tab);
    for (const auto& tab : state.tabs())
        if (!tab->isPinned() && tab->workspaceID() == workspaceID) shown.push_back(tab);
    return shown;
}

TabsPanelContent TabsPanelContent::of(const BrowserWindowState& state) {
    return of(state, state.activeWorkspaceID());
}

TabsPanelContent TabsPanelContent::of(const BrowserWindowState& state, const Uuid& workspaceID) {
    const auto& workspaces = state.workspaces();
    auto workspace = std::ranges::find(workspaces, workspaceID, &Workspace::id);
    // An unknown workspace id becomes a null pointer, which yields no favorites row. The pointer
    // leads into the workspace list and is used only during this call.
    return of(shownTabs(state, workspaceID), state.groups(), workspace != workspaces.end() ? &*workspace : nullptr);
}

namespace {

TabsPanelContent::Row row(TabsPanelContent::Row::Kind kind, std::shared_ptr<BrowserTab> tab = nullptr,
                          bool inGroup = false) {
    TabsPanelContent::Row made;
    made.kind = kind;
    made.tab = std::move(tab);
    made.inGroup = inGroup;
    return made;
}

}  // namespace

TabsPanelContent TabsPanelContent::of(const std::vector<std::shared_ptr<BrowserTab>>& shownTabs,
                                      const std::vector<TabGroup>& groups, const Workspace* activeWorkspace) {
    TabsPanelContent content;
    auto& rows = content.rows;
    // Room for a row per tab, a header per group and the single rows: favorites, the two labels
    // and New Tab.
    rows.reserve(shownTabs.size() + groups.size() + 5);

    if (activeWorkspace && !activeWorkspace->favorites.empty())
        {
        rows.push_back(row(Row::Kind::favorites));
        rows.back().favorites = activeWorkspace->favorites;
    }

    bool pinnedLabel = false;
    for (const auto& tab : shownTabs) {
        if (!tab->isPinned()) continue;
        // The label goes in with the first pinned tab, so a list without pinned tabs has no label
        // either.
        if (!pinnedLabel) rows.push_back(row(Row::Kind::pinnedLabel));
        pinnedLabel = true;
        rows.push_back(row(Row::Kind::tab, tab));
    }

    for (const auto& group : groups) {
        // Where the header will stand if the group has a listed tab. An index is kept rather than
        // a reference because later pushes may move the rows.
        const size_t header = rows.size();
        size_t count = 0;
        for (const auto& tab : shownTabs) {
            // A pinned tab with a group stays in the pinned section alone; listing it here too
            // would put its key in the list twice.
            if (tab->isPinned() || tab->groupID() != group.id) continue;
            if (count == 0) {
                rows.push_back(row(Row::Kind::groupHeader));
                rows.back().group = group;
            }
            ++count;
            if (!group.isCollapsed) rows.push_back(row(Row::Kind::tab, tab, true));
        }
        // The count is known only after the loop, and it includes tabs hidden by collapsing: a
        // collapsed group of 3 tabs gives one row with a count of 3.
        if (count > 0) rows[header].groupTabCount = count;
    }

    rows.push_back(row(Row::Kind::tabsLabel));
    for (const auto& tab : shownTabs)
        if (!tab->isPinned() && !tab->groupID()) rows.push_back(row(Row::Kind::tab, tab));
    rows.push_back(row(Row::Kind::newTab));
    return content;
}

TabsPanelContent::Splice TabsPanelContent::splice(const std::vector<Row>& before, const std::vector<Row>& after) {
    size_t prefix = 0;
    const size_t shorter = std::min(before.size(), after.size());
    while (prefix < shorter && before[prefix].sameAs(after[prefix])) ++prefix;
    size_t suffix = 0;
    // The end may not reach into the common beginning. For two equal lists of 3 rows the prefix is
    // 3 and the suffix must stay 0, or the subtraction below would wrap around.
    while (suffix < shorter - prefix &&
           before[before.size() - 1 - suffix].sameAs(after[after.size() - 1 - suffix]))
        ++suffix;
    return {prefix, before.size() - prefix - suffix, after.size() - prefix - suffix};
}

// Example by keys: A B C D becomes A D B C. A, B and C stay, and D leaves one gap and enters
// another, so the steps are {3, 1, 0}, which leaves A B C, then {1, 0, 1}, which puts D at
// position 1.
std::vector<TabsPanelContent::Splice> TabsPanelContent::splices(const std::vector<Row>& before,
                                                                const std::vector<Row>& after) {
    // Keys are unique within a list. A row of `before` can stay when its key
    // is in `after` with the same content; of those, the ones whose places in
    // `after` rise along `before` (the longest such run) stay where they are.
    std::unordered_map<std::string, size_t> placeAfter;
    placeAfter.reserve(after.size());
    for (size_t j = 0; j < after.size(); ++j) placeAfter.emplace(after[j].key(), j);
    std::vector<std::pair<size_t, size_t>> candidates;  // (index in before, index in after)
    candidates.reserve(before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        auto found = placeAfter.find(before[i].key());
        if (found != placeAfter.end() && before[i].sameAs(after[found->second]))
            candidates.emplace_back(i, found->second);
    }
    // Longest increasing run of after-indices (patience sorting, with links back).
    std::vector<size_t> tails;  // candidate index ending the best run of each length
    std::vector<size_t> previous(candidates.size(), SIZE_MAX);
    for (size_t c = 0; c < candidates.size(); ++c) {
        // Finds the shortest run that this candidate can end in place of a later after-index. In
        // the example the after-indices are 0, 2, 3, 1, and the last one replaces the 2.
        auto at = std::ranges::lower_bound(tails, candidates[c].second,
                                           [&](size_t a, size_t b) { return a < b; },
                                           [&](size_t t) { return candidates[t].second; });
        if (at != tails.begin()) previous[c] = *(at - 1);
        if (at == tails.end())
            tails.push_back(c);
        else
            *at = c;
    }
    std::vector<std::pair<size_t, size_t>> anchors;
    // The run is read back through the links because tails alone need not be one run: the example
    // ends with candidates 0, 3, 2 in it, while the links give 2, 1, 0.
    for (size_t c = tails.empty() ? SIZE_MAX : tails.back(); c != SIZE_MAX; c = previous[c])
        anchors.push_back(candidates[c]);
    std::ranges::reverse(anchors);
    // An end mark past both lists turns the rows after the last anchor into a gap. With no row
    // kept, it makes one gap of everything.
    anchors.emplace_back(before.size(), after.size());

    // Between two anchors, the rows of `before` give way to those of `after`.
    // A key is never in the list twice, not even between two steps (a list
    // view binding the same key at two places would lose the row): the gaps
    // whose rows go to or come from another gap are emptied first, from the
    // end so that earlier positions hold. Then every gap is filled from the
    // start, when the list is already `after` up to there.
    struct Gap {
        size_t before, removed, after, added;
    };
    std::vector<Gap> gaps;
    std::unordered_map<std::string, size_t> gapOf;  // key of a row that leaves or enters -> gap
    size_t i = 0, j = 0;
    for (const auto& [anchorBefore, anchorAfter] : anchors) {
        Gap gap{i, anchorBefore - i, j, anchorAfter - j};
        if (gap.removed || gap.added) gaps.push_back(gap);
        i = anchorBefore + 1;
        j = anchorAfter + 1;
    }
    // Rows that stay are in no gap, so only keys that leave are recorded.
    for (size_t g = 0; g < gaps.size(); ++g)
        for (size_t k = gaps[g].before; k < gaps[g].before + gaps[g].removed; ++k) gapOf.emplace(before[k].key(), g);
    std::vector<bool> inPlace(gaps.size(), true);
    for (size_t g = 0; g < gaps.size(); ++g)
        for (size_t k = gaps[g].after; k < gaps[g].after + gaps[g].added; ++k) {
            auto found = gapOf.find(after[k].key());
            // A key that leaves and enters the same gap, such as a header with a new count, needs
            // no separate removal, as one splice removes before it adds. Across gaps both lose
            // that right.
            if (found != gapOf.end() && found->second != g) inPlace[g] = inPlace[found->second] = false;
        }

    std::vector<Splice> out;
    // These positions are still those of `before`, since nothing ahead of them has changed yet.
    for (size_t g = gaps.size(); g-- > 0;)
        if (!inPlace[g]) out.push_back({gaps[g].before, gaps[g].removed, 0});
    // A gap emptied above has nothing left to remove here, so its count is 0.
    for (size_t g = 0; g < gaps.size(); ++g)
        out.push_back({gaps[g].after, inPlace[g] ? gaps[g].removed : 0, gaps[g].added});
    // Gaps that were only emptied leave a step without effect in the second pass, as D's old place
    // does.
    std::erase_if(out, [](const Splice& step) { return step.empty(); });
    return out;
}

void TabsPanelContent::openFavorite(BrowserWindowState& state, const WorkspaceFavorite& favorite, bool inNewTab) {
    auto address = Url::parse(favorite.url);
    if (!address) return;
    auto selected = state.selectedTab();
    if (inNewTab || !selected) {
        state.openTab(*address, true, nullptr, nullptr);
        return;
    }
    selected->load(*address, true);
}

// An unknown favorite id still applies a list, unchanged; only a missing active workspace applies
// nothing.
void TabsPanelContent::removeFavorite(BrowserWindowState& state, const Uuid& favoriteID) {
    if (auto list = WorkspaceEdits::removeFavorite(state.workspaces(), state.activeWorkspaceID(), favoriteID))
        state.applyWorkspaces(std::move(*list));
}

bool TabsPanelContent::dropOnFreeArea(BrowserWindowState& state, const std::vector<std::string>& texts) {
    return dropTabPayload(state, texts, std::nullopt);
}

// Works on its own copy, so the caller has to store the result for the new name to count.
TabGroup TabsPanelContent::renamedGroup(TabGroup group, const std::string& draft) {
    if (!draft.empty()) group.name = draft;
    return group;
}

void TabsPanelContent::newTab(BrowserWindowState& state) { state.performCommand(CommandID::newTab); }

}  // namespace quarn
