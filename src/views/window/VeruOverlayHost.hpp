#pragma once

#include "flow/views/ConstellationView.hpp"
#include "windows/VeruOverlay.hpp"

#include <gtkmm/button.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/overlay.h>

#include <vector>

namespace quarn {

struct AppSettings;
class BrowserWindowState;
class CanvasBoardView;
class FlowMapView;
class PortalView;
class TransitionSlot;
class VeruFloatingPanel;

// The layer on which a window draws its full-window screen, chosen by the
// window's veruOverlay: the constellation over the whole window, or the Flow
// map in a rounded panel on a dimmed backdrop that closes on a click. Screens
// come and go with the animation the choice was made in (a plain fade under
// reduced motion). Each screen's callbacks act on the window; the host feeds
// it fresh inputs when what it shows changes, and the screen keeps its own
// state. Escape inside the host closes it when the screen did not take the
// key. Showing nothing, the host takes no input, hides once the last screen
// has left and holds no screen.
class VeruOverlayHost : public Gtk::Overlay {
public:
    static constexpr double kBackdropOpacity = 0.34;
    static constexpr double kPanelRadius = 20;
    static constexpr int kPanelExtraTop = 14;
    struct PanelMetrics {
        int maxWidth;
        int sides, top, bottom;
    };
    static constexpr PanelMetrics kFlowPanel{1180, 44, 58, 44};
    static constexpr PanelMetrics kCanvasPanel{1400, 26, 40, 26};
    static constexpr PanelMetrics kPortalPanel{720, 24, 40, 40};

    using SettingsSignal = sigc::signal<void(const AppSettings&)>;

    // The settings come from the window's environment; `settingsChanged` tells of their changes.
    VeruOverlayHost(BrowserWindowState& state, SettingsSignal& settingsChanged);
    ~VeruOverlayHost() override;

    // What the host shows now (a screen may still be leaving when none).
    VeruOverlay shown() const { return shown_; }
    ConstellationView* constellation() const { return constellation_; }
    FlowMapView* flowMap() const { return flowMap_; }
    CanvasBoardView* canvas() const { return canvas_; }
    PortalView* portal() const { return portal_; }
    Gtk::Button& backdrop() { return *backdrop_; }
    // The panel around a panel screen, while one shows.
    VeruFloatingPanel* panel() const { return panel_; }
    // Whether any screen widget is still held, leaving ones included.
    bool holdsScreens() const;

private:
    void follow();
    void showScreen(VeruOverlay overlay);
    Gtk::Widget* makeConstellation();
    Gtk::Widget* makeFlowMap();
    Gtk::Widget* makeCanvas();
    Gtk::Widget* inPanel(Gtk::Widget& content, const PanelMetrics& metrics);
    void refreshFlowMap();
    Gtk::Widget* makePortal();
    void queuePortalRefresh();
    void watchConstellation();
    void queueConstellationRefresh();
    void refreshConstellation();
    ConstellationView::Inputs constellationInputs();
    void takeFocus();
    void hideWhenSettled();
    void stopWatching();

    BrowserWindowState& state_;
    SettingsSignal& settingsChanged_;
    VeruOverlay shown_ = VeruOverlay::none;

    TransitionSlot* backdropSlot_;
    TransitionSlot* screenSlot_;  // full-window screens
    TransitionSlot* panelSlot_;   // panel screens, centred
    Gtk::Button* backdrop_;       // kept referenced; the slot lets go of it when it has left
    ConstellationView* constellation_ = nullptr;
    FlowMapView* flowMap_ = nullptr;
    CanvasBoardView* canvas_ = nullptr;
    PortalView* portal_ = nullptr;
    sigc::connection portalIdle_;
    VeruFloatingPanel* panel_ = nullptr;
    Glib::RefPtr<Gtk::EventControllerKey> keys_;
    std::vector<sigc::connection> watching_;
    std::vector<sigc::connection> watchingTabs_;
    sigc::connection constellationIdle_;
    sigc::connection focusIdle_;
    guint settleTick_ = 0;
};

}  // namespace quarn
