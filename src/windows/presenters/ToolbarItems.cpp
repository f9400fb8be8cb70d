/*
 * Builds a window's toolbar as a list of plain values in display order. Each item is first added
 * as enabled, with its on state taken from the window or the selected tab; a last pass then asks
 * the window about each command and corrects both flags. The list is a snapshot, so it must be
 * built again when the window, tab, settings or density changes.
 */
#include "windows/presenters/ToolbarItems.hpp"

#include "base/I18n.hpp"
#include "tabs/BrowserTab.hpp"
#include "windows/BrowserWindowState.hpp"
#include "windows/presenters/TabContentLayers.hpp"

namespace quarn {

double ToolbarItems::iconSize(Veru::Density density) { return density == Veru::Density::regular ? 28 : 26; }

double ToolbarItems::addressBarWidthLimit(bool isEditing) {
    return isEditing ? addressBarEditingMaxWidth : addressBarMaxWidth;
}

std::vector<ToolbarItem> ToolbarItems::make(const BrowserWindowState& state, const AppSettings& settings,
                                            Veru::Density density) {
    using Kind = ToolbarItem::Kind;
    const auto tab = state.selectedTab();
    const bool regular = density == Veru::Density::regular;
    const double densitySize = iconSize(density);
    std::vector<ToolbarItem> items;

    items.push_back({Kind::sidebar, "sidebar.leading", tr("Show or Hide Sidebar"), state.sidebarVisible(), true,
                     densitySize, CommandID::toggleSidebar, {}});
    items.push_back({Kind::back, "chevron.left", tr("Back"), false, true, fixedButtonSize, CommandID::goBack, {}});
    items.push_back(
        {Kind::forward, "chevron.right", tr("Forward"), false, true, fixedButtonSize, CommandID::goForward, {}});

    // Without a selected tab the button takes its reload form. Symbol, label and command all
    // follow this one flag, so they cannot disagree.
    const bool loading = tab && tab->isLoading();
    items.push_back({Kind::stopOrReload, loading ? "xmark" : "arrow.clockwise",
                     loading ? tr("Stop Loading") : tr("Reload Page"), false, true, densitySize,
                     loading ? CommandID::stopLoading : CommandID::reload, {}});

    // No command and a size of 0: the last pass skips this item, and it stays enabled.
    items.push_back({Kind::addressBar, {}, {}, false, true, 0, std::nullopt, {}});

    // These two concern a web page, so they are left out without a tab, on a blank tab and on the
    // results page, as well as in compact density. The null check has to come first.
    if (tab && regular && !tab->isBlank() && !TabContentLayers::isResultsAddress(tab->url())) {
        items.push_back({Kind::privacy, {}, {}, false, true, fixedButtonSize, std::nullopt, {}});
        const bool reading = tab->readerArticle() != nullptr;
        items.push_back({Kind::reader, reading ? "doc.plaintext.fill" : "doc.plaintext", tr("Reader View"), reading,
                         true, fixedButtonSize, CommandID::toggleReader, {}});
    }

    items.push_back({Kind::downloads, {}, {}, false, true, 0, std::nullopt, {}});

    if (regular && settings.aiEnabled)
        items.push_back({Kind::intelligence, "sparkles", tr("Quarn Intelligence"),
                         state.rightPanel() == RightPanel::intelligence, true, fixedButtonSize,
                         CommandID::toggleIntelligence, {}});
    if (regular)
        items.push_back({Kind::splitView, "rectangle.split.2x1", tr("Split View"), state.splitTabID().has_value(),
                         true, fixedButtonSize, CommandID::toggleSplitView, {}});

    // Active while the Orbit ring shows.
    items.push_back({Kind::orbit, "circle.hexagongrid", tr("Command Orbit…"), state.orbitVisible(), true, densitySize,
                     CommandID::commandOrbit, "orbit-button"});
    items.push_back({Kind::more, "ellipsis", tr("More"), false, true, fixedButtonSize, std::nullopt, {}});

    // A command button is enabled exactly when the window can run its command,
    // and a disabled one never shows as on.
    for (auto& item : items) {
        if (!item.command) continue;
        item.enabled = state.canPerformCommand(*item.command);
        // For example, a split view that is showing while its command cannot run appears as off
        // and disabled.
        item.active = item.active && item.enabled;
    }
    return items;
}

}  // namespace quarn
