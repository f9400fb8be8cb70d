#pragma once

#include "windows/presenters/PrivacyPopover.hpp"

#include <gtkmm/box.h>

#include <memory>

namespace Gtk {
class Button;
class Label;
class Popover;
}  // namespace Gtk

namespace quarn {

class AppEnvironment;
class BrowserTab;
class BrowserWindowState;
class VeruIconButton;

// The toolbar's privacy button: its shield says whether the content blocker
// protects the selected tab's site; a click opens a popover below it that
// explains the blocker, turns it off or on for the site and leads to the page
// information panel. It follows the window's selected tab.
class BlockerButton : public Gtk::Box {
public:
    BlockerButton(BrowserWindowState& state, AppEnvironment& environment);
    ~BlockerButton() override;

    VeruIconButton& button() { return *button_; }
    Gtk::Popover& popover();
    // What the button and popover show now.
    const PrivacyPopoverContent& content() const { return content_; }
    // The popover's switch ("Turn Off for …"); hidden when there is none.
    Gtk::Button& siteSwitch();
    Gtk::Button& pageInformation();
    bool isShowing() const { return popoverModel_.showing(); }

private:
    void followSelectedTab();
    void refresh();
    void buildPopover();
    void refreshPopover();

    BrowserWindowState& state_;
    AppEnvironment& environment_;
    PrivacyPopover popoverModel_;
    PrivacyPopoverContent content_;
    VeruIconButton* button_;
    Gtk::Popover* popover_ = nullptr;
    Gtk::Label* title_ = nullptr;
    Gtk::Label* explanation_ = nullptr;
    Gtk::Button* siteSwitch_ = nullptr;
    Gtk::Label* settingsNote_ = nullptr;
    Gtk::Button* pageInformation_ = nullptr;
    sigc::connection tabConnection_;
    bool syncingPopover_ = false;
};

}  // namespace quarn
