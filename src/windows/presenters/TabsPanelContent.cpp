#include "windows/presenters/TabsPanelContent.hpp"

#include "base/Url.hpp"
#include "tabs/BrowserTab.hpp"
#include "windows/BrowserWindowState.hpp"
#include "windows/TabDragPayload.hpp"
#include "windows/Workspace.hpp"
#include "windows/presenters/WorkspaceEdits.hpp"

#include <algorithm>

namespace quarn {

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

bool TabsPanelContent::Row::sameAs(const Row& other) const {
    if (kind != other.kind) return false;
    switch (kind) {
    case Kind::favorites: return favorites == other.favorites;
    case Kind::groupHeader: return group == other.group && groupTabCount == other.groupTabCount;
    case Kind::tab: return tab == other.tab && inGroup == other.inGroup;
    case Kind::pinnedLabel:
    case Kind::tabsLabel:
    case Kind::newTab: return true;
    }
    return false;
}

std::vector<std::shared_ptr<BrowserTab>> TabsPanelContent::shownTabs(const BrowserWindowState& state) {
    // A pinned tab stays in reach from every workspace of its window.
    std::vector<std::shared_ptr<BrowserTab>> shown;
    for (const auto& tab : state.tabs())
        if (tab->isPinned()) shown.push_back(tab);
    for (const auto& tab : state.visibleTabs())
        if (!tab->isPinned()) shown.push_back(tab);
    return shown;
}

TabsPanelContent TabsPanelContent::of(const BrowserWindowState& state) {
    const auto& workspaces = state.workspaces();
    auto active = std::ranges::find(workspaces, state.activeWorkspaceID(), &Workspace::id);
    return of(shownTabs(state), state.groups(), active != workspaces.end() ? &*active : nullptr);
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
    rows.reserve(shownTabs.size() + groups.size() + 5);

    if (activeWorkspace && !activeWorkspace->favorites.empty())
        {
        rows.push_back(row(Row::Kind::favorites));
        rows.back().favorites = activeWorkspace->favorites;
    }

    bool pinnedLabel = false;
    for (const auto& tab : shownTabs) {
        if (!tab->isPinned()) continue;
        if (!pinnedLabel) rows.push_back(row(Row::Kind::pinnedLabel));
        pinnedLabel = true;
        rows.push_back(row(Row::Kind::tab, tab));
    }

    for (const auto& group : groups) {
        const size_t header = rows.size();
        size_t count = 0;
        for (const auto& tab : shownTabs) {
            if (tab->isPinned() || tab->groupID() != group.id) continue;
            if (count == 0) {
                rows.push_back(row(Row::Kind::groupHeader));
                rows.back().group = group;
            }
            ++count;
            if (!group.isCollapsed) rows.push_back(row(Row::Kind::tab, tab, true));
        }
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
    while (suffix < shorter - prefix &&
           before[before.size() - 1 - suffix].sameAs(after[after.size() - 1 - suffix]))
        ++suffix;
    return {prefix, before.size() - prefix - suffix, after.size() - prefix - suffix};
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

void TabsPanelContent::removeFavorite(BrowserWindowState& state, const Uuid& favoriteID) {
    if (auto list = WorkspaceEdits::removeFavorite(state.workspaces(), state.activeWorkspaceID(), favoriteID))
        state.applyWorkspaces(std::move(*list));
}

bool TabsPanelContent::dropOnFreeArea(BrowserWindowState& state, const std::vector<std::string>& texts) {
    return dropTabPayload(state, texts, std::nullopt);
}

TabGroup TabsPanelContent::renamedGroup(TabGroup group, const std::string& draft) {
    if (!draft.empty()) group.name = draft;
    return group;
}

void TabsPanelContent::newTab(BrowserWindowState& state) { state.performCommand(CommandID::newTab); }

}  // namespace quarn
