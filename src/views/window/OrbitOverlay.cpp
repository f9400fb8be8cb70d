/*
 * Puts up and takes down one Layer as the window state's orbitVisible flag changes. Clicks and
 * ring callbacks write to the state, and the flag's signal brings them back to follow(), which
 * calls show() or hide(). show() notes the keyboard focus, hands a new layer to the transition
 * slot and watches the state; hide() forgets the layer at once, although the slot is still fading
 * it out, and gives the focus back. The overlay itself turns invisible only when the slot has
 * nothing left to fade.
 */
#include "views/window/OrbitOverlay.hpp"

#include "app/AppSettings.hpp"
#include "base/I18n.hpp"
#include "design/AnimationTransaction.hpp"
#include "design/components/TransitionSlot.hpp"
#include "design/components/VeruWidgets.hpp"
#include "platform/gtk/Accelerators.hpp"
#include "tabs/BrowserTab.hpp"
#include "views/window/OrbitView.hpp"
#include "views/window/ViewStyle.hpp"
#include "windows/BrowserWindowState.hpp"
#include "windows/OrbitCatalogue.hpp"
#include "windows/WindowEnvironment.hpp"

#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/snapshot.h>

#include <cmath>

namespace quarn {

namespace {

std::string backdropStyle() {
    const std::string fill = "rgba(0, 0, 0, " + std::to_string(orbit::kBackdropOpacity) + ")";
    // The hover and active states are named as well, or the theme's own button rules could tint
    // the whole window under the pointer.
    return "button.quarn-orbit-backdrop, button.quarn-orbit-backdrop:hover, button.quarn-orbit-backdrop:active {"
           " background: " + fill + "; border: none; border-radius: 0; box-shadow: none; outline: none;"
           " padding: 0; min-width: 0; min-height: 0; }\n"
           ".quarn-orbit-grabber { background: alpha(currentColor, 0.35); border-radius: 2px; }\n"
           // The ring shows its keyboard highlight on the buttons, not around itself.
           "#orbit, #orbit:focus, #orbit:focus-visible { outline: none; }\n";
}

}  // namespace

// One showing of the ring: the backdrop and the ring over it.
class OrbitOverlay::Layer : public Gtk::Widget {
public:
    Layer(OrbitOverlay& owner, std::optional<Point> anchor)
        : Glib::ObjectBase("QuarnOrbitLayer"), owner_(owner), anchor_(anchor) {
        VeruWidgets::unparentChildrenOnDestroy(*this);
        backdrop = Gtk::make_managed<Gtk::Button>();
        backdrop->set_name("orbit-backdrop");
        backdrop->add_css_class("quarn-orbit-backdrop");
        // A click on the backdrop must not pull the keyboard away from the ring.
        backdrop->set_can_focus(false);
        backdrop->set_focus_on_click(false);
        gtk_accessible_update_property(GTK_ACCESSIBLE(backdrop->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                       tr("Close").c_str(), -1);
        backdrop->set_parent(*this);
    }

    void setRing(OrbitView* view) {
        if (ring) ring->unparent();
        ring = view;
        // Placed after the backdrop among the children, the ring is drawn over it and gets the
        // pointer first, so a click on the ring does not count as a click on the backdrop.
        if (ring) ring->insert_after(*this, *backdrop);
        queue_allocate();
    }

    Gtk::Button* backdrop;
    OrbitView* ring = nullptr;

protected:
    void measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minB, int& natB) const override {
        // Asking for no room keeps the ring from raising the window's minimum size; the layer
        // fills whatever it is given.
        minimum = natural = 0;
        minB = natB = -1;
    }

