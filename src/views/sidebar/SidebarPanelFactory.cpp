#include "views/sidebar/SidebarPanelFactory.hpp"

#include "views/sidebar/TabsPanel.hpp"

#include <gtkmm/object.h>

#include <array>

namespace quarn {

namespace {

std::array<SidebarPanelFactory::Maker, 7>& makers() {
    static std::array<SidebarPanelFactory::Maker, 7> table = [] {
        std::array<SidebarPanelFactory::Maker, 7> made;
        made[static_cast<size_t>(SidebarPanel::tabs)] = [](BrowserWindowState& state, AppEnvironment&) -> Gtk::Widget* {
            return Gtk::make_managed<TabsPanel>(state);
        };
        return made;
    }();
    return table;
}

}  // namespace

bool SidebarPanelFactory::has(SidebarPanel panel) { return static_cast<bool>(makers()[static_cast<size_t>(panel)]); }

Gtk::Widget* SidebarPanelFactory::make(SidebarPanel panel, BrowserWindowState& state, AppEnvironment& environment) {
    const auto& maker = makers()[static_cast<size_t>(panel)];
    return maker ? maker(state, environment) : nullptr;
}

void SidebarPanelFactory::setMaker(SidebarPanel panel, Maker maker) {
    makers()[static_cast<size_t>(panel)] = std::move(maker);
}

}  // namespace quarn
