#pragma once

#include "base/Uuid.hpp"

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/popover.h>
#include <gtkmm/popovermenu.h>

#include <optional>
#include <string>
#include <vector>

namespace quarn {

class BrowserWindowState;
class VeruIconButton;

// The row of workspace chips: a click switches, the plus adds a workspace,
// a chip's menu renames, recolours, re-icons, moves and deletes. Every edit
// is a new list for the window state's applyWorkspaces, so the profile's
// other windows follow. A private window has one chip and nothing to edit.
class WorkspaceSwitcher : public Gtk::Box {
public:
    // The prefix of the chip menu's actions ("workspace.rename").
    static constexpr const char* actionPrefix = "workspace";

    explicit WorkspaceSwitcher(BrowserWindowState& state);
    ~WorkspaceSwitcher() override;

    // The chips in order, and the workspace each stands for.
    std::vector<Gtk::Button*> chips() const;
    Gtk::Button* chip(const Uuid& workspaceID) const;
    // Null in a private window.
    VeruIconButton* newWorkspaceButton() const { return plus_; }

    // Fills the menu for the workspace's chip and opens it; nothing in a private window.
    void openMenu(const Uuid& workspaceID);
    // The menu of the chip last opened, and its actions.
    Gtk::PopoverMenu* menu() const { return menu_; }
    Glib::RefPtr<Gio::Menu> menuModel() const { return menuModel_; }
    Glib::RefPtr<Gio::SimpleActionGroup> actions() const { return actions_; }

    // The rename popover and its field; `renaming` names the workspace shown.
    Gtk::Popover& renamePopover();
    Gtk::Entry& renameField();
    const std::optional<Uuid>& renaming() const { return renaming_; }
    void commitRename();
    void cancelRename();

private:
    void rebuild();
    void beginRename(const Uuid& workspaceID);
    void apply(const std::optional<std::vector<struct Workspace>>& list);

    BrowserWindowState& state_;
    Gtk::Box chipRow_;
    VeruIconButton* plus_ = nullptr;
    Gtk::PopoverMenu* menu_ = nullptr;
    Glib::RefPtr<Gio::Menu> menuModel_;
    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
    std::optional<Uuid> menuTarget_;

    Gtk::Popover* renamePopover_ = nullptr;
    Gtk::Entry* renameField_ = nullptr;
    std::optional<Uuid> renaming_;
    bool closingAfterCommit_ = false;
};

}  // namespace quarn
