#pragma once

#include "views/window/OrbitView.hpp"
#include "windows/CommandID.hpp"
#include "windows/presenters/OrbitLayout.hpp"

#include <gtkmm/widget.h>

#include <optional>
#include <string>
#include <vector>

namespace quarn {

struct AppSettings;
class BrowserWindowState;
class TransitionSlot;

// The layer that shows a window's Orbit ring while the window's orbitVisible
// holds: a faint backdrop over the whole window whose click closes the ring,
// and the ring centred on the window's orbitAnchor (the middle without one),
// kept clear of the edges. The layer fades in and out with the animation the
// flag changed in. While it shows it rebuilds the ring when what the ring
// offers changes: the selected tab, its address, the tabs, the settings.
// When the ring goes, the keyboard goes back to where it was before.
class OrbitOverlay : public Gtk::Widget {
public:
    using SettingsSignal = sigc::signal<void(const AppSettings&)>;

    OrbitOverlay(BrowserWindowState& state, SettingsSignal& settingsChanged);
    ~OrbitOverlay() override;

    // The ring showing now; none while hidden (a leaving ring is not counted).
    OrbitView* ring() const { return ring_; }
    Gtk::Widget* backdrop() const { return backdrop_; }
    // The ring's centre in this layer's coordinates, as laid out last.
    Point ringCentre() const { return ringCentre_; }

    // The key combination of a command as menus show it ("Shift+Ctrl+T"),
    // under the user's overrides; empty when it has none.
    static std::string shortcutLabel(CommandID command, const AppSettings& settings);

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    class Layer;
    void follow();
    void show();
    void hide();
    void rebuild();
    void watch();
    void rewatch();
    OrbitView::Inputs ringInputs();
    void stopWatching();
    void hideWhenSettled();
    OrbitView* makeRing();

    BrowserWindowState& state_;
    SettingsSignal& settingsChanged_;
    TransitionSlot* slot_;
    Layer* layer_ = nullptr;
    OrbitView* ring_ = nullptr;
    Gtk::Widget* backdrop_ = nullptr;
    Point ringCentre_;
    // Where the keyboard was before the ring took it.
    GWeakRef previousFocus_;
    std::vector<sigc::connection> watching_;
    guint settleTick_ = 0;
};

}  // namespace quarn
