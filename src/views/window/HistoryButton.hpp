#pragma once

#include "tabs/BackForwardItem.hpp"

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/box.h>

#include <functional>
#include <string>
#include <vector>

namespace Gtk {
class PopoverMenu;
}

namespace quarn {

class VeruIconButton;

// The back or forward button: a 28-point icon button whose secondary click
// opens the history menu — at most 15 entries, in the order `items` gives
// them (nearest first), each titled with its page title, else its address.
// The menu is built anew each time it opens; its widgets are made the first time.
class HistoryButton : public Gtk::Box {
public:
    HistoryButton(std::string symbol, std::string label, std::function<std::vector<BackForwardItem>()> items,
                  std::function<void()> primary, std::function<void(const BackForwardItem&)> pick);
    ~HistoryButton() override;

    void setEnabled(bool enabled);
    VeruIconButton& button() { return *button_; }

    // Builds the menu from the current items and opens it.
    void openMenu();
    // The menu as last built, and the items behind its entries.
    Glib::RefPtr<Gio::Menu> menu() const { return menu_; }
    const std::vector<BackForwardItem>& menuItems() const { return shown_; }

    // The action that chooses entry `index` of the menu: "history.go(index)".
    static constexpr const char* actionGroupName = "history";

private:
    void buildMenu();

    std::function<std::vector<BackForwardItem>()> items_;
    std::function<void(const BackForwardItem&)> pick_;
    VeruIconButton* button_;
    Gtk::PopoverMenu* popover_ = nullptr;  // made when the menu first opens
    Glib::RefPtr<Gio::Menu> menu_;
    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
    std::vector<BackForwardItem> shown_;
};

}  // namespace quarn
