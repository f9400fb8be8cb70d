#pragma once

#include "design/MotionPolicy.hpp"
#include "design/VeruTransition.hpp"
#include "windows/SidebarPanel.hpp"
#include "windows/presenters/SidebarBadge.hpp"

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

#include <array>
#include <optional>

namespace quarn {

class AppEnvironment;
class BrowserWindowState;
class TransitionSlot;
class VeruIconButton;
class VeruSymbolView;
class WorkspaceSwitcher;

// The left column of a window: the badge strip, the workspace switcher, one
// button per panel, a hairline and the current panel's view. The panel lives
// in the window state; a button writes it only when it changes. The panel view
// is made afresh each time its panel is shown and comes in with a fade and a
// 6-point rise (only the fade under reduced motion), whatever changed the panel.
class SidebarView : public Gtk::Box {
public:
    static constexpr double panelRise = 6;

    SidebarView(BrowserWindowState& state, AppEnvironment& environment);
    ~SidebarView() override;

    // The height of the badge strip: below the title-bar area, or less in full screen.
    void setTopInset(double inset);

    Gtk::Widget& topStrip() { return topStrip_; }
    const SidebarBadge& badge() const { return badge_; }
    // Present while a badge is shown.
    Gtk::Label* badgeLabel() const { return badgeLabel_; }
    WorkspaceSwitcher& switcher() { return *switcher_; }
    VeruIconButton& panelButton(SidebarPanel panel) { return *buttons_[static_cast<size_t>(panel)]; }
    TransitionSlot& content() { return *content_; }
    // The view of the panel shown now; null for a panel without a view.
    Gtk::Widget* panelView() const { return panelView_; }
    SidebarPanel shownPanel() const { return shownPanel_; }

    // The panel view's way in and out under `policy`.
    static VeruTransition panelTransition(const MotionPolicy& policy);

private:
    void refreshBadge();
    void showPanel(bool animated);

    BrowserWindowState& state_;
    AppEnvironment& environment_;
    // The badge floats over the strip, so the strip is exactly the inset high.
    Gtk::Overlay topStrip_;
    Gtk::Box stripSpace_;
    Gtk::Box badgeBox_;
    Gtk::Label* badgeLabel_ = nullptr;
    SidebarBadge badge_;
    WorkspaceSwitcher* switcher_;
    Gtk::Box buttonRow_;
    std::array<VeruIconButton*, 7> buttons_{};
    TransitionSlot* content_;
    Gtk::Widget* panelView_ = nullptr;
    SidebarPanel shownPanel_ = SidebarPanel::tabs;
};

}  // namespace quarn
