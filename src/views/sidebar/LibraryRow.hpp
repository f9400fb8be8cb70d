#pragma once

#include "design/components/HoverRow.hpp"

#include <giomm/simpleactiongroup.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/popovermenu.h>

#include <functional>
#include <string>
#include <vector>

namespace quarn {

// One entry of a row's context menu.
struct RowMenuItem {
    std::string title;
    bool destructive = false;
    std::function<void()> run;
    // Drawn after a divider.
    bool startsSection = false;
};

// A row of the library panels: a hover row (radius 6, never selected) around
// its content that answers a single click (telling whether Ctrl was held) and
// opens its context menu on a secondary click. Menu entries are read when the
// menu opens and run after it has closed, so an entry may remove the row.
// Lists make rows by the dozen in a frame, so the row is its own hover row
// rather than a box around one.
class LibraryRow : public HoverRow {
public:
    using Click = std::function<void(bool ctrlHeld)>;
    using Menu = std::function<std::vector<RowMenuItem>()>;

    LibraryRow(Gtk::Widget& content, Click click, Menu menu);
    ~LibraryRow() override;

    // What a single click does, as the gesture reports it.
    void click(bool ctrlHeld) const;
    std::vector<RowMenuItem> menuItems() const { return menu_ ? menu_() : std::vector<RowMenuItem>{}; }
    // Runs the menu entry with that title, as choosing it does; whether there was one.
    bool chooseMenuItem(const std::string& title) const;
    HoverRow& hoverRow() { return *this; }

private:
    void openMenu(double x, double y);

    Click click_;
    Menu menu_;
    Glib::RefPtr<Gtk::GestureClick> clicks_;
    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
    Gtk::PopoverMenu* popover_ = nullptr;
};

}  // namespace quarn
