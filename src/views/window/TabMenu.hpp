#pragma once

#include "windows/TabMenuItem.hpp"

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/popovermenu.h>

#include <memory>
#include <vector>

namespace quarn {

class BrowserTab;
class BrowserWindowState;

// The context menu of a tab chip. Its entries are read from the tab and its
// window each time it opens; a chosen entry runs after the menu has closed,
// so an entry may close the very tab the menu belongs to.
class TabMenu : public Gtk::PopoverMenu {
public:
    // The prefix of the menu's actions ("tabmenu.item-3").
    static constexpr const char* actionPrefix = "tabmenu";

    TabMenu(std::shared_ptr<BrowserTab> tab, std::shared_ptr<BrowserWindowState> state);

    // Reads the entries afresh and opens the menu pointing at (x, y) of its parent.
    void popupAt(double x, double y);
    // Reads the entries afresh without opening the menu.
    void rebuild();

    Glib::RefPtr<Gio::Menu> model() const { return model_; }
    Glib::RefPtr<Gio::SimpleActionGroup> actions() const { return actions_; }

private:
    // Appends the entries to `menu`, a separator starting a new section.
    void fill(const Glib::RefPtr<Gio::Menu>& menu, const std::vector<TabMenuItem>& items);

    std::weak_ptr<BrowserTab> tab_;
    std::weak_ptr<BrowserWindowState> state_;
    Glib::RefPtr<Gio::Menu> model_;
    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
    int nextAction_ = 0;
};

}  // namespace quarn
