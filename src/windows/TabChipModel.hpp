#pragma once

#include <memory>
#include <optional>
#include <string>

namespace quarn {

class BrowserTab;
class BrowserWindowState;

// What a tab's chip in the strip shows besides the tab's own fields.
struct TabChipModel {
    static constexpr const char* splitBadgeSymbol = "rectangle.split.2x1";
    static constexpr double suspendedIconOpacity = 0.45;

    static bool isSelected(const BrowserTab& tab, const BrowserWindowState& state);
    // The palette colour index of the tab's group; nothing when it names no group.
    static std::optional<int> accentIndex(const BrowserTab& tab, const BrowserWindowState& state);
    // The split badge marks the partner of the selected tab only.
    static std::optional<std::string> badgeSymbol(const BrowserTab& tab, const BrowserWindowState& state);
    static double iconOpacity(const BrowserTab& tab);
    // "Close <title>".
    static std::string closeLabel(const BrowserTab& tab);
    // A pinned tab's title; "Group: <name>" for a tab of a group; else empty (no tag).
    static std::string helpTag(const BrowserTab& tab, const BrowserWindowState& state);
    // The title, with ", pinned" for a pinned tab.
    static std::string accessibilityLabel(const BrowserTab& tab);
    // The preview's site line: the address's host, or the whole address when it
    // has none; nothing without an address.
    static std::optional<std::string> previewSite(const BrowserTab& tab);
    static std::string suspendedText();
};

}  // namespace quarn
