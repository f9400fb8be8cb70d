/*
 * Shows one full-window screen at a time over the browser: the constellation by itself, or the
 * Flow map, canvas or Portal in a floating panel above a dimmed backdrop. The window state's
 * veruOverlay drives it: follow notices a change and showScreen cuts the old screen's connections,
 * builds the new one and gives both to transition slots. Each data-driven screen connects to what
 * it displays, and its refresh updates the view in place. Closing goes through
 * state_.closeOverlay, so the state stays the single source of what is shown. The host hides
 * itself once the last fade is over.
 */
#include "views/window/VeruOverlayHost.hpp"

#include "account/views/PortalView.hpp"
#include "app/AppSettings.hpp"
#include "app/ProfileContext.hpp"
#include "canvas/CanvasController.hpp"
#include "canvas/views/CanvasBoardView.hpp"
#include "base/I18n.hpp"
#include "design/AnimationTransaction.hpp"
#include "design/components/TransitionSlot.hpp"
#include "design/components/VeruBin.hpp"
#include "design/components/VeruEnvironment.hpp"
#include "design/components/VeruFloatingPanel.hpp"
#include "flow/FlowStore.hpp"
#include "flow/views/ConstellationView.hpp"
#include "flow/views/FlowMapView.hpp"
#include "platform/gtk/TextureImage.hpp"
#include "tabs/BrowserTab.hpp"
#include "views/window/ViewStyle.hpp"
#include "windows/BrowserWindowState.hpp"
#include "windows/WindowEnvironment.hpp"
#include "windows/WindowHandle.hpp"

#include <glibmm/main.h>

#include <algorithm>
#include <charconv>
#include <string>

namespace quarn {

namespace {

std::string backdropStyle() {
    // to_chars, not to_string: CSS wants a decimal point whatever the user's locale writes.
    char alpha[32];
    // to_chars writes no terminating zero, so the string is built from the range up to
    // written.ptr.
    const auto written = std::to_chars(alpha, alpha + sizeof alpha, VeruOverlayHost::kBackdropOpacity);
    const std::string fill = "rgba(0, 0, 0, " + std::string(alpha, written.ptr) + ")";
    return "button.quarn-overlay-backdrop, button.quarn-overlay-backdrop:hover, button.quarn-overlay-backdrop:active {"
           " background: " + fill + "; border: none; border-radius: 0; box-shadow: none; outline: none;"
           " padding: 0; min-width: 0; min-height: 0; }\n";
}

// A panel as wide as its largest width where the window has the room; the
// overlay gives it less where it has not.
class PanelWidth : public VeruBin {
public:
    explicit PanelWidth(int width) : Glib::ObjectBase("QuarnOverlayPanelWidth"), width_(width) {}

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override {
        VeruBin::measure_vfunc(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
        // Raises only the natural width and leaves the minimum alone, so a narrow window can still
        // shrink the panel. With width_ at 720, a minimum of 300 gives a natural width of 720, and
        // a minimum of 800 gives 800, since GTK wants the natural size to be no smaller than the
        // minimum.
        if (orientation == Gtk::Orientation::HORIZONTAL) natural = std::max(minimum, width_);
    }

private:
    int width_;
};

// Gives null for a missing image, for one that is not a TextureImage and for one without a
// texture. The wrap takes a reference of its own, so the result may outlive the image.
Glib::RefPtr<Gdk::Texture> textureOf(const std::shared_ptr<const Image>& image) {
    auto* texture = dynamic_cast<const TextureImage*>(image.get());
    if (!texture || !texture->texture()) return {};
    return Glib::wrap(texture->texture(), true);
}

}  // namespace

VeruOverlayHost::VeruOverlayHost(BrowserWindowState& state, SettingsSignal& settingsChanged)
    : Glib::ObjectBase("QuarnVeruOverlayHost"), state_(state), settingsChanged_(settingsChanged) {
    installViewStyle("VeruOverlayHost", backdropStyle());
    set_name("veru-overlay-host");
    set_hexpand(true);
    set_vexpand(true);

    // The order sets the layers: the backdrop is the overlay's base child, the screen slot lies
    // above it and the panel slot on top. The panel slot is centred, so the area beside a panel
    // stays open to the backdrop.
    backdropSlot_ = Gtk::make_managed<TransitionSlot>();
    set_child(*backdropSlot_);
    screenSlot_ = Gtk::make_managed<TransitionSlot>();
    add_overlay(*screenSlot_);
    panelSlot_ = Gtk::make_managed<TransitionSlot>();
    panelSlot_->set_halign(Gtk::Align::CENTER);
    panelSlot_->set_valign(Gtk::Align::FILL);
    add_overlay(*panelSlot_);

    backdrop_ = Gtk::make_managed<Gtk::Button>();
    // The host keeps its own reference because the backdrop leaves its slot whenever no panel is
    // shown and is put back later. Without it the button would be destroyed on the first removal.
    // The destructor gives the reference up.
    g_object_ref_sink(backdrop_->gobj());
    backdrop_->set_name("overlay-backdrop");
    backdrop_->add_css_class("quarn-overlay-backdrop");
    // A click on the backdrop closes the overlay without pulling the keyboard focus out of the
    // panel first.
    backdrop_->set_can_focus(false);
    backdrop_->set_focus_on_click(false);
    gtk_accessible_update_property(GTK_ACCESSIBLE(backdrop_->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   tr("Close").c_str(), -1);
    backdrop_->signal_clicked().connect([this] { state_.closeOverlay(); });

    // Escape that the screen did not take.
    keys_ = Gtk::EventControllerKey::create();
    keys_->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType) {
            // With nothing shown the key is passed on, so Escape keeps its meaning for the rest of
            // the window.
            if (keyval != GDK_KEY_Escape || shown_ == VeruOverlay::none) return false;
            state_.closeOverlay();
            return true;
        },
        false);
    add_controller(keys_);

