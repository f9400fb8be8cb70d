#pragma once

#include "base/Uuid.hpp"
#include "windows/TabGroup.hpp"
#include "windows/WorkspaceFavorite.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quarn {

class BrowserTab;
class BrowserWindowState;
struct Workspace;

// The tabs panel as one flat list of rows: the favorites grid, "Pinned" and
// its tabs, each shown group's header and (unless collapsed) its tabs,
// "Tabs" and the ungrouped tabs, then the New Tab row. The list view keeps
// one widget per row key and replaces only the rows whose key or content
// changed, so scrolling and focus survive an update.
struct TabsPanelContent {
    struct Row {
        enum class Kind { favorites, pinnedLabel, groupHeader, tab, tabsLabel, newTab };

        Kind kind = Kind::newTab;
        // Tab rows: the tab. Group headers: the group and its visible tab count.
        std::shared_ptr<BrowserTab> tab;
        std::optional<TabGroup> group;
        size_t groupTabCount = 0;
        // A tab row inside a group section (drawn indented).
        bool inGroup = false;
        // The favorites row: the active workspace's favorites.
        std::vector<WorkspaceFavorite> favorites;

        // The identity of the row: one per kind, per tab or per group.
        std::string key() const;
        // Same key and same content: the shown widget can stay.
        bool sameAs(const Row& other) const;
    };

    // One replacement of `removed` rows at `position` by the rows of the new
    // list from `position` on, `added` of them.
    struct Splice {
        size_t position = 0;
        size_t removed = 0;
        size_t added = 0;
        bool empty() const { return removed == 0 && added == 0; }
        bool operator==(const Splice&) const = default;
    };

    std::vector<Row> rows;

    // The pinned tabs of every workspace of the window, then the active
    // workspace's other visible tabs; groups that no listed tab belongs to
    // are left out, and a group lists only the listed tabs.
    static TabsPanelContent of(const BrowserWindowState& state);
    // The same as seen from another workspace of the window.
    static TabsPanelContent of(const BrowserWindowState& state, const Uuid& workspaceID);
    // The rows from the parts (for tests and benchmarks the same derivation).
    static TabsPanelContent of(const std::vector<std::shared_ptr<BrowserTab>>& shownTabs,
                               const std::vector<TabGroup>& groups, const Workspace* activeWorkspace);
    // The tabs the panel lists, pinned first, each part in the window's order.
    static std::vector<std::shared_ptr<BrowserTab>> shownTabs(const BrowserWindowState& state);
    static std::vector<std::shared_ptr<BrowserTab>> shownTabs(const BrowserWindowState& state,
                                                              const Uuid& workspaceID);

    // The single splice that turns `before` into `after`: the rows between the
    // common beginning and the common end.
    static Splice splice(const std::vector<Row>& before, const std::vector<Row>& after);
    // Splices that turn `before` into `after` one after the other, each
    // position counted in the list as the splices before it left it. The rows
    // of the longest run that stayed in order and unchanged stay in place, so
    // a row that moved is taken out and put back rather than every row
    // between its two places being replaced; no key is ever in the list twice.
    static std::vector<Splice> splices(const std::vector<Row>& before, const std::vector<Row>& after);

    // ---- Actions of the panel
    // Opens a favorite: in a new selected tab when asked or when the window has
    // no selected tab, else in the selected tab. An address that does not parse
    // does nothing.
    static void openFavorite(BrowserWindowState& state, const WorkspaceFavorite& favorite, bool inNewTab);
    // Removes every favorite with that id from the active workspace, in every
    // window of the profile.
    static void removeFavorite(BrowserWindowState& state, const Uuid& favoriteID);
    // Drop on the free area: moves the named tab to the end of the window.
    static bool dropOnFreeArea(BrowserWindowState& state, const std::vector<std::string>& texts);
    static void newTab(BrowserWindowState& state);
    // A group header's rename: the draft as typed (blanks included) unless it
    // is empty, which keeps the name.
    static TabGroup renamedGroup(TabGroup group, const std::string& draft);
};

}  // namespace quarn
