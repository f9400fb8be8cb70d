/*
 * Keeps per-widget values as data on the GObject and finds them by walking from a widget up
 * through its parents, so the nearest value wins. Nothing is cached: each lookup walks again and
 * returns a copy.
 */
#include "design/components/VeruEnvironment.hpp"

#include "design/components/VeruRoot.hpp"

#include <gtk/gtk.h>

namespace quarn {

namespace {

constexpr const char* kPolicyKey = "quarn-veru-policy";
constexpr const char* kDensityKey = "quarn-veru-density";

template <typename T>
void setData(Gtk::Widget& widget, const char* key, std::optional<T> value) {
    if (!value) {
        g_object_set_data(G_OBJECT(widget.gobj()), key, nullptr);
        return;
    }
    // GObject owns the copy made here and runs the deleter when the key is set again, when it is
    // cleared with null as above, or when the widget is finalized.
    g_object_set_data_full(G_OBJECT(widget.gobj()), key, new T(*value), [](gpointer p) { delete static_cast<T*>(p); });
}

}  // namespace

MotionPolicy VeruEnvironment::policy(const Gtk::Widget& widget) {
    for (GtkWidget* w = const_cast<GtkWidget*>(widget.gobj()); w; w = gtk_widget_get_parent(w)) {
        // The override is tested before the root at each step, so one set on the very widget that
        // has a VeruRoot still wins.
        if (auto* p = static_cast<MotionPolicy*>(g_object_get_data(G_OBJECT(w), kPolicyKey))) return *p;
        if (const VeruRoot* root = VeruRoot::ofWindow(w)) return root->policy().get();
    }
    return {};
}

void VeruEnvironment::overridePolicy(Gtk::Widget& widget, std::optional<MotionPolicy> policy) {
    setData(widget, kPolicyKey, policy);
}

MotionAnimation VeruEnvironment::animation(const Gtk::Widget& widget, MotionToken token) {
    return policy(widget).resolve(token);
}

Veru::Density VeruEnvironment::density(const Gtk::Widget& widget) {
    for (GtkWidget* w = const_cast<GtkWidget*>(widget.gobj()); w; w = gtk_widget_get_parent(w)) {
        if (auto* d = static_cast<Veru::Density*>(g_object_get_data(G_OBJECT(w), kDensityKey))) return *d;
    }
    return Veru::Density::regular;
}

void VeruEnvironment::setDensity(Gtk::Widget& widget, Veru::Density density) {
    setData(widget, kDensityKey, std::optional<Veru::Density>(density));
}

}  // namespace quarn
