#pragma once

#include "design/Veru.hpp"
#include "tabs/BackForwardItem.hpp"
#include "windows/presenters/ToolbarItems.hpp"

#include <gtkmm/box.h>
#include <gtkmm/windowcontrols.h>
#include <gtkmm/windowhandle.h>

#include <map>
#include <optional>

namespace quarn {

class AddressBar;
class AddressBarModel;
class AppEnvironment;
class BlockerButton;
class BrowserTab;
class BrowserWindowState;
class DownloadsButton;
class HistoryButton;
class MoreMenuButton;
class VeruIconButton;
class VeruToolbar;

// The row of controls at the top of the window's main column, and the
// window's one title row: dragging it moves the window, and it carries the
// window buttons on the sides the desktop's decoration layout names. The items
// follow the window and its selected tab; the root view sets the leading inset
// and the density, and hides the row in focus mode.
class ToolbarView : public Gtk::Box {
public:
    ToolbarView(BrowserWindowState& state, AppEnvironment& environment, AddressBarModel& address);
    ~ToolbarView() override;

    void setLeadingInset(double inset);
    void setDensity(Veru::Density density);
    Veru::Density density() const { return density_; }

    // The address bar inside the toolbar; the root view places the suggestion
    // list under it.
    AddressBar& addressBar() { return *addressBar_; }

    // The icon button of an item (sidebar, back, forward, stop or reload,
    // reader, assistant, split view, Orbit, more); null for the others.
    VeruIconButton* iconButton(ToolbarItem::Kind kind);
    HistoryButton& historyButton(ToolbarItem::Kind kind) { return kind == ToolbarItem::Kind::back ? *back_ : *forward_; }
    BlockerButton& blockerButton() { return *blocker_; }
    DownloadsButton& downloadsButton() { return *downloads_; }
    MoreMenuButton& moreMenu() { return *more_; }
    // Whether the item shows now.
    bool shows(ToolbarItem::Kind kind) const;
    // The widest the address bar gets now (wider while it is edited).
    int addressBarLimit() const;

private:
    void build();
    void refresh();
    void followSelectedTab();
    void run(ToolbarItem::Kind kind);
    std::vector<BackForwardItem> historyItems(bool back) const;
    void goTo(const BackForwardItem& item);
    Gtk::Widget* widgetFor(ToolbarItem::Kind kind);

    BrowserWindowState& state_;
    AppEnvironment& environment_;
    AddressBarModel& address_;
    Veru::Density density_ = Veru::Density::regular;

    Gtk::WindowHandle handle_;
    Gtk::Box titleRow_;
    Gtk::WindowControls startControls_;
    Gtk::WindowControls endControls_;
    VeruToolbar* toolbar_;
    AddressBar* addressBar_;
    Gtk::Widget* addressPlace_;
    HistoryButton* back_;
    HistoryButton* forward_;
    BlockerButton* blocker_;
    DownloadsButton* downloads_;
    MoreMenuButton* more_;
    std::map<ToolbarItem::Kind, VeruIconButton*> iconButtons_;
    // The command each item runs now (stop or reload changes with loading).
    std::map<ToolbarItem::Kind, CommandID> commands_;
    std::vector<ToolbarItem> items_;
    std::vector<sigc::connection> tabConnections_;
};

}  // namespace quarn
