#pragma once

#include "windows/PortalHost.hpp"

#include <giomm/simpleactiongroup.h>
#include <gtkmm/button.h>
#include <gtkmm/popovermenu.h>

namespace quarn {

// One tab of another device: its title and host. A click opens it in a new
// tab; its context menu opens it in this tab or copies its address.
class PortalTabRow : public Gtk::Button {
public:
    PortalTabRow(RemoteTab tab, const std::string& symbol, std::function<void(const RemoteTab&, bool)> open);
    ~PortalTabRow() override;

    const RemoteTab& tab() const { return tab_; }
    // Made on first use: a Portal holds hundreds of rows.
    Gtk::PopoverMenu& contextMenu();
    // What the context menu's items do.
    void openHere();
    void copyLink();

private:
    RemoteTab tab_;
    std::function<void(const RemoteTab&, bool)> open_;
    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
    Gtk::PopoverMenu* menu_ = nullptr;
};

}  // namespace quarn
