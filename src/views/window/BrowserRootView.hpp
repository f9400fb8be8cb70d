#pragma once

#include "base/Property.hpp"
#include "base/Uuid.hpp"
#include "design/MotionToken.hpp"
#include "design/VeruToastPresenter.hpp"
#include "library/AddressBarModel.hpp"
#include "windows/presenters/BrowserRootLayout.hpp"
#include "windows/presenters/WindowWidthClass.hpp"

#include <gtkmm/box.h>
#include <gtkmm/overlay.h>
#include <gtkmm/revealer.h>

#include <memory>
#include <optional>

namespace quarn {

class AppEnvironment;
class BrowserWindowState;
class CommandPaletteView;
class FindBar;
class FocusBar;
class MorphVeil;
class RightPanelView;
class SheetContent;
class SidebarView;
class SuggestionList;
class TabStripView;
class ToolbarView;
class OrbitOverlay;
class VeruOverlayHost;
class VeruToast;

// The whole screen of one browser window. Back to front: the window
// background, the row of sidebar, main column (toolbar, tab strip, content
// area) and right-hand panel, then the floating layers — suggestion scrim and
// list, full-window overlays, command palette, toasts. Over the content area
// lies the morph veil of a tab growing out of the link that opened it. Every floating layer is its own overlay
// child sized to its content, so empty areas never take clicks from the page.
// Everything shown follows the window state, the settings and the address-bar
// model; the window controller keeps the view for the window's lifetime.
// The window background (canvas over the bar material, a violet layer in a
// private window) is drawn by the window itself, so it also lies under the
// window's menu bar.
class BrowserRootView : public Gtk::Overlay {
public:
    BrowserRootView(BrowserWindowState& state, AppEnvironment& environment);
    ~BrowserRootView() override;

    AddressBarModel& address() { return address_; }
    ToolbarView& toolbar() { return *toolbar_; }
    TabStripView& tabStrip() { return *tabStrip_; }
    Gtk::Widget& contentArea() { return contentArea_; }
    SidebarView& sidebar() { return *sidebar_; }
    // The right-hand panel while it is shown, else null.
    RightPanelView* rightPanel() const { return rightPanel_; }
    bool sidebarShown() const { return sidebarReveal_.get_reveal_child(); }
    // Whether the sidebar is still sliding in or out.
    bool sidebarMoving() const { return sidebarReveal_.get_reveal_child() != sidebarReveal_.get_child_revealed(); }
    WindowWidthClass widthClass() const { return widthClass_; }
    // The chrome group (toolbar, tab strip, divider), hidden in focus mode.
    bool chromeShown() const { return chromeReveal_.get_reveal_child(); }
    // The sheet the window shows over itself, if any.
    SheetContent& sheets() { return *sheets_; }
    VeruOverlayHost& overlayHost() { return *overlayHost_; }
    OrbitOverlay& orbitOverlay() { return *orbit_; }
    // The veil playing now, if any.
    MorphVeil* morphVeil() const { return veil_; }

private:
    void refreshLayout();
    void refreshContent();
    void refreshFloatingLayers();
    void refreshToast();
    void placeSuggestions();
    void widthChanged(int width);
    void focusPage();
    void refreshMorphVeil();
    // Reveals or hides with the motion of `token`, a plain fade under reduced motion.
    void reveal(Gtk::Revealer& revealer, bool shown, MotionToken token, Gtk::RevealerTransitionType motion);

    BrowserWindowState& state_;
    AppEnvironment& environment_;
    AddressBarModel address_;
    WindowWidthClass widthClass_{true};

    Gtk::Box background_;
    Gtk::Box row_;
    Gtk::Box sidebarPlace_;
    Gtk::Revealer sidebarReveal_;
    Gtk::Box mainColumn_;
    Gtk::Revealer chromeReveal_;
    Gtk::Box chrome_;
    Gtk::Revealer stripReveal_;
    Gtk::Overlay contentArea_;
    Gtk::Box contentPlace_;
    Gtk::Box rightPanelPlace_;
    Gtk::Box scrim_;

    SidebarView* sidebar_;
    RightPanelView* rightPanel_ = nullptr;
    ToolbarView* toolbar_;
    TabStripView* tabStrip_;
    FindBar* findBar_;
    std::unique_ptr<FocusBar> focusBar_;
    std::unique_ptr<SheetContent> sheets_;
    SuggestionList* suggestions_;
    VeruOverlayHost* overlayHost_;
    OrbitOverlay* orbit_;
    MorphVeil* veil_ = nullptr;
    sigc::connection veilTitle_;
    CommandPaletteView* palette_;
    VeruToast* toast_;

    // What the content place shows now, so that it is rebuilt only on change.
    struct ShownContent {
        BrowserRootLayout::Content kind = BrowserRootLayout::Content::empty;
        std::optional<Uuid> selected;
        std::optional<Uuid> split;
        bool operator==(const ShownContent&) const = default;
    };
    std::optional<ShownContent> shownContent_;
    // The window's toast as the design system's toast message.
    quarn::Property<VeruToastPresenter::Message> toastMessage_;
    bool syncingToast_ = false;
    bool tearingDown_ = false;
};

}  // namespace quarn
