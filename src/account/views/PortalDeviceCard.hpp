#pragma once

#include "base/Dates.hpp"
#include "design/MotionAnimation.hpp"
#include "windows/PortalHost.hpp"

#include <giomm/simpleactiongroup.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/menubutton.h>

namespace quarn {

class PortalTabRow;
class VeruReveal;
class VeruTintedText;

// One other device: name, platform and how recently it was seen, its open
// tabs (the first four until expanded), its recently closed tabs while
// expanded, and a menu to open them all here or send this window's tabs to it.
class PortalDeviceCard : public Gtk::Box {
public:
    static constexpr size_t kCollapsedTabs = 4;
    static constexpr size_t kShownClosedTabs = 8;
    static constexpr int kMaxWidth = 640;

    // How recently the device updated its tabs.
    struct Activity {
        std::string text;
        bool operator==(const Activity&) const = default;
    };
    static Activity activity(Date updatedAt, Date now);

    PortalDeviceCard(PortalDevice device, bool isExpanded, const PortalHost& host, std::function<void()> toggle,
                     Date now);

    const PortalDevice& device() const { return device_; }
    Gtk::MenuButton& menuButton() { return *menu_; }
    // The titles of the menu's items, in order.
    std::vector<std::string> menuTitles() const { return menuTitles_; }
    Gtk::Button* toggleButton() const { return toggle_; }
    bool isExpanded() const { return isExpanded_; }
    // Shows every open tab and the recently closed ones, or the first few
    // again; the card grows or shrinks with `animation`.
    void setExpanded(bool expanded, const MotionAnimation& animation);
    // The parts that grow out of the card (null when it cannot expand or has no closed tabs).
    VeruReveal* moreTabs() const { return moreTabs_; }
    VeruReveal* closedTabs() const { return closedTabs_; }

private:
    void settle(VeruReveal& part);

    PortalDevice device_;
    PortalHost host_;
    bool isExpanded_ = false;
    VeruReveal* moreTabs_ = nullptr;
    VeruReveal* closedTabs_ = nullptr;
    VeruTintedText* toggleText_ = nullptr;
    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
    Gtk::MenuButton* menu_ = nullptr;
    Gtk::Button* toggle_ = nullptr;
    std::vector<std::string> menuTitles_;
};

}  // namespace quarn
