#pragma once

#include "windows/TabGroup.hpp"

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/label.h>
#include <gtkmm/popovermenu.h>

#include <string>

namespace quarn {

class BrowserWindowState;
class VeruSymbolView;

// The header of a tab group in the tabs panel: collapse toggle, colour dot,
// name and tab count, with a menu to rename, recolour, ungroup or close the
// group. Its rows follow it in the panel's list, indented. Every change is a
// copy of the group handed to the window state.
class GroupSection : public Gtk::Box {
public:
    static constexpr const char* actionPrefix = "group";

    GroupSection(TabGroup group, size_t tabCount, BrowserWindowState& state);
    ~GroupSection() override;

    const TabGroup& group() const { return group_; }
    Gtk::Button& collapseToggle() { return *toggle_; }
    std::string collapseSymbol() const;
    Gtk::Label& nameLabel() { return *name_; }
    Gtk::Label& countLabel() { return *count_; }
    // The name field, shown while renaming.
    Gtk::Entry& nameField() { return *field_; }
    bool isRenaming() const { return renaming_; }

    Glib::RefPtr<Gio::Menu> menuModel() const { return menuModel_; }
    Glib::RefPtr<Gio::SimpleActionGroup> actions() const { return actions_; }
    Glib::RefPtr<Gtk::GestureClick> menuGesture() const { return menuClick_; }
    void openMenu(double x, double y);
    Gtk::PopoverMenu* menu() const { return menu_; }

    void beginRename();
    void commitRename();

private:
    void showRenaming(bool renaming);

    TabGroup group_;
    BrowserWindowState& state_;
    bool renaming_ = false;
    Gtk::Button* toggle_;
    VeruSymbolView* chevron_;
    Gtk::Label* name_;
    Gtk::Label* count_;
    Gtk::Entry* field_;
    Glib::RefPtr<Gio::Menu> menuModel_;
    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
    Glib::RefPtr<Gtk::GestureClick> menuClick_;
    Gtk::PopoverMenu* menu_ = nullptr;
};

}  // namespace quarn
