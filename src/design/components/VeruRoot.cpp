/*
 * Gathers the animation setting, the power profile, the ambient-motion choice and the window's
 * active state into one motion policy per window. The signal handlers and setDecorativeAllowed
 * lead to recompute, which rebuilds the policy from current values; an observer passes it on to
 * the process-wide policy once the window has been mapped. The root is stored as data on its
 * GtkWindow, which owns it and deletes it.
 */
#include "design/components/VeruRoot.hpp"

#include "design/components/VeruAppearance.hpp"
#include "design/components/VeruStyleProvider.hpp"
#include "design/VeruStyleSheet.hpp"

#include <gtk/gtk.h>

namespace quarn {

namespace {

constexpr const char* kRootKey = "quarn-veru-root";

}  // namespace

VeruRoot& VeruRoot::install(Gtk::Window& window, Options options) {
    // With a root already installed, the options of this call are ignored.
    if (VeruRoot* existing = ofWindow(GTK_WIDGET(window.gobj()))) return *existing;
    VeruStyleProvider::install();
    // A window that already carries the scope class keeps the appearance it was given.
    if (!window.has_css_class(std::string(VeruStyleSheet::scopeClass))) VeruAppearance::followSystem(window);
    auto* root = new VeruRoot(window.gobj(), options);
    g_object_set_data_full(G_OBJECT(window.gobj()), kRootKey, root, [](gpointer p) { delete static_cast<VeruRoot*>(p); });
    return *root;
}

VeruRoot* VeruRoot::ofWindow(GtkWidget* window) {
    return window ? static_cast<VeruRoot*>(g_object_get_data(G_OBJECT(window), kRootKey)) : nullptr;
}

// Gives null while the widget is not inside a window, so the result can change once it is placed
// in one.
VeruRoot* VeruRoot::of(const Gtk::Widget& widget) {
    GtkRoot* root = gtk_widget_get_root(const_cast<GtkWidget*>(widget.gobj()));
    return root ? ofWindow(GTK_WIDGET(root)) : nullptr;
}

// Either way of getting the monitor yields a reference of our own, which the destructor gives
// back.
VeruRoot::VeruRoot(GtkWindow* window, const Options& options)
    : window_(window),
      settings_(gtk_widget_get_settings(GTK_WIDGET(window))),
      monitor_(options.powerMonitor ? G_POWER_PROFILE_MONITOR(g_object_ref(options.powerMonitor))
                                    : g_power_profile_monitor_dup_default()),
      decorativeAllowed_(options.decorativeAllowed) {
    // GTK lends the settings object without a reference; this one balances the unref in the
    // destructor.
    g_object_ref(settings_);
    settingsHandler_ = g_signal_connect_swapped(settings_, "notify::gtk-enable-animations",
                                                G_CALLBACK(+[](VeruRoot* self) { self->recompute(); }), this);
    if (monitor_) {
        // The notify signal reports only later changes, so the starting state has to be read here,
        // before the first recompute.
        lowPower_ = g_power_profile_monitor_get_power_saver_enabled(monitor_);
        monitorHandler_ = g_signal_connect_swapped(monitor_, "notify::power-saver-enabled",
                                                   G_CALLBACK(+[](VeruRoot* self) {
                                                       self->lowPower_ = g_power_profile_monitor_get_power_saver_enabled(self->monitor_);
                                                       self->recompute();
                                                   }),
                                                   this);
    }
    // The window outlives its root (the root is the window's data), so these need no disconnect.
    g_signal_connect_swapped(window_, "notify::is-active", G_CALLBACK(+[](VeruRoot* self) { self->recompute(); }), this);
    g_signal_connect_swapped(window_, "map", G_CALLBACK(+[](VeruRoot* self) {
                                 self->appeared_ = true;
                                 MotionPolicy::setCurrent(self->policy_.get());
                             }),
                             this);
    // Until the window appears its policy stays its own, so a window built in advance does not
    // replace the process-wide policy of the one in use.
    policy_.observe([this](const MotionPolicy& policy) {
        if (appeared_) MotionPolicy::setCurrent(policy);
    });
    recompute();
    // A window that is already mapped will not emit "map" for this installation, and the recompute
    // above ran with appeared_ still false, so the policy is published here.
    if (gtk_widget_get_mapped(GTK_WIDGET(window_))) {
        appeared_ = true;
        MotionPolicy::setCurrent(policy_.get());
    }
}

// The settings and the monitor can outlive the window, and their handlers hold a bare pointer to
// this root, so they are disconnected before the references are dropped.
VeruRoot::~VeruRoot() {
    g_signal_handler_disconnect(settings_, settingsHandler_);
    g_object_unref(settings_);
    if (monitor_) {
        g_signal_handler_disconnect(monitor_, monitorHandler_);
        g_object_unref(monitor_);
    }
}

void VeruRoot::setDecorativeAllowed(bool allowed) {
    decorativeAllowed_ = allowed;
    recompute();
}

// Reads the inputs afresh, so any handler may call it in any order. With animations on, power
// saver off, ambient motion disallowed and the window active, only lowPower is true.
void VeruRoot::recompute() {
    gboolean animations = TRUE;
    g_object_get(settings_, "gtk-enable-animations", &animations, nullptr);
    policy_.set(MotionPolicy{
        .reduceMotion = !animations,
        .lowPower = lowPower_ || !decorativeAllowed_,
        .isBackground = !gtk_window_is_active(window_),
    });
}

}  // namespace quarn
