/*
 * Plays a one-time entrance on its child, started by the first map signal. That handler picks the
 * offset, then shows the child at once, enters directly or sets a timer that calls enter(). The
 * animation moves progress_ to 1, and snapshot_vfunc derives shift and opacity from it.
 */
#include "design/components/VeruAppear.hpp"

#include "design/VeruAppearTiming.hpp"
#include "design/components/VeruEnvironment.hpp"

#include <glib.h>

#include <algorithm>
#include <cmath>

namespace quarn {

VeruAppear::VeruAppear(Gtk::Widget& content, int order)
    : Glib::ObjectBase("QuarnVeruAppear"), order_(order), animator_(*this) {
    setChild(&content);
    signal_map().connect([this] {
        // Mapping can happen repeatedly; an entrance already begun or a pending timer must not be
        // started again.
        if (shown_ || delay_) return;
        const MotionPolicy policy = VeruEnvironment::policy(*this);
        offset_ = VeruAppearTiming::offset(policy);
        if (VeruAppearTiming::animation(policy).isNone()) {
            shown_ = true;
            progress_.jumpTo({1.0});
            queue_draw();
            return;
        }
        const double delay = VeruAppearTiming::delay(order_);
        if (delay <= 0) {
            enter();
            return;
        }
        // Seconds become whole milliseconds: a delay of 0.135 gives 135.
        delay_ = g_timeout_add(static_cast<guint>(std::lround(delay * 1000)), [](gpointer data) -> gboolean {
            auto* self = static_cast<VeruAppear*>(data);
            // Returning G_SOURCE_REMOVE ends the source, so its id is forgotten first; the
            // destructor would otherwise remove a source that no longer exists.
            self->delay_ = 0;
            self->enter();
            return G_SOURCE_REMOVE;
        }, this);
    });
}

VeruAppear::~VeruAppear() {
    // The timer holds a raw pointer to this object and must not outlive it.
    if (delay_) g_source_remove(delay_);
}

void VeruAppear::enter() {
    shown_ = true;
    animator_.animate(progress_, {1.0}, VeruAppearTiming::animation(VeruEnvironment::policy(*this)),
                      [this](const auto&) { queue_draw(); });
    queue_draw();
}

double VeruAppear::progress() const { return progress_.valueAt(Animator::now())[0]; }

void VeruAppear::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    Gtk::Widget* c = child();
    if (!c) return;
    const double p = progress();
    const double opacity = std::clamp(p, 0.0, 1.0);
    if (opacity <= 0) return;
    GtkSnapshot* s = snapshot->gobj();
    gtk_snapshot_save(s);
    // With offset 14 and p = 0.5 the child sits 7 low. p is not clamped here, so progress beyond 1
    // would lift it above its place, while opacity stays within 0 to 1.
    graphene_point_t shift = GRAPHENE_POINT_INIT(0, static_cast<float>(offset_ * (1 - p)));
    gtk_snapshot_translate(s, &shift);
    if (opacity < 1) gtk_snapshot_push_opacity(s, opacity);
    snapshot_child(*c, snapshot);
    if (opacity < 1) gtk_snapshot_pop(s);
    gtk_snapshot_restore(s);
}

VeruAppear& veruAppear(Gtk::Widget& content, int order) { return *Gtk::make_managed<VeruAppear>(content, order); }

}  // namespace quarn
