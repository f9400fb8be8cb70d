#pragma once

#include "app/AppSettings.hpp"
#include "windows/presenters/MoreMenu.hpp"

#include <optional>
#include <string>
#include <vector>

namespace quarn {

class BrowserWindowState;

// What the chrome of focus mode shows: the reading trail along the top edge
// and the pill with the page's title and progress.
struct FocusBarContent {
    static constexpr double trailThickness = 2.5;

    // A long page of the selected tab, outside the reader, with the trail setting on.
    bool showsTrail = false;
    double trailProgress = 0;
    std::string pillTitle;
    // Nothing when the trail does not show: the pill then shows no progress.
    std::optional<double> pillProgress;

    static FocusBarContent make(const BrowserWindowState& state, const AppSettings& settings);
    // The pill's context menu: open location, Orbit, reader (each disabled while unavailable).
    static std::vector<CommandMenuEntry> pillMenu(const BrowserWindowState& state);
    // The pill's exit control leaves focus mode.
    static void exit(BrowserWindowState& state);

    bool operator==(const FocusBarContent&) const = default;
};

}  // namespace quarn
