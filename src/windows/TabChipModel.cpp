/*
 * Works out what a tab's chip shows from the tab and its window, as plain functions that keep
 * nothing between calls. Each call reads the current state, so a chip has to ask again after a
 * change of selection, split, group or pinning.
 */
#include "windows/TabChipModel.hpp"

#include "base/I18n.hpp"
#include "tabs/BrowserTab.hpp"
#include "windows/BrowserWindowState.hpp"

namespace quarn {

bool TabChipModel::isSelected(const BrowserTab& tab, const BrowserWindowState& state) {
    return state.selectedTabID() == tab.id;
}

std::optional<int> TabChipModel::accentIndex(const BrowserTab& tab, const BrowserWindowState& state) {
    // The tab holds only a group id; the window resolves it, and an id that it resolves to no
    // group gives no accent.
    if (auto group = state.groupOfTab(tab.groupID())) return group->paletteIndex();
    return std::nullopt;
}

std::optional<std::string> TabChipModel::badgeSymbol(const BrowserTab& tab, const BrowserWindowState& state) {
    if (state.splitTabID() == tab.id) return std::string(splitBadgeSymbol);
    return std::nullopt;
}

double TabChipModel::iconOpacity(const BrowserTab& tab) { return tab.isSuspended() ? suspendedIconOpacity : 1.0; }

std::string TabChipModel::closeLabel(const BrowserTab& tab) { return trFormat("Close %s", {tab.displayTitle()}); }

std::string TabChipModel::helpTag(const BrowserTab& tab, const BrowserWindowState& state) {
    // Pinned is tested before the group, so a pinned tab that names a group still shows its title.
    if (tab.isPinned()) return tab.displayTitle();
    if (auto group = state.groupOfTab(tab.groupID())) return trFormat("Group: %s", {group->name});
    return {};
}

std::string TabChipModel::accessibilityLabel(const BrowserTab& tab) {
    if (tab.isPinned()) return tab.displayTitle() + ", " + tr("pinned");
    return tab.displayTitle();
}

std::optional<std::string> TabChipModel::previewSite(const BrowserTab& tab) {
    const auto& address = tab.url();
    if (!address) return std::nullopt;
    // An address can parse without a host, as a file address does; the whole text then stands in
    // so that the line is not blank.
    if (!address->host().empty()) return address->host();
    return address->absoluteString();
}

std::string TabChipModel::suspendedText() { return tr("Suspended to save memory"); }

}  // namespace quarn
