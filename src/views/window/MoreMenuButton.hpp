#pragma once

#include "windows/CommandID.hpp"

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/box.h>

namespace Gtk {
class PopoverMenu;
}

namespace quarn {

class BrowserWindowState;
class VeruIconButton;

// The toolbar's "…" button and its menu: the fixed groups of commands,
// separated by dividers. An entry runs its command through the window; it is
// disabled, not hidden, while the window cannot perform it — checked each
// time the menu opens. The entries' actions live in this widget's action
// group "more", one per command under its raw name ("more.newTab"). The
// entries and their actions exist from the start; the menu's widgets are made
// when it first opens.
class MoreMenuButton : public Gtk::Box {
public:
    static constexpr const char* actionGroupName = "more";

    explicit MoreMenuButton(BrowserWindowState& state);
    ~MoreMenuButton() override;

    VeruIconButton& button() { return *button_; }
    Glib::RefPtr<Gio::Menu> menu() const { return menu_; }
    Glib::RefPtr<Gio::SimpleActionGroup> actions() const { return actions_; }

    // Recomputes the entries' enabled states and opens the menu.
    void openMenu();
    // Recomputes the entries' enabled states from the window.
    void refreshEnabled();

private:
    BrowserWindowState& state_;
    VeruIconButton* button_;
    Gtk::PopoverMenu* popover_ = nullptr;  // made when the menu first opens
    Glib::RefPtr<Gio::Menu> menu_;
    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
};

}  // namespace quarn
