#pragma once

#include <functional>
#include <string>
#include <vector>

namespace quarn {

// One entry of a tab's context menu: an action, a separator or a submenu.
struct TabMenuItem {
    enum class Kind { action, separator, submenu };

    Kind kind = Kind::action;
    std::string title;  // localized; empty for a separator
    bool isEnabled = true;
    std::function<void()> action;  // actions only
    std::vector<TabMenuItem> items;  // submenus only

    static TabMenuItem separator() { return TabMenuItem{Kind::separator, {}, true, {}, {}}; }
};

}  // namespace quarn