    void size_allocate_vfunc(int width, int height, int baseline) override {
        backdrop->size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
        if (!ring) return;
        // The anchor is in the window's coordinates.
        std::optional<Point> anchor;
        if (anchor_) {
            auto* self = GTK_WIDGET(gobj());
            const graphene_point_t inWindow =
                GRAPHENE_POINT_INIT(static_cast<float>(anchor_->x), static_cast<float>(anchor_->y));
            graphene_point_t here;
            // Worked out anew on each allocation, since the layer may have moved within the
            // window. With no root or no usable transform the anchor stays empty, as if none had
            // been given.
            if (auto* root = gtk_widget_get_root(self);
                root && gtk_widget_compute_point(GTK_WIDGET(root), self, &inWindow, &here))
                anchor = Point{here.x, here.y};
        }
        const Point centre = orbit::ringCenter(anchor, width, height);
        // Published for ringCentre(), before rounding.
        owner_.ringCentre_ = centre;
        int minW = 0, natW = 0, minH = 0, natH = 0, b1 = -1, b2 = -1;
        ring->measure(Gtk::Orientation::HORIZONTAL, -1, minW, natW, b1, b2);
        ring->measure(Gtk::Orientation::VERTICAL, natW, minH, natH, b1, b2);
        // Allocations take whole pixels: a centre at 400 and a natural width of 321 give 239.5,
        // which rounds to 240.
        const int x = static_cast<int>(std::lround(centre.x - natW / 2.0));
        const int y = static_cast<int>(std::lround(centre.y - natH / 2.0));
        ring->size_allocate(Gtk::Allocation(x, y, natW, natH), baseline);
    }

private:
    OrbitOverlay& owner_;
    std::optional<Point> anchor_;
};

OrbitOverlay::OrbitOverlay(BrowserWindowState& state, SettingsSignal& settingsChanged)
    : Glib::ObjectBase("QuarnOrbitOverlay"), state_(state), settingsChanged_(settingsChanged) {
    installViewStyle("OrbitOverlay", backdropStyle());
    VeruWidgets::unparentChildrenOnDestroy(*this);
    set_name("orbit-overlay");
    g_weak_ref_init(&previousFocus_, nullptr);
    slot_ = Gtk::make_managed<TransitionSlot>();
    slot_->set_parent(*this);

    state_.orbitVisible.signalChanged().connect(sigc::hide(sigc::mem_fun(*this, &OrbitOverlay::follow)));
    // While no ring shows, pointer input has to reach what lies under the overlay.
    set_can_target(false);
    set_visible(false);
    // The flag may already be set when the overlay is made, and no signal would come for that.
    follow();
}

OrbitOverlay::~OrbitOverlay() {
    // The watching closures capture this directly and are not cut on their own when the overlay
    // goes.
    stopWatching();
    if (gobj() && settleTick_) remove_tick_callback(settleTick_);
    g_weak_ref_clear(&previousFocus_);
}

std::string OrbitOverlay::shortcutLabel(CommandID command, const AppSettings& settings) {
    const auto combo = effectiveShortcut(command, settings.shortcutOverrides);
    return combo ? acceleratorLabel(*combo) : std::string();
}

// Comparing the flag with layer_ makes a repeated signal harmless: nothing happens when the two
// already agree.
void OrbitOverlay::follow() {
    if (state_.orbitVisible() && !layer_)
        show();
    else if (!state_.orbitVisible() && layer_)
        hide();
}

OrbitView* OrbitOverlay::makeRing() { return Gtk::make_managed<OrbitView>(ringInputs()); }

OrbitView::Inputs OrbitOverlay::ringInputs() {
    // The shortcut labels use this copy of the settings and the command list is fixed here too, so
    // a change shows only after rebuild(). isEnabled asks the state at each call.
    const AppSettings settings = state_.environment.settings();
    OrbitView::Inputs inputs;
    inputs.commands = makeOrbitCommands(state_.orbitContext());
    inputs.isEnabled = [this](CommandID command) { return state_.canPerformCommand(command); };
    inputs.shortcut = [settings](CommandID command) { return shortcutLabel(command, settings); };
    inputs.onRun = [this](CommandID command) { state_.runOrbitCommand(command); };
    inputs.onType = [this](const std::string& text) {
        // Stored before the ring closes, so that whatever reacts to the closing already finds the
        // text.
        state_.palettePrefill = text;
        withAnimation(MotionToken::expressive, [this] { state_.closeOrbit(); });
    };
    inputs.onDismiss = [this] {
        withAnimation(MotionToken::quick, [this] { state_.orbitVisible = false; });
        // The request is a counter, so raising it is a change of value even when two dismissals
        // follow each other.
        if (state_.window()) state_.pageFocusRequest = state_.pageFocusRequest() + 1;
    };
    return inputs;
}

void OrbitOverlay::show() {
    if (settleTick_) {
        remove_tick_callback(settleTick_);
        settleTick_ = 0;
    }
    auto* root = gtk_widget_get_root(GTK_WIDGET(gobj()));
    // Must be read before the layer is mapped, because the ring grabs the focus at that moment.
    // The weak reference lets the noted widget be destroyed meanwhile.
    g_weak_ref_set(&previousFocus_, root ? gtk_root_get_focus(root) : nullptr);

    layer_ = Gtk::make_managed<Layer>(*this, state_.orbitAnchor());
    layer_->backdrop->signal_clicked().connect([this] {
        // Closes without choosing where the keyboard goes: back where it was.
        withAnimation(MotionToken::quick, [this] { state_.orbitVisible = false; });
    });
    backdrop_ = layer_->backdrop;
    ring_ = makeRing();
    layer_->setRing(ring_);
    // The overlay has to be visible for the layer to be mapped, and mapping is what makes the ring
    // take the keyboard and start its entrance.
    set_visible(true);
    set_can_target(true);
    slot_->setChild(layer_, VeruTransition::opacity());
    watch();
}

void OrbitOverlay::hide() {
    stopWatching();
    // The slot still holds the leaving layer. With the pointers cleared, ring() reports none and
    // follow() can put up a new layer while the old one fades.
    layer_ = nullptr;
    ring_ = nullptr;
    backdrop_ = nullptr;
    set_can_target(false);
    // Keys must not reach a ring that is fading out: the keyboard goes back
    // where it was (a command or dismissal then hands it to the page).
    if (auto* root = gtk_widget_get_root(GTK_WIDGET(gobj()))) {
        GtkWidget* focus = gtk_root_get_focus(root);
        // The focus is moved only if nothing has it or it lies inside the overlay; a widget
        // elsewhere that has already taken it keeps it.
        if (!focus || gtk_widget_is_ancestor(focus, GTK_WIDGET(gobj()))) {
            auto* previous = static_cast<GtkWidget*>(g_weak_ref_get(&previousFocus_));
            // The earlier widget gets the focus only if it is still in this window, outside the
            // overlay, sensitive and mapped; otherwise the focus is cleared.
            const bool usable = previous && gtk_widget_get_root(previous) == root &&
                                !gtk_widget_is_ancestor(previous, GTK_WIDGET(gobj())) &&
                                gtk_widget_is_sensitive(previous) && gtk_widget_get_mapped(previous);
            gtk_root_set_focus(root, usable ? previous : nullptr);
            // g_weak_ref_get returned a strong reference, which is released here.
            if (previous) g_object_unref(previous);
        }
    }
    g_weak_ref_set(&previousFocus_, nullptr);
    slot_->setChild(nullptr, VeruTransition::opacity());
    hideWhenSettled();
}

void OrbitOverlay::rebuild() {
    if (!layer_) return;
    // The same ring stays, so its focus, highlighted index and entrance state survive the change.
    ring_->setInputs(ringInputs());
}

void OrbitOverlay::watch() {
    // Drops the old connections first, so watch() can be called again without doubling them.
    stopWatching();
    auto refresh = [this] { rebuild(); };
    watching_.push_back(state_.selectedTabID.signalChanged().connect(sigc::hide(refresh)));
    watching_.push_back(state_.tabs.signalChanged().connect(sigc::hide(refresh)));
    watching_.push_back(state_.activeWorkspaceID.signalChanged().connect(sigc::hide(refresh)));
    watching_.push_back(settingsChanged_.connect(sigc::hide(refresh)));
    // These two signals belong to the tab selected now, which is why a change of selection needs a
    // fresh watch().
    if (auto tab = state_.selectedTab()) {
        watching_.push_back(tab->url.signalChanged().connect(sigc::hide(refresh)));
        watching_.push_back(tab->readerArticle.signalChanged().connect(sigc::hide(refresh)));
    }
    // A newly selected tab is watched in its turn.
    watching_.push_back(state_.selectedTabID.signalChanged().connect(sigc::hide([this] {
        // Put off to idle because watch() disconnects the very connections this signal is being
        // emitted through.
        Glib::signal_idle().connect_once(sigc::mem_fun(*this, &OrbitOverlay::rewatch));
    })));
}

void OrbitOverlay::rewatch() {
    // The ring may have closed before the idle callback ran.
    if (layer_) watch();
}

void OrbitOverlay::stopWatching() {
    for (auto& connection : watching_) connection.disconnect();
    watching_.clear();
}

void OrbitOverlay::hideWhenSettled() {
    // An unmapped widget gets no frame ticks, so waiting for the fade there could leave the
    // overlay visible.
    if (!get_mapped() || slot_->leavingCount() == 0) {
        set_visible(false);
        return;
    }
    if (settleTick_) return;
    settleTick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
        if (slot_->leavingCount() > 0) return true;
        // Cleared before returning false: GTK drops the callback then, and a stale id must not be
        // removed again by show() or the destructor.
        settleTick_ = 0;
        if (!layer_) set_visible(false);
        return false;
    });
}

void OrbitOverlay::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
                                 int& naturalBaseline) const {
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
}

void OrbitOverlay::size_allocate_vfunc(int width, int height, int baseline) {
    slot_->size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
}

void OrbitOverlay::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    snapshot_child(*slot_, snapshot);
}

}  // namespace quarn
