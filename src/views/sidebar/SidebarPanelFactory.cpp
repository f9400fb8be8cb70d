/*
 * Keeps one table from sidebar panel to the function that builds its view, and answers the class's
 * calls from it. The table is filled with the built-in makers on first use and is shared by the
 * whole process, so a maker replaced through setMaker holds for every window from then on.
 * SidebarView asks has while it builds its buttons, and make when a panel comes into view.
 */
#include "views/sidebar/SidebarPanelFactory.hpp"

#include "app/AppEnvironment.hpp"
#include "app/BrowserServices.hpp"
#include "views/sidebar/BookmarksPanel.hpp"
#include "views/sidebar/HistoryPanel.hpp"
#include "views/sidebar/NotesPanel.hpp"
#include "views/sidebar/OtherDevicesPanel.hpp"
#include "views/sidebar/ReadingListPanel.hpp"
#include "views/sidebar/SessionsPanel.hpp"
#include "views/sidebar/TabsPanel.hpp"

#include <gtkmm/object.h>

#include <array>

namespace quarn {

namespace {

std::array<SidebarPanelFactory::Maker, 7>& makers() {
    // A function-local static is filled at the first call, so code running during static
    // initialization also finds it complete. A panel's slot is its enum value, so the values must
    // stay within 0 to 6; a slot left unassigned holds an empty function, which reads as a panel
    // without a view.
    static std::array<SidebarPanelFactory::Maker, 7> table = [] {
        std::array<SidebarPanelFactory::Maker, 7> made;
        made[static_cast<size_t>(SidebarPanel::tabs)] = [](BrowserWindowState& state, AppEnvironment&) -> Gtk::Widget* {
            return Gtk::make_managed<TabsPanel>(state);
        };
        made[static_cast<size_t>(SidebarPanel::bookmarks)] = [](BrowserWindowState& state,
                                                                AppEnvironment&) -> Gtk::Widget* {
            return Gtk::make_managed<BookmarksPanel>(state);
        };
        made[static_cast<size_t>(SidebarPanel::history)] = [](BrowserWindowState& state,
                                                              AppEnvironment& environment) -> Gtk::Widget* {
            return Gtk::make_managed<HistoryPanel>(state, environment.scheduler());
        };
        made[static_cast<size_t>(SidebarPanel::readingList)] = [](BrowserWindowState& state,
                                                                  AppEnvironment& environment) -> Gtk::Widget* {
            return Gtk::make_managed<ReadingListPanel>(state, environment.services());
        };
        made[static_cast<size_t>(SidebarPanel::devices)] = [](BrowserWindowState& state,
                                                              AppEnvironment& environment) -> Gtk::Widget* {
            return Gtk::make_managed<OtherDevicesPanel>(state, environment.services());
        };
        made[static_cast<size_t>(SidebarPanel::notes)] = [](BrowserWindowState& state, AppEnvironment&) -> Gtk::Widget* {
            return Gtk::make_managed<NotesPanel>(state);
        };
        made[static_cast<size_t>(SidebarPanel::sessions)] = [](BrowserWindowState& state,
                                                               AppEnvironment& environment) -> Gtk::Widget* {
            return Gtk::make_managed<SessionsPanel>(state, environment);
        };
        return made;
    }();
    return table;
}

}  // namespace

// SidebarView asks this once per button, as it is built; a later setMaker does not change the
// buttons already there.
bool SidebarPanelFactory::has(SidebarPanel panel) { return static_cast<bool>(makers()[static_cast<size_t>(panel)]); }

// The empty check comes first because calling an empty std::function throws
// std::bad_function_call.
Gtk::Widget* SidebarPanelFactory::make(SidebarPanel panel, BrowserWindowState& state, AppEnvironment& environment) {
    const auto& maker = makers()[static_cast<size_t>(panel)];
    return maker ? maker(state, environment) : nullptr;
}

SidebarPanelFactory::Maker SidebarPanelFactory::maker(SidebarPanel panel) {
    return makers()[static_cast<size_t>(panel)];
}

// Views already made stay as they are; only later calls of make see the new maker.
void SidebarPanelFactory::setMaker(SidebarPanel panel, Maker maker) {
    makers()[static_cast<size_t>(panel)] = std::move(maker);
}

}  // namespace quarn
