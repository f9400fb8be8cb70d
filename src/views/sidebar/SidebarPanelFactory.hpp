#pragma once

#include "windows/SidebarPanel.hpp"

#include <functional>

namespace Gtk {
class Widget;
}

namespace quarn {

class AppEnvironment;
class BrowserWindowState;

// Makes the view of a sidebar panel. Each panel's view registers its maker
// here; a panel without one has no view yet, and its button stays unavailable.
// Every call makes a new view, so a panel shown again starts afresh.
class SidebarPanelFactory {
public:
    using Maker = std::function<Gtk::Widget*(BrowserWindowState& state, AppEnvironment& environment)>;

    static bool has(SidebarPanel panel);
    // A new managed view, or null for a panel without a view.
    static Gtk::Widget* make(SidebarPanel panel, BrowserWindowState& state, AppEnvironment& environment);
    // The maker of a panel now (empty for a panel without a view).
    static Maker maker(SidebarPanel panel);
    // Replaces the maker of a panel; an empty maker takes the panel's view away.
    static void setMaker(SidebarPanel panel, Maker maker);
};

}  // namespace quarn
