#pragma once

#include "app/AppSettings.hpp"
#include "design/Veru.hpp"
#include "windows/CommandID.hpp"

#include <optional>
#include <string>
#include <vector>

namespace quarn {

class BrowserWindowState;

// One place in a window's toolbar, left to right.
struct ToolbarItem {
    enum class Kind {
        sidebar,
        back,
        forward,
        stopOrReload,
        addressBar,
        privacy,
        reader,
        downloads,
        intelligence,
        splitView,
        orbit,
        more
    };

    Kind kind;
    // Icon buttons only; the address bar, privacy, downloads and more places
    // draw themselves.
    std::string symbol;
    std::string label;
    bool active = false;
    bool enabled = true;
    double size = 0;
    std::optional<CommandID> command;
    std::string accessibilityIdentifier;

    bool operator==(const ToolbarItem&) const = default;
};

// The toolbar's items for the window's selected tab. The items act through
// the window's command dispatch, and a button with a command is enabled
// exactly when the window can run it.
struct ToolbarItems {
    static constexpr double fixedButtonSize = 28;
    static constexpr double addressBarEditingMaxWidth = 900;
    static constexpr double addressBarMaxWidth = 760;

    // The density-sized buttons: 28 regular, 26 compact.
    static double iconSize(Veru::Density density);
    // The address field widens while it is edited.
    static double addressBarWidthLimit(bool isEditing);

    static std::vector<ToolbarItem> make(const BrowserWindowState& state, const AppSettings& settings,
                                         Veru::Density density);
};

}  // namespace quarn