    // The host is trackable: the connection ends with it.
    state_.veruOverlay.signalChanged().connect(sigc::hide(sigc::mem_fun(*this, &VeruOverlayHost::follow)));
    // Starts hidden and lets clicks through to the browser below. The follow after it picks up an
    // overlay that was already chosen before the host existed.
    set_can_target(false);
    set_visible(false);
    follow();
}

// The idle and tick callbacks and several of the connections hold a bare this, so they must be cut
// before the host goes.
VeruOverlayHost::~VeruOverlayHost() {
    stopWatching();
    if (gobj() && settleTick_) remove_tick_callback(settleTick_);
    g_object_unref(backdrop_->gobj());
}

// Counts screens that are still fading out as well as the one shown; the backdrop does not count.
bool VeruOverlayHost::holdsScreens() const {
    return screenSlot_->child() || panelSlot_->child() || screenSlot_->leavingCount() > 0 ||
           panelSlot_->leavingCount() > 0;
}

// Cuts everything that serves the current screen: its connections, those to single tabs, and the
// idle callbacks still waiting. Runs before each change of screen and in the destructor.
void VeruOverlayHost::stopWatching() {
    for (auto& connection : watching_) connection.disconnect();
    for (auto& connection : watchingTabs_) connection.disconnect();
    watching_.clear();
    watchingTabs_.clear();
    constellationIdle_.disconnect();
    portalIdle_.disconnect();
    // A screen shown again before the idle ran would otherwise leave the first
    // one connected, still calling into the host after it is gone.
    focusIdle_.disconnect();
}

// Comparing with shown_ makes a repeated signal harmless: the screen is not rebuilt and keeps its
// state.
void VeruOverlayHost::follow() {
    if (state_.veruOverlay() != shown_) showScreen(state_.veruOverlay());
}

// Replaces the current screen with the one for overlay, or with nothing for none. The old screen's
// connections go first, so that it no longer updates while it fades.
void VeruOverlayHost::showScreen(VeruOverlay overlay) {
    stopWatching();
    // The canvas screen writes its board as soon as it is taken off, not when its fade ends.
    if (canvas_) canvas_->leave();
    shown_ = overlay;
    // The slots own the screens and drop them when their fade ends. Clearing the pointers now
    // keeps the refresh methods and takeFocus from reaching a screen on its way out.
    canvas_ = nullptr;
    constellation_ = nullptr;
    flowMap_ = nullptr;
    portal_ = nullptr;
    panel_ = nullptr;

    // The animation of the transaction the choice was made in, if any.
    const MotionPolicy policy = VeruEnvironment::policy(*this);
    // With reduced motion the constellation only fades; otherwise it also scales from slightly
    // larger than its final size.
    const VeruTransition zoom = policy.reduceMotion ? VeruTransition::opacity()
                                                    : VeruTransition{.fades = true, .scale = 1.06};
    const VeruTransition panelMotion = VeruFloatingPanel::transition(policy, VeruFloatingPanel::UnitPoint::center());

    Gtk::Widget* screen = nullptr;
    Gtk::Widget* panelled = nullptr;
    switch (overlay) {
    case VeruOverlay::constellation: screen = makeConstellation(); break;
    case VeruOverlay::flow: panelled = makeFlowMap(); break;
    case VeruOverlay::canvas: panelled = makeCanvas(); break;
    case VeruOverlay::portal: panelled = makePortal(); break;
    case VeruOverlay::none: break;
    }

    if (screen || panelled) {
        // Left by an earlier close that was still fading. There is nothing to hide any more, and
        // resetting the ID lets the next close start a new tick.
        if (settleTick_) {
            remove_tick_callback(settleTick_);
            settleTick_ = 0;
        }
        set_can_target(true);
        set_visible(true);
    } else {
        // Keys must not reach a screen that is fading out.
        if (auto* root = gtk_widget_get_root(GTK_WIDGET(gobj()))) {
            GtkWidget* focus = gtk_root_get_focus(root);
            if (focus && gtk_widget_is_ancestor(focus, GTK_WIDGET(gobj()))) gtk_root_set_focus(root, nullptr);
        }
        // Clicks reach the browser as soon as the overlay is closed, even though the screen is
        // still fading.
        set_can_target(false);
    }
    // The backdrop goes with the panels only; the constellation is shown without one. A null child
    // makes a slot fade out what it holds, so all three slots are set each time, and moving from a
    // panel to the constellation clears the panel and the backdrop together.
    backdropSlot_->setChild(panelled ? backdrop_ : nullptr, VeruTransition::opacity());
    screenSlot_->setChild(screen, zoom);
    panelSlot_->setChild(panelled, panelMotion);
    // An empty slot must not take the clicks meant for the backdrop.
    screenSlot_->set_can_target(screen != nullptr);
    panelSlot_->set_can_target(panelled != nullptr);

    if (screen || panelled)
        focusIdle_ = Glib::signal_idle().connect([this] {
            takeFocus();
            return false;
        });
    else
        hideWhenSettled();
}

// Gives the keyboard to the shown screen, unless the overlay was closed in the meantime or the
// focus is already inside the host, where it must not be taken from the widget that has it. The
// Flow map offers its first focusable child and falls back to its done button; the canvas and
// Portal go straight to theirs.
void VeruOverlayHost::takeFocus() {
    auto* root = gtk_widget_get_root(GTK_WIDGET(gobj()));
    if (!root || shown_ == VeruOverlay::none) return;
    GtkWidget* focus = gtk_root_get_focus(root);
    if (focus && gtk_widget_is_ancestor(focus, GTK_WIDGET(gobj()))) return;
    if (constellation_) {
        constellation_->grab_focus();
    } else if (flowMap_) {
        if (!flowMap_->child_focus(Gtk::DirectionType::TAB_FORWARD)) flowMap_->doneButton().grab_focus();
    } else if (canvas_) {
        canvas_->doneButton().grab_focus();
    } else if (portal_) {
        portal_->doneButton().grab_focus();
    }
}

// Hides the host after a close, but only when no slot has a child left to fade, because hiding
// earlier would cut the transition short.
void VeruOverlayHost::hideWhenSettled() {
    auto settled = [this] { return screenSlot_->leavingCount() == 0 && panelSlot_->leavingCount() == 0 &&
                                   backdropSlot_->leavingCount() == 0; };
    // An unmapped host draws no frames, so there is no fade to wait for and it is hidden at once.
    if (!get_mapped() || settled()) {
        set_visible(false);
        return;
    }
    // A tick that is already waiting will do the job; a second one would overwrite the ID needed
    // to remove the first.
    if (settleTick_) return;
    settleTick_ = add_tick_callback([this, settled](const Glib::RefPtr<Gdk::FrameClock>&) {
        if (!settled()) return true;
        // Returning false removes the callback, so the ID is cleared first; otherwise the
        // destructor or showScreen would try to remove it a second time.
        settleTick_ = 0;
        if (shown_ == VeruOverlay::none) set_visible(false);
        return false;
    });
}

// Wraps the content in a floating panel and that in a PanelWidth, which is what goes into the
// panel slot. The margins are set on the slot itself, so they keep the panel off the window's
// edges even when it has to shrink, and each opening replaces those of the panel before.
Gtk::Widget* VeruOverlayHost::inPanel(Gtk::Widget& content, const PanelMetrics& metrics) {
    panel_ = Gtk::make_managed<VeruFloatingPanel>(content, kPanelRadius, std::nullopt,
                                                  VeruFloatingPanel::UnitPoint::center());
    // Tells assistive technology that the rest of the window is out of reach while the panel is
    // open.
    gtk_accessible_update_property(GTK_ACCESSIBLE(panel_->gobj()), GTK_ACCESSIBLE_PROPERTY_MODAL, TRUE, -1);
    auto* width = Gtk::make_managed<PanelWidth>(metrics.maxWidth);
    width->setChild(panel_);
    panelSlot_->set_margin_start(metrics.sides);
    panelSlot_->set_margin_end(metrics.sides);
    panelSlot_->set_margin_top(kPanelExtraTop + metrics.top);
    panelSlot_->set_margin_bottom(metrics.bottom);
    return width;
}

// ---------------------------------------------------------------------------
// The Flow map
// ---------------------------------------------------------------------------

Gtk::Widget* VeruOverlayHost::makeFlowMap() {
    // The view only reports what the user asked for; the changes are made by the window state and
    // come back through the signals connected below.
    FlowMapView::Callbacks callbacks{
        .onOpen = [this](const FlowNode& node, bool newTab) { state_.openFlowNode(node, newTab); },
        .onDeleteJourney = [this](const Uuid& root) { state_.removeFlowJourney(root); },
        .onDismiss = [this] { state_.closeOverlay(); },
    };
    // A copy of the trail, taken under the store's lock.
    flowMap_ = Gtk::make_managed<FlowMapView>(state_.profile->flow->trail(), state_.currentFlowNodeID(),
                                              state_.profile->isPrivate, state_.environment.settings().flowEnabled,
                                              std::move(callbacks));
    flowMap_->set_hexpand(true);
    flowMap_->set_vexpand(true);

    // A new revision of the trail or another selected tab reloads the map, while a settings change
    // passes on just the recording switch. All three connections sit in watching_, so they end
    // when the screen changes.
    auto refresh = sigc::hide(sigc::mem_fun(*this, &VeruOverlayHost::refreshFlowMap));
    watching_.push_back(state_.flowRevision.signalChanged().connect(refresh));
    watching_.push_back(state_.selectedTabID.signalChanged().connect(refresh));
    watching_.push_back(settingsChanged_.connect([this](const AppSettings& settings) {
        if (flowMap_) flowMap_->setRecording(settings.flowEnabled);
    }));
    return inPanel(*flowMap_, kFlowPanel);
}

// Updates the open view instead of making a new one. Does nothing unless the Flow map is the shown
// screen.
void VeruOverlayHost::refreshFlowMap() {
    if (flowMap_) flowMap_->update(state_.profile->flow->trail(), state_.currentFlowNodeID());
}

// ---------------------------------------------------------------------------
// The canvas
// ---------------------------------------------------------------------------

Gtk::Widget* VeruOverlayHost::makeCanvas() {
    // The panel's width where the window is known, so that a narrow window
    // shows the card list from the first frame.
    std::optional<int> width;
    if (auto* root = dynamic_cast<Gtk::Widget*>(get_root()); root && root->get_width() > 0)
        width = std::min(kCanvasPanel.maxWidth, root->get_width() - 2 * kCanvasPanel.sides);
    canvas_ = Gtk::make_managed<CanvasBoardView>(state_.canvasController(), state_.makeCanvasHost(),
                                                 state_.environment.scheduler(), width);
    canvas_->set_vexpand(true);
    return inPanel(*canvas_, kCanvasPanel);
}

// ---------------------------------------------------------------------------
// Portal
// ---------------------------------------------------------------------------

Gtk::Widget* VeruOverlayHost::makePortal() {
    WindowEnvironment& environment = state_.environment;
    const bool isPrivate = state_.profile->isPrivate;
    // A new view on every opening: no card starts expanded.
    portal_ = Gtk::make_managed<PortalView>(
        environment.portalDevices(),
        isPrivate ? std::vector<HandoffItem>{} : environment.incomingHandoffs(), state_.makePortalHost(),
        [&environment] { return environment.now(); });
    portal_->set_hexpand(true);
    portal_->set_vexpand(true);
    // watchDevices hands back several connections. They are kept with the others so that closing
    // Portal stops the updates.
    for (auto& connection : environment.watchDevices([this] { queuePortalRefresh(); }))
        watching_.push_back(connection);
    return inPanel(*portal_, kPortalPanel);
}

void VeruOverlayHost::queuePortalRefresh() {
    // After the step that changed the data is over: a click in Portal may have
    // caused it, and its button must outlive its own handler.
    if (portalIdle_.connected()) return;
    portalIdle_ = Glib::signal_idle().connect([this] {
        if (portal_) {
            WindowEnvironment& environment = state_.environment;
            portal_->update(environment.portalDevices(),
                            state_.profile->isPrivate ? std::vector<HandoffItem>{} : environment.incomingHandoffs(),
                            state_.makePortalHost());
        }
        return false;
    });
}

// ---------------------------------------------------------------------------
// The constellation
// ---------------------------------------------------------------------------

Gtk::Widget* VeruOverlayHost::makeConstellation() {
    ConstellationController::Callbacks callbacks{
        .onOpen =
            [this](const Uuid& id) {
                // The tab may have been closed since the card was drawn. The overlay then closes
                // without changing the selection.
                if (auto tab = state_.findTab(id)) state_.selectTab(tab);
                state_.closeOverlay();
            },
        .onClose = [this](const std::set<Uuid>& ids) { state_.closeTabs(ids); },
        .onGroup = [this](const std::set<Uuid>& ids) { state_.groupTabs(ids); },
        .onMove =
            [this](const Uuid& id, const ConstellationMap::Cluster& cluster) {
                auto tab = state_.findTab(id);
                if (!tab) return;
                // The move is made inside an animation transaction, so that views which follow the
                // change can spring into place.
                withAnimation(MotionToken::spring, [&] { state_.moveTabToCluster(cluster, tab); });
            },
        .onNewTab =
            [this] {
                // The overlay closes before the command runs, so the new tab opens in the
                // uncovered window.
                state_.closeOverlay();
                state_.performCommand(CommandID::newTab);
            },
        .onDismiss = [this] { state_.closeOverlay(); },
        .copyText =
            [this](const std::string& text) {
                if (auto* window = state_.window()) window->copyText(text);
            },
    };
    constellation_ = Gtk::make_managed<ConstellationView>(constellationInputs(), std::move(callbacks), false);
    constellation_->set_hexpand(true);
    constellation_->set_vexpand(true);
    watchConstellation();
    return constellation_;
}

// Connects the constellation to the window and to each visible tab. It calls itself through rewire
// when the set of visible tabs may have changed, so it drops its earlier connections first;
// otherwise each pass would add another set.
void VeruOverlayHost::watchConstellation() {
    auto queue = sigc::hide(sigc::mem_fun(*this, &VeruOverlayHost::queueConstellationRefresh));
    // For changes that can add or remove visible tabs, such as pinning or another workspace: the
    // per-tab connections are rebuilt before the refresh is queued. Other changes only need the
    // refresh.
    auto rewire = [this] {
        watchConstellation();
        queueConstellationRefresh();
    };
    for (auto& connection : watching_) connection.disconnect();
    watching_.clear();
    watching_.push_back(state_.tabs.signalChanged().connect(sigc::hide(rewire)));
    watching_.push_back(state_.activeWorkspaceID.signalChanged().connect(sigc::hide(rewire)));
    watching_.push_back(state_.groups.signalChanged().connect(queue));
    watching_.push_back(state_.selectedTabID.signalChanged().connect(queue));

    // What a card shows of each visible tab.
    for (auto& connection : watchingTabs_) connection.disconnect();
    watchingTabs_.clear();
    auto plain = [this] { queueConstellationRefresh(); };
    for (const auto& tab : state_.visibleTabs()) {
        watchingTabs_.push_back(tab->title.signalChanged().connect(sigc::hide(plain)));
        watchingTabs_.push_back(tab->url.signalChanged().connect(sigc::hide(plain)));
        watchingTabs_.push_back(tab->groupID.signalChanged().connect(sigc::hide(plain)));
        watchingTabs_.push_back(tab->isPinned.signalChanged().connect(sigc::hide(rewire)));
        watchingTabs_.push_back(tab->workspaceID.signalChanged().connect(sigc::hide(rewire)));
        watchingTabs_.push_back(tab->openerID.signalChanged().connect(sigc::hide(plain)));
        watchingTabs_.push_back(tab->lastActive.signalChanged().connect(sigc::hide(plain)));
        watchingTabs_.push_back(tab->thumbnail.signalChanged().connect(sigc::hide(plain)));
        watchingTabs_.push_back(tab->favicon.signalChanged().connect(sigc::hide(plain)));
    }
}

// Safe to call from any number of signals in a row. The first call queues the work and the rest
// return while it is pending.
void VeruOverlayHost::queueConstellationRefresh() {
    // One refresh for all the changes of one step (closing several tabs, a selection).
    if (constellationIdle_.connected()) return;
    constellationIdle_ = Glib::signal_idle().connect([this] {
        refreshConstellation();
        return false;
    });
}

// Collects what the view needs: the items, the selection and the private flag as they are now, and
// two functions that fetch pictures on demand.
ConstellationView::Inputs VeruOverlayHost::constellationInputs() {
    // A tab's pictures are looked up as the cards draw, so they are always current.
    auto tabPicture = [this](std::shared_ptr<const Image> (*picture)(const BrowserTab&)) {
        return [this, picture](const Uuid& id) -> Glib::RefPtr<Gdk::Texture> {
            auto tab = state_.findTab(id);
            return tab ? textureOf(picture(*tab)) : Glib::RefPtr<Gdk::Texture>();
        };
    };
    return ConstellationView::Inputs{
        .items = state_.constellationItems(),
        .selectedID = state_.selectedTabID(),
        .isPrivate = state_.profile->isPrivate,
        .thumbnail = tabPicture([](const BrowserTab& tab) { return tab.thumbnail(); }),
        .icon = tabPicture([](const BrowserTab& tab) { return tab.favicon(); }),
    };
}

// Hands a complete new set of inputs to the open view. Does nothing unless the constellation is
// the shown screen.
void VeruOverlayHost::refreshConstellation() {
    if (constellation_) constellation_->setInputs(constellationInputs());
}

}  // namespace quarn
