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
    Gtk::Popover& popover() { return *popover_; }
    // What the button and popover show now.
    const PrivacyPopoverContent& content() const { return content_; }
    // The popover's switch ("Turn Off for …"); hidden when there is none.
    Gtk::Button& siteSwitch() { return *siteSwitch_; }
    Gtk::Button& pageInformation() { return *pageInformation_; }
    bool isShowing() const { return popoverModel_.showing(); }

private:
    void followSelectedTab();
    void refresh();

    BrowserWindowState& state_;
    AppEnvironment& environment_;
    PrivacyPopover popoverModel_;
    PrivacyPopoverContent content_;
    VeruIconButton* button_;
    Gtk::Popover* popover_;
    Gtk::Label* title_;
    Gtk::Label* explanation_;
    Gtk::Button* siteSwitch_;
    Gtk::Label* settingsNote_;
    Gtk::Button* pageInformation_;
    sigc::connection tabConnection_;
    bool syncingPopover_ = false;
};

}  // namespace quarn
