#pragma once

#include "base/Property.hpp"
#include "design/MotionPolicy.hpp"

#include <gio/gio.h>
#include <gtkmm/window.h>

namespace quarn {

// The root of a browser window's design environment. Works out the window's motion
// policy and keeps it current while the window lives:
//   reduceMotion  GTK's animation setting is off (gtk-enable-animations);
//   lowPower      the power profile is power-saver, or ambient motion is turned off;
//   isBackground  the window is not the active one.
// Widgets read it through VeruEnvironment::policy; the process-wide
// MotionPolicy::current follows the last window that appeared or changed.
class VeruRoot {
public:
    struct Options {
        // The power monitor to watch; the system's when null. Not owned beyond a reference.
        GPowerProfileMonitor* powerMonitor = nullptr;
        // The setting "ambient motion enabled"; the settings record wires it later.
        bool decorativeAllowed = true;
    };

    // Installs the root on `window` (once; a second call returns the first root).
    // Also puts the design system's style sheet on the display and makes the window a
    // colour-scheme scope that follows the system.
    static VeruRoot& install(Gtk::Window& window, Options options);
    static VeruRoot& install(Gtk::Window& window) { return install(window, Options{}); }

    // The root of the window that holds `widget`, if that window has one.
    static VeruRoot* of(const Gtk::Widget& widget);
    // The root installed on this very widget (a window), if any.
    static VeruRoot* ofWindow(GtkWidget* window);

    Property<MotionPolicy>& policy() { return policy_; }
    const Property<MotionPolicy>& policy() const { return policy_; }

    // The user's ambient-motion setting; false counts as low power.
    void setDecorativeAllowed(bool allowed);

    VeruRoot(const VeruRoot&) = delete;
    VeruRoot& operator=(const VeruRoot&) = delete;
    ~VeruRoot();

private:
    VeruRoot(GtkWindow* window, const Options& options);
    void recompute();

    GtkWindow* window_;
    GtkSettings* settings_;
    GPowerProfileMonitor* monitor_;
    gulong settingsHandler_ = 0;
    gulong monitorHandler_ = 0;
    bool lowPower_ = false;
    bool decorativeAllowed_ = true;
    bool appeared_ = false;
    Property<MotionPolicy> policy_;
};

}  // namespace quarn
